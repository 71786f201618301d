/*
 * Answers a page's native call inside that call: Execute matches the full name against kRows, and
 * the row's kind picks the branch that fills retval or registers the page's function with
 * VonmirV8HandlerImpl. A true return means the call was taken, even if retval holds false or was
 * left alone. A false return covers an unknown name, a row marked unserved and a directory that is
 * withheld. Execute asks for the current V8 context, so it must run while the page's call is still
 * on the stack.
 */
#include "cef_jsapi/render/vonmir_cef_v8_sync_sdk.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/path_service.h"
#include "cef_jsapi/browser/jsapi_origin_policy.h"
#include "cef_jsapi/render/cef_v8_handler_impl.h"
#include "cef_jsapi/render/rq_net.h"

CefString g_cur_version_for_child_process;

namespace client_zell {

namespace {

// Kept for file writes off the page's call; nothing queues on it yet.
class ThreadPool {
 public:
  explicit ThreadPool(int count) {
    for (int i = 0; i < count; ++i)
      workers_.emplace_back([this] { Work(); });
  }
  ~ThreadPool() {
    {
      // The flag changes under the mutex so that a worker cannot test the wait condition, miss the
      // change and then sleep through the notification.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    cond_.notify_all();
    for (auto& worker : workers_)
      worker.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cond_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        // Stopping alone does not end a worker: tasks already queued are drained first, and the
        // destructor's join waits for them.
        if (stop_ && tasks_.empty())
          return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs after the lock's scope has closed, so a long task does not hold up the other workers.
      task();
    }
  }

  std::vector<std::thread> workers_;
  std::deque<std::function<void()>> tasks_;
  std::mutex mutex_;
  std::condition_variable cond_;
  bool stop_ = false;
};

enum class Row { kEvent, kCallback, kNothing, kAppDataDir, kTempDir, kUnserved, kVersion, kBrowserId, kRpc };

struct SyncRow {
  const char* full_name;
  Row row;
  // The key the page's function is registered under, set for kCallback rows and null for the rest:
  // registerSendProc stores its function as "send".
  const char* callback_name;
};

const SyncRow kRows[] = {
    {"vonmir.event.register", Row::kEvent, nullptr},
    {"vonmir.channel.registerSendProc", Row::kCallback, "send"},
    {"vonmir.channel.registerSubscribeProc", Row::kCallback, "subscribe"},
    {"vonmir.login.registerOnSubscribe", Row::kCallback, "loginOnSubscribe"},
    {"vonmir.util.crashRender", Row::kNothing, nullptr},
    {"vonmir.util.appDataDir", Row::kAppDataDir, nullptr},
    {"vonmir.util.tempDir", Row::kTempDir, nullptr},
    {"vonmir.util.homeDir", Row::kUnserved, nullptr},
    {"vonmir.util.downloadDir", Row::kUnserved, nullptr},
    {"vonmir.fs.mkdirp", Row::kUnserved, nullptr},
    {"vonmir.clip.create", Row::kUnserved, nullptr},
    {"vonmir.app.cleanData", Row::kUnserved, nullptr},
    {"vonmir.app.getenv", Row::kUnserved, nullptr},
    {"vonmir.app.getVersion", Row::kVersion, nullptr},
    {"vonmir.app.getBrowserId", Row::kBrowserId, nullptr},
    {"vonmir.app.getExeName", Row::kUnserved, nullptr},
    {"vonmir.net.rpc", Row::kRpc, nullptr},
};

// The directories name the user; a page the router would not serve gets none, as its queries get no family.
bool MayReadDirectories(CefRefPtr<CefV8Context> context) {
  // No context or no frame counts as a refusal, so the directories are withheld when the caller
  // cannot be identified.
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  return frame && IsJsapiTrustedPage(frame->GetURL().ToString());
}

bool OneFunction(const CefV8ValueList& arguments) {
  return arguments.size() == 1 && arguments[0] && arguments[0]->IsFunction();
}

}  // namespace

bool VonmirCefV8SyncSdk::Execute(int32_t context_id, const CefString& full_name, const CefString& name,
                                 CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                                 CefRefPtr<CefV8Value>& retval, CefString& exception) {
  // Built on the first call and never deleted, so its joining destructor does not run at process
  // exit.
  static ThreadPool* writefile_pool = new ThreadPool(2);
  (void)writefile_pool;

  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  // Stays 0 when there is no context or browser; registrations and getBrowserId then use that 0.
  const int browser_id = browser ? browser->GetIdentifier() : 0;
  const std::string full = full_name.ToString();
  for (const SyncRow& row : kRows) {
    if (full != row.full_name)
      continue;
    switch (row.row) {
      case Row::kEvent:
      case Row::kCallback:
        if (!OneFunction(arguments)) {
          // A wrong argument list is still a served call: the page reads false instead of
          // undefined or an exception.
          retval = CefV8Value::CreateBool(false);
          return true;
        }
        if (row.row == Row::kEvent)
          VonmirV8HandlerImpl::RegisterEvent(browser_id, context_id, new WebEventCallback(arguments[0]));
        else
          VonmirV8HandlerImpl::RegisterCallback(browser_id, context_id, row.callback_name,
                                                new WebEventCallback(arguments[0]));
        retval = CefV8Value::CreateBool(true);
        return true;
      case Row::kNothing:
        // Taken without any effect; retval is left as the caller passed it.
        return true;
      case Row::kAppDataDir: {
        if (!MayReadDirectories(context))
          return false;
        // A render process has no general configuration, so the user data directory is the home directory.
        base::FilePath home;
        base::PathService::Get(base::DIR_HOME, &home);
        retval = CefV8Value::CreateString(home.StripTrailingSeparators().value());
        return true;
      }
      case Row::kTempDir: {
        base::FilePath temp;
        // The page check comes first, so the path is not even looked up for a page that may not
        // have it.
        if (!MayReadDirectories(context) || !base::PathService::Get(base::DIR_TEMP, &temp))
          return false;
        retval = CefV8Value::CreateString(temp.value());
        return true;
      }
      case Row::kUnserved:
        // Same outcome as a name missing from the table.
        return false;
      case Row::kVersion:
        retval = CefV8Value::CreateString(g_cur_version_for_child_process);
        return true;
      case Row::kBrowserId:
        retval = CefV8Value::CreateInt(browser_id);
        return true;
      case Row::kRpc:
        // RPC receives retval and exception by reference and sets the outcome itself; the call
        // counts as served whatever it leaves there.
        rqnet_addon::RqNet::RPC(object, arguments, retval, exception);
        return true;
    }
  }
  return false;
}

}  // namespace client_zell
