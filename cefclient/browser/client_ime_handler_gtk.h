// The client's input-method handler: raw X key events of a browser window go through a GTK input-method
// context, whose committed text and composition span go back to the runtime. One handler per browser, made
// by the browser-process application's GetImeHandler; every method runs on the runtime's UI thread.
#ifndef CEFCLIENT_BROWSER_CLIENT_IME_HANDLER_GTK_H_
#define CEFCLIENT_BROWSER_CLIENT_IME_HANDLER_GTK_H_

#include <unordered_set>
#include <vector>

#include "include/cef_ime_handler.h"

typedef struct _GtkIMContext GtkIMContext;
typedef struct _GdkDrawable GdkWindow;
typedef union _GdkEvent GdkEvent;
typedef char gchar;

namespace client {

class ClientImeHandlerGtk : public CefImeHandler {
 public:
  ClientImeHandlerGtk();
  ~ClientImeHandlerGtk() override;

  // CefImeHandler
  void OnContextCreated(bool is_simple, CefRefPtr<CefImeCallback> callback) override;
  // The runtime's own key event is not used: the raw X event carries everything.
  bool OnDispatchKeyEvent(const CefKeyEvent& event, CefEventHandle os_event) override;
  void OnSetCursorLocation(const CefRect& rect) override;
  void OnSetSurroundingText(const CefString& text, const CefRange& range) override;
  void OnReset() override;
  void OnFocus() override;
  void OnBlur() override;

  // Signals of the context, through the thunks below.
  void OnCommit(GtkIMContext* context, const gchar* text);
  void OnPreeditChanged(GtkIMContext* context);
  void OnPreeditEnd(GtkIMContext* context);
  void OnPreeditStart(GtkIMContext* context);

  // A new GDK key event for a raw X key event, owning a reference to its window; null (and an error logged)
  // when it cannot be made. Free it with gdk_event_free.
  GdkEvent* GdkEventFromNativeEvent(CefEventHandle native_event);

  bool IsKeycodeModifierKey(unsigned int keycode) const;
  // True when a key code k of `keycodes` with 0 <= k < num_keys has its bit set in `keybits`
  // (XQueryKeymap's vector).
  static bool IsAnyOfKeycodesPressed(const std::vector<int>& keycodes, const char* keybits, int num_keys);

  const std::vector<int>& meta_keycodes_for_testing() const { return meta_keycodes_; }
  const std::vector<int>& super_keycodes_for_testing() const { return super_keycodes_; }
  const std::vector<int>& hyper_keycodes_for_testing() const { return hyper_keycodes_; }
  const std::unordered_set<unsigned int>& modifier_keycodes_for_testing() const { return modifier_keycodes_; }

 private:
  // Built once per context: which key codes the X server maps to a modifier, and which carry Meta, Super or
  // Hyper, so that each key costs only look-ups.
  void ResetXModifierKeycodesCache();
  void SetContextClientWindow(GdkWindow* window);

  bool is_simple_ = false;
  GtkIMContext* gtk_context_ = nullptr;
  // Holds a reference of its own while set: the key event it came from drops its reference right after
  // filtering, so dropping one on a change without having taken one would release GDK's own or another
  // holder's.
  GdkWindow* gdk_last_set_client_window_ = nullptr;
  std::unordered_set<unsigned int> modifier_keycodes_;
  std::vector<int> meta_keycodes_;
  std::vector<int> super_keycodes_;
  std::vector<int> hyper_keycodes_;
  CefRect last_caret_bounds_;
  CefRefPtr<CefImeCallback> ime_callback_;

  IMPLEMENT_REFCOUNTING(ClientImeHandlerGtk);
};

// GTK signal handlers with the handler as their data.
void OnCommitThunk(GtkIMContext* context, gchar* text, ClientImeHandlerGtk* handler);
void OnPreeditChangedThunk(GtkIMContext* context, ClientImeHandlerGtk* handler);
void OnPreeditEndThunk(GtkIMContext* context, ClientImeHandlerGtk* handler);
void OnPreeditStartThunk(GtkIMContext* context, ClientImeHandlerGtk* handler);

}  // namespace client

#endif  // CEFCLIENT_BROWSER_CLIENT_IME_HANDLER_GTK_H_
