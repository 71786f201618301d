// The video viewer on Xvfb with its page's browser: the view-model's rotation, locating and save hand-off with
// recording receivers, and the window over a recording view-model: the page it loads (built once, navigated
// after), the sender and time lines, the names Save proposes, its buttons, placing and closing.
#include <QApplication>
#include <QDesktopWidget>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "biz/biz_others/i18n_manager.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "vonmir_mvvm/ui_vm/video_perview_view_model.h"
#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/video_perview_view.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/page_popups_test_support.h"

namespace {

// These tests check the video viewer in two halves that meet at numbered actions. The first
// fixture calls the real view-model and watches what reaches a registered page, the message page
// and the file dialog. The second runs the real window and its browser page over a recording
// view-model: event 1014 hands in a video, show opens the window, and the tests then read the page
// address, the labels and the recorded actions. The receivers are shared by the process and reset
// around each test. This declaration registers the Xvfb environment with gtest, which owns it,
// before any test runs.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::Variant;
using client_zell::VariantPtr;
using client_zell::VideoPreviewView;
using client_zell::VideoPreviewViewModel;
using client_zell::VideoPreviewViewUI;
using page_popups_testing::MessagePage;
using web_dialog_testing::Dump;
using web_dialog_testing::MapOf;
using web_dialog_testing::RecordingModel;
using web_view_testing::Pump;
using web_view_testing::Settle;

// The same name is used to register the receiver, to fire the event and to search what the
// renderer received.
const char kRotation[] = "videoViewer.clockwiseRotation";

// Each view creation replaces the model held here; TearDown empties it so that no test sees the
// model of an earlier one.
std::shared_ptr<RecordingModel>& LastModel() {
  static std::shared_ptr<RecordingModel> last;
  return last;
}

// A page host as the event centre sees it.
class RecordingPage : public client_zell::JsEventReceiver {
 public:
  // Stores the event name, a space and the argument list as JSON, so a test can compare name and
  // arguments in one string.
  void FireJsEvent(const std::string& name, CefRefPtr<CefListValue> arguments) override {
    events.push_back(name + " " + cef_testing::ToJson(arguments));
  }
  std::vector<std::string> events;
};

// "FileDialog": what each opening got, answered by the test.
class RecordingFileDialog : public ui_testing::RecordingDialog {};

RecordingFileDialog* FileDialog() {
  // Registration happens at the first call of this function, so it has to be called before the
  // view-model opens the dialog; the view-model fixture does this in SetUp.
  static const bool registered = client_zell::DialogContainer::Instance().getObjectFactory().registerObjectCreator(
      "FileDialog", [] { return std::make_shared<RecordingFileDialog>(); });
  (void)registered;
  return static_cast<RecordingFileDialog*>(client_zell::DialogContainer::Instance().getObject("FileDialog", true));
}

// Turns a local date and time into milliseconds since the epoch. tm counts years from 1900 and
// months from 0, so March 2024 becomes 124 and 2.
long Millis(int year, int month, int day, int hour, int minute) {
  struct tm local = {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  // Leaves it to mktime to find out whether daylight saving time applies, so the time shown
  // matches in any time zone of the test machine.
  local.tm_isdst = -1;
  return static_cast<long>(mktime(&local)) * 1000;
}

// A complete video record. url_param goes into the address of the viewer page, while url_download
// is the media address, with a port, a query and a fragment.
VariantPtr Video(const std::string& url_param, long created_at) {
  return MapOf({{"cid", Variant("10001:10002")},
                {"mid", Variant("m-9")},
                {"file_name", Variant("clip.mp4")},
                {"file_info", Variant("{}")},
                {"url_param", Variant(url_param)},
                {"url_download", Variant("https://media.local:8443/v/clip.mp4?sig=1#t")},
                {"uid", Variant(10002L)},
                {"tenant_id", Variant(7L)},
                {"created_at", Variant(created_at)}});
}

class VideoPreviewViewModelTest : public page_popups_testing::PagePopupTest {
 protected:
  // The event centre is given a plain pointer to page_, so TearDown must unregister it before the
  // fixture and its page are destroyed. The dialog's lists are cleared because the dialog outlives
  // each test.
  void SetUp() override {
    PagePopupTest::SetUp();
    FileDialog()->inputs.clear();
    FileDialog()->callbacks.clear();
    client_zell::CefJsEventCenter::Instance().RegistrEvent(kRotation, &page_);
    model_ = std::make_shared<VideoPreviewViewModel>();
  }
  void TearDown() override {
    client_zell::CefJsEventCenter::Instance().UnregistrEvent(kRotation, &page_);
    model_.reset();
    PagePopupTest::TearDown();
  }

  RecordingPage page_;
  std::shared_ptr<VideoPreviewViewModel> model_;
};

TEST_F(VideoPreviewViewModelTest, TheVideoKeyIsTheHostNameAndPathOnly) {
  struct Case {
    const char* url;
    const char* key;
  };
  const Case kCases[] = {
      {"https://h:8080/p/v.mp4?x=1#f", "h/p/v.mp4"},
      {"http://media.local/a/b c.mp4", "media.local/a/b c.mp4"},
      {"https://h", "h"},
      {"", ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.key, client_zell::VideoKey(c.url)) << c.url;
}

TEST_F(VideoPreviewViewModelTest, RotationFiresTheKeyToEveryRegisteredPage) {
  EXPECT_TRUE(model_->actionImpl(1005, MapOf({{"url_download", Variant("https://h:8080/p/v.mp4?x=1#f")}})));
  // Lets pending work finish before the page's events are read.
  Settle();
  // The page gets one argument, an object whose src is the key made from the download address, not
  // the address itself.
  EXPECT_EQ(std::vector<std::string>{std::string(kRotation) + " [{\"src\":\"h/p/v.mp4\"}]"}, page_.events);
}

TEST_F(VideoPreviewViewModelTest, LocatingSendsTheSwitchRecordToTheMessagePage) {
  EXPECT_TRUE(model_->actionImpl(1006, Video("p", 1700000000123L)));
  ASSERT_EQ(1u, MessagePage()->events.size());
  EXPECT_EQ(1011, MessagePage()->events[0].first);
  const VariantPtr record = MessagePage()->events[0].second;
  EXPECT_EQ("10001:10002", record->at("cid").asConstString());
  EXPECT_EQ("m-9", record->at("mid").asConstString());
  // The time goes in as an integer but must arrive as text, with all its digits.
  EXPECT_EQ("1700000000123", record->at("created_at").asConstString());
  EXPECT_FALSE(record->at("open_setting").asBool());
  EXPECT_TRUE(record->at("scroll").asBool());
  // Locating only sends the record; this action does not show the main window.
  EXPECT_EQ(0, page_popups_testing::MainWindow()->shows);
}

TEST_F(VideoPreviewViewModelTest, SavingHandsTheMapItselfToTheFileDialogAndACancelDownloadsNothing) {
  VariantPtr video = Video("p", 1L);
  (*video)["file_name"] = Variant("Bob shared a video.mp4");
  EXPECT_TRUE(model_->actionImpl(1007, video));
  ASSERT_EQ(1u, FileDialog()->inputs.size());
  // The pointers are equal: the dialog gets the caller's own map, so any key added on the way
  // would show up in the caller's record. The check on open_mode makes sure that none is.
  EXPECT_EQ(video.get(), FileDialog()->inputs[0].get());
  EXPECT_FALSE(video->has("open_mode"));
  // A null answer is the cancel, and the callback must accept it.
  FileDialog()->callbacks[0](VariantPtr());
  Settle();
}

TEST_F(VideoPreviewViewModelTest, OnlyItsFourActionsAreAnswered) {
  // The codes lie on both sides of the range 1004 to 1007. A refused code returns false and must
  // not reach any of the three receivers.
  for (int code : {1000, 1001, 1002, 1003, 1008, 1013})
    EXPECT_FALSE(model_->actionImpl(code, Video("p", 1L))) << code;
  EXPECT_TRUE(page_.events.empty());
  EXPECT_TRUE(MessagePage()->events.empty());
  EXPECT_TRUE(FileDialog()->inputs.empty());
}

class VideoPreviewViewTest : public page_popups_testing::PagePopupTest {
 protected:
  // The model factory is registered once, and the renderer recorder is set before the view is
  // created, so it is in place when the first page loads. After create the window exists, but it
  // has no page yet.
  void SetUp() override {
    PagePopupTest::SetUp();
    static const bool registered = client_zell::ViewModeFactory::Instance().registerObjectCreator(
        "VideoPreviewViewModel", []() -> client_zell::ViewModelPtr {
          LastModel() = std::make_shared<RecordingModel>();
          return LastModel();
        });
    (void)registered;
    renderer_ = new web_view_testing::RecordingRenderer();
    cef_testing::SetRendererApp(renderer_.get());
    view_ = std::make_shared<VideoPreviewView>();
    view_->create(nullptr);
    ui_ = view_->ui();
    ASSERT_TRUE(ui_);
  }
  // The view is disposed and released before the base class takes down what it set up.
  void TearDown() override {
    view_->dispose();
    view_.reset();
    LastModel().reset();
    PagePopupTest::TearDown();
  }

  std::string PageUrl() { return web_dialog_testing::PageUrl(ui_->page()); }
  // Opens a video as the chat view-model does; its page is loaded on return.
  void Open(VariantPtr video, const std::string& expected_url) {
    view_->notify(1014, std::move(video));
    view_->show();
    // Loading is asynchronous, so this pumps until the address matches. The page and its browser
    // are tested first because both can be missing at the start. A failed ASSERT leaves only this
    // helper, not the calling test.
    ASSERT_TRUE(Pump([&] { return ui_->page() && ui_->page()->GetBrowser() && PageUrl() == expected_url; }))
        << (ui_->page() && ui_->page()->GetBrowser() ? PageUrl() : std::string("no page"));
  }
  static std::string Viewer(const std::string& params) {
    return biz::WebContentManager::Instance().GetHtmlPath("video_viewer") + "?params=" + params;
  }
  // Plays the arrival of the sender's card by setting the property the window listens to. The uid
  // is the one in Video().
  void Profile(const std::string& nick) {
    LastModel()->setProperty(
        "profile",
        MapOf({{"uid", Variant(10002L)}, {"nick", Variant(nick)}, {"avatar_media_id", Variant("@avatar-1")}}), true);
  }
  // Returns all recorded actions with this code, oldest first, so back() is the latest and the
  // size tells how often it was sent.
  std::vector<std::pair<int, VariantPtr>> Actions(int code) {
    std::vector<std::pair<int, VariantPtr>> found;
    for (const auto& action : LastModel()->actions) {
      if (action.first == code)
        found.push_back(action);
    }
    return found;
  }

  CefRefPtr<web_view_testing::RecordingRenderer> renderer_;
  std::shared_ptr<VideoPreviewView> view_;
  VideoPreviewViewUI* ui_ = nullptr;
};

TEST_F(VideoPreviewViewTest, TheFirstVideoMakesThePageAndLaterOnesNavigateIt) {
  EXPECT_EQ(nullptr, ui_->page());
  ASSERT_TRUE(LastModel());
  EXPECT_TRUE(LastModel()->active());
  // Python's form coding, which keeps "~" where the client's codes it.
  std::string expected = cef_testing::CommandOutput(
      "/usr/bin/python3 -c \"import sys,urllib.parse; sys.stdout.write(urllib.parse.quote_plus('a b~\\u00e9', "
      "safe=''))\"");
  // Makes sure that Python ran and gave the expected form; after the replacement below the
  // parameter is "a+b%7E%C3%A9".
  ASSERT_EQ("a+b~%C3%A9", expected);
  expected.replace(expected.find('~'), 1, "%7E");
  Open(Video("a b~é", 1L), Viewer(expected));
  client_zell::ZVCefView* page = ui_->page();
  EXPECT_EQ("border:none;", page->styleSheet().toStdString());
  EXPECT_TRUE(ui_->isAncestorOf(page));
  // The sender's card was asked for.
  ASSERT_EQ(1u, Actions(1004).size());
  // The request for the card carries only the tenant and the user, not the whole video record.
  EXPECT_EQ("{tenant_id:7; uid:10002; }", Dump(Actions(1004)[0].second));

  // The "=" and "&" inside the parameter must be coded, or the page would read "w" as a parameter
  // of its own.
  Open(Video("k=v&w=1", 2L), Viewer("k%3Dv%26w%3D1"));
  // The same page object shows the second video: it was navigated, not built again. The card is
  // requested once more although the sender is the same.
  EXPECT_EQ(page, ui_->page());
  EXPECT_EQ(2u, Actions(1004).size());

  // The page receives the rotation.
  renderer_->Take();
  client_zell::CefJsEventCenter::Instance().FireEvent(
      kRotation, client_zell::VariantToList(Variant(Variant::Array{Variant(Variant::Map{{"src", Variant("k")}})})));
  Settle();
  // The message is recorded on the renderer's thread, so that thread is flushed before the result
  // is taken.
  ASSERT_TRUE(cef_testing::FlushThread(TID_RENDERER));
  const std::vector<std::string> received = renderer_->Take();
  ASSERT_EQ(1u, received.size());
  EXPECT_NE(std::string::npos, received[0].find(kRotation));
  EXPECT_NE(std::string::npos, received[0].find("\"src\":\"k\""));
}

TEST_F(VideoPreviewViewTest, TheSenderLinesFollowTheCardAndSaveProposesTheirName) {
  const long created_at = Millis(2024, 3, 1, 8, 5);
  Open(Video("p", created_at), Viewer("p"));
  // Without the card both lines stay empty, even though the time was already part of the video.
  EXPECT_EQ("", ui_->userLine()->text().toStdString());
  EXPECT_EQ("", ui_->timeLine()->text().toStdString());
  const std::string share = biz::I18NManager::Instance().GetLocalizedString("pc_video_preview_share");
  // A missing translation returns the key itself; this check makes sure that the comparisons below
  // use a real text.
  ASSERT_NE("pc_video_preview_share", share);
  struct Case {
    std::string nick;
    std::string proposed;
  };
  // Save proposes the sender line as the file name and adds ".mp4" unless the line already
  // contains it, even in the middle, as with "clip.mp4 fan".
  const Case kCases[] = {
      {"Bob", "Bob" + share + ".mp4"},
      {"clip.mp4 fan", "clip.mp4 fan" + share},
      {"<b>Eve</b>", "<b>Eve</b>" + share + ".mp4"},
  };
  for (const Case& c : kCases) {
    Profile(c.nick);
    EXPECT_EQ(c.nick + share, ui_->userLine()->text().toStdString());
    // Plain text keeps a nick such as "<b>Eve</b>" visible as typed instead of rendering it as
    // bold.
    EXPECT_EQ(Qt::PlainText, ui_->userLine()->textFormat());
    EXPECT_EQ("2024/03/01  08:05", ui_->timeLine()->text().toStdString());
    EXPECT_FALSE(ui_->avatar()->imageWording().isEmpty());
    // The buttons are in the order rotate, locate, save, with the actions 1005, 1006 and 1007.
    ui_->actionButtons()[2]->click();
    const auto saves = Actions(1007);
    ASSERT_FALSE(saves.empty());
    // Saves pile up over the cases, so only the last one belongs to the current nick.
    EXPECT_EQ(c.proposed, saves.back().second->at("file_name").asConstString()) << c.nick;
    EXPECT_EQ("m-9", saves.back().second->at("mid").asConstString());
  }

  // The next video clears the previous sender until its own card arrives.
  Open(Video("q", 0L), Viewer("q"));
  // Checked before the new card is delivered, so the window cannot show the previous sender beside
  // the new video.
  EXPECT_EQ("", ui_->userLine()->text().toStdString());
  EXPECT_EQ("", ui_->timeLine()->text().toStdString());
  EXPECT_TRUE(ui_->avatar()->imageWording().isEmpty());
  Profile("Carol");
  // A time of 0 stays empty.
  EXPECT_EQ("", ui_->timeLine()->text().toStdString());
}

TEST_F(VideoPreviewViewTest, RotateAndLocateSendTheVideoAndTheWindowStays) {
  Open(Video("p", 5L), Viewer("p"));
  struct Case {
    int button;
    int action;
  };
  for (const Case& c : {Case{0, 1005}, Case{1, 1006}}) {
    ui_->actionButtons()[c.button]->click();
    // One click gives exactly one action, and its payload is the video that was opened.
    ASSERT_EQ(1u, Actions(c.action).size()) << c.action;
    EXPECT_EQ("https://media.local:8443/v/clip.mp4?sig=1#t",
              Actions(c.action)[0].second->at("url_download").asConstString());
    EXPECT_TRUE(ui_->isVisible());
  }
  // Events outside 1014 to 1018 do nothing.
  const size_t before = LastModel()->actions.size();
  // Includes 1013 and 1019, the direct neighbours of the range.
  for (int event : {1001, 1013, 1019, 1020})
    view_->notify(event, Video("p", 5L));
  EXPECT_EQ(before, LastModel()->actions.size());
}

TEST_F(VideoPreviewViewTest, ItOpensCentredAndTheCloseButtonOnlyHidesIt) {
  Open(Video("p", 5L), Viewer("p"));
  const QRect desktop = QApplication::desktop()->geometry();
  // The place comes from the size of the whole desktop: with 1280 by 1024 the corner would be at
  // 240, 212.
  EXPECT_EQ(QRect((desktop.width() - 800) / 2, (desktop.height() - 600) / 2, 800, 600), ui_->geometry());
  EXPECT_TRUE(ui_->windowFlags() & Qt::FramelessWindowHint);
  // The page fills the window below the 50 pixel title bar.
  ASSERT_TRUE(Pump([&] {
    // The page's corner is translated into window coordinates. 50 and 550 add up to the window's
    // 600, and the check is repeated because the layout may settle only after the window is shown.
    return QRect(ui_->page()->mapTo(ui_, QPoint(0, 0)), ui_->page()->size()) == QRect(0, 50, 800, 550);
  })) << ui_->page()->mapTo(ui_, QPoint(0, 0)).y()
      << " " << ui_->page()->height();
  for (QToolButton* button : ui_->actionButtons()) {
    EXPECT_EQ(QSize(24, 24), button->size());
    EXPECT_EQ(Qt::PointingHandCursor, button->cursor().shape());
    EXPECT_FALSE(button->toolTip().isEmpty());
  }
  const QString close_tip =
      QString::fromStdString(biz::I18NManager::Instance().GetLocalizedString("pc_window_button_close_tooltip"));
  QToolButton* close = nullptr;
  // The close button is not reached through actionButtons(), so it is found by its translated
  // tooltip.
  for (QToolButton* button : ui_->findChildren<QToolButton*>()) {
    if (button->toolTip() == close_tip)
      close = button;
  }
  ASSERT_NE(nullptr, close);
  close->click();
  EXPECT_FALSE(ui_->isVisible());
  // The address still ends in the parameter "p": closing keeps the page and its video, and showing
  // again uses the same window.
  EXPECT_EQ("p", PageUrl().substr(PageUrl().size() - 1));
  view_->show();
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_EQ(ui_, view_->ui());
}

// Esc closes the viewer from the window, and from its page once the page has the keys (the page's key road);
// another key, or Esc with a modifier, leaves it open.
TEST_F(VideoPreviewViewTest, EscInTheWindowOrItsPageClosesIt) {
  Open(Video("p", 5L), Viewer("p"));
  // Hands a key press straight to the page's handler, as the browser would before treating the key
  // itself. The numbers are X11 key codes, 9 for Esc and 36 for Return.
  const auto page_key = [this](int native_key_code) {
    CefKeyEvent event;
    event.type = KEYEVENT_RAWKEYDOWN;
    event.native_key_code = native_key_code;
    bool shortcut = false;
    ui_->page()->OnPreKeyEvent(event, nullptr, &shortcut);
  };
  const struct {
    const char* road;
    std::function<void()> press;
    bool closes;
  } cases[] = {
      {"Esc in the window", [this] { QTest::keyClick(ui_, Qt::Key_Escape); }, true},
      {"Ctrl+Esc in the window", [this] { QTest::keyClick(ui_, Qt::Key_Escape, Qt::ControlModifier); }, false},
      {"Return in the window", [this] { QTest::keyClick(ui_, Qt::Key_Return); }, false},
      {"Esc in the page", [&] { page_key(9); }, true},
      {"Return in the page", [&] { page_key(36); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.road);
    // Shown again for every case, because the case before it may have closed the window.
    view_->show();
    ASSERT_TRUE(ui_->isVisible());
    c.press();
    EXPECT_EQ(!c.closes, ui_->isVisible());
  }
}

TEST_F(VideoPreviewViewTest, TheTitleBarShowsTheSenderAndTheThreeGlyphs) {
  Open(Video("p", Millis(2024, 3, 1, 8, 5)), Viewer("p"));
  // The card has to come after Open, since opening a video clears the sender.
  Profile("Bob");
  Settle();
  const QImage picture = Picture(ui_, "video_viewer");
  ASSERT_EQ(QSize(800, 600), picture.size());
  for (QToolButton* button : ui_->actionButtons()) {
    const QRect area(button->mapTo(ui_, QPoint(0, 0)), button->size());
    // Counts dark pixels inside the button. A glyph that failed to load would leave the area at
    // the background colour and the count near zero.
    int ink = 0;
    // QRect::right() and bottom() are the last pixels inside the rectangle, hence <= in both
    // loops.
    for (int x = area.left(); x <= area.right(); ++x) {
      for (int y = area.top(); y <= area.bottom(); ++y)
        ink += QColor(picture.pixel(x, y)).lightness() < 150 ? 1 : 0;
    }
    EXPECT_GT(ink, 10) << button->objectName().toStdString();
  }
  const QRect names(ui_->userLine()->mapTo(ui_, QPoint(0, 0)), ui_->userLine()->size());
  // The same count over the sender line, with a darker limit of 100, shows that the name was
  // really drawn and not merely set on the label.
  int ink = 0;
  for (int x = names.left(); x <= names.right(); ++x) {
    for (int y = names.top(); y <= names.bottom(); ++y)
      ink += QColor(picture.pixel(x, y)).lightness() < 100 ? 1 : 0;
  }
  EXPECT_GT(ink, 20);
}

}  // namespace
