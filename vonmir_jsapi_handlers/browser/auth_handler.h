// The `auth` family: `getAuthTmpCode` logs the page's address and refuses; the client makes no temporary
// authorisation code.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_AUTH_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_AUTH_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class AuthHandler : public HandlerFamily<AuthHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "auth"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // (url): logged without its query and fragment, then refused.
  ApiMember OnGetAuthTmpCode;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_AUTH_HANDLER_H_
