// Browsers made as children where no X window can be made: a made-up window id, and no input method.
#include <gtest/gtest.h>

#include "include/cef_app.h"
#include "platform/cef/testing/cef_x11_testing.h"
#include "platform/cef/tests/browser_test_support.h"

namespace {

// Counts the requests for an input-method handler, so the test can show that none was made.
class CountingApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  CefRefPtr<CefImeHandler> GetImeHandler() override {
    ++asked;
    return nullptr;
  }
  int asked = 0;

 private:
  IMPLEMENT_REFCOUNTING(CountingApp);
};

TEST(X11NoDisplayTest, ChildOfAParentNoServerKnowsGetsAMadeUpWindowId) {
  char* argv[] = {const_cast<char*>("/opt/app/run"), nullptr};
  CefRefPtr<CountingApp> app = new CountingApp;
  ASSERT_TRUE(CefInitialize(CefMainArgs(1, argv), CefSettings(), app.get(), nullptr));
  cef_test_support::EventLog log;
  CefRefPtr<cef_test_support::RecordingClient> client = new cef_test_support::RecordingClient(&log);

  // A non-zero parent that names no real window must still give a child a window id; a zero parent
  // gives none.
  struct Case {
    CefWindowHandle parent;
    bool has_window;
  } cases[] = {{0x12345, true}, {0, false}};
  for (const Case& c : cases) {
    CefWindowInfo info;
    info.SetAsChild(c.parent, CefRect(0, 0, 100, 100));
    CefRefPtr<CefBrowser> browser =
        CefBrowserHost::CreateBrowserSync(info, client.get(), "", CefBrowserSettings(), nullptr, nullptr);
    ASSERT_TRUE(browser);
    const CefWindowHandle handle = browser->GetHost()->GetWindowHandle();
    // X resource ids keep their top three bits clear, so a real id such as 0x400001 masks to 0,
    // while a made-up one must have all three set.
    if (c.has_window)
      EXPECT_EQ(0xE0000000UL, handle & 0xE0000000UL) << "an id an X server never hands out";
    else
      EXPECT_EQ(0u, handle);
    EXPECT_FALSE(cef_testing::GetImeHandler(browser));
    browser->GetHost()->TryCloseBrowser();
  }
  EXPECT_EQ(0, app->asked);
  // CEF wants browser references gone before CefShutdown. The local ones ended with each turn of
  // the loop; this drops the client's.
  client->browser = nullptr;
  CefShutdown();
}

}  // namespace
