// The meeting window on Xvfb with a real page host and the real "ConferenceVideoViewModel": one page host for
// every opening and a place that the second opening keeps, the three ways of closing that all leave the
// meeting, the page's full-screen requests, its "invite_member" and "meeting_ending", and a failed invitation's
// one message box. Recording dialogs stand for the contact picker and the message box. With
// VONMIR_SCREENSHOT_DIR set it saves the window there.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "biz/biz_others/i18n_manager.h"
#include "biz/conference/conference_manager.h"
#include "vonmir_mvvm/ui_vm/conference_video_view_model.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/conference_video_view.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/web_dialog_test_support.h"

namespace {

// The pointer exists only to make the registration run during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment and deletes it.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::ConferenceVideoView;
using client_zell::ConferenceVideoViewUI;
using client_zell::Variant;
using client_zell::VariantPtr;
using web_dialog_testing::Dump;
using web_dialog_testing::MapOf;
using web_view_testing::Pump;
using web_view_testing::Settle;

const char kMeetingHost[] = "meeting.vonmirgov.test";

// Every address of the meeting host answers a small page.
class MeetingPages : public CefSchemeHandlerFactory {
 public:
  // The request is not looked at, so any path and query on this host gets the same page. CEF calls
  // this on its IO thread, and the class keeps no state.
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    std::string bytes = "<!DOCTYPE html><html><body><p>会议</p></body></html>";
    return new CefStreamResourceHandler("text/html", CefStreamReader::CreateForData(&bytes[0], bytes.size()));
  }

 private:
  IMPLEMENT_REFCOUNTING(MeetingPages);
};

// Open compares the page's whole address with this result, so requests and checks must both build
// it here. The code is inserted without escaping and should hold only characters that are plain in
// a query.
std::string MeetingUrl(const std::string& code) {
  return std::string("https://") + kMeetingHost + "/conference/start.html?m_code=" + code;
}

VariantPtr Opening(const std::string& code) {
  return MapOf({{"meeting_code", Variant(code)}, {"url", Variant(MeetingUrl(code))}});
}

// The unchecked cast holds only for the two names that SetUp registers as recording dialogs. Tests
// keep the pointer and watch its lists grow while the view uses the same object.
ui_testing::RecordingDialog* Recording(const char* name) {
  return static_cast<ui_testing::RecordingDialog*>(
      client_zell::DialogContainer::Instance().getObject(name, name, true));
}

class ConferenceVideoViewTest : public web_view_testing::WebViewTest {
 protected:
  void SetUp() override {
    WebViewTest::SetUp();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    ASSERT_TRUE(CefRegisterSchemeHandlerFactory("https", kMeetingHost, new MeetingPages()));
    // The containers live as long as the process, so the creators are registered once, and they
    // capture nothing from the fixture.
    static const bool registered = [] {
      client_zell::ViewModeFactory::Instance().registerObjectCreator(
          "ConferenceVideoViewModel", [] { return std::make_shared<client_zell::ConferenceVideoViewModel>(); });
      for (const char* name : {"SelectContactsDialog", "MsgBoxDialog"})
        client_zell::DialogContainer::Instance().getObjectFactory().registerObjectCreator(
            name, [] { return std::make_shared<ui_testing::RecordingDialog>(); });
      return true;
    }();
    (void)registered;
    // The recording dialogs outlive a test. Without clearing them, counts such as "one box" would
    // include entries left by an earlier test.
    for (const char* name : {"SelectContactsDialog", "MsgBoxDialog"}) {
      Recording(name)->inputs.clear();
      Recording(name)->callbacks.clear();
    }
    view_ = std::make_shared<ConferenceVideoView>();
    view_->create(nullptr);
    ui_ = static_cast<ConferenceVideoViewUI*>(view_->getWidget());
    ASSERT_TRUE(ui_);
  }

  void TearDown() override {
    // The last test drops the view itself, so there may be nothing left to dispose. The meeting
    // code belongs to a process-wide manager and is emptied for the next test.
    if (view_)
      view_->dispose();
    view_.reset();
    biz::ConferenceManager::Instance().setInMeetingCode("");
    WebViewTest::TearDown();
  }

  // Opens the window on meeting `code` and waits until its page has loaded.
  void Open(const std::string& code) {
    view_->showDialog(Opening(code), [](VariantPtr) { ADD_FAILURE() << "the window answers nobody"; });
    // The page host must exist as soon as showDialog returns, but its browser appears later. The
    // wait below therefore tests GetBrowser() before it reads the address.
    ASSERT_TRUE(ui_->pageWidget());
    ASSERT_TRUE(Pump([&] {
      return ui_->pageWidget()->GetBrowser() && web_dialog_testing::PageUrl(ui_->pageWidget()) == MeetingUrl(code);
    }));
    Settle();
  }
  std::string PageUrl() { return web_dialog_testing::PageUrl(ui_->pageWidget()); }

  std::shared_ptr<ConferenceVideoView> view_;
  ConferenceVideoViewUI* ui_ = nullptr;
};

TEST_F(ConferenceVideoViewTest, TwoOpeningsShareOnePageHostAndTheSecondKeepsThePlace) {
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(nullptr, ui_->pageWidget());
  EXPECT_EQ(nullptr, view_->getContainer());
  // 1180 x 710 at (100, 100), moved up as far as the screen's free area needs to hold it whole.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_GE(area.height(), 710);
  // QRect::bottom() is the last row inside the area, hence the + 1. With a free area 768 high from
  // the top, 767 + 1 - 710 = 58, so the window moves up to 58; at 1080 the limit is 370 and 100
  // stands. The assertion above keeps the result from going negative.
  EXPECT_EQ(QRect(100, std::min(100, area.bottom() + 1 - 710), 1180, 710), ui_->geometry());
  EXPECT_TRUE(area.contains(ui_->geometry()));
  EXPECT_TRUE(ui_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(biz::I18NManager::Instance().GetLocalizedString("pc_verticalbar_conference"),
            ui_->windowTitle().toStdString());
  ASSERT_TRUE(ui_->titleWidget());
  EXPECT_EQ(46, ui_->titleWidget()->maximumHeight());
  EXPECT_EQ("background: #E6EBF0", ui_->titleWidget()->styleSheet().toStdString());
  // Without a page host the browser id is 0.
  long id = -1;
  // Event 1013 hands the browser id to the function it is given, before notify returns. The id
  // starts at -1, so reading 0 proves that the function was really called.
  view_->notify(1013, std::make_shared<Variant>(Variant::Function([&](VariantPtr value) { id = value->asInt64(); })));
  EXPECT_EQ(0, id);
  // This window opens only through showDialog. doModal must neither show it nor create a page
  // host.
  view_->doModal(Opening("D0"), nullptr);
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(nullptr, ui_->pageWidget());

  Open("M1");
  client_zell::ZVCefView* page = ui_->pageWidget();
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_EQ(Qt::NonModal, ui_->windowModality());
  // The page starts directly below the title bar and takes the full width.
  EXPECT_EQ(ui_->titleWidget()->height(), page->y());
  EXPECT_EQ(ui_->width(), page->width());
  view_->notify(1013, std::make_shared<Variant>(Variant::Function([&](VariantPtr value) { id = value->asInt64(); })));
  EXPECT_EQ(page->GetBrowser()->GetIdentifier(), id);
  EXPECT_NE(0, id);
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
    ui_->grab().save(QString(dir) + "/meeting_window.png");

  ui_->setGeometry(300, 200, 900, 600);
  Settle();
  // The place is read back after the events have settled, so the later comparison uses what the
  // window really got and not what was asked for.
  const QRect moved = ui_->geometry();
  view_->hide();
  Open("M2");
  // The same pointer after a second meeting means that M2 was loaded into the existing page host.
  EXPECT_EQ(page, ui_->pageWidget());
  EXPECT_EQ(moved, ui_->geometry());
  EXPECT_TRUE(ui_->isVisible());
}

TEST_F(ConferenceVideoViewTest, EveryWayOfClosingHidesEmptiesThePageAndLeavesTheMeeting) {
  // All rows share one window, so each one also shows that the window can be opened again after
  // the previous way of closing.
  const struct {
    const char* label;
    std::function<void(ConferenceVideoView*, ConferenceVideoViewUI*)> close;
  } cases[] = {
      {"the title bar's close button",
       [](ConferenceVideoView*, ConferenceVideoViewUI* ui) {
         static_cast<client_zell::EasyBar*>(ui->titleWidget())->closeButton()->click();
       }},
      {"the window manager", [](ConferenceVideoView*, ConferenceVideoViewUI* ui) { EXPECT_FALSE(ui->close()); }},
      {"view event 1001", [](ConferenceVideoView* view, ConferenceVideoViewUI*) { view->notify(1001, nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Open("C1");
    // A current meeting is set by hand so that the empty code checked below can only come from
    // closing.
    biz::ConferenceManager::Instance().setInMeetingCode("C1");
    c.close(view_.get(), ui_);
    EXPECT_FALSE(ui_->isVisible());
    // Closing only hides the window; the view keeps its widget. That is also why close() returns
    // false in the window manager's row.
    EXPECT_EQ(ui_, view_->getWidget());
    // The page is emptied by a navigation, which finishes later, so the address has to be waited
    // for.
    ASSERT_TRUE(Pump([&] { return PageUrl() == "about:blank"; }));
    EXPECT_EQ("", biz::ConferenceManager::Instance().getInMeetingCode());
  }
}

TEST_F(ConferenceVideoViewTest, FullScreenFollowsThePageAndLeavingRestoresThePlace) {
  Open("F1");
  // This place differs from the window's first one, so falling back to the default would not pass
  // for restoring it.
  ui_->setGeometry(150, 120, 1000, 650);
  Settle();
  const QRect before = ui_->geometry();
  client_zell::ZVCefView* page = ui_->pageWidget();
  // The page host's handler is called directly, so the test needs no script in the page to ask for
  // full screen.
  page->OnSetFullscreen(true);
  Settle();
  EXPECT_TRUE(ui_->isFullScreen());
  EXPECT_FALSE(ui_->titleWidget()->isVisible());
  // A second request to enter keeps the place saved by the first.
  page->OnSetFullscreen(true);
  Settle();
  EXPECT_TRUE(ui_->isFullScreen());
  page->OnSetFullscreen(false);
  // Leaving full screen takes effect through later window events, so the state and the geometry
  // are waited for together. Had the second request saved its own place, the geometry would be
  // that of the full screen and this would time out.
  ASSERT_TRUE(Pump([&] { return !ui_->isFullScreen() && ui_->geometry() == before; }));
  EXPECT_TRUE(ui_->titleWidget()->isVisible());
  // Leaving when the window is not in full screen must neither move it nor hide the title bar.
  page->OnSetFullscreen(false);
  Settle();
  EXPECT_EQ(before, ui_->geometry());
  EXPECT_TRUE(ui_->titleWidget()->isVisible());
}

TEST_F(ConferenceVideoViewTest, PageEventsInviteThroughThePickerAndTheEndLeavesTheWindowOpen) {
  Open("P1");
  const int browser_id = ui_->pageWidget()->GetBrowser()->GetIdentifier();
  // Neither this event nor the misspelt "inviteMember" after it may hide the window or open the
  // picker. Event names have to match exactly.
  web_dialog_testing::SendPageEvent(ui_->pageWidget(), "meeting_ending", Variant(Variant::Map{{"code", Variant(3L)}}));
  web_dialog_testing::SendPageEvent(ui_->pageWidget(), "inviteMember", Variant(Variant::Map()));
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_TRUE(Recording("SelectContactsDialog")->inputs.empty());
  web_dialog_testing::SendPageEvent(ui_->pageWidget(), "invite_member", Variant(Variant::Map()));
  ui_testing::RecordingDialog* picker = Recording("SelectContactsDialog");
  ASSERT_EQ(1u, picker->inputs.size());
  const VariantPtr request = picker->inputs[0];
  EXPECT_EQ(biz::I18NManager::Instance().GetLocalizedString("pc_video_conf_invite"),
            request->at("window_title").asConstString());
  // The browser id travels as text in the picker's request, so the number is converted before
  // comparing.
  EXPECT_EQ(std::to_string(browser_id), request->at("identifier").asConstString());
  EXPECT_FALSE(request->at("url").asConstString().empty());
}

TEST_F(ConferenceVideoViewTest, AFailedInvitationShowsOneBoxAndNoneOnceTheWindowIsGone) {
  Open("I1");
  // This has the shape of the picker's answer: uids as strings in an array, inside a map under
  // "ids".
  auto chosen = MapOf({{"ids", Variant(Variant::Map{{"uids", Variant(Variant::Array{Variant("11")})}})}});
  ui_testing::RecordingDialog* picker = Recording("SelectContactsDialog");
  ui_testing::RecordingDialog* box = Recording("MsgBoxDialog");
  // Nobody is signed in: the gateway's invitation fails without a token.
  view_->notify(1011, nullptr);
  // Event 1011 opens the picker, which only records its callback. Calling that callback with the
  // chosen people is what starts the invitation.
  ASSERT_EQ(1u, picker->callbacks.size());
  picker->callbacks[0](chosen);
  ASSERT_TRUE(Pump([&] { return box->inputs.size() == 1; }));
  // The wait above ends at the first box. Settling afterwards gives a second one time to appear
  // before the count is checked again.
  Settle();
  EXPECT_EQ(1u, box->inputs.size());
  EXPECT_EQ(biz::I18NManager::Instance().GetLocalizedString("pc_video_conf_invite_fail"),
            box->inputs[0]->at("content").asConstString());

  view_->notify(1011, nullptr);
  ASSERT_EQ(2u, picker->callbacks.size());
  picker->callbacks[1](chosen);
  // The failure is still on its way when the view and its view-model go (the view leaves its widget behind;
  // disposing would run the UI queue while closing the page).
  std::unique_ptr<QWidget> widget(view_->getWidget());
  view_.reset();
  // The failure crosses between the background thread and the UI queue. Flushing and settling
  // twice also covers work that the first round posted, so a late box would be counted below.
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  Settle();
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  Settle();
  EXPECT_EQ(1u, box->inputs.size());
  widget.reset();
}

}  // namespace
