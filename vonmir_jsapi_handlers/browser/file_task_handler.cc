/*
 * Accepts a request to clear the tasks without doing anything, and refuses the other task
 * operations. No task list is held here, so there is nothing for the methods to share.
 */
#include "vonmir_jsapi_handlers/browser/file_task_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string FileTaskHandler::cef_declare_sdk_name_ = "fileTask";
bool FileTaskHandler::registed_jsapi_sdk_item_description = false;

const FileTaskHandler::Table& FileTaskHandler::Apis() {
  typedef FileTaskHandler F;
  // The deleteAllExcept row is marked kNo but still has a handler, so a query that names it meets
  // the refusal.
  static const Table apis = {
      {"listAllTask", Described::kAsync, kEmptyProperty, &F::OnListAllTask},
      {"clearAllTask", Described::kAsync, kEmptyProperty, &F::OnClearAllTask},
      {"clearTask", Described::kAsync, kEmptyProperty, &F::OnClearTask},
      {"cancelTask", Described::kAsync, kEmptyProperty, &F::OnCancelTask},
      {"deleteAllExcept", Described::kNo, kNoProperty, &F::OnDeleteAllExcept},
      {"tryTaskAgain", Described::kAsync, kEmptyProperty, &F::OnTryTaskAgain},
  };
  return apis;
}

// Returning true marks the call as taken; the callback is unnamed because it is never run.
bool FileTaskHandler::OnClearAllTask(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                                     CefRefPtr<Callback>) {
  return true;
}

VONMIR_JSAPI_REFUSED(FileTaskHandler, OnListAllTask)
VONMIR_JSAPI_REFUSED(FileTaskHandler, OnClearTask)
VONMIR_JSAPI_REFUSED(FileTaskHandler, OnCancelTask)
VONMIR_JSAPI_REFUSED(FileTaskHandler, OnDeleteAllExcept)
VONMIR_JSAPI_REFUSED(FileTaskHandler, OnTryTaskAgain)

}  // namespace jsapi_handler
}  // namespace client_zell
