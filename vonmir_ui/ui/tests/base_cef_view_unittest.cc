// The base page view and its slide-in panel on Xvfb: adoption of the page widget, the queries before and after
// the browser, relayed signals, the panel's place, its picture, and the view's end while the widget manager
// still holds the page widget.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QToolButton>

#include <sys/stat.h>

#include <thread>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/base_cef_view.h"
#include "vonmir_ui/ui/file_dialog_seam.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/vonmir_application.h"
#include "vonmir_ui/ui/work_bench_cef_view.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/web_view_test_support.h"

namespace {

using client_zell::BaseCefView;
using client_zell::InsideSliderPanel;
using client_zell::Variant;
using client_zell::VariantPtr;
using client_zell::ZVCefView;
using web_view_testing::PlacedAt;
using web_view_testing::Pump;
using web_view_testing::Settle;

class BasePageTest : public web_view_testing::WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    window_->resize(1000, 600);
    view_ = new BaseCefView(window_.get());
    view_->setGeometry(0, 0, 1000, 600);
    view_->show();
    QApplication::processEvents();
  }

  // init with a new page widget; its browser exists on return.
  CefRefPtr<ZVCefView> InitView(const std::string& url, std::vector<long>* created = nullptr,
                                std::vector<long>* closing = nullptr) {
    CefRefPtr<ZVCefView> page = new ZVCefView(view_);
    view_->init(
        url, page.get(),
        [created](long id) {
          if (created)
            created->push_back(id);
        },
        [closing](long id) {
          if (closing)
            closing->push_back(id);
        });
    EXPECT_TRUE(Pump([&] { return view_->getBrowserID() != -1; }));
    return page;
  }

  // A call as a JSAPI handler sends it to the page's host; the replies it got.
  std::vector<CefRefPtr<CefDictionaryValue>> Call(ZVCefView* page, const std::string& name,
                                                  const Variant::Map& arguments) {
    std::vector<CefRefPtr<CefDictionaryValue>> replies;
    page->OnCall(name, client_zell::VariantToLDict(Variant(arguments)),
                 [&replies](CefRefPtr<CefDictionaryValue> reply) { replies.push_back(reply); });
    Settle();
    return replies;
  }

  InsideSliderPanel* Panel() { return view_->findChild<InsideSliderPanel*>(); }

  QPointer<BaseCefView> view_;
};

TEST_F(BasePageTest, QueriesBeforeTheBrowserAnswerNothingAndInitHappensOnce) {
  EXPECT_EQ(view_->getBrowserID(), -1);
  EXPECT_EQ(view_->GetHandle(), 0u);
  EXPECT_EQ(view_->GetDisplay(), 0u);
  view_->goBack();
  view_->forceUpdateCef();
  view_->setNativeFocus();
  view_->navigate("about:blank#nowhere");

  std::vector<long> created;
  CefRefPtr<ZVCefView> page = new ZVCefView(view_);
  view_->init(
      "", page.get(), [&created](long id) { created.push_back(id); }, nullptr);
  // The browser is on its way: still nothing to ask.
  EXPECT_EQ(view_->getBrowserID(), -1);
  EXPECT_FALSE(view_->canGoBack());
  EXPECT_FALSE(view_->canGoForward());
  view_->goBack();
  view_->goForward();
  view_->reload();
  EXPECT_EQ(view_->GetHandle(), page->GetHandle());
  EXPECT_EQ(view_->GetDisplay(), page->GetXdisplay());
  EXPECT_TRUE(view_->layout() == nullptr);
  ASSERT_TRUE(Pump([&] { return !created.empty(); }));
  Settle();
  const int id = view_->getBrowserID();
  EXPECT_EQ(created, std::vector<long>{id});
  // A second init adopts nothing and makes no browser.
  const size_t browsers = cef_testing::BrowserCount();
  CefRefPtr<ZVCefView> second = new ZVCefView(nullptr);
  view_->init(
      "about:blank#second", second.get(), [&created](long id) { created.push_back(id + 1000); }, nullptr);
  Settle();
  EXPECT_EQ(cef_testing::BrowserCount(), browsers);
  EXPECT_TRUE(second->HasOneRef());
  EXPECT_FALSE(second->GetBrowser());
  EXPECT_EQ(created, std::vector<long>{id});
  EXPECT_EQ(view_->getBrowserID(), id);
  CefRefPtr<CefBrowser> browser = page->GetBrowser();
  // An empty URL loads the blank page.
  ASSERT_TRUE(Pump([&] { return browser->GetMainFrame()->GetURL().ToString() == "about:blank"; }));
  // The page widget sits in the view's layout, filling it.
  ASSERT_TRUE(view_->layout());
  EXPECT_EQ(view_->layout()->indexOf(page.get()), 0);
  EXPECT_EQ(view_->layout()->spacing(), 0);
  EXPECT_EQ(view_->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
  view_->setGotFocusOnce();
  EXPECT_TRUE(view_->hasGotFocusOnce());
}

// The tabbed browser may take a fresh view out of its cache before that view's browser exists.
TEST_F(BasePageTest, AnAddressGivenBeforeTheBrowserExistsLoadsOnceItDoes) {
  CefRefPtr<ZVCefView> page = new ZVCefView(view_);
  view_->init("", page.get(), nullptr, nullptr);
  ASSERT_EQ(view_->getBrowserID(), -1);
  view_->navigate("about:blank#first");
  view_->navigate("about:blank#held");
  ASSERT_TRUE(Pump([&] { return page->GetBrowser(); }));
  CefRefPtr<CefBrowser> browser = page->GetBrowser();
  EXPECT_TRUE(Pump([&] { return browser->GetMainFrame()->GetURL().ToString() == "about:blank#held"; }))
      << browser->GetMainFrame()->GetURL().ToString();
  Settle();
  EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), "about:blank#held");
}

TEST_F(BasePageTest, TheCreatedCallbackRunsOnceTheLayoutHoldsThePage) {
  bool in_layout = false;
  CefRefPtr<ZVCefView> page = new ZVCefView(view_);
  QPointer<BaseCefView> view = view_;
  view_->init(
      "about:blank", page.get(),
      [&in_layout, view, page](long) { in_layout = view->layout() && view->layout()->indexOf(page.get()) == 0; },
      nullptr);
  ASSERT_TRUE(Pump([&] { return view_->getBrowserID() != -1; }));
  Settle();
  EXPECT_TRUE(in_layout);
}

TEST_F(BasePageTest, SignalsAreRelayedAndEventsHaveNoEffect) {
  CefRefPtr<ZVCefView> page = InitView("about:blank");
  std::vector<std::string> titles;
  QObject::connect(view_, &BaseCefView::titleChanged, [&titles](const std::string& title) { titles.push_back(title); });
  QSignalSpy escapes(view_, &BaseCefView::escapePrePress);
  QSignalSpy loading(view_, &BaseCefView::loadingStateChanged);
  cef_testing::FireTitleChange(page->GetBrowser(), "Schedule");
  CefKeyEvent escape;
  escape.native_key_code = 9;
  cef_testing::FireKeyEvent(page->GetBrowser(), escape, nullptr, nullptr);
  view_->navigate("about:blank#next");
  ASSERT_TRUE(Pump([&] { return loading.count() > 0 && !loading.last().at(0).toBool(); }));
  EXPECT_EQ(titles, std::vector<std::string>{"Schedule"});
  EXPECT_EQ(escapes.count(), 1);

  page->OnHandlerEvent("anything", CefDictionaryValue::Create());
  EXPECT_TRUE(Call(page.get(), "not_a_call", {}).empty());
  EXPECT_FALSE(Panel());
}

TEST_F(BasePageTest, ThePanelCoversTheRightEdgeAndFollowsTheViewWhileShown) {
  CefRefPtr<ZVCefView> page = InitView("about:blank");
  Variant::Map open;
  open["title"] = Variant("Approvals");
  open["redirectUrl"] = Variant("about:blank#panel");
  std::vector<CefRefPtr<CefDictionaryValue>> replies = Call(page.get(), "open_slider_panel", open);
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_TRUE(replies[0]);
  EXPECT_TRUE(replies[0]->GetBool("result"));
  InsideSliderPanel* panel = Panel();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->geometry(), QRect(200, 0, 800, 600));
  QLabel* title = panel->findChild<QLabel*>();
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "Approvals");

  // The panel's page joins its layout once it has a browser.
  client_zell::WorkBenchCefView* panel_page = panel->findChild<client_zell::WorkBenchCefView*>();
  ASSERT_TRUE(panel_page);
  ASSERT_TRUE(Pump([&] { return panel->layout()->indexOf(panel_page) == 2; }));
  CefRefPtr<CefBrowser> panel_browser = panel_page->GetBrowser();
  ASSERT_TRUE(Pump([&] { return panel_browser->GetMainFrame()->GetURL().ToString() == "about:blank#panel"; }));

  // The window system may report an earlier geometry once more before the last one.
  view_->resize(1200, 700);
  EXPECT_TRUE(PlacedAt(panel, QRect(400, 0, 800, 700))) << panel->geometry().x();

  // Hidden with the view, not shown again with it; a resize meanwhile leaves it where it was.
  view_->hide();
  EXPECT_FALSE(panel->isVisible());
  view_->resize(900, 500);
  view_->show();
  QApplication::processEvents();
  EXPECT_TRUE(panel->isHidden());
  // The X server's notices of the panel's own earlier moves may still be on their way.
  EXPECT_TRUE(PlacedAt(panel, QRect(400, 0, 800, 700))) << panel->geometry().x();

  // The next call fits it again and navigates the same page; "url" wins over "redirectUrl".
  open["title"] = Variant("Second");
  open["url"] = Variant("about:blank#again");
  ASSERT_EQ(Call(page.get(), "open_slider_panel", open).size(), 1u);
  EXPECT_EQ(Panel(), panel);
  EXPECT_EQ(panel->findChild<client_zell::WorkBenchCefView*>(), panel_page);
  EXPECT_TRUE(PlacedAt(panel, QRect(100, 0, 800, 500))) << panel->geometry().x();
  EXPECT_EQ(title->text(), "Second");
  ASSERT_TRUE(Pump([&] { return panel_browser->GetMainFrame()->GetURL().ToString() == "about:blank#again"; }));

  // Its close button hides it and keeps the page.
  QToolButton* close = panel->findChild<QToolButton*>();
  ASSERT_TRUE(close);
  close->click();
  EXPECT_TRUE(panel->isHidden());
  EXPECT_EQ(panel_browser->GetMainFrame()->GetURL().ToString(), "about:blank#again");
}

// A call the panel refuses is answered all the same; in a view narrower than the panel, the panel fits the view
// so that its title and close control stay in it.
TEST_F(BasePageTest, ARefusedPanelIsAnsweredAndANarrowViewHoldsThePanelWhole) {
  CefRefPtr<ZVCefView> page = InitView("about:blank");
  const Variant::Map refused[] = {
      {},
      {{"url", Variant("about:blank#no-title")}},
      {{"title", Variant(7L)}, {"url", Variant("about:blank#number")}},
  };
  for (const Variant::Map& arguments : refused) {
    std::vector<CefRefPtr<CefDictionaryValue>> replies = Call(page.get(), "open_slider_panel", arguments);
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(replies[0]);
    EXPECT_EQ(replies[0]->GetType("result"), VTYPE_BOOL);
    EXPECT_FALSE(replies[0]->GetBool("result"));
    EXPECT_FALSE(Panel());
  }

  view_->resize(500, 400);
  QApplication::processEvents();
  ASSERT_EQ(Call(page.get(), "open_slider_panel", {{"title", Variant("Narrow")}}).size(), 1u);
  InsideSliderPanel* panel = Panel();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(Pump([&] { return panel->geometry() == QRect(0, 0, 500, 400); })) << panel->geometry().x();
  QToolButton* close = panel->findChild<QToolButton*>();
  ASSERT_TRUE(close);
  EXPECT_TRUE(view_->rect().contains(QRect(close->mapTo(view_, QPoint(0, 0)), close->size())));
  // Wide again, the panel is its own width again.
  view_->resize(1000, 600);
  EXPECT_TRUE(Pump([&] { return panel->geometry() == QRect(200, 0, 800, 600); })) << panel->geometry().x();
}

TEST_F(BasePageTest, ThePanelDrawsItsTitleBarSeparatorAndWhitePage) {
  // The client's own fonts, so that the close glyph has ink.
  biz::AppContext::Instance().set_app_resources_path(base::FilePath(VONMIR_SOURCE_DIR).Append("resources"));
  client_zell::VonmirApplication::Instance().InitFonts();
  CefRefPtr<ZVCefView> page = InitView("about:blank");
  Variant::Map open;
  open["title"] = Variant("Approvals");
  ASSERT_EQ(Call(page.get(), "open_slider_panel", open).size(), 1u);
  InsideSliderPanel* panel = Panel();
  ASSERT_TRUE(panel);
  QToolButton* close = panel->findChild<QToolButton*>();
  ASSERT_TRUE(close);
  EXPECT_EQ(close->size(), QSize(22, 22));
  EXPECT_EQ(close->text(), QString(QChar(0xe6f2)));
  EXPECT_EQ(close->styleSheet().size(), 154);
  // The style sheet's size wins over the font's; the family is the icon font's.
  EXPECT_EQ(close->font().family(), client_zell::GetFontIcon(16).family());
  EXPECT_TRUE(close->toolTip().isEmpty());
  EXPECT_EQ(close->cursor().shape(), Qt::PointingHandCursor);

  // The bar stays at the top whether or not the page has arrived.
  EXPECT_EQ(panel->findChild<QToolButton*>()->parentWidget()->geometry().top(), 0);
  client_zell::WorkBenchCefView* panel_page = panel->findChild<client_zell::WorkBenchCefView*>();
  ASSERT_TRUE(panel_page);
  ASSERT_TRUE(Pump([&] { return panel->layout()->indexOf(panel_page) == 2; }));
  EXPECT_EQ(panel->layout()->count(), 3);

  const QImage picture = panel->grab().toImage();
  // For a person to look at: the panel alone, and the whole screen with the pages' X windows.
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR")) {
    picture.save(QString(dir) + "/slider_panel.png");
    cef_testing::CommandOutput(std::string("/usr/bin/python3 -c \"import os; from PIL import ImageGrab; ") +
                               "ImageGrab.grab(xdisplay=os.environ['DISPLAY']).save('" + dir + "/screen.png')\"");
  }
  ASSERT_EQ(picture.width(), 800);
  EXPECT_EQ(QColor(picture.pixel(5, 5)), QColor("#E6EBF0"));
  EXPECT_EQ(QColor(picture.pixel(400, 47)), QColor("#E6EBF0"));
  EXPECT_EQ(QColor(picture.pixel(400, 48)), QColor("#cccccc"));
  EXPECT_EQ(QColor(picture.pixel(400, 200)), QColor(Qt::white));
  // The close button sits 20 pixels in from the right edge, in the bar's middle.
  EXPECT_EQ(close->geometry().right(), 800 - 20 - 1);
  EXPECT_EQ(close->geometry().top(), (48 - 22) / 2);
  int ink = 0;
  const QRect button = close->geometry();
  for (int x = button.left(); x <= button.right(); ++x) {
    for (int y = button.top(); y <= button.bottom(); ++y)
      ink += QColor(picture.pixel(x, y)) == QColor("#cccccc") ? 1 : 0;
  }
  EXPECT_GT(ink, 10);
}

TEST_F(BasePageTest, ClosingTheViewDetachesAndClosesItsPage) {
  std::vector<long> closing;
  CefRefPtr<ZVCefView> page = InitView("about:blank", nullptr, &closing);
  const int id = view_->getBrowserID();
  view_->close();
  EXPECT_EQ(page->parentWidget(), nullptr);
  // Told while the browser still exists: at the close, and again as its window closes.
  ASSERT_FALSE(closing.empty());
  for (long closed : closing)
    EXPECT_EQ(closed, id);
  // The page's browser goes, and with it the view, on a later turn of the Qt loop.
  ASSERT_TRUE(Pump([&] { return view_.isNull(); }));
  ASSERT_TRUE(Pump([&] { return page->HasOneRef(); }));
  EXPECT_FALSE(client_zell::CefWidget::GetForBrowser(id));
}

TEST_F(BasePageTest, AWindowEndingItsViewsLeavesNothingToDeleteTwiceAndNoHandler) {
  CefRefPtr<ZVCefView> page = InitView("about:blank");
  Variant::Map open;
  open["title"] = Variant("Approvals");
  ASSERT_EQ(Call(page.get(), "open_slider_panel", open).size(), 1u);
  client_zell::WorkBenchCefView* panel_page = Panel()->findChild<client_zell::WorkBenchCefView*>();
  ASSERT_TRUE(panel_page);
  CefRefPtr<ZVCefView> panel_widget(panel_page);
  const int id = page->GetBrowser()->GetIdentifier();
  ASSERT_TRUE(client_zell::CefWidget::GetForBrowser(id));

  // The window ends with the page widgets inside, their browsers alive and the manager holding them.
  window_.reset();
  EXPECT_TRUE(view_.isNull());
  EXPECT_EQ(page->parentWidget(), nullptr);
  EXPECT_EQ(panel_widget->parentWidget(), nullptr);
  // A call that comes now reaches no view.
  std::vector<CefRefPtr<CefDictionaryValue>> replies;
  page->OnCall("open_slider_panel", client_zell::VariantToLDict(Variant(open)),
               [&replies](CefRefPtr<CefDictionaryValue> reply) { replies.push_back(reply); });
  page->OnHandlerEvent("anything", nullptr);
  Settle();
  EXPECT_TRUE(replies.empty());
  ASSERT_TRUE(Pump([&] { return page->HasOneRef() && panel_widget->HasOneRef(); }));
  EXPECT_FALSE(client_zell::CefWidget::GetForBrowser(id));
}

// Reaches the router's objects: another test of this program may have made "MainView" with a controller of its
// own, which is set aside here and put back afterwards, so that neither test depends on which ran first.
struct RouterObjectsAccess : client_zell::ViewRouter {
  static std::unordered_map<std::string, std::shared_ptr<client_zell::ViewController>>& Of(
      client_zell::ViewRouter& router) {
    return static_cast<RouterObjectsAccess&>(
               static_cast<client_zell::ObjectContainer<client_zell::ViewController>&>(router))
        .objects_;
  }
};

// The workbench view a page host reaches by its path, recording what it is told, for one test's length.
class RecordingWorkbench {
 public:
  RecordingWorkbench() {
    auto& objects = RouterObjectsAccess::Of(client_zell::ViewRouter::Instance());
    auto found = objects.find("MainView");
    if (found != objects.end())
      saved_ = found->second;
    auto controller = std::make_shared<ui_testing::TestController>();
    controller->create(nullptr);
    auto workbench = std::make_shared<ui_testing::TestView>();
    controller->view()->children["WorkbenchView"] = workbench;
    view_ = workbench.get();
    objects["MainView"] = controller;
  }
  ~RecordingWorkbench() {
    auto& objects = RouterObjectsAccess::Of(client_zell::ViewRouter::Instance());
    if (saved_)
      objects["MainView"] = saved_;
    else
      objects.erase("MainView");
  }
  ui_testing::TestView* operator->() { return view_; }

 private:
  std::shared_ptr<client_zell::ViewController> saved_;
  ui_testing::TestView* view_ = nullptr;
};

TEST_F(BasePageTest, HostCallsAcknowledgeAndReachTheWorkbench) {
  CefRefPtr<ZVCefView> page = InitView("about:blank");
  RecordingWorkbench workbench;

  std::vector<CefRefPtr<CefDictionaryValue>> replies = Call(page.get(), "set_title", {});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0]->GetBool("result"));

  replies = Call(page.get(), "close_page", {{"cef_widget_id", Variant(7L)}, {"extra", Variant("kept")}});
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_EQ(workbench->events.size(), 1u);
  EXPECT_EQ(workbench->events[0].first, 1012);
  EXPECT_EQ(workbench->events[0].second->at("extra").asConstString(), "kept");

  replies = Call(page.get(), "open_link", {{"xvtab", Variant(true)}, {"url", Variant("https://a.example/x")}});
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_EQ(workbench->events.size(), 2u);
  EXPECT_EQ(workbench->events[1].first, 1011);
  EXPECT_EQ(workbench->events[1].second->at("title").asConstString(), "");
  EXPECT_EQ(workbench->events[1].second->at("redirectUrl").asConstString(), "https://a.example/x");

  // A path naming no file opens nothing and says so; an unknown name is never answered.
  replies = Call(page.get(), "open_local_file", {{"local_file", Variant("/nonexistent/file.pdf")}});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0]->GetBool("result"));
  EXPECT_TRUE(Call(page.get(), "show_something_else", {}).empty());
  // Wrong kinds read as empty values: nothing throws.
  EXPECT_EQ(Call(page.get(), "open_local_file", {{"local_file", Variant(5L)}}).size(), 1u);
}

TEST_F(BasePageTest, ACallFromAWorkerRunsOnTheUiThread) {
  CefRefPtr<ZVCefView> page = InitView("about:blank");
  RecordingWorkbench workbench;
  std::thread worker([&page] {
    page->OnCall("close_page", client_zell::VariantToLDict(Variant(Variant::Map{{"cef_widget_id", Variant(3L)}})),
                 [](CefRefPtr<CefDictionaryValue>) {});
  });
  worker.join();
  ASSERT_TRUE(Pump([&] { return !workbench->events.empty(); }));
  EXPECT_EQ(workbench->events[0].first, 1012);
}

TEST_F(BasePageTest, MessageBoxesAnswerTheirButtonAndMinusOneForNoResult) {
  CefRefPtr<ZVCefView> page = InitView("about:blank");
  auto& container = client_zell::DialogContainer::Instance();
  container.getObjectFactory().registerObjectCreator("MsgBoxDialog",
                                                     [] { return std::make_shared<ui_testing::RecordingDialog>(); });
  auto* box = static_cast<ui_testing::RecordingDialog*>(container.getObject("MsgBoxDialog", true));
  ASSERT_TRUE(box);
  box->inputs.clear();
  box->callbacks.clear();
  struct Case {
    const char* name;
    Variant::Map arguments;
    std::string style;
    VariantPtr result;
    long index;
    const char* value;  // null: no "value" in the reply
  };
  const Variant::Map texts{{"title", Variant("T")},
                           {"message", Variant("M")},
                           {"button_lable_0", Variant("L")},
                           {"button_lable_1", Variant("R")}};
  const std::vector<Case> cases = {
      {"show_confirm", texts, "normal", std::make_shared<Variant>(Variant::Map{{"buttonIndex", Variant(1L)}}), 1,
       nullptr},
      {"show_prompt", texts, "prompt", nullptr, -1, ""},
      {"show_prompt", texts, "prompt",
       std::make_shared<Variant>(Variant::Map{{"buttonIndex", Variant(0L)}, {"value", Variant("typed")}}), 0, "typed"},
      {"show_action_sheet",
       {{"title", Variant("T")},
        {"other_buttons", Variant(Variant::Array{Variant("a"), Variant("b")})},
        {"cancelButton", Variant("C")}},
       "actionsheet",
       nullptr,
       -1,
       nullptr},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::vector<CefRefPtr<CefDictionaryValue>> replies;
    page->OnCall(c.name, client_zell::VariantToLDict(Variant(c.arguments)),
                 [&replies](CefRefPtr<CefDictionaryValue> reply) { replies.push_back(reply); });
    Settle();
    ASSERT_EQ(box->inputs.size(), i + 1);
    EXPECT_EQ(box->inputs[i]->at("style").asConstString(), c.style);
    EXPECT_EQ(box->inputs[i]->at("window_title").asConstString(), "T");
    EXPECT_TRUE(replies.empty());  // not before the user answers
    box->callbacks[i](c.result);
    Settle();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]->GetInt("buttonIndex"), c.index);
    EXPECT_EQ(replies[0]->HasKey("value"), c.value != nullptr);
    if (c.value) {
      EXPECT_EQ(replies[0]->GetString("value").ToString(), c.value);
    }
  }
  EXPECT_EQ(box->inputs[3]->at("right_btn_txt").asConstString(), "C");
  EXPECT_EQ(box->inputs[3]->at("other_buttons").asConstArray().size(), 2u);
}

TEST_F(BasePageTest, ToastsReachTheWorkbenchInWholeSecondsRoundedUp) {
  CefRefPtr<ZVCefView> page = InitView("about:blank");
  RecordingWorkbench workbench;
  struct Case {
    long duration_ms;
    long delay_ms;
    long hide_s;
    long show_s;
  };
  const Case cases[] = {{3000, 0, 3, 0}, {2500, 1, 3, 1}, {1, 1000, 1, 1}, {1001, 1999, 2, 2}, {-5, -1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration_ms);
    workbench->events.clear();
    std::vector<CefRefPtr<CefDictionaryValue>> replies = Call(page.get(), "show_toast",
                                                              {{"message", Variant(u8"已保存")},
                                                               {"type", Variant(2L)},
                                                               {"duration", Variant(c.duration_ms)},
                                                               {"delay", Variant(c.delay_ms)}});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0]->GetBool("result"));
    ASSERT_EQ(workbench->events.size(), 1u);
    EXPECT_EQ(workbench->events[0].first, 1007);
    const VariantPtr toast = workbench->events[0].second;
    EXPECT_EQ(toast->at("message").asConstString(), u8"已保存");
    EXPECT_EQ(toast->at("messageType").asInt64(), 2);
    EXPECT_EQ(toast->at("hide_delay_ms").asInt64(), c.hide_s);
    EXPECT_EQ(toast->at("show_delay_ms").asInt64(), c.show_s);
  }
  // Missing values read as empty ones.
  workbench->events.clear();
  EXPECT_EQ(Call(page.get(), "show_toast", {{"duration", Variant("3000")}}).size(), 1u);
  ASSERT_EQ(workbench->events.size(), 1u);
  EXPECT_EQ(workbench->events[0].second->at("message").asConstString(), "");
  EXPECT_EQ(workbench->events[0].second->at("hide_delay_ms").asInt64(), 0);
}

// The modal web dialog by name: what it is told to load, and the opening it answers.
class RecordingModal : public ui_testing::RecordingDialog {
 public:
  void notify(int event, VariantPtr args) override { events.emplace_back(event, args); }
  std::vector<std::pair<int, VariantPtr>> events;
};

TEST_F(BasePageTest, AModalPageLoadsItsAddressAndAnswersWhatTheDialogAnswers) {
  CefRefPtr<ZVCefView> page = InitView("about:blank");
  auto& container = client_zell::DialogContainer::Instance();
  container.getObjectFactory().registerObjectCreator("WebModal", [] { return std::make_shared<RecordingModal>(); });
  auto* modal = dynamic_cast<RecordingModal*>(container.getObject("WebModal", true));
  ASSERT_TRUE(modal);
  modal->callbacks.clear();
  struct Case {
    const char* label;
    Variant::Map arguments;
    std::string loaded;  // the map the dialog is told to load, as text
    VariantPtr answer;
    bool answered_null;
  };
  const std::vector<Case> cases = {
      {"whole",
       {{"title", Variant("T")},
        {"width", Variant(640L)},
        {"height", Variant(480L)},
        {"url", Variant("https://a.example/m")}},
       "{height:480; show_title:true; url:https://a.example/m; width:640; window_title:T; }",
       std::make_shared<Variant>(Variant::Map{{"picked", Variant("x")}}),
       false},
      {"empty values for missing or wrong kinds",
       {{"width", Variant("640")}},
       "{height:0; show_title:true; url:; width:0; window_title:; }",
       nullptr,
       true},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    modal->events.clear();
    std::vector<CefRefPtr<CefDictionaryValue>> replies;
    page->OnCall("show_modal", client_zell::VariantToLDict(Variant(c.arguments)),
                 [&replies](CefRefPtr<CefDictionaryValue> reply) { replies.push_back(reply); });
    Settle();
    ASSERT_EQ(modal->events.size(), 1u);
    EXPECT_EQ(modal->events[0].first, 1006);
    EXPECT_EQ(modal->events[0].second->dump(), c.loaded);
    ASSERT_EQ(modal->callbacks.size(), i + 1);
    EXPECT_TRUE(replies.empty());  // not before the dialog closes
    modal->callbacks.back()(c.answer);
    Settle();
    ASSERT_EQ(replies.size(), 1u);
    if (c.answered_null) {
      EXPECT_FALSE(replies[0]);
    } else {
      EXPECT_EQ(replies[0]->GetString("picked").ToString(), "x");
    }
  }
}

// HOME of its own, with the folders the dialogs look for.
class HostDialogTest : public BasePageTest {
 protected:
  void SetUp() override {
    BasePageTest::SetUp();
    const char* home = std::getenv("HOME");
    saved_home_ = home ? home : "";
    setenv("HOME", home_.path().toUtf8().constData(), 1);
  }
  void TearDown() override {
    client_zell::SetFileDialogRunnerForTesting(nullptr);
    setenv("HOME", saved_home_.c_str(), 1);
    BasePageTest::TearDown();
  }
  QTemporaryDir home_;
  std::string saved_home_;
};

TEST_F(HostDialogTest, TheSaveDialogProposesAFolderNameAndFilter) {
  CefRefPtr<ZVCefView> page = InitView("about:blank");
  QDir(home_.path()).mkpath(QString::fromUtf8(u8"下载"));
  struct Case {
    Variant::Map arguments;
    std::string proposed;  // below HOME
    std::string filter;
  };
  const std::vector<Case> cases = {
      {{{"name", Variant("backup.tar.gz")}}, u8"/下载/backup.tar.gz", "gz (*.gz)"},
      {{{"file_name", Variant("a.pdf")}, {"name", Variant("b.doc")}}, u8"/下载/b.doc", "doc (*.doc)"},
      {{{"file_name", Variant("README")}}, u8"/下载/README", "All (*.* *)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proposed);
    std::string proposed;
    std::string filter;
    client_zell::SetFileDialogRunnerForTesting([&](QFileDialog& dialog) {
      proposed = dialog.selectedFiles().value(0).toStdString();
      filter = dialog.nameFilters().value(0).toStdString();
      return int(QDialog::Accepted);
    });
    std::vector<CefRefPtr<CefDictionaryValue>> replies = Call(page.get(), "show_save_file_dialog", c.arguments);
    EXPECT_EQ(proposed, home_.path().toStdString() + c.proposed);
    EXPECT_EQ(filter, c.filter);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]->GetString("file_path").ToString(), proposed);
  }
  // Downloads comes first when it exists; a cancel answers null.
  QDir(home_.path()).mkpath("Downloads");
  std::string directory;
  client_zell::SetFileDialogRunnerForTesting([&](QFileDialog& dialog) {
    directory = dialog.directory().absolutePath().toStdString();
    return int(QDialog::Rejected);
  });
  std::vector<CefRefPtr<CefDictionaryValue>> replies = Call(page.get(), "show_save_file_dialog", {});
  EXPECT_EQ(directory, home_.path().toStdString() + "/Downloads");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0]);
}

// The dialog is the view's child: a view that goes while the dialog runs takes it along, and the call is answered
// as cancelled instead of reading a dialog that is gone.
TEST_F(HostDialogTest, AViewThatGoesWhileItsDialogRunsAnswersACancel) {
  for (const char* name : {"show_save_file_dialog", "show_choose_file_dialog"}) {
    SCOPED_TRACE(name);
    if (!view_) {
      view_ = new BaseCefView(window_.get());
      view_->show();
    }
    CefRefPtr<ZVCefView> page = InitView("about:blank");
    QPointer<QFileDialog> seen;
    client_zell::SetFileDialogRunnerForTesting([&](QFileDialog& dialog) {
      seen = &dialog;
      dialog.selectFile(home_.filePath("chosen.txt"));
      delete view_.data();
      return int(QDialog::Accepted);
    });
    std::vector<CefRefPtr<CefDictionaryValue>> replies =
        Call(page.get(), name, {{"file_name", Variant("a.txt")}, {"openType", Variant(1L)}});
    EXPECT_FALSE(view_);
    EXPECT_FALSE(seen);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0]);
  }
}

TEST_F(HostDialogTest, ChosenFilesComeBackAsRecordsOfTextUnderTheTypesKey) {
  CefRefPtr<ZVCefView> page = InitView("about:blank");
  const QString one = home_.filePath("one.png");
  const QString two = home_.filePath("two.png");
  for (const QString& path : {one, two}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(path == one ? "12345" : "1234567890");
  }
  struct Case {
    long open_type;
    bool several;
    std::string key;
    std::string filter;
    int records;
  };
  for (const Case& c : {Case{2, true, "images", "Images (*.png *.xpm *.jpg)", 2},
                        Case{1, false, "files", "Files (*.* *)", 1}, Case{3, false, "", "", 1}}) {
    SCOPED_TRACE(c.open_type);
    bool multi = false;
    std::string filter;
    client_zell::SetFileDialogRunnerForTesting([&](QFileDialog& dialog) {
      multi = dialog.fileMode() == QFileDialog::ExistingFiles;
      filter = dialog.nameFilters().join(";").toStdString();
      dialog.selectFile(c.several ? "\"one.png\" \"two.png\"" : "one.png");
      return int(QDialog::Accepted);
    });
    std::vector<CefRefPtr<CefDictionaryValue>> replies =
        Call(page.get(), "show_choose_file_dialog",
             {{"multiSelection", Variant(c.several)}, {"openType", Variant(c.open_type)}});
    EXPECT_EQ(multi, c.several);
    if (!c.filter.empty()) {
      EXPECT_EQ(filter, c.filter);
    }
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(replies[0]);
    CefRefPtr<CefListValue> records = replies[0]->GetList(c.key);
    ASSERT_TRUE(records);
    ASSERT_EQ(static_cast<int>(records->GetSize()), c.records);
    for (int i = 0; i < c.records; ++i) {
      CefRefPtr<CefDictionaryValue> record = records->GetDictionary(i);
      const std::string path = record->GetString("path").ToString();
      struct stat info {};
      ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
      EXPECT_EQ(record->GetType("size"), VTYPE_STRING);
      EXPECT_EQ(record->GetString("size").ToString(), std::to_string(info.st_size));
      EXPECT_EQ(record->GetString("lastModified").ToString(),
                QDateTime::fromSecsSinceEpoch(info.st_mtime).toString(Qt::TextDate).toStdString());
      EXPECT_EQ(record->HasKey("type"), c.open_type == 2);
      if (c.open_type == 2) {
        EXPECT_EQ(record->GetInt("type"), 0);
      }
    }
  }
}

}  // namespace
