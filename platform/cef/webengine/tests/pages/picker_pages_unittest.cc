// The people pickers against the real families: a search by name or pinyin initials lists the directory's people,
// and cancelling hands the opener nothing, or closes the window when the opener is gone.
#include <QApplication>

#include <string>
#include <vector>

// Last: it brings Xlib.
#include "platform/cef/webengine/tests/pages/client_pages_test_support.h"

namespace {

using pages_testing::ClientPagesTest;

class PickerPagesTest : public ClientPagesTest {
 protected:
  static void Search(CefRefPtr<CefBrowser> page, const std::string& keyword) {
    Run(page, "var i = document.querySelector('input[type=search]'); i.value = '" + keyword +
                  "'; i.dispatchEvent(new Event('input'))");
  }
};

TEST_F(PickerPagesTest, ASearchByNameOrInitialsListsThePeopleFound) {
  const struct {
    const char* keyword;
    const char* rows;
  } kCases[] = {
      {"同事", "事二同事 二"},
      {"ts", "事二同事 二"},
      {"tong shi", "事二同事 二"},
      {"nobody", "未找到人员"},
  };
  // The new-conversation picker also as the client opens it: the user themself required, at most 500.
  const char kAsTheClientOpensIt[] =
      "create-conversation/index.html?params="
      "%7B%22maxItems%22%3A500%2C%22panelTypeOptions%22%3A%5B%7B%22enableVonmirVisibility%22%3Atrue%2C%22type%22%3A2%"
      "7D%5D%2C%22panelTypes%22%3A%5B2%2C1%5D%2C%22requiredItems%22%3A%7B%22uids%22%3A%5B%2210001%22%5D%7D%7D";
  for (const char* path : {"create-conversation/index.html?params=%7B%7D", kAsTheClientOpensIt,
                           "select-user/index.html", "select-user-ex/index.html"}) {
    CefRefPtr<CefBrowser> page = OpenReady(path);
    ASSERT_TRUE(page);
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(path) + " " + c.keyword);
      Search(page, c.keyword);
      EXPECT_EQ(WaitForTexts(page, "#candidates li", c.rows), c.rows);
    }
    if (path == kAsTheClientOpensIt) {
      Search(page, "ts");
      WaitForTexts(page, "#candidates li", "事二同事 二");
      KeepScreenshot(page, "create-conversation-initials");
    }
    page->GetHost()->CloseBrowser(true);
  }
}

TEST_F(PickerPagesTest, CancellingHandsTheOpenerNothing) {
  CefRefPtr<CefBrowser> page = OpenReady("select-user/index.html");
  ASSERT_TRUE(page);
  Run(page, "Array.from(document.querySelectorAll('button')).find((b) => b.textContent === '取消').click()");
  EXPECT_EQ(HostEvent(page, "set_browser_data"), "null");
}

// With its opener gone the family cannot hand anything back: the page closes its window through a call the
// window family serves, not one it refuses.
TEST_F(PickerPagesTest, CancellingWithTheOpenerGoneClosesTheWindow) {
  CefRefPtr<CefBrowser> page = OpenReady("select-user/index.html");
  ASSERT_TRUE(page);
  hosts_.erase(page->GetIdentifier());
  Run(page, "Array.from(document.querySelectorAll('button')).find((b) => b.textContent === '取消').click()");
  // The family answers that there is no browser to hand the data to; the page then closes its window.
  EXPECT_TRUE(Sent("vonmir.window.closeModalWnd(0 arguments)"));
}

}  // namespace
