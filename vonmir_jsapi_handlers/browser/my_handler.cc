/*
 * Answers page calls about the signed-in user and the watermark. Apis() pairs the names pages use
 * with member functions of one common signature. A handler that has an answer takes it from a
 * constant, from biz::CurrentUser or from biz::GuardManager and sends it through
 * CallbackSucessResult. The returned bool is separate from that reply: OnGetProfileExtension and
 * OnSetLocale return true without using the callback, and OnGetMyOpenId returns false without
 * using it when arguments are passed. The handlers written out here keep no state between calls.
 */
#include "vonmir_jsapi_handlers/browser/my_handler.h"

#include <memory>

#include "base/logging.h"
#include "biz/contact/current_user.h"
#include "biz/login/guard_manager.h"

namespace client_zell {
namespace jsapi_handler {

const std::string MyHandler::cef_declare_sdk_name_ = "my";
bool MyHandler::registed_jsapi_sdk_item_description = false;

namespace {
// Both exist from load, so the first page call finds them.
biz::CurrentUser& g_current_user_at_load = biz::CurrentUser::Instance();
// Binding these references is what runs both Instance() calls while the module's static objects
// are initialised.
biz::GuardManager& g_guard_at_load = biz::GuardManager::Instance();
}  // namespace

const MyHandler::Table& MyHandler::Apis() {
  typedef MyHandler F;
  // Built on the first call and shared afterwards, so the returned reference stays valid between
  // calls.
  static const Table apis = {
      {"getMyOpenId", Described::kAsync, kEmptyProperty, &F::OnGetMyOpenId},
      {"getProfileExtension", Described::kAsync, kEmptyProperty, &F::OnGetProfileExtension},
      {"setLocale", Described::kAsync, kEmptyProperty, &F::OnSetLocale},
      {"getLocale", Described::kAsync, "locale", &F::OnGetLocale},
      {"getOrgLogoByOrgId", Described::kAsync, kNoProperty, &F::OnGetOrgLogoByOrgId},
      {"getOrgNameByOrgId", Described::kAsync, kNoProperty, &F::OnGetOrgNameByOrgId},
      {"getUserIsFromChina", Described::kAsync, kNoProperty, &F::OnGetUserIsFromChina},
      {"getUserIsRegFromChina", Described::kAsync, kNoProperty, &F::OnGetUserIsRegFromChina},
      {"getWaterMarkConfig", Described::kAsync, kNoProperty, &F::OnGetWaterMarkConfig},
  };
  return apis;
}

bool MyHandler::OnGetMyOpenId(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                              CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // A null list counts as no arguments; a list such as [1] is turned down before the callback is
  // touched.
  if (arguments && arguments->GetSize() > 0)
    return false;
  CallbackSucessResult(callback, std::to_string(biz::CurrentUser::GetOpenId()));
  return true;
}

bool MyHandler::OnGetUserIsFromChina(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                     CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // A constant: neither the arguments nor the user's data are read.
  CallbackSucessResult(callback, true);
  return true;
}

bool MyHandler::OnGetUserIsRegFromChina(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                        CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CallbackSucessResult(callback, true);
  return true;
}

bool MyHandler::OnGetWaterMarkConfig(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                     CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // The manager calls back before it returns, on this thread.
  biz::GuardManager::Instance().GetWatermarkConfig([callback](bool ready, const biz::WaterMarkConfig& config) {
    // The lambda holds its own reference to the callback. Both branches answer exactly once, hence
    // the return after the error reply.
    if (!ready) {
      LOG(ERROR) << "GetWatermarkConfig failed. guard not active";
      CefRefPtr<CefDictionaryValue> not_ready = CefDictionaryValue::Create();
      not_ready->SetInt("code", 2);
      not_ready->SetString("message", "guard not active");
      // This goes out as a success result too, so a page has to look at "code" to tell it from a
      // watermark dictionary.
      CallbackSucessResult(callback, not_ready);
      return;
    }
    CallbackSucessResult(callback, biz::WaterMarkConfigToDictionary(config));
  });
  return true;
}

bool MyHandler::OnGetProfileExtension(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                                      CefRefPtr<Callback>) {
  return true;
}

bool MyHandler::OnSetLocale(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                            CefRefPtr<Callback>) {
  return true;
}

VONMIR_JSAPI_REFUSED(MyHandler, OnGetLocale)
VONMIR_JSAPI_REFUSED(MyHandler, OnGetOrgLogoByOrgId)
VONMIR_JSAPI_REFUSED(MyHandler, OnGetOrgNameByOrgId)

}  // namespace jsapi_handler
}  // namespace client_zell
