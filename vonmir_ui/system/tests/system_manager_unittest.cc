// The desktop integration over real key-value stores, a recording sound player and a recording "TrayView"
// controller; the pointer position against a real X server (Xvfb) when one can be started.
#include "vonmir_ui/system/system_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/db/key_value_store.h"
#include "utility/process_seam.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/system/sound_player.h"

#include <X11/Xlib.h>

// Handed to posix_spawnp so that the X server inherits the test's environment, PATH included;
// unistd.h need not declare it.
extern char** environ;

namespace client_zell {
namespace {

// The log shared by the test, the recording player and the kept sounds it makes. Shared ownership
// lets the test read it whatever the manager still holds.
struct Played {
  std::vector<std::string> once;  // paths of one-shot plays
  std::vector<std::string> kept_made;
  int kept_plays = 0;
  // Set by a kept play and cleared by the test itself, which is how a test says that the sound has
  // ended.
  bool kept_playing = false;
};

// Stays unfinished after play until the test clears the flag, so overlapping requests can be
// tested without any timing.
class RecordingKept : public KeptSound {
 public:
  explicit RecordingKept(std::shared_ptr<Played> played) : played_(std::move(played)) {}
  bool isFinished() const override { return !played_->kept_playing; }
  void play() override {
    ++played_->kept_plays;
    played_->kept_playing = true;
  }

 private:
  std::shared_ptr<Played> played_;
};

class RecordingPlayer : public SoundPlayer {
 public:
  explicit RecordingPlayer(std::shared_ptr<Played> played) : played_(std::move(played)) {}
  void playOnce(const QString& path) override { played_->once.push_back(path.toStdString()); }
  // Recording the path at creation shows both which file was asked for and how often a player was
  // made.
  std::unique_ptr<KeptSound> makeKept(const QString& path) override {
    played_->kept_made.push_back(path.toStdString());
    return std::make_unique<RecordingKept>(played_);
  }

 private:
  std::shared_ptr<Played> played_;
};

struct TrayEvent {
  int event;
  VariantPtr value;
};

// One static list, because the router creates the controller and the test holds no pointer to it.
// It outlives a single test, so SetUp clears it.
std::vector<TrayEvent>& TrayEvents() {
  static std::vector<TrayEvent> events;
  return events;
}

class RecordingTrayController : public ViewController {
 public:
  void create(VariantPtr) override {}
  void notify(int event, VariantPtr args) override { TrayEvents().push_back({event, args}); }
};

// Gives every test its own folder, newly initialised stores and a manager that has not been
// through init. Tests that need the sound table call init themselves, after storing any values
// they want it to find.
class SystemManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registered once for the suite. Whichever controller the router makes from this, its events
    // end up in the same static list.
    ViewRouter::Instance().getObjectFactory().registerObjectCreator(
        "TrayView", [] { return std::make_shared<RecordingTrayController>(); });
  }

  void SetUp() override {
    char dir[] = "/tmp/system_manager_XXXXXX";
    // mkdtemp replaces the X characters in the array itself, so the buffer must be writable and is
    // read only afterwards.
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    biz::AppContext::Instance().set_app_resources_path(base::FilePath(dir_ + "/resources"));
    // The manager member already exists by now, which works because its constructor does not touch
    // the stores; init is the first to read them.
    ASSERT_TRUE(biz::UserStorage::Instance().Init(base::FilePath(dir_ + "/UserStorage"), "user-key"));
    ASSERT_TRUE(biz::GlobalStorage::Instance().Init(base::FilePath(dir_ + "/GlobalStorage"), "global-key"));
    TrayEvents().clear();
  }

  void TearDown() override {
    biz::UserStorage::Instance().Clear();
    biz::GlobalStorage::Instance().Clear();
    std::error_code ignored;
    // The overload with an error code reports a failed removal through it instead of throwing out
    // of the teardown.
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string SoundFile(const std::string& name) const { return dir_ + "/resources/sound/" + name; }

  // Must stay declared before the manager, whose initialiser copies this pointer into the
  // recording player.
  std::shared_ptr<Played> played_ = std::make_shared<Played>();
  SystemManager manager_{std::make_shared<RecordingPlayer>(played_)};
  std::string dir_;
};

TEST_F(SystemManagerTest, EnsureLocalSettingsWritesOnlyMissingKeys) {
  biz::UserStorage& user = biz::UserStorage::Instance();
  biz::GlobalStorage& global = biz::GlobalStorage::Instance();
  // One switch in each store is set to off beforehand, so a default written over an existing value
  // would show as "1".
  ASSERT_TRUE(user.SetBoolItem("message_voice", false));
  ASSERT_TRUE(global.SetBoolItem("auto_start", false));

  ASSERT_TRUE(manager_.init());

  EXPECT_EQ("0", user.GetStringItem("message_voice"));
  EXPECT_EQ("0", global.GetStringItem("auto_start"));
  EXPECT_EQ("1", user.GetStringItem("message_notify"));
  EXPECT_EQ("1", user.GetStringItem("auto_update"));
  // Each switch must be written to its own store and not to the other.
  EXPECT_FALSE(user.HasItem("auto_start"));
  EXPECT_FALSE(global.HasItem("message_voice"));
  // The stored "off" switched both sounds off; balloons follow the written "on".
  for (const auto& entry : manager_.sound_map())
    EXPECT_FALSE(entry.second.enable) << entry.first;
  manager_.playSound(SystemManager::notify_sound_message);
  manager_.playSound(SystemManager::notify_sound_zell);
  EXPECT_TRUE(played_->once.empty());
  EXPECT_EQ(0, played_->kept_plays);
  // init announces the balloon switch exactly once; the sound switch sends nothing to the tray.
  ASSERT_EQ(1u, TrayEvents().size());
  EXPECT_EQ(tray_view::kViewActionEnableShowMessage, TrayEvents()[0].event);
  ASSERT_TRUE(TrayEvents()[0].value && TrayEvents()[0].value->isBool());
  EXPECT_TRUE(TrayEvents()[0].value->asBool());
}

TEST_F(SystemManagerTest, InitFillsTheSoundTableAndWritesTheDefaultsOnFreshStores) {
  ASSERT_TRUE(manager_.init());
  ASSERT_EQ(2u, manager_.sound_map().size());
  // The keys 0 and 1 are the values of the two sound_type enumerators.
  EXPECT_EQ("message.wav", manager_.sound_map().at(0).file);
  EXPECT_EQ("zell.wav", manager_.sound_map().at(1).file);
  for (const char* key : {"message_voice", "message_notify", "auto_update"})
    EXPECT_EQ("1", biz::UserStorage::Instance().GetStringItem(key)) << key;
  EXPECT_EQ("1", biz::GlobalStorage::Instance().GetStringItem("auto_start"));
}

TEST_F(SystemManagerTest, MessageSoundNeverOverlapsWhileUrgentSoundsDo) {
  // Before init the table is empty: nothing plays.
  manager_.playSound(SystemManager::notify_sound_message);
  manager_.playSound(SystemManager::notify_sound_zell);
  EXPECT_TRUE(played_->kept_made.empty());
  EXPECT_TRUE(played_->once.empty());

  ASSERT_TRUE(manager_.init());
  manager_.playSound(SystemManager::notify_sound_message);
  // The first request left the fake sound playing, so this one is dropped: one player made, one
  // play counted.
  manager_.playSound(SystemManager::notify_sound_message);
  EXPECT_EQ(std::vector<std::string>{SoundFile("message.wav")}, played_->kept_made);
  EXPECT_EQ(1, played_->kept_plays);
  // Once the playback has ended the same player sounds again.
  played_->kept_playing = false;
  manager_.playSound(SystemManager::notify_sound_message);
  EXPECT_EQ(2, played_->kept_plays);
  EXPECT_EQ(1u, played_->kept_made.size());

  manager_.playSound(SystemManager::notify_sound_zell);
  // Nothing is cleared between these two calls, yet both reach playOnce, since this kind never
  // asks whether an earlier playback is over.
  manager_.playSound(SystemManager::notify_sound_zell);
  EXPECT_EQ((std::vector<std::string>{SoundFile("zell.wav"), SoundFile("zell.wav")}), played_->once);
  // 2 is outside the enumerators and has no table entry, so the one-shot count stays at two.
  manager_.playSound(static_cast<SystemManager::sound_type>(2));
  EXPECT_EQ(2u, played_->once.size());
}

TEST_F(SystemManagerTest, DisabledSoundsStaySilentAlsoForAnExistingPlayer) {
  ASSERT_TRUE(manager_.init());
  manager_.playSound(SystemManager::notify_sound_message);
  // Ends the first playback, so that the silence below can come only from the switch and not from
  // a sound still playing.
  played_->kept_playing = false;
  manager_.enablePlaySound(false);
  manager_.playSound(SystemManager::notify_sound_message);
  manager_.playSound(SystemManager::notify_sound_zell);
  EXPECT_EQ(1, played_->kept_plays);
  EXPECT_TRUE(played_->once.empty());
  manager_.enablePlaySound(true);
  // The kept player made before the switch-off is used again, which brings its plays from one to
  // two.
  manager_.playSound(SystemManager::notify_sound_message);
  manager_.playSound(SystemManager::notify_sound_zell);
  EXPECT_EQ(2, played_->kept_plays);
  EXPECT_EQ(1u, played_->once.size());
}

TEST_F(SystemManagerTest, BalloonsReachTheTrayOnlyWhileEnabled) {
  // init is not called here: the balloon flag is a plain member and needs neither the stores nor
  // the sound table.
  manager_.enableShowDesktopMessage(false);
  manager_.showDesktopMessage("T", "M");
  // Only the switch event is there; the message was stopped before the router.
  ASSERT_EQ(1u, TrayEvents().size());
  EXPECT_EQ(tray_view::kViewActionEnableShowMessage, TrayEvents()[0].event);
  EXPECT_FALSE(TrayEvents()[0].value->asBool());

  manager_.enableShowDesktopMessage(true);
  manager_.showDesktopMessage("T", "M");
  // Off, on and one message make three events, so the balloon sits at index 2.
  ASSERT_EQ(3u, TrayEvents().size());
  EXPECT_EQ(tray_view::kViewActionShowMessage, TrayEvents()[2].event);
  const VariantPtr& balloon = TrayEvents()[2].value;
  ASSERT_TRUE(balloon && balloon->isMap());
  EXPECT_EQ(2u, balloon->asConstMap().size());
  EXPECT_EQ("T", balloon->at("title").asConstString());
  EXPECT_EQ("M", balloon->at("message").asConstString());
}

TEST_F(SystemManagerTest, DpiRatioIsAlwaysTwo) {
  // The arguments are ignored, so zero and negative values must give the same ratio as a real
  // screen size.
  for (const auto& size : {std::pair<int, int>(1920, 1080), {0, 0}, {-1, 7}})
    EXPECT_EQ(2.0, SystemManager::getDpiRatio(size.first, size.second));
}

// The executable path the entry must start; the rest of the seam is never used here.
class FixedPathSeam : public utility::ProcessSeam {
 public:
  explicit FixedPathSeam(std::string path) : path_(std::move(path)) {}
  std::string ExecutablePath() override { return path_; }
  bool StartDetached(const std::vector<std::string>&) override { return false; }
  void KillSelf() override {}
  void Sleep(std::chrono::milliseconds) override {}

 private:
  std::string path_;
};

// Sets an environment variable (nullptr: unsets it) for one scope.
class ScopedEnv {
 public:
  // The old value is copied because setenv and unsetenv may invalidate the pointer that getenv
  // returned. Whether it existed is kept apart, so that the destructor can tell an unset variable
  // from an empty one.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    old_ = old ? old : "";
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// A file that cannot be opened reads as empty text, which fails the checks on the entry's
// contents.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(SystemManagerTest, AutoStartWritesAndRemovesTheUsersXdgEntry) {
  struct Case {
    const char* label;
    const char* xdg_config_home;  // relative to the test folder when it does not start with "/"
    std::string expected_folder;  // relative to the test folder
  };
  // Needs a name of its own because the first case stores a pointer into this string.
  const std::string xdg = dir_ + "/xdg";
  const Case cases[] = {
      {"XDG_CONFIG_HOME set", xdg.c_str(), "xdg/autostart"},
      {"XDG_CONFIG_HOME unset", nullptr, "home/.config/autostart"},
      {"XDG_CONFIG_HOME empty", "", "home/.config/autostart"},
      {"XDG_CONFIG_HOME relative", "relative/config", "home/.config/autostart"},
  };
  // The space needs the quotes around the Exec argument and the $ needs the backslash, so one path
  // checks both.
  FixedPathSeam seam("/opt/my apps/vonmir_launcher$1");
  utility::ProcessSeam* previous = utility::SetProcessSeamForTesting(&seam);
  ScopedEnv home("HOME", (dir_ + "/home").c_str());
  for (const Case& c : cases) {
    // Set anew for each case and restored at the end of the loop body, before the next case sets
    // its own value.
    ScopedEnv config("XDG_CONFIG_HOME", c.xdg_config_home);
    const std::string entry = dir_ + "/" + c.expected_folder + "/com.vonmirgov.desktop";
    EXPECT_EQ(entry, SystemManager::AutoStartEntryPath()) << c.label;

    // The last three cases resolve to the same folder, so this also relies on the previous case
    // having removed its entry.
    EXPECT_FALSE(SystemManager::AutoStartEntryExists()) << c.label;
    manager_.setAutoStart(true);
    EXPECT_TRUE(SystemManager::AutoStartEntryExists()) << c.label;
    const std::string text = ReadAll(entry);
    // Position 0 means that the group header is the very first text in the file.
    EXPECT_EQ(0u, text.find("[Desktop Entry]\n")) << c.label;
    EXPECT_NE(std::string::npos, text.find("\nType=Application\n")) << c.label;
    // The C++ literal \\$ stands for one backslash and a dollar in the file. The option follows
    // outside the quotes, as an argument of its own.
    EXPECT_NE(std::string::npos, text.find("\nExec=\"/opt/my apps/vonmir_launcher\\$1\" -autostart\n")) << c.label;
    // Switching on twice keeps one entry; switching off removes it, also when it is already gone.
    manager_.setAutoStart(true);
    EXPECT_EQ(text, ReadAll(entry)) << c.label;
    manager_.setAutoStart(false);
    EXPECT_FALSE(std::filesystem::exists(entry)) << c.label;
    EXPECT_FALSE(SystemManager::AutoStartEntryExists()) << c.label;
    manager_.setAutoStart(false);
    EXPECT_FALSE(std::filesystem::exists(entry)) << c.label;
  }
  // Nothing went to the working directory through a relative configuration folder.
  EXPECT_FALSE(std::filesystem::exists("relative/config")) << "relative XDG_CONFIG_HOME was used";
  // The seam is a local object, so the global pointer to it must be put back before this scope
  // ends.
  utility::SetProcessSeamForTesting(previous);
}

TEST(SystemManagerPointerTest, NoDisplayGivesTheOrigin) {
  const char* saved = getenv("DISPLAY");
  // A copy, since the setenv below may invalidate the string that getenv returned.
  const std::string display = saved ? saved : "";
  // Not a valid display name, so XOpenDisplay returns null and the method leaves before any query.
  setenv("DISPLAY", ":none-such", 1);
  // An empty player is enough here, because reading the pointer never touches sounds.
  SystemManager manager(std::shared_ptr<SoundPlayer>{});
  EXPECT_EQ(std::make_pair(0, 0), manager.GetCurrentCursorPosition());
  if (saved)
    setenv("DISPLAY", display.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

// A private X server with two screens; the pointer is moved on it with XWarpPointer.
TEST(SystemManagerPointerTest, PointerComesFromTheXServer) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  // With -displayfd the server picks a free display number itself and writes it to this descriptor
  // once it is ready, so the test needs neither a fixed number nor a sleep.
  const std::string displayfd = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb",    "-displayfd", displayfd,    "-screen",   "0",  "640x480x24",
                                   "-screen", "1",          "320x200x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change or go away before the
  // spawn. The list has to end with a null pointer.
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child needs only the write end, which it inherits under the same descriptor number that
  // was put in its arguments.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must be closed, or the read loop would wait forever if the
  // server exited without writing.
  close(fds[1]);
  // posix_spawnp returns the error number directly; without the program installed the test is
  // skipped, not failed.
  if (spawned != 0) {
    close(fds[0]);
    GTEST_SKIP() << "no Xvfb";
  }
  std::string number;
  char c = 0;
  // Stops at the newline after the number or at end of file. "99" and a newline give the display
  // name ":99".
  while (read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(fds[0]);
  // Empty means that the server closed the pipe without announcing a display.
  ASSERT_FALSE(number.empty());
  const std::string name = ":" + number;

  const char* saved = getenv("DISPLAY");
  const std::string previous = saved ? saved : "";
  // The manager opens the default display, so the variable must name the private server before it
  // is asked.
  setenv("DISPLAY", name.c_str(), 1);
  Display* display = XOpenDisplay(name.c_str());
  ASSERT_NE(nullptr, display);
  // None as the source window makes the move unconditional, and the target is counted from the
  // first root's corner.
  XWarpPointer(display, None, XRootWindow(display, 0), 0, 0, 0, 0, 123, 45);
  // The manager asks over a second connection. XSync waits until the server has handled the move,
  // so that query cannot overtake it.
  XSync(display, False);
  SystemManager manager(std::shared_ptr<SoundPlayer>{});
  EXPECT_EQ(std::make_pair(123, 45), manager.GetCurrentCursorPosition());
  // On the second screen the first root's query fails and the second answers.
  ASSERT_EQ(2, XScreenCount(display));
  XWarpPointer(display, None, XRootWindow(display, 1), 0, 0, 0, 0, 50, 60);
  XSync(display, False);
  EXPECT_EQ(std::make_pair(50, 60), manager.GetCurrentCursorPosition());
  XCloseDisplay(display);

  // Restored so that tests run later in this process do not look for the private server.
  if (saved)
    setenv("DISPLAY", previous.c_str(), 1);
  else
    unsetenv("DISPLAY");
  kill(pid, SIGTERM);
  // Waits for the stopped server so that it does not remain as a zombie process.
  waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace client_zell
