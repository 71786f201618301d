// Serves requests from providers the client adds: fixed content, a folder, or a provider of its own. Used on
// the IO thread, from the client's OnBeforeResourceLoad and GetResourceHandler; deleted there too.
//
// Providers are asked in order (lower `order` first, then in the order added) until one answers with a handler
// or stops the request; a request no provider serves goes on to the runtime and the scheme factories.
#ifndef CEF_INCLUDE_WRAPPER_CEF_RESOURCE_MANAGER_H_
#define CEF_INCLUDE_WRAPPER_CEF_RESOURCE_MANAGER_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "include/base/cef_ref_counted.h"
#include "include/cef_request_callback.h"
#include "include/cef_resource_handler.h"
#include "include/cef_resource_request_handler.h"
#include "include/wrapper/cef_helpers.h"

class CefResourceManager : public cef_base::RefCountedThreadSafe<CefResourceManager, CefDeleteOnIOThread> {
 public:
  // Maps a request URL to the URL providers see (by default: without query and fragment).
  typedef std::function<std::string(const std::string& url)> UrlFilter;
  // Maps a URL to a MIME type (by default: from the path's extension, "text/html" when unknown).
  typedef std::function<std::string(const std::string& url)> MimeTypeResolver;

  // One request on its way through the providers.
  class Request : public cef_base::RefCountedThreadSafe<Request> {
   public:
    const std::string& url() const { return url_; }
    CefRefPtr<CefBrowser> browser() const { return browser_; }
    CefRefPtr<CefFrame> frame() const { return frame_; }
    CefRefPtr<CefRequest> request() const { return request_; }
    const MimeTypeResolver& mime_type_resolver() const { return mime_type_resolver_; }

    // Answers the request; a null handler passes it to the next provider. Any thread; once.
    void Continue(CefRefPtr<CefResourceHandler> handler);
    // Ends the request unserved.
    void Stop();

   private:
    friend class CefResourceManager;
    friend class cef_base::RefCountedThreadSafe<Request>;
    Request() = default;
    ~Request() = default;

    std::string url_;
    CefRefPtr<CefBrowser> browser_;
    CefRefPtr<CefFrame> frame_;
    CefRefPtr<CefRequest> request_;
    MimeTypeResolver mime_type_resolver_;
    std::function<void(CefRefPtr<CefResourceHandler> handler, bool stop)> answer_;
  };

  class Provider {
   public:
    virtual ~Provider() = default;
    // IO thread. true when the provider answers (now or later) through `request`; false passes it on.
    virtual bool OnRequest(cef_base::scoped_refptr<Request> request) = 0;
  };

  CefResourceManager();

  // `url` matched exactly.
  void AddContentProvider(const std::string& url, const std::string& content, const std::string& mime_type, int order,
                          const std::string& identifier);
  // URLs starting with `url_path` map to files below `directory_path`; a path with a ".." segment is refused.
  void AddDirectoryProvider(const std::string& url_path, const std::string& directory_path, int order,
                            const std::string& identifier);
  void AddProvider(Provider* provider, int order, const std::string& identifier);
  void RemoveProviders(const std::string& identifier);
  void RemoveAllProviders();
  void SetMimeTypeResolver(const MimeTypeResolver& resolver);
  void SetUrlFilter(const UrlFilter& filter);

  // IO thread. RV_CONTINUE when answered now (or nobody serves it), RV_CONTINUE_ASYNC when a provider answers
  // later through `callback`, RV_CANCEL when a provider stopped it.
  cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback);
  // IO thread. The handler a provider gave the same request, or null.
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request);

 private:
  friend struct CefDeleteOnThread<TID_IO>;
  struct Entry;
  struct Pending;
  ~CefResourceManager();

  void AddEntry(std::unique_ptr<Provider> provider, int order, const std::string& identifier);
  // Asks providers from `next` on; IO thread.
  void Ask(std::shared_ptr<Pending> pending, size_t next);
  void Answer(std::shared_ptr<Pending> pending, size_t index, CefRefPtr<CefResourceHandler> handler, bool stop);
  void Settle(std::shared_ptr<Pending> pending, CefRefPtr<CefResourceHandler> handler, cef_return_value_t outcome);

  std::vector<std::shared_ptr<Entry>> providers_;  // sorted by order, stable
  UrlFilter url_filter_;
  MimeTypeResolver mime_type_resolver_;
  // Handlers found for requests whose GetResourceHandler has not come yet; the request is held so that its
  // address cannot be reused meanwhile.
  std::map<CefRequest*, std::pair<CefRefPtr<CefRequest>, CefRefPtr<CefResourceHandler>>> handlers_;
  std::mutex mutex_;
};

#endif  // CEF_INCLUDE_WRAPPER_CEF_RESOURCE_MANAGER_H_
