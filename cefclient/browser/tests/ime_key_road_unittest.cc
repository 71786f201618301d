// The raw-key road of a browser window with the client's input-method handler: XTest keys on the runtime's
// child window go to the GTK context first, and only the keys it leaves reach the client's pre-key handler.
// Before Xlib, whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "cefclient/browser/client_ime_handler_gtk.h"
#include "cefclient/browser/tests/x11_key_test_support.h"
#include "include/cef_app.h"
#include "include/cef_client.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/testing/cef_x11_testing.h"
#include "platform/cef/testing/xvfb_environment.h"

namespace {

// As the browser-process application does: a new handler for every browser.
class GtkImeApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  CefRefPtr<CefImeHandler> GetImeHandler() override { return new client::ClientImeHandlerGtk; }

 private:
  IMPLEMENT_REFCOUNTING(GtkImeApp);
};

class PreKeyClient : public CefClient, public CefKeyboardHandler {
 public:
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                     bool* is_keyboard_shortcut) override {
    keys.push_back(std::to_string(event.type) + " " + std::to_string(event.windows_key_code) + " x" +
                   std::to_string(os_event->type) + " " + std::to_string(os_event->xkey.window == window));
    return false;
  }

  unsigned long window = 0;
  std::vector<std::string> keys;

 private:
  IMPLEMENT_REFCOUNTING(PreKeyClient);
};

TEST(ImeKeyRoadTest, KeysTheInputMethodConsumesNeverReachThePreKeyHandler) {
  setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);  // the multi-context follows it
  char* argv[] = {const_cast<char*>("/opt/app/run"), nullptr};
  ASSERT_TRUE(CefInitialize(CefMainArgs(1, argv), CefSettings(), new GtkImeApp, nullptr));
  const unsigned long top = cef_testing::CreateTopLevelWindow(300, 200);
  CefRefPtr<PreKeyClient> client = new PreKeyClient;
  CefWindowInfo info;
  info.SetAsChild(top, CefRect(0, 0, 300, 200));
  CefRefPtr<CefBrowser> browser =
      CefBrowserHost::CreateBrowserSync(info, client.get(), "about:blank", CefBrowserSettings(), nullptr, nullptr);
  ASSERT_TRUE(browser);
  client->window = browser->GetHost()->GetWindowHandle();
  cef_testing::FocusWindow(client->window);

  // F5 has no text: the context leaves it. A letter's press is text the context commits itself.
  for (KeySym keysym : {XK_F5, XK_a}) {
    cef_testing::FakeKey(keysym, true);
    cef_testing::FakeKey(keysym, false);
  }
  EXPECT_TRUE(cef_testing::PumpGdkUntil([&client] { return client->keys.size() >= 3; }));

  const std::string down = std::to_string(KEYEVENT_RAWKEYDOWN);
  const std::string up = std::to_string(KEYEVENT_KEYUP);
  const std::string press = " x" + std::to_string(KeyPress) + " 1";
  const std::string release = " x" + std::to_string(KeyRelease) + " 1";
  EXPECT_EQ((std::vector<std::string>{down + " 116" + press, up + " 116" + release, up + " 65" + release}),
            client->keys);
  EXPECT_EQ(std::vector<std::string>{"Commit a"}, cef_testing::TakeImeEvents(browser));

  browser->GetHost()->TryCloseBrowser();
  browser = nullptr;
  CefShutdown();
  XDestroyWindow(ime_test::GdkXDisplay(), top);
  unsetenv("GTK_IM_MODULE");
}

}  // namespace
