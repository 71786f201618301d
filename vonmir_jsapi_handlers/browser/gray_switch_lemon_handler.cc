/*
 * Answers one kind of switch query with a constant and refuses the other three. The module and key
 * a page sends are read only to be logged, so they have no effect on the answer, and the reply is
 * given before the method returns.
 */
#include "vonmir_jsapi_handlers/browser/gray_switch_lemon_handler.h"

#include "base/logging.h"

namespace client_zell {
namespace jsapi_handler {

const std::string GraySwitchLemonHandler::cef_declare_sdk_name_ = "graySwitchLemon";
bool GraySwitchLemonHandler::registed_jsapi_sdk_item_description = false;

const GraySwitchLemonHandler::Table& GraySwitchLemonHandler::Apis() {
  typedef GraySwitchLemonHandler F;
  static const Table apis = {
      {"boolValueForModuleKey", Described::kAsync, kNoProperty, &F::OnBoolValueForModuleKey},
      {"stringValueForModuleKey", Described::kAsync, kNoProperty, &F::OnStringValueForModuleKey},
      {"boolValueForOrgModuleKey", Described::kAsync, kNoProperty, &F::OnBoolValueForOrgModuleKey},
      {"stringValueForOrgModuleKey", Described::kAsync, kNoProperty, &F::OnStringValueForOrgModuleKey},
  };
  return apis;
}

bool GraySwitchLemonHandler::OnStringValueForModuleKey(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                       int64_t query_id, CefRefPtr<CefListValue> arguments,
                                                       CefRefPtr<Callback> callback) {
  // A null list or any count but two returns false before the elements are read and without
  // touching the callback.
  if (!arguments || arguments->GetSize() != 2)
    return false;
  const std::string module = arguments->GetString(0).ToString();
  const std::string key = arguments->GetString(1).ToString();
  // This is text, not a boolean, so the page receives the four-letter string "true" as the second
  // element of the answer.
  const std::string value = "true";
  LOG(INFO) << "GraySwitchLemonHandler::OnStringValueForModuleKey, module=" << module << ", key=" << key
            << ", value=" << value;
  CallbackSucessResult(callback, value);
  return true;
}

// These three names stay in the table, so each needs a body even though it serves nothing.
VONMIR_JSAPI_REFUSED(GraySwitchLemonHandler, OnBoolValueForModuleKey)
VONMIR_JSAPI_REFUSED(GraySwitchLemonHandler, OnBoolValueForOrgModuleKey)
VONMIR_JSAPI_REFUSED(GraySwitchLemonHandler, OnStringValueForOrgModuleKey)

}  // namespace jsapi_handler
}  // namespace client_zell
