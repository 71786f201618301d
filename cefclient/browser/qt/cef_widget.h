// The host of one browser inside a Qt screen, itself independent of Qt: the Qt page view derives from it and
// supplies its X display, native parent and size. It owns the browser window, carries the token-keyed
// handlers through which JSAPI handlers reach the hosting view, sends named events to its own page, and tells
// the widget manager when both its window side and its browser side are done. UI thread throughout.
//
// The value conversions below turn what a page or a JSAPI handler sends into a Variant for the hosting view,
// and the view's answer into a page value again. Each builds a new value and leaves its input unchanged; no
// state, so any thread may call them.
#ifndef CEFCLIENT_BROWSER_QT_CEF_WIDGET_H_
#define CEFCLIENT_BROWSER_QT_CEF_WIDGET_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cef_jsapi/browser/cef_js_event_center.h"
#include "cefclient/browser/browser_window.h"
#include "cefclient/browser/image_cache.h"
#include "cefclient/shared/browser/main_message_loop.h"
#include "include/base/cef_callback.h"
#include "include/base/cef_ref_counted.h"
#include "include/cef_browser.h"
#include "include/cef_context_menu_handler.h"
#include "include/cef_extension.h"
#include "include/cef_request.h"
#include "include/cef_request_context.h"
#include "include/cef_values.h"
#include "vonmir_mvvm/ui_base/base_variant.h"

namespace client_zell {

// `vt` must be a map (respectively an array); anything else gives an empty dictionary (list). Callbacks and
// empty values have no page form: a map entry holding one is left out, an array index holding one stays unset
// (a null when a later element follows, absent at the end). A 64-bit integer crosses by the page rule of
// utility::Int64ToPageValue.
CefRefPtr<CefDictionaryValue> VariantToLDict(const Variant& vt);
CefRefPtr<CefListValue> VariantToList(const Variant& vt);

// Null, binary and invalid page values have no Variant form: the key is left out, the list element skipped (so
// later elements move up). Strings and keys end at their first NUL character.
VariantPtr DictToVariant(CefRefPtr<CefDictionaryValue> dictionary);
VariantPtr ListToVariant(CefRefPtr<CefListValue> list);

// How a JSAPI handler receives the answer to a call: a dictionary, or null.
typedef std::function<void(CefRefPtr<CefDictionaryValue>)> CefCallback;
typedef std::set<CefRefPtr<CefExtension>> ExtensionSet;

// What a view fills before CefWidget::Create. Only `source_bounds`, `url` and the two callbacks are read by
// the widget; the rest is carried for the hosting view.
struct CefWidgetConfig {
  // `url` starts as the main context's main URL (empty without a main context).
  CefWidgetConfig();

  bool always_on_top;
  bool with_controls;
  bool with_osr;
  bool with_extension;
  bool initially_hidden;
  CefRect bounds;
  CefRect source_bounds;
  cef_base::Closure close_callback;
  std::string url;
  std::function<void()> created_callback;
  std::function<void()> clossing_callback;
};

// The page widgets become the page hosts of the JSAPI handler families: a family finds the widget of a browser
// by id (GetForBrowser) and sends it events and calls. Idempotent; UI thread.
void InstallJsapiPageHosts();

class CefWidget : public BrowserWindow::Delegate,
                  public JsEventReceiver,
                  public cef_base::RefCountedThreadSafe<CefWidget, client::DeleteOnMainThread> {
 public:
  // The widget manager as every widget sees it.
  class Delegate {
   public:
    virtual CefRefPtr<CefRequestContext> GetRequestContext(CefWidget* cef_widget) = 0;
    virtual cef_base::scoped_refptr<client::ImageCache> GetImageCache() = 0;
    virtual void OnExit(CefWidget* cef_widget) = 0;
    virtual void OnCefWidgetDestroyed(CefWidget* cef_widget) = 0;
    virtual void OnCefWidgetActivated(CefWidget* cef_widget) = 0;
    virtual void OnBeforePopup(CefWidget* cef_widget, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               const std::string& url) = 0;
    virtual void OnBeforeBrowse(CefWidget* cef_widget, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefRequest> request, bool is_redirect, bool& cancel) = 0;
    virtual void OnBrowserCreated(CefWidget* cef_widget, CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBrowserWindowClosing(CefWidget* cef_widget, CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) = 0;

    // What a widget holds of its manager: it lets go when the manager goes, as widgets may outlive it.
    std::weak_ptr<Delegate*> weak_link() const { return link_; }

   protected:
    virtual ~Delegate() = default;
    // Called first by the manager's destructor, so that no widget reaches a manager half torn down.
    void DropLink() { link_.reset(); }

   private:
    std::shared_ptr<Delegate*> link_ = std::make_shared<Delegate*>(this);
  };

  // A view's handler of named events from its page, and of named calls that expect an answer through `reply`.
  typedef std::function<void(const std::string& event_name, VariantPtr param)> EventHandler;
  typedef std::function<void(const std::string& event_name, VariantPtr param, std::function<void(VariantPtr)> reply)>
      CallHandler;

  // Takes the main context's widget manager (none without a main context).
  CefWidget();

  // Starts the asynchronous creation of the browser as a child of `handle` on `xdisplay`; the browser arrives
  // through OnBrowserCreated. A second call replaces the browser: the earlier one is closed and tells this
  // widget nothing more.
  void Create(uint64_t xdisplay, CefWindowHandle handle, const CefWidgetConfig& config,
              const CefBrowserSettings& settings, const std::string& startup_url);
  void Navigate(const std::wstring& target_url);
  CefRefPtr<CefBrowser> GetBrowser();
  // The registered widget whose browser has this id; null when there is none, or no widget manager.
  static CefRefPtr<CefWidget> GetForBrowser(int browser_id);
  void resize(const CefSize& new_size);
  bool WithExtension() const { return with_extension_; }
  void OnExtensionsChanged(const ExtensionSet& extensions) {}

  // Binds the token's event and call handler together, replacing what the token held. Either may be empty:
  // that binding then takes no events (calls) of its own.
  void bindHandler(uint64_t token, EventHandler event_handler, CallHandler call_handler);
  void unbindHandler(uint64_t token);
  // Every bound handler sees every event and call, whatever its name: those bound when it came and still bound
  // (not unbound or replaced by a handler before them) when their turn comes.
  void handlerEvent(const std::string& event_name, VariantPtr event_param);
  void handlerCall(const std::string& event_name, VariantPtr event_param, std::function<void(VariantPtr)> callback);
  // From JSAPI handlers: `arguments` may be null. Each answer a view gives to a call reaches `callback` once,
  // as a dictionary (null for a null answer); an empty `callback` takes none.
  void OnHandlerEvent(const std::string& event_name, CefRefPtr<CefDictionaryValue> arguments);
  void OnCall(const std::string& event_name, CefRefPtr<CefDictionaryValue> arguments, CefCallback callback);

  // JsEventReceiver: sends the event to this widget's own renderer; dropped while there is no browser.
  void FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) override;

  // Runs the closing callback, and tells the manager once both sides are done.
  void NotifyDestroyedIfDone();
  void setNeedNativeResize(bool need) { need_native_resize_ = need; }

  // BrowserWindow::Delegate:
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserWindowClosing(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserWindowDestroyed() override;
  void OnSetAddress(const std::string& url) override {}
  void OnSetTitle(const std::string& title) override {}
  void OnSetFullscreen(bool fullscreen) override {}
  void OnAutoResize(const CefSize& new_size) override {}
  void OnSetLoadingState(bool isLoading, bool canGoBack, bool canGoForward) override {}
  void OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) override {}
  void OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const std::string& url) override;
  void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool is_redirect, bool& cancel) override;
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;

  // Marks the window side done and asks the browser to close; a hosting view may close its own way.
  virtual void Close(bool force);
  // What only the hosting view knows.
  virtual uint64_t GetXdisplay() = 0;
  virtual CefWindowHandle GetHandle() = 0;
  virtual CefSize cefSize() = 0;

 protected:
  friend struct client::DeleteOnMainThread;
  ~CefWidget() override;

 private:
  struct Binding {
    EventHandler event_handler;
    CallHandler call_handler;
  };

  // The widget manager while it lives; null without one.
  Delegate* delegate() const;
  // The bindings of now, each to be called through Bound while it still is.
  std::vector<std::pair<uint64_t, std::shared_ptr<const Binding>>> Bindings() const;
  bool Bound(uint64_t token, const std::shared_ptr<const Binding>& binding) const;

  bool window_destroyed_ = false;
  bool browser_destroyed_ = false;
  std::unordered_map<uint64_t, std::shared_ptr<const Binding>> bindings_;
  std::weak_ptr<Delegate*> delegate_;
  std::unique_ptr<BrowserWindow> browser_window_;
  CefBrowserSettings browser_settings_;
  std::function<void()> created_callback_;
  std::function<void()> clossing_callback_;
  bool with_extension_ = false;
  bool need_native_resize_ = false;

  CefWidget(const CefWidget&) = delete;
  CefWidget& operator=(const CefWidget&) = delete;
};

}  // namespace client_zell

#endif  // CEFCLIENT_BROWSER_QT_CEF_WIDGET_H_
