// The rich-text editor on Xvfb with its page's browser and the real view-model: the editor's address and its
// "popup" swap, the page's screenshot answered whatever the capture's end, and the view over a 900 x 700 chat
// pane: embedded below the pane's top, popped out and back, and the page unloaded on every hide.
#include <QApplication>
#include <QDesktopWidget>
#include <QToolButton>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "biz/application/general_config.h"
#include "vonmir_mvvm/ui_base/jsapi_pivot.h"
#include "vonmir_mvvm/ui_vm/rich_text_view_model.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/rich_text_view.h"
#include "vonmir_ui/ui/screenshot/easy_widget.h"
#include "vonmir_ui/ui/screenshot/screenshot_controller.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/page_popups_test_support.h"

namespace {

// The registration runs while statics are initialised, before any test, because the environment
// has to be set up ahead of the first window. GoogleTest owns the object; the constant exists to
// make the call happen.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::RichTextView;
using client_zell::RichTextViewModel;
using client_zell::RichTextViewUI;
using client_zell::Variant;
using client_zell::VariantPtr;
using web_dialog_testing::Dump;
using web_dialog_testing::MapOf;
using web_view_testing::Pump;
using web_view_testing::Settle;

// The question mark follows the "#", so the editor's parameters are part of the fragment and not
// of the query a server would see.
const char kEditor[] = "/we-message/index.html/#/desktop?";

// Asked for on every use, because the gateway is known only after SetUp has loaded the
// configuration; a constant filled at start-up would come too early.
std::string Host() {
  return biz::GeneralConfig::Instance().gateway();
}

// The page as the pivot sees it: the answers of one request.
struct PageRequest {
  // Both callbacks point at this object, so it has to live as long as an answer may still arrive.
  vonmir_jsapi_pivot::SuccessCallBack OnSuccess() {
    return [this](VariantPtr answer) { answers.push_back(Dump(answer)); };
  }
  vonmir_jsapi_pivot::FailureCallBack OnFailure() {
    return [this](int, const std::string&) { ++failures; };
  }
  // A list and not a single value, so that a request answered twice is noticed.
  std::vector<std::string> answers;
  int failures = 0;
};

// The shipped configuration, so that the editor's host is the deployment's gateway, which answers the test page.
class RichTextTest : public page_popups_testing::PagePopupTest {
 protected:
  // Loads the configuration and then puts the test page behind its gateway, in that order, since
  // the handler is registered for the host the configuration names.
  void SetUp() override {
    PagePopupTest::SetUp();
    // Loaded once per process, as a static; the result is kept so that every test fails, and not
    // just the first, if loading did.
    static const bool configured = biz::GeneralConfig::Instance().LoadLocalConfig(
        std::string(VONMIR_SOURCE_DIR) + "/resources/general.ini", biz::DISTRIBUTION);
    ASSERT_TRUE(configured);
    ASSERT_FALSE(Host().empty());
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory(
        "https", Host(), new web_view_testing::FilePageFactory("vonmir_ui/ui/tests/testdata/page_popups/page.html")));
  }
};

// The view-model without its view. Changes of "url" and "show_mode" are noted in one common list,
// which makes their order checkable too.
class RichTextViewModelTest : public RichTextTest {
 protected:
  void SetUp() override {
    RichTextTest::SetUp();
    model_ = std::make_shared<RichTextViewModel>();
    for (const char* name : {"url", "show_mode"}) {
      model_->bind(name, [this, name](VariantPtr, VariantPtr value) { fired_.push_back(name + (" " + Dump(value))); });
    }
    model_->activate();
  }
  // Action 1004 sets the editor's address from the conversation, its title and the popup flag.
  void Request(const std::string& cid, const std::string& title, const std::string& popup) {
    EXPECT_TRUE(
        model_->actionImpl(1004, MapOf({{"cid", Variant(cid)}, {"title", Variant(title)}, {"popup", Variant(popup)}})));
  }
  // Hands the request straight to the view-model through its pivot base. The view tests further
  // down go through JSApiPivotCore and the browser's identifier instead.
  void Pivot(int event, VariantPtr args, PageRequest* request) {
    static_cast<vonmir_jsapi_pivot::JSApiPivotBase*>(model_.get())
        ->onEvent(event, std::move(args), 1, 0, request->OnSuccess(), request->OnFailure());
  }

  std::shared_ptr<RichTextViewModel> model_;
  std::vector<std::string> fired_;
};

// The parameters stand in alphabetical order and each value is percent-coded, a space becoming
// "+". A cid with a colon, such as 10001:10002, gives conv_type 0, the others give 1.
TEST_F(RichTextViewModelTest, TheAddressListsItsParametersInOrderWithEveryValueCoded) {
  struct Case {
    const char* cid;
    const char* title;
    const char* popup;
    std::string query;
  };
  const Case kCases[] = {
      {"1001", "Notes", "0", "banWords=false&cid=1001&conv_title=Notes&conv_type=1&popup=0"},
      {"1001", "Notes", "1", "banWords=false&cid=1001&conv_title=Notes&conv_type=1&popup=1"},
      {"10001:10002", "Bob", "0", "banWords=false&cid=10001%3A10002&conv_title=Bob&conv_type=0&popup=0"},
      // A title adds no parameter and escapes the swap.
      {"g1", "a&popup=1#x", "0", "banWords=false&cid=g1&conv_title=a%26popup%3D1%23x&conv_type=1&popup=0"},
      {"g1", "popup=0 项目", "0", "banWords=false&cid=g1&conv_title=popup%3D0+%E9%A1%B9%E7%9B%AE&conv_type=1&popup=0"},
  };
  for (const Case& c : kCases) {
    fired_.clear();
    Request(c.cid, c.title, c.popup);
    // The whole list is compared, so a request must set the address exactly once and leave the
    // show mode alone.
    EXPECT_EQ(std::vector<std::string>{"url https://" + Host() + kEditor + c.query}, fired_) << c.title;
  }
}

TEST_F(RichTextViewModelTest, ADisplayRequestSetsTheModeThenSwapsOnlyThePopupFlag) {
  // The title contains the very text that is swapped, twice. In the address its "=" is coded as
  // %3D, so a swap of the real flag must leave the title as it was.
  Request("g1", "popup=0&popup=0", "0");
  const std::string base = "https://" + Host() + kEditor + "banWords=false&cid=g1&conv_title=popup%3D0%26popup%3D0";
  struct Case {
    bool popup;
    const char* flag;
  };
  // Both ways, then the flag it already has: set again unchanged.
  for (const Case& c : {Case{true, "1"}, Case{false, "0"}, Case{false, "0"}, Case{true, "1"}, Case{true, "1"}}) {
    // Cleared in each pass but the address is not: every swap starts from the result of the one
    // before.
    fired_.clear();
    PageRequest request;
    Pivot(42, MapOf({{"popup", Variant(c.popup)}, {"show", Variant(true)}}), &request);
    // Two changes even when the flag stays the same, the mode first and the address second.
    ASSERT_EQ(2u, fired_.size());
    EXPECT_EQ(std::string("show_mode {popup:") + (c.popup ? "true" : "false") + "; show:true; }", fired_[0]);
    EXPECT_EQ(std::string("url ") + base + "&conv_type=1&popup=" + c.flag, fired_[1]);
    // A display request gets no reply, neither success nor failure.
    EXPECT_TRUE(request.answers.empty());
    EXPECT_EQ(0, request.failures);
  }
}

// The view-model passes the screenshot request to its view as event 1013 together with a function.
// The test calls that function itself in place of a finished capture.
TEST_F(RichTextViewModelTest, AScreenshotIsAnsweredWithItsPathOnlyThroughSuccessAndACancelNotAtAll) {
  auto view = std::make_shared<ui_testing::TestView>();
  view->bind(model_);
  struct Case {
    VariantPtr path;
    // Null means that the page must get no answer.
    const char* answer;
  };
  const Case kCases[] = {
      {std::make_shared<Variant>("/tmp/vonmirgov_qt_pic/1.jpg"), "{result:[/tmp/vonmirgov_qt_pic/1.jpg, ]; }"},
      {VariantPtr(), nullptr},
      {std::make_shared<Variant>(""), nullptr},
  };
  for (const Case& c : kCases) {
    view->events.clear();
    PageRequest request;
    Pivot(43, nullptr, &request);
    ASSERT_EQ(1u, view->events.size());
    EXPECT_EQ(1013, view->events[0].first);
    ASSERT_TRUE(view->events[0].second && view->events[0].second->isFunction());
    // Nothing may be answered before the capture has ended.
    EXPECT_TRUE(request.answers.empty());
    // A null or an empty path stands for a cancelled capture; both must leave the page without
    // success and without failure.
    view->events[0].second->asFunction()(c.path);
    EXPECT_EQ(c.answer ? std::vector<std::string>{c.answer} : std::vector<std::string>(), request.answers);
    EXPECT_EQ(0, request.failures);
  }
  // With the view gone the page is answered at once.
  view.reset();
  // There is no view left to take the event, so waiting would be endless; the page gets an empty
  // result list in the same call.
  PageRequest late;
  Pivot(43, nullptr, &late);
  EXPECT_EQ(std::vector<std::string>{"{result:[]; }"}, late.answers);
}

TEST_F(RichTextViewModelTest, OnlyTheBrowserIdAndTheAddressAreActions) {
  // The arguments would suit an address request, so the refusal is due to the code alone.
  for (int code : {1000, 1001, 1003, 1005})
    EXPECT_FALSE(model_->actionImpl(code, MapOf({{"cid", Variant("g1")}}))) << code;
  EXPECT_TRUE(fired_.empty());
  EXPECT_TRUE(model_->actionImpl(1002, std::make_shared<Variant>(77L)));
  // A missing browser id is accepted as well and must do no harm.
  EXPECT_TRUE(model_->actionImpl(1002, VariantPtr()));
}

// The chat pane: a view whose widget is a 900 x 700 child of the test window.
class RichTextViewTest : public RichTextTest {
 protected:
  // Builds the real view inside a pane of known size and waits for its browser, so that the tests
  // can use the browser's identifier without checking for null.
  void SetUp() override {
    RichTextTest::SetUp();
    static const bool registered = client_zell::ViewModeFactory::Instance().registerObjectCreator(
        "RichTextViewModel", [] { return std::make_shared<RichTextViewModel>(); });
    (void)registered;
    // The test window is the parent and deletes the widget, so it is kept as a plain pointer.
    pane_widget_ = new QWidget(window_.get());
    pane_widget_->setGeometry(0, 0, 900, 700);
    pane_widget_->show();
    pane_ = std::make_shared<ui_testing::TestView>();
    pane_->widget = pane_widget_;
    view_ = std::make_shared<RichTextView>();
    // The view gets a weak pointer to the pane, so pane_ has to be held by the fixture.
    view_->create(std::weak_ptr<client_zell::View>(pane_), nullptr);
    ui_ = view_->ui();
    ASSERT_TRUE(ui_);
    // The browser is created asynchronously; the wait keeps the tests from running ahead of it.
    ASSERT_TRUE(Pump([this] { return ui_->page()->GetBrowser() != nullptr; }));
    Settle();
  }
  void TearDown() override {
    // The capture controller is a single instance for the process, so it is shut down here to
    // carry nothing into the next test.
    client_zell::ScreenShotController::Instance()->uninit();
    view_->dispose();
    view_.reset();
    WebViewTest::TearDown();
  }

  std::string PageUrl() { return web_dialog_testing::PageUrl(ui_->page()); }
  // Waits for the address, as a page load ends some time after the call that starts it; false
  // means it did not come in time.
  bool PageAt(const std::string& url) {
    return Pump([&] { return PageUrl() == url; });
  }
  // The address that belongs to the cid and title Show sends; the two have to be changed together.
  static std::string Editor(const char* popup) {
    return "https://" + Host() + kEditor + "banWords=false&cid=g1&conv_title=Team&conv_type=1&popup=" + popup;
  }
  // 1011 shows the editor embedded in the pane and 1012 popped out as a window.
  void Show(int event) { view_->notify(event, MapOf({{"cid", Variant("g1")}, {"title", Variant("Team")}})); }
  QRect Geometry() { return QRect(ui_->pos(), ui_->size()); }

  QWidget* pane_widget_ = nullptr;
  std::shared_ptr<ui_testing::TestView> pane_;
  std::shared_ptr<RichTextView> view_;
  RichTextViewUI* ui_ = nullptr;
};

TEST_F(RichTextViewTest, EmbeddedItCoversThePaneBelowItsTopAndFollowsItsSize) {
  EXPECT_EQ(pane_widget_, ui_->parentWidget());
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_TRUE(ui_->titleBar()->isHidden());
  Show(1011);
  EXPECT_TRUE(ui_->isVisible());
  ASSERT_TRUE(PageAt(Editor("0")));
  // The top 52 pixels of the pane stay free: 700 - 52 = 648. After the resize below it is 800 - 52
  // = 748.
  EXPECT_EQ(QRect(0, 52, 900, 648), Geometry());
  pane_widget_->resize(1000, 800);
  EXPECT_EQ(QRect(0, 52, 1000, 748), Geometry());
  // The page's browser reached the view-model, which answers the page's requests through the pivot.
  PageRequest request;
  // Addressed by the browser's identifier, so it arrives only if the view has told the view-model
  // which browser is its own.
  vonmir_jsapi_pivot::JSApiPivotCore::Instance().NotifyEvent(
      42, MapOf({{"popup", Variant(false)}, {"show", Variant(true)}}), ui_->page()->GetBrowser()->GetIdentifier(), 0,
      request.OnSuccess(), request.OnFailure());
  Settle();
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_EQ(pane_widget_, ui_->parentWidget());
  EXPECT_TRUE(request.answers.empty());
}

TEST_F(RichTextViewTest, PoppedOutItIsAWindowOfItsOwnAndComesBackWithAFreshPage) {
  Show(1011);
  ASSERT_TRUE(PageAt(Editor("0")));
  // The same view is taken out of the pane without being hidden first.
  Show(1012);
  EXPECT_EQ(nullptr, ui_->parentWidget());
  EXPECT_TRUE(ui_->isWindow());
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_TRUE(ui_->titleBar()->isVisible());
  EXPECT_EQ(46, ui_->titleBar()->height());
  // In the middle of the desktop, as the toolkit centres (to a pixel).
  const QRect desktop = QApplication::desktop()->geometry();
  EXPECT_EQ(QSize(800, 600), ui_->size());
  // Halving odd sizes can shift the centre by a pixel in each direction, hence the tolerance of 2.
  EXPECT_LE((ui_->geometry().center() - desktop.center()).manhattanLength(), 2);
  ASSERT_TRUE(PageAt(Editor("1")));
  // A popped-out window must no longer follow the pane.
  pane_widget_->resize(700, 500);
  EXPECT_EQ(QSize(800, 600), ui_->size());
  const QImage picture = Picture(ui_, "rich_text_popup");
  // The pop-up's own title bar over the page.
  EXPECT_EQ(QColor("#E6EBF0"), QColor(picture.pixel(20, 20)));

  // The title bar's close: hidden, the page unloaded, back in the pane.
  ui_->titleBar()->closeButton()->click();
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(pane_widget_, ui_->parentWidget());
  ASSERT_TRUE(PageAt("about:blank"));
  Show(1011);
  ASSERT_TRUE(PageAt(Editor("0")));
  // The pane shrank to 700 x 500 while the editor was out, and the new size must be picked up on
  // its return: 500 - 52 = 448.
  EXPECT_EQ(QRect(0, 52, 700, 448), Geometry());
}

TEST_F(RichTextViewTest, EveryHideUnloadsThePageAndEmbedsTheEditor) {
  Show(1012);
  ASSERT_TRUE(PageAt(Editor("1")));
  // Hidden through the view this time, not by the title bar, with the same result expected.
  view_->hide();
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(pane_widget_, ui_->parentWidget());
  ASSERT_TRUE(PageAt("about:blank"));

  // The page asks to be popped out but hidden: popped, then hidden, which embeds it.
  Show(1011);
  ASSERT_TRUE(PageAt(Editor("0")));
  // No callbacks are given, which the request has to stand, as it is not answered anyway.
  vonmir_jsapi_pivot::JSApiPivotCore::Instance().NotifyEvent(
      42, MapOf({{"popup", Variant(true)}, {"show", Variant(false)}}), ui_->page()->GetBrowser()->GetIdentifier(), 0,
      nullptr, nullptr);
  Settle();
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(pane_widget_, ui_->parentWidget());
}

// The same cancel as in the view-model test, but through the real browser, view and capture
// controller.
TEST_F(RichTextViewTest, ACancelledCaptureLeavesThePageUnanswered) {
  Show(1011);
  ASSERT_TRUE(PageAt(Editor("0")));
  PageRequest request;
  vonmir_jsapi_pivot::JSApiPivotCore::Instance().NotifyEvent(43, nullptr, ui_->page()->GetBrowser()->GetIdentifier(), 0,
                                                             request.OnSuccess(), request.OnFailure());
  // Gives the capture time to start, so that the quit below ends a running one.
  Settle();
  EXPECT_TRUE(request.answers.empty());
  // The capture ends without a region.
  client_zell::ScreenShotController::Instance()->quit(QString());
  Settle();
  EXPECT_TRUE(request.answers.empty());
  EXPECT_EQ(0, request.failures);
}

// Without create there is no widget, and show and hide must both cope with that.
TEST_F(RichTextViewTest, ShowingBeforeCreateDoesNothing) {
  auto bare = std::make_shared<RichTextView>();
  bare->show();
  bare->hide();
  EXPECT_EQ(nullptr, bare->ui());
}

}  // namespace
