/*
 * Declares the single synchronous name register, with a null handler in its table entry because
 * nothing in this class runs for it.
 */
#include "vonmir_jsapi_handlers/browser/event_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string EventHandler::cef_declare_sdk_name_ = "event";
bool EventHandler::registed_jsapi_sdk_item_description = false;

const EventHandler::Table& EventHandler::Apis() {
  static const Table apis = {{"register", Described::kSync, kNoProperty, nullptr}};
  return apis;
}

}  // namespace jsapi_handler
}  // namespace client_zell
