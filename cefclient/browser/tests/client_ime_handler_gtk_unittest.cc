// The input-method handler on Xvfb with real GTK contexts, GDK windows and XTest keys.
#include "cefclient/browser/client_ime_handler_gtk.h"

// Before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "cefclient/browser/tests/x11_key_test_support.h"
#include "cefclient/cef_custom/tests/test_support.h"
#include "platform/cef/testing/cef_x11_testing.h"
#include "platform/cef/testing/xvfb_environment.h"

namespace {

// Runs ClientImeHandlerGtk against real GTK contexts and X windows. MakeHandler gives a handler
// its context and the fixture's callback_; KeyWindow.Key then yields a real X event, which goes to
// OnDispatchKeyEvent or GdkEventFromNativeEvent, and the test reads the outcome from callback_,
// the returned GdkEvent or the log. Three GTK functions are defined here as well, so that calls to
// them are noted in the globals below and forwarded. Those globals and the X server's keyboard
// state outlive a test, so tests clear the lists before they use them and put the keyboard back.
std::vector<GdkWindow*> g_client_windows_set;
std::vector<std::vector<int>> g_cursor_locations;
GtkIMContext* g_last_simple_context = nullptr;

}  // namespace

// Record the handler's calls: this program's definitions come before GTK's, which they forward to.
extern "C" void gtk_im_context_set_client_window(GtkIMContext* context, GdkWindow* window) {
  g_client_windows_set.push_back(window);
  using Function = void (*)(GtkIMContext*, GdkWindow*);
  // RTLD_NEXT finds the definition after this program's own in the search order; a plain call by
  // name would come back here and recurse without end. The static keeps the pointer, so the lookup
  // runs once.
  static Function gtk_function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "gtk_im_context_set_client_window"));
  gtk_function(context, window);
}

extern "C" GtkIMContext* gtk_im_context_simple_new() {
  using Function = GtkIMContext* (*)();
  static Function gtk_function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "gtk_im_context_simple_new"));
  // Kept without a reference, so it is valid just as long as the context's owner holds it. Each
  // call overwrites it, also a call from a test, so a test that makes a second context has to save
  // the first pointer before.
  g_last_simple_context = gtk_function();
  return g_last_simple_context;
}

extern "C" void gtk_im_context_set_cursor_location(GtkIMContext* context, const GdkRectangle* area) {
  g_cursor_locations.push_back({area->x, area->y, area->width, area->height});
  using Function = void (*)(GtkIMContext*, const GdkRectangle*);
  static Function gtk_function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "gtk_im_context_set_cursor_location"));
  gtk_function(context, area);
}

namespace {

using ime_test::GdkXDisplay;
using ime_test::KeyWindow;

// One Xvfb for the whole test program.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

// Gives each test its own top-level window and callback recorder. The recorder starts empty since
// GoogleTest builds a new fixture for every test, while the X server is shared by them all.
class ClientImeHandlerGtkTest : public ::testing::Test {
 protected:
  void SetUp() override { top_ = cef_testing::CreateTopLevelWindow(400, 200); }
  void TearDown() override {
    XDestroyWindow(GdkXDisplay(), top_);
    // Xlib buffers the destroy request; the sync has the server carry it out before the next test
    // makes its windows.
    XSync(GdkXDisplay(), False);
  }

  // A handler with a context of the given kind, as the runtime prepares it.
  CefRefPtr<client::ClientImeHandlerGtk> MakeHandler(bool is_simple) {
    CefRefPtr<client::ClientImeHandlerGtk> handler = new client::ClientImeHandlerGtk;
    handler->OnContextCreated(is_simple, callback_.get());
    return handler;
  }

  Window top_ = 0;
  CefRefPtr<cef_testing::RecordingImeCallback> callback_ = new cef_testing::RecordingImeCallback;
};

// Types Ctrl+Shift+U, the hex digits 4, e, 2, d and a space, GTK's way to enter a code point. The
// result is U+4E2D, whose UTF-8 bytes are E4 B8 AD, and it must be committed exactly once.
TEST_F(ClientImeHandlerGtkTest, SimpleContextComposesAHexCodePoint) {
  CefRefPtr<client::ClientImeHandlerGtk> handler = MakeHandler(true);
  KeyWindow window(top_, 0);
  struct Step {
    KeySym keysym;
    bool press;
  } steps[] = {{XK_Control_L, true}, {XK_Shift_L, true},    {XK_u, true},     {XK_u, false},
               {XK_Shift_L, false},  {XK_Control_L, false}, {XK_4, true},     {XK_4, false},
               {XK_e, true},         {XK_e, false},         {XK_2, true},     {XK_2, false},
               {XK_d, true},         {XK_d, false},         {XK_space, true}, {XK_space, false}};
  for (const Step& step : steps) {
    XEvent event = window.Key(step.keysym, step.press);
    ASSERT_NE(0, event.type);
    const bool consumed = handler->OnDispatchKeyEvent(CefKeyEvent(), &event);
    if (step.press && step.keysym != XK_Control_L && step.keysym != XK_Shift_L) {
      EXPECT_TRUE(consumed) << "press of " << XKeysymToString(step.keysym);
    }
  }
  // GTK ends the composition around the commit; no "PreeditChanged": the composition text is never passed on.
  const std::vector<std::string>& events = callback_->events;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ("PreeditStart", events.front());
  EXPECT_EQ("PreeditEnd", events.back());
  EXPECT_EQ(1, std::count(events.begin(), events.end(), "Commit \xE4\xB8\xAD")) << ::testing::PrintToString(events);
  for (const std::string& event : events)
    EXPECT_TRUE(event == "PreeditStart" || event == "PreeditEnd" || event == "Commit \xE4\xB8\xAD") << event;
}

// key code -> key symbol names, from `xmodmap -pke`.
std::map<int, std::vector<std::string>> XmodmapKeySymbols() {
  std::map<int, std::vector<std::string>> symbols;
  std::istringstream lines(cef_testing::CommandOutput("xmodmap -pke"));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string keycode_word, equals, name;
    int keycode = 0;
    // A line such as "keycode 38 = a A" splits into the word, the number, the equals sign and then
    // the names. A key code with no names gets no entry in the map, so the caller has to look it
    // up with find.
    if (!(words >> keycode_word >> keycode >> equals) || keycode_word != "keycode")
      continue;
    while (words >> name)
      symbols[keycode].push_back(name);
  }
  return symbols;
}

TEST_F(ClientImeHandlerGtkTest, SignalsOfItsContextReachTheCallbackExceptPreeditChanges) {
  CefRefPtr<client::ClientImeHandlerGtk> handler = MakeHandler(true);
  GtkIMContext* context = g_last_simple_context;
  ASSERT_TRUE(context);
  g_signal_emit_by_name(context, "preedit-start");
  g_signal_emit_by_name(context, "preedit-changed");
  g_signal_emit_by_name(context, "commit", "\xC3\xA9t\xC3\xA9");
  // A commit with a null string must arrive as an empty one, the "Commit " entry expected below.
  g_signal_emit_by_name(context, "commit", nullptr);
  g_signal_emit_by_name(context, "preedit-end");
  // A context that is not the handler's: calls that name it must leave no trace in
  // callback_->events.
  GtkIMContext* other = gtk_im_context_simple_new();
  handler->OnCommit(other, "x");
  handler->OnPreeditStart(other);
  handler->OnPreeditEnd(other);
  g_object_unref(other);

  EXPECT_EQ((std::vector<std::string>{"PreeditStart", "Commit \xC3\xA9t\xC3\xA9", "Commit ", "PreeditEnd"}),
            callback_->events);
}

TEST_F(ClientImeHandlerGtkTest, ModifierCacheMatchesTheServersModifierAndKeyboardMaps) {
  CefRefPtr<client::ClientImeHandlerGtk> handler = MakeHandler(true);

  // Every key code of `xmodmap -pm`, in the order of the modifier map, each looked up in `xmodmap -pke`.
  const std::string modifier_map = cef_testing::CommandOutput("xmodmap -pm");
  const std::map<int, std::vector<std::string>> symbols = XmodmapKeySymbols();
  std::unordered_set<unsigned int> modifiers;
  std::map<std::string, std::vector<int>> expected = {{"Meta", {}}, {"Super", {}}, {"Hyper", {}}};
  const std::regex keycode_pattern("\\((0x[0-9a-f]+)\\)");
  for (std::sregex_iterator it(modifier_map.begin(), modifier_map.end(), keycode_pattern), end; it != end; ++it) {
    // Base 16 lets stoi accept the 0x prefix: (0x32) in the map gives key code 50.
    const int keycode = std::stoi((*it)[1].str(), nullptr, 16);
    modifiers.insert(static_cast<unsigned int>(keycode));
    auto found = symbols.find(keycode);
    if (found == symbols.end())
      continue;
    for (const std::string& name : found->second) {
      // A key code is added once for every matching name, so one with Super_L in two columns is
      // listed twice. The comparison below is of vectors, so both order and repeats have to agree
      // with the handler's cache.
      for (auto& kind : expected) {
        if (name == kind.first + "_L" || name == kind.first + "_R")
          kind.second.push_back(keycode);
      }
    }
  }
  ASSERT_FALSE(modifiers.empty()) << modifier_map;
  EXPECT_FALSE(expected["Super"].empty()) << "Xvfb's keymap maps Super";

  EXPECT_EQ(modifiers, handler->modifier_keycodes_for_testing());
  EXPECT_EQ(expected["Meta"], handler->meta_keycodes_for_testing());
  EXPECT_EQ(expected["Super"], handler->super_keycodes_for_testing());
  EXPECT_EQ(expected["Hyper"], handler->hyper_keycodes_for_testing());
  for (unsigned int keycode : modifiers)
    EXPECT_TRUE(handler->IsKeycodeModifierKey(keycode)) << keycode;
  EXPECT_FALSE(handler->IsKeycodeModifierKey(XKeysymToKeycode(GdkXDisplay(), XK_a)));
}

// Holds one key at a time while the letter a is pressed and released, and compares the translated
// events. Super, Hyper and Meta each add one GDK bit to the X state; Shift adds none, as the X
// state carries it already, but turns the key value into A.
TEST_F(ClientImeHandlerGtkTest, HeldMetaSuperAndHyperKeysAddTheirGdkBits) {
  CefRefPtr<client::ClientImeHandlerGtk> handler = MakeHandler(true);
  KeyWindow window(top_, 0);
  struct Case {
    KeySym held;  // NoSymbol: none
    guint added;
  } cases[] = {{NoSymbol, 0},
               {XK_Shift_L, 0},
               {XK_Super_L, GDK_SUPER_MASK},
               {XK_Hyper_L, GDK_HYPER_MASK},
               {XK_Meta_L, GDK_META_MASK}};
  for (const Case& c : cases) {
    if (c.held != NoSymbol)
      window.Key(c.held, true);
    XEvent press = window.Key(XK_a, true);
    // Made while the modifier is still held, so the release must show the added bit as well as the
    // press.
    XEvent release = window.Key(XK_a, false);
    for (XEvent* x : {&press, &release}) {
      GdkEvent* event = handler->GdkEventFromNativeEvent(x);
      ASSERT_TRUE(event);
      EXPECT_EQ(x->type == KeyPress ? GDK_KEY_PRESS : GDK_KEY_RELEASE, event->type);
      EXPECT_EQ(x->xkey.state | c.added, event->key.state) << "held " << c.held;
      EXPECT_EQ(static_cast<guint>(c.held == XK_Shift_L ? XK_A : XK_a), event->key.keyval);
      EXPECT_EQ(x->xkey.keycode, event->key.hardware_keycode);
      EXPECT_EQ(0, event->key.group);
      EXPECT_FALSE(event->key.is_modifier);
      EXPECT_EQ(window.id(), gdk_x11_drawable_get_xid(event->key.window));
      gdk_event_free(event);
    }
    if (c.held != NoSymbol)
      window.Key(c.held, false);
  }
  // A modifier key itself is flagged as one.
  XEvent shift = window.Key(XK_Shift_L, true);
  window.Key(XK_Shift_L, false);
  GdkEvent* event = handler->GdkEventFromNativeEvent(&shift);
  ASSERT_TRUE(event);
  EXPECT_TRUE(event->key.is_modifier);
  gdk_event_free(event);
}

TEST_F(ClientImeHandlerGtkTest, KeyOfADisplayGdkDoesNotKnowTranslatesOnGdksDefaultDisplay) {
  CefRefPtr<client::ClientImeHandlerGtk> handler = MakeHandler(true);
  KeyWindow window(top_, 0);
  Display* other = XOpenDisplay(cef_testing::XvfbEnvironment::display_name().c_str());
  ASSERT_TRUE(other);
  ASSERT_FALSE(gdk_x11_lookup_xdisplay(other));
  XEvent press = window.Key(XK_e, true);
  window.Key(XK_e, false);
  // Only the connection changes. Window ids are valid across the whole server, so the default
  // display still finds the window.
  press.xkey.display = other;

  cef_custom_test::LogCapture capture;
  GdkEvent* event = handler->GdkEventFromNativeEvent(&press);
  ASSERT_TRUE(event);
  EXPECT_EQ(gdk_display_get_default(), gdk_drawable_get_display(event->key.window));
  EXPECT_EQ(window.id(), gdk_x11_drawable_get_xid(event->key.window));
  EXPECT_EQ(static_cast<guint>(XK_e), event->key.keyval);
  EXPECT_EQ(press.xkey.state, event->key.state);
  EXPECT_TRUE(cef_custom_test::LogCapture::Take().empty());
  gdk_event_free(event);
  XCloseDisplay(other);
}

TEST_F(ClientImeHandlerGtkTest, KeyOfAWindowThatIsGoneIsLoggedAndLeftToTheRuntime) {
  CefRefPtr<client::ClientImeHandlerGtk> handler = MakeHandler(true);
  XEvent press;
  {
    // The window lives only for this scope; its destructor destroys it and syncs, so the id in
    // press names nothing by the time the event is dispatched.
    KeyWindow window(top_, 0);
    press = window.Key(XK_e, true);
    window.Key(XK_e, false);
  }
  cef_custom_test::LogCapture capture;
  EXPECT_FALSE(handler->OnDispatchKeyEvent(CefKeyEvent(), &press));
  EXPECT_EQ((std::vector<std::string>{"Cannot get a GdkWindow for a key event.",
                                      "Cannot translate a XKeyEvent to a GdkEvent."}),
            cef_custom_test::LogCapture::Take());
  EXPECT_TRUE(callback_->events.empty());
}

TEST_F(ClientImeHandlerGtkTest, GroupIsTheFirstKeymapEntryOfTheKeysSymbol) {
  // setxkbmap prints nothing on success, and 2>&1 brings its errors into the output, so an empty
  // string means the layouts are set.
  ASSERT_EQ("", cef_testing::CommandOutput("setxkbmap -layout us,ru 2>&1"));
  GdkKeymap* keymap = gdk_keymap_get_default();
  // GDK learns of the new map from events, so they are pumped until its keymap has an entry for
  // Cyrillic_u. The entry array is freed on each try; g_free accepts null.
  ASSERT_TRUE(cef_testing::PumpGdkUntil([keymap] {
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    const bool second_group = gdk_keymap_get_entries_for_keyval(keymap, XK_Cyrillic_u, &keys, &n);
    g_free(keys);
    return second_group;
  })) << "GDK saw the new layouts";
  CefRefPtr<client::ClientImeHandlerGtk> handler = MakeHandler(true);
  KeyWindow window(top_, 0);

  struct Case {
    // Both cases press the same key, the one that gives e in the us layout. With group 1 locked it
    // gives Cyrillic_u, which is found in the ru group, so the expected group is 1.
    int locked_group;
    KeySym keysym;
    int group;
  } cases[] = {{0, XK_e, 0}, {1, XK_Cyrillic_u, 1}};
  for (const Case& c : cases) {
    XkbLockGroup(GdkXDisplay(), XkbUseCoreKbd, c.locked_group);
    XSync(GdkXDisplay(), False);
    XEvent press = window.Key(XK_e, true);
    window.Key(XK_e, false);
    GdkEvent* event = handler->GdkEventFromNativeEvent(&press);
    ASSERT_TRUE(event);
    EXPECT_EQ(static_cast<guint>(c.keysym), event->key.keyval) << "group " << c.locked_group;
    EXPECT_EQ(c.group, event->key.group) << "group " << c.locked_group;
    gdk_event_free(event);
  }
  // The server is shared by the whole program, so group and layout are put back for the tests that
  // follow.
  XkbLockGroup(GdkXDisplay(), XkbUseCoreKbd, 0);
  cef_testing::CommandOutput("setxkbmap -layout us");
}

TEST_F(ClientImeHandlerGtkTest, ClientWindowChangesOnlyWithTheKeysWindowAndReferencesBalance) {
  KeyWindow first(top_, 0);
  KeyWindow second(top_, 150);
  // Wrappers of our own, to read their reference counts.
  GdkWindow* first_wrapper = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), first.id());
  GdkWindow* second_wrapper = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), second.id());
  const guint first_refs = G_OBJECT(first_wrapper)->ref_count;
  const guint second_refs = G_OBJECT(second_wrapper)->ref_count;

  CefRefPtr<client::ClientImeHandlerGtk> handler = MakeHandler(false);
  g_client_windows_set.clear();
  // Ten key events on five window choices must give three calls: the repeats of first and second
  // add none, and the return to first adds the third.
  for (KeyWindow* window : {&first, &first, &second, &second, &first}) {
    XEvent press = window->Key(XK_F5, true);
    XEvent release = window->Key(XK_F5, false);
    handler->OnDispatchKeyEvent(CefKeyEvent(), &press);
    handler->OnDispatchKeyEvent(CefKeyEvent(), &release);
  }
  EXPECT_EQ((std::vector<GdkWindow*>{first_wrapper, second_wrapper, first_wrapper}), g_client_windows_set);
  EXPECT_EQ(first_refs + 1, G_OBJECT(first_wrapper)->ref_count) << "the handler's own, while set";
  EXPECT_EQ(second_refs, G_OBJECT(second_wrapper)->ref_count);

  // Destroying the handler must give up its reference to the current window. The counts are read
  // before the test drops its own references, since that may free the wrappers.
  handler = nullptr;
  EXPECT_EQ(first_refs, G_OBJECT(first_wrapper)->ref_count);
  EXPECT_EQ(second_refs, G_OBJECT(second_wrapper)->ref_count);
  g_object_unref(first_wrapper);
  g_object_unref(second_wrapper);
}

// The caret is given in root coordinates and must reach GTK relative to the origin of the key's
// window. With the window at x 150, a caret at 400 becomes 250, and one never set becomes -150
// with no size.
TEST_F(ClientImeHandlerGtkTest, CaretGoesToTheContextRelativeToTheKeysWindow) {
  CefRefPtr<client::ClientImeHandlerGtk> handler = MakeHandler(true);
  KeyWindow window(top_, 150);
  gint origin_x = 0;
  gint origin_y = 0;
  GdkWindow* wrapper = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), window.id());
  gdk_window_get_origin(wrapper, &origin_x, &origin_y);
  g_object_unref(wrapper);

  g_cursor_locations.clear();
  XEvent before = window.Key(XK_F5, true);
  window.Key(XK_F5, false);
  handler->OnDispatchKeyEvent(CefKeyEvent(), &before);
  handler->OnSetCursorLocation(CefRect(400, 90, 2, 18));
  XEvent after = window.Key(XK_F5, true);
  window.Key(XK_F5, false);
  handler->OnDispatchKeyEvent(CefKeyEvent(), &after);

  // Two dispatches give two entries: the caret set between them is kept and sent with the next
  // key, not at once.
  ASSERT_EQ(2u, g_cursor_locations.size());
  EXPECT_EQ((std::vector<int>{-origin_x, -origin_y, 0, 0}), g_cursor_locations[0]);
  EXPECT_EQ((std::vector<int>{400 - origin_x, 90 - origin_y, 2, 18}), g_cursor_locations[1]);
  EXPECT_EQ(150, origin_x);
}

}  // namespace
