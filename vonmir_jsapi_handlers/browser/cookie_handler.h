// The `cookie` family: described for the pages; pages never reach the cookie store through it, so every call
// is refused.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_COOKIE_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_COOKIE_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class CookieHandler : public HandlerFamily<CookieHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "cookie"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Refused.
  ApiMember OnSetPath;
  ApiMember OnGet;
  ApiMember OnSet;
  ApiMember OnDelete;
  ApiMember OnDeleteAllExcept;
  ApiMember OnFlushStore;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_COOKIE_HANDLER_H_
