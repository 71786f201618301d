/*
 * Turns raw X key events into GDK key events and lets a GTK input-method context filter them; the
 * answer tells the runtime whether the key was used up. OnContextCreated has to come first: it
 * makes the context, connects its signals and fills the key code tables that the translation
 * reads. The context replies through signals, which the thunks pass to the handler and the handler
 * to the runtime's callback. The caret rectangle and the last client window are kept between
 * calls, because the context needs both before it filters a key.
 */
#include "cefclient/browser/client_ime_handler_gtk.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "base/logging.h"
#include "include/wrapper/cef_helpers.h"

namespace client {

namespace {

constexpr int kKeymapKeys = 256;  // XQueryKeymap's 32 bytes

}  // namespace

ClientImeHandlerGtk::ClientImeHandlerGtk() = default;

ClientImeHandlerGtk::~ClientImeHandlerGtk() {
  if (gtk_context_)
    g_object_unref(gtk_context_);
  // Gives back the reference that SetContextClientWindow took.
  if (gdk_last_set_client_window_)
    g_object_unref(gdk_last_set_client_window_);
  ime_callback_ = nullptr;
  modifier_keycodes_.clear();
  meta_keycodes_.clear();
  super_keycodes_.clear();
  hyper_keycodes_.clear();
}

void ClientImeHandlerGtk::OnContextCreated(bool is_simple, CefRefPtr<CefImeCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // Rebuilding for a new context also picks up a keyboard mapping that changed since the last one.
  ResetXModifierKeycodesCache();
  is_simple_ = is_simple;
  // A multi-context follows the input method the user configured.
  gtk_context_ = is_simple ? gtk_im_context_simple_new() : gtk_im_multicontext_new();
  ime_callback_ = callback;
  // The handler goes along as plain user data, without a reference of its own; the thunks get it
  // back as their last argument.
  g_signal_connect(gtk_context_, "commit", G_CALLBACK(OnCommitThunk), this);
  g_signal_connect(gtk_context_, "preedit-changed", G_CALLBACK(OnPreeditChangedThunk), this);
  g_signal_connect(gtk_context_, "preedit-end", G_CALLBACK(OnPreeditEndThunk), this);
  g_signal_connect(gtk_context_, "preedit-start", G_CALLBACK(OnPreeditStartThunk), this);
}

// False means that the input method did not take the key, or that no GDK event or window could be
// had for it.
bool ClientImeHandlerGtk::OnDispatchKeyEvent(const CefKeyEvent& event, CefEventHandle os_event) {
  CEF_REQUIRE_UI_THREAD();
  GdkEvent* gdk_event = GdkEventFromNativeEvent(os_event);
  if (!gdk_event) {
    LOG(ERROR) << "Cannot translate a XKeyEvent to a GdkEvent.";
    return false;
  }
  // The event is owned here from now on, so each way out below frees it; the window is only
  // borrowed from it.
  GdkWindow* window = gdk_event->key.window;
  if (!window) {
    LOG(ERROR) << "Cannot get target GdkWindow for KeyEvent.";
    gdk_event_free(gdk_event);
    return false;
  }
  // The context takes the cursor location relative to its client window, so the window is set
  // first.
  SetContextClientWindow(window);
  // The input method's windows sit at the caret, which the runtime gives in screen coordinates.
  gint origin_x = 0;
  gint origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  // A caret at (500, 320) on the screen, in a window whose origin is (400, 200), goes to the
  // context as (100, 120).
  GdkRectangle caret = {last_caret_bounds_.x - origin_x, last_caret_bounds_.y - origin_y, last_caret_bounds_.width,
                        last_caret_bounds_.height};
  gtk_im_context_set_cursor_location(gtk_context_, &caret);
  // Commit and preedit signals can fire inside this call, so OnCommit may run before it returns.
  const gboolean consumed = gtk_im_context_filter_keypress(gtk_context_, &gdk_event->key);
  gdk_event_free(gdk_event);
  return consumed != FALSE;
}

void ClientImeHandlerGtk::OnSetCursorLocation(const CefRect& rect) {
  CEF_REQUIRE_UI_THREAD();
  // Only stored: the next key event names the window whose origin is needed to convert it.
  last_caret_bounds_ = rect;
}

void ClientImeHandlerGtk::OnSetSurroundingText(const CefString& text, const CefRange& range) {}

void ClientImeHandlerGtk::OnReset() {
  CEF_REQUIRE_UI_THREAD();
  if (gtk_context_)
    gtk_im_context_reset(gtk_context_);
}

void ClientImeHandlerGtk::OnFocus() {
  CEF_REQUIRE_UI_THREAD();
  if (gtk_context_)
    gtk_im_context_focus_in(gtk_context_);
}

void ClientImeHandlerGtk::OnBlur() {
  CEF_REQUIRE_UI_THREAD();
  if (gtk_context_)
    gtk_im_context_focus_out(gtk_context_);
}

// A signal from a context other than the current one is dropped, as is one with no callback to
// tell. Null text is committed as an empty string.
void ClientImeHandlerGtk::OnCommit(GtkIMContext* context, const gchar* text) {
  if (context != gtk_context_ || !ime_callback_)
    return;
  ime_callback_->Commit(text ? CefString(text) : CefString());
}

void ClientImeHandlerGtk::OnPreeditChanged(GtkIMContext* context) {
  // The composition text stays with the input method, which draws it itself.
}

void ClientImeHandlerGtk::OnPreeditEnd(GtkIMContext* context) {
  if (context != gtk_context_ || !ime_callback_)
    return;
  ime_callback_->PreeditEnd();
}

void ClientImeHandlerGtk::OnPreeditStart(GtkIMContext* context) {
  if (context != gtk_context_ || !ime_callback_)
    return;
  ime_callback_->PreeditStart();
}

GdkEvent* ClientImeHandlerGtk::GdkEventFromNativeEvent(CefEventHandle native_event) {
  if (!native_event) {
    LOG(ERROR) << "ClientImeHandlerGtk::GdkEventFromNativeEvent() !native_event.";
    return nullptr;
  }
  XKeyEvent* xkey = &native_event->xkey;
  // Two connections are tracked: the GdkDisplay finds the keymap and the window, the X display is
  // asked for the keys held down.
  Display* key_state_display = xkey->display;
  GdkDisplay* display = gdk_x11_lookup_xdisplay(xkey->display);
  if (!display) {
    // The runtime's connection is not GDK's: GDK's default display stands in for it.
    display = gdk_display_get_default();
    key_state_display = cef_get_xdisplay();
    if (!display) {
      LOG(ERROR) << "Cannot get a GdkDisplay for a key event.";
      return nullptr;
    }
  }

  KeySym keysym = NoSymbol;
  // No buffer is passed, since only the keysym is wanted; it already takes Shift and the event's
  // other modifiers into account.
  XLookupString(xkey, nullptr, 0, &keysym, nullptr);
  guint8 group = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(display);
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint n_entries = 0;
  // A key code has an entry for each group and level. GDK's key values equal X's keysyms, so the
  // first entry that matches gives the group; without a match it stays 0.
  if (keymap && gdk_keymap_get_entries_for_keycode(keymap, xkey->keycode, &keys, &keyvals, &n_entries)) {
    for (gint i = 0; i < n_entries; ++i) {
      if (keyvals[i] == keysym) {
        group = static_cast<guint8>(keys[i].group);
        break;
      }
    }
    g_free(keys);
    g_free(keyvals);
  }

  // A window GDK already knows comes back without a new reference, so one is added; a foreign
  // wrapper comes with its own. Either way the event ends up with one to drop.
  GdkWindow* window = gdk_x11_window_lookup_for_display(display, xkey->window);
  if (window)
    g_object_ref(window);
  else
    window = gdk_x11_window_foreign_new_for_display(display, xkey->window);
  if (!window) {
    LOG(ERROR) << "Cannot get a GdkWindow for a key event.";
    return nullptr;
  }

  // Whatever is not a KeyPress becomes a release, so the caller must pass key events only.
  GdkEvent* event = gdk_event_new(xkey->type == KeyPress ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  event->key.window = window;  // the event's reference
  event->key.send_event = static_cast<gint8>(xkey->send_event);
  event->key.time = static_cast<guint32>(xkey->time);
  event->key.state = xkey->state;
  event->key.keyval = static_cast<guint>(keysym);
  event->key.length = 0;
  event->key.string = nullptr;
  event->key.hardware_keycode = static_cast<guint16>(xkey->keycode);
  event->key.group = group;
  event->key.is_modifier = IsKeycodeModifierKey(xkey->keycode) ? 1 : 0;

  // X's state has no bits for Meta, Super and Hyper: GDK's come from the keys held down now.
  char keybits[kKeymapKeys / 8] = {};
  // This asks the X server and waits for the reply, once for each translated key.
  XQueryKeymap(key_state_display, keybits);
  if (IsAnyOfKeycodesPressed(meta_keycodes_, keybits, kKeymapKeys))
    event->key.state |= GDK_META_MASK;
  if (IsAnyOfKeycodesPressed(super_keycodes_, keybits, kKeymapKeys))
    event->key.state |= GDK_SUPER_MASK;
  if (IsAnyOfKeycodesPressed(hyper_keycodes_, keybits, kKeymapKeys))
    event->key.state |= GDK_HYPER_MASK;
  return event;
}

bool ClientImeHandlerGtk::IsKeycodeModifierKey(unsigned int keycode) const {
  return modifier_keycodes_.count(keycode) != 0;
}

bool ClientImeHandlerGtk::IsAnyOfKeycodesPressed(const std::vector<int>& keycodes, const char* keybits, int num_keys) {
  for (int keycode : keycodes) {
    // Keeps the byte index inside the vector: with 256 keys the highest is 255 / 8 = 31.
    if (keycode < 0 || keycode >= num_keys)
      continue;
    // Key code 133 is bit 5 of byte 16: 133 / 8 = 16, 133 % 8 = 5, mask 0x20.
    if (keybits[keycode / 8] & (1 << (keycode % 8)))
      return true;
  }
  return false;
}

void ClientImeHandlerGtk::ResetXModifierKeycodesCache() {
  // Emptied first, so that a second call rebuilds the tables instead of adding to them.
  modifier_keycodes_.clear();
  meta_keycodes_.clear();
  super_keycodes_.clear();
  hyper_keycodes_.clear();

  Display* display = cef_get_xdisplay();
  XModifierKeymap* modifier_map = XGetModifierMapping(display);
  int min_keycode = 0;
  int max_keycode = 0;
  XDisplayKeycodes(display, &min_keycode, &max_keycode);
  int keysyms_per_keycode = 1;
  KeySym* keysyms = XGetKeyboardMapping(display, static_cast<KeyCode>(min_keycode), max_keycode - min_keycode + 1,
                                        &keysyms_per_keycode);
  if (modifier_map) {
    // The map has eight modifiers with max_keypermod key slots each; a slot holding 0 is unused.
    for (int i = 0; i < 8 * modifier_map->max_keypermod; ++i) {
      const int keycode = modifier_map->modifiermap[i];
      if (!keycode)
        continue;
      // Entered even without a keysym table, so IsKeycodeModifierKey does not depend on one.
      modifier_keycodes_.insert(static_cast<unsigned int>(keycode));
      if (!keysyms)
        continue;
      for (int j = 0; j < keysyms_per_keycode; ++j) {
        // The table starts at min_keycode, not at 0. With min_keycode 8 and 7 keysyms per key, key
        // code 133 takes entries (133 - 8) * 7 = 875 to 881.
        const KeySym keysym = keysyms[(keycode - min_keycode) * keysyms_per_keycode + j];
        // Any column counts, so a key with Alt in one and Meta in another is listed under Meta. A
        // code may be listed twice, which changes nothing for a test of whether any is pressed.
        if (keysym == XK_Meta_L || keysym == XK_Meta_R)
          meta_keycodes_.push_back(keycode);
        else if (keysym == XK_Super_L || keysym == XK_Super_R)
          super_keycodes_.push_back(keycode);
        else if (keysym == XK_Hyper_L || keysym == XK_Hyper_R)
          hyper_keycodes_.push_back(keycode);
      }
    }
  }
  if (keysyms)
    XFree(keysyms);
  if (modifier_map)
    XFreeModifiermap(modifier_map);
}

void ClientImeHandlerGtk::SetContextClientWindow(GdkWindow* window) {
  // The reference held on the old window keeps its address from being reused, so equal pointers
  // mean the same window.
  if (window == gdk_last_set_client_window_)
    return;
  gtk_im_context_set_client_window(gtk_context_, window);
  if (window)
    g_object_ref(window);
  if (gdk_last_set_client_window_)
    g_object_unref(gdk_last_set_client_window_);
  gdk_last_set_client_window_ = window;
}

// GTK passes the emitting context first and the user data last; of these signals only commit has
// an argument between. The parameters must keep that order, as G_CALLBACK casts their types away.
void OnCommitThunk(GtkIMContext* context, gchar* text, ClientImeHandlerGtk* handler) {
  handler->OnCommit(context, text);
}

void OnPreeditChangedThunk(GtkIMContext* context, ClientImeHandlerGtk* handler) {
  handler->OnPreeditChanged(context);
}

void OnPreeditEndThunk(GtkIMContext* context, ClientImeHandlerGtk* handler) {
  handler->OnPreeditEnd(context);
}

void OnPreeditStartThunk(GtkIMContext* context, ClientImeHandlerGtk* handler) {
  handler->OnPreeditStart(context);
}

}  // namespace client
