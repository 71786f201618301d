/*
 * Connects a browser to the application's code. Each area of behaviour, such as loading or
 * downloads, has a getter that supplies its handler, while renderer messages come straight to the
 * client. Every method has a default, so a client overrides only what it needs.
 */
#ifndef CEF_INCLUDE_CEF_CLIENT_H_
#define CEF_INCLUDE_CEF_CLIENT_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_context_menu_handler.h"
#include "include/cef_dialog_handler.h"
#include "include/cef_display_handler.h"
#include "include/cef_download_handler.h"
#include "include/cef_drag_handler.h"
#include "include/cef_focus_handler.h"
#include "include/cef_keyboard_handler.h"
#include "include/cef_life_span_handler.h"
#include "include/cef_load_handler.h"
#include "include/cef_permission_handler.h"
#include "include/cef_process_message.h"
#include "include/cef_request_handler.h"

// What the client gives each browser: its handlers, and the receiver of the renderer's process messages.
class CefClient : public virtual CefBaseRefCounted {
 public:
  // Null, the default here and in the getters below, means that the client supplies no handler for
  // that area. One class can be both client and handler and return itself: the handlers inherit
  // CefBaseRefCounted virtually, so the object has a single count.
  virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
  virtual CefRefPtr<CefDialogHandler> GetDialogHandler() { return nullptr; }
  virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
  virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
  virtual CefRefPtr<CefDragHandler> GetDragHandler() { return nullptr; }
  virtual CefRefPtr<CefFocusHandler> GetFocusHandler() { return nullptr; }
  virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
  // Without one, every media access request is refused.
  virtual CefRefPtr<CefPermissionHandler> GetPermissionHandler() { return nullptr; }
  // UI thread; true when handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefProcessId source_process, CefRefPtr<CefProcessMessage> message) {
    // A client that does not override this reports each message as not handled.
    return false;
  }
};

#endif  // CEF_INCLUDE_CEF_CLIENT_H_
