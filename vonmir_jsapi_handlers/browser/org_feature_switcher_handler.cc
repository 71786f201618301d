/*
 * Answers a page's question about a feature key from a set compiled into the code, so the reply
 * needs no stored setting and comes within the same call. Apis() ties the three page-side names to
 * their members; only the first has a body here, and the macro lines at the end define the other
 * two.
 */
#include "vonmir_jsapi_handlers/browser/org_feature_switcher_handler.h"

#include <set>

namespace client_zell {
namespace jsapi_handler {

const std::string OrgFeatureSwitcherHandler::cef_declare_sdk_name_ = "orgFeatureSwitcher";
bool OrgFeatureSwitcherHandler::registed_jsapi_sdk_item_description = false;

const OrgFeatureSwitcherHandler::Table& OrgFeatureSwitcherHandler::Apis() {
  typedef OrgFeatureSwitcherHandler F;
  static const Table apis = {
      {"getValueByKeyForOrg", Described::kAsync, "value", &F::OnGetValueByKeyForOrg},
      {"getValueByOrgAndKeyForOrg", Described::kAsync, "value", &F::OnGetValueByOrgAndKeyForOrg},
      {"isGrayUserByKey", Described::kAsync, "value", &F::OnIsGrayUserByKey},
  };
  return apis;
}

bool OrgFeatureSwitcherHandler::OnGetValueByKeyForOrg(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                      int64_t query_id, CefRefPtr<CefListValue> arguments,
                                                      CefRefPtr<Callback> callback) {
  // Only the count is checked. A single argument that is not a string reads as an empty text,
  // which is not in the set, and so gets "false".
  if (!arguments || arguments->GetSize() != 1) {
    CallbackInvalidArguments("GetValueByKeyForOrg", callback);
    return true;
  }
  // The editors the document pages may open; compared byte for byte.
  static const std::set<std::string> keys_need_bridge = {
      "vaultry_hybrid_edit_enable_v4",
      "vaultry_online_edit_excel_enable_v4",
      "vaultry_online_edit_ppt_enable_pc_v5",
      "vaultry_online_edit_word_enable_v4",
  };
  const std::string key = arguments->GetString(0).ToString();
  // The match is exact, version suffix included: "vaultry_online_edit_word_enable_v4" gives
  // "true", the same key ending in "_v5" gives "false".
  CallbackSucessResult(callback, keys_need_bridge.count(key) ? "true" : "false");
  return true;
}

VONMIR_JSAPI_REFUSED(OrgFeatureSwitcherHandler, OnGetValueByOrgAndKeyForOrg)
VONMIR_JSAPI_REFUSED(OrgFeatureSwitcherHandler, OnIsGrayUserByKey)

}  // namespace jsapi_handler
}  // namespace client_zell
