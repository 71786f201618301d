/*
 * Answers each request for a group's latest announcement with the same fixed text, without reading
 * arguments or asking a service.
 */
#include "vonmir_jsapi_handlers/browser/pz_group_announcement_handler.h"

#include "base/logging.h"

namespace client_zell {
namespace jsapi_handler {

const std::string PzGroupAnnouncementHandler::cef_declare_sdk_name_ = "pzGroupAnnouncement";
bool PzGroupAnnouncementHandler::registed_jsapi_sdk_item_description = false;

const PzGroupAnnouncementHandler::Table& PzGroupAnnouncementHandler::Apis() {
  typedef PzGroupAnnouncementHandler F;
  static const Table apis = {
      {"latest", Described::kAsync, BaseHandler::kNoProperty, &F::OnLatest},
  };
  return apis;
}

bool PzGroupAnnouncementHandler::OnLatest(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                                          CefRefPtr<Callback> callback) {
  LOG(INFO) << "PzGroupAnnouncementHandler OnLatest";
  // This is a string and not a dictionary, so the page has to parse it to get an object, one
  // without members.
  CallbackSucessResult(callback, "{}");
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
