// The search popup on Xvfb with its page's browser: where it lives and how it is built, placing and showing, the
// page's host events, the "uid" rule of the profile card, the state check, the view events, the focus rule for
// other pages, and a popup whose widget has gone.
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "biz/contact/current_user.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_ui/ui/cef_view.h"
// Last: it brings Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/search_test_support.h"

namespace {

// These tests drive a live popup from two sides, page events through HostEvent and view calls
// through showPopup, notify and setProperty. What comes of them is read in three places: the
// reports kept by the callback, the action codes recorded by the popup's view-model, and the
// widget's own visibility and focus. The records pile up, so a test that counts them clears them
// or reads them from a known start. Browser creation, focus and closing finish later than the call
// that starts them, so tests pump events until the state they need has come.
const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::Variant;
using client_zell::VariantPtr;
using search_testing::PopupModel;

// Holds the popup widget as a raw pointer that the fixture doesn't own: it is a child of the main
// window, and a test that deletes it must not touch ui_ afterwards.
class SearchPopupTest : public search_testing::SearchTest {
 protected:
  // The base set-up runs first because ReadyPopup works on the window and pages it makes.
  void SetUp() override {
    SearchTest::SetUp();
    ui_ = ReadyPopup();
  }
  void TearDown() override {
    // The hooks are shared by the whole process, and one test installs a lambda that refers to its
    // own local vector. Putting empty hooks back keeps that dangling reference from being called
    // in a later test.
    client_zell::SetShellViewModelHooks(client_zell::ShellViewModelHooks());
    SearchTest::TearDown();
  }

  // Shows the popup at (px, py) with a callback that keeps every report.
  void Show(long px, long py) {
    // The callback refers to this fixture and appends without clearing, so reports from several
    // events add up until a test empties reports_.
    Popup()->showPopup(std::make_shared<Variant>(Variant::Map{{"popup_px", Variant(px)}, {"popup_py", Variant(py)}}),
                       [this](VariantPtr report) { reports_.push_back(report); });
  }

  client_zell::SearchPopupUI* ui_ = nullptr;
  // Reports in the order they came, from callbacks passed by Show; callbacks given to showPopup
  // directly don't write here.
  std::vector<VariantPtr> reports_;
};

TEST_F(SearchPopupTest, TheFramelessChildOfTheMainWindowHostsTheSearchPage) {
  EXPECT_EQ(ui_->parentWidget(), window_.get());
  EXPECT_FALSE(ui_->isWindow());
  // The flags also carry hint bits such as the frameless one, so the window type is compared
  // through its mask.
  EXPECT_EQ(ui_->windowFlags() & Qt::WindowType_Mask, Qt::Widget);
  EXPECT_TRUE(ui_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(ui_->size(), QSize(320, 480));
  EXPECT_EQ(ui_->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(ui_->styleSheet(), "QWidget {border:1px groove gray;background: white;}");
  EXPECT_EQ(Popup()->getWidget(), ui_);
  EXPECT_EQ(Popup()->getContainer(), window_.get());
  client_zell::ZVCefView* page = ui_->page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->parentWidget(), ui_);
  EXPECT_EQ(page->styleSheet(), ui_->styleSheet());
  EXPECT_EQ(
      cef_testing::GetDocument(page->GetBrowser()->GetMainFrame()).find("search page for tests") != std::string::npos,
      true);
  // The view-model learnt the page's browser.
  ASSERT_NE(PopupModel(), nullptr);
  EXPECT_TRUE(PopupModel()->active());
  // Exactly one 1002 is expected: the browser id is announced once, not again while the page
  // loads.
  ASSERT_EQ(PopupModel()->Of(1002).size(), 1u);
  EXPECT_EQ(PopupModel()->Of(1002)[0]->asInt64(), ui_->GetBrowserID());
}

TEST_F(SearchPopupTest, ShowingPutsTheCornerFiftyPixelsBelowTheGivenPoint) {
  Show(100, 200);
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_EQ(ui_->mapToGlobal(QPoint(0, 0)), QPoint(100, 250));
  // The popup is still open here, so this also covers moving a visible one: y 90 + 50 gives 140,
  // with x taken as it is.
  Show(300, 90);
  EXPECT_EQ(ui_->mapToGlobal(QPoint(0, 0)), QPoint(300, 140));
  // Plain showing doesn't ask for the state; that is left to "hide_check".
  EXPECT_TRUE(PopupModel()->Of(1006).empty());
}

TEST_F(SearchPopupTest, HostEventsBecomeASwitchOrReportsToTheLastCallback) {
  // Before any showPopup, a report has nowhere to go.
  HostEvent("set_focus", Variant(Variant::Map{{"focus", Variant(true)}}));
  Show(100, 200);
  struct Case {
    // Matched with its case: "set_Focus" yields no report although "set_focus" does.
    const char* name;
    Variant argument;
    const char* report;  // the dump of the report, or nullptr for none
  };
  // A report is the page's argument with the event's name added under "event". The "extra" key
  // tells two ways apart: set_place_holder passes the whole map on, while set_focus builds a new
  // one with just "focus".
  const Case kCases[] = {
      {"set_place_holder", Variant(Variant::Map{{"place_holder", Variant("找人")}, {"extra", Variant(1L)}}),
       "{event:set_place_holder; extra:1; place_holder:找人; }"},
      {"set_focus", Variant(Variant::Map{{"focus", Variant(false)}, {"extra", Variant(1L)}}),
       "{event:set_focus; focus:false; }"},
      {"set_keyword", Variant(Variant::Map{{"keyword", Variant("abc")}}), "{event:set_keyword; keyword:abc; }"},
      {"set_Focus", Variant(Variant::Map{{"focus", Variant(true)}}), nullptr},
      {"other", Variant(Variant::Map{}), nullptr},
  };
  for (const Case& c : kCases) {
    // Emptied per case, so that the size of 1 below means this event reported once.
    reports_.clear();
    HostEvent(c.name, c.argument);
    if (!c.report) {
      EXPECT_TRUE(reports_.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(reports_.size(), 1u) << c.name;
    EXPECT_EQ(reports_[0]->dump(), c.report) << c.name;
  }
  // Nothing in the table may have switched the conversation; this makes the single 1004 below the
  // work of "active_conv".
  EXPECT_TRUE(PopupModel()->Of(1004).empty());

  const Variant result(Variant::Map{{"cid", Variant("10001:10002")},
                                    {"mid", Variant("m1")},
                                    {"keyword", Variant("abc")},
                                    {"created_at", Variant("1700000000000")}});
  // This event goes to the view-model as 1004 with its map unchanged, and not to the callback.
  HostEvent("active_conv", result);
  ASSERT_EQ(PopupModel()->Of(1004).size(), 1u);
  EXPECT_EQ(PopupModel()->Of(1004)[0]->dump(), Variant(result).dump());
  // The popup stays until the bar's edit loses focus.
  EXPECT_TRUE(ui_->isVisible());
}

TEST_F(SearchPopupTest, OnlyAWholeDecimalUidAboveZeroOpensTheProfileCard) {
  struct Opened {
    int64_t x, y, uid, tenant, apply;
    bool from_contact;
  };
  std::vector<Opened> opened;
  client_zell::ShellViewModelHooks hooks;
  // Stands in for the real card and keeps the arguments, so the test sees both whether a card was
  // asked for and with what.
  hooks.show_profile_popup = [&opened](int64_t x, int64_t y, int64_t uid, int64_t tenant, int64_t apply, bool contact) {
    opened.push_back({x, y, uid, tenant, apply, contact});
  };
  client_zell::SetShellViewModelHooks(hooks);
  struct Case {
    Variant uid;
    int64_t opened_uid;  // 0: no card
  };
  // The value must be a string made up wholly of digits. "12abc" would give 12 to a parser that
  // stops at the first bad character, " 7" would give 7 to one that skips blanks, and the integer
  // 123 fails by its type.
  const Case kCases[] = {
      {Variant("123"), 123}, {Variant("12abc"), 0}, {Variant("abc"), 0}, {Variant(""), 0},
      {Variant("0"), 0},     {Variant("-5"), 0},    {Variant(123L), 0},  {Variant(" 7"), 0},
  };
  for (const Case& c : kCases) {
    opened.clear();
    // The page sends tenant "999" to show that its value is not the one used.
    HostEvent("show_profile", Variant(Variant::Map{{"uid", c.uid}, {"tenant_id", Variant("999")}}));
    if (c.opened_uid == 0) {
      EXPECT_TRUE(opened.empty()) << Variant(c.uid).dump();
      continue;
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].uid, c.opened_uid);
    // The signed-in user's tenant, not the page's; at the pointer.
    EXPECT_EQ(opened[0].tenant, biz::CurrentUser::GetTenantId());
    EXPECT_EQ(opened[0].x, QCursor::pos().x());
    EXPECT_EQ(opened[0].y, QCursor::pos().y());
    EXPECT_EQ(opened[0].apply, 0);
    EXPECT_FALSE(opened[0].from_contact);
  }
  opened.clear();
  // With no "uid" key at all there is no card either.
  HostEvent("show_profile", Variant(Variant::Map{{"tenant_id", Variant("1")}}));
  EXPECT_TRUE(opened.empty());
}

TEST_F(SearchPopupTest, HideCheckOnlyAsksForTheStateAndKeepsTheCallback) {
  Show(100, 200);
  // Hidden by hand first, so that a "hide_check" call that wrongly showed the popup would be
  // noticed.
  ui_->hide();
  std::vector<VariantPtr> second;
  Popup()->showPopup(std::make_shared<Variant>(Variant::Map{
                         {"hide_check", Variant(true)}, {"popup_px", Variant(10L)}, {"popup_py", Variant(10L)}}),
                     [&second](VariantPtr report) { second.push_back(report); });
  EXPECT_FALSE(ui_->isVisible());
  // The state request carries no value, and the point given along with it moves or shows nothing.
  ASSERT_EQ(PopupModel()->Of(1006).size(), 1u);
  EXPECT_EQ(PopupModel()->Of(1006)[0], nullptr);
  HostEvent("set_keyword", Variant(Variant::Map{{"keyword", Variant("k")}}));
  EXPECT_TRUE(second.empty());
  // The keyword report went to the callback from Show: a "hide_check" call doesn't replace it, so
  // the second one stays silent.
  EXPECT_EQ(reports_.size(), 1u);
  // "hide_check" false shows as usual.
  Popup()->showPopup(std::make_shared<Variant>(Variant::Map{
                         {"hide_check", Variant(false)}, {"popup_px", Variant(10L)}, {"popup_py", Variant(10L)}}),
                     client_zell::AlertCallback());
  EXPECT_TRUE(ui_->isVisible());
}

TEST_F(SearchPopupTest, AStateOtherThanTwentyFourHidesThePopup) {
  struct Case {
    VariantPtr state;
    bool visible;
  };
  // Hiding needs a "cur_state" that is present and differs from 24: 24 keeps the popup, a map
  // without the key keeps it, and 7 hides it.
  const Case kCases[] = {
      {std::make_shared<Variant>(Variant::Map{{"cur_state", Variant(24L)}}), true},
      {std::make_shared<Variant>(Variant::Map{{"other", Variant(7L)}}), true},
      {nullptr, true},
      {std::make_shared<Variant>(Variant::Map{{"cur_state", Variant(7L)}}), false},
  };
  for (const Case& c : kCases) {
    // Shown again for each case, so the visibility checked below comes from this state alone.
    Show(100, 200);
    // A null state can't be told through the property here, so that case sets an empty map and
    // then calls setCurState with null directly.
    PopupModel()->setProperty("cur_state", c.state ? c.state : std::make_shared<Variant>(Variant::Map{}), true);
    if (!c.state)
      ui_->setCurState(nullptr, nullptr);
    EXPECT_EQ(ui_->isVisible(), c.visible) << (c.state ? c.state->dump() : "null");
  }
}

TEST_F(SearchPopupTest, ViewEventsAnswerTheBrowserIdAndCursorAndPassThroughShowAndHide) {
  // A start value that the callback has to overwrite: were 2012 left unanswered, the comparison
  // would fail. The answer comes within notify, so no pumping is needed.
  int64_t id = -2;
  Variant::Function take_id = [&id](VariantPtr value) { id = value->asInt64(); };
  // Also while hidden.
  Popup()->notify(2012, std::make_shared<Variant>(take_id));
  EXPECT_EQ(id, ui_->GetBrowserID());
  VariantPtr cursor;
  Variant::Function take_cursor = [&cursor](VariantPtr value) { cursor = value; };
  Popup()->notify(2015, std::make_shared<Variant>(take_cursor));
  // Asserted before the reads below, which would otherwise go through a null pointer if 2015 gave
  // no answer.
  ASSERT_TRUE(cursor && cursor->isMap());
  EXPECT_EQ(cursor->at("x").asInt64(), QCursor::pos().x());
  EXPECT_EQ(cursor->at("y").asInt64(), QCursor::pos().y());

  // Showing through the event needs no position, unlike showPopup.
  Popup()->notify(2013, nullptr);
  EXPECT_TRUE(ui_->isVisible());
  Popup()->notify(2014, nullptr);
  EXPECT_FALSE(ui_->isVisible());

  const Variant pick(Variant::Map{{"cid", Variant("c")}});
  // Picking a conversation by event 2011 ends in the same 1004 as the page's "active_conv".
  Popup()->notify(2011, std::make_shared<Variant>(pick));
  ASSERT_EQ(PopupModel()->Of(1004).size(), 1u);
  // The base popup's reports as it hides, and unknown events, reach nothing; values of the wrong kind are ignored.
  PopupModel()->actions.clear();
  for (int event : {1011, 1012, 2016, 1001})
    Popup()->notify(event, std::make_shared<Variant>(pick));
  // 2012 and 2015 expect a function to answer through; a map or null in its place is dropped
  // without a call.
  Popup()->notify(2012, std::make_shared<Variant>(pick));
  Popup()->notify(2015, nullptr);
  EXPECT_TRUE(PopupModel()->actions.empty());
}

TEST_F(SearchPopupTest, FocusLeavingThePopupHidesIt) {
  Show(100, 200);
  // The popup normally refuses focus by its policy, so the test lets it take some before it can
  // lose it.
  ui_->setFocusPolicy(Qt::StrongFocus);
  // As a window manager gives it: the server ignores Qt's own request when a page took the focus after the last
  // event Qt heard of.
  cef_testing::FocusWindow(window_->winId());
  // Qt gives a widget real focus only within the active window, so activation is awaited before
  // setFocus.
  ASSERT_TRUE(web_view_testing::Pump([this] { return window_->isActiveWindow(); }));
  ui_->setFocus();
  ASSERT_TRUE(web_view_testing::Pump([this] { return ui_->hasFocus(); }));
  auto* other = new QLineEdit(window_.get());
  other->show();
  other->setFocus();
  ASSERT_TRUE(web_view_testing::Pump([other] { return other->hasFocus(); }));
  EXPECT_FALSE(ui_->isVisible());
}

TEST_F(SearchPopupTest, AnotherPageAskingForFocusTakesItFromANativeEditButTheResultPageDoesNot) {
  CefRefPtr<client_zell::ZVCefView> other_page = CreatePage(window_.get());
  // The browser is made asynchronously, and its identifier can't be read before it exists.
  ASSERT_TRUE(web_view_testing::Pump([&] { return other_page->GetBrowser() != nullptr; }));
  const int other_id = other_page->GetBrowser()->GetIdentifier();
  auto* line = new QLineEdit(window_.get());
  auto* text = new QTextEdit(window_.get());
  line->show();
  text->show();
  cef_testing::FocusWindow(window_->winId());
  struct Case {
    QWidget* edit;
    int asking;
    bool keeps;
  };
  // Both kinds of native edit are tried against both askers, so the outcome is seen to depend on
  // the asking browser's id and not on the widget.
  const Case kCases[] = {
      {line, ui_->GetBrowserID(), true},
      {line, other_id, false},
      {text, ui_->GetBrowserID(), true},
      {text, other_id, false},
  };
  for (const Case& c : kCases) {
    // Focused afresh, since a case with the other page leaves its edit without focus.
    c.edit->setFocus();
    ASSERT_TRUE(web_view_testing::Pump([&] { return c.edit->hasFocus(); }));
    manager_->NotifySetFocus(c.asking);
    // A kept focus gives no change to wait for, so the queue is let run out before either outcome
    // is checked.
    web_view_testing::Settle();
    EXPECT_EQ(c.edit->hasFocus(), c.keeps) << c.edit->metaObject()->className() << " " << c.asking;
  }
  ClosePage(other_page);
}

// A view-model may outlive its view (a task that holds it is running): what it sets then reaches nothing
// through the view that has gone.
TEST_F(SearchPopupTest, AGonePopupsViewModelReachesNoWidget) {
  auto popup = std::make_shared<client_zell::SearchPopup>();
  popup->create(nullptr);
  // This reference keeps the view-model alive past the popup's reset below, which is the situation
  // under test.
  std::shared_ptr<search_testing::RecordingPopupModel> model = PopupModel();
  // Turns null by itself should the widget be deleted, so its survival can be checked without a
  // dangling pointer.
  QPointer<client_zell::SearchPopupUI> widget = popup->ui();
  ASSERT_TRUE(widget);
  widget->show();
  ASSERT_TRUE(web_view_testing::Pump([&] { return widget->isVisible(); }));
  // The widget stays with the main window.
  popup.reset();
  // A state of 1 would hide a popup that was still bound, so staying visible proves the link is
  // cut.
  model->setProperty("cur_state", std::make_shared<Variant>(Variant::Map{{"cur_state", Variant(1L)}}), true);
  EXPECT_TRUE(widget->isVisible());
  // The popup's page ends with it: the test ends once its browser has closed, leaving nothing in flight.
  ASSERT_TRUE(web_view_testing::Pump([&] { return widget->page()->GetBrowser() != nullptr; }));
  // Counted once the browser exists and before the delete, so a lower count afterwards means that
  // a browser has closed.
  const size_t browsers = cef_testing::BrowserCount();
  delete widget.data();
  EXPECT_TRUE(web_view_testing::Pump([&] { return cef_testing::BrowserCount() < browsers; }));
}

TEST_F(SearchPopupTest, AfterTheWidgetGoesNoPageEventHostEventOrFocusNoticeReachesIt) {
  // Held by reference so that the page outlives the widget; the id is read now because ui_ is gone
  // later.
  CefRefPtr<client_zell::ZVCefView> page = ui_->page();
  const int browser_id = ui_->GetBrowserID();
  Show(100, 200);
  renderer_->Take();
  client_zell::CefJsEventCenter::Instance().FireEvent("search.main.callSearch", CefListValue::Create());
  // Shows that events do reach the page while the widget lives, without which the emptiness after
  // the delete would prove nothing.
  ASSERT_EQ(PageEvents().size(), 1u);

  delete ui_;
  web_view_testing::Settle();
  // The page is released from its parent and not destroyed with it, so the reference above stays
  // good.
  EXPECT_EQ(page->parentWidget(), nullptr);
  client_zell::CefJsEventCenter::Instance().FireEvent("search.main.callSearch", CefListValue::Create());
  client_zell::CefJsEventCenter::Instance().FireEvent("search.main.pressKey", CefListValue::Create());
  EXPECT_TRUE(PageEvents().empty());
  // Handed straight to the surviving page; the callback from Show must not hear of it.
  page->OnHandlerEvent("set_keyword", client_zell::VariantToLDict(Variant(Variant::Map{{"keyword", Variant("x")}})));
  auto* line = new QLineEdit(window_.get());
  line->show();
  cef_testing::FocusWindow(window_->winId());
  line->setFocus();
  ASSERT_TRUE(web_view_testing::Pump([&] { return line->hasFocus(); }));
  // Any id but the popup's own would take the focus from an edit while the popup lived. Here the
  // edit keeps it, so the notice no longer has a listener.
  manager_->NotifySetFocus(browser_id + 1000);
  web_view_testing::Settle();
  EXPECT_TRUE(line->hasFocus());
  EXPECT_TRUE(reports_.empty());
  // Gives up the test's hold on the page, then lets the resulting work run before the fixture is
  // taken down.
  page = nullptr;
  web_view_testing::Settle();
}

}  // namespace
