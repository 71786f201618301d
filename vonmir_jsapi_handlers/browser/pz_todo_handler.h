// The `pzTodo` family: a page uploads local files the user picked as to-do attachments (encrypted by the IM
// file uploader), each file one task whose life every listening page follows through "im.fileTask.addNewTask"
// and "im.fileTask.updateTask"; and hands files to the hosting view's save dialog.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PZ_TODO_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PZ_TODO_HANDLER_H_

#include <cstdint>
#include <functional>
#include <string>

#include "biz/im/im_file_uploader.h"
#include "vonmir_jsapi_handlers/browser/base_handler.h"

namespace client_zell {
namespace jsapi_handler {

// One upload task, copied by value into each of its callbacks.
struct FileTask {
  FileTask();

  int64_t task_id = -1;
  int64_t create_at = 0;  // microseconds since 1601-01-01 00:00:00 UTC
  std::string file_id;
  std::string file_name;  // the path's last component
  std::string file_path;  // as the page gave it
  int64_t total_size = -1;
  int64_t done_size = -1;
  std::string acl;
  std::string cwk;
};

class PzTodoHandler : public HandlerFamily<PzTodoHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "pzTodo"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // ([{"path"}...], {options}): no answer; one task per dictionary. Fewer than two arguments fail the call with
  // -2; a path the user did not pick in this run, or not a regular file, fails it with 2 "Invalid Parameter"
  // before any task starts. A first argument that is no list: 306.
  ApiMember OnUpload;
  // ([{"url", "fileName"}...]): one "show_save_file_dialog" per entry; the first answer of the host reaches the
  // page ([null, result] or [answer]; -1 "Cancel" for none). A first argument that is no list: 306.
  ApiMember OnDownload;

  // The uploader's callbacks of one task. Progress is throttled on `clock` (milliseconds since the epoch; the
  // wall clock when empty). A failure toasts on the page of `browser_id`.
  struct TaskCallbacks {
    biz::IMFileUploader::PathCreateCallback on_create;
    biz::IMFileUploader::PathProgressCallback on_progress;
    biz::IMFileUploader::PathSuccessCallback on_success;
    biz::IMFileUploader::PathFailureCallback on_failure;
  };
  static TaskCallbacks MakeTaskCallbacks(int browser_id, const FileTask& task,
                                         std::function<int64_t()> clock = std::function<int64_t()>());

  // Whether the user picked `path` for a page in this run. The open platform keeps that list and installs its
  // check here; until it does, no path passes. Any thread.
  using PickedFileCheck = std::function<bool(const std::string& path)>;
  static void SetPickedFileCheck(PickedFileCheck check);

  // UI thread: the task of `path`, with a new id and the current time.
  static FileTask NewTask(const std::string& path);
  // UI thread: Unix milliseconds plus a counter that makes ids of one run distinct.
  static int64_t GenerateTaskId();
  // UI thread: the counter's value, which the next id adds to the time.
  static int64_t TaskSequence() { return task_seq_; }

  // Any thread; the events go to every page that listens.
  static void NotifyTaskAdd(const FileTask& task);
  static void NotifyTaskUpdate(const FileTask& task, int64_t total_size, int64_t done_size);
  static void NotifyTaskEmpty(const FileTask& task);
  static void NotifyTaskSuccess(const FileTask& task, const std::string& file_id);
  static void NotifyTaskFailed(const FileTask& task, int error_code, const std::string& reason);

 private:
  static void doOneUpload(int browser_id, const std::string& path);

  static int64_t task_seq_;
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PZ_TODO_HANDLER_H_
