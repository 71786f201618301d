/*
 * Binds the cookie names that pages see to member functions generated by the refusal macro. The
 * table carries each name's description and result property, while no body here reads or changes a
 * cookie.
 */
#include "vonmir_jsapi_handlers/browser/cookie_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string CookieHandler::cef_declare_sdk_name_ = "cookie";
bool CookieHandler::registed_jsapi_sdk_item_description = false;

const CookieHandler::Table& CookieHandler::Apis() {
  typedef CookieHandler F;
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const Table apis = {
      {"setPath", Described::kAsync, kNoProperty, &F::OnSetPath},
      {"get", Described::kAsync, "cookies", &F::OnGet},
      {"set", Described::kAsync, kEmptyProperty, &F::OnSet},
      {"delete", Described::kAsync, "deleteNum", &F::OnDelete},
      {"deleteAllExcept", Described::kAsync, kNoProperty, &F::OnDeleteAllExcept},
      {"flushStore", Described::kAsync, kEmptyProperty, &F::OnFlushStore},
  };
  return apis;
}

VONMIR_JSAPI_REFUSED(CookieHandler, OnSetPath)
VONMIR_JSAPI_REFUSED(CookieHandler, OnGet)
VONMIR_JSAPI_REFUSED(CookieHandler, OnSet)
VONMIR_JSAPI_REFUSED(CookieHandler, OnDelete)
VONMIR_JSAPI_REFUSED(CookieHandler, OnDeleteAllExcept)
VONMIR_JSAPI_REFUSED(CookieHandler, OnFlushStore)

}  // namespace jsapi_handler
}  // namespace client_zell
