// The `graySwitchLemon` family: grey-release switches by module and key. Every feature of this client is
// released, so every well-formed text query is answered "true"; the other forms are refused.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_GRAY_SWITCH_LEMON_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_GRAY_SWITCH_LEMON_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class GraySwitchLemonHandler : public HandlerFamily<GraySwitchLemonHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "graySwitchLemon"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // (module, key): [null, "true"], a text; refused unless the page passes exactly two arguments.
  ApiMember OnStringValueForModuleKey;
  // Refused.
  ApiMember OnBoolValueForModuleKey;
  ApiMember OnBoolValueForOrgModuleKey;
  ApiMember OnStringValueForOrgModuleKey;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_GRAY_SWITCH_LEMON_HANDLER_H_
