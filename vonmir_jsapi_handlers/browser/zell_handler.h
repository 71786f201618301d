// The `zell` family: the full urgent-notice API is declared to every page, but none of it is served here (the
// edition's pages use `pzzell`). Every name is refused with 306, except "listTasksByBoardId", which is taken
// and never answered.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_ZELL_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_ZELL_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class ZellHandler : public HandlerFamily<ZellHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "zell"
  static bool registed_jsapi_sdk_item_description;
  // 83 names, no return property.
  static const Table& Apis();

  // (boardId integer, text): reads both, answers nothing; the page's query stays pending.
  ApiMember OnListTasksByBoardId;
  // The other 82 names.
  ApiMember OnRefused;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_ZELL_HANDLER_H_
