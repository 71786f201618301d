// The workbench page widget's navigation hook over the scheme manager with recording handlers: what it offers,
// what it cancels, and what it never offers.
#include <QSignalSpy>

#include <string>
#include <vector>

#include "biz/scheme/scheme_manager.h"
#include "include/cef_request.h"
#include "vonmir_ui/ui/work_bench_cef_view.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/web_view_test_support.h"

namespace {

using client_zell::WorkBenchCefView;
using web_view_testing::Pump;
using web_view_testing::Settle;

struct Offer {
  int from_window;
  std::string url;
  std::string title;
  bool is_popup;
};

// Answers true for the paths it was told to handle, and keeps every offer.
class RecordingHandler : public biz::BaseSchemeHandler {
 public:
  explicit RecordingHandler(std::vector<Offer>* offers) : offers_(offers) {}
  bool handle(const HandleStru& stru) override {
    offers_->push_back({stru.from_window, stru.url, stru.title, stru.is_popup});
    return stru.urn == "action/openapp";
  }

 private:
  std::vector<Offer>* offers_;
};

class WorkbenchPageTest : public web_view_testing::WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    for (const char* scheme : {"vonmir", "https", "file", "about"})
      biz::SchemeManager::Instance().setHandlerForTesting(scheme, new RecordingHandler(&offers_));
    page_ = CreatePage<WorkBenchCefView>(window_.get());
    ASSERT_TRUE(Pump([&] { return page_->GetBrowser() != nullptr; }));
    Settle();
    offers_.clear();
  }
  void TearDown() override {
    ClosePage(page_);
    page_ = nullptr;
    biz::SchemeManager::Instance().uninit();
    WebViewTest::TearDown();
  }

  CefRefPtr<WorkBenchCefView> page_;
  std::vector<Offer> offers_;
};

TEST_F(WorkbenchPageTest, InAppUrlsGoToTheSchemeManagerAndHandledOnesAreCancelled) {
  CefRefPtr<CefBrowser> browser = page_->GetBrowser();
  CefRefPtr<CefFrame> main_frame = browser->GetMainFrame();
  CefRefPtr<CefFrame> sub_frame = cef_testing::AddSubFrame(browser, "inner");
  ASSERT_TRUE(sub_frame);
  const std::string open_app = "vonmir://vonmirclient/action/openapp?app_id=7";
  const std::string document = "https://docs.vonmirgov.example/d/1?next=" + open_app;
  struct Case {
    const char* name;
    CefRefPtr<CefFrame> frame;
    std::string url;
    bool redirect;
    bool offered;
    bool cancelled;
  };
  const Case cases[] = {
      {"an ordinary page", main_frame, "https://apps.gov.example/", false, true, false},
      {"a handled action", main_frame, open_app, false, true, true},
      {"a handled action in a sub-frame", sub_frame, open_app, false, true, true},
      {"a handled action as a redirect", main_frame, open_app, true, true, true},
      {"an action the handler does not know", main_frame, "vonmir://vonmirclient/action/unknown", false, true, false},
      {"a document page holding an in-app URL", main_frame, document, false, false, false},
      {"the document origin later in the text", main_frame,
       "vonmir://vonmirclient/action/openapp?u=https://docs-pre.vonmirgov.example/", false, false, false},
      // The widget manager's filter comes first, whatever a handler would say.
      {"a local file", main_frame, "file:///etc/passwd", false, false, true},
      {"a script", main_frame, "javascript://alert(1)", false, false, true},
      // A request that carries no URL: the empty URL, which no handler's scheme matches.
      {"no URL", main_frame, "", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    offers_.clear();
    CefRefPtr<CefRequest> request = CefRequest::Create();
    if (!c.url.empty())
      request->SetURL(c.url);
    bool cancel = !c.cancelled;  // the hook sets it either way
    page_->OnBeforeBrowse(browser, c.frame, request, c.redirect, cancel);
    EXPECT_EQ(cancel, c.cancelled);
    if (c.offered) {
      ASSERT_EQ(offers_.size(), 1u);
      EXPECT_EQ(offers_[0].from_window, browser->GetIdentifier());
      EXPECT_EQ(offers_[0].url, c.url);
      EXPECT_EQ(offers_[0].title, "");
      EXPECT_FALSE(offers_[0].is_popup);
    } else {
      EXPECT_TRUE(offers_.empty());
    }
  }
  EXPECT_FALSE(page_->needHandle(document));
  EXPECT_TRUE(page_->needHandle("https://DOCS.vonmirgov.example/"));
}

TEST_F(WorkbenchPageTest, AHandledNavigationNeverStartsLoading) {
  CefRefPtr<CefBrowser> browser = page_->GetBrowser();
  QSignalSpy loading(page_.get(), &client_zell::ZVCefView::loadingStateChanged);
  page_->Navigate(L"vonmir://vonmirclient/action/openapp?app_id=7");
  Settle();
  ASSERT_EQ(offers_.size(), 1u);
  EXPECT_EQ(loading.count(), 0);
  EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), "about:blank");

  // An unhandled action goes on to the runtime.
  offers_.clear();
  page_->Navigate(L"vonmir://vonmirclient/action/unknown");
  ASSERT_TRUE(Pump([&] { return loading.count() > 0; }));
  EXPECT_EQ(offers_.size(), 1u);
}

}  // namespace
