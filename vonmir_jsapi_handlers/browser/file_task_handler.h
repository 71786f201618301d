// The `fileTask` family: operations on a list of file tasks that the client does not keep. Clearing them all
// is taken without an answer; every other name is refused, also `deleteAllExcept`, which pages do not see
// but may still name in a query.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_FILE_TASK_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_FILE_TASK_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

class FileTaskHandler : public HandlerFamily<FileTaskHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "fileTask"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Taken; never answered.
  ApiMember OnClearAllTask;
  // Refused.
  ApiMember OnListAllTask;
  ApiMember OnClearTask;
  ApiMember OnCancelTask;
  ApiMember OnDeleteAllExcept;
  ApiMember OnTryTaskAgain;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_FILE_TASK_HANDLER_H_
