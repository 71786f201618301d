// The navigation bar inside a recording main window: the three page numberings (index in, current page, index
// sent, follow-ups to the message page), the marks, the badges by name, the "more" menu with and without help
// and its placement, the log-out confirmation, and the events that become view-model actions.
#include "vonmir_ui/ui/vertical_bar_view.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QCursor>
#include <QColor>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "vonmir_mvvm/ui_vm/vertical_bar_view_model.h"
#include "vonmir_ui/testing/recording_opener.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/red_point_button.h"

namespace client_zell {
namespace {

const char kMarked[] = "QToolButton{border: none;\ncolor: #ffffff;}QToolTip{background-color:black;color:white;}";
const char kUnmarked[] =
    "QToolButton{border: none;\ncolor: rgb(122,193,255);}QToolTip{background-color:black;color:white;}";

// Every event that reached a view of the main window, as "path event[=index]", in order.
std::vector<std::string>& Sent() {
  // One list serves all the page views, so the order of events across different pages can be
  // compared too.
  static std::vector<std::string> sent;
  return sent;
}

// A page of the main window: records what reaches it; its container is what the test says.
class PageView : public BaseQtView {
 public:
  explicit PageView(std::string path) : path_(std::move(path)) {}
  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return container; }
  void create(VariantPtr) override {}
  void show() override {}
  void hide() override {}
  void dispose() override {}
  // An integer payload is written out, any other payload becomes a fixed mark, and a null one adds
  // nothing: event 1012 with 6 at the main window gives "MainView 1012=6", and without a payload
  // "MainView 1012".
  void notify(int event, VariantPtr args) override {
    std::string line = path_ + " " + std::to_string(event);
    if (args && args->isInt64())
      line += "=" + std::to_string(args->asInt64());
    else if (args)
      line += "=<value>";
    Sent().push_back(line);
  }
  // Returns a bare pointer; the children map keeps the ownership, so the pointer is good only
  // until the entry is erased.
  View* getChild(std::string name) override {
    auto found = children.find(name);
    return found == children.end() ? nullptr : found->second.get();
  }
  // Only the name "VerticalBar" has a frame here; asking for another child's place gives null.
  QWidget* getChildContainer(std::string name) override { return name == "VerticalBar" ? left_frame : nullptr; }

  // Not owned. For the workbench page the page table sets it to null to play the case where the
  // page is no longer in the main window.
  QWidget* container = nullptr;
  QWidget* left_frame = nullptr;
  std::map<std::string, ViewPtr> children;

 private:
  std::string path_;
};

class MainController : public ViewController {
 public:
  // An existing view is kept, so calling create again on the same controller does not invalidate
  // pointers to it.
  void create(VariantPtr) override {
    if (!view_)
      view_ = std::make_shared<PageView>("MainView");
  }
};

// Records the actions the bar sends; the test sets its properties.
class RecordingBarModel : public ViewModel {
 public:
  // Accepts every code and stores the payload pointer itself, not a copy of the value, which lets
  // a test check that the very same object was passed on.
  bool actionImpl(int code, VariantPtr args) override {
    actions.emplace_back(code, args);
    return true;
  }
  std::vector<std::pair<int, VariantPtr>> actions;
};

// Holds the model of the bar created last. Because this is an owning pointer, the model outlives
// its bar, and the actions can still be counted after the bar is gone.
std::shared_ptr<RecordingBarModel>& LastModel() {
  static std::shared_ptr<RecordingBarModel> model;
  return model;
}

// The log-out box.
ui_testing::RecordingDialog* Box() {
  // The cast relies on RegisterOnce having registered a RecordingDialog under this name.
  return static_cast<ui_testing::RecordingDialog*>(DialogContainer::Instance().getObject("MsgBoxDialog", true));
}

// The work sits in the initializer of a function static, so it runs at the first call and later
// calls do nothing. It must come before the first bar is created, since the bar's view-model comes
// from a factory filled here.
void RegisterOnce() {
  static const bool registered = [] {
    // A table without the bar's keys: each text is its key.
    char dir[] = "/tmp/vertical_bar_i18n_XXXXXX";
    // EXPECT is used because the lambda returns a bool, and an ASSERT would return without a
    // value. mkdtemp writes the final name into the array, which is why dir is not a const
    // pointer.
    EXPECT_NE(nullptr, mkdtemp(dir));
    // The temporary stream is closed at the end of this statement, so the table is complete on
    // disk before Initialize is called.
    std::ofstream(std::string(dir) + "/zh_CN.json") << "{\"pc_other\":\"x\"}";
    EXPECT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(dir), "zh_CN"));
    std::filesystem::remove_all(dir);
    ViewRouter::Instance().getObjectFactory().registerObjectCreator("MainView",
                                                                    [] { return std::make_shared<MainController>(); });
    ViewModeFactory::Instance().registerObjectCreator("VerticalBarViewModel", [] {
      // The same pointer goes to the bar and into LastModel(), so the test sets properties on the
      // model the bar listens to.
      LastModel() = std::make_shared<RecordingBarModel>();
      return LastModel();
    });
    DialogContainer::Instance().getObjectFactory().registerObjectCreator(
        "MsgBoxDialog", [] { return std::make_shared<ui_testing::RecordingDialog>(); });
    return true;
  }();
  (void)registered;
}

// Builds a map payload in shared ownership. If a key is given twice, the later entry wins.
VariantPtr Map(std::initializer_list<std::pair<const char*, Variant>> entries) {
  auto value = std::make_shared<Variant>(Variant::Map());
  for (const auto& entry : entries)
    (*value)[entry.first] = entry.second;
  return value;
}

class VerticalBarTest : public ::testing::Test {
 protected:
  // The order matters: the application exists before any widget, the factories before the lookup
  // of "MainView", and the left frame and the pages before the bar's create, which puts the bar's
  // widget into that frame.
  void SetUp() override {
    ui_testing::App();
    RegisterOnce();
    auto* controller = ViewRouter::Instance().getObject("MainView", true);
    controller->create(nullptr);
    // The controller owns this view; the fixture only borrows it, which is why TearDown has to
    // take the test's own objects out of it again.
    main_ = static_cast<PageView*>(controller->getView());
    window_ = std::make_unique<QWidget>();
    window_->resize(80, 600);
    main_->left_frame = window_.get();
    auto im = std::make_shared<PageView>("MainView.IMView");
    for (const char* child : {"WebView", "ChatView", "ListView"})
      im->children[child] = std::make_shared<PageView>(std::string("MainView.IMView.") + child);
    main_->children["IMView"] = im;
    workbench_ = std::make_shared<PageView>("MainView.WorkbenchView");
    workbench_->container = window_.get();
    main_->children["WorkbenchView"] = workbench_;

    bar_ = std::make_shared<VerticalBarView>();
    main_->children["VerticalBar"] = bar_;
    // shared_from_this works because MainController made the view with make_shared.
    bar_->create(main_->shared_from_this(), nullptr);
    window_->show();
    // Drops whatever creation sent, so that tests see only the events they cause.
    Sent().clear();
  }

  // The bar is disposed while its window and main view still exist. left_frame is cleared before
  // the window is deleted, so the main view is not left pointing to a dead widget.
  void TearDown() override {
    bar_->dispose();
    main_->children.clear();
    main_->left_frame = nullptr;
    window_.reset();
    // Undoes SetHelpCentre, so a help address set in one test does not give the next one a help
    // entry.
    biz::AppContext::Instance().server_information() = biz::ServerInformation();
  }

  VerticalBarUI* ui() { return static_cast<VerticalBarUI*>(bar_->getWidget()); }
  // Finds a button by object name below the bar. It gives null for an unknown name or a different
  // type, and the callers use the result unchecked, so the names must match those the bar sets.
  template <typename T = QToolButton>
  T* Button(const char* name) {
    return ui()->findChild<T*>(name);
  }
  RecordingBarModel& Model() { return *LastModel(); }

  // Asks through the event: the payload is a function which the bar calls with its page. The
  // function writes to a local variable by reference, so the answer must come before notify
  // returns; -1 means that none came.
  int64_t CurrentView() {
    int64_t answer = -1;
    bar_->notify(
        vertical_bar_view::kViewEventGetCurrentView,
        std::make_shared<Variant>(Variant::Function([&answer](VariantPtr value) { answer = value->asInt64(); })));
    return answer;
  }

  // The marked one of the five page buttons ("" for none); "?" when a style is neither form.
  std::string Marked() {
    // Several marked buttons are joined with commas, for example "button_message,button_work", so
    // a mark left behind on the old page makes the comparison fail instead of going unnoticed.
    std::string marked;
    for (const char* name :
         {"button_message", "button_schedule", "button_work", "button_address_list", "button_conference"}) {
      const QString style = Button(name)->styleSheet();
      if (style == kMarked)
        marked += (marked.empty() ? "" : ",") + std::string(name);
      else if (style != kUnmarked)
        return "?";
    }
    // The "more" button has the same style sheet but is not a page, so it must never carry the
    // mark.
    EXPECT_EQ(kUnmarked, Button("button_more_menu")->styleSheet());
    return marked;
  }

  // Renders the widget into an image. Images are compared by their pixels, so two badges count as
  // equal when they look the same.
  static QImage Grab(QWidget* widget) { return widget->grab().toImage(); }

  // Borrowed from the "MainView" controller; do not delete it.
  PageView* main_ = nullptr;
  std::unique_ptr<QWidget> window_;
  std::shared_ptr<PageView> workbench_;
  std::shared_ptr<VerticalBarView> bar_;
};

TEST_F(VerticalBarTest, CreationBuildsTheBarInItsFrameAndAsksForTheUserOnce) {
  EXPECT_EQ(window_.get(), ui()->parentWidget());
  EXPECT_EQ(window_.get(), bar_->getContainer());
  ASSERT_TRUE(window_->layout());
  EXPECT_EQ(ui(), window_->layout()->itemAt(0)->widget());
  // Exactly one request, with no payload, is sent during creation. Tests that count actions clear
  // the list first because of it.
  ASSERT_EQ(1u, Model().actions.size());
  EXPECT_EQ(vertical_bar_view_mode::kActionUpdateUserInfo, Model().actions[0].first);
  EXPECT_EQ(nullptr, Model().actions[0].second);
  EXPECT_EQ(0, CurrentView());
  EXPECT_EQ("button_message", Marked());
  EXPECT_EQ(QSize(56, 56), Button("button_message")->size());
  EXPECT_EQ(QSize(28, 28), Button("button_conference")->size());
  EXPECT_EQ(QSize(48, 48), ui()->findChild<ZVAvatar*>("widget_Avatar")->size());
  EXPECT_EQ(Qt::ToolButtonTextUnderIcon, Button("button_address_list")->toolButtonStyle());
  EXPECT_EQ(QSize(28, 28), Button("button_address_list")->iconSize());

  // The view-model's answer reaches the avatar.
  Model().setProperty("user_info", Map({{"title_text", Variant("Demo 用户")}, {"title_media_id", Variant("")}}), true);
  // The avatar shows the last two characters of the title "Demo 用户".
  EXPECT_EQ("用户", ui()->findChild<ZVAvatar*>("widget_Avatar")->imageWording());
}

// The rows run in order on one bar, and each starts from the page the row before it left. The
// second row shows this: "switch 5" changes nothing, so the mark and page 5 from "switch 6"
// remain. Reordering or removing a row can change what the next one should expect.
TEST_F(VerticalBarTest, PageTableGivesTheMarksTheCurrentPageTheIndexSentAndTheFollowUps) {
  struct Case {
    const char* step;  // "switch N", "popped 1", or a button's name
    const char* marked;
    // The number answered for the current page, which can differ from both the index received and
    // the one sent. "switch 4" makes page 4 current but sends 5, while the conference button makes
    // page 7 current and sends 4.
    int64_t current;
    std::vector<std::string> sent;
  };
  // The follow-ups depend on the index sent: the IM page gets its event with 0 and 6, the web view
  // with 2 to 6, and the chat view with 1, 2, 3 and 6.
  const std::string im = "MainView.IMView 1012", web = "MainView.IMView.WebView 1015",
                    chat = "MainView.IMView.ChatView 1039";
  const Case cases[] = {
      {"switch 6", "button_schedule", 5, {"MainView 1012=6", im, web, chat}},
      {"switch 5", "button_schedule", 5, {}},
      {"switch 7", "button_schedule", 5, {}},
      {"switch 2", "", 2, {"MainView 1012=2", web, chat}},
      {"switch 3", "button_address_list", 3, {"MainView 1012=3", web, chat}},
      {"switch 4", "", 4, {"MainView 1012=5", web}},
      {"switch 1", "button_work", 1, {"MainView 1012=1", chat}},
      {"button_conference", "button_conference", 7, {"MainView 1012=4", web}},
      {"popped 1", "button_conference", 1, {"MainView 1012=1", chat}},
      {"switch 0", "button_message", 0, {"MainView 1012=0", im}},
      {"button_schedule", "button_schedule", 5, {"MainView 1012=6", im, web, chat}},
      {"button_address_list", "button_address_list", 3, {"MainView 1012=3", web, chat}},
      {"button_work", "button_work", 1, {"MainView 1012=1", chat}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.step);
    Sent().clear();
    const std::string step = one.step;
    // Without a container for the workbench, a switch to page 1 still changes the current page and
    // sends the index, but the mark stays where it was, here on the conference button.
    workbench_->container = step == "popped 1" ? nullptr : window_.get();
    // Both prefixes are seven characters long, so substr(7) leaves the number: "switch 6" gives 6.
    // Any other step is the name of a button to click.
    if (step.rfind("switch ", 0) == 0 || step.rfind("popped ", 0) == 0)
      bar_->notify(vertical_bar_view::kViewEventSwitchView,
                   std::make_shared<Variant>(static_cast<long>(std::stol(step.substr(7)))));
    else
      Button(one.step)->click();
    EXPECT_EQ(one.marked, Marked());
    EXPECT_EQ(one.current, CurrentView());
    // The whole list is compared, so an extra event or a different order fails as well as a
    // missing one.
    EXPECT_EQ(one.sent, Sent());
  }
  // A payload that is not an integer switches nothing.
  Sent().clear();
  // The text "0" is not taken as page 0; the bar must stay on page 1, where the last row of the
  // table left it.
  bar_->notify(vertical_bar_view::kViewEventSwitchView, std::make_shared<Variant>("0"));
  bar_->notify(vertical_bar_view::kViewEventSwitchView, nullptr);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(1, CurrentView());
}

TEST_F(VerticalBarTest, MessagesButtonSwitchesOnceThenWalksThroughUnreadConversations) {
  // Page 0 is already current after creation, yet the first click still makes the full switch.
  // Only the clicks after it ask the list for the next unread conversation with event 1019.
  Button("button_message")->click();
  EXPECT_EQ((std::vector<std::string>{"MainView 1012=0", "MainView.IMView 1012"}), Sent());
  Sent().clear();
  Button("button_message")->click();
  Button("button_message")->click();
  EXPECT_EQ((std::vector<std::string>{"MainView.IMView.ListView 1019", "MainView.IMView.ListView 1019"}), Sent());
  // Any other page, even one chosen by event, ends the walk.
  bar_->notify(vertical_bar_view::kViewEventSwitchView, std::make_shared<Variant>(3L));
  // Reaching page 0 by event counts like the first click, so the single click below already walks.
  bar_->notify(vertical_bar_view::kViewEventSwitchView, std::make_shared<Variant>(0L));
  Sent().clear();
  Button("button_message")->click();
  EXPECT_EQ((std::vector<std::string>{"MainView.IMView.ListView 1019"}), Sent());
}

TEST_F(VerticalBarTest, BadgesFollowTheCountByNameAndKeepTheirStateOtherwise) {
  // Sends the payload, then returns the picture of the named button as it looks afterwards,
  // whether or not the payload changed it.
  auto badge = [this](const char* name, VariantPtr payload) {
    bar_->notify(vertical_bar_view::kViewEventUpdateRedPoint, payload);
    return Grab(Button(name));
  };
  auto count = [](const char* name, const char* text) {
    return Map({{"button_name", Variant(name)}, {"count", Variant(text)}});
  };
  struct Case {
    const char* text;
    // The texts show how a count is read: leading white space and one sign are accepted, and
    // reading stops at the first character that is not a digit, so "  +12abc" is 12. A number too
    // large becomes 2147483647. With no digit directly after the sign, as in " - 4", there is no
    // number and the badge stays at 7.
    int expected;  // what the button shows afterwards, as setRedPoint would draw it
  };
  // Each case starts from a badge of 7.
  const Case cases[] = {{"0", 0},   {"150", 150}, {"  +12abc", 12}, {"-3", -3},  {"99999999999", 2147483647},
                        {"abc", 7}, {"", 7},      {" - 4", 7},      {"\t42", 42}};
  ZVRedPointButton* message = Button<ZVRedPointButton>("button_message");
  // Taken before any badge is set; a count of 0 must bring back exactly this look.
  const QImage none = Grab(message);
  for (const Case& one : cases) {
    SCOPED_TRACE(one.text);
    // Starting from 7 separates the outcomes: an ignored text leaves 7, while a text wrongly read
    // as 0 would remove the badge.
    badge("button_message", count("button_message", "7"));
    const QImage shown = badge("button_message", count("button_message", one.text));
    // The same button draws the reference picture, so the picture under test has to be grabbed
    // before this call overwrites the badge.
    message->setRedPoint(one.expected);
    EXPECT_EQ(Grab(message), shown);
  }
  badge("button_message", count("button_message", "0"));
  EXPECT_EQ(none, Grab(message));
  EXPECT_NE(none, badge("button_message", count("button_message", "5")));

  // Payloads without a name or a text count change nothing.
  const QImage five = Grab(message);
  // In turn: no button name, a count that is an integer instead of text, a payload that is no map,
  // and no payload. The badge of 5 survives each of them.
  EXPECT_EQ(five, badge("button_message", Map({{"count", Variant("9")}})));
  EXPECT_EQ(five, badge("button_message", Map({{"button_name", Variant("button_message")}, {"count", Variant(9L)}})));
  EXPECT_EQ(five, badge("button_message", std::make_shared<Variant>("button_message")));
  EXPECT_EQ(five, badge("button_message", nullptr));

  // The schedule badge is a dot whatever the count; the address book has none.
  const QImage one_dot = badge("button_schedule", count("button_schedule", "1"));
  // Counts of 1 and 150 must give the same picture, so no digits are drawn on this button.
  EXPECT_EQ(one_dot, badge("button_schedule", count("button_schedule", "150")));
  const QImage address = Grab(Button("button_address_list"));
  EXPECT_EQ(address, badge("button_address_list", count("button_address_list", "3")));
  for (const char* name : {"button_work", "button_conference"}) {
    const QImage before = Grab(Button(name));
    EXPECT_NE(before, badge(name, count(name, "2"))) << name;
  }
}

TEST_F(VerticalBarTest, EventsBecomeActionsWithTheirPayloadUnchanged) {
  // Removes the user request made at creation, so the six actions below can be counted from zero.
  Model().actions.clear();
  const std::pair<int, int> mapping[] = {
      {vertical_bar_view::kViewEventLogout, vertical_bar_view_mode::kActionLogout},
      {vertical_bar_view::kViewEventShowProfile, vertical_bar_view_mode::kActionShowProfile},
      {vertical_bar_view::kViewEventShowAbout, vertical_bar_view_mode::kActionShowAbout},
      {vertical_bar_view::kViewEventShowSystemConfig, vertical_bar_view_mode::kActionShowSystemConfig},
      {vertical_bar_view::kViewEventModifyPassword, vertical_bar_view_mode::kActionModifyPassword},
      {vertical_bar_view::kViewEventManageBackend, vertical_bar_view_mode::kActionManageBackend},
  };
  for (const auto& one : mapping) {
    const VariantPtr payload = Map({{"event", Variant(static_cast<long>(one.first))}});
    bar_->notify(one.first, payload);
    ASSERT_FALSE(Model().actions.empty());
    EXPECT_EQ(one.second, Model().actions.back().first);
    // This compares pointers: the bar must hand on the object it received, not an equal copy.
    EXPECT_EQ(payload, Model().actions.back().second);
  }
  EXPECT_EQ(6u, Model().actions.size());
  // These two events are not turned into view-model actions, and the count stays at 6.
  bar_->notify(vertical_bar_view::kViewEventShowMainMenu, nullptr);
  bar_->notify(base_event::kViewEventCloseWindow, nullptr);
  EXPECT_EQ(6u, Model().actions.size());
  EXPECT_TRUE(Sent().empty());

  // The avatar opens the profile card where the pointer is.
  QCursor::setPos(31, 47);
  // The position is read back instead of assuming 31, 47, so the check holds even where the
  // pointer could not be placed exactly there.
  const QPoint pointer = QCursor::pos();
  emit ui()->findChild<ZVAvatar*>("widget_Avatar")->clicked();
  ASSERT_EQ(7u, Model().actions.size());
  EXPECT_EQ(vertical_bar_view_mode::kActionShowProfile, Model().actions.back().first);
  const VariantPtr point = Model().actions.back().second;
  EXPECT_EQ(pointer.x(), point->at("px").asInt64());
  EXPECT_EQ(pointer.y(), point->at("py").asInt64());
}

class VerticalBarMenuTest : public VerticalBarTest {
 protected:
  // Opens the menu, lets `look` see it, then closes it; the menu runs its own loop meanwhile.
  void WithMenuOpen(const std::function<void(QMenu*)>& look) {
    // The click below does not return while the menu is open, so the look has to be arranged
    // beforehand. The zero timer fires inside the menu's own loop, waits until the menu is
    // visible, runs `look` and closes the menu, which lets the click return. The locals captured
    // by reference are still alive then.
    bool looked = false;
    QTimer::singleShot(0, [&] {
      ui_testing::WaitFor([&] { return ui()->menu() && ui()->menu()->isVisible(); });
      look(ui()->menu());
      looked = true;
      ui()->menu()->close();
    });
    Button("button_more_menu")->click();
    // Catches a click that returned without the timer having run, in which case the checks in
    // `look` would have been skipped silently.
    EXPECT_TRUE(looked);
  }

  // Gives the texts in menu order with "-" for a separator, so one comparison covers entries,
  // order and grouping.
  static std::vector<std::string> Entries(QMenu* menu) {
    std::vector<std::string> entries;
    for (QAction* action : menu->actions())
      entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return entries;
  }

  // Loads a small configuration file that holds the given help address. Call it before the menu is
  // opened for the first time in a test, because the menu is built once and kept. The file is
  // deleted after loading.
  void SetHelpCentre(const std::string& url) {
    char dir[] = "/tmp/vertical_bar_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string ini = std::string(dir) + "/general.ini";
    std::ofstream(ini) << "[com]\nenv=0\n[svr0]\nhelpcenter=" << url << "\n";
    ASSERT_TRUE(biz::AppContext::Instance().server_information().InitByConfigFile(ini, biz::DISTRIBUTION));
    std::filesystem::remove_all(dir);
  }

  // Returns the first entry with this text, or null if there is none; the callers trigger the
  // result directly, so a changed key ends in a crash and not in a failed check.
  QAction* Entry(QMenu* menu, const std::string& text) {
    for (QAction* action : menu->actions())
      if (action->text().toStdString() == text)
        return action;
    return nullptr;
  }
};

TEST_F(VerticalBarMenuTest, WithoutHelpCentreTheMenuHasFourEntriesAndOpensBesideTheMoreButton) {
  WithMenuOpen([this](QMenu* menu) {
    EXPECT_EQ((std::vector<std::string>{"pc_verticalbar_menu_modify_password", "-", "pc_verticalbar_menu_settings", "-",
                                        "pc_verticalbar_menu_about", "-", "pc_verticalbar_menu_logout"}),
              Entries(menu));
    QToolButton* more = Button("button_more_menu");
    // The menu begins at the bar's right edge and ends level with the lower edge of the "more"
    // button. QRect::bottom() is the last row inside the rectangle, hence the + 1: a button ending
    // at y 590 goes with a bottom() of 589.
    EXPECT_EQ(ui()->mapToGlobal(QPoint(ui()->width(), 0)).x(), menu->geometry().left());
    EXPECT_EQ(more->mapToGlobal(QPoint(0, more->height())).y(), menu->geometry().bottom() + 1);
    EXPECT_FALSE(menu->styleSheet().isEmpty());
  });
  // The same menu, kept; a help address that comes later does not join it.
  SetHelpCentre("https://help.example/");
  QMenu* first = ui()->menu();
  WithMenuOpen([&](QMenu* menu) {
    EXPECT_EQ(first, menu);
    // Four entries and three separators; a help entry joining late would make it eight.
    EXPECT_EQ(7u, menu->actions().size());
  });
}

// The menu's sheet: white, no border, so its edges are as white as its inside.
TEST_F(VerticalBarMenuTest, TheMenuIsWhiteWithoutBorder) {
  WithMenuOpen([](QMenu* menu) {
    const QImage picture = menu->grab().toImage();
    // Beside the first entry, away from the separators' lines.
    const int row = menu->actionGeometry(menu->actions().first()).center().y();
    // The left, top and right edge are probed. The picture starts at 0, so its last column is
    // width - 1, and a border of even one coloured pixel would show there.
    for (const QPoint& edge : {QPoint(0, row), QPoint(picture.width() / 2, 0), QPoint(picture.width() - 1, row)}) {
      SCOPED_TRACE(testing::PrintToString(std::make_pair(edge.x(), edge.y())));
      EXPECT_EQ(QColor(picture.pixel(edge)), QColor(Qt::white));
    }
  });
}

TEST_F(VerticalBarMenuTest, WithHelpCentreTheHelpEntryComesFirst) {
  // Set before the first opening, so the menu is built with the help entry, which has no separator
  // after it.
  SetHelpCentre("https://help.example/");
  WithMenuOpen([this](QMenu* menu) {
    EXPECT_EQ((std::vector<std::string>{"pc_verticalbar_menu_help", "pc_verticalbar_menu_modify_password", "-",
                                        "pc_verticalbar_menu_settings", "-", "pc_verticalbar_menu_about", "-",
                                        "pc_verticalbar_menu_logout"}),
              Entries(menu));
  });
}

// The help centre opens on the desktop through a detached start: the menu never waits for the desktop.
TEST_F(VerticalBarMenuTest, TheHelpEntryHandsTheHelpCentreToTheDesktop) {
  SetHelpCentre("https://help.example/centre?topic=1");
  // Opened and closed only to have the menu built; its actions can be triggered afterwards without
  // a running menu loop.
  WithMenuOpen([](QMenu*) {});
  ui_testing::RecordingOpener opener;
  Model().actions.clear();
  Entry(ui()->menu(), "pc_verticalbar_menu_help")->trigger();
  EXPECT_EQ(std::vector<std::string>{"https://help.example/centre?topic=1"}, opener.Opened());
  // The help entry is handled by the view itself and sends nothing to the view-model.
  EXPECT_TRUE(Model().actions.empty());
}

TEST_F(VerticalBarMenuTest, EntriesReachTheViewModelAndLogOutOnlyOnTheLeftButton) {
  WithMenuOpen([](QMenu*) {});
  QMenu* menu = ui()->menu();
  Model().actions.clear();
  Entry(menu, "pc_verticalbar_menu_settings")->trigger();
  Entry(menu, "pc_verticalbar_menu_about")->trigger();
  Entry(menu, "pc_verticalbar_menu_modify_password")->trigger();
  ASSERT_EQ(3u, Model().actions.size());
  EXPECT_EQ(vertical_bar_view_mode::kActionShowSystemConfig, Model().actions[0].first);
  EXPECT_EQ(nullptr, Model().actions[0].second);
  EXPECT_EQ(vertical_bar_view_mode::kActionShowAbout, Model().actions[1].first);
  EXPECT_EQ(vertical_bar_view_mode::kActionModifyPassword, Model().actions[2].first);
  // Unlike the settings entry, which sends no payload, the password entry sends a map whose single
  // key is "account".
  ASSERT_TRUE(Model().actions[2].second && Model().actions[2].second->isMap());
  EXPECT_EQ(1u, Model().actions[2].second->asConstMap().size());
  EXPECT_TRUE(Model().actions[2].second->at("account").isString());

  Model().actions.clear();
  // The box is shared by the whole process, so earlier openings have to be dropped before the
  // inputs are counted.
  Box()->inputs.clear();
  Box()->callbacks.clear();
  Entry(menu, "pc_verticalbar_menu_logout")->trigger();
  ASSERT_EQ(1u, Box()->inputs.size());
  EXPECT_EQ("normal", Box()->inputs.back()->at("style").asConstString());
  EXPECT_EQ(480, Box()->inputs.back()->at("width").asInt64());
  EXPECT_EQ(240, Box()->inputs.back()->at("height").asInt64());
  EXPECT_EQ("pc_verticalbar_menu_logout", Box()->inputs.back()->at("window_title").asConstString());
  EXPECT_EQ("pc_logout_confirm", Box()->inputs.back()->at("content").asConstString());
  EXPECT_EQ("pc_common_ok", Box()->inputs.back()->at("left_btn_txt").asConstString());
  EXPECT_EQ("pc_common_cancel", Box()->inputs.back()->at("right_btn_txt").asConstString());
  // None of these logs out: no answer at all, the right button, the index as text, and a map
  // without an index. Only the integer 0 counts as the left button, as the next answer shows.
  for (const VariantPtr& refusal :
       {VariantPtr(), Map({{"buttonIndex", Variant(1L)}}), Map({{"buttonIndex", Variant("0")}}), Map({})})
    Box()->callbacks.back()(refusal);
  EXPECT_TRUE(Model().actions.empty());
  Box()->callbacks.back()(Map({{"buttonIndex", Variant(0L)}}));
  ASSERT_EQ(1u, Model().actions.size());
  EXPECT_EQ(vertical_bar_view_mode::kActionLogout, Model().actions[0].first);

  // An answer after the bar went reaches nobody.
  Entry(menu, "pc_verticalbar_menu_logout")->trigger();
  // The callback is copied out first, because it has to be called after the bar is gone.
  AlertCallback late = Box()->callbacks.back();
  bar_->dispose();
  // The main view and the fixture each hold a reference to the bar, and both must go before it can
  // be destroyed.
  main_->children.erase("VerticalBar");
  std::weak_ptr<View> gone = bar_;
  bar_.reset();
  // Proves that the open question does not keep the bar alive: its callback still exists at this
  // point.
  EXPECT_TRUE(gone.expired());
  late(Map({{"buttonIndex", Variant(0L)}}));
  EXPECT_EQ(1u, Model().actions.size());
  // TearDown calls dispose on bar_, so it needs an object again; this one was never created in a
  // window.
  bar_ = std::make_shared<VerticalBarView>();
}

}  // namespace
}  // namespace client_zell
