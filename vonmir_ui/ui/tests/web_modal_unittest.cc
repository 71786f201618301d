// The modal web dialog on Xvfb with its page's browser, over a recording main window of 1440 x 960 and a
// recording "WebModalModel": loading and placing, the result its openers get once per opening, the reuse of
// its page, and the group avatar request through an editor seam.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/web_constants.h"
#include "biz/biz_others/web_content_manager.h"
#include "include/cef_scheme.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/web_modal.h"
#include "vonmir_ui/vonmir_application.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/web_dialog_test_support.h"
#include <X11/keysym.h>

namespace {

// One X server for the program's tests, the IM web view's included.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::AlertCallback;
using client_zell::Variant;
using client_zell::VariantPtr;
using client_zell::WebModal;
using client_zell::WebModalUI;
using client_zell::ZVCefView;
using web_dialog_testing::Dump;
using web_dialog_testing::MapOf;
using web_dialog_testing::RecordingModel;
using web_view_testing::Placed;
using web_view_testing::Pump;
using web_view_testing::ServerGeometry;
using web_view_testing::Settle;

std::vector<std::shared_ptr<RecordingModel>>& Models() {
  static std::vector<std::shared_ptr<RecordingModel>> models;
  return models;
}

// Serves the packaged pages: any address of the client's web content is a small page.
class PackagedPages : public CefSchemeHandlerFactory {
 public:
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    std::string page = "<p>packaged</p>";
    return new CefStreamResourceHandler("text/html", CefStreamReader::CreateForData(&page[0], page.size()));
  }

 private:
  IMPLEMENT_REFCOUNTING(PackagedPages);
};

// What one opener got back.
struct Opener {
  AlertCallback Callback() {
    return [this](VariantPtr value) { results.push_back(Dump(value)); };
  }
  std::vector<std::string> results;
};

class WebModalTest : public web_view_testing::WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    static const bool registered = client_zell::ViewModeFactory::Instance().registerObjectCreator(
        "WebModalModel", []() -> client_zell::ViewModelPtr {
          Models().push_back(std::make_shared<RecordingModel>());
          return Models().back();
        });
    (void)registered;
    Models().clear();
    // The client's own fonts before the window takes its close glyph's font, so that the glyph has ink.
    static const bool fonts = [] {
      biz::AppContext::Instance().set_app_resources_path(base::FilePath(VONMIR_SOURCE_DIR).Append("resources"));
      client_zell::VonmirApplication::Instance().InitFonts();
      return true;
    }();
    (void)fonts;
    main_window_.reset(new QWidget());
    main_window_->setGeometry(100, 50, 1440, 960);
    ui_testing::TestController* main = ui_testing::Controller("MainView");
    main->create(nullptr);
    main->view()->widget = main_window_.get();
    modal_ = std::make_shared<WebModal>();
    modal_->create(nullptr);
    ui_ = modal_->ui();
    ASSERT_TRUE(ui_);
  }

  void TearDown() override {
    client_zell::SetAvatarEditorSeamForTesting(nullptr);
    ui_testing::Controller("MainView")->view()->widget = nullptr;
    modal_->dispose();
    modal_.reset();
    main_window_.reset();
    WebViewTest::TearDown();
  }

  // Loads `args` and opens the dialog as the page view-model does; the page exists on return.
  void Open(VariantPtr args, Opener* opener) {
    modal_->showDialog(nullptr, opener ? opener->Callback() : AlertCallback());
    modal_->notify(client_zell::base_event::kViewEventReloadWindow, std::move(args));
    ASSERT_TRUE(Pump([&] { return ui_->GetBrowserId() != -1; }));
  }

  std::string PageUrl() { return web_dialog_testing::PageUrl(ui_->pageWidget()); }

  bool PageAt(const std::string& url) {
    return Pump([&] { return PageUrl() == url; });
  }

  void PageEvent(const std::string& name, const Variant& value) {
    web_dialog_testing::SendPageEvent(ui_->pageWidget(), name, value);
  }

  // The replies of the call as "<size>:" and "result" when it holds one.
  std::vector<std::string> PageCall(const std::string& name, const Variant& value) {
    replies_ = web_dialog_testing::CallPage(ui_->pageWidget(), name, value, [](CefRefPtr<CefDictionaryValue> reply) {
      return std::to_string(reply->GetSize()) + ":" + (reply->HasKey("result") ? "result" : "");
    });
    return *replies_;
  }

  std::unique_ptr<QWidget> main_window_;
  std::shared_ptr<WebModal> modal_;
  WebModalUI* ui_ = nullptr;
  std::shared_ptr<std::vector<std::string>> replies_;
};

TEST_F(WebModalTest, OnlyAUrlGivesTheDefaultWindowCentredOnTheMainWindow) {
  // Made by the creator: hidden, no title bar, no page, the view-model bound but not active.
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_TRUE(ui_->titleWidget()->isHidden());
  EXPECT_EQ(nullptr, ui_->pageWidget());
  ASSERT_EQ(1u, Models().size());
  EXPECT_EQ("web_modal", ui_->objectName().toStdString());
  EXPECT_TRUE(ui_->windowFlags() & Qt::FramelessWindowHint);

  Opener opener;
  Open(MapOf({{"url", Variant("about:blank#only")}}), &opener);
  ASSERT_TRUE(Placed(ui_, QSize(640, 532)));
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_EQ(Qt::NonModal, ui_->windowModality());
  EXPECT_EQ(QSize(640, 532), ui_->size());
  EXPECT_EQ(QPoint(100 + (1440 - 640) / 2, 50 + (960 - 532) / 2), ui_->pos());
  EXPECT_TRUE(ui_->titleWidget()->isVisible());
  EXPECT_EQ("", ui_->titleLabel()->text().toStdString());
  EXPECT_TRUE(PageAt("about:blank#only"));
  EXPECT_EQ("border:1px groove gray;", ui_->pageWidget()->styleSheet().toStdString());
  // Below the title bar and its separator.
  ASSERT_TRUE(Pump([&] { return ui_->layout()->indexOf(ui_->pageWidget()) == 2; }));
  // The browser id went to the view-model as action 1002.
  ASSERT_EQ(1u, Models().back()->actions.size());
  EXPECT_EQ(1002, Models().back()->actions[0].first);
  EXPECT_EQ(ui_->GetBrowserId(), Models().back()->actions[0].second->asInt64());
  EXPECT_TRUE(opener.results.empty());

  // doModal after the load: application-modal, centred again.
  main_window_->move(0, 0);
  modal_->doModal(nullptr, opener.Callback());
  EXPECT_EQ(Qt::ApplicationModal, ui_->windowModality());
  ASSERT_TRUE(Placed(ui_, QSize(640, 532)));
  EXPECT_EQ(QPoint((1440 - 640) / 2, (960 - 532) / 2), ui_->pos());
  // The earlier opening was answered (null) when this one replaced it.
  EXPECT_EQ(std::vector<std::string>{"<none>"}, opener.results);
}

TEST_F(WebModalTest, TitleSizeAndPageFollowTheirFallbacks) {
  ASSERT_TRUE(ui_testing::LoadShippedTexts());
  char folder[] = "/tmp/web_modal_pages_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string index = std::string(folder) + "/app.json";
  std::ofstream(index) << "{\"groupAvatar\": {\"path\": \"group/avatar.html\"}}";
  ASSERT_TRUE(biz::WebContentManager::Instance().Initialize(base::FilePath(folder)));
  std::remove(index.c_str());
  rmdir(folder);
  ASSERT_TRUE(CefRegisterSchemeHandlerFactory(biz::SCHEME_APP, biz::DOMAIN_DESKTOP_VONMIR, new PackagedPages()));
  const std::string packaged = biz::WebContentManager::Instance().GetHtmlPath("groupAvatar");
  ASSERT_NE("groupAvatar", packaged);
  const std::string localized = biz::I18NManager::Instance().GetLocalizedString("pc_env_app_name");
  ASSERT_NE("pc_env_app_name", localized);

  struct Case {
    const char* label;
    VariantPtr args;
    std::string url;
    std::string title;
    bool title_shown;
    QSize size;
  } cases[] = {
      {"packaged page for an empty url",
       MapOf({{"url", Variant("")}, {"appurl_file", Variant("groupAvatar")}, {"appurl_param", Variant("?cid=g1")}}),
       packaged + "?cid=g1", "", true, QSize(640, 532)},
      {"a url wins", MapOf({{"url", Variant("about:blank#own")}, {"appurl_file", Variant("groupAvatar")}}),
       "about:blank#own", "", true, QSize(640, 532)},
      {"window title wins",
       MapOf({{"url", Variant("about:blank#t1")},
              {"window_title", Variant("Members")},
              {"app_inner_title", Variant("pc_env_app_name")}}),
       "about:blank#t1", "Members", true, QSize(640, 532)},
      {"localised title",
       MapOf({{"url", Variant("about:blank#t2")},
              {"window_title", Variant("")},
              {"app_inner_title", Variant("pc_env_app_name")}}),
       "about:blank#t2", localized, true, QSize(640, 532)},
      {"a key without text", MapOf({{"url", Variant("about:blank#t3")}, {"app_inner_title", Variant("no_such_key")}}),
       "about:blank#t3", "no_such_key", true, QSize(640, 532)},
      {"size and no title bar",
       MapOf({{"url", Variant("about:blank#s")},
              {"show_title", Variant(false)},
              {"width", Variant(360L)},
              {"height", Variant(200L)}}),
       "about:blank#s", "", false, QSize(360, 252)},
      // What the page sent of another kind reads as absent.
      {"wrong kinds",
       MapOf({{"url", Variant("about:blank#w")}, {"show_title", Variant("no")}, {"width", Variant("9")}}),
       "about:blank#w", "", true, QSize(640, 532)},
  };
  for (const Case& c : cases) {
    Opener opener;
    Open(c.args, &opener);
    ui_->pageWidget()->GetBrowser()->GetMainFrame()->LoadURL("about:blank#between");
    modal_->notify(client_zell::base_event::kViewEventReloadWindow, c.args);
    EXPECT_TRUE(Pump([&] { return PageUrl() == c.url; })) << c.label << ": " << PageUrl();
    EXPECT_TRUE(Placed(ui_, c.size)) << c.label;
    EXPECT_EQ(c.title, ui_->titleLabel()->text().toStdString()) << c.label;
    EXPECT_EQ(c.title_shown, ui_->titleWidget()->isVisible()) << c.label;
    EXPECT_EQ(c.size, ui_->size()) << c.label;
    EXPECT_EQ(main_window_->geometry().center(), ui_->geometry().center()) << c.label;
  }

  // Without "url" nothing changes; 1008 sets the text and leaves the bar hidden.
  modal_->notify(client_zell::base_event::kViewEventReloadWindow,
                 MapOf({{"window_title", Variant("ignored")}, {"width", Variant(900L)}}));
  EXPECT_EQ(QSize(640, 532), ui_->size());
  EXPECT_EQ("", ui_->titleLabel()->text().toStdString());
  modal_->notify(client_zell::base_event::kViewEventReloadWindow,
                 MapOf({{"url", Variant("about:blank#hidden")}, {"show_title", Variant(false)}}));
  modal_->notify(client_zell::base_event::kViewEventSetWindowTitle, MapOf({{"window_title", Variant("Renamed")}}));
  EXPECT_EQ("Renamed", ui_->titleLabel()->text().toStdString());
  EXPECT_FALSE(ui_->titleWidget()->isVisible());
  // Base events it does not serve change nothing.
  for (int event : {1002, 1003, 1004, 1005, 1007, 1010, 1013})
    modal_->notify(event, MapOf({{"url", Variant("about:blank#no")}, {"window_title", Variant("no")}}));
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_EQ("Renamed", ui_->titleLabel()->text().toStdString());
}

// Whatever size a page or an app asks for, the dialog fits the main window's screen with its close control on
// it and holds a usable page; a non-positive size is the default.
TEST_F(WebModalTest, AnAskedSizeFitsTheMainWindowsScreenWithTheCloseControlOnIt) {
  QScreen* screen = QGuiApplication::screenAt(main_window_->geometry().center());
  ASSERT_TRUE(screen);
  const QRect area = screen->availableGeometry();
  ASSERT_GT(area.width(), 640);
  ASSERT_GT(area.height(), 532);
  const long kIntMax = std::numeric_limits<int32_t>::max();
  const long kLongMax = std::numeric_limits<long>::max();
  struct Case {
    const char* label;
    Variant width;
    Variant height;
    QSize size;
    bool centred;  // on the main window, else kept inside the screen's area
  };
  const Case cases[] = {
      {"normal", Variant(360L), Variant(200L), QSize(360, 252), true},
      // Never smaller than its title bar with the close control and a usable page.
      {"one pixel", Variant(1L), Variant(1L), QSize(320, 252), true},
      {"ten pixels", Variant(10L), Variant(10L), QSize(320, 252), true},
      {"only too narrow", Variant(10L), Variant(300L), QSize(320, 352), true},
      {"zero", Variant(0L), Variant(0L), QSize(640, 532), true},
      {"negative", Variant(-5L), Variant(-100000L), QSize(640, 532), true},
      {"larger than the screen", Variant(3000L), Variant(2000L), area.size(), false},
      {"huge", Variant(100000L), Variant(100000L), area.size(), false},
      {"the largest int", Variant(kIntMax), Variant(kIntMax), area.size(), false},
      {"the largest 64-bit number", Variant(kLongMax), Variant(kLongMax), area.size(), false},
      {"only too wide", Variant(5000L), Variant(200L), QSize(area.width(), 252), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Opener opener;
    Open(MapOf({{"url", Variant("about:blank#size")}, {"width", c.width}, {"height", c.height}}), &opener);
    modal_->doModal(nullptr, opener.Callback());
    Settle();
    EXPECT_TRUE(Placed(ui_, c.size));
    EXPECT_EQ(c.size, ui_->size());
    EXPECT_TRUE(area.contains(ui_->frameGeometry())) << ui_->frameGeometry().x() << "," << ui_->frameGeometry().y();
    if (c.centred) {
      EXPECT_EQ(main_window_->geometry().center(), ui_->geometry().center());
    }
    const QRect close(ui_->closeButton()->mapToGlobal(QPoint(0, 0)), ui_->closeButton()->size());
    EXPECT_TRUE(area.contains(close)) << close.x() << "," << close.y();
    if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR")) {
      screen->grabWindow(0).save(QString(dir) + "/web_modal_size_" + QString(c.label).replace(' ', '_') + ".png");
    }
    modal_->notify(client_zell::base_event::kViewEventCloseWindow, nullptr);
  }

  // Centred on a main window mostly off the screen, the title bar stays on it.
  main_window_->setGeometry(area.x() - 1000, area.y() - 800, 1440, 960);
  Opener opener;
  Open(MapOf({{"url", Variant("about:blank#off")}, {"width", Variant(500L)}, {"height", Variant(300L)}}), &opener);
  EXPECT_TRUE(Placed(ui_, QSize(500, 352)));
  EXPECT_EQ(QSize(500, 352), ui_->size());
  EXPECT_TRUE(area.contains(ui_->frameGeometry())) << ui_->frameGeometry().x() << "," << ui_->frameGeometry().y();
}

// Qt can still hold the size of a configure event the server sent before the last resize: the dialog is centred
// with the size it was given all the same.
TEST_F(WebModalTest, AnOldSizeQtStillHoldsDoesNotTakeTheDialogOffCentre) {
  const VariantPtr args =
      MapOf({{"url", Variant("about:blank#late")}, {"width", Variant(360L)}, {"height", Variant(200L)}});
  Opener opener;
  Open(args, &opener);
  ASSERT_TRUE(Placed(ui_, QSize(360, 252)));
  const QRect centred = ui_->geometry();
  ASSERT_EQ(main_window_->geometry().center(), centred.center());

  cef_testing::SendConfigureNotify(ui_->winId(), centred.x(), centred.y(), 2, 3);
  ASSERT_TRUE(Pump([&] { return ui_->size() == QSize(2, 3); }));
  modal_->notify(client_zell::base_event::kViewEventReloadWindow, args);
  EXPECT_TRUE(Pump([&] { return ServerGeometry(ui_) == centred; }))
      << ServerGeometry(ui_).x() << "," << ServerGeometry(ui_).y();
}

// An application-modal dialog blocks every other window: whatever size its page asked for, a user's real click
// on its close control closes it.
TEST_F(WebModalTest, ARealClickOnTheCloseControlClosesADialogAskedTiny) {
  const struct {
    const char* label;
    long side;
    QSize size;
  } cases[] = {{"1x1", 1, QSize(320, 252)}, {"10x10", 10, QSize(320, 252)}, {"0x0", 0, QSize(640, 532)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Opener opener;
    Open(MapOf({{"url", Variant("about:blank#tiny")}, {"width", Variant(c.side)}, {"height", Variant(c.side)}}),
         nullptr);
    modal_->doModal(nullptr, opener.Callback());
    ASSERT_TRUE(Pump([&] { return ui_->windowHandle() && ui_->windowHandle()->isExposed(); }));
    Settle();
    // The click goes where the server has the control.
    ASSERT_TRUE(Placed(ui_, c.size));
    if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR")) {
      QGuiApplication::primaryScreen()->grabWindow(0).save(QString(dir) + "/web_modal_tiny_" + c.label + ".png");
    }
    const QPoint close = ui_->closeButton()->mapToGlobal(ui_->closeButton()->rect().center());
    cef_testing::FakeClick(close.x(), close.y());
    EXPECT_TRUE(Pump([&] { return !ui_->isVisible(); }));
    EXPECT_EQ(std::vector<std::string>{"<none>"}, opener.results);
    // The rest of the client takes clicks again.
    EXPECT_EQ(nullptr, QApplication::activeModalWidget());
  }
}

// Escape typed by a user closes the dialog as its close control does, with the keys in the dialog's window and with
// them in its page.
TEST_F(WebModalTest, EscapeClosesTheDialogAsItsCloseControlDoes) {
  for (const bool in_page : {false, true}) {
    SCOPED_TRACE(in_page ? "page" : "window");
    Opener opener;
    Open(MapOf({{"url", Variant("about:blank#escape")}}), nullptr);
    modal_->doModal(nullptr, opener.Callback());
    ASSERT_TRUE(Pump([&] { return ui_->windowHandle() && ui_->windowHandle()->isExposed(); }));
    if (in_page) {
      ui_->pageWidget()->SetNativeFocus();
      ASSERT_TRUE(Pump([&] { return ui_->pageWidget()->HoldsNativeFocus(); }));
    } else {
      // As a window manager gives the focus to a window opened.
      cef_testing::FocusWindow(ui_->winId());
      ASSERT_TRUE(Pump([&] { return ui_->isActiveWindow(); }));
    }
    cef_testing::FakeKey(XK_Escape, true);
    cef_testing::FakeKey(XK_Escape, false);
    EXPECT_TRUE(Pump([&] { return !ui_->isVisible(); }));
    EXPECT_EQ(std::vector<std::string>{"<none>"}, opener.results);
  }
}

// In the page only Escape going down closes the dialog: a release whose press closed another window over it does
// not.
TEST_F(WebModalTest, OnlyEscapeGoingDownInThePageClosesTheDialog) {
  Opener opener;
  Open(MapOf({{"url", Variant("about:blank#escape")}}), nullptr);
  modal_->doModal(nullptr, opener.Callback());
  ASSERT_TRUE(Pump([&] { return ui_->isVisible() && ui_->pageWidget()->GetBrowser(); }));
  CefKeyEvent escape;
  escape.native_key_code = 9;
  escape.type = KEYEVENT_KEYUP;
  cef_testing::FireKeyEvent(ui_->pageWidget()->GetBrowser(), escape, nullptr, nullptr);
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_TRUE(opener.results.empty());
  escape.type = KEYEVENT_RAWKEYDOWN;
  cef_testing::FireKeyEvent(ui_->pageWidget()->GetBrowser(), escape, nullptr, nullptr);
  EXPECT_TRUE(Pump([&] { return !ui_->isVisible(); }));
  EXPECT_EQ(std::vector<std::string>{"<none>"}, opener.results);
}

TEST_F(WebModalTest, EveryOpeningAnswersItsOpenerOnce) {
  Opener first;
  Open(MapOf({{"url", Variant("about:blank#1")}}), &first);
  PageEvent("set_browser_data", Variant(Variant::Map{{"a", Variant(1L)}}));
  EXPECT_EQ(std::vector<std::string>{"{a:1; }"}, first.results);
  EXPECT_FALSE(ui_->isVisible());
  // Hidden, the page is blanked at once.
  EXPECT_TRUE(PageAt("about:blank"));
  // Nothing is pending any more.
  PageEvent("close_window", Variant());
  EXPECT_EQ(1u, first.results.size());

  // The next opening starts without the earlier value.
  Opener second;
  Open(MapOf({{"url", Variant("about:blank#2")}}), &second);
  EXPECT_TRUE(PageAt("about:blank#2"));
  PageEvent("close_window", Variant());
  EXPECT_EQ(std::vector<std::string>{"<none>"}, second.results);

  // The close button closes as the page's own close does.
  Opener third;
  Open(MapOf({{"url", Variant("about:blank#3")}}), &third);
  PageEvent("unknown_event", Variant(Variant::Map{{"b", Variant(2L)}}));
  ui_->closeButton()->click();
  EXPECT_EQ(std::vector<std::string>{"<none>"}, third.results);
  EXPECT_FALSE(ui_->isVisible());

  // Closing from outside (the page view-model's event 23), and a replaced opener.
  Opener fourth;
  Opener fifth;
  Open(MapOf({{"url", Variant("about:blank#4")}}), &fourth);
  modal_->showDialog(nullptr, fifth.Callback());
  EXPECT_EQ(std::vector<std::string>{"<none>"}, fourth.results);
  modal_->notify(client_zell::base_event::kViewEventCloseWindow, MapOf({{"x", Variant(1L)}}));
  EXPECT_EQ(std::vector<std::string>{"<none>"}, fifth.results);
  EXPECT_EQ(1u, fourth.results.size());
}

TEST_F(WebModalTest, ASecondOpeningReusesThePageItsBindingAndItsBrowser) {
  Opener first;
  Open(MapOf({{"url", Variant("about:blank#first")}}), &first);
  ZVCefView* page = ui_->pageWidget();
  const int64_t browser = ui_->GetBrowserId();
  const size_t browsers = cef_testing::BrowserCount();
  PageEvent("close_window", Variant());

  Opener second;
  modal_->notify(client_zell::base_event::kViewEventReloadWindow, MapOf({{"url", Variant("about:blank#second")}}));
  modal_->doModal(nullptr, second.Callback());
  EXPECT_TRUE(PageAt("about:blank#second"));
  EXPECT_EQ(page, ui_->pageWidget());
  EXPECT_EQ(browser, ui_->GetBrowserId());
  EXPECT_EQ(browsers, cef_testing::BrowserCount());
  // One binding: one event, one answer.
  PageEvent("set_browser_data", Variant(Variant::Map{{"n", Variant(2L)}}));
  EXPECT_EQ(std::vector<std::string>{"{n:2; }"}, second.results);
  EXPECT_EQ(std::vector<std::string>{"<none>"}, first.results);
  // A second create binds a new view-model and keeps the window.
  modal_->create(nullptr);
  EXPECT_EQ(ui_, modal_->ui());
  EXPECT_EQ(2u, Models().size());
}

TEST_F(WebModalTest, AChosenAvatarGoesToTheViewModelAndACancelIsAnsweredEmpty) {
  std::vector<std::function<void(const QString&)>> accepts;
  std::vector<std::function<void()>> rejects;
  client_zell::SetAvatarEditorSeamForTesting(
      [&accepts, &rejects](std::function<void(const QString&)> accept, std::function<void()> reject) {
        accepts.push_back(std::move(accept));
        rejects.push_back(std::move(reject));
      });
  Opener opener;
  Open(MapOf({{"url", Variant("about:blank#avatar")}}), &opener);
  const Variant request(Variant::Map{{"cid", Variant("g1")}});

  // Cancelled: the page gets the empty map and the dialog stays open.
  PageCall("group_select_custom_avatar", request);
  ASSERT_EQ(1u, rejects.size());
  rejects[0]();
  Settle();
  EXPECT_EQ(std::vector<std::string>{"0:"}, *replies_);
  // An empty path is answered the same way.
  PageCall("group_select_custom_avatar", request);
  accepts[1](QString());
  Settle();
  EXPECT_EQ(std::vector<std::string>{"0:"}, *replies_);
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_TRUE(opener.results.empty());

  // Chosen: the request goes to the view-model, the dialog closes at once with the current result.
  PageEvent("unknown_event", Variant());
  PageCall("group_select_custom_avatar", request);
  accepts[2]("/tmp/cropped.png");
  Settle();
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(std::vector<std::string>{"<none>"}, opener.results);
  RecordingModel& model = *Models().back();
  ASSERT_EQ(2u, model.actions.size());
  EXPECT_EQ(1004, model.actions[1].first);
  VariantPtr sent = model.actions[1].second;
  EXPECT_EQ("g1", sent->at("cid").asConstString());
  EXPECT_EQ("/tmp/cropped.png", sent->at("avatar_path").asConstString());
  ASSERT_TRUE(sent->at("callback").isFunction());
  EXPECT_TRUE(replies_->empty());
  // The view-model's answer reaches the page.
  Variant callback = sent->at("callback");
  callback.asFunction()(MapOf({{"result", Variant(true)}}));
  Settle();
  EXPECT_EQ(std::vector<std::string>{"1:result"}, *replies_);

  // Other calls are never answered.
  EXPECT_TRUE(PageCall("group_select_avatar", request).empty());
  EXPECT_EQ(3u, accepts.size());
}

TEST_F(WebModalTest, TheWindowDrawsItsTitleBarSeparatorAndCloseGlyph) {
  Opener opener;
  Open(MapOf({{"url", Variant("about:blank#look")}, {"window_title", Variant("Group avatar")}}), &opener);
  ASSERT_TRUE(Pump([&] { return ui_->layout()->indexOf(ui_->pageWidget()) == 2; }));
  Settle();
  ASSERT_TRUE(Placed(ui_, QSize(640, 532)));
  QToolButton* close = ui_->closeButton();
  EXPECT_EQ(QSize(22, 22), close->size());
  EXPECT_EQ(QString(QChar(0xe6f2)), close->text());
  EXPECT_EQ(Qt::PointingHandCursor, close->cursor().shape());

  const QImage picture = ui_->grab().toImage();
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR")) {
    picture.save(QString(dir) + "/web_modal.png");
    cef_testing::CommandOutput(std::string("/usr/bin/python3 -c \"import os; from PIL import ImageGrab; ") +
                               "ImageGrab.grab(xdisplay=os.environ['DISPLAY']).save('" + dir +
                               "/web_modal_screen.png')\"");
  }
  ASSERT_EQ(QSize(640, 532), picture.size());
  // A 1 pixel border, the 48 pixel title bar, its separator.
  EXPECT_EQ(QColor("#E6EBF0"), QColor(picture.pixel(5, 5)));
  EXPECT_EQ(QColor("#E6EBF0"), QColor(picture.pixel(320, 48)));
  EXPECT_EQ(QColor("#cccccc"), QColor(picture.pixel(320, 49)));
  // The close button sits 20 pixels in from the bar's right edge, black on the bar.
  const QRect button = close->geometry().translated(close->parentWidget()->pos());
  EXPECT_EQ(640 - 1 - 20 - 1, button.right());
  int ink = 0;
  for (int x = button.left(); x <= button.right(); ++x) {
    for (int y = button.top(); y <= button.bottom(); ++y)
      ink += QColor(picture.pixel(x, y)).lightness() < 60 ? 1 : 0;
  }
  EXPECT_GT(ink, 10);
  // The title text is drawn dark at the bar's left.
  int title_ink = 0;
  for (int x = 21; x < 150; ++x) {
    for (int y = 10; y < 40; ++y)
      title_ink += QColor(picture.pixel(x, y)).lightness() < 60 ? 1 : 0;
  }
  EXPECT_GT(title_ink, 20);
}

}  // namespace
