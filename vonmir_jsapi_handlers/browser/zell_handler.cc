/*
 * Expands the single list of API names twice, into the table of names and method pointers and into
 * the refusing method bodies, and adds by hand the body of the one name marked as taken.
 */
#include "vonmir_jsapi_handlers/browser/zell_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string ZellHandler::cef_declare_sdk_name_ = "zell";
bool ZellHandler::registed_jsapi_sdk_item_description = false;

const ZellHandler::Table& ZellHandler::Apis() {
  typedef ZellHandler F;
  static const Table apis = {
#define VONMIR_ZELL_ROW(api, method) {#api, Described::kAsync, kNoProperty, &F::method},
      VONMIR_ZELL_APIS(VONMIR_ZELL_ROW, VONMIR_ZELL_ROW)
#undef VONMIR_ZELL_ROW
  };
  return apis;
}

#define VONMIR_ZELL_REFUSED(api, method) VONMIR_JSAPI_REFUSED(ZellHandler, method)
// Expands to nothing, since a generated body would define OnListTasksByBoardId twice; the table
// still takes its address, so the handwritten one must exist.
#define VONMIR_ZELL_TAKEN(api, method)
VONMIR_ZELL_APIS(VONMIR_ZELL_REFUSED, VONMIR_ZELL_TAKEN)
#undef VONMIR_ZELL_REFUSED
#undef VONMIR_ZELL_TAKEN

bool ZellHandler::OnListTasksByBoardId(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                       CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  // The board and its filter, read as the page sends them; no board service takes them yet.
  if (arguments) {
    arguments->GetInt(0);
    arguments->GetString(1);
  }
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
