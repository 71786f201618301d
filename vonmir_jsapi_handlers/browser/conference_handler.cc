#include "vonmir_jsapi_handlers/browser/conference_handler.h"

#include "base/logging.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

const std::string ConferenceHandler::cef_declare_sdk_name_ = "conference";
bool ConferenceHandler::registed_jsapi_sdk_item_description = false;

const ConferenceHandler::Table& ConferenceHandler::Apis() {
  typedef ConferenceHandler F;
  static const Table apis = {
      {"onInviteClick", Described::kAsync, kEmptyProperty, &F::onInviteClick},
      {"onMeetingEnding", Described::kAsync, kEmptyProperty, &F::onMeetingEnding},
      {"onMemberRightClick", Described::kAsync, kEmptyProperty, &F::onMemberRightClick},
      {"onMeetingJoinedSuccess", Described::kAsync, kEmptyProperty, &F::onMeetingJoinedSuccess},
  };
  return apis;
}

bool ConferenceHandler::onInviteClick(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                      CefRefPtr<CefListValue>, CefRefPtr<Callback>) {
  CEF_REQUIRE_UI_THREAD();
  PostPageHostEvent(browser, "invite_member", CefDictionaryValue::Create());
  return true;
}

bool ConferenceHandler::onMeetingEnding(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                        CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  CEF_REQUIRE_UI_THREAD();
  LOG(INFO) << "onMeetingEnding    --------- ";
  if (arguments && arguments->IsValid() && arguments->GetSize() > 0) {
    // The code is the page's own: the window only logs it.
    CefRefPtr<CefDictionaryValue> ending = CefDictionaryValue::Create();
    ending->SetInt("code", arguments->GetInt(0));
    PostPageHostEvent(browser, "meeting_ending", ending);
  }
  return true;
}

bool ConferenceHandler::onMemberRightClick(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                                           CefRefPtr<Callback>) {
  LOG(INFO) << "onMemberRightClick    --------- ";
  return false;
}

bool ConferenceHandler::onMeetingJoinedSuccess(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                               CefRefPtr<CefListValue>, CefRefPtr<Callback>) {
  LOG(INFO) << "onMeetingJoinedSuccess    --------- ";
  return false;
}

}  // namespace jsapi_handler
}  // namespace client_zell
