// The `app` family: the hosting client. Its three synchronous names are answered in the render process; here
// they refuse, as do four names the client does not serve. Served: whether the chat view is active, and
// whether a micro application exists (never).
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_APP_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_APP_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class AppHandler : public HandlerFamily<AppHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "app"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // [null, 1] while the chat view is active, else [null, 0]: integers.
  ApiMember OnGetWebAppVisibilityState;
  // (appId): [null, false]; without arguments taken and never answered.
  ApiMember OnHasMicroApp;

  // Refused.
  ApiMember OnGetenv;
  ApiMember OnGetBrowserId;
  ApiMember OnGetVersion;
  ApiMember OnGetLanguage;
  ApiMember OnGetFontSize;
  ApiMember OnOpenPath;
  ApiMember OnGetFilePathByUrl;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_APP_HANDLER_H_
