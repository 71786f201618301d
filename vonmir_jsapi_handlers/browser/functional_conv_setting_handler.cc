/*
 * Lets a page pin a conversation and change its notification status, and refuses two panel calls.
 * Apis() ties each page name to its method; a served method checks the argument count, reads the
 * values and starts a request that finishes later. Pinning goes through
 * GroupsettingHandler::SetTopConversation, so both families answer it alike, while the
 * notification call asks the conversation service itself. Exactly one argument shape is accepted
 * per call, and the success and error lambdas carry the query's callback until the service
 * answers.
 */
#include "vonmir_jsapi_handlers/browser/functional_conv_setting_handler.h"

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_conversation.h"
#include "vonmir_jsapi_handlers/browser/groupsetting_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string FunctionalConvSettingHandler::cef_declare_sdk_name_ = "functionalConvSetting";
bool FunctionalConvSettingHandler::registed_jsapi_sdk_item_description = false;

namespace {

// The service this family calls exists before the first query.
const bool kServiceMade = [] {
  // Initialising this namespace-scope constant is what makes the call run; the value itself
  // carries nothing.
  biz::IMConversation::Instance();
  return true;
}();

// A null or invalid list counts as a mismatch, and the null test has to stay first because the
// other two dereference the pointer.
bool Exactly(const CefRefPtr<CefListValue>& arguments, size_t count) {
  return arguments && arguments->IsValid() && arguments->GetSize() == count;
}

}  // namespace

const FunctionalConvSettingHandler::Table& FunctionalConvSettingHandler::Apis() {
  typedef FunctionalConvSettingHandler F;
  static const Table apis = {
      {"setTop", Described::kAsync, kEmptyProperty, &F::OnSetTop},
      {"updateNotifyStatus", Described::kAsync, kEmptyProperty, &F::OnUpdateNotifyStatus},
      {"openFunctionalConvSettingPanel", Described::kAsync, kEmptyProperty, &F::OnOpenFunctionalConvSettingPanel},
      {"closeFunctionalConvSettingPanel", Described::kAsync, kEmptyProperty, &F::OnCloseFunctionalConvSettingPanel},
  };
  return apis;
}

// Each name in the header's list gets its body here, so a name that becomes served must leave that
// list or it is defined twice.
#define VONMIR_FUNCTIONAL_CONV_SETTING_REFUSE(method) VONMIR_JSAPI_REFUSED(FunctionalConvSettingHandler, method)
VONMIR_FUNCTIONAL_CONV_SETTING_REFUSED(VONMIR_FUNCTIONAL_CONV_SETTING_REFUSE)
#undef VONMIR_FUNCTIONAL_CONV_SETTING_REFUSE

bool FunctionalConvSettingHandler::OnSetTop(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                            CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // False is returned with the callback untouched; true means the query was taken and will be
  // answered through it.
  if (!Exactly(arguments, 2))
    return false;
  const std::string cid = arguments->GetString(0).ToString();
  const bool top = arguments->GetBool(1);
  LOG(INFO) << "web api FunctionalConvSettingHandler::SetTop, cid = " << cid << ",top = " << (top ? "true" : "false");
  GroupsettingHandler::SetTopConversation(cid, top, callback);
  return true;
}

bool FunctionalConvSettingHandler::OnUpdateNotifyStatus(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                        int64_t query_id, CefRefPtr<CefListValue> arguments,
                                                        CefRefPtr<Callback> callback) {
  if (!Exactly(arguments, 2))
    return false;
  const std::string cid = arguments->GetString(0).ToString();
  const int status = arguments->GetInt(1);
  LOG(INFO) << "web api CFuncionalConv::UpdateNotifyStatus, cid = " << cid << ",status = " << status;
  // The lambdas copy the callback because they run after this method has returned.
  biz::IMConversation::Instance().UpdateNotificationOffStatus(
      cid, status, [callback] { CallbackSucessResult(callback); },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "[WEB GROUP_SETTING] UpdateNotificationOffStatus failed, reason: " << error.debugString();
        CallbackErrorResult(callback, error.code(), error.reason());
      });
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
