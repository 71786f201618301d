// The in-process page backend: a request goes through the client's resource callbacks and then the scheme
// factories, all on the IO thread, and the handler's bytes become the page.
#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "include/cef_stream.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "page_backend.h"
#include "runtime_state.h"

namespace cef_internal {
namespace {

// Size of buffer_ and the most a handler may deliver in one read.
constexpr int kReadSize = 64 * 1024;
// Ten redirects are followed; the eleventh fails the load, which ends redirect loops.
constexpr int kMaxRedirects = 10;

// Schemes for which the client is not asked about running an outside program. Being listed does
// not mean that a page can be loaded from them.
bool IsWebScheme(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "about" || scheme == "data" ||
         scheme == "chrome" || scheme == "blob" || scheme == "ws" || scheme == "wss";
}

// One page load, run as a chain of steps on the IO thread: Start, Resolve, Open, Headers,
// ReadMore, then Complete or Fail. A step that has to wait simply returns, and a callback object
// posts the next one. No one else needs to own the load: the posted closures and the callbacks
// hold references that keep it alive between steps.
class ResourceLoad : public CefBaseRefCounted {
 public:
  ResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefClient> client,
               CefRefPtr<CefRequest> request, std::function<void(const PageLoadResult&)> done)
      : browser_(browser), frame_(frame), client_(client), request_(request), done_(std::move(done)) {}

  void Start();
  void AfterBeforeResourceLoad(bool allow) { allow ? Resolve() : Fail(ERR_ABORTED); }
  void AfterOpen(bool go_on) { go_on ? Headers() : Fail(ERR_ABORTED); }
  void AfterRead(int bytes_read);
  void ReadMore();

 private:
  void Resolve();
  void Open();
  void Headers();
  void Complete();
  void Fail(cef_errorcode_t error);
  void Finish(PageLoadResult result) {
    // The first outcome wins, so done_ runs at most once even if a late callback arrives after a
    // failure.
    if (finished_.exchange(true))
      return;
    // Releases the handler and also stops the loop in ReadMore, which runs while handler_ is set.
    handler_ = nullptr;
    done_(result);
  }

  const CefRefPtr<CefBrowser> browser_;
  const CefRefPtr<CefFrame> frame_;
  const CefRefPtr<CefClient> client_;
  const CefRefPtr<CefRequest> request_;
  const std::function<void(const PageLoadResult&)> done_;
  CefRefPtr<CefResourceRequestHandler> request_handler_;
  CefRefPtr<CefResourceHandler> handler_;
  // Counts over the whole load, since a redirect runs Start again on the same object.
  int redirects_ = 0;
  int status_ = 200;
  std::string mime_type_;
  std::string body_;
  // A member and not a local, because a handler that answers later writes into it after Read has
  // returned.
  char buffer_[kReadSize];
  std::atomic<bool> finished_{false};

  IMPLEMENT_REFCOUNTING(ResourceLoad);
};

// Each callback answers once; its answer continues the load on the IO thread.
class LoadCallback : public CefCallback, public CefRequestCallback, public CefResourceReadCallback {
 public:
  // Says which step is waiting for the answer, as one class serves three kinds of callback.
  enum Kind { kBeforeLoad, kOpen, kLegacyRead };
  LoadCallback(CefRefPtr<ResourceLoad> load, Kind kind) : load_(load), kind_(kind) {}

  void Continue() override { Answer(true, 0); }
  void Cancel() override { Answer(false, 0); }
  void Continue(bool allow) override { Answer(allow, 0); }
  void Continue(int bytes_read) override { Answer(true, bytes_read); }

 private:
  void Answer(bool go_on, int bytes_read) {
    // Later answers are dropped; a second one would run the same step twice.
    if (used_.exchange(true))
      return;
    // Copied so that the closure holds the load itself and does not depend on this callback
    // staying alive.
    CefRefPtr<ResourceLoad> load = load_;
    Kind kind = kind_;
    CefPostTask(TID_IO, cef_base::Closure([load, kind, go_on, bytes_read] {
                  if (kind == kBeforeLoad)
                    load->AfterBeforeResourceLoad(go_on);
                  else if (kind == kOpen)
                    load->AfterOpen(go_on);
                  else if (!go_on)
                    load->AfterRead(-1);
                  else
                    load->ReadMore();
                }));
  }

  const CefRefPtr<ResourceLoad> load_;
  const Kind kind_;
  std::atomic<bool> used_{false};
  IMPLEMENT_REFCOUNTING(LoadCallback);
};

// The read callback of the current form delivers into the buffer Read was given.
class ReadCallback : public CefResourceReadCallback {
 public:
  explicit ReadCallback(CefRefPtr<ResourceLoad> load) : load_(load) {}
  void Continue(int bytes_read) override {
    // One answer per read, or the same buffer content would be appended twice.
    if (used_.exchange(true))
      return;
    CefRefPtr<ResourceLoad> load = load_;
    CefPostTask(TID_IO, cef_base::Closure([load, bytes_read] { load->AfterRead(bytes_read); }));
  }

 private:
  const CefRefPtr<ResourceLoad> load_;
  std::atomic<bool> used_{false};
  IMPLEMENT_REFCOUNTING(ReadCallback);
};

// Entered for the first request and again after each redirect, so the client's handler is looked
// up anew for the new URL. Without a client handler the load goes straight to Resolve.
void ResourceLoad::Start() {
  CEF_REQUIRE_IO_THREAD();
  CefRefPtr<CefRequestHandler> request_handler = client_ ? client_->GetRequestHandler() : nullptr;
  bool disable_default_handling = false;
  request_handler_ = request_handler
                         ? request_handler->GetResourceRequestHandler(browser_, frame_, request_, true, false,
                                                                      CefString(), disable_default_handling)
                         : nullptr;
  if (!request_handler_) {
    Resolve();
    return;
  }
  switch (request_handler_->OnBeforeResourceLoad(browser_, frame_, request_,
                                                 new LoadCallback(this, LoadCallback::kBeforeLoad))) {
    case RV_CANCEL:
      Fail(ERR_ABORTED);
      break;
    case RV_CONTINUE_ASYNC:
      break;  // the callback goes on
    case RV_CONTINUE:
      Resolve();
      break;
  }
}

// Picks the handler in a fixed order: the client's, then a registered scheme factory, then the
// built-in answers for about and file. A client can therefore override any URL, even a file or an
// about page.
void ResourceLoad::Resolve() {
  const std::string url = request_->GetURL().ToString();
  UrlParts parts = SplitUrl(url);
  if (request_handler_)
    handler_ = request_handler_->GetResourceHandler(browser_, frame_, request_);
  if (!handler_) {
    CefRefPtr<CefSchemeHandlerFactory> factory = RuntimeState::Get()->FindFactory(parts.scheme, parts.host);
    if (factory)
      handler_ = factory->Create(browser_, frame_, parts.scheme, request_);
  }
  if (!handler_ && parts.scheme == "about") {
    // No handler is needed: the result is an empty page with the initial status of 200.
    Complete();
    return;
  }
  if (!handler_ && parts.scheme == "file") {
    CefRefPtr<CefStreamReader> reader = CefStreamReader::CreateForFile(parts.path);
    if (!reader) {
      Fail(ERR_FILE_NOT_FOUND);
      return;
    }
    // A file is served as HTML, whatever its extension.
    handler_ = new CefStreamResourceHandler("text/html", reader);
  }
  if (!handler_) {
    if (parts.scheme == "http" || parts.scheme == "https") {
      Fail(ERR_NAME_NOT_RESOLVED);  // no network here: only handlers serve pages
      return;
    }
    // Reached for a scheme such as mailto that is neither built in nor registered. The client is
    // told, and the load still ends with an error because there is no page to show.
    if (!IsWebScheme(parts.scheme) && !RuntimeState::Get()->IsCustomScheme(parts.scheme) && request_handler_) {
      bool allow_os_execution = false;
      request_handler_->OnProtocolExecution(browser_, frame_, request_, allow_os_execution);
    }
    Fail(ERR_UNKNOWN_URL_SCHEME);
    return;
  }
  Open();
}

// Open's result and handle_request together give four cases: both true goes on at once, only the
// result true waits for the callback, only handle_request true refuses, and both false means the
// handler has only the older ProcessRequest. That one shares the callback, so its answer also
// leads to Headers.
void ResourceLoad::Open() {
  bool handle_request = false;
  CefRefPtr<LoadCallback> callback = new LoadCallback(this, LoadCallback::kOpen);
  bool opened = handler_->Open(request_, handle_request, callback.get());
  if (opened && handle_request) {
    Headers();
  } else if (opened) {
    // The callback goes on.
  } else if (handle_request) {
    Fail(ERR_ABORTED);
  } else if (!handler_->ProcessRequest(request_, callback.get())) {
    Fail(ERR_ABORTED);
  }
}

void ResourceLoad::Headers() {
  CefRefPtr<CefResponse> response = CefResponse::Create();
  int64_t length = -1;
  CefString redirect;
  handler_->GetResponseHeaders(response, length, redirect);
  if (!redirect.empty()) {
    // Counted before the comparison: the tenth redirect gives 10 > 10 and goes on, the eleventh
    // fails.
    if (++redirects_ > kMaxRedirects) {
      Fail(ERR_ABORTED);
      return;
    }
    // Must be cleared before the restart: Resolve looks for a factory only when handler_ is empty,
    // so the old handler could otherwise serve the new URL.
    handler_ = nullptr;
    // Changes the request itself, so the result reports the final URL and not the one first asked
    // for.
    request_->SetURL(redirect);
    Start();
    return;
  }
  if (response->GetError() != ERR_NONE) {
    Fail(response->GetError());
    return;
  }
  // A handler that sets no status leaves 0, which counts as success.
  status_ = response->GetStatus() ? response->GetStatus() : 200;
  mime_type_ = response->GetMimeType().ToString();
  ReadMore();
}

// Loops while the handler delivers at once, and returns when it promises data later. True with
// bytes means append and go on, true with none means wait, and false ends the load: as an error if
// the count is negative, otherwise as a complete page.
void ResourceLoad::ReadMore() {
  CEF_REQUIRE_IO_THREAD();
  while (handler_) {
    int bytes_read = 0;
    bool more = handler_->Read(buffer_, kReadSize, bytes_read, new ReadCallback(this));
    if (!more && bytes_read == -2) {
      // No Read of the current form: the older ReadResponse.
      bytes_read = 0;
      more = handler_->ReadResponse(buffer_, kReadSize, bytes_read, new LoadCallback(this, LoadCallback::kLegacyRead));
      if (more && bytes_read > 0) {
        body_.append(buffer_, static_cast<size_t>(bytes_read));
        continue;
      }
      if (more)
        return;  // its callback asks again
      Complete();
      return;
    }
    if (more && bytes_read > 0) {
      body_.append(buffer_, static_cast<size_t>(bytes_read));
      continue;
    }
    if (more)
      return;  // the read callback delivers
    if (bytes_read < 0)
      Fail(ERR_FAILED);
    else
      Complete();
    return;
  }
}

// Continues after a delayed read. Here 0 marks the end of the body, while inside ReadMore a 0 with
// a true result means waiting.
void ResourceLoad::AfterRead(int bytes_read) {
  if (bytes_read < 0) {
    Fail(ERR_FAILED);
    return;
  }
  if (bytes_read == 0) {
    Complete();
    return;
  }
  // The count comes from the handler and is capped at the buffer: a claim of 70000 bytes appends
  // 65536.
  body_.append(buffer_, static_cast<size_t>(std::min(bytes_read, kReadSize)));
  ReadMore();
}

// Moves the body out, so it can run only once with content; Finish drops any second call.
void ResourceLoad::Complete() {
  PageLoadResult result;
  result.ok = true;
  result.status = status_;
  result.url = request_->GetURL().ToString();
  result.mime_type = mime_type_;
  result.body = std::move(body_);
  Finish(std::move(result));
}

void ResourceLoad::Fail(cef_errorcode_t error) {
  // Cancel has to come before Finish, which lets go of the handler.
  if (handler_)
    handler_->Cancel();
  PageLoadResult result;
  result.error = error;
  result.url = request_->GetURL().ToString();
  Finish(std::move(result));
}

class InProcessBackend : public PageBackend {
 public:
  void Load(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefClient> client,
            CefRefPtr<CefRequest> request, std::function<void(const PageLoadResult&)> done) override {
    CefRefPtr<ResourceLoad> load = new ResourceLoad(browser, frame, client, request, done);
    // If the task cannot be posted, done is called right here on the caller's thread, so the
    // caller still gets an answer. Otherwise it runs on the IO thread.
    if (!CefPostTask(TID_IO, cef_base::Closure([load] { load->Start(); }))) {
      PageLoadResult result;
      result.error = ERR_ABORTED;
      result.url = request->GetURL().ToString();
      done(result);
    }
  }
};

}  // namespace

std::unique_ptr<PageBackend> CreateInProcessBackend() {
  return std::make_unique<InProcessBackend>();
}

}  // namespace cef_internal
