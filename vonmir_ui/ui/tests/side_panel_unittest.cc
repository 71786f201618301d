// The side panel on Xvfb with its page's browser, inside an owner whose widget is the test window: set-up and
// reloads with their defaults, the geometry following the owner, the page's host events and calls over
// recording views and dialogs (the message box is the real one), the settings page's registrations across
// swaps read back through the page event centre, and the panel outliving its owner's widget.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/conv_setting_side_panel_view_model.h"
#include "vonmir_mvvm/ui_vm/schedule_side_panel_view_model.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_mvvm/ui_vm/zell_side_panel_view_model.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/ui/msg_box_dialog.h"
#include "vonmir_ui/ui/side_panel.h"
// Last: they bring Xlib, whose macros would break the Qt headers above.
#include "vonmir_ui/ui/tests/page_popups_test_support.h"
#include "vonmir_ui/ui/tests/web_dialog_test_support.h"

namespace {

const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using client_zell::SidePanel;
using client_zell::SidePanelUI;
using client_zell::Variant;
using client_zell::VariantPtr;
using client_zell::ViewModelPtr;
using ui_testing::TestView;
using web_dialog_testing::Dump;
using web_dialog_testing::MapOf;
using web_dialog_testing::RecordingModel;
using web_view_testing::Pump;
using web_view_testing::Settle;

// Its view-model in sight.
class TestPanel : public SidePanel {
 public:
  ViewModelPtr model() { return viewModel(); }
};

// Holds the newest model made by the "RecordingSidePanelViewModel" creator below. It is empty
// until a reload names that view-model, and another such reload replaces it, so tests fetch it
// after their reload.
std::shared_ptr<RecordingModel>& LastRecording() {
  static std::shared_ptr<RecordingModel> last;
  return last;
}

// The dialogs the panel opens by name; the message box is the client's own.
ui_testing::RecordingDialog* Recording(const char* name) {
  // The cast is valid for the names registered with a RecordingDialog, "WebModal" and
  // "FileDialog". "MsgBoxDialog" is a real dialog and must not be asked for here.
  return static_cast<ui_testing::RecordingDialog*>(
      client_zell::DialogContainer::Instance().getObject(name, name, true));
}

void RegisterDialogs() {
  // The static initialiser runs once per process, so SetUp can call this before every test without
  // registering a creator twice.
  static const bool done = [] {
    auto& dialogs = client_zell::DialogContainer::Instance().getObjectFactory();
    for (const char* name : {"WebModal", "FileDialog"})
      dialogs.registerObjectCreator(name, [] { return std::make_shared<ui_testing::RecordingDialog>(); });
    dialogs.registerObjectCreator("MsgBoxDialog", [] {
      auto box = std::make_shared<client_zell::MsgBoxDialog>();
      box->create(nullptr);
      return std::static_pointer_cast<client_zell::DialogView>(box);
    });
    client_zell::ViewModeFactory::Instance().registerObjectCreator("RecordingSidePanelViewModel", [] {
      LastRecording() = std::make_shared<RecordingModel>();
      return std::static_pointer_cast<client_zell::ViewModel>(LastRecording());
    });
    client_zell::ViewModeCreator::Instance();
    // The box outlives every test's window: it is made without the main window's widget as its parent.
    auto* main = page_popups_testing::MainWindow();
    QWidget* widget = main->widget;
    main->widget = nullptr;
    client_zell::DialogContainer::Instance().getObject("MsgBoxDialog", "MsgBoxDialog", true);
    // Restored only after getObject, because that first request is what builds the box. Later
    // requests under the same name and key give this same box, which the tests rely on when they
    // press its buttons.
    main->widget = widget;
    return true;
  }();
  (void)done;
}

// Compares the exact dynamic type, where a dynamic_cast would also accept a subclass. A null model
// gives false.
template <typename T>
bool Is(const ViewModelPtr& model) {
  return model && typeid(*model) == typeid(T);
}

// Runs a real panel inside the test window. Tests drive it from the host side through Reload and
// notify, and from the page side through Event and Call. Results are read from the widget, from
// the recording views and dialogs, or from renderer_, which notes the page events that arrive in
// the browser.
class SidePanelTest : public page_popups_testing::PagePopupTest {
 protected:
  void SetUp() override {
    PagePopupTest::SetUp();
    RegisterDialogs();
    renderer_ = new web_view_testing::RecordingRenderer();
    // Installed before the panel and its browser are made; Receives depends on what this renderer
    // records.
    cef_testing::SetRendererApp(renderer_.get());
    for (const char* name : {"WebModal", "FileDialog"}) {
      // The container keeps these dialogs from test to test, so without clearing, callbacks[0]
      // could belong to an earlier test.
      Recording(name)->inputs.clear();
      Recording(name)->callbacks.clear();
    }
    auto* main = page_popups_testing::MainWindow();
    main->events.clear();
    // The two views that host events are forwarded to: "quit_group" goes to the list, and
    // "open_side_panel" with a tab bar goes to the workbench. The message page and main window are
    // shared between tests, so TearDown takes both out again.
    MessagePage()->children["ListView"] = std::make_shared<TestView>();
    main->children["WorkbenchView"] = std::make_shared<TestView>();
    client_zell::ShellViewModelHooks hooks;
    // Keeps the parsed uid, the apply value and the contact flag as text, for example "10002 apply
    // 0 contact"; position and tenant are not recorded. It captures this, so TearDown installs
    // empty hooks.
    hooks.show_profile_popup = [this](int64_t x, int64_t y, int64_t uid, int64_t tenant, int64_t apply, bool contact) {
      profiles_.push_back(std::to_string(uid) + " apply " + std::to_string(apply) + (contact ? " contact" : ""));
    };
    client_zell::SetShellViewModelHooks(hooks);

    window_->setGeometry(60, 40, 900, 800);
    owner_ = std::make_shared<TestView>();
    owner_->widget = window_.get();
    Settle();
    panel_ = std::make_shared<TestPanel>();
    // "top" is the gap kept free above the panel. The 53 given here returns in Expected and in the
    // heights the tests compare, such as 800 - 53 = 747.
    panel_->View::create(std::weak_ptr<client_zell::View>(owner_),
                         MapOf({{"top", Variant(53L)}, {"show_title", Variant(false)}}));
    ui_ = panel_->ui();
    ASSERT_TRUE(ui_);
    // Read before the loop turns, to show that creation does not wait for the browser: the id is
    // still -1 here and becomes a real one during the Pump below.
    browser_at_creation_ = ui_->GetBrowserId();
    ASSERT_TRUE(Pump([&] { return ui_->GetBrowserId() != -1; }));
  }

  void TearDown() override {
    // The panel is disposed of while its owner and the test window still stand; the base class's
    // TearDown comes last.
    panel_->dispose();
    panel_.reset();
    owner_.reset();
    MessagePage()->children.erase("ListView");
    page_popups_testing::MainWindow()->children.erase("WorkbenchView");
    client_zell::SetShellViewModelHooks(client_zell::ShellViewModelHooks());
    LastRecording().reset();
    PagePopupTest::TearDown();
  }

  static ui_testing::TestView* MessagePage() { return page_popups_testing::MessagePage(); }

  std::string PageUrl() { return web_dialog_testing::PageUrl(ui_->pageWidget()); }
  // Navigation finishes asynchronously, so this turns the loop until the address matches and gives
  // false if it does not.
  bool PageAt(const std::string& url) {
    return Pump([&] { return PageUrl() == url; });
  }

  // Sends the request the way an opener does, as a view event, then lets the loop settle so that
  // geometry and visibility can be read straight afterwards.
  void Reload(VariantPtr request) {
    panel_->notify(client_zell::base_event::kViewEventReloadWindow, std::move(request));
    Settle();
  }
  // Host events have taken effect by the time this returns; the tests check the views and models
  // next, with no pumping in between.
  void Event(const std::string& name, const Variant& value) {
    web_dialog_testing::SendPageEvent(ui_->pageWidget(), name, value);
  }
  // The replies so far, each as JSON.
  std::shared_ptr<std::vector<std::string>> Call(const std::string& name, const Variant& value) {
    // The vector returned is shared with the reply callback and grows when an answer comes later.
    // Empty therefore means not answered so far, and a test that expects silence from something
    // delayed has to settle first.
    return web_dialog_testing::CallPage(ui_->pageWidget(), name, value,
                                        [](CefRefPtr<CefDictionaryValue> reply) { return cef_testing::ToJson(reply); });
  }

  // How many of the page event `name` reached the panel's page when fired once through the centre. A marker
  // fired after it on a name every panel page has tells that everything before it has arrived.
  size_t Receives(const std::string& name) {
    // Throws away what was recorded earlier, so that the count covers this firing alone.
    renderer_->Take();
    Fire(name, "probe");
    Fire("openapi.event.emit", "marker");
    // A record starts with the id of the browser it arrived in. The trailing space keeps id 7 from
    // also matching a record of browser 71.
    const std::string prefix = std::to_string(ui_->GetBrowserId()) + " ";
    std::vector<std::string> received;
    // Take empties the recorder, and the events may come in several batches, so they are gathered
    // in received until the newest one holds the marker.
    EXPECT_TRUE(Pump([&] {
      for (std::string& one : renderer_->Take())
        received.push_back(std::move(one));
      return !received.empty() && received.back().find("marker") != std::string::npos;
    }));
    // A record counts if it belongs to the panel's browser, holds the quoted name and carries
    // "probe". The last condition matters for "openapi.event.emit": the marker is fired under that
    // same name, and without it the result would be 2 where one registration exists. The quotes
    // keep a longer name that merely contains this one from matching.
    size_t count = 0;
    for (const std::string& one : received)
      count += one.rfind(prefix, 0) == 0 && one.find("\"" + name + "\"") != std::string::npos &&
                       one.find("probe") != std::string::npos
                   ? 1
                   : 0;
    return count;
  }
  // Fires through the shared event centre with one argument, a dictionary whose "cId" is the given
  // text. That text is how Receives tells its probe from its marker.
  static void Fire(const std::string& name, const std::string& cid) {
    CefRefPtr<CefDictionaryValue> entry = CefDictionaryValue::Create();
    entry->SetString("cId", cid);
    CefRefPtr<CefListValue> list = CefListValue::Create();
    list->SetDictionary(0, entry);
    client_zell::CefJsEventCenter::Instance().FireEvent(name, list);
  }

  // The panel's place in screen coordinates when it fits beside the owner's right edge, below the
  // 53 pixel top. For the 900x800 window and width 588, x is the window's left plus 312 and the
  // height is 747. It does not clamp to the screen, so callers handle panels that would stick out
  // on the left.
  QRect Expected(int width) const {
    const QPoint origin = window_->mapToGlobal(QPoint(0, 0));
    return QRect(origin.x() + window_->width() - width, origin.y() + 53, width, window_->height() - 53);
  }

  CefRefPtr<web_view_testing::RecordingRenderer> renderer_;
  std::shared_ptr<TestView> owner_;
  std::shared_ptr<TestPanel> panel_;
  // Not owned here: the widget is a child of the owner's widget and goes away with it, so this
  // pointer is good only while the window stands.
  SidePanelUI* ui_ = nullptr;
  int64_t browser_at_creation_ = 0;
  std::vector<std::string> profiles_;
};

TEST_F(SidePanelTest, SetUpBuildsAHiddenPanelOnABlankPageInsideItsOwner) {
  EXPECT_EQ(-1, browser_at_creation_);
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(window_.get(), ui_->parentWidget());
  EXPECT_TRUE(ui_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(53, ui_->property("offset_y").toInt());
  EXPECT_TRUE(ui_->titleWidget()->isHidden());
  EXPECT_EQ(48, ui_->titleWidget()->height());
  EXPECT_EQ("QWidget {background-color:#E6EBF0;}", ui_->titleWidget()->styleSheet().toStdString());
  EXPECT_EQ(QSize(22, 22), ui_->closeButton()->size());
  EXPECT_EQ(QString(QChar(0xE6F2)), ui_->closeButton()->text());
  EXPECT_NE(std::string::npos, ui_->closeButton()->styleSheet().toStdString().find(
                                   "border:none;}" + std::string(33, ' ') + "QToolButton:pressed"));
  EXPECT_EQ("border:1px groove gray;", ui_->pageWidget()->styleSheet().toStdString());
  // Pins the page's position in the layout: it is the third item, counting from 0.
  EXPECT_EQ(2, ui_->layout()->indexOf(ui_->pageWidget()));
  EXPECT_EQ(QMargins(1, 1, 1, 1), ui_->layout()->contentsMargins());
  EXPECT_TRUE(PageAt("about:blank"));
  EXPECT_EQ(nullptr, panel_->model());
  // The three page events of every panel page.
  for (const char* name : {"openapi.event.emit", "im.conversation.disableRead", "im.conversation.banwordsTypeChange"})
    EXPECT_EQ(1u, Receives(name)) << name;
  // A conversation setting's event has no receiver here, since no view-model is bound yet.
  EXPECT_EQ(0u, Receives("im.conversation.top"));
  // A second create only stores "top".
  panel_->View::create(std::weak_ptr<client_zell::View>(owner_), MapOf({{"top", Variant(99L)}}));
  // The same widget is still in place, and the 99 just passed has not reached its offset, which
  // stays at 53.
  EXPECT_EQ(ui_, panel_->ui());
  EXPECT_EQ(53, ui_->property("offset_y").toInt());
}

TEST_F(SidePanelTest, ReloadsBindTheNamedViewModelAndPlaceThePanelFlushRight) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const int screen_width = area.width();
  struct Case {
    const char* label;
    VariantPtr request;
    bool zell;
    int width;
    bool title_shown;
    std::string title;
  };
  // Requests run in order on one panel, so each must also undo what the one before it set. A
  // missing or non-positive width becomes 588, and 100000 is cut to the screen's width. With no
  // view-model named, the plain SidePanelViewModel is bound and the title bar is shown.
  const Case cases[] = {
      {"defaults", MapOf({{"url", Variant("about:blank#one")}}), false, 588, true, ""},
      // What an opener asks is bounded: no wider than the screen, the default for none.
      {"wider than the screen", MapOf({{"url", Variant("about:blank#wide")}, {"width", Variant(100000L)}}), false,
       screen_width, true, ""},
      {"non-positive", MapOf({{"url", Variant("about:blank#none")}, {"width", Variant(-3L)}}), false, 588, true, ""},
      {"all given",
       MapOf({{"url", Variant("about:blank#two")},
              {"side_panel_vm_name", Variant("ZellSidePanelViewModel")},
              {"window_title", Variant("通知")},
              {"show_title", Variant(false)},
              {"width", Variant(360L)}}),
       true, 360, false, "通知"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VariantPtr request = c.request;
    // Dumped before and after the reload: filling in defaults must not write into the opener's own
    // request.
    const std::string before = Dump(request);
    Reload(request);
    EXPECT_EQ(before, Dump(request));
    EXPECT_TRUE(c.zell ? Is<client_zell::ZellSidePanelViewModel>(panel_->model())
                       : Is<client_zell::SidePanelViewModel>(panel_->model()));
    EXPECT_TRUE(ui_->isVisible());
    EXPECT_EQ(c.title_shown, ui_->titleWidget()->isVisible());
    EXPECT_EQ(c.title, ui_->titleLabel()->text().toStdString());
    // As wide as the screen, it starts at the screen's left edge.
    const QRect expected = Expected(c.width);
    // Flush right would put a panel as wide as the screen partly off its left edge, so x then
    // becomes the area's left while top and height stay as computed.
    EXPECT_EQ(c.width < screen_width ? expected : QRect(area.left(), expected.y(), c.width, expected.height()),
              ui_->geometry());
    EXPECT_EQ(747, ui_->height());
    EXPECT_TRUE(PageAt(request->at("url").asConstString()));
  }

  // Without "url", or naming no view-model, nothing changes.
  const ViewModelPtr bound = panel_->model();
  Reload(MapOf({{"window_title", Variant("x")}, {"width", Variant(100L)}}));
  // An unknown view-model name turns down the whole reload, not just the binding: the page below
  // is still "about:blank#two" and not "#three". Width 360 and the title likewise remain from the
  // last case above.
  Reload(MapOf({{"url", Variant("about:blank#three")}, {"side_panel_vm_name", Variant("NoSuchViewModel")}}));
  EXPECT_EQ(bound, panel_->model());
  EXPECT_EQ(360, ui_->width());
  EXPECT_EQ("通知", ui_->titleLabel()->text().toStdString());
  EXPECT_TRUE(PageAt("about:blank#two"));

  // 1008 retitles only with a title.
  panel_->notify(client_zell::base_event::kViewEventSetWindowTitle, MapOf({{"window_title", Variant("新")}}));
  panel_->notify(client_zell::base_event::kViewEventSetWindowTitle, MapOf({}));
  EXPECT_EQ("新", ui_->titleLabel()->text().toStdString());
}

// Flush right on its owner as far as the screen allows across, and never narrower than a usable page.
TEST_F(SidePanelTest, ThePanelStaysOnTheScreenBesideANarrowOwnerAndHoldsAUsablePage) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* label;
    QRect owner;
    long asked;
    QRect panel;  // relative to the area's top left corner
  };
  // Flush right is the owner's right edge less the width: 100 + 900 - 588 = 412. If that falls
  // left of the screen it becomes 0, as in 20 + 300 - 588 = -268. Widths of 1 and 10 are raised to
  // 320, which gives 1000 - 320 = 680 in the third case. Vertically nothing is clamped: the top is
  // the owner's plus 53 and the height is 700 - 53 = 647.
  const Case cases[] = {
      {"flush right", QRect(100, 40, 900, 700), 588, QRect(412, 93, 588, 647)},
      {"wide beside a narrow owner", QRect(20, 40, 300, 700), 588, QRect(0, 93, 588, 647)},
      {"asked one pixel", QRect(100, 40, 900, 700), 1, QRect(680, 93, 320, 647)},
      {"asked ten pixels beside a narrower owner", QRect(0, 40, 200, 700), 10, QRect(0, 93, 320, 647)},
      // Down it spans its owner, even past the screen's bottom edge.
      {"an owner past the bottom", QRect(100, 300, 900, 700), 588, QRect(412, 353, 588, 647)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases are relative to the usable screen area, so owner and expected panel are both
    // shifted by its corner; a desktop whose area does not start at 0,0 gives the same result.
    window_->setGeometry(c.owner.translated(area.topLeft()));
    Settle();
    Reload(MapOf({{"url", Variant("about:blank#fit")}, {"width", Variant(c.asked)}}));
    EXPECT_TRUE(Pump([&] { return ui_->geometry() == c.panel.translated(area.topLeft()); }))
        << ui_->geometry().x() << "," << ui_->geometry().y() << " " << ui_->width() << "x" << ui_->height();
    EXPECT_LE(area.left(), ui_->x());
    // QRect::right() is the last pixel inside the rectangle, x + width - 1, on both sides of this
    // comparison, so touching the edge passes.
    EXPECT_GE(area.right(), ui_->geometry().right());
  }
}

TEST_F(SidePanelTest, ThePanelFollowsItsOwnerOnceTheLoopTurnsAndUnloadsItsPageWhenHidden) {
  Reload(
      MapOf({{"url", Variant("about:blank#follow")}, {"side_panel_vm_name", Variant("RecordingSidePanelViewModel")}}));
  // The new view-model got the page's browser id right after binding.
  ASSERT_TRUE(LastRecording());
  ASSERT_EQ(1u, LastRecording()->actions.size());
  // Action 1001 on the view-model delivers the browser id. It shares its number with the view
  // event 1001 used further down, which goes to the panel and hides it.
  EXPECT_EQ(1001, LastRecording()->actions[0].first);
  EXPECT_EQ(ui_->GetBrowserId(), LastRecording()->actions[0].second->at("browser_id").asInt64());

  window_->setGeometry(20, 30, 1000, 600);
  Settle();
  // Only the owner moved and changed size here, with no reload: the width stays 588 while the
  // height becomes 600 - 53 = 547.
  EXPECT_EQ(Expected(588), ui_->geometry());
  EXPECT_EQ(547, ui_->height());

  // Each way of hiding unloads the page; the view-model stays bound.
  const ViewModelPtr bound = panel_->model();
  struct Case {
    const char* label;
    std::function<void()> hide;
  };
  const Case cases[] = {
      {"close button", [&] { QTest::mouseClick(ui_->closeButton(), Qt::LeftButton); }},
      {"1001", [&] { panel_->notify(1001, nullptr); }},
      {"1021", [&] { panel_->notify(1021, nullptr); }},
      {"close_window", [&] { Event("close_window", Variant(Variant::Map())); }},
      {"close_local_side_panel", [&] { Event("close_local_side_panel", Variant(Variant::Map())); }},
      {"hide", [&] { panel_->hide(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    panel_->show();
    // Loads an address other than plain about:blank first. Otherwise the check after hiding would
    // pass on a page left blank by the previous case, whether or not hiding unloads it.
    ui_->pageWidget()->Navigate(L"about:blank#shown");
    ASSERT_TRUE(PageAt("about:blank#shown"));
    c.hide();
    Settle();
    EXPECT_FALSE(ui_->isVisible());
    EXPECT_TRUE(PageAt("about:blank"));
    EXPECT_EQ(bound, panel_->model());
  }
  // Hidden, it no longer follows.
  window_->setGeometry(20, 30, 700, 500);
  Settle();
  // Following the owner would have made this 500 - 53 = 447.
  EXPECT_EQ(547, ui_->height());
}

TEST_F(SidePanelTest, HostEventsGoToTheirViewsAndTheBoundViewModel) {
  Reload(
      MapOf({{"url", Variant("about:blank#events")}, {"side_panel_vm_name", Variant("RecordingSidePanelViewModel")}}));
  auto model = LastRecording();
  // Drops the action that delivered the browser id when the model was bound, so the indexes below
  // start at the host events.
  model->actions.clear();
  auto* main = page_popups_testing::MainWindow();
  TestView* list = MessagePage()->children["ListView"].get();
  TestView* workbench = main->children["WorkbenchView"].get();

  Event("create_conversation", Variant(Variant::Map{{"uids", Variant("1,2")}}));
  Event("active_conv", Variant(Variant::Map{{"cid", Variant("g:5")}}));
  Event("quit_group", Variant(Variant::Map{{"cid", Variant("g:6")}}));
  Event("set_window_title", Variant(Variant::Map{{"window_title", Variant("成员")}}));
  Event("show_view_toast", Variant(Variant::Map{{"type", Variant(2L)}, {"text", Variant("已复制")}}));
  Event("show_toast", Variant(Variant::Map{{"type", Variant(1L)}, {"message", Variant("失败")}}));
  // The uid is text and only its leading number counts: blanks before it and letters after it are
  // ignored, giving 10002. The next event's "me" has no number and gives 0. Neither names an apply
  // value, which is recorded as 0.
  Event("show_profile", Variant(Variant::Map{{"uid", Variant("  10002abc")}, {"is_from_contact", Variant(true)}}));
  Event("show_profile", Variant(Variant::Map{{"uid", Variant("me")}}));
  Event("unknown_event", Variant(Variant::Map{{"cid", Variant("g:7")}}));

  // Just the first two events belong to the view-model. The others went to their own views, and
  // the unknown one, although it carries a "cid", leaves no action.
  ASSERT_EQ(2u, model->actions.size());
  EXPECT_EQ(1004, model->actions[0].first);
  EXPECT_EQ("{uids:1,2; }", Dump(model->actions[0].second));
  EXPECT_EQ(1009, model->actions[1].first);
  EXPECT_EQ("{cid:g:5; }", Dump(model->actions[1].second));
  ASSERT_EQ(1u, list->events.size());
  EXPECT_EQ(1016, list->events[0].first);
  EXPECT_EQ("{cid:g:6; }", Dump(list->events[0].second));
  EXPECT_EQ("成员", ui_->titleLabel()->text().toStdString());
  // Both toast events end up as 1007 on the main window in one shape: "text" and "message" alike
  // become "message", and "type" becomes "messageType".
  ASSERT_EQ(2u, main->events.size());
  EXPECT_EQ(1007, main->events[0].first);
  EXPECT_EQ("{message:已复制; messageType:2; }", Dump(main->events[0].second));
  EXPECT_EQ("{message:失败; messageType:1; }", Dump(main->events[1].second));
  EXPECT_EQ((std::vector<std::string>{"10002 apply 0 contact", "0 apply 0"}), profiles_);

  // "open_side_panel": with the tab bar the workbench opens it untitled; without, this panel does.
  Event("open_side_panel", Variant(Variant::Map{{"redirect_url", Variant("about:blank#tab")},
                                                {"title", Variant("日程")},
                                                {"with_tab_bar", Variant(true)}}));
  ASSERT_EQ(1u, workbench->events.size());
  EXPECT_EQ(1011, workbench->events[0].first);
  // The title sent by the page is replaced by an empty one, and the key changes from
  // "redirect_url" to "redirectUrl".
  EXPECT_EQ("{redirectUrl:about:blank#tab; title:; }", Dump(workbench->events[0].second));
  Event("open_side_panel", Variant(Variant::Map{{"redirect_url", Variant("about:blank#schedule")},
                                                {"title", Variant("日程")},
                                                {"with_tab_bar", Variant(false)}}));
  // Opened in this panel, the page gets the schedule view-model and a width of 480, where a reload
  // without a width gives 588. The workbench count staying at 1 shows that the request took one
  // route and not both.
  EXPECT_TRUE(Is<client_zell::ScheduleSidePanelViewModel>(panel_->model()));
  EXPECT_EQ(480, ui_->width());
  EXPECT_TRUE(ui_->titleWidget()->isVisible());
  EXPECT_EQ("日程", ui_->titleLabel()->text().toStdString());
  EXPECT_TRUE(PageAt("about:blank#schedule"));
  EXPECT_EQ(1u, workbench->events.size());
}

TEST_F(SidePanelTest, HostCallsAnswerThroughTheirDialogsOrNotAtAll) {
  Reload(
      MapOf({{"url", Variant("about:blank#calls")}, {"side_panel_vm_name", Variant("RecordingSidePanelViewModel")}}));
  auto model = LastRecording();
  model->actions.clear();

  // The modal page: its answer, given later, is passed on; width and height only when given.
  auto modal_reply = Call("open_side_panel", Variant(Variant::Map{{"window_title", Variant("审批")},
                                                                  {"url", Variant("about:blank#modal")},
                                                                  {"width", Variant(500L)}}));
  auto* modal = Recording("WebModal");
  ASSERT_EQ(1u, modal->callbacks.size());
  // Opening the modal does not answer the page; the reply waits for the dialog's callback, which
  // the test runs next.
  EXPECT_TRUE(modal_reply->empty());
  modal->callbacks[0](MapOf({{"approved", Variant(true)}}));
  Settle();
  EXPECT_EQ(std::vector<std::string>{R"({"approved":true})"}, *modal_reply);

  // The file dialog gets the name; the page is never answered.
  auto save_reply = Call("show_save_file_dialog",
                         Variant(Variant::Map{{"fileName", Variant("会议纪要.docx")}, {"url", Variant("@lAD")}}));
  auto* files = Recording("FileDialog");
  ASSERT_EQ(1u, files->inputs.size());
  EXPECT_EQ("{file_name:会议纪要.docx; }", Dump(files->inputs[0]));
  // A null result is how the dialog reports a cancelled choice. Even then the page hears nothing.
  files->callbacks[0](nullptr);
  Settle();
  EXPECT_TRUE(save_reply->empty());

  // Member requests carry the reply to the view-model under "callback"; unknown calls stay unanswered.
  const struct {
    const char* name;
    int action;
  } requests[] = {{"add_members", 1005},
                  {"add_group_admin", 1006},
                  {"add_silenced_member", 1007},
                  {"add_silenced_white_member", 1008},
                  {"select_users", 256}};
  // For each name, the call must reach the model under its own action number with the page's
  // fields intact. The page is answered only when the function stored in the record is run, and
  // what that function is given becomes the JSON reply.
  for (const auto& request : requests) {
    SCOPED_TRACE(request.name);
    model->actions.clear();
    auto reply = Call(request.name, Variant(Variant::Map{{"cid", Variant("g:9")}}));
    ASSERT_EQ(1u, model->actions.size());
    EXPECT_EQ(request.action, model->actions[0].first);
    VariantPtr record = model->actions[0].second;
    EXPECT_EQ("g:9", record->at("cid").asConstString());
    ASSERT_TRUE(record->at("callback").isFunction());
    EXPECT_TRUE(reply->empty());
    (*record)["callback"].asFunction()(MapOf({{"uids", Variant("7")}}));
    Settle();
    EXPECT_EQ(std::vector<std::string>{R"({"uids":"7"})"}, *reply);
  }
  model->actions.clear();
  EXPECT_TRUE(Call("show_choose_file_dialog", Variant(Variant::Map()))->empty());
  EXPECT_TRUE(model->actions.empty());
}

TEST_F(SidePanelTest, TheMessageBoxLeavesThePanelShownAndItsButtonReachesThePage) {
  // A chat pane's size, whole on the test screen.
  window_->setGeometry(60, 40, 900, 700);
  Settle();
  Reload(MapOf({{"url", Variant("about:blank#box")},
                {"window_title", Variant("群设置")},
                {"side_panel_vm_name", Variant("ConvSettingSidePanelViewModel")}}));
  Picture(window_.get(), "side_panel");
  // The box the panel will use, since the container hands out one instance for this name and key.
  // That lets the test press its buttons directly.
  client_zell::DialogView* box =
      client_zell::DialogContainer::Instance().getObject("MsgBoxDialog", "MsgBoxDialog", true);
  ASSERT_TRUE(box);
  // The left button answers 1 and the right one 0. Running both on the same box also shows that
  // the second request does not reuse the first one's reply.
  struct Case {
    bool left;
    const char* answer;
  } cases[] = {{true, R"({"result":1})"}, {false, R"({"result":0})"}};
  for (const Case& c : cases) {
    auto reply = Call("show_msg_box", Variant(Variant::Map{{"window_title", Variant("退出群聊")},
                                                           {"content", Variant("确定退出该群吗？")},
                                                           {"left_btn_txt", Variant("确定")},
                                                           {"right_btn_txt", Variant("取消")},
                                                           {"style", Variant("prompt")},
                                                           {"width", Variant(900L)}}));
    QWidget* widget = box->getWidget();
    ASSERT_TRUE(Pump([&] { return widget->isVisible(); }));
    // The 900 asked for as "width" has no effect on this box, which comes up at 430x240.
    EXPECT_EQ(QSize(430, 240), widget->size());
    EXPECT_TRUE(ui_->isVisible());
    if (c.left)
      Picture(window_.get(), "side_panel_message_box");
    // Showing the box must not answer the page; the reply comes with the button.
    EXPECT_TRUE(reply->empty());
    auto* box_ui = static_cast<client_zell::MsgBoxDialogUI*>(widget);
    if (c.left)
      box_ui->leftButtonClick();
    else
      box_ui->rightButtonClick();
    Settle();
    EXPECT_EQ(std::vector<std::string>{c.answer}, *reply);
    EXPECT_TRUE(ui_->isVisible());
  }
}

// Whether X window `upper` stands above `lower` among the root's children (no window manager frames them here).
bool StacksAbove(unsigned long upper, unsigned long lower) {
  // A connection separate from Qt's, opened on the first call and kept for the rest of the
  // process. If it cannot be opened, the function gives false.
  static Display* const display = XOpenDisplay(nullptr);
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  // XQueryTree lists the root's children from the bottom of the stack to the top, so a higher
  // index means nearer the viewer.
  if (!display || !XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return false;
  int upper_at = -1;
  int lower_at = -1;
  for (unsigned int i = 0; i < count; ++i) {
    upper_at = children[i] == upper ? static_cast<int>(i) : upper_at;
    lower_at = children[i] == lower ? static_cast<int>(i) : lower_at;
  }
  if (children)
    XFree(children);
  // A window that is not found keeps -1. The second condition is needed for a missing lower
  // window: an upper one at 3 would otherwise count as above -1. A missing upper window fails the
  // first comparison.
  return upper_at > lower_at && lower_at >= 0;
}

// The box the panel asked for, answered, is the client's next box too: shown again, it comes above a window that
// was shown since and now covers its place, and takes the clicks there.
TEST_F(SidePanelTest, AMessageBoxShownAgainComesAboveTheWindowsShownSince) {
  window_->setGeometry(60, 40, 900, 700);
  Settle();
  Reload(MapOf({{"url", Variant("about:blank#box")},
                {"window_title", Variant("群设置")},
                {"side_panel_vm_name", Variant("ConvSettingSidePanelViewModel")}}));
  client_zell::DialogView* box =
      client_zell::DialogContainer::Instance().getObject("MsgBoxDialog", "MsgBoxDialog", true);
  ASSERT_TRUE(box);
  auto reply = Call("show_msg_box", Variant(Variant::Map{{"window_title", Variant("解散群聊")},
                                                         {"content", Variant("确定解散该群聊吗？")},
                                                         {"left_btn_txt", Variant("确定")},
                                                         {"right_btn_txt", Variant("取消")}}));
  QWidget* widget = box->getWidget();
  ASSERT_TRUE(Pump([&] { return widget->isVisible(); }));
  static_cast<client_zell::MsgBoxDialogUI*>(widget)->leftButtonClick();
  Settle();
  EXPECT_EQ(std::vector<std::string>{R"({"result":1})"}, *reply);

  // A window of the client's shown after the box was, over the whole screen, as a meeting's can be.
  QWidget cover;
  cover.setGeometry(QGuiApplication::primaryScreen()->geometry());
  cover.show();
  // Waits until the cover is really on the display. Were it still on its way, it could be mapped
  // after the box and the stacking check would prove nothing.
  ASSERT_TRUE(Pump([&] { return cover.windowHandle() && cover.windowHandle()->isExposed(); }));

  bool confirmed = false;
  // Comes from the client and not from the panel, yet it shows the same widget: the checks below
  // use the pointer taken before the first answer.
  client_zell::AskToConfirm("退出登录", "确定要退出登录吗？", [&confirmed] { confirmed = true; });
  ASSERT_TRUE(Pump([&] { return widget->isVisible(); }));
  // Stacking is read from the X server over another connection, so Qt reporting the box visible
  // does not mean the new order is there yet; hence the Pump.
  EXPECT_TRUE(Pump([&] { return StacksAbove(widget->winId(), cover.winId()); }));
  static_cast<client_zell::MsgBoxDialogUI*>(widget)->leftButtonClick();
  Settle();
  EXPECT_TRUE(confirmed);
}

TEST_F(SidePanelTest, SettingsKeepTheirRegistrationsAcrossSettingsAndLeaveNoneBehind) {
  const VariantPtr settings = MapOf(
      {{"url", Variant("about:blank#settings")}, {"side_panel_vm_name", Variant("ConvSettingSidePanelViewModel")}});
  // Taken from the view-model's own list, so an event added there is covered here without touching
  // the test.
  const std::vector<std::string> names(std::begin(client_zell::ConvSettingSidePanelViewModel::kPageEvents),
                                       std::end(client_zell::ConvSettingSidePanelViewModel::kPageEvents));
  Reload(settings);
  for (const std::string& name : names)
    EXPECT_EQ(1u, Receives(name)) << name;
  // The earlier one withdraws before the next registers.
  Reload(settings);
  // Exactly 1 is the point. A registration left over from the first settings page would make it 2,
  // and one withdrawn after the new page had registered under the same name could make it 0.
  for (const std::string& name : names)
    EXPECT_EQ(1u, Receives(name)) << name;
  // Names no view-model, so the plain one takes the place of the settings one, whose events must
  // then reach nobody on this page. The event common to panel pages still arrives, as the last
  // check shows.
  Reload(MapOf({{"url", Variant("about:blank#plain")}}));
  for (const std::string& name : names)
    EXPECT_EQ(0u, Receives(name)) << name;
  EXPECT_EQ(1u, Receives("openapi.event.emit"));
}

TEST_F(SidePanelTest, AddMembersReachesTheOwnerWhoseCallbackAnswersThePage) {
  Reload(MapOf(
      {{"url", Variant("about:blank#members")}, {"side_panel_vm_name", Variant("ConvSettingSidePanelViewModel")}}));
  auto reply = Call("add_members", Variant(Variant::Map{{"cid", Variant("g:42")}, {"window_title", Variant("添加")}}));
  ASSERT_EQ(1u, owner_->events.size());
  // The settings view-model passes the request up to the panel's owner as 1021. The same number
  // sent to the panel itself, as in the hiding test above, closes it.
  EXPECT_EQ(1021, owner_->events[0].first);
  VariantPtr record = owner_->events[0].second;
  EXPECT_EQ("g:42", record->at("cid").asConstString());
  (*record)["callback"].asFunction()(MapOf({{"ids", Variant(Variant::Map{{"uids", Variant("3")}})}}));
  Settle();
  // The nested map given to the callback arrives in the page's reply with its structure kept.
  EXPECT_EQ(std::vector<std::string>{R"({"ids":{"uids":"3"}})"}, *reply);

  // A schedule-style page opened in this panel: its user selection would be the chat pane's 1015, a text
  // message, and is dropped.
  owner_->events.clear();
  Event("open_side_panel",
        Variant(Variant::Map{{"redirect_url", Variant("about:blank#pick")}, {"with_tab_bar", Variant(false)}}));
  // Opening the page replaced the settings view-model, so the call below is handled under the
  // schedule one while the owner is still the same chat view.
  ASSERT_TRUE(Is<client_zell::ScheduleSidePanelViewModel>(panel_->model()));
  auto pick = Call("select_users", Variant(Variant::Map{{"window_title", Variant("选择")}}));
  EXPECT_TRUE(owner_->events.empty());
  EXPECT_TRUE(pick->empty());
}

TEST_F(SidePanelTest, OnceTheOwnersWidgetIsGoneThePanelDoesNothing) {
  auto chat = std::make_shared<TestView>();
  // This panel gets an owner and a pane of its own, so its widget can be destroyed while the
  // fixture's panel stays alive for the final count.
  std::unique_ptr<QWidget> pane(new QWidget(window_.get()));
  pane->setGeometry(100, 0, 600, 700);
  chat->widget = pane.get();
  auto panel = std::make_shared<TestPanel>();
  panel->View::create(std::weak_ptr<client_zell::View>(chat), MapOf({{"top", Variant(40L)}}));
  ASSERT_TRUE(panel->ui());
  ASSERT_TRUE(Pump([&] { return panel->ui()->GetBrowserId() != -1; }));
  const std::vector<std::string> names(std::begin(client_zell::ConvSettingSidePanelViewModel::kPageEvents),
                                       std::end(client_zell::ConvSettingSidePanelViewModel::kPageEvents));
  // Destroying the pane takes its child widgets with it, the panel's among them, although the
  // panel object is still held. From here on ui() and getWidget() must give null, not a stale
  // address.
  pane.reset();
  Settle();
  EXPECT_EQ(nullptr, panel->ui());
  EXPECT_EQ(nullptr, panel->getWidget());
  // A late reload, show, hide and dispose must each cope with the missing widget. The reload names
  // a valid view-model, so the null model checked below means that nothing stayed bound.
  panel->notify(1006, MapOf({{"url", Variant("about:blank#late")},
                             {"side_panel_vm_name", Variant("ConvSettingSidePanelViewModel")}}));
  panel->show();
  panel->hide();
  panel->dispose();
  EXPECT_EQ(nullptr, panel->model());
  // Its page's registrations went with it: firing reaches only the test's own panel page.
  EXPECT_EQ(1u, Receives("openapi.event.emit"));
}

}  // namespace
