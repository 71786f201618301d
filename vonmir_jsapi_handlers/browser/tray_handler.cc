#include "vonmir_jsapi_handlers/browser/tray_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string TrayHandler::cef_declare_sdk_name_ = "tray";
bool TrayHandler::registed_jsapi_sdk_item_description = false;

const TrayHandler::Table& TrayHandler::Apis() {
  typedef TrayHandler F;
  static const Table apis = {
      {"chatMsgNotify", Described::kAsync, kNoProperty, &F::OnChatMsgNotify},
  };
  return apis;
}

VONMIR_JSAPI_REFUSED(TrayHandler, OnChatMsgNotify)

}  // namespace jsapi_handler
}  // namespace client_zell
