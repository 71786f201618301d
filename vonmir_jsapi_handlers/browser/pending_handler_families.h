// The families whose subsystems are not built yet. Each stands under its SDK name so that the registry keeps
// its order, takes no query (the router refuses it) and describes nothing: an empty fragment would break the
// whole description. A family that gets built replaces its line here with its own header.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PENDING_HANDLER_FAMILIES_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PENDING_HANDLER_FAMILIES_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"

namespace client_zell {
namespace jsapi_handler {

template <const char* kSdkName>
class PendingHandlerFamily : public BaseHandler {
 public:
  static const std::string cef_declare_sdk_name_;
  static bool registed_jsapi_sdk_item_description;

  static void CreateMessageHandlers(vonmir_runner::MessageHandlerMap& map) {
    map[cef_declare_sdk_name_] = new PendingHandlerFamily();
  }
  static void RegisterJsaipSdkItemDescription() {}
};

template <const char* kSdkName>
const std::string PendingHandlerFamily<kSdkName>::cef_declare_sdk_name_ = kSdkName;
template <const char* kSdkName>
bool PendingHandlerFamily<kSdkName>::registed_jsapi_sdk_item_description = false;

#define VONMIR_PENDING_JSAPI_FAMILY(ClassName, sdk_name)    \
  inline constexpr char k##ClassName##SdkName[] = sdk_name; \
  using ClassName = PendingHandlerFamily<k##ClassName##SdkName>

#undef VONMIR_PENDING_JSAPI_FAMILY

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PENDING_HANDLER_FAMILIES_H_
