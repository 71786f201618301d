// Pages come and go without leaving anything behind: every page widget hears its browser's end, the shadow
// contexts go with their pages, and the engine's processes and the memory come back to where they were. The
// pages of one site share a renderer, and a page widget that holds only a blank page starts none.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cef_jsapi/render/tests/page_bridge_test_support.h"
#include "platform/cef/testing/cef_v8_testing.h"
#include "platform/cef/webengine/tests/engine_processes.h"
// Last: it brings Xlib.
#include "platform/cef/webengine/tests/webengine_test_support.h"

namespace {

constexpr long kMiB = 1024;  // in kB, as /proc counts

struct Usage {
  int engine_processes = 0;  // live ones: a zombie is only a line in /proc until the engine reaps it
  int renderers = 0;         // of those
  long engine_kb = 0;
  long own_kb = 0;
};

long ResidentKb(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6));
  }
  return 0;
}

Usage Measure() {
  Usage usage;
  usage.own_kb = ResidentKb(std::to_string(getpid()));
  webengine_testing::ForEachEngineProcess([&usage](const std::string& pid, int parent) {
    ++usage.engine_processes;
    usage.engine_kb += ResidentKb(pid);
    if (parent != getpid())
      ++usage.renderers;
  });
  return usage;
}

class LifeSpanTest : public webengine_testing::WebEngineTest {
 protected:
  void SetUp() override {
    webengine_testing::WebEngineTest::SetUp();
    // The shadow contexts of a client's pages, with the bridge's router in them.
    jsapi_testing::RegisterTestSdk();
    cef_testing::SetRendererApp(new jsapi_testing::RouterRenderer());
  }
  std::map<std::string, std::string> Pages() override {
    return {{"Pages/life.html", "<!DOCTYPE html><html><head><title>life</title></head><body>life</body></html>"}};
  }

  // Waits until the page shows the test page.
  static bool ShowsLife(CefRefPtr<client_zell::ZVCefView> page) {
    std::string title;
    QMetaObject::Connection connection = QObject::connect(page.get(), &client_zell::ZVCefView::titleChanged,
                                                          [&title](const std::string& t) { title = t; });
    const bool shown = web_view_testing::Pump([&] { return title == "life"; });
    QObject::disconnect(connection);
    return shown;
  }

  // Opens a page widget, waits for its page, closes it; whether its browser's end reached it.
  bool OpenAndClose() {
    CefRefPtr<client_zell::ZVCefView> page = OpenPage(PageUrl("Pages/life.html"));
    bool ended = false;
    page->SetDestroyCallBack([&ended] { ended = true; });
    EXPECT_TRUE(ShowsLife(page));
    ClosePage(page);
    web_view_testing::Pump([&] { return ended; });
    return ended;
  }
};

TEST_F(LifeSpanTest, TwentyPagesLeaveNeitherContextsNorProcessesNorMemory) {
  // The first page starts the engine, whose own processes stay.
  ASSERT_TRUE(OpenAndClose());
  web_view_testing::Settle();
  const size_t contexts = cef_testing::LiveScriptContextCount();
  const Usage before = Measure();
  ASSERT_GT(before.engine_processes, 0);

  int ended = 0;
  for (int i = 0; i < 20; ++i)
    ended += OpenAndClose() ? 1 : 0;
  EXPECT_EQ(ended, 20);

  EXPECT_TRUE(web_view_testing::Pump([&] {
    cef_testing::FlushThread(TID_RENDERER);
    return cef_testing::LiveScriptContextCount() <= contexts;
  })) << cef_testing::LiveScriptContextCount()
      << " contexts, " << contexts << " before";
  Usage after;
  EXPECT_TRUE(web_view_testing::Pump([&] {
    after = Measure();
    return after.engine_processes <= before.engine_processes;
  })) << after.engine_processes
      << " engine processes, " << before.engine_processes << " before";
  // One renderer's worth of slack: a closed page's renderer may be about to go.
  EXPECT_LT(after.engine_kb, before.engine_kb + 100 * kMiB) << before.engine_kb << " kB before";
#if !defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer freed memory waits in its quarantine; its leak check at exit stands in for this bound.
  EXPECT_LT(after.own_kb, before.own_kb + 40 * kMiB) << before.own_kb << " kB before";
#endif
}

TEST_F(LifeSpanTest, PagesOfOneSiteShareARendererAndABlankPageStartsNone) {
  CefRefPtr<client_zell::ZVCefView> first = OpenPage(PageUrl("Pages/life.html"));
  CefRefPtr<client_zell::ZVCefView> second = OpenPage(PageUrl("Pages/life.html"));
  ASSERT_TRUE(ShowsLife(first));
  ASSERT_TRUE(ShowsLife(second));
  // A renderer of an earlier test's closed page may still be going.
  EXPECT_TRUE(web_view_testing::Pump([] { return Measure().renderers == 1; })) << Measure().renderers;

  CefRefPtr<client_zell::ZVCefView> blank = OpenPage("about:blank");
  ASSERT_TRUE(web_view_testing::Pump([&] { return !blank->GetBrowser()->IsLoading(); }));
  web_view_testing::Settle();
  EXPECT_EQ(1, Measure().renderers);

  // Given a document, it gets its engine page, in the same renderer.
  blank->GetBrowser()->GetMainFrame()->LoadURL(PageUrl("Pages/life.html"));
  EXPECT_TRUE(ShowsLife(blank));
  EXPECT_EQ(1, Measure().renderers);

  ClosePage(first);
  ClosePage(second);
  ClosePage(blank);
}

}  // namespace
