// The input-method handler where GDK has no display: what cannot be translated is logged and left to the
// runtime, and nothing runs before the context exists.
// Before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <glib.h>

#include <string>
#include <vector>

#include "cefclient/browser/client_ime_handler_gtk.h"
#include "cefclient/cef_custom/tests/test_support.h"

namespace {

using cef_custom_test::LogCapture;

// Drives ClientImeHandlerGtk without ever giving it a context: no test here calls
// OnContextCreated. One test sends events that cannot be translated through OnDispatchKeyEvent and
// compares the result and the log lines in order. Another calls the focus, reset and signal
// methods and counts GTK's log messages, which CountGlibMessage adds up in g_glib_messages. The
// last checks the bit lookup of the static IsAnyOfKeycodesPressed on a hand-made key vector.
TEST(ClientImeHandlerGtkNoDisplayTest, UntranslatableKeysAreLoggedAndNotConsumed) {
  XEvent unknown_display_event{};
  unknown_display_event.xkey.type = KeyPress;
  unknown_display_event.xkey.display = reinterpret_cast<Display*>(&unknown_display_event);  // no GDK display's
  unknown_display_event.xkey.keycode = 38;
  struct Case {
    const char* name;
    XEvent* event;
    std::vector<std::string> lines;
  } cases[] = {
      {"null event",
       nullptr,
       {"ClientImeHandlerGtk::GdkEventFromNativeEvent() !native_event.",
        "Cannot translate a XKeyEvent to a GdkEvent."}},
      {"unknown display, no default display",
       &unknown_display_event,
       {"Cannot get a GdkDisplay for a key event.", "Cannot translate a XKeyEvent to a GdkEvent."}},
  };
  for (const Case& c : cases) {
    LogCapture capture;
    CefRefPtr<client::ClientImeHandlerGtk> handler = new client::ClientImeHandlerGtk;
    EXPECT_FALSE(handler->OnDispatchKeyEvent(CefKeyEvent(), c.event)) << c.name;
    EXPECT_EQ(c.lines, LogCapture::Take()) << c.name;
  }
}

int g_glib_messages = 0;

void CountGlibMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {
  ++g_glib_messages;
}

TEST(ClientImeHandlerGtkNoDisplayTest, FocusBlurResetAndSignalsBeforeTheContextDoNothing) {
  const guint handler_id =
      g_log_set_handler("Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                        &CountGlibMessage, nullptr);
  g_glib_messages = 0;
  CefRefPtr<client::ClientImeHandlerGtk> handler = new client::ClientImeHandlerGtk;
  handler->OnFocus();
  handler->OnBlur();
  handler->OnReset();
  handler->OnCommit(nullptr, "x");
  handler->OnPreeditStart(nullptr);
  handler->OnPreeditEnd(nullptr);
  // The handler is released while the GLib log handler is still installed, so a GTK warning from
  // its destruction would be counted too.
  handler = nullptr;
  EXPECT_EQ(0, g_glib_messages);
  g_log_remove_handler("Gtk", handler_id);
}

TEST(ClientImeHandlerGtkNoDisplayTest, PressedKeysAreReadFromTheirBitInTheKeymapVector) {
  char keybits[32] = {};
  // Eight key codes to a byte, lowest bit first: 133 / 8 is byte 16 and 133 % 8 is bit 5, so the
  // byte becomes 0x20.
  keybits[133 / 8] = 1 << (133 % 8);  // key code 133 down
  keybits[0] = 1;                     // key code 0 down
  struct Case {
    std::vector<int> keycodes;
    // Exclusive upper bound for key codes: 133 is found with 256 but not with 133. Codes below 0
    // or at or above the bound count as not pressed, and one pressed code in the list is enough.
    int num_keys;
    bool pressed;
  } cases[] = {
      {{133}, 256, true},  {{132, 134}, 256, false},     {{50, 133}, 256, true}, {{0}, 256, true},
      {{133}, 133, false}, {{-1, 256, 300}, 256, false}, {{}, 256, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.pressed, client::ClientImeHandlerGtk::IsAnyOfKeycodesPressed(c.keycodes, keybits, c.num_keys))
        << ::testing::PrintToString(c.keycodes) << " of " << c.num_keys;
  }
}

}  // namespace
