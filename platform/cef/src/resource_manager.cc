/*
 * Answers the browser's resource requests from an ordered list of providers: fixed content for one
 * URL, the files of a folder, or a client's own. OnBeforeResourceLoad copies the list and has Ask
 * offer the request to one provider after another; Answer takes a provider's reply and either
 * settles the request or moves on. Settle keeps a found handler in handlers_ until
 * GetResourceHandler, called for the same request object, takes it out. The list, handlers, filter
 * and resolver share mutex_, which is not held while a provider handles a request.
 */
#include "include/wrapper/cef_resource_manager.h"

#include <algorithm>

#include "include/cef_parser.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_stream_resource_handler.h"

namespace {

std::string WithoutQuery(const std::string& url) {
  return url.substr(0, url.find_first_of("?#"));
}

std::string MimeTypeOf(const std::string& url) {
  std::string path = WithoutQuery(url);
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  // The dot must lie in the last path segment: in "/v1.2/page" the last dot comes before the last
  // slash, so it marks no extension and the type falls back to text/html.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    std::string type = CefGetMimeType(path.substr(dot + 1)).ToString();
    if (!type.empty())
      return type;
  }
  return "text/html";
}

CefRefPtr<CefResourceHandler> HandlerFor(std::string bytes, const std::string& mime_type) {
  CefRefPtr<CefStreamReader> reader = CefStreamReader::CreateForData(bytes.data(), bytes.size());
  return new CefStreamResourceHandler(mime_type, reader);
}

class ContentProvider : public CefResourceManager::Provider {
 public:
  ContentProvider(const std::string& url, const std::string& content, const std::string& mime_type)
      : url_(url), content_(content), mime_type_(mime_type) {}
  bool OnRequest(cef_base::scoped_refptr<CefResourceManager::Request> request) override {
    if (request->url() != url_)
      return false;
    request->Continue(HandlerFor(content_, mime_type_));
    return true;
  }

 private:
  const std::string url_, content_, mime_type_;
};

class DirectoryProvider : public CefResourceManager::Provider {
 public:
  DirectoryProvider(const std::string& url_path, const std::string& directory_path)
      : url_path_(url_path), directory_path_(directory_path) {
    // The closing slash keeps the prefix from matching inside a longer name: one ending in "img"
    // becomes "img/", so "img2/a.png" is not taken. An empty prefix stays empty.
    if (!url_path_.empty() && url_path_.back() != '/')
      url_path_ += '/';
  }
  bool OnRequest(cef_base::scoped_refptr<CefResourceManager::Request> request) override {
    const std::string& url = request->url();
    if (url.compare(0, url_path_.size(), url_path_) != 0)
      return false;
    std::string relative = url.substr(url_path_.size());
    // No way out of the folder.
    std::string segment;
    // Walks the segments between slashes: "a/../b" gives "a" from 0 to 1, then ".." from 2 to 4,
    // which declines the request. The bound includes size(), since a trailing slash leaves an
    // empty last segment starting there.
    for (size_t start = 0; start <= relative.size();) {
      size_t end = relative.find('/', start);
      if (end == std::string::npos)
        end = relative.size();
      if (relative.compare(start, end - start, "..") == 0 && end - start == 2)
        return false;
      start = end + 1;
    }
    CefRefPtr<CefStreamReader> reader = CefStreamReader::CreateForFile(directory_path_ + "/" + relative);
    // A file that can't be opened declines the request, so a later provider or the runtime may
    // still serve it.
    if (!reader)
      return false;
    request->Continue(new CefStreamResourceHandler(request->mime_type_resolver()(url), reader));
    return true;
  }

 private:
  std::string url_path_;
  const std::string directory_path_;
};

}  // namespace

struct CefResourceManager::Entry {
  std::unique_ptr<Provider> provider;
  int order;
  std::string identifier;
};

struct CefResourceManager::Pending {
  cef_base::scoped_refptr<Request> request;
  CefRefPtr<CefRequestCallback> callback;
  std::vector<std::shared_ptr<Entry>> providers;  // as they were when the request came
  bool returned = false;                          // OnBeforeResourceLoad has returned
  bool answered = false;
  cef_return_value_t outcome = RV_CONTINUE;
};

void CefResourceManager::Request::Continue(CefRefPtr<CefResourceHandler> handler) {
  // Taken out before the call: a null handler makes Answer run Ask, which may store the next
  // provider's answer in answer_, and clearing it afterwards would lose that.
  auto answer = std::move(answer_);
  answer_ = nullptr;
  if (answer)
    answer(handler, false);
}

void CefResourceManager::Request::Stop() {
  auto answer = std::move(answer_);
  answer_ = nullptr;
  if (answer)
    answer(nullptr, true);
}

CefResourceManager::CefResourceManager() : url_filter_(WithoutQuery), mime_type_resolver_(MimeTypeOf) {}

CefResourceManager::~CefResourceManager() = default;

void CefResourceManager::AddEntry(std::unique_ptr<Provider> provider, int order, const std::string& identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto entry = std::make_shared<Entry>(Entry{std::move(provider), order, identifier});
  // upper_bound puts an entry behind those of equal order, so equals are asked in the order they
  // were added: with 0, 10, 10 in the list, a new 10 goes to the end and a new 5 to index 1.
  auto at = std::upper_bound(providers_.begin(), providers_.end(), order,
                             [](int wanted, const std::shared_ptr<Entry>& e) { return wanted < e->order; });
  providers_.insert(at, entry);
}

void CefResourceManager::AddContentProvider(const std::string& url, const std::string& content,
                                            const std::string& mime_type, int order, const std::string& identifier) {
  AddEntry(std::make_unique<ContentProvider>(url, content, mime_type), order, identifier);
}

void CefResourceManager::AddDirectoryProvider(const std::string& url_path, const std::string& directory_path, int order,
                                              const std::string& identifier) {
  AddEntry(std::make_unique<DirectoryProvider>(url_path, directory_path), order, identifier);
}

void CefResourceManager::AddProvider(Provider* provider, int order, const std::string& identifier) {
  AddEntry(std::unique_ptr<Provider>(provider), order, identifier);
}

void CefResourceManager::RemoveProviders(const std::string& identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  providers_.erase(
      std::remove_if(providers_.begin(), providers_.end(),
                     [&identifier](const std::shared_ptr<Entry>& e) { return e->identifier == identifier; }),
      providers_.end());
}

void CefResourceManager::RemoveAllProviders() {
  std::lock_guard<std::mutex> lock(mutex_);
  providers_.clear();
}

void CefResourceManager::SetMimeTypeResolver(const MimeTypeResolver& resolver) {
  std::lock_guard<std::mutex> lock(mutex_);
  mime_type_resolver_ = resolver ? resolver : MimeTypeResolver(MimeTypeOf);
}

void CefResourceManager::SetUrlFilter(const UrlFilter& filter) {
  std::lock_guard<std::mutex> lock(mutex_);
  url_filter_ = filter ? filter : UrlFilter(WithoutQuery);
}

cef_return_value_t CefResourceManager::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                            CefRefPtr<CefRequest> request,
                                                            CefRefPtr<CefRequestCallback> callback) {
  CEF_REQUIRE_IO_THREAD();
  auto pending = std::make_shared<Pending>();
  pending->request = new Request();
  pending->callback = callback;
  {
    // url_filter_ runs with mutex_ held, so a filter must not call a method that takes it.
    std::lock_guard<std::mutex> lock(mutex_);
    pending->request->url_ = url_filter_(request->GetURL().ToString());
    pending->request->mime_type_resolver_ = mime_type_resolver_;
    // The copy fixes the indexes that Ask counts with and shares ownership, so a provider removed
    // meanwhile lives until this request lets go of it.
    pending->providers = providers_;
  }
  pending->request->browser_ = browser;
  pending->request->frame_ = frame;
  pending->request->request_ = request;
  Ask(pending, 0);
  pending->returned = true;
  // Already set if the providers answered on this thread within Ask, or if none took the request;
  // the outcome is then returned directly. Otherwise the runtime is told to wait for callback.
  if (pending->answered)
    return pending->outcome;
  return RV_CONTINUE_ASYNC;
}

void CefResourceManager::Ask(std::shared_ptr<Pending> pending, size_t next) {
  for (size_t i = next; i < pending->providers.size(); ++i) {
    cef_base::scoped_refptr<CefResourceManager> self = this;
    // The closure holds the manager and pending, while pending's request holds the closure. That
    // ring keeps them alive for a late answer and opens when the answer is used or cleared, so a
    // provider that returns true must call Continue or Stop in the end.
    pending->request->answer_ = [self, pending, i](CefRefPtr<CefResourceHandler> handler, bool stop) {
      if (CefCurrentlyOn(TID_IO)) {
        self->Answer(pending, i, handler, stop);
        return;
      }
      // Answers from another thread go on on the IO thread.
      CefPostTask(TID_IO,
                  cef_base::Closure([self, pending, i, handler, stop] { self->Answer(pending, i, handler, stop); }));
    };
    if (pending->providers[i]->provider->OnRequest(pending->request))
      return;  // it answered already, or it will
    // Drops the closure of a provider that declined, so that it can't answer later.
    pending->request->answer_ = nullptr;
  }
  // Nobody serves it: it goes on to the runtime.
  Settle(pending, nullptr, RV_CONTINUE);
}

void CefResourceManager::Answer(std::shared_ptr<Pending> pending, size_t index, CefRefPtr<CefResourceHandler> handler,
                                bool stop) {
  if (stop)
    Settle(pending, nullptr, RV_CANCEL);
  else if (handler)
    Settle(pending, handler, RV_CONTINUE);
  else
    Ask(pending, index + 1);
}

void CefResourceManager::Settle(std::shared_ptr<Pending> pending, CefRefPtr<CefResourceHandler> handler,
                                cef_return_value_t outcome) {
  if (pending->answered)
    return;
  pending->answered = true;
  pending->outcome = outcome;
  if (handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    CefRefPtr<CefRequest> request = pending->request->request();
    // Keyed by the request's address; the stored reference keeps that address from being reused by
    // another request while the entry exists.
    handlers_[request.get()] = std::make_pair(request, handler);
  }
  // Until OnBeforeResourceLoad has returned, its return value carries the outcome, so the callback
  // serves late answers only.
  if (pending->returned && pending->callback)
    pending->callback->Continue(outcome != RV_CANCEL);
}

CefRefPtr<CefResourceHandler> CefResourceManager::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                     CefRefPtr<CefFrame> frame,
                                                                     CefRefPtr<CefRequest> request) {
  CEF_REQUIRE_IO_THREAD();
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = handlers_.find(request.get());
  if (it == handlers_.end())
    return nullptr;
  CefRefPtr<CefResourceHandler> handler = it->second.second;
  handlers_.erase(it);
  return handler;
}
