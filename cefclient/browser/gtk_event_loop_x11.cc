/*
 * Takes the place of GTK's own handler on GDK's event queue, copies key presses and releases into
 * X key events for the runtime, and then lets GTK dispatch as before.
 */
#include "cefclient/browser/gtk_event_loop_x11.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "include/cef_xkey_event.h"

namespace client {
namespace browser {

namespace {

// Gives gtk_main_do_event the two-argument form that GDK's handler needs.
void GtkMainDoEvent(GdkEvent* event, gpointer data) {
  gtk_main_do_event(event);
}

}  // namespace

GtkEventLoopX11* GtkEventLoopX11::EnsureInstance() {
  static GtkEventLoopX11* instance = new GtkEventLoopX11;  // lives as long as the process
  return instance;
}

GtkEventLoopX11::GtkEventLoopX11() {
  gdk_event_handler_set(&GtkEventLoopX11::DispatchGdkEvent, nullptr, nullptr);
}

GtkEventLoopX11::~GtkEventLoopX11() {
  gdk_event_handler_set(&GtkMainDoEvent, nullptr, nullptr);
}

// The GDK group is folded into the X state: group 1 sets 0x2000 and group 2 sets 0x4000, while the
// mask drops anything above 3.
void GtkEventLoopX11::ProcessGdkEventKey(const GdkEventKey& gdk_event_key) {
  CefRefPtr<CefXKeyEvent> event = CefXKeyEventCreate();
  event->SetType(gdk_event_key.type == GDK_KEY_PRESS ? KeyPress : KeyRelease);
  event->SetSendEvent(gdk_event_key.send_event != 0);
  XDisplay* display = cef_get_xdisplay();
  event->SetDisplay(display);
  event->SetWindow(gdk_x11_drawable_get_xid(gdk_event_key.window));
  event->SetRoot(DefaultRootWindow(display));
  event->SetTime(gdk_event_key.time);
  event->SetKeycode(gdk_event_key.hardware_keycode);
  event->SetSameScreen(true);
  // X keeps the keyboard group in bits 13 and 14 of the state.
  event->SetState(gdk_event_key.state | ((static_cast<unsigned int>(gdk_event_key.group) << 13) & 0x6000));
  CefDispatchXKeyEvent(event);
}

void GtkEventLoopX11::DispatchGdkEvent(GdkEvent* event, gpointer data) {
  if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE)
    ProcessGdkEventKey(event->key);
  // Key events need this too: without it GTK's widgets would get none.
  gtk_main_do_event(event);
}

}  // namespace browser
}  // namespace client
