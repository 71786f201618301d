// The GDK event hook on Xvfb: key events of GDK's queue go to the runtime as X key events, and GTK still
// handles every event as before.
#include "cefclient/browser/gtk_event_loop_x11.h"

// Before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "include/cef_xkey_event.h"
#include "platform/cef/testing/cef_x11_testing.h"
#include "platform/cef/testing/xvfb_environment.h"

namespace {

// Checks that GtkEventLoopX11 passes key events of GDK's queue to the runtime while GTK goes on
// handling them. Put places a made-up GdkEvent for widget_ in the queue; PumpGdkUntil then runs
// the loop, TakeDispatchedXKeyEvents yields what the runtime was given, and the signal counters
// show what GTK delivered. The hook has to be in place before the events are pumped, and it is one
// object for the whole process, so SetUp only asks for it.
gboolean CountSignal(GtkWidget*, GdkEvent*, gpointer count) {
  ++*static_cast<int*>(count);
  // TRUE ends the signal here. For delete-event that keeps GTK from destroying the widget, which
  // TearDown still has to do.
  return TRUE;
}

class GtkEventLoopX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    hook_ = client::browser::GtkEventLoopX11::EnsureInstance();
    widget_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_signal_connect(widget_, "key-press-event", G_CALLBACK(CountSignal), &key_signals_);
    g_signal_connect(widget_, "key-release-event", G_CALLBACK(CountSignal), &key_signals_);
    g_signal_connect(widget_, "delete-event", G_CALLBACK(CountSignal), &delete_signals_);
    gtk_widget_show(widget_);
    cef_testing::PumpGdkUntil([] { return true; });
    // Empties the record, so a test counts just the key events it puts itself.
    cef_testing::TakeDispatchedXKeyEvents();
  }
  void TearDown() override { gtk_widget_destroy(widget_); }

  // Puts an event of `type` for the widget's window into GDK's queue, as an input method does.
  void Put(GdkEventType type, guint8 group) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference to the window, so the event needs one of its own.
    event->any.window = GDK_WINDOW(g_object_ref(widget_->window));
    // GdkEvent is a union: the key fields may be written only for key events.
    if (type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE) {
      event->key.send_event = TRUE;
      event->key.time = 4242;
      event->key.state = GDK_SHIFT_MASK | GDK_CONTROL_MASK;
      event->key.keyval = GDK_KEY_e;
      event->key.hardware_keycode = 26;
      event->key.group = group;
    }
    // GDK queues a copy, so this one is freed here.
    gdk_event_put(event);
    gdk_event_free(event);
  }

  client::browser::GtkEventLoopX11* hook_ = nullptr;
  GtkWidget* widget_ = nullptr;
  int key_signals_ = 0;
  int delete_signals_ = 0;
};

TEST_F(GtkEventLoopX11Test, OneHookPerProcess) {
  EXPECT_EQ(hook_, client::browser::GtkEventLoopX11::EnsureInstance());
}

TEST_F(GtkEventLoopX11Test, QueuedKeyEventsReachTheRuntimeAsXKeyEventsWithTheirGroup) {
  struct Case {
    GdkEventType type;
    guint8 group;
    int x_type;
    // The group goes into bits 13 and 14 of the X state: 1 gives 0x2000 and 3 gives 0x6000. Group
    // 4 does not fit in two bits and must leave them clear.
    unsigned int group_bits;
  } cases[] = {{GDK_KEY_PRESS, 0, KeyPress, 0},
               {GDK_KEY_RELEASE, 1, KeyRelease, 0x2000},
               {GDK_KEY_PRESS, 2, KeyPress, 0x4000},
               {GDK_KEY_RELEASE, 3, KeyRelease, 0x6000},
               {GDK_KEY_RELEASE, 4, KeyRelease, 0}};
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  for (const Case& c : cases) {
    Put(c.type, c.group);
    std::vector<CefRefPtr<CefXKeyEvent>> dispatched;
    // Taking the events removes them from the record, so they are collected here across passes of
    // the loop.
    ASSERT_TRUE(cef_testing::PumpGdkUntil([&dispatched] {
      for (auto& event : cef_testing::TakeDispatchedXKeyEvents())
        dispatched.push_back(event);
      return !dispatched.empty();
    }));
    ASSERT_EQ(1u, dispatched.size());
    CefRefPtr<CefXKeyEvent> x = dispatched[0];
    const std::string name = "group " + std::to_string(c.group);
    EXPECT_EQ(c.x_type, x->GetType()) << name;
    EXPECT_EQ(static_cast<unsigned int>(ShiftMask | ControlMask) | c.group_bits, x->GetState()) << name;
    EXPECT_EQ(26u, x->GetKeycode());
    EXPECT_EQ(4242u, x->GetTime());
    EXPECT_TRUE(x->GetSendEvent());
    EXPECT_TRUE(x->GetSameScreen());
    EXPECT_EQ(cef_get_xdisplay(), x->GetDisplay());
    EXPECT_EQ(display, x->GetDisplay());
    EXPECT_EQ(gdk_x11_drawable_get_xid(widget_->window), x->GetWindow());
    EXPECT_EQ(DefaultRootWindow(display), x->GetRoot());
    // GdkEventKey has no serial, subwindow or pointer position, so these fields must arrive as
    // zero.
    EXPECT_EQ(0u, x->GetSerial());
    EXPECT_EQ(0u, x->GetSubwindow());
    EXPECT_EQ(0, x->GetX());
    EXPECT_EQ(0, x->GetY());
    EXPECT_EQ(0, x->GetXRoot());
    EXPECT_EQ(0, x->GetYRoot());
  }
}

TEST_F(GtkEventLoopX11Test, GtkStillHandlesKeyAndOtherEvents) {
  Put(GDK_KEY_PRESS, 0);
  Put(GDK_KEY_RELEASE, 0);
  Put(GDK_DELETE, 0);
  EXPECT_TRUE(cef_testing::PumpGdkUntil([this] { return key_signals_ == 2 && delete_signals_ == 1; }));
  EXPECT_EQ(2u, cef_testing::TakeDispatchedXKeyEvents().size()) << "the delete event is not a key";
}

}  // namespace
