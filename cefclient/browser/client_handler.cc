// The client handler's life span, bridge wiring, process messages, navigation and popup decisions, renderer
// termination, resource requests and the Notify operations.
#include "cefclient/browser/client_handler.h"

#include <algorithm>
#include <cctype>

#include "biz/application/app_context.h"
#include "cef_jsapi/browser/jsapi_origin_policy.h"
#include "cef_jsapi/cef_message_router_config.h"
#include "cefclient/browser/gtk_event_loop_x11.h"
#include "cefclient/browser/main_context.h"
#include "cefclient/shared/browser/extension_util.h"
#include "cefclient/shared/browser/main_message_loop.h"
#include "include/cef_command_line.h"
#include "include/wrapper/cef_closure_task.h"
#include "base/logging.h"
#include "include/wrapper/cef_helpers.h"
#include "cefclient/browser/qt/cef_widget.h"
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"

namespace client_zell {

namespace {

// Must match the name the renderer process sends; the message's first argument is a bool.
const char kFocusedNodeChangedMessage[] = "ClientRenderer.FocusedNodeChanged";

// The main loop runs the runtime's UI thread; before one exists, that thread is asked directly.
bool OnMainThread() {
  // PostToMainThread makes the same choice between loop and UI thread. The two must agree: a
  // closure posted because this returned false has to run where it returns true, or a Notify would
  // post itself again without end.
  client::MainMessageLoop* loop = client::MainMessageLoop::Get();
  return loop ? loop->RunsTasksOnCurrentThread() : CefCurrentlyOn(TID_UI);
}

void PostToMainThread(const cef_base::Closure& closure) {
  client::MainMessageLoop* loop = client::MainMessageLoop::Get();
  if (loop)
    loop->PostClosure(closure);
  else
    CefPostTask(TID_UI, closure);
}

std::string Lower(std::string text) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // the bytes of a non-ASCII character would be where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Empty when there is no main context yet.
std::string ConsoleLogPath() {
  MainContext* context = MainContext::Get();
  return context ? context->GetConsoleLogPath() : std::string();
}

}  // namespace

ClientHandler::ClientHandler(Delegate* delegate, bool is_osr, const std::string& startup_url)
    : is_osr_(is_osr),
      startup_url_(startup_url),
      mouse_cursor_change_disabled_(false),
      offline_(false),
      download_favicon_images_(false),
      delegate_(delegate),
      browser_count_(0),
      console_log_file_(ConsoleLogPath()),
      first_console_message_(true),
      focus_on_editable_field_(false),
      initial_navigation_(true) {
  DCHECK(delegate_);
  client::browser::GtkEventLoopX11::EnsureInstance();

  // Asked once and held by reference, so the two getters below keep giving the same handlers even
  // after DetachDelegate. The delegate must be able to answer while this constructor is still
  // running.
  native_dialog_handler_ = delegate_->GetDialogHandler();
  native_menu_handler_ = delegate_->GetContextMenuHandler();

  // Made before the runtime can call the handler, since the resource methods on the IO thread use
  // it without a null test.
  resource_manager_ = new CefResourceManager();

  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
  if (command_line) {
    // Only the presence of a switch counts: "--offline=0" turns offline_ on as well. Both flags
    // are applied later, to each browser in OnAfterCreated.
    mouse_cursor_change_disabled_ = command_line->HasSwitch("mouse-cursor-change-disabled");
    offline_ = command_line->HasSwitch("offline");
  }
}

ClientHandler::~ClientHandler() {
  // Browsers dropped without closing (at shutdown) leave the families' handlers to their owner.
  for (auto& entry : message_handler_map_)
    delete entry.second;
}

CefRefPtr<CefContextMenuHandler> ClientHandler::GetContextMenuHandler() {
  return native_menu_handler_;
}

CefRefPtr<CefDialogHandler> ClientHandler::GetDialogHandler() {
  return native_dialog_handler_;
}

bool ClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                             CefProcessId source_process, CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_UI_THREAD();
  // The router gets the first look and returns true for messages of its own. It is null before the
  // first browser exists and after the last one closes, and then only the focus message is
  // recognised.
  if (message_router_ && message_router_->OnProcessMessageReceived(browser, frame, source_process, message))
    return true;

  if (message->GetName() == kFocusedNodeChangedMessage) {
    focus_on_editable_field_ = message->GetArgumentList()->GetBool(0);
    return true;
  }
  return false;
}

bool ClientHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                                  const CefString& /*target_frame_name*/,
                                  CefLifeSpanHandler::WindowOpenDisposition /*target_disposition*/,
                                  bool /*user_gesture*/, const CefPopupFeatures& /*popup_features*/,
                                  CefWindowInfo& /*window_info*/, CefRefPtr<CefClient>& /*client*/,
                                  CefBrowserSettings& /*settings*/, CefRefPtr<CefDictionaryValue>& /*extra_info*/,
                                  bool* /*no_javascript_access*/) {
  CEF_REQUIRE_UI_THREAD();
  // The page host's popup policy places the URL; the runtime never makes a popup browser.
  NotifyBeforePopup(browser, frame, target_url);
  // True cancels the popup whatever the delegate did with the URL. After DetachDelegate nobody is
  // told and the URL is simply dropped.
  return true;
}

void ClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // One handler can serve several browsers. The count goes 0, 1, 2 as two are created and back to
  // 0 as they close; the router is built at the first step and released at the last, and a browser
  // created after that builds it anew.
  ++browser_count_;

  if (!message_router_) {
    CefMessageRouterConfig config;
    // The renderer side of the router must be configured with the same three ids, or neither side
    // recognises the other's messages.
    config.jsapi_rpc_message_id = "vonmir_jsapi_rpc_msg_id";
    config.jsapi_rpc_message_cancel_id = "vonmir_jsapi_rpc_msg_cancel_id";
    config.jsapi_event_message_id = "vonmir_jsapi_event_msg_id";
    message_router_ = CefMessageRouterBrowserSide::Create(config);
    // The meeting window's page, on the web meeting host, tells the window through the conference family.
    SetJsapiFamilySite("conference", biz::AppContext::Instance().server_information().GetWebMeetingHost());

    InstallJsapiPageHosts();
    // The map owns the handlers put into it, and the router is given the same pointers. A handler
    // therefore has to be removed from the router before it is deleted, as OnBeforeClose does.
    vonmir_runner::CreateMessageHandlers(message_handler_map_);
    for (const auto& entry : message_handler_map_)
      message_router_->AddHandler(entry.first, entry.second);
  }

  // From here on the setup is per browser, outside the block above, because a second browser needs
  // these settings too.
  CefRefPtr<CefBrowserHost> host = browser->GetHost();
  if (mouse_cursor_change_disabled_)
    host->SetMouseCursorChangeDisabled(true);

  if (offline_)
    SetOfflineState(browser, true);

  CefRefPtr<CefExtension> extension = host->GetExtension();
  if (extension) {
    // The page's content decides the size within these bounds: content 1500 wide gets 1000,
    // content 5 wide gets 20.
    host->SetAutoResizeEnabled(true, CefSize(20, 20), CefSize(1000, 1000));
    // An internal extension's files are served by the resource manager, the same one the IO-thread
    // methods below consult.
    if (client::extension_util::IsInternalExtension(extension->GetPath().ToString()))
      client::extension_util::AddInternalExtensionToResourceManager(extension, resource_manager_);
  }

  // Comes last, so the delegate receives a browser that is fully set up. If the delegate is
  // already gone, this call closes the browser instead.
  NotifyBrowserCreated(browser);
}

bool ClientHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // The delegate learns of the close while the browser still exists. Returning false then lets the
  // runtime carry on with its normal close.
  NotifyBrowserClosing(browser);
  return false;
}

void ClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  if (--browser_count_ == 0) {
    for (auto& entry : message_handler_map_) {
      // Removed from the router first, so that it never holds a pointer to a deleted handler.
      if (message_router_)
        message_router_->RemoveHandler(entry.first);
      delete entry.second;
    }
    // Emptying the map keeps the destructor from deleting the same handlers again, and leaves it
    // ready to be filled for a later browser.
    message_handler_map_.clear();
    message_router_ = nullptr;
  }
  // Comes after the cleanup because the window drops its reference to this handler during the call
  // and may itself be deleted.
  NotifyBrowserClosed(browser);
}

bool ClientHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, bool /*user_gesture*/, bool is_redirect) {
  CEF_REQUIRE_UI_THREAD();
  // The page's pending queries end only when its document really goes: an in-app link the host keeps from
  // loading leaves them alone.
  const bool cancel = NotifyBeforeBrowse(browser, frame, request, is_redirect);
  if (!cancel && message_router_)
    message_router_->OnBeforeBrowse(browser, frame);
  return cancel;
}

bool ClientHandler::OnOpenURLFromTab(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                     const CefString& /*target_url*/,
                                     CefRequestHandler::WindowOpenDisposition target_disposition,
                                     bool /*user_gesture*/) {
  // True cancels the navigation. Just the two tab dispositions are stopped; a click that stays in
  // the current tab returns false and proceeds.
  CEF_REQUIRE_UI_THREAD();
  // A middle- or ctrl-click opens nothing.
  return target_disposition == WOD_NEW_FOREGROUND_TAB || target_disposition == WOD_NEW_BACKGROUND_TAB;
}

CefRefPtr<CefResourceRequestHandler> ClientHandler::GetResourceRequestHandler(
    CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/, CefRefPtr<CefRequest> /*request*/,
    bool /*is_navigation*/, bool /*is_download*/, const CefString& /*request_initiator*/,
    bool& /*disable_default_handling*/) {
  CEF_REQUIRE_IO_THREAD();
  // The handler serves the request itself, so the resource methods below are called on this same
  // object, on the IO thread.
  return this;
}

void ClientHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus /*status*/) {
  CEF_REQUIRE_UI_THREAD();
  // Reloading is pointless without a startup URL, and loading the crash page again would only end
  // the new renderer too.
  if (startup_url_.empty() || startup_url_ == "chrome://crash")
    return;

  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  const std::string url = Lower(frame->GetURL().ToString());
  // An empty URL means the main frame had not loaded a page, so there is nothing to recover from.
  if (url.empty())
    return;

  // The page that just died is not loaded again in a loop.
  const std::string start_url = Lower(startup_url_);
  // This is a prefix test without regard to case. A startup URL of 20 characters is compared with
  // the first 20 of the current one, so the startup page with a query or fragment added still
  // counts as the page that died. A shorter current URL never matches.
  if (url.compare(0, start_url.size(), start_url) == 0)
    return;

  // Loads the original spelling, not the lowered copy, since paths can be case-sensitive.
  frame->LoadURL(startup_url_);
}

cef_return_value_t ClientHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                       CefRefPtr<CefRequest> request,
                                                       CefRefPtr<CefRequestCallback> callback) {
  CEF_REQUIRE_IO_THREAD();
  // The manager's return value tells the runtime whether to go on at once, cancel, or wait for the
  // callback.
  return resource_manager_->OnBeforeResourceLoad(browser, frame, request, callback);
}

CefRefPtr<CefResourceHandler> ClientHandler::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                CefRefPtr<CefFrame> frame,
                                                                CefRefPtr<CefRequest> request) {
  CEF_REQUIRE_IO_THREAD();
  // The manager settles on a handler during OnBeforeResourceLoad and hands it out here, so both
  // calls for a request must reach the same manager.
  return resource_manager_->GetResourceHandler(browser, frame, request);
}

CefRefPtr<CefResponseFilter> ClientHandler::GetResourceResponseFilter(CefRefPtr<CefBrowser> /*browser*/,
                                                                      CefRefPtr<CefFrame> /*frame*/,
                                                                      CefRefPtr<CefRequest> /*request*/,
                                                                      CefRefPtr<CefResponse> /*response*/) {
  CEF_REQUIRE_IO_THREAD();
  // Null leaves the response body unfiltered.
  return nullptr;
}

void ClientHandler::OnProtocolExecution(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                        CefRefPtr<CefRequest> /*request*/, bool& /*allow_os_execution*/) {
  CEF_REQUIRE_IO_THREAD();
  // A page-chosen URL never starts an outside program.
}

bool ClientHandler::CreatePopupWindow(CefRefPtr<CefBrowser> /*browser*/, bool /*is_devtools*/,
                                      const CefPopupFeatures& /*popup_features*/, CefWindowInfo& /*window_info*/,
                                      CefRefPtr<CefClient>& /*client*/, CefBrowserSettings& /*settings*/) {
  return true;
}

void ClientHandler::DetachDelegate() {
  if (!OnMainThread()) {
    // The captured reference keeps this handler alive until the closure has run, even if the
    // caller releases its own meanwhile.
    CefRefPtr<ClientHandler> self(this);
    PostToMainThread(cef_base::Closure([self] { self->DetachDelegate(); }));
    return;
  }
  // Cleared on the main thread, where the Notify methods also read it, so the pointer needs no
  // lock. When the call was posted, the old delegate can still be notified until the closure runs
  // and must live that long.
  delegate_ = nullptr;
}

// Each Notify re-posts itself to the main thread with copies of its arguments and a reference to this handler.
#define NOTIFY_ON_MAIN_THREAD(call)                           \
  if (!OnMainThread()) {                                      \
    CefRefPtr<ClientHandler> self(this);                      \
    PostToMainThread(cef_base::Closure([=] { self->call; })); \
    return;                                                   \
  }                                                           \
  if (!delegate_) {                                           \
    return;                                                   \
  }

void ClientHandler::NotifyBrowserCreated(CefRefPtr<CefBrowser> browser) {
  // This test stands before the macro because the macro would return silently on a null delegate
  // and leave the browser open. On another thread it is skipped; the macro then posts the call,
  // which comes through here again on the main thread.
  if (OnMainThread() && !delegate_) {
    // Its window went while it was being made: nobody would ever close it.
    browser->GetHost()->CloseBrowser(true);
    return;
  }
  // A call from another thread passes twice: the first time it is posted and returns, the second
  // time it falls through to the delegate. The caller cannot wait for a result, which is why the
  // methods using the macro return nothing.
  NOTIFY_ON_MAIN_THREAD(NotifyBrowserCreated(browser));
  delegate_->OnBrowserCreated(browser);
}

void ClientHandler::NotifyBrowserClosing(CefRefPtr<CefBrowser> browser) {
  NOTIFY_ON_MAIN_THREAD(NotifyBrowserClosing(browser));
  delegate_->OnBrowserClosing(browser);
}

void ClientHandler::NotifyBrowserClosed(CefRefPtr<CefBrowser> browser) {
  NOTIFY_ON_MAIN_THREAD(NotifyBrowserClosed(browser));
  // Nothing may follow this call: the window detaches itself inside it, so delegate_ can be null
  // on return.
  delegate_->OnBrowserClosed(browser);
}

void ClientHandler::NotifyAddress(const CefString& url) {
  NOTIFY_ON_MAIN_THREAD(NotifyAddress(url));
  // The conversion to UTF-8 happens only here, on the main thread; a posted call carries the
  // runtime's own string type.
  delegate_->OnSetAddress(url.ToString());
}

void ClientHandler::NotifyTitle(const CefString& title) {
  NOTIFY_ON_MAIN_THREAD(NotifyTitle(title));
  delegate_->OnSetTitle(title.ToString());
}

void ClientHandler::NotifyFavicon(CefRefPtr<CefImage> image) {
  NOTIFY_ON_MAIN_THREAD(NotifyFavicon(image));
  delegate_->OnSetFavicon(image);
}

void ClientHandler::NotifyFullscreen(bool fullscreen) {
  NOTIFY_ON_MAIN_THREAD(NotifyFullscreen(fullscreen));
  delegate_->OnSetFullscreen(fullscreen);
}

void ClientHandler::NotifyAutoResize(const CefSize& new_size) {
  NOTIFY_ON_MAIN_THREAD(NotifyAutoResize(new_size));
  delegate_->OnAutoResize(new_size);
}

void ClientHandler::NotifyLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) {
  NOTIFY_ON_MAIN_THREAD(NotifyLoadingState(is_loading, can_go_back, can_go_forward));
  delegate_->OnSetLoadingState(is_loading, can_go_back, can_go_forward);
}

void ClientHandler::NotifyDraggableRegions(const std::vector<CefDraggableRegion>& regions) {
  // Though the parameter is a reference, the capture copies the whole vector, so the posted call
  // does not depend on the caller's list.
  NOTIFY_ON_MAIN_THREAD(NotifyDraggableRegions(regions));
  delegate_->OnSetDraggableRegions(regions);
}

void ClientHandler::NotifyTakeFocus(bool next) {
  NOTIFY_ON_MAIN_THREAD(NotifyTakeFocus(next));
  // True means focus moves on to the next component, false back to the previous one.
  delegate_->OnTakeFocus(next);
}

void ClientHandler::NotifyBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const CefString& target_url) {
  NOTIFY_ON_MAIN_THREAD(NotifyBeforePopup(browser, frame, target_url));
  delegate_->OnBeforePopup(browser, frame, target_url.ToString());
}

#undef NOTIFY_ON_MAIN_THREAD

bool ClientHandler::NotifyBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       CefRefPtr<CefRequest> request, bool is_redirect) {
  // The runtime needs the answer at once, so this call cannot be posted like the others. Off the
  // main thread or without a delegate it answers false, and the navigation goes on.
  if (!OnMainThread() || !delegate_)
    return false;
  return delegate_->OnBeforeBrowse(browser, frame, request, is_redirect);
}

}  // namespace client_zell
