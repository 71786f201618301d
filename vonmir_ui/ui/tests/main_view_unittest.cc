// The main window behind "MainView": its frames and children made once, the page table (with the workbench
// embedded and popped out, and the title strip that index 5 hides for good), the navigation bar switching
// pages, toasts, the one version check of a process, and closing that only hides (or minimises without a tray).
#include "vonmir_ui/ui/main_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/db/key_value_store.h"
#include "biz/testing/log_file.h"
#include "vonmir_mvvm/ui_vm/main_view_model.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/global_bridge.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui/update_dialog.h"
#include "vonmir_ui/ui/window_placement.h"

namespace client_zell {
namespace {

// The order matters: Shown() writes one digit per entry, so "00100" means that AddressBookView
// alone is shown.
const char* const kPages[] = {"IMView", "ScheduleView", "AddressBookView", "ConferenceView", "WorkbenchView"};
// Both style texts are compared whole with the title strip's style sheet, so even a change of
// spacing there fails the tests.
const char kWhite[] = "background-color: rgb(255, 255, 255);";
const char kWorkbenchGrey[] = "background-color: rgb(208, 218, 228);";

// Records the actions the window sends.
class RecordingMainModel : public ViewModel {
 public:
  // Keeps the argument's pointer and not a copy of its value, so a test can tell whether the very
  // same object arrived.
  bool actionImpl(int code, VariantPtr args) override {
    actions.emplace_back(code, args);
    return true;
  }
  std::vector<std::pair<int, VariantPtr>> actions;
};

// One entry for each view-model made, oldest first, so the size counts how often one was bound.
// SetUp empties the list before it creates the window, which makes index 0 the model of the test's
// first create.
std::vector<std::shared_ptr<RecordingMainModel>>& Models() {
  static std::vector<std::shared_ptr<RecordingMainModel>> models;
  return models;
}

// A workbench that is a window of its own: it has no container in the main window.
class PoppedOutWorkbench : public BaseQtView {
 public:
  // The widget is a member without a parent, which makes it a top-level window in Qt; this object
  // owns it, and callers get a plain pointer.
  QWidget* getWidget() override { return &window_; }
  QWidget* getContainer() override { return nullptr; }
  // Creation, disposal and events do nothing here, because the tests look only at whether this
  // window is shown or hidden.
  void create(VariantPtr) override {}
  void show() override { window_.show(); }
  void hide() override { window_.hide(); }
  void dispose() override {}
  void notify(int, VariantPtr) override {}
  View* getChild(std::string) override { return nullptr; }

 private:
  QWidget window_;
};

// Chooses which workbench the next window gets. It is a process-wide flag because the page is made
// inside the view, where a test has no object to pass in. Set it before Create(); TearDown sets it
// back to false for the next test.
bool& PopOutWorkbench() {
  static bool pop_out = false;
  return pop_out;
}

// The real main window with one page replaceable: the workbench follows the flag above, and every
// other page comes from MainView.
class TestMainView : public MainView {
 protected:
  std::shared_ptr<BaseQtView> makePage(const std::string& name) override {
    if (name == "WorkbenchView" && PopOutWorkbench())
      return std::make_shared<PoppedOutWorkbench>();
    return MainView::makePage(name);
  }
};

void RegisterOnce() {
  // The factories and the text table belong to the whole process, so the initialiser of this
  // static does the work on the first call and later calls pass over it.
  static const bool registered = [] {
    // A table without the window's keys: each text is its key.
    char dir[] = "/tmp/main_view_i18n_XXXXXX";
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and this
    // lambda returns a bool. mkdtemp writes the final name into its argument, hence the char
    // array.
    EXPECT_NE(nullptr, mkdtemp(dir));
    std::ofstream(std::string(dir) + "/zh_CN.json") << "{\"pc_other\":\"x\"}";
    EXPECT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(dir), "zh_CN"));
    std::filesystem::remove_all(dir);
    // The view router creates the window under its usual name, but with TestMainView inside, so
    // the tests go through the same route as the client.
    ViewRouter::Instance().getObjectFactory().registerObjectCreator(
        "MainView", [] { return std::make_shared<ViewControllerOf<TestMainView>>(); });
    // The list and the window share one model, so what the window sends can be read from Models().
    ViewModeFactory::Instance().registerObjectCreator("MainViewModel", [] {
      Models().push_back(std::make_shared<RecordingMainModel>());
      return Models().back();
    });
    return true;
  }();
  (void)registered;
}

// Qt's messages of a test: the window's debug line, and what the offscreen platform and the style sheets that
// Qt cannot parse make it say.
std::vector<std::string>& QtMessages() {
  static std::vector<std::string> messages;
  return messages;
}

// Qt takes a plain function pointer here, which cannot carry a test object; the messages therefore
// go to a function-level list. While this handler is installed they are recorded and not printed.
void RecordQtMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
  QtMessages().push_back(message.toStdString());
}

// Page indexes have to be int64_t: the page table test shows that 3 as a string, an unsigned long
// or a double is ignored.
VariantPtr Int(int64_t value) {
  return std::make_shared<Variant>(value);
}

// Gives each test its own window, with both storages and the log file in a temporary folder. The
// version check and the tray question are process-wide hooks, so SetUp replaces them and TearDown
// takes the replacements out again.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QtMessages().clear();
    // Installed before the application object is asked for, so that messages from its start are
    // recorded too. The old handler is kept for TearDown.
    previous_handler_ = qInstallMessageHandler(&RecordQtMessage);
    ui_testing::App();
    RegisterOnce();
    char dir[] = "/tmp/main_view_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    // The storages must be ready before Create(), because creating the window already writes
    // settings such as auto_update.
    ASSERT_TRUE(biz::UserStorage::Instance().Init(base::FilePath(dir_ + "/UserStorage"), "user-key"));
    ASSERT_TRUE(biz::GlobalStorage::Instance().Init(base::FilePath(dir_ + "/GlobalStorage"), "global-key"));
    log_file_ = dir_ + "/client.log";
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE;
    settings.log_file = log_file_.c_str();
    ASSERT_TRUE(logging::InitLogging(settings));
    Models().clear();
    // The first check runs once in a process, and all these tests share one process. Without the
    // reset, only the first test to show the window would see a check scheduled.
    MainViewUI::ResetFirstCheckForTesting();
    // Counts the checks instead of running them, so no test depends on a server's answer.
    MainViewUI::SetVersionCheckForTesting([this](UpdateDialog*) { ++checks_; });
    // A desktop with a tray, as the product expects; the cases without one say so.
    MainViewUI::SetTrayAvailabilityForTesting([] { return true; });
    Create();
  }

  void TearDown() override {
    // The window goes first, while the storages, the log and the hooks it was made with are still
    // in place.
    controller()->dispose();
    PopOutWorkbench() = false;
    // The counting hook captures this fixture, which gtest destroys after the test, so it must not
    // stay installed.
    MainViewUI::SetVersionCheckForTesting(nullptr);
    MainViewUI::SetTrayAvailabilityForTesting(nullptr);
    MainViewUI::ResetFirstCheckForTesting();
    biz::UserStorage::Instance().Clear();
    biz::GlobalStorage::Instance().Clear();
    logging::LoggingSettings back;
    // Logging is moved off the file before the folder holding that file is removed.
    back.logging_dest = logging::LOG_TO_STDERR;
    logging::InitLogging(back);
    std::error_code ignored;
    // With the error_code overload, a folder that cannot be removed does not throw out of
    // TearDown.
    std::filesystem::remove_all(dir_, ignored);
    qInstallMessageHandler(previous_handler_);
  }

  static ViewController* controller() { return ViewRouter::Instance().getObject("MainView", true); }
  // Also used by tests after a dispose. The view is fetched again each time, since the controller
  // may hold another one by then.
  void Create() {
    controller()->create(nullptr);
    view_ = static_cast<MainView*>(controller()->getView());
  }
  MainViewUI* ui() { return static_cast<MainViewUI*>(view_->getWidget()); }
  QWidget* Page(const char* name) { return view_->getChildWidget(name); }

  // "1" for a page shown, "0" for one hidden, in the order of kPages.
  std::string Shown() {
    std::string shown;
    // isHidden() tells whether the page itself was hidden. isVisible() would also be false for a
    // page whose window has not been shown yet, and some tests never show the window.
    for (const char* page : kPages)
      shown += Page(page)->isHidden() ? "0" : "1";
    return shown;
  }
  // Finds the timer by its object name; null means that no first check is scheduled.
  QTimer* FirstCheck() { return ui()->findChild<QTimer*>("timer_first_check"); }

  MainView* view_ = nullptr;
  int checks_ = 0;
  std::string dir_;
  std::string log_file_;
  QtMessageHandler previous_handler_ = nullptr;
};

TEST_F(MainWindowTest, CreationBuildsTheFramesAndTheChildrenOnceButBindsAViewModelEachTime) {
  MainViewUI* window = ui();
  EXPECT_EQ("MainWindow", window->objectName());
  EXPECT_EQ(QSize(1440, 960), window->size());
  EXPECT_EQ(QSize(800, 600), window->minimumSize());
  // Equal minimum and maximum fix the bar's width at 80 pixels.
  EXPECT_EQ(80, window->frameLeft()->minimumWidth());
  EXPECT_EQ(80, window->frameLeft()->maximumWidth());
  EXPECT_EQ(30, window->frameTitle()->height());
  EXPECT_EQ(kWhite, window->frameTitle()->styleSheet());

  auto* background = qobject_cast<QHBoxLayout*>(window->findChild<QWidget*>("widget_bg")->layout());
  ASSERT_NE(nullptr, background);
  EXPECT_EQ(QMargins(1, 1, 1, 1), background->contentsMargins());
  EXPECT_EQ(0, background->spacing());
  EXPECT_EQ(window->frameLeft(), background->itemAt(0)->widget());
  EXPECT_EQ(window->frameContent(), background->itemAt(1)->widget());
  // The content frame takes all the width left over. At 1440 pixels, less the two margins of 1 and
  // the bar's 80, that is 1358.
  EXPECT_EQ(1, background->stretch(1));
  auto* content = qobject_cast<QVBoxLayout*>(window->frameContent()->layout());
  ASSERT_NE(nullptr, content);
  EXPECT_EQ(QMargins(0, 0, 2, 2), content->contentsMargins());
  EXPECT_EQ(window->frameTitle(), content->itemAt(0)->widget()) << "the pages go below the title strip";

  struct Case {
    const char* name;
    QWidget* container;
  };
  // The last two rows are names that are no children: the window's own name and an empty one must
  // give null from all three lookups.
  const Case cases[] = {
      {"VerticalBar", window->frameLeft()},
      {"IMView", window->frameContent()},
      {"ScheduleView", window->frameContent()},
      {"AddressBookView", window->frameContent()},
      {"ConferenceView", window->frameContent()},
      {"WorkbenchView", window->frameContent()},
      {"MainView", nullptr},
      {"", nullptr},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    EXPECT_EQ(one.container, view_->getChildContainer(one.name));
    EXPECT_EQ(one.container != nullptr, view_->getChild(one.name) != nullptr);
    QWidget* widget = view_->getChildWidget(one.name);
    EXPECT_EQ(one.container != nullptr, widget != nullptr);
    if (widget) {
      EXPECT_EQ(one.container, widget->parentWidget());
    }
  }
  for (const char* page : kPages)
    EXPECT_EQ(page, Page(page)->objectName().toStdString()) << "the placeholder carries its page's name";
  // A new window starts on IMView with the other four pages hidden.
  EXPECT_EQ("10000", Shown());
  EXPECT_FALSE(view_->getChildWidget("VerticalBar")->isHidden());
  // The list holds three names although six children exist; the others are reached by name through
  // getChild.
  EXPECT_EQ((std::vector<std::string>{"VerticalBar", "IMView", "AddressBookView"}), view_->getChildNames());
  EXPECT_EQ(view_, View::getViewFromPath("MainView"));
  EXPECT_EQ(view_->getChild("IMView"), View::getViewFromPath("MainView.IMView"));

  ASSERT_EQ(1u, Models().size());
  // The desktop integration's first-run settings are written on every create.
  EXPECT_EQ("1", biz::UserStorage::Instance().GetStringItem("auto_update"));
  // Removed so that its return after the second create proves that it was written again and not
  // just left over.
  ASSERT_TRUE(biz::UserStorage::Instance().RemoveItem("auto_update"));
  View* children[6];
  int i = 0;
  for (const char* name :
       {"VerticalBar", "IMView", "ScheduleView", "AddressBookView", "ConferenceView", "WorkbenchView"})
    children[i++] = view_->getChild(name);
  // Moves off the starting page first. If the second create reset the pages, Shown() would give
  // "10000" and not "00100".
  view_->notify(main_view::kViewEventSwitchView, Int(3));
  view_->create(nullptr);
  EXPECT_EQ(window, ui());
  i = 0;
  for (const char* name :
       {"VerticalBar", "IMView", "ScheduleView", "AddressBookView", "ConferenceView", "WorkbenchView"})
    EXPECT_EQ(children[i++], view_->getChild(name)) << name;
  EXPECT_EQ("00100", Shown()) << "a second create leaves the pages as they are";
  ASSERT_EQ(2u, Models().size()) << "every create binds a new view-model";
  EXPECT_EQ("1", biz::UserStorage::Instance().GetStringItem("auto_update"));

  // The newest view-model takes the conversation request, with the argument unchanged.
  auto request = std::make_shared<Variant>(Variant::Map());
  view_->notify(main_view::kViewEventCreateConversation, request);
  ASSERT_EQ(1u, Models()[1]->actions.size());
  EXPECT_EQ(main_view_mode::kActionCreateConversation, Models()[1]->actions[0].first);
  // Compares the pointers, so the request must arrive as the same object and not as an equal copy.
  EXPECT_EQ(request, Models()[1]->actions[0].second);
  EXPECT_TRUE(Models()[0]->actions.empty());
  // These events must not reach the view-model, so its count of actions stays at one.
  for (int ignored : {1011, 1014, 1015, 999})
    view_->notify(ignored, request);
  EXPECT_EQ(1u, Models()[1]->actions.size());
}

TEST_F(MainWindowTest, PageTableWithTheWorkbenchEmbedded) {
  struct Step {
    // A Variant and not a number, so that rows can also carry an index of the wrong type.
    Variant index;
    const char* shown;
    bool title_shown;
    const char* title_style;
  };
  // The rows build on each other. Index 0 is IMView, 1 the workbench, 3 the address book, 4 the
  // conference page and 6 the schedule, while 2 hides every page but keeps the title strip. The
  // values 7 and -1 and the wrongly typed ones change nothing, so the "10000" of the row before
  // stays. After 5 the title strip stays hidden in each later row, though its colour still follows
  // the page.
  const Step steps[] = {
      {int64_t{3}, "00100", true, kWhite},
      {int64_t{1}, "00001", true, kWorkbenchGrey},
      {int64_t{4}, "00010", true, kWhite},
      {int64_t{1}, "00001", true, kWorkbenchGrey},
      {int64_t{6}, "01000", true, kWhite},
      {int64_t{2}, "00000", true, kWhite},
      {int64_t{0}, "10000", true, kWhite},
      {int64_t{7}, "10000", true, kWhite},
      {int64_t{-1}, "10000", true, kWhite},
      {std::string("3"), "10000", true, kWhite},
      {3UL, "10000", true, kWhite},
      {3.0, "10000", true, kWhite},
      {int64_t{5}, "00000", false, kWhite},
      {int64_t{0}, "10000", false, kWhite},
      {int64_t{1}, "00001", false, kWorkbenchGrey},
      {int64_t{3}, "00100", false, kWhite},
  };
  ui()->show();
  int step = 0;
  for (const Step& one : steps) {
    // The trace gives the row's position, because the same index occurs in several rows.
    SCOPED_TRACE(step++);
    view_->notify(main_view::kViewEventSwitchView, std::make_shared<Variant>(one.index));
    EXPECT_EQ(one.shown, Shown());
    EXPECT_EQ(one.title_shown, !ui()->frameTitle()->isHidden());
    EXPECT_EQ(one.title_style, ui()->frameTitle()->styleSheet());
  }
}

TEST_F(MainWindowTest, PoppedOutWorkbenchLeavesTheCurrentPageAndTheWhiteTitle) {
  // SetUp has already made a window with the embedded workbench, so that one is disposed of before
  // the flag is set and a new one created.
  controller()->dispose();
  PopOutWorkbench() = true;
  Create();
  QWidget* workbench = view_->getChildWidget("WorkbenchView");
  ASSERT_NE(nullptr, workbench);
  EXPECT_TRUE(workbench->isHidden());
  // Like Shown() but without the workbench, which is a separate window here.
  auto others = [this] {
    std::string shown;
    for (const char* page : {"IMView", "ScheduleView", "AddressBookView", "ConferenceView"})
      shown += Page(page)->isHidden() ? "0" : "1";
    return shown;
  };

  view_->notify(main_view::kViewEventSwitchView, Int(3));
  view_->notify(main_view::kViewEventSwitchView, Int(1));
  // The address book stays in place beside the popped-out workbench. An embedded one would have
  // replaced it, giving "0000".
  EXPECT_EQ("0010", others());
  EXPECT_FALSE(workbench->isHidden());
  EXPECT_EQ(kWhite, ui()->frameTitle()->styleSheet());
  view_->notify(main_view::kViewEventSwitchView, Int(0));
  EXPECT_EQ("1000", others());
  // Going to another page also hides the workbench's own window.
  EXPECT_TRUE(workbench->isHidden());
}

TEST_F(MainWindowTest, NavigationBarButtonsSwitchThePages) {
  ui()->show();
  QWidget* bar = view_->getChildWidget("VerticalBar");
  struct Case {
    const char* button;
    const char* shown;
  };
  // The message button comes last because its page is the one shown at the start: pressed first,
  // it would pass even if it did nothing.
  const Case cases[] = {
      {"button_address_list", "00100"}, {"button_schedule", "01000"}, {"button_work", "00001"},
      {"button_conference", "00010"},   {"button_message", "10000"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.button);
    auto* button = bar->findChild<QToolButton*>(one.button);
    ASSERT_NE(nullptr, button);
    button->click();
    EXPECT_EQ(one.shown, Shown());
  }
}

TEST_F(MainWindowTest, ToastsShowOverTheWindowAndOnlyMapsReachTheToastByTheViewRoute) {
  ui()->show();
  ToastUI* toast = ui()->toastUi();
  ASSERT_EQ(ui(), toast->parentWidget());
  // Gives an empty string when the toast has no label, so a comparison fails instead of the test
  // crashing.
  auto label_text = [toast] {
    QLabel* label = toast->findChild<QLabel*>();
    return label ? label->text().toStdString() : std::string();
  };

  // A value that is no map and a null pointer must both be ignored, leaving the toast hidden.
  view_->toast(std::make_shared<Variant>(std::string("not a map")));
  view_->toast(nullptr);
  EXPECT_TRUE(toast->isHidden());

  auto request = std::make_shared<Variant>(Variant::Map());
  (*request)["message"] = std::string("saved");
  (*request)["messageType"] = int64_t{0};
  view_->toast(request);
  EXPECT_FALSE(toast->isHidden());
  EXPECT_EQ("saved", label_text());
  ui()->hideToast();
  EXPECT_TRUE(toast->isHidden());

  (*request)["message"] = std::string("sent by event");
  // The event route must end in the same toast as the direct call. The request is reused with a
  // new message, so an old text left in the label would be noticed.
  view_->notify(base_event::kViewEventShowToast, request);
  EXPECT_FALSE(toast->isHidden());
  EXPECT_EQ("sent by event", label_text());

  // A toast over the window stands in the middle of its width less 40 pixels, 80 pixels below its top.
  (*request)["message"] = std::string("单聊已创建");
  view_->toast(request);
  // In a window 1440 wide the middle lies at (1440 - 40) / 2 = 700. One pixel of slack covers the
  // rounding of whole-number centres.
  EXPECT_LE(std::abs(toast->geometry().center().x() - (ui()->width() - 40) / 2), 1);
  EXPECT_EQ(80, toast->y());
  // Saves a picture for looking at when the variable is set; it has no part in the result.
  if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
    ui()->grab().save(QString(folder) + "/main_window_toast.png");
}

TEST_F(MainWindowTest, FirstShowSchedulesOneCheckAndTheHalfHourTimerStartsNoOther) {
  EXPECT_EQ(nullptr, FirstCheck()) << "nothing before the first show";
  view_->show();
  // The window writes this debug line when shown, and the message handler of this test records it.
  EXPECT_EQ(1, std::count(QtMessages().begin(), QtMessages().end(), "------------------- show"));
  EXPECT_TRUE(ui()->isVisible());
  QTimer* first = FirstCheck();
  ASSERT_NE(nullptr, first);
  EXPECT_TRUE(first->isActive());
  EXPECT_TRUE(first->isSingleShot());
  EXPECT_EQ(10000, first->interval());
  EXPECT_EQ(Qt::CoarseTimer, first->timerType());
  // The half-hour timer exists from the start but begins to run only once the first check has been
  // made.
  EXPECT_FALSE(ui()->autoCheckTimer()->isActive());

  view_->show();
  EXPECT_EQ(1, ui()->findChildren<QTimer*>("timer_first_check").size()) << "a second show schedules nothing";

  // Run the ten seconds out at once.
  first->setInterval(0);
  ASSERT_TRUE(ui_testing::WaitFor([this] { return checks_ > 0; }));
  EXPECT_EQ(1, checks_);
  QTimer* half_hour = ui()->autoCheckTimer();
  EXPECT_TRUE(half_hour->isActive());
  // 30 minutes of 60,000 milliseconds each.
  EXPECT_EQ(1800000, half_hour->interval());
  EXPECT_FALSE(half_hour->isSingleShot());

  // Its expiry starts no further check.
  QSignalSpy expiries(half_hour, &QTimer::timeout);
  half_hour->setInterval(1);
  // Waits for three expiries, so that a check started by any of them would have been counted
  // before the comparison.
  ASSERT_TRUE(ui_testing::WaitFor([&] { return expiries.count() >= 3; }));
  half_hour->setInterval(1800000);
  EXPECT_EQ(1, checks_);

  // Neither a later show nor a new window of the same process schedules again.
  view_->hide();
  view_->show();
  // The reset hook is not called here, so the new window counts as a later one of the same
  // process.
  controller()->dispose();
  Create();
  view_->show();
  EXPECT_EQ(nullptr, FirstCheck());
  // Lets the event loop run briefly, so that a check queued by the new window would still be
  // counted.
  ui_testing::RunEventsFor(50);
  EXPECT_EQ(1, checks_);
}

TEST_F(MainWindowTest, TheFirstShowFitsTheWindowIntoItsScreenAndLaterShowsKeepWhereTheUserPutIt) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // On a screen with room for the full window there would be nothing to fit, so the test stops
  // here instead of passing without proof.
  ASSERT_TRUE(area.width() < 1440 || area.height() < 960) << "needs a screen smaller than the window";
  view_->show();
  // First cut down to the screen, then raised to the minimum, so the minimum wins. A free area of
  // 1024 by 768 gives just that size, and one of 700 by 500 gives 800 by 600.
  const QSize fitted = QSize(1440, 960).boundedTo(area.size()).expandedTo(QSize(800, 600));
  EXPECT_EQ(fitted, ui()->size());
  EXPECT_EQ(area.center(), ui()->geometry().center()) << "centred";

  view_->hide();
  // A place that differs from the fitted and centred one, with a size just above the minimum, so
  // neither fitting nor centring could produce it by chance.
  ui()->setGeometry(area.left() + 5, area.top() + 7, 810, 620);
  view_->show();
  EXPECT_EQ(QRect(area.left() + 5, area.top() + 7, 810, 620), ui()->geometry());
}

// Where the user left the window is kept as it changes (every exit ends the process at once) and is where the
// next window of the next run stands: after a sign-out or a cleared cache, the client comes back as it was left.
TEST_F(MainWindowTest, TheNextWindowComesBackWhereTheUserLeftThisOne) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const std::string key = MainViewUI::kPlacementKey;
  // The test's screen is hardly larger than the window's minimum: a smaller minimum leaves it room to move.
  const auto next_run = [this] {
    // Disposing and creating again takes the place of a restart: the storages stay open, so the
    // new window finds what the old one kept.
    controller()->dispose();
    Create();
    // Set before the show, because a kept place is raised to the window's minimum. With the usual
    // 800 by 600, the 410 by 320 used below would not come back.
    ui()->setMinimumSize(300, 200);
    view_->show();
  };
  ui()->setMinimumSize(300, 200);
  view_->show();
  const QRect left_at(area.left() + 5, area.top() + 7, 410, 320);
  ui()->setGeometry(left_at);
  // The kept text is left, top, width, height and a flag for maximised. With a free area starting
  // at 0,0 it reads "5,7,410,320,0".
  const std::string kept = std::to_string(left_at.x()) + "," + std::to_string(left_at.y()) + ",410,320,";
  // Polls with the event loop running, because the text need not be stored by the time setGeometry
  // returns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return biz::GlobalStorage::Instance().GetStringItem(key) == kept + "0"; }, 20000))
      << biz::GlobalStorage::Instance().GetStringItem(key);
  next_run();
  EXPECT_EQ(left_at, ui()->geometry());
  EXPECT_FALSE(ui()->isMaximized());

  // Left maximised: maximised again, its normal place kept for the restore button. (The test's screen has no
  // window manager to keep a window maximised: the kept text stands for the window's own.)
  biz::GlobalStorage::Instance().SetStringItem(key, kept + "1");
  next_run();
  EXPECT_TRUE(ui()->isMaximized());
}

// A kept place is fitted to the screens there are now: onto the screen it overlaps most, inside its free area (the
// title bar reachable), no larger than that area and not below the window's minimum; text that names no window is
// no place.
TEST(WindowPlacementTest, AKeptPlaceIsFittedToTheScreensThereAreNow) {
  // Two free areas side by side: the second begins at x 1920, where the first ends, and is 16
  // pixels less high.
  const std::vector<QRect> screens = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
  const QSize minimum(800, 600);
  // Worked through: at x 1800 a width of 1000 has 120 pixels on the first screen and 880 on the
  // second, so it moves to 1920. At y 900 a height of 700 would end at 1600, so it moves up to
  // 1040 - 700 = 340. A place on neither screen goes to the first one's far corner, 1920 - 1000 =
  // 920 and 340.
  const struct {
    const char* label;
    QRect kept;
    QRect fitted;
  } cases[] = {
      {"on the first screen", QRect(100, 50, 1000, 700), QRect(100, 50, 1000, 700)},
      {"mostly on the second", QRect(1800, 100, 1000, 700), QRect(1920, 100, 1000, 700)},
      {"below the panel", QRect(100, 900, 1000, 700), QRect(100, 340, 1000, 700)},
      {"on a screen gone", QRect(5000, 3000, 1000, 700), QRect(920, 340, 1000, 700)},
      {"above and left", QRect(-300, -200, 1000, 700), QRect(0, 0, 1000, 700)},
      {"larger than its screen", QRect(1920, 0, 1500, 1200), QRect(1920, 0, 1280, 1024)},
      {"below the minimum", QRect(10, 10, 300, 200), QRect(10, 10, 800, 600)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.fitted, FitToScreens(c.kept, minimum, screens)) << c.label;
  // Without any screen there is nothing to fit to: the place comes back unchanged, even below the
  // minimum.
  EXPECT_EQ(QRect(5, 6, 7, 8), FitToScreens(QRect(5, 6, 7, 8), minimum, {}));

  WindowPlacement placement;
  // A negative left edge is valid and has to survive the round trip, along with the maximised
  // flag.
  ASSERT_TRUE(DecodeWindowPlacement(EncodeWindowPlacement({QRect(-20, 30, 900, 700), true}), &placement));
  EXPECT_EQ(QRect(-20, 30, 900, 700), placement.normal);
  EXPECT_TRUE(placement.maximised);
  // Refused are an empty text, too few or too many fields, a width of zero or of 99999999, a flag
  // other than 0 or 1, trailing characters and fields that are not numbers.
  for (const char* text :
       {"", "1,2,3", "1,2,0,4,0", "1,2,3,4,2", "1,2,3,4,0,9", "1,2,3,4,0x", "a,b,c,d,e", "1,2,99999999,4,0"})
    EXPECT_FALSE(DecodeWindowPlacement(text, &placement)) << text;
}

TEST_F(MainWindowTest, OfferedVersionShowsTheHiddenWindowAndTheDialogAndRestartsTheTimer) {
  UpdateDialog* dialog = ui()->updateDialog();
  ASSERT_EQ(ui(), dialog->parentWidget());
  // The dialog's signal is emitted by the test itself, so the window gets the answer of a version
  // check without one being made.
  emit dialog->checkVersionResult(false);
  EXPECT_TRUE(biz_testing::LogFileEventuallyHas(log_file_, "UpdateDialog show 0"));
  // An answer without a new version must not bring up a window that the user has hidden.
  EXPECT_FALSE(ui()->isVisible());
  EXPECT_FALSE(dialog->isVisible());

  QTimer* half_hour = ui()->autoCheckTimer();
  // A coarse timer may be off by up to five percent, here 90 seconds, which would swamp the few
  // milliseconds compared below.
  half_hour->setTimerType(Qt::PreciseTimer);
  half_hour->start(1800000);
  // Lets the remaining time fall below the full half hour, so that a restart is visible as an
  // increase.
  ui_testing::RunEventsFor(20);
  const int remaining_before = half_hour->remainingTime();
  emit dialog->checkVersionResult(true);
  EXPECT_TRUE(ui()->isVisible());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(half_hour->isActive());
  EXPECT_EQ(1800000, half_hour->interval());
  EXPECT_GT(half_hour->remainingTime(), remaining_before) << "restarted";
  EXPECT_TRUE(biz_testing::LogFileEventuallyHas(log_file_, "UpdateDialog show 1"));

  // Closing hides both; nothing goes.
  ui()->findChild<QToolButton*>("button_close")->click();
  EXPECT_FALSE(ui()->isVisible());
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(view_, View::getViewFromPath("MainView"));
  // The window kept its dialog, so a later offer shows the same one again.
  EXPECT_EQ(dialog, ui()->updateDialog());

  // Without a running timer the offer starts none.
  half_hour->stop();
  emit dialog->checkVersionResult(true);
  EXPECT_FALSE(half_hour->isActive());
}

TEST_F(MainWindowTest, ClosingHidesWithATrayAndMinimisesWithoutOne) {
  const struct {
    bool tray;
    bool visible;
    bool minimised;
  } kCases[] = {{true, false, false}, {false, true, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tray ? "tray" : "no tray");
    // The window has to ask at the moment of closing, since the answer changes between rows while
    // the window stays the same.
    MainViewUI::SetTrayAvailabilityForTesting([&c] { return c.tray; });
    view_->show();
    // Clears any state left by an earlier show, so a minimised window below can only come from
    // this close.
    ui()->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(ui()->isVisible());
    ui()->findChild<QToolButton*>("button_close")->click();
    // Qt counts a minimised window as visible, so the row without a tray expects both to be true.
    EXPECT_EQ(c.visible, ui()->isVisible());
    EXPECT_EQ(c.minimised, ui()->isMinimized());
    EXPECT_EQ(view_, View::getViewFromPath("MainView"));
  }
}

TEST_F(MainWindowTest, ShowRestoresAMinimisedWindowAndActivationReachesTheSignalHub) {
  ui()->show();
  ui()->setWindowState(Qt::WindowMinimized);
  // The window is now both minimised and hidden; making it visible alone would leave it down in
  // the task bar.
  view_->hide();
  EXPECT_FALSE(ui()->isVisible());
  view_->show();
  EXPECT_TRUE(ui()->isVisible());
  EXPECT_FALSE(ui()->windowState() & Qt::WindowMinimized);

  QSignalSpy activated(GlobalBridge::Instance(), &GlobalBridge::signalTopWindowActived);
  QEvent activate(QEvent::WindowActivate);
  // sendEvent delivers before it returns, so the signal can be counted at once and no window
  // manager has to activate anything.
  QCoreApplication::sendEvent(ui(), &activate);
  ASSERT_EQ(1, activated.count());
  // The signal carries the activated window as a QWidget pointer, so the window is cast to the
  // same type for the comparison.
  EXPECT_EQ(static_cast<QWidget*>(ui()), activated.at(0).at(0).value<QWidget*>());
  QEvent other(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(ui(), &other);
  // Losing the activation sends nothing: the count stays at the one from before.
  EXPECT_EQ(1, activated.count());
}

TEST_F(MainWindowTest, WindowPaintsABlueLeftStripAndAWhiteContentArea) {
  // Shown directly and not through the view, whose first show would fit the window to a smaller
  // screen; the picture here has to be 1440 by 960.
  ui()->show();
  // The layout settles while events run, so the picture waits until the content frame has grown
  // towards its full width.
  ASSERT_TRUE(ui_testing::WaitFor([this] { return ui()->frameContent()->width() > 1000; }));
  const QImage picture = ui()->grab().toImage();
  ASSERT_EQ(QSize(1440, 960), picture.size());
  const QColor blue(0, 137, 255);
  EXPECT_EQ(blue, picture.pixelColor(40, 900)) << "the bar's frame";
  EXPECT_EQ(QColor(Qt::white), picture.pixelColor(700, 500));
  EXPECT_EQ(QColor(Qt::white), picture.pixelColor(700, 15)) << "the title strip";
  // More than half of the strip's 76,800 pixels must be exactly this blue, which leaves room for
  // the buttons drawn on it.
  EXPECT_GT(ui_testing::CountPixels(picture, QRect(0, 0, 80, 960), blue), 80 * 960 / 2);
}

}  // namespace
}  // namespace client_zell
