/*
 * Hosts a browser page inside a Qt widget by way of an X11 child window. The constructor opens a
 * private X connection and puts a child window in the widget. MakePageWidget then creates the
 * browser on that connection and child and registers it with the widget manager. Qt resizes travel
 * through nativeResize to the child and the browser host, and are retried from the event loop
 * while there is no browser yet. Browser callbacks come back as Qt signals, while popups are
 * sorted by URL. ReleasePageWidget undoes it all in a fixed order.
 */
#include "vonmir_ui/ui/cef_view.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

#include <unistd.h>

#include <mutex>
#include <utility>

// Xlib after Qt: its None and Bool macros would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "base/logging.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/scheme/scheme_handler/vonmir_scheme_handler.h"
#include "cefclient/browser/main_context.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "include/cef_app.h"
#include "vonmir_ui/ui/native_dialog_handler.h"
#include "vonmir_ui/ui/x11_focus.h"

namespace client_zell {

namespace {

const char kWindowName[] = "ZVCefView";
const char kWorkTabMark[] = "xvtab=true";
const char kMeetingLivePrefix[] = "lyrn://lyrnclient/action/avmeeting/live";
const int kToastError = 1;

// Guards the hook returned by ToastHook(); both functions that touch the hook take it first.
std::mutex g_toast_lock;

PageToastHook& ToastHook() {
  static PageToastHook hook;
  return hook;
}

// The connection is stored and handed out as an integer; this is the way back to the Xlib type.
Display* AsDisplay(uint64_t display) {
  return reinterpret_cast<Display*>(display);
}

}  // namespace

void SetPageToastHook(PageToastHook hook) {
  std::lock_guard<std::mutex> lock(g_toast_lock);
  ToastHook() = std::move(hook);
}

// The hook is copied under the lock and called after its release, so a hook may itself call
// SetPageToastHook or ShowPageToast without deadlocking. With no hook set the message is dropped.
void ShowPageToast(const std::string& message, int type) {
  PageToastHook hook;
  {
    std::lock_guard<std::mutex> lock(g_toast_lock);
    hook = ToastHook();
  }
  if (hook)
    hook(message, type);
}

ZVCefView::ZVCefView(QWidget* parent) : QWidget(parent, Qt::WindowFlags()), CefWidget() {
  // The child needs a real X window as its parent, so the widget must own one instead of painting
  // into an ancestor's.
  setAttribute(Qt::WA_NativeWindow);
  setAcceptDrops(false);
  setFocusPolicy(Qt::NoFocus);
  const ::Window native = static_cast<::Window>(winId());
  // Only the X11 platform's window ids are X windows: parenting to any other id is an X error, which ends the
  // process unless a handler is installed.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    LOG(ERROR) << "ZVCefView: the Qt platform is " << QGuiApplication::platformName().toStdString()
               << ", not X11; the page has no window";
    return;
  }

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    // Without a connection there is no child window: the browser is made without a parent and never sized.
    LOG(ERROR) << "ZVCefView: XOpenDisplay failed, the page has no window";
    return;
  }
  XSetWindowAttributes attributes = {};
  attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
  attributes.event_mask = ExposureMask | VisibilityChangeMask;
  // X refuses a window with a zero side, so a widget 0 wide still gets a child 1 wide.
  const unsigned int width = static_cast<unsigned int>(std::max(1, this->width()));
  const unsigned int height = static_cast<unsigned int>(std::max(1, this->height()));
  // Created under the root and moved afterwards: CopyFromParent takes the parent's visual, which
  // has to suit the default depth given here. The widget's own window may have another depth, and
  // creating the child directly in it could then fail with BadMatch.
  const ::Window child =
      XCreateWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, XDefaultDepth(display, 0), InputOutput,
                    CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  XReparentWindow(display, child, native, 0, 0);
  XMapWindow(display, child);
  // Qt's event loop does not serve this connection, so requests would stay in Xlib's buffer
  // without a flush. The same holds for the flushes further down.
  XFlush(display);
  // Set together and only once the child exists. The early returns above leave both unset, which
  // is what the later checks test for.
  x_display_ = reinterpret_cast<uint64_t>(display);
  window_ = child;

  const Atom name_atom = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8_atom = XInternAtom(display, "UTF8_STRING", False);
  // Format 8 counts bytes: the array takes 10 with its terminator, so 9 are sent.
  XChangeProperty(display, child, name_atom, utf8_atom, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(kWindowName), sizeof(kWindowName) - 1);
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  const Atom cardinal_atom = XInternAtom(display, "CARDINAL", False);
  // Format 32 items are longs to Xlib.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, child, pid_atom, cardinal_atom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XFlush(display);
}

ZVCefView::~ZVCefView() {
  // The child window lives on this connection and ends with it.
  if (x_display_)
    XCloseDisplay(AsDisplay(x_display_));
}

uint64_t ZVCefView::GetXdisplay() {
  return x_display_;
}

CefWindowHandle ZVCefView::GetHandle() {
  return static_cast<CefWindowHandle>(window_);
}

CefSize ZVCefView::cefSize() {
  return CefSize(width(), height());
}

// Resizes the child and tells the browser host, or defers when window or browser is missing. The
// base class is given the widget's current size while the child gets `w` and `h`, so callers
// should pass the widget's own size.
void ZVCefView::nativeResize(int w, int h) {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  if (x_display_ && window_ && host) {
    CefWidget::resize(cefSize());
    XWindowChanges changes = {};
    changes.x = 0;
    changes.y = 0;
    changes.width = std::max(1, w);
    changes.height = std::max(1, h);
    XConfigureWindow(AsDisplay(x_display_), static_cast<::Window>(window_), CWX | CWY | CWWidth | CWHeight, &changes);
    XFlush(AsDisplay(x_display_));
    host->NotifyMoveOrResizeStarted();
    return;
  }
  ScheduleResize();
}

// Merges requests: three resizes before the browser exists leave one pending turn, which reads the
// size current when it runs. If the browser is still missing then, nativeResize comes back here
// and posts another.
void ZVCefView::ScheduleResize() {
  // Without a window, or once the browser is gone, no later turn can apply it.
  if (!x_display_ || !window_ || browser_gone_ || resize_pending_)
    return;
  resize_pending_ = true;
  // With `this` as context, the turn is dropped if the widget is destroyed first.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the call, as nativeResize may need to schedule again and a set flag would end
    // the retries.
    resize_pending_ = false;
    nativeResize(width(), height());
  });
}

void ZVCefView::forceUpdateCef() {
  nativeResize(width(), height());
}

void ZVCefView::SetNativeFocus() {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  if (!host || !x_display_)
    return;
  // Focus goes to the window the browser host reports, not to the child made in the constructor.
  XSetInputFocus(AsDisplay(x_display_), static_cast<::Window>(host->GetWindowHandle()), RevertToParent, CurrentTime);
  XFlush(AsDisplay(x_display_));
}

bool ZVCefView::HoldsNativeFocus() {
  return XFocusWithin(AsDisplay(x_display_), winId());
}

// Hands focus to `window` only while this page still holds it, so focus that has already moved
// elsewhere is not pulled back. Zero does nothing.
void ZVCefView::ReturnNativeFocus(unsigned long window) {
  if (!window || !HoldsNativeFocus())
    return;
  XSetInputFocus(AsDisplay(x_display_), static_cast<::Window>(window), RevertToParent, CurrentTime);
  XFlush(AsDisplay(x_display_));
}

bool ZVCefView::ContainsNativeWindow(unsigned long window) {
  return XWindowWithin(AsDisplay(x_display_), window, winId());
}

void ZVCefView::SetDestroyCallBack(const std::function<void()>& callback) {
  destroy_callback_ = callback;
}

// Runs two turns of CEF's message loop after the close request, so browser callbacks can arrive
// before this returns. The caller must hold a reference throughout, and must not take the return
// as proof that the browser is gone.
void ZVCefView::Close(bool force) {
  CefWidget::Close(force);
  CefDoMessageLoopWork();
  CefDoMessageLoopWork();
}

CefRefPtr<CefDialogHandler> ZVCefView::GetDialogHandler() {
  return new NativeDialogHandler();
}

CefRefPtr<CefContextMenuHandler> ZVCefView::GetContextMenuHandler() {
  return nullptr;
}

void ZVCefView::OnBrowserWindowDestroyed() {
  qDebug() << "&&&  OnBrowserWindowDestroyed";
  // The manager may drop its reference in here; the callback still runs on a live widget.
  CefRefPtr<ZVCefView> self(this);
  // Set ahead of the base call and the callback, so that a resize during teardown posts no more
  // turns.
  browser_gone_ = true;
  CefWidget::OnBrowserWindowDestroyed();
  if (destroy_callback_) {
    // A copy: the callback may replace itself.
    std::function<void()> callback = destroy_callback_;
    callback();
  }
}

void ZVCefView::OnSetTitle(const std::string& title) {
  Q_EMIT titleChanged(title);
}

void ZVCefView::OnSetFullscreen(bool fullscreen) {
  Q_EMIT requestFullscreenMode(fullscreen);
}

void ZVCefView::OnSetLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) {
  Q_EMIT loadingStateChanged(is_loading, can_go_back, can_go_forward);
}

// escapePrePress goes out for any event of these two key codes, escapePressed only when the key
// goes down. Returning false lets the key continue to the page.
bool ZVCefView::OnPreKeyEvent(const CefKeyEvent& event, CefEventHandle /*os_event*/, bool* /*is_keyboard_shortcut*/) {
  if (event.native_key_code == 9 || event.native_key_code == 128) {
    Q_EMIT escapePrePress();
    if (event.type == KEYEVENT_RAWKEYDOWN || event.type == KEYEVENT_KEYDOWN)
      Q_EMIT escapePressed();
  }
  return false;
}

// The mark is looked for anywhere in the URL and is tested first, so a live link that also carries
// it goes to the scheme handler, not to the toast. URLs matching neither test get the base class's
// treatment.
void ZVCefView::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const std::string& url) {
  if (url.find(kWorkTabMark) != std::string::npos) {
    biz::BaseSchemeHandler::HandleStru stru;
    stru.from_window = -1;
    stru.url = url;
    stru.title = "";
    stru.is_popup = false;
    biz::VonmirSchemeHandler().openLink(stru);
    return;
  }
  if (url.compare(0, sizeof(kMeetingLivePrefix) - 1, kMeetingLivePrefix) == 0) {
    ShowPageToast(biz::I18NManager::Instance().GetLocalizedString("pc_error_not_impl"), kToastError);
    return;
  }
  CefWidget::OnBeforePopup(browser, frame, url);
}

void ZVCefView::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                               bool is_redirect, bool& cancel) {
  CefWidget::OnBeforeBrowse(browser, frame, request, is_redirect, cancel);
}

bool ZVCefView::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange && x_display_ && window_) {
    // A new parent can leave the widget with a different native window, so the child is put under
    // whatever winId() gives now.
    XReparentWindow(AsDisplay(x_display_), static_cast<::Window>(window_), static_cast<::Window>(winId()), 0, 0);
    XFlush(AsDisplay(x_display_));
  }
  return QWidget::event(e);
}

void ZVCefView::paintEvent(QPaintEvent* e) {
  QWidget::paintEvent(e);
  if (x_display_)
    XFlush(AsDisplay(x_display_));
}

void ZVCefView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const CefSize size = cefSize();
  nativeResize(size.width, size.height);
}

void ZVCefView::dragEnterEvent(QDragEnterEvent* e) {
  e->acceptProposedAction();
}

void ZVCefView::dropEvent(QDropEvent* e) {
  // The event belongs to Qt and lasts only for this call, so receivers need a direct connection.
  Q_EMIT onDropEvent(e);
}

// Gives up the caller's page; the caller's reference ends null, so a second call does nothing.
void ReleasePageWidget(CefRefPtr<ZVCefView>& page, uint64_t token) {
  if (!page)
    return;
  // Unbound before Close, which can run browser callbacks while it works.
  page->unbindHandler(token);
  // A Qt parent deletes its children, whereas this widget lives by its references; detaching it
  // keeps the two from clashing.
  page->setParent(nullptr);
  page->Close(true);
  page = nullptr;
}

// The result is never null: without a manager the caller gets a widget that has no browser.
// `owner` only labels the log line.
CefRefPtr<ZVCefView> MakePageWidget(QWidget* parent, const CefWidgetConfig& config, const char* owner) {
  CefRefPtr<ZVCefView> page = new ZVCefView(parent);
  MainContext* context = MainContext::Get();
  CefWidgetManager* manager = context ? context->GetCefWidgetManager() : nullptr;
  if (manager) {
    page->Create(page->GetXdisplay(), page->GetHandle(), config, CefBrowserSettings(), config.url);
    manager->OnCefWidgetCreated(page.get());
  } else {
    LOG(ERROR) << owner << ": no widget manager, the page has no browser";
  }
  return page;
}

}  // namespace client_zell
