// The X11 side of the browser model on Xvfb: real child windows, the input-method handler asked per browser,
// and the raw-key road of XTest keys (input method first, then the client's keyboard handler).
// Before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_client.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_x11_testing.h"
#include "platform/cef/testing/xvfb_environment.h"

namespace {

// gtest takes ownership of the environment and sets it up once before the first test, so nothing
// here deletes it. The constant exists only to make the registration run during static
// initialisation, ahead of RUN_ALL_TESTS.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

// Prints an id the way xwininfo does, in lower case and without padding, because the text is both
// passed to the tool and searched for in its output: 4194305 becomes "0x400001".
std::string Hex(unsigned long id) {
  char text[32];
  snprintf(text, sizeof(text), "0x%lx", id);
  return text;
}

// Shares GDK's own connection, so requests made here keep their order with GDK's. It needs GDK to
// have opened its default display.
Display* XDisplayOfGdk() {
  return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

// Consumes the keys whose key codes it is given; a consumed press commits a fixed text.
class ScriptedIme : public CefImeHandler {
 public:
  explicit ScriptedIme(std::vector<unsigned int> consumed) : consumed_(std::move(consumed)) {}

  // Keeps the callback, since the commit for a consumed key goes through it later.
  void OnContextCreated(bool is_simple, CefRefPtr<CefImeCallback> callback) override {
    calls.push_back(std::string("OnContextCreated simple=") + (is_simple ? "1" : "0"));
    callback_ = callback;
  }
  bool OnDispatchKeyEvent(const CefKeyEvent& event, CefEventHandle os_event) override {
    // These are the server's key codes, not keysyms, so a test has to translate its keysyms before
    // filling the consumed list.
    const unsigned int keycode = os_event->xkey.keycode;
    calls.push_back("Key " + std::to_string(os_event->type) + " " + std::to_string(keycode));
    for (unsigned int consumed : consumed_) {
      if (consumed == keycode) {
        // Press and release of a consumed key are both swallowed, but only the press commits, so
        // one keystroke gives one text.
        if (os_event->type == KeyPress && callback_)
          callback_->Commit(CefString(u"\u4E2D"));
        return true;
      }
    }
    return false;
  }
  void OnSetCursorLocation(const CefRect& rect) override {}
  void OnSetSurroundingText(const CefString& text, const CefRange& range) override {}
  void OnReset() override {}
  void OnFocus() override {}
  void OnBlur() override {}

  std::vector<std::string> calls;

 private:
  const std::vector<unsigned int> consumed_;
  CefRefPtr<CefImeCallback> callback_;
  IMPLEMENT_REFCOUNTING(ScriptedIme);
};

class ImeApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  CefRefPtr<CefImeHandler> GetImeHandler() override {
    // The consumed list is copied at this moment: a change to it afterwards does not reach
    // handlers already made. Each call makes a new handler, and the list keeps a reference so a
    // test can read its calls.
    CefRefPtr<ScriptedIme> handler = new ScriptedIme(consumed);
    handlers.push_back(handler);
    return handler.get();
  }

  std::vector<unsigned int> consumed;
  std::vector<CefRefPtr<ScriptedIme>> handlers;

 private:
  IMPLEMENT_REFCOUNTING(ImeApp);
};

struct PreKey {
  cef_key_event_type_t type;
  int windows_key_code;
  unsigned int x_keycode;
  unsigned long x_window;
};

class KeyClient : public CefClient, public CefKeyboardHandler {
 public:
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                     bool* is_keyboard_shortcut) override {
    pre_keys.push_back({event.type, event.windows_key_code, os_event->xkey.keycode, os_event->xkey.window});
    // Returning false leaves the key unhandled; the handler only records.
    return false;
  }

  std::vector<PreKey> pre_keys;

 private:
  IMPLEMENT_REFCOUNTING(KeyClient);
};

// Global because gdk_event_handler_set takes a plain function, which cannot capture a test's
// state.
int g_gdk_key_events = 0;

void CountGdkKeys(GdkEvent* event, gpointer) {
  if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE)
    ++g_gdk_key_events;
  // Setting a GDK event handler displaces GTK's own, so events must be passed on or GTK would get
  // none.
  gtk_main_do_event(event);
}

class X11BrowserWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* argv[] = {const_cast<char*>("/opt/app/run"), nullptr};
    ASSERT_TRUE(CefInitialize(CefMainArgs(1, argv), CefSettings(), app_.get(), nullptr));
    parent_ = cef_testing::CreateTopLevelWindow(400, 300);
  }
  // The order matters. Browsers are closed and their references dropped, then the UI thread is
  // drained, and only then does CEF shut down. The parent goes last, because the X server destroys
  // child windows along with it. A browser that a test closed itself is still in the list and is
  // asked to close again.
  void TearDown() override {
    for (auto& browser : browsers_)
      browser->GetHost()->TryCloseBrowser();
    browsers_.clear();
    cef_testing::FlushThread(TID_UI);
    CefShutdown();
    XDestroyWindow(XDisplayOfGdk(), parent_);
    // XDestroyWindow is only queued by Xlib; XSync sends it and waits for the server. False keeps
    // pending events in the queue.
    XSync(XDisplayOfGdk(), False);
  }

  // A parent of 0 asks for a browser without a window. Browsers that were made are kept for
  // TearDown; a failed creation returns null, so callers assert on the result.
  CefRefPtr<CefBrowser> CreateChild(const CefRect& rect, unsigned long parent) {
    CefWindowInfo info;
    info.SetAsChild(parent, rect);
    CefRefPtr<CefBrowser> browser =
        CefBrowserHost::CreateBrowserSync(info, client_.get(), "about:blank", CefBrowserSettings(), nullptr, nullptr);
    if (browser)
      browsers_.push_back(browser);
    return browser;
  }

  CefRefPtr<ImeApp> app_ = new ImeApp;
  CefRefPtr<KeyClient> client_ = new KeyClient;
  unsigned long parent_ = 0;
  std::vector<CefRefPtr<CefBrowser>> browsers_;
};

TEST_F(X11BrowserWindowTest, ChildWindowIsMappedInItsParentUntilTheClose) {
  CefRefPtr<CefBrowser> browser = CreateChild(CefRect(10, 20, 300, 200), parent_);
  ASSERT_TRUE(browser);
  const unsigned long window = browser->GetHost()->GetWindowHandle();
  ASSERT_NE(0u, window);

  // xwininfo is a separate X client, so it reports the server's state rather than what the browser
  // model believes. The redirect brings its error text into the output as well.
  const std::string info = cef_testing::CommandOutput("xwininfo -id " + Hex(window) + " 2>&1");
  EXPECT_NE(std::string::npos, info.find("Relative upper-left X:  10")) << info;
  EXPECT_NE(std::string::npos, info.find("Relative upper-left Y:  20")) << info;
  EXPECT_NE(std::string::npos, info.find("Width: 300")) << info;
  EXPECT_NE(std::string::npos, info.find("Height: 200")) << info;
  EXPECT_NE(std::string::npos, info.find("Map State: IsViewable")) << info;
  // Only direct children are listed, so finding the id proves the parentage and not just that the
  // window exists.
  EXPECT_NE(std::string::npos, cef_testing::CommandOutput("xwininfo -children -id " + Hex(parent_)).find(Hex(window)));

  browser->GetHost()->TryCloseBrowser();
  // Nothing is pumped between the close and this check: the window must be gone from the server
  // when TryCloseBrowser returns.
  EXPECT_NE(std::string::npos,
            cef_testing::CommandOutput("xwininfo -id " + Hex(window) + " 2>&1").find("No such window"));
}

TEST_F(X11BrowserWindowTest, EachWindowedBrowserGetsItsOwnInputMethodContext) {
  CefRefPtr<CefBrowser> first = CreateChild(CefRect(0, 0, 100, 100), parent_);
  CefRefPtr<CefBrowser> second = CreateChild(CefRect(100, 0, 100, 100), parent_);
  CefRefPtr<CefBrowser> windowless = CreateChild(CefRect(0, 0, 100, 100), 0);
  ASSERT_TRUE(first && second && windowless);

  // Three browsers but two handlers: the windowless one must not cause a request. The handlers
  // stand in the order the browsers were created.
  ASSERT_EQ(2u, app_->handlers.size());
  // Comparing the whole list also rules out a second context for the same handler.
  for (const auto& handler : app_->handlers)
    EXPECT_EQ(std::vector<std::string>{"OnContextCreated simple=0"}, handler->calls);
  EXPECT_EQ(app_->handlers[0].get(), cef_testing::GetImeHandler(first).get());
  EXPECT_EQ(app_->handlers[1].get(), cef_testing::GetImeHandler(second).get());
  EXPECT_FALSE(cef_testing::GetImeHandler(windowless));
  EXPECT_EQ(0u, windowless->GetHost()->GetWindowHandle());
}

TEST_F(X11BrowserWindowTest, OnlyKeysTheInputMethodLeavesReachThePreKeyHandler) {
  Display* display = XDisplayOfGdk();
  // Key codes depend on the server's keyboard map, so they are looked up rather than written down.
  const unsigned int key_a = XKeysymToKeycode(display, XK_a);
  const unsigned int key_b = XKeysymToKeycode(display, XK_b);
  // Must come before CreateChild, because the handler copies the list when it is asked for.
  app_->consumed = {key_b};
  CefRefPtr<CefBrowser> browser = CreateChild(CefRect(0, 0, 200, 100), parent_);
  ASSERT_TRUE(browser);
  const unsigned long window = browser->GetHost()->GetWindowHandle();
  // A GDK wrapper of the window, as the input method makes one: GDK must still not see the keys.
  GdkWindow* wrapper = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), window);
  g_gdk_key_events = 0;
  gdk_event_handler_set(&CountGdkKeys, nullptr, nullptr);
  // Faked keys go where the input focus is, so the window needs it before the first key.
  cef_testing::FocusWindow(window);

  for (KeySym keysym : {XK_a, XK_b}) {
    cef_testing::FakeKey(keysym, true);
    cef_testing::FakeKey(keysym, false);
  }
  ASSERT_EQ(1u, app_->handlers.size());
  ScriptedIme* ime = app_->handlers[0].get();
  // Five calls are one OnContextCreated plus a press and a release for each of two keys. They
  // arrive through GDK's loop, which has to be pumped.
  EXPECT_TRUE(cef_testing::PumpGdkUntil([ime] { return ime->calls.size() >= 5; }));

  const std::string press = std::to_string(KeyPress);
  const std::string release = std::to_string(KeyRelease);
  // KeyPress is 2 and KeyRelease is 3, so with "a" on key code 38 its entries read "Key 2 38" and
  // "Key 3 38". The exact match also shows that no event was offered twice.
  EXPECT_EQ((std::vector<std::string>{"OnContextCreated simple=0", "Key " + press + " " + std::to_string(key_a),
                                      "Key " + release + " " + std::to_string(key_a),
                                      "Key " + press + " " + std::to_string(key_b),
                                      "Key " + release + " " + std::to_string(key_b)}),
            ime->calls);
  // Both events of "b" were consumed, which leaves the press and release of "a", in that order.
  ASSERT_EQ(2u, client_->pre_keys.size());
  const cef_key_event_type_t types[] = {KEYEVENT_RAWKEYDOWN, KEYEVENT_KEYUP};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(types[i], client_->pre_keys[i].type);
    // The Windows key code names the key, not the character: it is 'A' (65) although no Shift was
    // held.
    EXPECT_EQ('A', client_->pre_keys[i].windows_key_code);
    EXPECT_EQ(key_a, client_->pre_keys[i].x_keycode);
    EXPECT_EQ(window, client_->pre_keys[i].x_window);
  }
  // The UTF-8 bytes of U+4E2D, once only, from the press of "b".
  EXPECT_EQ(std::vector<std::string>{"Commit \xE4\xB8\xAD"}, cef_testing::TakeImeEvents(browser));
  EXPECT_EQ(0, g_gdk_key_events);

  // The handler is process-wide, so GTK's dispatch is put back for whatever runs next.
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  g_object_unref(wrapper);
}

}  // namespace
