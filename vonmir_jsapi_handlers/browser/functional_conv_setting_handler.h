// The family `functionalConvSetting`: the settings page of a functional conversation pins it and switches its
// notifications.
//
// Every method runs on the UI thread and returns at once; the conversation service answers on the
// file-background thread, and the answers go from there through the query's callback.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_FUNCTIONAL_CONV_SETTING_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_FUNCTIONAL_CONV_SETTING_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

// The names the client does not serve, each by its own method, in the table's order.
// clang-format off
#define VONMIR_FUNCTIONAL_CONV_SETTING_REFUSED(X) \
  X(OnOpenFunctionalConvSettingPanel)  \
  X(OnCloseFunctionalConvSettingPanel)
// clang-format on

namespace client_zell {
namespace jsapi_handler {

class FunctionalConvSettingHandler : public HandlerFamily<FunctionalConvSettingHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "functionalConvSetting"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // (cid, top): [null] or the error list. Another count is refused.
  ApiMember OnSetTop;
  // (cid, status), non-zero mutes: [null] or the error list. Another count is refused, so that the page's call
  // does not stay open.
  ApiMember OnUpdateNotifyStatus;
  // The settings panel's two names: the panel is the host's own, so the page gets 306 for the path.
  VONMIR_FUNCTIONAL_CONV_SETTING_REFUSED(VONMIR_JSAPI_MEMBER)
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_FUNCTIONAL_CONV_SETTING_HANDLER_H_
