// The remote sign-out notice: what it shows of the server's message, how it looks, and what its confirm does,
// through a recording seam and once for real in a child process.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QToolButton>

#include "platform/davidi/testing/davidi_testing.h"
#include "testing/child_program.h"
#include "vonmir_ui/ui/login_kickout_dialog.h"
#include "vonmir_ui/ui/tests/account_dialog_test_fixture.h"

namespace client_zell {
namespace account_test {
namespace {

// Takes the map by value and moves it into the shared Variant, so the tests can pass a braced list
// directly.
VariantPtr MapOf(Variant::Map map) {
  return std::make_shared<Variant>(std::move(map));
}

class KickoutNoticeTest : public AccountDialogTest {};

TEST_F(KickoutNoticeTest, ServerMessageFromTheEngineIsShownLiterally) {
  SignInByPassword(false);
  // The message takes the way through the engine and the login service, so the shell gets it
  // later; the wait below runs until it has recorded a message box.
  davidi_testing::KickOut(std::to_string(biz::login_test::kDemoUid), "<b>x</b>");
  ASSERT_TRUE(UiUntil([this] { return shell_->Count("message_box") > 0; }));
  // The shell hands the notice what the login service asked it to show.
  const std::string detail = shell_->Detail("message_box");
  // The recorded detail is the title, a bar and the content. Splitting at the first bar keeps any
  // further bar as part of the content.
  const size_t bar = detail.find('|');
  ASSERT_NE(std::string::npos, bar);

  LoginKickoutDialog notice(nullptr);
  notice.setTitleContent(
      MapOf({{"title", Variant(detail.substr(0, bar))}, {"content", Variant(detail.substr(bar + 1))}}));
  EXPECT_EQ(kAppNameText, notice.titleLabel()->text().toStdString());
  EXPECT_EQ("<b>x</b>", notice.messageLabel()->text().toStdString());
  // text() returns the tags under any format, so the text alone proves little. The plain format is
  // what keeps QLabel from detecting rich text and drawing a bold x.
  EXPECT_EQ(Qt::PlainText, notice.messageLabel()->textFormat());
  // Filling in the notice must neither start nor kill a process; that is left to the confirm
  // button.
  EXPECT_TRUE(seam_.events.empty());
}

TEST_F(KickoutNoticeTest, EntriesReplaceTheDefaultsOnlyWhenTheyAreStrings) {
  struct Case {
    const char* name;
    VariantPtr value;
    std::string title;
    std::string message;
  };
  // A title is looked up as a text key and shown as it stands when the table does not know it,
  // while content is taken literally. A null pointer, a value that is no map and entries that are
  // no strings leave the defaults. The last row is 6 + 1 + 5 = 12 bytes long and is cut at its
  // NUL.
  const Case cases[] = {
      {"nothing", nullptr, kAppNameText, kKickoutText},
      {"both", MapOf({{"title", Variant("pc_env_app_name")}, {"content", Variant("服务器消息")}}), kAppNameText,
       "服务器消息"},
      {"unknown key", MapOf({{"title", Variant("no_such_key")}}), "no_such_key", kKickoutText},
      {"numbers", MapOf({{"title", Variant(3L)}, {"content", Variant(4L)}}), kAppNameText, kKickoutText},
      {"not a map", std::make_shared<Variant>("text"), kAppNameText, kKickoutText},
      {"NUL inside", MapOf({{"content", Variant(std::string("before\0after", 12))}}), kAppNameText, "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new notice for each row, so a default seen here cannot be a leftover of the row before.
    LoginKickoutDialog notice(nullptr);
    notice.setTitleContent(c.value);
    EXPECT_EQ(c.title, notice.titleLabel()->text().toStdString());
    EXPECT_EQ(c.message, notice.messageLabel()->text().toStdString());
  }
}

TEST_F(KickoutNoticeTest, WhiteFramelessBoxWithALightGreyFrameAndOnlyTheConfirmButton) {
  LoginKickoutDialog notice(nullptr);
  // Two words of 200 letters each, so a label that did not wrap would be pushed far beyond the
  // box.
  notice.setTitleContent(MapOf({{"content", Variant(std::string(200, 'w') + " " + std::string(200, 'w'))}}));
  notice.show();
  EXPECT_EQ(QSize(380, 180), notice.size());
  // The mask takes out the bits for the window's type and leaves the hints, which must be the
  // frameless one alone.
  EXPECT_EQ(Qt::FramelessWindowHint, notice.windowFlags() & ~Qt::WindowType_Mask);
  EXPECT_EQ(QSize(60, 35), notice.confirmButton()->size());
  EXPECT_EQ(kOkText, notice.confirmButton()->text().toStdString());
  std::vector<QToolButton*> visible;
  for (QToolButton* button : notice.findChildren<QToolButton*>())
    if (button->isVisible())
      visible.push_back(button);
  EXPECT_EQ((std::vector<QToolButton*>{notice.confirmButton()}), visible);
  // A long message wraps within the box.
  EXPECT_TRUE(notice.messageLabel()->wordWrap());
  EXPECT_LE(notice.messageLabel()->width(), 380);

  const QImage image = notice.grab().toImage();
  // The points lie on the left edge, in the bottom right corner and on the top edge of the 380 by
  // 180 box; the white ones lie three pixels in from the corners, inside the frame.
  EXPECT_EQ(QColor(Qt::lightGray).rgb(), image.pixel(0, 90));
  EXPECT_EQ(QColor(Qt::lightGray).rgb(), image.pixel(379, 179));
  EXPECT_EQ(QColor(Qt::lightGray).rgb(), image.pixel(190, 0));
  EXPECT_EQ(QColor(Qt::white).rgb(), image.pixel(3, 3));
  EXPECT_EQ(QColor(Qt::white).rgb(), image.pixel(376, 176));
}

TEST_F(KickoutNoticeTest, ConfirmHidesStartsTheRestartHidesTheMainWindowAndKills) {
  ShowMainWindow();
  LoginKickoutDialog notice(nullptr);
  notice.show();
  // Each flag starts with the opposite of the expected value, so a callback that does not run
  // fails the test.
  bool notice_hidden_at_start = false;
  bool main_hidden_at_start = true;
  bool main_hidden_at_kill = false;
  seam_.on_start = [&] {
    notice_hidden_at_start = notice.isHidden();
    main_hidden_at_start = mainView()->hidden;
  };
  seam_.on_kill = [&] { main_hidden_at_kill = mainView()->hidden; };
  notice.confirmButton()->click();

  // The start has to come before the kill, because after the kill no process is left to launch the
  // restart.
  EXPECT_EQ((std::vector<std::string>{"start", "kill"}), seam_.events);
  ASSERT_EQ(1u, seam_.started.size());
  EXPECT_EQ((std::vector<std::string>{seam_.path, "--type=cleaner", "--restart"}), seam_.started[0]);
  EXPECT_TRUE(notice_hidden_at_start);
  EXPECT_FALSE(main_hidden_at_start);
  EXPECT_TRUE(main_hidden_at_kill);

  // Without a readable path nothing starts; the process ends all the same.
  seam_.events.clear();
  // An empty path stands for one that could not be read.
  seam_.path.clear();
  notice.quit();
  EXPECT_EQ((std::vector<std::string>{"kill"}), seam_.events);
}

// The real seam in a child process: the launcher's place is taken by a script that writes down its arguments.
class RealSeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_testing::App();
    // The blanks in the directory name, and in the script's name below, show that the path travels
    // as one argument and is not split by a shell. mkdtemp writes over the X characters in place,
    // so this has to be a writable array.
    char pattern[] = "/tmp/kickout restart XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(RealSeamTest, ConfirmRunsTheWholePathWithTwoArgumentsAndDiesBySigkill) {
  const std::string script = dir_ + "/vonmir launcher";
  const std::string record = dir_ + "/args";
  // The script writes to a .part file and renames it at the end, so the record is complete as soon
  // as it exists. The temporary stream is closed at the end of the statement, before anything runs
  // the script.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << ".part'\nmv '" << record << ".part' '"
                        << record << "'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);

  // Only the path is the test's; the start and the kill are the real ones.
  struct PathOnly : utility::ProcessSeam {
    std::string ExecutablePath() override { return path; }
    // This call and the two after it go straight to the real seam, so the child truly starts a
    // process and truly dies.
    bool StartDetached(const std::vector<std::string>& argv) override {
      return utility::RealProcessSeam().StartDetached(argv);
    }
    void KillSelf() override { utility::RealProcessSeam().KillSelf(); }
    void Sleep(std::chrono::milliseconds duration) override { utility::RealProcessSeam().Sleep(duration); }
    std::string path;
  } seam;
  seam.path = script;

  LoginKickoutDialog notice(nullptr);
  // The kill is real, so it has to hit a child process; the parent lives on to look at how the
  // child ended.
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    // Set in the child alone, so the parent's seam stays as it was.
    utility::SetProcessSeamForTesting(&seam);
    notice.quit();
    // Reached only if quit() returns. _exit skips the exit handlers copied from the parent, and
    // the normal end makes the signal check below fail.
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFSIGNALED(status));
  // WTERMSIG has a meaning only for a process that a signal ended, hence the condition.
  EXPECT_EQ(SIGKILL, WIFSIGNALED(status) ? WTERMSIG(status) : 0);

  // The script runs detached and may still be busy after the child is dead, so the parent polls
  // for its record, up to 20000 times one millisecond.
  for (int i = 0; i < 20000 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The shell's printf repeats its format for each argument, so two lines mean exactly two
  // arguments; the script's own path is not among them.
  EXPECT_EQ("--type=cleaner\n--restart\n", testing_child::ReadWhole(record));
}

}  // namespace
}  // namespace account_test
}  // namespace client_zell
