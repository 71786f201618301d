/*
 * Starts uploads of local files for a page and reports each as a task through browser events, and
 * passes download entries to the hosting view's save dialog. An upload call first checks its paths
 * against the installed picked-file check, then makes a task per path and gives the uploader four
 * callbacks that each hold a copy of that task. Those callbacks fire one "add" event and then
 * "update" events whose status is 0 while running, 1 when done and 2 when failed. The task counter
 * belongs to the UI thread, while the picked-file check sits behind a lock because it may be set
 * and read on different threads.
 */
#include "vonmir_jsapi_handlers/browser/pz_todo_handler.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"
#include "vonmir_jsapi_handlers/browser/pz_net_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string PzTodoHandler::cef_declare_sdk_name_ = "pzTodo";
bool PzTodoHandler::registed_jsapi_sdk_item_description = false;
// Changed without a lock, so it must stay on the UI thread; GenerateTaskId, the one place that
// raises it, checks for that thread.
int64_t PzTodoHandler::task_seq_ = 0;

namespace {

const bool kServicesMade = [] {
  CefJsEventCenter::Instance();
  biz::IMFileUploader::Instance();
  return true;
}();

// The upload service's code for a file it could not encrypt (empty or unreadable).
constexpr int kEmptyFileCode = 10;
// Microseconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kWindowsEpochOffsetUs = 11644473600LL * 1000000;

int64_t UnixMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Shifts the Unix time by the fixed offset: one second after 1970-01-01 gives 1000000 +
// 11644473600000000 = 11644473601000000.
int64_t MicrosecondsSince1601() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
             .count() +
         kWindowsEpochOffsetUs;
}

// A missing key or a value of another type gives empty text, so callers need no check of their
// own.
std::string Text(const CefRefPtr<CefDictionaryValue>& dictionary, const char* key) {
  return dictionary->GetType(key) == VTYPE_STRING ? dictionary->GetString(key).ToString() : std::string();
}

std::mutex picked_lock;
// Made on first use, so a check can be installed during static initialisation whatever the order
// of the files. Callers must hold picked_lock while they use the reference.
PzTodoHandler::PickedFileCheck& PickedCheck() {
  static PzTodoHandler::PickedFileCheck check;
  return check;
}

// A page may send only what the user gave it: a regular file picked in a dialog of this run.
bool IsPickedRegularFile(const std::string& path) {
  if (path.empty())
    return false;
  std::error_code error;
  // Resolves links and ".." and fails for a path that does not exist. The error-code form is used
  // so that a bad path from a page is refused and throws nothing.
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error || !std::filesystem::is_regular_file(canonical, error))
    return false;
  // The check is copied under the lock and called after it is released, so a slow check holds up
  // no other thread, and a check that installs another one cannot deadlock.
  PzTodoHandler::PickedFileCheck check;
  {
    std::lock_guard<std::mutex> lock(picked_lock);
    check = PickedCheck();
  }
  // Either spelling may be the one on record: the text the page sent or the resolved path. An
  // empty check makes the result false.
  return check && (check(path) || check(canonical.string()));
}

void FireTaskEvent(const char* name, CefRefPtr<CefDictionaryValue> task) {
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetDictionary(0, task);
  CefJsEventCenter::Instance().FireEvent(name, arguments);
}

// The keys every update shares.
CefRefPtr<CefDictionaryValue> UpdateOf(const FileTask& task, int status) {
  CefRefPtr<CefDictionaryValue> update = CefDictionaryValue::Create();
  // Ids are sent as text: milliseconds since 1970 do not fit the 32-bit SetInt, and the dictionary
  // has no 64-bit integer.
  update->SetString("taskId", std::to_string(task.task_id));
  update->SetString("fileName", task.file_name);
  update->SetString("filePath", task.file_path);
  update->SetInt("spaceId", 0);
  update->SetInt("type", 1);
  update->SetInt("status", status);
  update->SetInt("fileCount", -1);
  update->SetInt("doneFileCount", -1);
  // Defaults for a task without an error. NotifyTaskFailed sets both error keys again, and
  // NotifyTaskSuccess does the same with "fileId"; a later set replaces the earlier value.
  update->SetInt("errorCode", 0);
  update->SetString("errorMsg", "");
  update->SetString("json_data", "");
  update->SetString("fileId", "");
  update->SetString("mediaId", "");
  update->SetInt("folderId", 0);
  update->SetInt("speed", -1);
  update->SetBool("isFTF", false);
  update->SetBool("is_cancel", true);
  update->SetString("fromType", "todo");
  return update;
}

// The exchange sets the flag and returns its old value in one step, so exactly one caller sees
// false and answers, even if two answers arrive together.
void AnswerFirst(const std::shared_ptr<std::atomic<bool>>& answered, const CefRefPtr<BaseHandler::Callback>& callback,
                 CefRefPtr<CefListValue> answer) {
  if (answered->exchange(true))
    return;
  callback->Success(answer);
}

}  // namespace

FileTask::FileTask() : create_at(MicrosecondsSince1601()) {}

const PzTodoHandler::Table& PzTodoHandler::Apis() {
  typedef PzTodoHandler F;
  static const Table apis = {
      {"upload", Described::kAsync, "value", &F::OnUpload},
      {"download", Described::kAsync, "value", &F::OnDownload},
  };
  return apis;
}

bool PzTodoHandler::OnUpload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                             CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // This case answers the page itself and so returns true; the false below leaves the answer to
  // the caller.
  if (!arguments || arguments->GetSize() < 2) {
    callback->Failure(-2, "uploadFiles params error, at last 2 params.");
    return true;
  }
  if (arguments->GetType(0) != VTYPE_LIST)
    return false;
  CefRefPtr<CefListValue> files = arguments->GetList(0);
  // Paths are gathered first and uploaded in a second loop, so a list of one good and one refused
  // path starts nothing. A list without dictionaries ends with true and no task.
  std::vector<std::string> paths;
  for (size_t i = 0; i < files->GetSize(); ++i) {
    if (files->GetType(i) != VTYPE_DICTIONARY)
      continue;
    // A dictionary without a text "path" gives an empty path, which the check refuses, so it fails
    // the whole call; an item that is no dictionary is only skipped.
    const std::string path = Text(files->GetDictionary(i), "path");
    if (!IsPickedRegularFile(path)) {
      LOG(ERROR) << "Upload refused: a path the user did not pick";
      callback->Failure(2, "Invalid Parameter");
      return true;
    }
    paths.push_back(path);
  }
  for (const std::string& path : paths)
    doOneUpload(browser->GetIdentifier(), path);
  return true;
}

bool PzTodoHandler::OnDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                               CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  CEF_REQUIRE_UI_THREAD();
  if (!arguments || arguments->GetSize() < 1 || arguments->GetType(0) != VTYPE_LIST)
    return false;
  CefRefPtr<CefListValue> files = arguments->GetList(0);
  const int browser_id = browser->GetIdentifier();
  // The bridge keeps a query open after a success: only the first host answer of the call may reach it.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  for (size_t i = 0; i < files->GetSize(); ++i) {
    if (files->GetType(i) != VTYPE_DICTIONARY)
      continue;
    CefRefPtr<CefDictionaryValue> entry = files->GetDictionary(i);
    CefRefPtr<CefDictionaryValue> params = CefDictionaryValue::Create();
    params->SetString("url", Text(entry, "url"));
    // Only the last component goes to the dialog, so the page can suggest a name but not a
    // directory.
    params->SetString("fileName", PzNetHandler::LastPathComponent(Text(entry, "fileName")));
    // The dialog is asked for after this handler has returned. Only the browser id is carried over
    // and the host is looked up when the task runs, since the page may have closed in between.
    CefPostTask(TID_UI, [browser_id, params, callback, answered] {
      CefRefPtr<PageHost> host = FindPageHost(browser_id);
      if (!host)
        return;
      host->OnCall("show_save_file_dialog", params, [callback, answered](CefRefPtr<CefDictionaryValue> answer) {
        CefRefPtr<CefListValue> list = CefListValue::Create();
        // No answer object means that the user left the dialog without a choice; the page gets the
        // error form, [{code: -1, message: "Cancel"}].
        if (!answer) {
          CefRefPtr<CefDictionaryValue> cancel = CefDictionaryValue::Create();
          cancel->SetInt("code", -1);
          cancel->SetString("message", "Cancel");
          list->SetDictionary(0, cancel);
        } else if (answer->HasKey("result")) {
          // Slot 0 null marks success, and slot 1 is a list whatever the host sent: {"result":
          // ["a"]} becomes [null, ["a"]], while {"result": "a"} becomes [null, []].
          list->SetNull(0);
          CefRefPtr<CefValue> result = answer->GetValue("result");
          if (result->GetType() == VTYPE_LIST)
            list->SetList(1, result->GetList());
          else
            list->SetList(1, CefListValue::Create());
        } else {
          // An answer without "result" is passed on whole as the error. Setting a dictionary may
          // take over its value, so a copy is given and the host's object stays valid; false keeps
          // empty children in the copy.
          list->SetDictionary(0, answer->Copy(false));
        }
        LOG(INFO) << "show_choose_file_dialog Callback Success";
        AnswerFirst(answered, callback, list);
      });
    });
  }
  return true;
}

// static
void PzTodoHandler::SetPickedFileCheck(PickedFileCheck check) {
  // Replaces any earlier check. A path test that copied the old one before this point still
  // finishes with it.
  std::lock_guard<std::mutex> lock(picked_lock);
  PickedCheck() = std::move(check);
}

// static
FileTask PzTodoHandler::NewTask(const std::string& path) {
  FileTask task;
  task.task_id = GenerateTaskId();
  task.file_name = PzNetHandler::LastPathComponent(path);
  task.file_path = path;
  // When the size cannot be read the error is swallowed and total_size keeps its -1, which the
  // "add" event then reports as "-1".
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error)
    task.total_size = static_cast<int64_t>(size);
  task.create_at = MicrosecondsSince1601();
  return task;
}

// static
int64_t PzTodoHandler::GenerateTaskId() {
  CEF_REQUIRE_UI_THREAD();
  // The counter keeps ids apart within one millisecond: two calls at time 1000 with the counter at
  // 0 give 1000 + 0 and 1000 + 1.
  return UnixMilliseconds() + task_seq_++;
}

// static
void PzTodoHandler::doOneUpload(int browser_id, const std::string& path) {
  CEF_REQUIRE_UI_THREAD();
  LOG(INFO) << "Upload FilePath " << path;
  // The task is built once here and copied into the callbacks, so all events of this upload carry
  // the same id, and nothing refers to this function's locals after it returns.
  TaskCallbacks callbacks = MakeTaskCallbacks(browser_id, NewTask(path));
  biz::IMFileUploader::Instance().UploadFile(path, callbacks.on_create, callbacks.on_progress, callbacks.on_success,
                                             callbacks.on_failure);
}

// static
PzTodoHandler::TaskCallbacks PzTodoHandler::MakeTaskCallbacks(int browser_id, const FileTask& task,
                                                              std::function<int64_t()> clock) {
  TaskCallbacks callbacks;
  callbacks.on_create = [task](const std::string& path) {
    LOG(INFO) << "create task: " << path;
    NotifyTaskAdd(task);
  };
  // Shared by the copies of this one callback; the uploader reports one at a time.
  auto throttle = std::make_shared<biz::UploadProgressThrottle>(std::move(clock));
  callbacks.on_progress = [task, throttle](const std::string&, long sent, long total, int) {
    // Reports the throttle holds back are dropped, not queued, so the last progress event may fall
    // short of the total; the success event ends the task. The uploader gives sent before total,
    // while NotifyTaskUpdate takes total first.
    if (throttle->Pass())
      NotifyTaskUpdate(task, total, sent);
  };
  callbacks.on_success = [task](const std::string&, const std::string& media_id) { NotifyTaskSuccess(task, media_id); };
  callbacks.on_failure = [task, browser_id](const std::string& path, const biz::ErrorResult& error) {
    LOG(INFO) << "on_upload_failure: " << path;
    // This failure is reported at once on the uploader's thread and shows no toast, since it needs
    // no page host.
    if (error.code() == kEmptyFileCode) {
      NotifyTaskEmpty(task);
      return;
    }
    // The code and the text are copied out because `error` is only a reference, and the posted
    // task runs after this callback has ended.
    const int code = error.code();
    const std::string reason = error.reasonA();
    CefPostTask(TID_UI, [task, browser_id, code, reason] {
      if (CefRefPtr<PageHost> host = FindPageHost(browser_id)) {
        CefRefPtr<CefDictionaryValue> toast = CefDictionaryValue::Create();
        toast->SetString("message", reason);
        toast->SetInt("type", 1);
        // The host's reply to the toast is not needed, so its callback does nothing.
        host->OnCall("show_toast", toast, [](CefRefPtr<CefDictionaryValue>) {});
      }
      // Otherwise the pages would show the task running for ever.
      NotifyTaskFailed(task, code, reason);
    });
  };
  return callbacks;
}

// static
void PzTodoHandler::NotifyTaskAdd(const FileTask& task) {
  LOG(INFO) << "web event, NotifyTaskAdd file_path = " << task.file_path;
  CefRefPtr<CefDictionaryValue> added = CefDictionaryValue::Create();
  added->SetString("taskId", std::to_string(task.task_id));
  added->SetString("createAt", std::to_string(task.create_at));
  added->SetString("fileName", task.file_name);
  added->SetString("filePath", task.file_path);
  added->SetString("url", "");
  added->SetString("fileSize", std::to_string(task.total_size));
  // A number here, while the update events carry "doneSize" as text.
  added->SetInt("doneSize", 0);
  added->SetString("spaceId", "0");
  added->SetInt("type", 1);
  added->SetInt("status", 0);
  added->SetBool("isFolder", false);
  added->SetInt("fileCount", -1);
  added->SetInt("doneFileCount", 0);
  added->SetInt("from", 3);
  FireTaskEvent("im.fileTask.addNewTask", added);
}

// static
void PzTodoHandler::NotifyTaskUpdate(const FileTask& task, int64_t total_size, int64_t done_size) {
  LOG(INFO) << "web event, NotifyTaskUpdate file_path = " << task.file_path;
  CefRefPtr<CefDictionaryValue> update = UpdateOf(task, 0);
  update->SetString("fileSize", std::to_string(total_size));
  update->SetString("doneSize", std::to_string(done_size));
  FireTaskEvent("im.fileTask.updateTask", update);
}

// static
void PzTodoHandler::NotifyTaskEmpty(const FileTask& task) {
  // Takes the failure path with code 0, so a page tells this case from a finished task by status 2
  // and the message, not by the error code.
  NotifyTaskFailed(task, 0, "file_size_is_zero");
}

// static
void PzTodoHandler::NotifyTaskSuccess(const FileTask& task, const std::string& file_id) {
  LOG(INFO) << "web event, NotifyTaskSuccess file_path = " << task.file_path;
  // Unlike the progress and failure events, this one has no "fileSize" or "doneSize" key.
  CefRefPtr<CefDictionaryValue> update = UpdateOf(task, 1);
  update->SetString("fileId", file_id);
  FireTaskEvent("im.fileTask.updateTask", update);
}

// static
void PzTodoHandler::NotifyTaskFailed(const FileTask& task, int error_code, const std::string& reason) {
  CefRefPtr<CefDictionaryValue> update = UpdateOf(task, 2);
  update->SetString("fileSize", "-1");
  update->SetString("doneSize", "-1");
  update->SetInt("errorCode", error_code);
  update->SetString("errorMsg", reason);
  FireTaskEvent("im.fileTask.updateTask", update);
}

}  // namespace jsapi_handler
}  // namespace client_zell
