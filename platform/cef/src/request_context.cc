/*
 * Implements request contexts and the extensions loaded into them, with one global context made on
 * first use. Loading an extension puts it in its context's map, and the extension holds the
 * context in return, so the two keep each other alive until Unload or ForgetRequestContexts parts
 * them. Handler callbacks are posted to TID_UI or run there, with no lock held, so a handler may
 * call back into the context or extension. Contexts can share storage, which is recorded as a
 * pointer to the context that owns it.
 */
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "browser_impl.h"
#include "include/cef_extension_handler.h"
#include "include/cef_parser.h"
#include "include/cef_request_context.h"
#include "include/cef_scheme.h"
#include "include/wrapper/cef_closure_task.h"

namespace cef_internal {
namespace {

class RequestContextImpl;

// Every context alive, so that shutdown can part each from its extensions. Made before the global context, so
// that it outlives that context when the program's statics go at exit.
std::mutex g_contexts_mutex;
// Plain pointers, so that being listed does not keep a context alive. The constructor inserts and
// the destructor erases, both under g_contexts_mutex.
std::set<RequestContextImpl*> g_contexts;
// Separate from g_contexts_mutex because GetGlobalContext builds the context while holding this
// one, and the constructor then takes the other. Code that needs both must take them in that
// order.
std::mutex g_global_mutex;
CefRefPtr<RequestContextImpl> g_global;

class ExtensionImpl : public CefExtension {
 public:
  ExtensionImpl(const std::string& id, const std::string& path, CefRefPtr<CefDictionaryValue> manifest,
                CefRefPtr<CefExtensionHandler> handler, CefRefPtr<CefRequestContext> context)
      : id_(id), path_(path), manifest_(manifest), handler_(handler), context_(context) {}

  CefString GetIdentifier() override { return id_; }
  CefString GetPath() override { return path_; }
  // Gives out a copy, so callers cannot change the manifest the extension keeps.
  CefRefPtr<CefDictionaryValue> GetManifest() override { return manifest_->Copy(false); }
  bool IsSame(CefRefPtr<CefExtension> that) override { return that.get() == this; }
  CefRefPtr<CefExtensionHandler> GetHandler() override { return handler_; }
  CefRefPtr<CefRequestContext> GetLoaderContext() override;
  bool IsLoaded() override;
  void Unload() override;
  // Lets go of the context without telling the handler: the context is being dropped at shutdown.
  void Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    context_ = nullptr;
  }

 private:
  const std::string id_;
  const std::string path_;
  const CefRefPtr<CefDictionaryValue> manifest_;
  const CefRefPtr<CefExtensionHandler> handler_;
  std::mutex mutex_;
  CefRefPtr<CefRequestContext> context_;  // null once unloaded
  IMPLEMENT_REFCOUNTING(ExtensionImpl);
};

// An id of 32 letters a-p from the folder's path, as the runtime derives ids.
std::string IdOf(const std::string& path) {
  // Each byte is mixed in by xor and a multiplication that wraps at 64 bits. The hash is carried
  // from the first round into the second, so for a path that is not empty the second 16 letters
  // come from further mixing. Each letter takes four bits, lowest first: 0 gives 'a', 3 gives 'd',
  // 15 gives 'p'. The path is used as written, so another spelling of the same folder counts as
  // another path.
  uint64_t hash = 1469598103934665603ull;
  std::string id;
  for (int round = 0; round < 2; ++round) {
    for (unsigned char c : path) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
    for (int i = 0; i < 16; ++i)
      id.push_back(static_cast<char>('a' + ((hash >> (i * 4)) & 0xF)));
  }
  return id;
}

class RequestContextImpl : public CefRequestContext {
 public:
  // Takes the storage of shared_with, not shared_with itself, so chains end at one owner. If B
  // shares with A and C shares with B, then storage_ is A in all three, and C keeps B alive, which
  // keeps A alive.
  RequestContextImpl(bool global, const std::string& cache_path, CefRefPtr<CefRequestContextHandler> handler,
                     CefRefPtr<RequestContextImpl> shared_with)
      : global_(global),
        cache_path_(cache_path),
        handler_(handler),
        storage_(shared_with ? shared_with->storage_ : this),
        storage_owner_(shared_with) {
    std::lock_guard<std::mutex> lock(g_contexts_mutex);
    g_contexts.insert(this);
  }
  ~RequestContextImpl() override {
    std::lock_guard<std::mutex> lock(g_contexts_mutex);
    g_contexts.erase(this);
  }

  bool IsSame(CefRefPtr<CefRequestContext> other) override { return other.get() == this; }
  bool IsSharingWith(CefRefPtr<CefRequestContext> other) override {
    // Null, or a context of another class, fails the cast and answers false.
    auto* impl = dynamic_cast<RequestContextImpl*>(other.get());
    return impl && impl->storage_ == storage_;
  }
  bool IsGlobal() override { return global_; }
  CefRefPtr<CefRequestContextHandler> GetHandler() override { return handler_; }
  CefString GetCachePath() override { return cache_path_; }
  // Factories are the process's: the stand-in keeps one registry for every context.
  bool RegisterSchemeHandlerFactory(const CefString& scheme_name, const CefString& domain_name,
                                    CefRefPtr<CefSchemeHandlerFactory> factory) override {
    return CefRegisterSchemeHandlerFactory(scheme_name, domain_name, factory);
  }
  bool ClearSchemeHandlerFactories() override { return CefClearSchemeHandlerFactories(); }

  void LoadExtension(const CefString& root_directory, CefRefPtr<CefDictionaryValue> manifest,
                     CefRefPtr<CefExtensionHandler> handler) override {
    std::string root = root_directory.ToString();
    // The manifest is copied or read on the calling thread, before the task is posted, so later
    // changes to the caller's dictionary have no effect. A manifest passed in is used without
    // looking into the folder.
    CefRefPtr<CefDictionaryValue> read = manifest ? manifest->Copy(false) : ReadManifest(root);
    CefRefPtr<RequestContextImpl> self = this;
    CefPostTask(TID_UI, cef_base::Closure([self, root, read, handler] {
                  if (!read) {
                    if (handler)
                      handler->OnExtensionLoadFailed(ERR_FILE_NOT_FOUND);
                    return;
                  }
                  std::string id = IdOf(root);
                  CefRefPtr<CefExtension> extension = new ExtensionImpl(id, root, read, handler, self.get());
                  {
                    // The extension is in the map before the handler hears of it, so HasExtension
                    // is true inside OnExtensionLoaded. The lock ends with this block because the
                    // handler may call such methods, which take it again.
                    std::lock_guard<std::mutex> lock(self->mutex_);
                    self->extensions_[id] = extension;
                  }
                  if (handler)
                    handler->OnExtensionLoaded(extension);
                }));
  }
  // The same question as HasExtension, since the map holds only extensions loaded through this
  // context.
  bool DidLoadExtension(const CefString& extension_id) override { return HasExtension(extension_id); }
  bool HasExtension(const CefString& extension_id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return extensions_.count(extension_id.ToString()) != 0;
  }
  bool GetExtensions(std::vector<CefString>& extension_ids) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : extensions_)
      extension_ids.push_back(entry.first);
    return true;
  }
  CefRefPtr<CefExtension> GetExtension(const CefString& extension_id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = extensions_.find(extension_id.ToString());
    return it == extensions_.end() ? nullptr : it->second;
  }

  // The context and its extensions hold each other: at shutdown the context hands them over, and they let go
  // of it once no lock is held (the last reference may destroy it).
  std::map<std::string, CefRefPtr<CefExtension>> TakeExtensions() {
    std::map<std::string, CefRefPtr<CefExtension>> taken;
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(extensions_);
    return taken;
  }
  void Forget(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    extensions_.erase(id);
  }

  // Called once a CefRefPtr holds the new context, not from the constructor: the task takes a
  // reference, and releasing it while nobody else held one would destroy the object. The global
  // context has no handler and skips this.
  void Initialized() {
    if (handler_) {
      CefRefPtr<RequestContextImpl> self = this;
      CefPostTask(TID_UI, cef_base::Closure([self] { self->handler_->OnRequestContextInitialized(self.get()); }));
    }
  }

 private:
  static CefRefPtr<CefDictionaryValue> ReadManifest(const std::string& root) {
    // A file that cannot be opened and text that does not parse both give null, which
    // LoadExtension reports as ERR_FILE_NOT_FOUND.
    std::ifstream file(root + "/manifest.json", std::ios::binary);
    if (!file)
      return nullptr;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CefRefPtr<CefValue> value = CefParseJSON(text, JSON_PARSER_RFC);
    return value ? value->GetDictionary() : nullptr;
  }

  const bool global_;
  const std::string cache_path_;
  const CefRefPtr<CefRequestContextHandler> handler_;
  RequestContextImpl* const storage_;  // the context whose storage this one uses (itself, or the shared one)
  const CefRefPtr<RequestContextImpl> storage_owner_;  // keeps a shared storage's context alive
  std::mutex mutex_;
  std::map<std::string, CefRefPtr<CefExtension>> extensions_;
  IMPLEMENT_REFCOUNTING(RequestContextImpl);
};

CefRefPtr<CefRequestContext> ExtensionImpl::GetLoaderContext() {
  std::lock_guard<std::mutex> lock(mutex_);
  return context_;
}

bool ExtensionImpl::IsLoaded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return context_ != nullptr;
}

void ExtensionImpl::Unload() {
  // Taking the context out under the lock makes a second or concurrent Unload find null and
  // return, so the handler is told once. The local reference keeps the context alive through
  // Forget, which runs after this lock is released.
  CefRefPtr<CefRequestContext> context;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    context.swap(context_);
  }
  if (!context)
    return;
  // The cast holds because LoadExtension, which creates the extensions, passes its own
  // RequestContextImpl.
  static_cast<RequestContextImpl*>(context.get())->Forget(id_);
  if (handler_) {
    CefRefPtr<CefExtensionHandler> handler = handler_;
    // The map has let go of the extension by now, so this reference keeps it alive until the
    // handler has been called.
    CefRefPtr<CefExtension> self = this;
    CefPostTask(TID_UI, cef_base::Closure([handler, self] { handler->OnExtensionUnloaded(self); }));
  }
}

}  // namespace

void ForgetRequestContexts() {
  std::vector<std::map<std::string, CefRefPtr<CefExtension>>> taken;
  CefRefPtr<RequestContextImpl> global;
  {
    // Emptied under its own lock, so a later GetGlobalContext makes a new context instead of
    // returning the one being dropped.
    std::lock_guard<std::mutex> lock(g_global_mutex);
    global.swap(g_global);
  }
  {
    // Held for the whole loop: a context being destroyed on another thread must wait here to erase
    // itself, so the plain pointers in the set stay valid.
    std::lock_guard<std::mutex> lock(g_contexts_mutex);
    for (RequestContextImpl* context : g_contexts)
      taken.push_back(context->TakeExtensions());
  }
  // Runs after g_contexts_mutex is released. Detach may drop the last reference to a context,
  // whose destructor takes that mutex and would deadlock if it were still held.
  for (auto& extensions : taken) {
    for (auto& entry : extensions)
      static_cast<ExtensionImpl*>(entry.second.get())->Detach();
  }
}

}  // namespace cef_internal

using cef_internal::RequestContextImpl;

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
  std::lock_guard<std::mutex> lock(cef_internal::g_global_mutex);
  // Made on demand under the lock, so threads asking at the same time get the same context.
  if (!cef_internal::g_global)
    cef_internal::g_global = new RequestContextImpl(true, std::string(), nullptr, nullptr);
  return cef_internal::g_global.get();
}

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(const CefRequestContextSettings& settings,
                                                              CefRefPtr<CefRequestContextHandler> handler) {
  CefRefPtr<RequestContextImpl> context =
      new RequestContextImpl(false, settings.cache_path.ToString(), handler, nullptr);
  context->Initialized();
  return context.get();
}

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(CefRefPtr<CefRequestContext> other,
                                                              CefRefPtr<CefRequestContextHandler> handler) {
  // Without a context of this class there is no storage to share, so null is returned and the
  // handler hears nothing. Otherwise the new context takes over the cache path too.
  auto* shared = dynamic_cast<RequestContextImpl*>(other.get());
  if (!shared)
    return nullptr;
  CefRefPtr<RequestContextImpl> context =
      new RequestContextImpl(false, shared->GetCachePath().ToString(), handler, shared);
  context->Initialized();
  return context.get();
}
