/*
 * Runs the downloads that pages ask for and decides which local files a page may upload. A request
 * moves to the file-background thread, gets a table entry and goes to the downloader, whose final
 * report is written into that entry before the caller hears of it. Lookups and the upload check
 * read the same table under one lock. Entries stay until the test reset. Separately, a page's
 * download address is turned into the address to fetch.
 */
#include "biz/scheme/open_service/open_file_service.h"

#include <unordered_map>
#include <utility>

#include "biz/application/app_context.h"
#include "biz/biz_others/media_id_manager.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/url_parser.h"
#include "vonmir_jsapi_handlers/browser/pz_todo_handler.h"

namespace biz {

namespace {

// The id is the address of the task object. It stays unique because the table holds the task, so
// the address cannot be reused while the entry exists.
OpenFileService::TaskId IdOf(const DownloaderTaskPtr& task) {
  return static_cast<OpenFileService::TaskId>(reinterpret_cast<intptr_t>(task.get()));
}

}  // namespace

void OpenFileService::DownloadFile(const std::string& url, const std::string& cookie, const std::string& savePath,
                                   StartFunc onStart, ProgressFunc onProgress, SuccessFunc onSuccess,
                                   FailureFunc onFailure) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    // Captured by value, because the caller's strings may be gone by the time the task runs.
    CefPostTask(TID_FILE_BACKGROUND, [this, url, cookie, savePath, onStart, onProgress, onSuccess, onFailure] {
      StartOnFileThread(url, cookie, savePath, onStart, onProgress, onSuccess, onFailure);
    });
    return;
  }
  StartOnFileThread(url, cookie, savePath, std::move(onStart), std::move(onProgress), std::move(onSuccess),
                    std::move(onFailure));
}

void OpenFileService::StartOnFileThread(const std::string& url, const std::string& cookie, const std::string& savePath,
                                        StartFunc onStart, ProgressFunc onProgress, SuccessFunc onSuccess,
                                        FailureFunc onFailure) {
  const std::string user_agent = AppContext::Instance().cef_user_agent();
  DownloaderTaskPtr task = HttpDownloader::Instance().CreateTask(url, savePath);
  task->set_cookie(cookie);
  task->set_user_agent(user_agent);
  const TaskId id = IdOf(task);
  {
    std::lock_guard<std::mutex> lock(lock_);
    Entry entry;
    entry.task = task;
    entry.state.url = url;
    entry.state.save_path = savePath;
    // The entry must be in the table before RunTask: a report may come on another thread, and
    // RecordOutcome does nothing when it finds no matching id.
    tasks_.push_back(entry);
  }
  // The service lives until exit, so the report function may keep it.
  HttpDownloader::Instance().RunTask(
      task,
      [this, id, onProgress, onSuccess, onFailure](DownloaderTaskPtr reported) {
        if (!reported->complete()) {
          if (onProgress)
            onProgress(id, reported->download_size(), reported->total_size(), 0);
          return;
        }
        const bool success = reported->success();
        // Recorded before the caller is told, so an onSuccess that asks MayUpload about the saved
        // path gets true. The lock is free again by then, so callbacks may call this service.
        RecordOutcome(id, success);
        if (success) {
          if (onSuccess)
            onSuccess(id);
          return;
        }
        if (onFailure) {
          ErrorResult error;
          error.setResult(9, "download file failed");
          onFailure(id, error);
        }
      },
      true);
  if (onStart)
    onStart(id);
}

void OpenFileService::RecordOutcome(TaskId id, bool success) {
  std::lock_guard<std::mutex> lock(lock_);
  for (Entry& entry : tasks_) {
    if (IdOf(entry.task) == id) {
      entry.state.complete = true;
      entry.state.success = success;
      return;
    }
  }
}

DownloaderTaskPtr OpenFileService::getTask(TaskId id) {
  std::lock_guard<std::mutex> lock(lock_);
  for (const Entry& entry : tasks_)
    if (IdOf(entry.task) == id)
      return entry.task;
  return nullptr;
}

std::vector<DownloaderTaskPtr> OpenFileService::getTaskByUrl(const std::string& url) {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<DownloaderTaskPtr> found;
  for (const Entry& entry : tasks_)
    if (entry.state.url == url)
      found.push_back(entry.task);
  return found;
}

std::vector<OpenFileService::TaskState> OpenFileService::GetTaskStatesByUrl(const std::string& url) {
  std::lock_guard<std::mutex> lock(lock_);
  std::vector<TaskState> found;
  for (const Entry& entry : tasks_)
    if (entry.state.url == url)
      found.push_back(entry.state);
  return found;
}

// A page's to-do upload takes only files picked here; nothing is picked before this service exists.
OpenFileService::OpenFileService() {
  // This check accepts picked files only; a finished download passes MayUpload but not this.
  client_zell::jsapi_handler::PzTodoHandler::SetPickedFileCheck(
      [this](const std::string& path) { return IsChosenPath(path); });
}

void OpenFileService::AddChosenPath(const std::string& path) {
  if (path.empty())
    return;
  std::lock_guard<std::mutex> lock(lock_);
  chosen_paths_.insert(path);
}

bool OpenFileService::IsChosenPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(lock_);
  return chosen_paths_.count(path) > 0;
}

bool OpenFileService::MayUpload(const std::string& path) {
  if (path.empty())
    return false;
  std::lock_guard<std::mutex> lock(lock_);
  // Looks in the set directly, because IsChosenPath would lock the same non-recursive mutex again
  // and hang.
  if (chosen_paths_.count(path) > 0)
    return true;
  // An entry whose download is still running or has failed does not count.
  for (const Entry& entry : tasks_)
    if (entry.state.complete && entry.state.success && entry.state.save_path == path)
      return true;
  return false;
}

void OpenFileService::ResetForTesting() {
  std::lock_guard<std::mutex> lock(lock_);
  tasks_.clear();
  chosen_paths_.clear();
}

const char kOpenApiHost[] = "oapi.vonmirgov.example";

std::string ResolveOpenDownloadUrl(const std::string& url) {
  utility::UrlParser* parser = utility::UrlParser::parseUrl(url);
  const bool media_address =
      parser->scheme == "https" && parser->hostName == kOpenApiHost && parser->path == "/media/get";
  // Copied out because the parser is destroyed before the query is used, ahead of both kinds of
  // return.
  const std::string query = parser->query;
  utility::UrlParser::destroy(&parser);
  if (!media_address)
    return url;
  std::unordered_map<std::string, std::string> pairs;
  utility::UrlParser::parseKeyValueMap(&pairs, query, true);
  // A missing media_id reads as empty here, and the empty test must come before the look at the
  // first character. On the API host, "/media/get?media_id=@abc" is translated, while
  // "/media/get?media_id=abc" comes back unchanged.
  const std::string media_id = pairs["media_id"];
  if (media_id.empty() || media_id[0] != '@')
    return url;
  return MediaIdManager::TransferToHttpUrl(media_id, IMAGE_NORMAL, false, false, false, 100);
}

// Entries that are not text keep their place: ["a", 5, "b"] appends "a", "", "b". The list must
// not be null.
void ConvertToStringVec(std::vector<std::string>& texts, CefRefPtr<CefListValue> list) {
  for (size_t i = 0; i < list->GetSize(); ++i)
    texts.push_back(list->GetType(i) == VTYPE_STRING ? list->GetString(i).ToString() : std::string());
}

}  // namespace biz
