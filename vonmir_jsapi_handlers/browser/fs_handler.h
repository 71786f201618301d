// The `fs` family: a page has the user choose files through the view that hosts it, and gets that view's
// answer. The files chosen this way are the ones a page may later upload: the open platform, above this layer,
// installs the sink that keeps them (SetChosenFileSink).
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_FS_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_FS_HANDLER_H_

#include <functional>
#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class FSHandler : public HandlerFamily<FSHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "fs"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Hears the path of every file a view reports chosen for a page; called on the thread the view answers on.
  using ChosenFileSink = std::function<void(const std::string& path)>;
  // Any thread; replaces the sink, an empty one keeps nothing.
  static void SetChosenFileSink(ChosenFileSink sink);

  // Refused.
  ApiMember onOpenFileDialog;
  // (anything): the host call "show_choose_file_dialog" {"multiSelection": true, "openType": 1}. An answer
  // with "result" gives [null, its list] ([null] when it is no list); another answer [answer]; no answer,
  // {"code": 1, "message": "GetOpenFileName canceled"} as the schedule page gives it.
  ApiMember onOpenFilesDialog;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_FS_HANDLER_H_
