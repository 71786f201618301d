// The conference page on Xvfb with its page's browser, as the main window's child "ConferenceView": the title
// line over the packed page "onlineMeeting" (served by a counting handler), a recording "ConferenceViewModel",
// the page's "show_prepare" reaching the view-model unchanged, and a reload and an activation on every show.
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/web_constants.h"
#include "biz/biz_others/web_content_manager.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/conference_view.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/web_dialog_test_support.h"

namespace {

using client_zell::ConferenceView;
using client_zell::ConferenceViewUI;
using client_zell::Variant;
using client_zell::VariantPtr;
using web_dialog_testing::Dump;
using web_view_testing::Pump;
using web_view_testing::Settle;

// The counter is atomic because CEF calls the factory below on its IO thread while the tests read
// it on theirs. Being a function's static, it is built on first use and shared by all tests of the
// process.
std::atomic<int>& PageLoads() {
  static std::atomic<int> loads{0};
  return loads;
}

// Every address of the app scheme's desktop host answers a small meeting page, counting the loads.
class CountingPages : public CefSchemeHandlerFactory {
 public:
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    // The count rises when a page is requested, before any of its bytes are delivered. A test that
    // needs the page to have come to rest therefore also calls Settle().
    ++PageLoads();
    std::string bytes = "<!DOCTYPE html><html><body><p>会议</p></body></html>";
    return new CefStreamResourceHandler("text/html", CefStreamReader::CreateForData(&bytes[0], bytes.size()));
  }

 private:
  IMPLEMENT_REFCOUNTING(CountingPages);
};

// Counts activations on top of what RecordingModel records. The override must go on to the base,
// since the tests also read the state kept there through active().
class ConferenceModel : public web_dialog_testing::RecordingModel {
 public:
  void activate() override {
    ++activations;
    RecordingModel::activate();
  }
  int activations = 0;
};

// Holds the model that the registered creator made last, so that a test can reach the very object
// its view got. It is empty until a view is created and is emptied again in TearDown.
std::shared_ptr<ConferenceModel>& Model() {
  static std::shared_ptr<ConferenceModel> model;
  return model;
}

// The main window: its "ConferenceView" container with a layout, and the page as its child.
class MainWindowView : public ui_testing::TestView {
 public:
  // Any other name gets null, so the page can find its place only by asking for exactly
  // "ConferenceView". SetUp must fill in container before the view is created.
  QWidget* getChildContainer(std::string name) override { return name == "ConferenceView" ? container : nullptr; }
  QWidget* container = nullptr;
};

class ConferenceViewTest : public web_view_testing::WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    // The texts and the packed pages are loaded before the view is built, because the tests
    // compare its title and page address with what these two managers return.
    ASSERT_TRUE(
        biz::WebContentManager::Instance().Initialize(base::FilePath(std::string(VONMIR_SOURCE_DIR) + "/resources")));
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory(biz::SCHEME_APP, biz::DOMAIN_DESKTOP_VONMIR, new CountingPages()));
    // SetUp runs before each test but the factory lives as long as the process, so the static
    // makes the registration happen once. The creator captures nothing and stores into Model(), so
    // it serves the later tests too, with a fresh model for every view.
    static const bool registered = client_zell::ViewModeFactory::Instance().registerObjectCreator(
        "ConferenceViewModel", []() -> client_zell::ViewModelPtr {
          Model() = std::make_shared<ConferenceModel>();
          return Model();
        });
    (void)registered;
    window_->resize(1000, 700);
    main_ = std::make_shared<MainWindowView>();
    // The window owns the container through Qt's parent link, so MainWindowView keeps a plain
    // pointer and deletes nothing.
    main_->container = new QWidget(window_.get());
    main_->container->setGeometry(0, 0, 1000, 700);
    // Constructed with a parent, the layout installs itself on the container, which then owns it.
    // The view's widget is expected at index 0 of this layout.
    new QVBoxLayout(main_->container);
    main_->container->show();
    // Set to zero before the view exists, so that loads of an earlier test do not count and the
    // first load of this one is not lost.
    PageLoads() = 0;
    view_ = std::make_shared<ConferenceView>();
    // The qualified name calls View's own create, with no virtual dispatch.
    view_->View::create(main_, nullptr);
    // The cast is unchecked: it relies on the view's widget being a ConferenceViewUI, and the
    // assertion after it catches only null.
    ui_ = static_cast<ConferenceViewUI*>(view_->getWidget());
    ASSERT_TRUE(ui_);
    // Waits for both the browser and the first request, since tests use the browser at once and
    // take the load count as their base. Settle() then lets late work finish before that base is
    // read.
    ASSERT_TRUE(Pump([&] { return ui_->pageWidget()->GetBrowser() != nullptr && PageLoads() >= 1; }));
    Settle();
  }

  void TearDown() override {
    // The view is disposed of while its main window and container still exist. The base TearDown
    // comes last, after the shared pointers to view, main window and model have been dropped.
    view_->dispose();
    view_.reset();
    main_.reset();
    Model().reset();
    WebViewTest::TearDown();
  }

  std::string PageUrl() { return web_dialog_testing::PageUrl(ui_->pageWidget()); }

  std::shared_ptr<MainWindowView> main_;
  std::shared_ptr<ConferenceView> view_;
  ConferenceViewUI* ui_ = nullptr;
};

TEST_F(ConferenceViewTest, CreationBuildsTheTitleTheSeparatorAndThePackedPage) {
  EXPECT_EQ(main_->container, ui_->parentWidget());
  EXPECT_EQ(0, main_->container->layout()->indexOf(ui_));
  EXPECT_EQ(biz::WebContentManager::Instance().GetHtmlPath("onlineMeeting"), PageUrl());
  // A find result of 0 means that the address begins with the desktop web content prefix.
  EXPECT_EQ(0u, PageUrl().find(biz::URL_APP_DESKTOP_WEB_CONTENT));
  EXPECT_EQ(biz::I18NManager::Instance().GetLocalizedString("pc_verticalbar_conference"),
            ui_->title()->text().toStdString());
  EXPECT_EQ(26, ui_->title()->minimumHeight());
  EXPECT_EQ(26, ui_->title()->maximumHeight());
  EXPECT_EQ(16, ui_->title()->indent());

  // Top to bottom: 6 px, the title, 21 px, the 1 px separator, the page.
  QLayout* layout = ui_->layout();
  ASSERT_EQ(5, layout->count());
  EXPECT_EQ(6, layout->itemAt(0)->spacerItem()->sizeHint().height());
  EXPECT_EQ(ui_->title(), layout->itemAt(1)->widget());
  EXPECT_EQ(21, layout->itemAt(2)->spacerItem()->sizeHint().height());
  QWidget* separator = layout->itemAt(3)->widget();
  ASSERT_TRUE(separator);
  EXPECT_EQ(1, separator->maximumHeight());
  EXPECT_EQ("QWidget {background-color: #DDDDDD; }", separator->styleSheet().toStdString());
  EXPECT_EQ(ui_->pageWidget(), layout->itemAt(4)->widget());
  EXPECT_EQ(0, layout->spacing());
  EXPECT_EQ(QMargins(0, 0, 0, 0), layout->contentsMargins());

  ASSERT_TRUE(Model());
  EXPECT_TRUE(Model()->active());
  EXPECT_EQ(1, Model()->activations);
  EXPECT_EQ(Model()->getView(), view_.get());
  // The page is a leaf: it offers no child, container or widget under any of these names, its own
  // and the empty one included.
  for (const char* name : {"ConferenceView", "SidePanel", ""}) {
    EXPECT_EQ(nullptr, view_->getChild(name)) << name;
    EXPECT_EQ(nullptr, view_->getChildContainer(name)) << name;
    EXPECT_EQ(nullptr, view_->getChildWidget(name)) << name;
  }
  EXPECT_EQ(nullptr, view_->getContainer());

  window_->show();
  Settle();
  // Positions are read only after the window was shown and settled, when the layout has been
  // applied. The page starts at 6 + 26 + 21 + 1 = 54 px.
  EXPECT_EQ(6 + 26 + 21 + 1, ui_->pageWidget()->y());
  EXPECT_EQ(ui_->width(), ui_->pageWidget()->width());
  // Pictures are written only when the variable names a folder. The first is what Qt paints for
  // the widget, the second is read from the X display and so holds what is really on the screen.
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR")) {
    ui_->grab().save(QString(dir) + "/conference_view.png");
    cef_testing::CommandOutput(std::string("/usr/bin/python3 -c \"import os; from PIL import ImageGrab; ") +
                               "ImageGrab.grab(xdisplay=os.environ['DISPLAY']).save('" + dir +
                               "/conference_view_screen.png')\"");
  }
}

TEST_F(ConferenceViewTest, ShowPrepareReachesTheViewModelUnchangedAndNothingElseDoes) {
  const Variant join(
      Variant::Map{{"show_mode", Variant(1L)}, {"meetingCode", Variant("123456")}, {"inviterId", Variant(10002L)}});
  web_dialog_testing::SendPageEvent(ui_->pageWidget(), "show_prepare", join);
  // Neither another event name nor the camel-case spelling may leave an action, so the list must
  // still hold one entry after three events.
  web_dialog_testing::SendPageEvent(ui_->pageWidget(), "show_toast", join);
  web_dialog_testing::SendPageEvent(ui_->pageWidget(), "showPrepare", join);
  ASSERT_EQ(1u, Model()->actions.size());
  EXPECT_EQ(1004, Model()->actions[0].first);
  EXPECT_EQ("{inviterId:10002; meetingCode:123456; show_mode:1; }", Dump(Model()->actions[0].second));

  // Other views ask by the page's path with the same event: the very map goes on.
  VariantPtr start = web_dialog_testing::MapOf({{"show_mode", Variant(3L)}, {"conversation_id", Variant("1:2")}});
  // Of these three notifications only 1011 is passed on, again as action 1004. The list grows from
  // one entry to two, while 1012 and 1006 leave no trace.
  view_->notify(1011, start);
  view_->notify(1012, start);
  view_->notify(1006, start);
  ASSERT_EQ(2u, Model()->actions.size());
  EXPECT_EQ(1004, Model()->actions[1].first);
  EXPECT_EQ(start, Model()->actions[1].second);
}

TEST_F(ConferenceViewTest, EachShowActivatesAndReloadsThePageAndHideDeactivates) {
  // Creation has already loaded the page and activated the model once, so the test compares with
  // these starting values rather than with fixed numbers.
  const int loads = PageLoads();
  const int activations = Model()->activations;
  for (int shown = 1; shown <= 2; ++shown) {
    view_->show();
    EXPECT_TRUE(Pump([&] { return PageLoads() == loads + shown; })) << shown;
    EXPECT_EQ(activations + shown, Model()->activations);
    EXPECT_TRUE(Model()->active());
    EXPECT_TRUE(ui_->isVisible());
    view_->hide();
    EXPECT_FALSE(Model()->active());
    EXPECT_FALSE(ui_->isVisible());
  }
  Settle();
  // After two rounds of show and hide the total is still two above the start, so hiding loads
  // nothing and no late extra reload arrives.
  EXPECT_EQ(loads + 2, PageLoads());
}

TEST_F(ConferenceViewTest, ShowAndHideBeforeCreateDoNothing) {
  auto idle = std::make_shared<ConferenceView>();
  // The counter also covers the fixture's own view, already loaded by now, so only a change from
  // this value would betray a load by the idle one.
  const int loads = PageLoads();
  idle->show();
  idle->hide();
  idle->notify(1011, web_dialog_testing::MapOf({}));
  EXPECT_EQ(nullptr, idle->getWidget());
  Settle();
  EXPECT_EQ(loads, PageLoads());
}

}  // namespace
