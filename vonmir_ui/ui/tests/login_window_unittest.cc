/*
 * Drives the login window the way a user or another part of the client would, and checks what it
 * then shows. The fixture builds a new window for each test and tears it down afterwards. The
 * tests change screens by clicking the window's buttons or by sending it the switch event, then
 * read back the visible screens, the current screen's number and the password or QR mode. Where a
 * screen must ask for something, the view-model's recorded actions are counted. The last two tests
 * render the window, one to sample colours and one to have an outside scanner read the QR code.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>

#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/ui/login_sms_verify_view.h"
#include "vonmir_ui/ui/tests/login_window_test_fixture.h"

namespace client_zell {
namespace login_test {
namespace {

using Names = std::vector<std::string>;

TEST_F(LoginWindowTest, FirstShowIsThePasswordScreenWithTheModeButtonInTheCorner) {
  window_->show();
  EXPECT_EQ(Names{"LoginContentView"}, VisibleScreens());
  EXPECT_FALSE(ui()->isLoginQrMode());
  EXPECT_EQ(QSize(360, 438), ui()->size());
  EXPECT_EQ(43, ui()->titleWidget()->height());
  QToolButton* mode = ui()->modeButton();
  EXPECT_EQ(window_->getChildContainer("Content"), mode->parentWidget());
  // The button sits flush in the top right corner: 288 + 72 gives the window's width of 360. The
  // position is relative to the content container, not to the whole window.
  EXPECT_EQ(QRect(288, 0, 72, 72), mode->geometry());
  EXPECT_TRUE(mode->isVisible());
  // The picture names the mode that a click leads to, so the password screen carries the QR one.
  EXPECT_TRUE(mode->styleSheet().contains(":/images/to_qr_btn.png"));
  EXPECT_TRUE(ui()->gobackButton()->isHidden());
  EXPECT_EQ(login_view::kViewTypeLogin, window_->currentScreen());
}

TEST_F(LoginWindowTest, ModeButtonFlipsBetweenPasswordAndQrCode) {
  window_->show();
  ui()->modeButton()->click();
  EXPECT_EQ(Names{"LoginQrcodeView"}, VisibleScreens());
  EXPECT_TRUE(ui()->isLoginQrMode());
  EXPECT_TRUE(ui()->modeButton()->styleSheet().contains(":/images/to_pw_btn.png"));
  // Showing the QR screen asks for a code.
  EXPECT_EQ(1u, Model("LoginQrcodeViewModel").Sent(1004).size());
  ui()->modeButton()->click();
  EXPECT_EQ(Names{"LoginContentView"}, VisibleScreens());
  EXPECT_FALSE(ui()->isLoginQrMode());
}

TEST_F(LoginWindowTest, SwitchShowsExactlyTheTargetAndSetsTheTitleButtons) {
  struct Case {
    long target;
    Names visible;
    bool goback;
  };
  // The rows run on one window, so each also checks that the screen of the row before was hidden.
  // The last four targets match none of the six screens: nothing stays visible, the back button
  // appears, and the number is still taken as the current screen.
  const Case cases[] = {
      {1012, {"LoginContentView"}, false},
      {1013, {"LoginQrcodeView"}, false},
      {1014, {"LoginWaitingView"}, true},
      {1018, {"LoginSmsVerifyView"}, true},
      {1015, {"FindPasswordView"}, true},
      {1016, {"ActiveAccountView"}, true},
      {1017, {}, true},
      {1011, {}, true},
      {1019, {}, true},
      {4242, {}, true},
  };
  window_->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // A toast is raised before every switch, so finding it hidden below is the effect of the
    // switch.
    ui()->toast()->showErrorToast("x", 5000);
    Switch(c.target);
    EXPECT_EQ(c.visible, VisibleScreens());
    EXPECT_EQ(c.goback, ui()->gobackButton()->isVisible());
    // The back and mode buttons exclude each other: only the two sign-in screens offer the mode
    // button.
    EXPECT_EQ(!c.goback, ui()->modeButton()->isVisible());
    EXPECT_FALSE(ui()->toast()->isVisible());
    EXPECT_EQ(c.target, window_->currentScreen());
  }
}

TEST_F(LoginWindowTest, SwitchHandsThePayloadOnlyToTheScreensThatTakeIt) {
  window_->show();
  Switch(Variant::Map{{"target", Variant(1018L)}, {"phone", Variant("139****1234")}});
  // value(0) gives null when the screen has no label, so the assertion below fails cleanly instead
  // of reading past the list.
  auto* tip = Screen("LoginSmsVerifyView")->findChildren<QLabel*>().value(0);
  ASSERT_NE(nullptr, tip);
  // The phone number replaces {{value1}} in the fixture's kTipText.
  EXPECT_EQ("验证码将发送至139****1234", tip->text());
  // Other screens are shown plainly: the QR screen asks for a code, whatever the payload holds.
  Switch(Variant::Map{{"target", Variant(1013L)}, {"phone", Variant("x")}});
  // The count is one because the window opened on the password screen, which sends the QR
  // view-model nothing.
  EXPECT_EQ(1u, Model("LoginQrcodeViewModel").Sent(1004).size());
}

TEST_F(LoginWindowTest, BackFollowsTheCurrentScreenAndTheMode) {
  struct Case {
    bool qr_mode;
    long from;
    long expected;
  };
  // Waiting, SMS and activation screens return to the sign-in screen of the current mode, 1012 or
  // 1013. The rows from 1015 and 1017 expect the same result in both modes.
  const Case cases[] = {
      {false, 1014, 1012},
      {false, 1018, 1012},
      {false, 1016, 1012},
      {true, 1014, 1013},
      {true, 1018, 1013},
      {true, 1016, 1013},
      // The forgotten-password screen steps back by itself: from its first page to the password screen.
      {false, 1015, 1012},
      {true, 1015, 1012},
      {false, 1017, 1015},
      {true, 1017, 1015},
  };
  window_->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << (c.qr_mode ? " qr" : " password"));
    // The last row starts on 1015, where the mode button is hidden. click() still works there,
    // because Qt asks only that the button be enabled.
    if (ui()->isLoginQrMode() != c.qr_mode)
      ui()->modeButton()->click();
    Switch(c.from);
    ui()->gobackButton()->click();
    EXPECT_EQ(c.expected, window_->currentScreen());
  }
}

// A switch to one of the two sign-in screens from anywhere (a failed sign-in, a restart, another screen) sets
// the mode: the corner offers the other one, and the back link of a later screen returns to the one shown.
TEST_F(LoginWindowTest, TheModeFollowsTheSignInScreenShown) {
  struct Case {
    bool qr_mode_before;
    long target;
    bool qr_mode;
    const char* corner;
  };
  const Case cases[] = {
      {true, 1012, false, ":/images/to_qr_btn.png"},
      {false, 1013, true, ":/images/to_pw_btn.png"},
      {true, 1013, true, ":/images/to_pw_btn.png"},
      {false, 1012, false, ":/images/to_qr_btn.png"},
  };
  window_->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << (c.qr_mode_before ? " from qr" : " from password"));
    // A click toggles the mode, so it is made only when the mode differs from the one the row
    // starts in.
    if (ui()->isLoginQrMode() != c.qr_mode_before)
      ui()->modeButton()->click();
    Switch(c.target);
    EXPECT_EQ(c.qr_mode, ui()->isLoginQrMode());
    EXPECT_TRUE(ui()->modeButton()->styleSheet().contains(c.corner)) << ui()->modeButton()->styleSheet().toStdString();
    EXPECT_EQ(c.target, window_->currentScreen());
    // The detour over the waiting screen shows that back uses the updated mode. In the first row
    // the window was in QR mode and was switched to 1012, so back must give 1012 and not 1013.
    Switch(1014);
    ui()->gobackButton()->click();
    EXPECT_EQ(c.target, window_->currentScreen()) << "back returns to the sign-in screen shown last";
  }
}

TEST_F(LoginWindowTest, CloseOnlyHidesAndShowBringsTheSameScreenBack) {
  window_->show();
  Switch(1014);
  ui()->closeButton()->click();
  EXPECT_FALSE(ui()->isVisible());
  // The same widget is still there after closing, so closing did not rebuild the window.
  EXPECT_EQ(ui(), window_->getWidget());
  // The window manager's close as well.
  window_->show();
  ui()->close();
  EXPECT_FALSE(ui()->isVisible());
  // Leaves the window minimised, so that the next show has to restore it as well as make it
  // visible.
  ui()->showMinimized();
  window_->show();
  EXPECT_TRUE(ui()->isVisible());
  EXPECT_FALSE(ui()->isMinimized());
  EXPECT_EQ(Names{"LoginWaitingView"}, VisibleScreens());
  // Closing asks the password screen to keep its form: no view-model action exists for it.
  EXPECT_EQ(1u, Model("LoginViewModel").actions.size());
}

TEST_F(LoginWindowTest, EnvironmentTagShowsOnlyInDebugBuilds) {
  struct Case {
    bool debug;
    biz::EnvType env;
    QString tag;
  };
  const Case cases[] = {
      {true, biz::DAILY, "日常"}, {true, biz::PRERELEASE, "预发"}, {true, biz::DISTRIBUTION, "正式"},
      {false, biz::DAILY, ""},    {false, biz::PRERELEASE, ""},    {false, biz::DISTRIBUTION, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.debug << " " << c.env);
    biz::AppContext::Instance().set_build_type_debug(c.debug);
    biz::AppContext::Instance().set_env_type(c.env);
    // The tag is settled while the window is built, so each row needs a new window after the
    // context is changed.
    Rebuild();
    EXPECT_EQ(c.tag, ui()->titleDebugText());
  }
}

TEST_F(LoginWindowTest, ChildrenAndContainers) {
  EXPECT_NE(nullptr, window_->getChild("LoginQrcodeView"));
  EXPECT_EQ(nullptr, window_->getChild("Title"));
  const auto names = window_->getChildNames();
  // The list of names is not the list of all children: getChild finds LoginQrcodeView above, yet
  // the seven names leave it out.
  EXPECT_EQ(7u, names.size());
  EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), "LoginQrcodeView"));
  EXPECT_EQ(window_->getChildContainer("Content"), Screen("LoginContentView")->parentWidget());
  EXPECT_EQ(nullptr, window_->getChildContainer("Title"));
  EXPECT_EQ(window_, View::getViewFromPath("LoginView"));
  // A dotted path names the window first and then its child, and must lead to the same object as
  // getChild.
  EXPECT_EQ(window_->getChild("LoginSmsVerifyView"), View::getViewFromPath("LoginView.LoginSmsVerifyView"));
}

TEST_F(LoginWindowTest, ToastEventShowsOverTheWindow) {
  window_->show();
  window_->notify(base_event::kViewEventShowToast,
                  std::make_shared<Variant>(Variant::Map{{"message", Variant("好")}, {"messageType", Variant(0L)}}));
  EXPECT_TRUE(ui()->toast()->isVisible());
}

}  // namespace
}  // namespace login_test
}  // namespace client_zell

namespace client_zell {
namespace login_test {
namespace {

TEST_F(LoginWindowTest, FirstWindowShowsTheTitleColourAndTheModePictureTopRight) {
  window_->show();
  const QImage image = ui()->grab().toImage();
  // Left of the title bar's buttons, and inside the blue fold of the corner, away from its cut-out marks.
  EXPECT_EQ(QColor(226, 230, 235), image.pixelColor(100, 20));
  // The picture is of the whole window, so the button's corner is converted from the container's
  // coordinates to the window's.
  const QPoint corner = window_->getChildContainer("Content")->mapTo(ui(), QPoint(288, 0));
  // One sample must be blue and the next white, so a corner filled with a single colour fails.
  EXPECT_EQ(QColor(50, 150, 250), image.pixelColor(corner + QPoint(64, 50)));
  EXPECT_EQ(QColor(255, 255, 255), image.pixelColor(corner + QPoint(10, 60)));
}

TEST_F(LoginWindowTest, QrCodeOnTheScreenReadsBackAsTheLoginUrl) {
  // The test depends on an external program and is skipped where that is not on the search path.
  const QString scanner = QStandardPaths::findExecutable("zbarimg");
  if (scanner.isEmpty())
    GTEST_SKIP() << "zbarimg is not installed";
  window_->show();
  ui()->modeButton()->click();
  const std::string url = "https://login.example/qr?code=c1";
  // Setting the property plays the part of the answer to the request for a code; the screen then
  // draws the picture for login_url.
  Model("LoginQrcodeViewModel")
      .Answer("set_qrcode_done",
              Variant::Map{{"login_code", Variant("c1")}, {"login_url", Variant(url)}, {"expires_int", Variant(120L)}});
  const QString picture = QString::fromStdString(dir_ + "/qr.png");
  ASSERT_TRUE(ui()->grab().save(picture));
  QProcess zbar;
  // With --raw the scanner prints the bare content without the code's type in front, and -q drops
  // its summary. The trailing newline is trimmed before comparing.
  zbar.start(scanner, {"-q", "--raw", picture});
  ASSERT_TRUE(zbar.waitForFinished(30000));
  EXPECT_EQ(url, zbar.readAllStandardOutput().trimmed().toStdString());
}

}  // namespace
}  // namespace login_test
}  // namespace client_zell
