// The settings and about dialogs over their real view-models: the switches filled from real key-value stores
// without sending anything, each toggle applied and stored, the cache clearing only on the confirming button
// (its restart recorded through the process seam), closing and reopening; the about window's frame and canvas
// pixels, its place on the main window, the version text rule, the policy line and its links, the check
// button's texts and the update offer taking the window's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/db/key_value_store.h"
#include "biz/testing/log_file.h"
#include "utility/process_seam.h"
#include "vonmir_mvvm/ui_vm/about_view_model.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_mvvm/ui_vm/system_config_view_model.h"
#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/about_dialog.h"
#include "vonmir_ui/ui/interactive_label.h"
#include "vonmir_ui/ui/system_config_dialog.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui/update_dialog.h"

namespace client_zell {
namespace {

// The style sheets' "darkgray".
const QRgb kGrey = qRgb(169, 169, 169);
// qRgb sets alpha to 255, and so does pixel() on a Format_RGB32 image, so colours can be compared
// as whole QRgb values.
const QRgb kWhite = qRgb(255, 255, 255);

// QRect's bottom() and right() are the last row and column inside the area, hence the <= in both
// loops: QRect(0, 0, 482, 382) covers x 0 to 481 and y 0 to 381. The area must lie within the
// image.
int CountRgb(const QImage& image, const QRect& area, QRgb rgb) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      count += image.pixel(x, y) == rgb;
  return count;
}

// Texts writes these two links into the localisation table, while the policy line's expected HTML
// spells them out again, so a change here needs the same change there.
const char kServiceLink[] = "https://terms.example/service";
const char kPrivateLink[] = "https://terms.example/private";

// The process's log file, for the about window's picture lines; its folder goes at the process's exit.
const std::string& LogPath() {
  // The string is never freed, so the pointer handed to the logging settings stays valid until the
  // process ends. The folder's array is static because mkdtemp writes the final name into it and
  // the exit handler, which captures nothing, reads it later.
  static const std::string* path = [] {
    static char dir[] = "/tmp/settings_about_log_XXXXXX";
    EXPECT_NE(nullptr, mkdtemp(dir));
    // The overload taking an error_code is used so that a failed removal does not throw out of an
    // exit handler, which would end the process through std::terminate.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return new std::string(std::string(dir) + "/client.log");
  }();
  return *path;
}

// The last view-model each name made.
std::map<std::string, ViewModelPtr>& Made() {
  // The creators in RegisterOnce overwrite an entry each time they run, so a test has to read its
  // model after making its own dialog. The map also keeps that last model alive between tests.
  static std::map<std::string, ViewModelPtr> made;
  return made;
}

// The cast holds because RegisterOnce registers a RecordingDialog under this name, so that must
// have run first.
ui_testing::RecordingDialog* Box() {
  return static_cast<ui_testing::RecordingDialog*>(DialogContainer::Instance().getObject("MsgBoxDialog", true));
}

// The logging and the factories are shared by the whole process while SetUp runs for each test;
// the static initialiser makes the set-up happen once.
void RegisterOnce() {
  static const bool registered = [] {
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE;
    settings.log_file = LogPath().c_str();
    EXPECT_TRUE(logging::InitLogging(settings));
    ViewModeFactory::Instance().registerObjectCreator("SystemConfigViewModel", [] {
      // The assignment yields the map's own entry, so the dialog and the test share one
      // view-model, and the lambda returns the base pointer type.
      return Made()["SystemConfigViewModel"] = std::make_shared<SystemConfigViewModel>();
    });
    ViewModeFactory::Instance().registerObjectCreator(
        "AboutViewModel", [] { return Made()["AboutViewModel"] = std::make_shared<AboutViewModel>(); });
    DialogContainer::Instance().getObjectFactory().registerObjectCreator(
        "MsgBoxDialog", [] { return std::make_shared<ui_testing::RecordingDialog>(); });
    return true;
  }();
  (void)registered;
}

// The cache clearing's steps; nothing really starts or dies.
class RecordingSeam : public utility::ProcessSeam {
 public:
  std::string ExecutablePath() override { return "/opt/client/launcher"; }
  // Records the second and third arguments and leaves out the first. at() throws when the command
  // line has fewer than three elements, which makes the test fail rather than read past the end.
  bool StartDetached(const std::vector<std::string>& argv) override {
    steps.push_back("start " + argv.at(1) + " " + argv.at(2));
    return true;
  }
  // Unlike a real kill this returns to its caller, so the test lives on to look at the steps.
  void KillSelf() override { steps.push_back("kill"); }
  void Sleep(std::chrono::milliseconds duration) override {
    steps.push_back("sleep " + std::to_string(duration.count()));
  }

  // One list serves all three calls, so their order relative to each other is checked as well as
  // their arguments.
  std::vector<std::string> steps;
};

// Gives each test its own folder, stores and texts, and puts recorders where settings would reach
// the desktop or the process. The hooks and the seam are global but point into the fixture, so
// TearDown must take them back before it is destroyed.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object comes first, since Qt widgets cannot be made without one.
    ui_testing::App();
    RegisterOnce();
    // mkdtemp replaces the X's in place, so this must be a writable array and is copied to dir_
    // only afterwards.
    char dir[] = "/tmp/settings_about_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    Texts(kServiceLink);
    ASSERT_TRUE(biz::GlobalStorage::Instance().Init(base::FilePath(dir_ + "/GlobalStorage"), "global-key"));
    ASSERT_TRUE(biz::UserStorage::Instance().Init(base::FilePath(dir_ + "/UserStorage"), "user-key"));
    // Each hook only adds a line such as "voice=1" or "notify=0" to applied_, so a test sees which
    // setting was applied, with what value and in what order.
    ShellViewModelHooks hooks;
    hooks.enable_play_sound = [this](bool on) { applied_.push_back(std::string("voice=") + (on ? "1" : "0")); };
    hooks.enable_show_desktop_message = [this](bool on) {
      applied_.push_back(std::string("notify=") + (on ? "1" : "0"));
    };
    hooks.set_auto_start = [this](bool on) { applied_.push_back(std::string("start=") + (on ? "1" : "0")); };
    SetShellViewModelHooks(hooks);
    utility::SetProcessSeamForTesting(&seam_);
    // The message box is shared by the process, so requests left by an earlier test would shift
    // the indexes and counts used here.
    Box()->inputs.clear();
    Box()->callbacks.clear();
  }

  void TearDown() override {
    // The seam and the hooks' captured this refer to the fixture's members; left in place, they
    // would be dangling when the next code used them.
    utility::SetProcessSeamForTesting(nullptr);
    SetShellViewModelHooks(ShellViewModelHooks());
    // The stores are cleared before the folder that holds their files is deleted.
    biz::UserStorage::Instance().Clear();
    biz::GlobalStorage::Instance().Clear();
    std::filesystem::remove_all(dir_);
  }

  // The localisation table: each text names its key, the policy texts carry the book-title marks.
  void Texts(const std::string& service_link) {
    // May be called again within a test to change the service link: the file is rewritten and the
    // manager initialised anew. dir_ must already be set.
    std::filesystem::create_directories(dir_ + "/i18n");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the manager reads the file.
    std::ofstream(dir_ + "/i18n/zh_CN.json")
        << "{\"pc_system_config\":\"T-config\",\"pc_ui_about_check_version\":\"T-check\","
        << "\"pc_upgrade_no_update\":\"T-latest\",\"pc_setting_clear_cache_tip\":\"T-tip\","
        << "\"pc_env_app_name\":\"T-app\",\"pc_setting_not_stored\":\"T-not-stored\",\"pc_common_ok\":\"T-ok\",\"pc_"
           "common_cancel\":\"T-cancel\","
        << "\"pc_loginview_policy_service_link\":\"" << service_link << "\","
        << "\"pc_loginview_policy_private_link\":\"" << kPrivateLink << "\","
        << "\"pc_loginview_policy_service\":\"《服务协议》\",\"pc_loginview_policy_private\":\"《隐私政策》\"}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(dir_ + "/i18n"), "zh_CN"));
  }

  // Returns a dialog that is created but not opened. A second reference stays in dialogs_, so the
  // derived fixtures can dispose each one even after the test's own pointer has gone out of scope.
  template <typename T>
  std::shared_ptr<T> Make() {
    auto dialog = std::make_shared<T>();
    dialog->create(nullptr);
    dialogs_.push_back(dialog);
    return dialog;
  }

  std::string dir_;
  std::vector<std::string> applied_;
  RecordingSeam seam_;
  std::vector<std::shared_ptr<DialogView>> dialogs_;
};

// ---------------------------------------------------------------------------------------------------------------
// Settings

class SettingsDialogTest : public DialogsTest {
 protected:
  // The dialogs are disposed while the stores, hooks and seam are still there, and only then does
  // the base class remove those.
  void TearDown() override {
    for (auto& dialog : dialogs_)
      dialog->dispose();
    DialogsTest::TearDown();
  }

  // One digit per switch in the order voice, notify, auto start: "101" means that voice and auto
  // start are on and notify is off.
  static std::string States(SystemConfigDialogUI* ui) {
    std::string states;
    for (QCheckBox* box : {ui->msgVoiceBox(), ui->msgNotifyBox(), ui->autoStartBox()})
      states += box->isChecked() ? "1" : "0";
    return states;
  }
};

TEST_F(SettingsDialogTest, OpeningShowsTheStoredSwitchesAndSendsNothing) {
  // The values are stored before the dialog exists, and they are mixed, so that neither a default
  // nor swapped switches could give the expected "101".
  ASSERT_TRUE(biz::UserStorage::Instance().SetBoolItem("message_voice", true));
  ASSERT_TRUE(biz::UserStorage::Instance().SetBoolItem("message_notify", false));
  ASSERT_TRUE(biz::GlobalStorage::Instance().SetBoolItem("auto_start", true));
  auto dialog = Make<SystemConfigDialog>();
  SystemConfigDialogUI* ui = dialog->dialog();
  ASSERT_NE(nullptr, ui);
  EXPECT_EQ(QSize(420, 540), ui->size());
  EXPECT_EQ("system_dialog", ui->objectName());
  EXPECT_EQ("000", States(ui)) << "unchecked until opened";

  dialog->doModal(nullptr, nullptr);
  EXPECT_TRUE(ui->isVisible());
  EXPECT_EQ(Qt::ApplicationModal, ui->windowModality());
  EXPECT_EQ("101", States(ui));
  // Checking a box from code also emits its toggled signal; filling the switches must not come
  // back as if the user had changed them.
  EXPECT_TRUE(applied_.empty());
  EXPECT_EQ("1", biz::UserStorage::Instance().GetStringItem("message_voice"));
  EXPECT_EQ("0", biz::UserStorage::Instance().GetStringItem("message_notify"));
  EXPECT_EQ("1", biz::GlobalStorage::Instance().GetStringItem("auto_start"));
  EXPECT_TRUE(Box()->inputs.empty());

  // The frame's close button hides it; the settings made meanwhile show at the next opening.
  ui->closeWindow();
  EXPECT_FALSE(ui->isVisible());
  // Changes the setting behind the hidden dialog's back. The action calls the notify hook, so
  // applied_ is emptied before the opening is examined.
  Made()["SystemConfigViewModel"]->action(system_config_view_mode::kActionMsgNotify, std::make_shared<Variant>(true));
  applied_.clear();
  dialog->showDialog(nullptr, nullptr);
  EXPECT_EQ(Qt::NonModal, ui->windowModality());
  // Voice and auto start are still on from the stores, and notify was switched on while the dialog
  // was hidden.
  EXPECT_EQ("111", States(ui));
  EXPECT_TRUE(applied_.empty());
}

TEST_F(SettingsDialogTest, TheAutoStartSwitchIsOnOnlyWhenTheDesktopWillStartTheClient) {
  struct Case {
    bool stored;
    bool entry;  // the desktop's autostart entry is there
    bool shown;
  };
  // All four combinations: the switch shows on only when the setting is stored and the entry
  // exists as well.
  const Case cases[] = {{true, false, false}, {true, true, true}, {false, true, false}, {false, false, false}};
  const std::string entry = dir_ + "/autostart.desktop";
  // Starts from the hooks in force and adds one, because setting a new structure would lose the
  // recorders installed by SetUp.
  ShellViewModelHooks hooks = GetShellViewModelHooks();
  // The file is looked for when the hook is called, so what counts is the state at the opening,
  // not at registration. The path is captured by value.
  hooks.auto_start_entry_exists = [entry] { return std::filesystem::exists(entry); };
  SetShellViewModelHooks(hooks);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.stored << " entry " << c.entry);
    ASSERT_TRUE(biz::GlobalStorage::Instance().SetBoolItem("auto_start", c.stored));
    // Clears the entry of the case before; removing a file that is not there is no error.
    std::filesystem::remove(entry);
    if (c.entry)
      std::ofstream(entry) << "[Desktop Entry]\n";
    auto dialog = Make<SystemConfigDialog>();
    dialog->doModal(nullptr, nullptr);
    EXPECT_EQ(c.shown, dialog->dialog()->autoStartBox()->isChecked());
    EXPECT_TRUE(applied_.empty());
    // The picture is saved only when the environment names a folder, and only for the case where
    // the stored value and the shown one differ.
    if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"); folder && c.stored && !c.entry)
      dialog->dialog()->grab().save(QString(folder) + "/settings_auto_start_without_entry.png");
    dialog->dialog()->closeWindow();
  }
}

TEST_F(SettingsDialogTest, TogglesReachTheViewModelAndTheStores) {
  auto dialog = Make<SystemConfigDialog>();
  SystemConfigDialogUI* ui = dialog->dialog();
  dialog->doModal(nullptr, nullptr);
  ViewModelPtr model = Made()["SystemConfigViewModel"];
  struct Case {
    QCheckBox* box;
    const char* key;
    biz::Storage* store;
    const char* applied;
  };
  // The two message switches live in the per-user store and auto start in the global one, so each
  // case names the store to look in.
  const Case cases[] = {
      {ui->msgVoiceBox(), "message_voice", &biz::UserStorage::Instance(), "voice"},
      {ui->msgNotifyBox(), "message_notify", &biz::UserStorage::Instance(), "notify"},
      {ui->autoStartBox(), "auto_start", &biz::GlobalStorage::Instance(), "start"},
  };
  for (const Case& one : cases) {
    // The stores are new, so each box starts unchecked: the first click turns it on and the second
    // off. The order of the two values matters.
    for (bool on : {true, false}) {
      SCOPED_TRACE(std::string(one.key) + (on ? " on" : " off"));
      applied_.clear();
      one.box->click();
      EXPECT_EQ(on, one.box->isChecked());
      // Comparing the whole list shows that one click applies exactly one setting, once, and
      // touches neither of the others.
      EXPECT_EQ(std::vector<std::string>{std::string(one.applied) + "=" + (on ? "1" : "0")}, applied_);
      // The switch is kept as the text "1" or "0", while the view-model's property of the same key
      // reads as a boolean.
      EXPECT_EQ(on ? "1" : "0", one.store->GetStringItem(one.key));
      ASSERT_TRUE(model->getProperty(one.key));
      EXPECT_EQ(on, model->getProperty(one.key)->asBool());
    }
  }
  // Auto update has no switch: only its event reaches the view-model.
  EXPECT_FALSE(biz::UserStorage::Instance().HasItem("auto_update"));
  dialog->notify(system_config_view::kViewEventAutoUpdate, std::make_shared<Variant>(true));
  EXPECT_EQ("1", biz::UserStorage::Instance().GetStringItem("auto_update"));
  // None of the switches, nor the auto update event, starts or ends a process.
  EXPECT_TRUE(seam_.steps.empty());
}

// A switch the settings could not store goes back at once, undone where it was applied, and the dialog says so
// over itself; opened again it shows the same.
TEST_F(SettingsDialogTest, ASwitchThatWasNotStoredGoesBackAndSaysSo) {
  auto dialog = Make<SystemConfigDialog>();
  SystemConfigDialogUI* ui = dialog->dialog();
  dialog->doModal(nullptr, nullptr);
  ASSERT_EQ("000", States(ui));
  EXPECT_EQ(nullptr, ui->toast()) << "nothing to say yet";
  // The per-user store fails from here on; the global one still takes what it is given.
  biz::UserStorage::Instance().Clear();
  ui->msgNotifyBox()->click();
  EXPECT_EQ("000", States(ui));
  // The setting is applied first and stored second: when storing fails, a second call with the old
  // value undoes the first.
  EXPECT_EQ((std::vector<std::string>{"notify=1", "notify=0"}), applied_);
  // The toast is made on first need; it was null before the failed click.
  ASSERT_NE(nullptr, ui->toast());
  EXPECT_TRUE(ui->toast()->isVisible());
  const QList<QLabel*> labels = ui->toast()->findChildren<QLabel*>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "T-not-stored"; }));
  if (const char* folder = std::getenv("VONMIR_SCREENSHOT_DIR"))
    ui->grab().save(QString(folder) + "/settings_switch_not_stored.png");
  ui->toast()->hide();
  applied_.clear();
  // Auto start goes to the global store, which still works, so this switch stays on and is applied
  // once.
  ui->autoStartBox()->click();
  EXPECT_EQ("001", States(ui));
  EXPECT_EQ(std::vector<std::string>{"start=1"}, applied_);
  EXPECT_FALSE(ui->toast()->isVisible()) << "a stored switch says nothing";

  ui->closeWindow();
  dialog->showDialog(nullptr, nullptr);
  // The auto start value is read back from the global store, while the two per-user switches show
  // off.
  EXPECT_EQ("001", States(ui));
}

TEST_F(SettingsDialogTest, CacheIsClearedOnlyOnTheConfirmingButton) {
  auto dialog = Make<SystemConfigDialog>();
  dialog->doModal(nullptr, nullptr);
  // The click only opens the question; clearing waits for the callback recorded by the box.
  dialog->dialog()->clearCacheButton()->click();
  ASSERT_EQ(1u, Box()->inputs.size());
  const Variant& input = *Box()->inputs[0];
  EXPECT_EQ("T-app", input.at("window_title").asConstString());
  EXPECT_EQ("T-tip", input.at("content").asConstString());
  EXPECT_EQ("T-ok", input.at("left_btn_txt").asConstString());
  EXPECT_EQ("T-cancel", input.at("right_btn_txt").asConstString());
  EXPECT_EQ("normal", input.at("style").asConstString());
  EXPECT_EQ(480, input.at("width").asInt64());
  EXPECT_EQ(240, input.at("height").asInt64());

  // Builds the answer the message box would give: index 0 is the left button, T-ok, and 1 the
  // right one, T-cancel.
  auto answer = [](long index) {
    auto value = std::make_shared<Variant>(Variant::Map());
    (*value)["buttonIndex"] = Variant(index);
    return value;
  };
  // Cancelling, or closing the box without a button, leaves the client running.
  Box()->callbacks[0](answer(1));
  // The recorded callback can be called repeatedly, so the refusals and the confirmation are all
  // tried on one question.
  Box()->callbacks[0](nullptr);
  EXPECT_TRUE(seam_.steps.empty());
  EXPECT_TRUE(applied_.empty());

  Box()->callbacks[0](answer(0));
  // The cleaner is started first, then comes a wait of 2000 milliseconds, and the client ends
  // itself last; after the kill nothing more could run.
  EXPECT_EQ((std::vector<std::string>{"start --type=cleaner --clean-cache", "sleep 2000", "kill"}), seam_.steps);

  // An answer after the dialog went reaches nobody.
  seam_.steps.clear();
  dialog->dialog()->clearCacheButton()->click();
  ASSERT_EQ(2u, Box()->callbacks.size());
  // A copy of the callback is kept, as a box still open on the screen would keep it after the
  // dialog has gone.
  AlertCallback late = Box()->callbacks[1];
  dialog->dispose();
  // Both references have to go, the fixture's and the test's own, or the dialog would live on and
  // the late answer would find it. Emptying the list also keeps TearDown from disposing it again.
  dialogs_.clear();
  dialog.reset();
  late(answer(0));
  EXPECT_TRUE(seam_.steps.empty());
}

// ---------------------------------------------------------------------------------------------------------------
// About

class AboutDialogTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // This window is never shown; it only lends its geometry to the main view so that the dialog's
    // place can be computed.
    main_ = std::make_unique<QWidget>();
    main_->setGeometry(100, 60, 1440, 960);
    ui_testing::Controller("MainView")->create(nullptr);
    ui_testing::Controller("MainView")->view()->widget = main_.get();
    // The folder does not exist yet, so a test runs without pictures unless it creates them.
    biz::AppContext::Instance().set_app_resources_path(base::FilePath(dir_ + "/resources"));
    biz::AppContext::Instance().set_locale("zh_CN");
  }

  void TearDown() override {
    for (auto& dialog : dialogs_)
      dialog->dispose();
    // The view holds a plain pointer to the window, so it is cleared before the window is deleted.
    ui_testing::Controller("MainView")->view()->widget = nullptr;
    main_.reset();
    DialogsTest::TearDown();
  }

  // Takes any Variant, so that tests can also pass a version of the wrong type.
  static VariantPtr Version(const Variant& version) {
    auto value = std::make_shared<Variant>(Variant::Map());
    (*value)["version"] = version;
    return value;
  }

  std::unique_ptr<QWidget> main_;
};

TEST_F(AboutDialogTest, AGreyFrameAroundAWhiteCanvasCentredOnTheMainWindow) {
  auto dialog = Make<AboutDialog>();
  AboutDialogUI* ui = dialog->dialog();
  dialog->doModal(Version(Variant("3.2.1")), nullptr);
  EXPECT_TRUE(ui->isVisible());
  EXPECT_EQ(Qt::ApplicationModal, ui->windowModality());
  // The 480 x 380 canvas plus one pixel of frame on each side.
  EXPECT_EQ(QSize(482, 382), ui->size());
  EXPECT_EQ("about_dialog", ui->objectName());
  // The canvas's size centred on the main window: (1440 - 480) / 2, (960 - 380) / 2 from its corner.
  EXPECT_EQ(QPoint(100 + 480, 60 + 290), ui->pos());

  const QImage image = ui->grab().toImage();
  ASSERT_EQ(QSize(482, 382), image.size());
  // Format_RGB32 has no transparency, so the pixels compare equal to the opaque colour constants.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (const QPoint& corner : {QPoint(0, 0), QPoint(481, 0), QPoint(0, 381), QPoint(481, 381), QPoint(240, 381)})
    EXPECT_EQ(kGrey, rgb.pixel(corner)) << corner.x() << "," << corner.y();
  for (const QPoint& inside : {QPoint(1, 1), QPoint(1, 380), QPoint(480, 380), QPoint(10, 200)})
    EXPECT_EQ(kWhite, rgb.pixel(inside)) << inside.x() << "," << inside.y();
  // All grey pixels minus those inside the frame leaves the ring: 482 x 382 - 480 x 380 = 1724,
  // the same as two rows of 482 and two columns of 380. Grey inside the canvas, from text for
  // example, cancels out.
  EXPECT_EQ(482 * 2 + 380 * 2,
            CountRgb(rgb, QRect(0, 0, 482, 382), kGrey) - CountRgb(rgb, QRect(1, 1, 480, 380), kGrey))
      << "the whole one-pixel ring is grey";

  // Without pictures the canvas stays white; the log names the path and the two failed tests.
  EXPECT_TRUE(biz_testing::LogFileEventuallyHas(
      LogPath(), "about bg file " + dir_ + "/resources/image/zh_CN/about/about_bg.png 00"));
}

TEST_F(AboutDialogTest, TheLocalePicturesFillTheCanvasAndTheHeader) {
  std::filesystem::create_directories(dir_ + "/resources/image/zh_CN/about");
  // A fifth of the canvas in each direction. Unscaled, the picture would not reach the points at x
  // 470 or y 370 checked below, so red there shows that it was stretched.
  QImage red(96, 76, QImage::Format_RGB32);
  red.fill(QColor(200, 0, 0));
  ASSERT_TRUE(red.save(QString::fromStdString(dir_ + "/resources/image/zh_CN/about/about_bg.png")));
  auto dialog = Make<AboutDialog>();
  dialog->doModal(Version(Variant("3.2.1")), nullptr);
  const QImage image = dialog->dialog()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(kGrey, image.pixel(0, 0));
  EXPECT_EQ(qRgb(200, 0, 0), image.pixel(10, 370)) << "scaled over the whole canvas";
  EXPECT_EQ(qRgb(200, 0, 0), image.pixel(470, 370));
  // The two digits at the end are 1 here, where the picture exists and loads, and 0 in the test
  // without one.
  EXPECT_TRUE(biz_testing::LogFileEventuallyHas(
      LogPath(), "about bg file " + dir_ + "/resources/image/zh_CN/about/about_bg.png 11"));
  // The size logged is that of the file's picture, before it is scaled.
  EXPECT_TRUE(biz_testing::LogFileEventuallyHas(LogPath(), "about bg pixmap size 96 76"));
}

TEST_F(AboutDialogTest, TheVersionIsShownOnlyWhenItIsAString) {
  auto dialog = Make<AboutDialog>();
  struct Case {
    const char* name;
    VariantPtr value;
    const char* shown;
  };
  const Case cases[] = {
      {"string", Version(Variant("3.2.1")), "3.2.1"},
      {"number", Version(Variant(321L)), ""},
      {"boolean", Version(Variant(true)), ""},
      {"no key", std::make_shared<Variant>(Variant::Map()), ""},
      {"no map", std::make_shared<Variant>("3.2.1"), ""},
      {"null", nullptr, ""},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    // Puts a text there first, so an empty label shows that the opening cleared it and not merely
    // that nothing was ever written.
    dialog->dialog()->SetVersionText("before");
    dialog->doModal(one.value, nullptr);
    EXPECT_EQ(QString(one.shown), dialog->dialog()->versionLabel()->text());
    dialog->notify(base_event::kViewEventCloseWindow, nullptr);
    EXPECT_FALSE(dialog->dialog()->isVisible());
  }
  // The widget is built and the view-model bound once.
  ViewModelPtr model = Made()["AboutViewModel"];
  // A second view-model would have replaced the entry in Made, so an unchanged entry shows that
  // creating again did not ask the factory.
  dialog->create(nullptr);
  EXPECT_EQ(model, Made()["AboutViewModel"]);
}

TEST_F(AboutDialogTest, ThePolicyLineLinksPrivacyThenServiceWithoutTheBookTitleMarks) {
  auto dialog = Make<AboutDialog>();
  AboutDialogUI* ui = dialog->dialog();
  const QString expected = QString::fromUtf8(
      "<a href=\"https://terms.example/private\" style=\"color:#3F9DFB\" style=\"text-decoration:none\">隐私政策</a>"
      " | "
      "<a href=\"https://terms.example/service\" style=\"color:#3F9DFB\" style=\"text-decoration:none\">服务协议</a>");
  // The line is complete before any opening, so the texts must be in the table when the dialog is
  // made. They hold book-title marks there, and the expected text has none.
  EXPECT_EQ(expected, ui->policyLabel()->text());
  EXPECT_EQ(Qt::RichText, ui->policyLabel()->textFormat());
  // The label opens its links itself, so that one nothing can open is said.
  EXPECT_NE(nullptr, qobject_cast<EasyClickLabel*>(ui->policyLabel()));
  EXPECT_FALSE(ui->policyLabel()->openExternalLinks());
  EXPECT_EQ(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard,
            ui->policyLabel()->textInteractionFlags());
  dialog->doModal(Version(Variant("1")), nullptr);
  EXPECT_TRUE(ui->copyrightLabel()->isVisible());
  // Both labels span the window's whole width, frame included.
  EXPECT_EQ(482, ui->policyLabel()->width());
  EXPECT_EQ(482, ui->copyrightLabel()->width());

  // A service link that is no web address: no copyright and no policy line.
  Texts("terms.example/service");
  // A new dialog is made after the table changed, since the first one had already filled its
  // policy line.
  auto plain = Make<AboutDialog>();
  plain->doModal(Version(Variant("1")), nullptr);
  EXPECT_FALSE(plain->dialog()->copyrightLabel()->isVisible());
  EXPECT_TRUE(plain->dialog()->policyLabel()->text().isEmpty());
}

TEST_F(AboutDialogTest, TheCheckButtonShowsItsStatesAndResetsWhenClosed) {
  auto dialog = Make<AboutDialog>();
  AboutDialogUI* ui = dialog->dialog();
  dialog->doModal(Version(Variant("1")), nullptr);
  EXPECT_EQ("T-check", ui->checkButton()->text());
  EXPECT_TRUE(ui->checkButton()->isEnabled());

  // The view-model's answer shows its version on a disabled button; a value that is no text shows nothing.
  dialog->notify(about_view::kViewEventCheckVersion, nullptr);
  EXPECT_EQ("test", ui->checkButton()->text());
  EXPECT_FALSE(ui->checkButton()->isEnabled());
  // Called directly with a number as the version, a value the view-model's own answer does not
  // give here; the button's text becomes empty instead of "7".
  ui->SetCheckVersionResult(nullptr, Version(Variant(7L)));
  EXPECT_EQ("", ui->checkButton()->text());

  // The close button resets it.
  ui->closeButton()->click();
  EXPECT_FALSE(ui->isVisible());
  // The same dialog is opened again, so the text and the enabled state come from the reset and not
  // from a new widget.
  dialog->doModal(Version(Variant("1")), nullptr);
  EXPECT_EQ("T-check", ui->checkButton()->text());
  EXPECT_TRUE(ui->checkButton()->isEnabled());
}

TEST_F(AboutDialogTest, AnOfferedUpdateTakesTheAboutWindowsPlace) {
  auto dialog = Make<AboutDialog>();
  AboutDialogUI* ui = dialog->dialog();
  dialog->doModal(Version(Variant("1")), nullptr);
  // The signal is emitted by hand, so no version check is needed; with false there is nothing to
  // offer and the about window stays.
  emit ui->updateDialog()->checkVersionResult(false);
  EXPECT_TRUE(ui->isVisible());

  bool offered_shown = false;
  bool about_hidden = false;
  // Queued before the signal, because the emit below blocks in the update dialog's own event loop,
  // and that loop is what runs this.
  QTimer::singleShot(0, [&] {
    // Both states are noted while the update dialog is open; after reject() it would no longer be
    // visible.
    offered_shown = ui->updateDialog()->isVisible();
    about_hidden = !ui->isVisible();
    // Ends the nested loop; without it the emit would never return and the test would hang.
    ui->updateDialog()->reject();
  });
  emit ui->updateDialog()->checkVersionResult(true);  // returns when the update dialog is closed
  EXPECT_TRUE(offered_shown);
  EXPECT_TRUE(about_hidden);
}

}  // namespace
}  // namespace client_zell
