/*
 * Hosts one browser and carries messages between its page and the hosting view. A page message
 * finds its widget by browser id through the installed lookup, is turned into a Variant, hops to
 * the UI thread if needed and goes to the bound handlers; an answer returns as a page dictionary.
 * Browser window events are passed on to the widget manager through a weak link. Teardown has two
 * sides, Close for the window and OnBrowserWindowDestroyed for the browser, which may finish in
 * either order; the manager is told once both flags are set.
 */
#include "cefclient/browser/qt/cef_widget.h"

#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "cef_jsapi/cef_message_router_config.h"
#include "cefclient/browser/browser_window_std_gtk.h"
#include "cefclient/browser/main_context.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "include/cef_process_message.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/cef_and_base_value_transformation.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {

namespace {

// The page form of one Variant, or null when it has none.
CefRefPtr<CefValue> ToPageValue(const Variant& vt) {
  if (vt.isFunction()) {
    return nullptr;
  }
  if (vt.isBool()) {
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetBool(vt.asBool());
    return value;
  }
  // The two integer helpers build their own page value, so these cases return before the shared
  // value below is created.
  if (vt.isInt64()) {
    return utility::Int64ToPageValue(vt.asInt64());
  }
  if (vt.isUint64()) {
    return utility::Uint64ToPageValue(vt.asUint64());
  }
  CefRefPtr<CefValue> value = CefValue::Create();
  if (vt.isDouble()) {
    value->SetDouble(vt.asDouble());
  } else if (vt.isString()) {
    value->SetString(vt.asConstString());
  } else if (vt.isArray()) {
    // Nested containers recurse: VariantToList and VariantToLDict call back into this function for
    // their elements, one level of calls per level of nesting.
    value->SetList(VariantToList(vt));
  } else if (vt.isMap()) {
    value->SetDictionary(VariantToLDict(vt));
  } else {
    return nullptr;
  }
  return value;
}

// Cuts the text at its first NUL. For the seven characters "abc", NUL, "def", the find gives 3 and
// the result is "abc"; text without a NUL comes back whole.
std::string UntilNul(const CefString& text) {
  std::string utf8 = text.ToString();
  const std::string::size_type nul = utf8.find('\0');
  if (nul != std::string::npos) {
    utf8.resize(nul);
  }
  return utf8;
}

// False when the page value has no Variant form.
bool FromPageValue(CefRefPtr<CefValue> value, Variant* out) {
  // The caller must pass a non-null value. The output is written only when the result is true, so
  // on false it keeps what it held.
  switch (value->GetType()) {
    case VTYPE_BOOL:
      *out = Variant(value->GetBool());
      return true;
    // A page integer has 32 bits, so widening it to long loses nothing.
    case VTYPE_INT:
      *out = Variant(static_cast<long>(value->GetInt()));
      return true;
    case VTYPE_DOUBLE:
      *out = Variant(value->GetDouble());
      return true;
    case VTYPE_STRING:
      *out = Variant(UntilNul(value->GetString()));
      return true;
    // DictToVariant and ListToVariant return an object even for null input, so their result can be
    // dereferenced without a test.
    case VTYPE_DICTIONARY:
      *out = *DictToVariant(value->GetDictionary());
      return true;
    case VTYPE_LIST:
      *out = *ListToVariant(value->GetList());
      return true;
    default:
      return false;
  }
}

}  // namespace

CefRefPtr<CefDictionaryValue> VariantToLDict(const Variant& vt) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  if (!vt.isMap()) {
    return dictionary;
  }
  for (const auto& entry : vt.asConstMap()) {
    CefRefPtr<CefValue> value = ToPageValue(entry.second);
    if (value) {
      dictionary->SetValue(entry.first, value);
    }
  }
  return dictionary;
}

CefRefPtr<CefListValue> VariantToList(const Variant& vt) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  if (!vt.isArray()) {
    return list;
  }
  const Variant::Array& array = vt.asConstArray();
  for (size_t i = 0; i < array.size(); ++i) {
    CefRefPtr<CefValue> value = ToPageValue(array[i]);
    if (value) {
      // Setting by index keeps positions. [1, callback, 3] sets indexes 0 and 2 and leaves a null
      // at 1, while [1, callback] ends up with one element.
      list->SetValue(i, value);
    }
  }
  return list;
}

VariantPtr DictToVariant(CefRefPtr<CefDictionaryValue> dictionary) {
  VariantPtr result = std::make_shared<Variant>(Variant::Map());
  CefDictionaryValue::KeyList keys;
  if (!dictionary || !dictionary->GetKeys(keys)) {
    return result;
  }
  for (const CefString& key : keys) {
    Variant converted;
    // Keys are cut at their first NUL before they are stored, so two keys that agree up to there
    // share one entry and the later one visited wins.
    if (FromPageValue(dictionary->GetValue(key), &converted)) {
      (*result)[UntilNul(key)] = converted;
    }
  }
  return result;
}

VariantPtr ListToVariant(CefRefPtr<CefListValue> list) {
  VariantPtr result = std::make_shared<Variant>(Variant::Array());
  if (!list) {
    return result;
  }
  Variant::Array& array = result->asArray();
  for (size_t i = 0; i < list->GetSize(); ++i) {
    Variant converted;
    // Appending, not indexing, closes gaps: the page list [1, null, 3] becomes the two-element
    // array [1, 3].
    if (FromPageValue(list->GetValue(i), &converted)) {
      array.push_back(converted);
    }
  }
  return result;
}

CefWidgetConfig::CefWidgetConfig()
    : always_on_top(false), with_controls(true), with_osr(false), with_extension(false), initially_hidden(false) {
  // This is just a starting value. Create takes its startup URL as a separate argument, so the
  // caller has to pass this one on for it to be loaded.
  MainContext* context = MainContext::Get();
  if (context) {
    url = context->GetMainURL();
  }
}

// The manager link is taken once, here. A widget made while there is no manager keeps an empty
// link for its whole life, and delegate() then gives null.
CefWidget::CefWidget() {
  MainContext* context = MainContext::Get();
  CefWidgetManager* manager = context ? context->GetCefWidgetManager() : nullptr;
  if (manager) {
    delegate_ = manager->weak_link();
  }
}

CefWidget::Delegate* CefWidget::delegate() const {
  // The link holds a pointer to the manager and does not own it. The lock ends on return, so
  // callers fetch the pointer anew for each use and do not store it.
  std::shared_ptr<Delegate*> link = delegate_.lock();
  return link ? *link : nullptr;
}

CefWidget::~CefWidget() = default;

void CefWidget::Create(uint64_t xdisplay, CefWindowHandle handle, const CefWidgetConfig& config,
                       const CefBrowserSettings& settings, const std::string& startup_url) {
  // The browser window's destructor closes a browser it still holds and detaches its client handler.
  browser_window_.reset(new BrowserWindowStdGtk(this, startup_url));
  browser_settings_ = settings;
  // A repeated Create begins a new lifetime. A flag left over from the earlier browser would let
  // NotifyDestroyedIfDone report the widget as gone too soon.
  window_destroyed_ = false;
  browser_destroyed_ = false;
  // Both callbacks are in place before CreateBrowser runs, because the browser's arrival in
  // OnBrowserCreated uses the first of them.
  created_callback_ = config.created_callback;
  clossing_callback_ = config.clossing_callback;
  Delegate* manager = delegate();
  CefRefPtr<CefRequestContext> request_context = manager ? manager->GetRequestContext(this) : nullptr;
  browser_window_->CreateBrowser(handle, config.source_bounds, browser_settings_, nullptr, request_context);
  // The static cast holds only because the window was made as a BrowserWindowStdGtk at the top of
  // this method; the two places must change together.
  static_cast<BrowserWindowStdGtk*>(browser_window_.get())->set_xdisplay(reinterpret_cast<Display*>(xdisplay));
}

void CefWidget::Navigate(const std::wstring& target_url) {
  if (!browser_window_) {
    LOG(ERROR) << "CefWidget::Navigate browser_window_ is null";
    return;
  }
  CefRefPtr<CefBrowser> browser = browser_window_->GetBrowser();
  if (!browser) {
    // Creation is asynchronous, so a call made before the browser arrives ends here and its URL is
    // not kept for later.
    LOG(WARNING) << "CefWidget::Navigate browser.browser() is null";
    return;
  }
  CefRefPtr<CefFrame> main_frame = browser->GetMainFrame();
  if (!main_frame) {
    LOG(ERROR) << "CefWidget::Navigate main_frame.frame() is null";
    return;
  }
  main_frame->LoadURL(CefString(target_url));
}

CefRefPtr<CefBrowser> CefWidget::GetBrowser() {
  return browser_window_ ? browser_window_->GetBrowser() : nullptr;
}

// static
CefRefPtr<CefWidget> CefWidget::GetForBrowser(int browser_id) {
  // The search goes through the manager's registry, so a widget can be found only between
  // OnCefWidgetCreated and OnCefWidgetDestroyed, and only while it has a browser.
  MainContext* context = MainContext::Get();
  CefWidgetManager* manager = context ? context->GetCefWidgetManager() : nullptr;
  return manager ? manager->GetWindowForBrowser(browser_id) : nullptr;
}

void CefWidget::resize(const CefSize& new_size) {
  if (browser_window_) {
    // Both dimensions are converted to an unsigned type, so the caller must not pass a negative
    // one.
    browser_window_->SetBounds(0, 0, static_cast<size_t>(new_size.width), static_cast<size_t>(new_size.height));
  }
}

void CefWidget::bindHandler(uint64_t token, EventHandler event_handler, CallHandler call_handler) {
  // Each bind makes a new Binding object, even for a token already in use. Bound relies on this to
  // tell a replaced binding from the current one.
  bindings_[token] = std::make_shared<const Binding>(Binding{std::move(event_handler), std::move(call_handler)});
}

void CefWidget::unbindHandler(uint64_t token) {
  bindings_.erase(token);
}

std::vector<std::pair<uint64_t, std::shared_ptr<const CefWidget::Binding>>> CefWidget::Bindings() const {
  // This copies shared pointers, not the handlers themselves. The order is that of an unordered
  // map, so handlers must not count on being called in the order they were bound.
  return {bindings_.begin(), bindings_.end()};
}

bool CefWidget::Bound(uint64_t token, const std::shared_ptr<const Binding>& binding) const {
  auto found = bindings_.find(token);
  // The pointer is compared as well as the token. If token 7 is unbound and bound again during a
  // delivery, the copied old binding no longer matches and is skipped, and the new one waits for
  // the next delivery.
  return found != bindings_.end() && found->second == binding;
}

void CefWidget::handlerEvent(const std::string& event_name, VariantPtr event_param) {
  // Views are served on the UI thread only: from elsewhere the delivery hops there, the widget held until then.
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<CefWidget> self(this);
    CefPostTask(TID_UI, [self, event_name, event_param] { self->handlerEvent(event_name, event_param); });
    return;
  }
  // A handler may bind or unbind while it runs: the copies keep a running handler alive, and one unbound
  // before its turn is passed by, as its view may be gone.
  for (const auto& entry : Bindings()) {
    if (entry.second->event_handler && Bound(entry.first, entry.second)) {
      // Handlers share one Variant object, so a change made by one is seen by those called after
      // it.
      entry.second->event_handler(event_name, event_param);
    }
  }
}

void CefWidget::handlerCall(const std::string& event_name, VariantPtr event_param,
                            std::function<void(VariantPtr)> callback) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<CefWidget> self(this);
    CefPostTask(TID_UI,
                [self, event_name, event_param, callback] { self->handlerCall(event_name, event_param, callback); });
    return;
  }
  for (const auto& entry : Bindings()) {
    if (entry.second->call_handler && Bound(entry.first, entry.second)) {
      // Each call handler gets its own copy of the callback. If two of three handlers answer once
      // each, it runs twice; if none is bound, it does not run at all.
      entry.second->call_handler(event_name, event_param, callback);
    }
  }
}

void CefWidget::OnHandlerEvent(const std::string& event_name, CefRefPtr<CefDictionaryValue> arguments) {
  // The conversion happens on the calling thread, before any hop. Null arguments reach the
  // handlers as a null pointer, not as an empty map.
  handlerEvent(event_name, arguments ? DictToVariant(arguments) : VariantPtr());
}

void CefWidget::OnCall(const std::string& event_name, CefRefPtr<CefDictionaryValue> arguments, CefCallback callback) {
  // The callback is captured by value, so a handler may keep the reply and answer after OnCall has
  // returned.
  std::function<void(VariantPtr)> reply = [callback](VariantPtr answer) {
    if (!callback) {
      return;
    }
    // An answer that is not a map becomes an empty dictionary, since VariantToLDict accepts only
    // maps; a null answer stays null.
    callback(answer ? VariantToLDict(*answer) : nullptr);
  };
  handlerCall(event_name, arguments ? DictToVariant(arguments) : VariantPtr(), reply);
}

void CefWidget::FireJsEvent(const std::string& event_name, CefRefPtr<CefListValue> arguments) {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  CefRefPtr<CefFrame> main_frame = browser ? browser->GetMainFrame() : nullptr;
  if (!main_frame) {
    return;
  }
  CefRefPtr<CefProcessMessage> message =
      CefProcessMessage::Create(MakeVonmirMessageRouterConfig().jsapi_event_message_id);
  // This is the message's own argument list, so packing the event into it fills the message in
  // place. It has to happen before the send.
  CefRefPtr<CefListValue> message_arguments = message->GetArgumentList();
  CefJsEventCenter::MakeEventPackage(message_arguments, event_name, arguments);
  main_frame->SendProcessMessage(PID_RENDERER, message);
}

void CefWidget::NotifyDestroyedIfDone() {
  // The callback runs on each call, before the flags are checked, and OnBrowserWindowClosing runs
  // it too. One teardown can therefore run it several times, and it must tolerate that.
  if (clossing_callback_) {
    clossing_callback_();
  }
  // The manager is fetched after the callback, so one that went away during it is seen as null.
  Delegate* manager = delegate();
  if (window_destroyed_ && browser_destroyed_ && manager) {
    // This stays the last step: the manager drops its reference to the widget here, and that may
    // be the last one.
    manager->OnCefWidgetDestroyed(this);
  }
}

void CefWidget::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  // The browser was created with the configured source bounds, and the view may have changed size
  // while creation was under way, so its present size is applied now.
  resize(cefSize());
  if (created_callback_) {
    created_callback_();
  }
  if (Delegate* manager = delegate()) {
    manager->OnBrowserCreated(this, browser);
  }
}

void CefWidget::OnBrowserWindowClosing(CefRefPtr<CefBrowser> browser) {
  if (clossing_callback_) {
    clossing_callback_();
  }
  if (Delegate* manager = delegate()) {
    manager->OnBrowserWindowClosing(this, browser);
  }
}

void CefWidget::OnBrowserWindowDestroyed() {
  // From here on GetBrowser gives null, resize does nothing and Navigate only logs. The reset
  // comes before the notice because the widget may be released by it.
  browser_window_.reset();
  browser_destroyed_ = true;
  NotifyDestroyedIfDone();
}

void CefWidget::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const std::string& url) {
  if (Delegate* manager = delegate()) {
    manager->OnBeforePopup(this, browser, frame, url);
  }
}

void CefWidget::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                               bool is_redirect, bool& cancel) {
  // The manager decides through the cancel reference; without a manager the caller's value is left
  // as it was.
  if (Delegate* manager = delegate()) {
    manager->OnBeforeBrowse(this, browser, frame, request, is_redirect, cancel);
  }
}

void CefWidget::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {
  if (Delegate* manager = delegate()) {
    manager->OnBeforeContextMenu(browser, frame, params, model);
  }
}

void CefWidget::Close(bool force) {
  // A window that is already closing is not asked again, but the window side below is still marked
  // done.
  if (browser_window_ && !browser_window_->IsClosing()) {
    CefRefPtr<CefBrowser> browser = browser_window_->GetBrowser();
    if (browser) {
      // Without force, CEF lets the page's beforeunload handler run, and the user may keep the
      // page open; with force it closes regardless.
      browser->GetHost()->CloseBrowser(force);
    }
  }
  // The flag does not wait for the browser. Usually the manager hears nothing yet, and
  // OnBrowserWindowDestroyed completes the pair later.
  window_destroyed_ = true;
  NotifyDestroyedIfDone();
}

namespace {

// Adapts a widget to the interface the JSAPI handlers use. It holds a reference, so the widget
// stays alive for as long as a handler keeps the host.
class WidgetPageHost : public jsapi_handler::PageHost {
 public:
  explicit WidgetPageHost(CefRefPtr<CefWidget> widget) : widget_(widget) {}
  void OnHandlerEvent(const std::string& event_name, CefRefPtr<CefDictionaryValue> params) override {
    widget_->OnHandlerEvent(event_name, params);
  }
  void OnCall(const std::string& call_name, CefRefPtr<CefDictionaryValue> params, Reply reply) override {
    widget_->OnCall(call_name, params, std::move(reply));
  }

 private:
  CefRefPtr<CefWidget> widget_;
  IMPLEMENT_REFCOUNTING(WidgetPageHost);
};

}  // namespace

void InstallJsapiPageHosts() {
  // The lookup captures nothing and searches afresh each time, so installing it again changes
  // nothing and a widget that has left the registry is no longer found.
  jsapi_handler::SetPageHostLookup([](int browser_id) -> CefRefPtr<jsapi_handler::PageHost> {
    CefRefPtr<CefWidget> widget = CefWidget::GetForBrowser(browser_id);
    return widget ? new WidgetPageHost(widget) : nullptr;
  });
}

}  // namespace client_zell
