/*
 * Relays what the client handler reports to the delegate, keeping on the way the state that
 * subclasses and the destructor rely on. The browser reference is set on creation and dropped on
 * close, so a null one means there is nothing to move, show or close. Closing takes two steps: the
 * first raises a flag, the second releases browser and handler before the delegate hears of it.
 */
#include "cefclient/browser/browser_window.h"

#include "base/logging.h"
#include "include/wrapper/cef_helpers.h"

namespace client_zell {

// The client handler stays null here; a subclass makes it in its own constructor. The delegate
// must not be null, as the methods below call it without a test.
BrowserWindow::BrowserWindow(Delegate* delegate) : delegate_(delegate), is_closing_(false) {
  DCHECK(delegate_);
}

BrowserWindow::~BrowserWindow() {
  // The runtime keeps the handler as long as the browser lives: it must not reach this window any more, and a
  // browser nobody holds is closed.
  if (client_handler_) {
    // Detached before the forced close below, so that whatever that close reports finds no
    // delegate instead of a half-destroyed window.
    client_handler_->DetachDelegate();
    client_handler_ = nullptr;
  }
  // True forces the close, so an unload prompt cannot hold it up. With is_closing_ set, a close is
  // already under way and is not asked for again.
  if (browser_ && !is_closing_) {
    browser_->GetHost()->CloseBrowser(true);
  }
  browser_ = nullptr;
}

void BrowserWindow::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  browser_ = browser;
  delegate_->OnBrowserCreated(browser);
}

void BrowserWindow::OnBrowserClosing(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // Set before the delegate is told, so a call back into IsClosing from there already gets true.
  is_closing_ = true;
  delegate_->OnBrowserWindowClosing(browser);
}

void BrowserWindow::OnBrowserClosed(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // Both references go before the last notification: if the delegate deletes the window there, the
  // destructor finds nothing left to detach or close.
  browser_ = nullptr;
  if (client_handler_) {
    client_handler_->DetachDelegate();
    client_handler_ = nullptr;
  }
  // Last: the delegate may delete this window here.
  delegate_->OnBrowserWindowDestroyed();
}

void BrowserWindow::OnSetAddress(const std::string& url) {
  CEF_REQUIRE_UI_THREAD();
  delegate_->OnSetAddress(url);
}

void BrowserWindow::OnSetTitle(const std::string& title) {
  CEF_REQUIRE_UI_THREAD();
  delegate_->OnSetTitle(title);
}

void BrowserWindow::OnSetFullscreen(bool fullscreen) {
  CEF_REQUIRE_UI_THREAD();
  delegate_->OnSetFullscreen(fullscreen);
}

void BrowserWindow::OnAutoResize(const CefSize& new_size) {
  CEF_REQUIRE_UI_THREAD();
  delegate_->OnAutoResize(new_size);
}

void BrowserWindow::OnSetLoadingState(bool is_loading, bool can_go_back, bool can_go_forward) {
  CEF_REQUIRE_UI_THREAD();
  delegate_->OnSetLoadingState(is_loading, can_go_back, can_go_forward);
}

bool BrowserWindow::OnPreKeyEvent(const CefKeyEvent& event, CefEventHandle os_event, bool* is_keyboard_shortcut) {
  CEF_REQUIRE_UI_THREAD();
  return delegate_->OnPreKeyEvent(event, os_event, is_keyboard_shortcut);
}

CefRefPtr<CefDialogHandler> BrowserWindow::GetDialogHandler() {
  // The client handler asks once, in its constructor, and keeps the answer; a different answer
  // later goes unnoticed.
  return delegate_->GetDialogHandler();
}

CefRefPtr<CefContextMenuHandler> BrowserWindow::GetContextMenuHandler() {
  return delegate_->GetContextMenuHandler();
}

void BrowserWindow::OnSetDraggableRegions(const std::vector<CefDraggableRegion>& regions) {
  CEF_REQUIRE_UI_THREAD();
  delegate_->OnSetDraggableRegions(regions);
}

void BrowserWindow::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {
  CEF_REQUIRE_UI_THREAD();
  delegate_->OnBeforeContextMenu(browser, frame, params, model);
}

void BrowserWindow::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  const std::string& target_url) {
  CEF_REQUIRE_UI_THREAD();
  delegate_->OnBeforePopup(browser, frame, target_url);
}

bool BrowserWindow::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, bool is_redirect) {
  CEF_REQUIRE_UI_THREAD();
  // Starts false, so a delegate that leaves it untouched lets the navigation go on.
  bool cancel = false;
  delegate_->OnBeforeBrowse(browser, frame, request, is_redirect, cancel);
  return cancel;
}

void BrowserWindow::SetDeviceScaleFactor(float /*device_scale_factor*/) {}

// Fixed unless a subclass overrides it: after SetDeviceScaleFactor(2.0f) this still gives 1.0.
float BrowserWindow::GetDeviceScaleFactor() const {
  return 1.0f;
}

CefRefPtr<CefBrowser> BrowserWindow::GetBrowser() const {
  CEF_REQUIRE_UI_THREAD();
  return browser_;
}

bool BrowserWindow::IsClosing() const {
  CEF_REQUIRE_UI_THREAD();
  return is_closing_;
}

}  // namespace client_zell
