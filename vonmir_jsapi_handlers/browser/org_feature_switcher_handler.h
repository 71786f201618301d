// The `orgFeatureSwitcher` family: the user's organisation's feature switches by key. The client fixes them:
// the four document-editing features are on, every other key is off.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_ORG_FEATURE_SWITCHER_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_ORG_FEATURE_SWITCHER_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class OrgFeatureSwitcherHandler : public HandlerFamily<OrgFeatureSwitcherHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "orgFeatureSwitcher"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // (key): [null, "true"] or [null, "false"], texts. Another count of arguments is answered here with 306 for
  // "GetValueByKeyForOrg" and counts as handled.
  ApiMember OnGetValueByKeyForOrg;
  // Refused.
  ApiMember OnGetValueByOrgAndKeyForOrg;
  ApiMember OnIsGrayUserByKey;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_ORG_FEATURE_SWITCHER_HANDLER_H_
