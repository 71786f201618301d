/*
 * Plays the login window's screens against recording view models: the tests type, click, fire
 * timers and feed in answers, then check which screen shows, what was sent and what the widgets
 * hold. Switch and currentScreen take screen numbers, while Sent takes the action numbers of one
 * view model, so 1005 is a poll on the QR screen and a code check on the SMS screen. The fixtures
 * keep bare pointers into the widget tree, so a test that calls Rebuild fetches its screen again.
 * Texts are written before Rebuild, because the screens pick them up while being built.
 */
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QMovie>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/button_edit.h"
#include "vonmir_ui/ui/qrcode_label.h"
#include "vonmir_ui/ui/login_content_view.h"
#include "vonmir_ui/ui/login_qrcode_view.h"
#include "vonmir_ui/ui/login_sms_verify_view.h"
#include "vonmir_ui/ui/login_waiting_view.h"
#include "vonmir_ui/ui/tests/login_window_test_fixture.h"

namespace client_zell {
namespace login_test {
namespace {

using Names = std::vector<std::string>;

std::string Str(const VariantPtr& record, const std::string& key) {
  return page_args::Text(record, key, "<none>");
}

// Password screen.
class PasswordScreenTest : public LoginWindowTest {
 protected:
  // The base SetUp comes first, because it provides the window and the models used here. The
  // widgets are found by object name, so the spelling has to match the view's exactly, the three
  // t's of "buttton_login" included. A failed assertion here keeps the test body from running with
  // null pointers.
  void SetUp() override {
    LoginWindowTest::SetUp();
    window_->show();
    screen_ = Screen("LoginContentView");
    account_ = screen_->findChild<QLineEdit*>("line_edit_id");
    password_ = screen_->findChild<ZVButtonEdit*>("pwd_line_edit_id");
    login_ = screen_->findChild<QToolButton*>("buttton_login");
    ASSERT_TRUE(account_ && password_ && login_);
  }
  RecordingViewModel& model() { return Model("LoginViewModel"); }

  // Borrowed from the window, which owns its widgets; none of these is deleted here.
  QWidget* screen_ = nullptr;
  QLineEdit* account_ = nullptr;
  ZVButtonEdit* password_ = nullptr;
  QToolButton* login_ = nullptr;
};

TEST_F(PasswordScreenTest, LoginButtonNeedsAnAccountAndEightCharacters) {
  struct Case {
    const char* account;
    const char* password;
    bool enabled;
  };
  // Seven characters are too few and eight are enough; with an empty account even a long enough
  // password leaves the button off.
  const Case cases[] = {
      {"a", "1234567", false}, {"a", "12345678", true},          {"", "12345678", false},
      {"", "", false},         {"a", "12345678901234567", true},
  };
  EXPECT_FALSE(login_->isEnabled());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account) + "/" + c.password);
    account_->setText(c.account);
    password_->clear();
    // Typed key by key, so the password passes through the same input handling as a user's.
    QTest::keyClicks(password_, c.password);
    EXPECT_EQ(c.enabled, login_->isEnabled());
  }
  // The last row left 17 characters in the field. One more key changes nothing, so 17 is the most
  // it takes.
  QTest::keyClicks(password_, "8");
  EXPECT_EQ(17, password_->text().size());
  EXPECT_FALSE(password_->eyeOpen());
  EXPECT_EQ(QLineEdit::Password, password_->echoMode());
}

// The account starts at the left; the password's hint and dots stand in the middle of their field.
TEST_F(PasswordScreenTest, TheAccountStartsAtTheLeftThePasswordIsCentred) {
  // alignment() also carries the vertical bits; the mask leaves the horizontal part for the
  // comparison.
  EXPECT_EQ(Qt::AlignLeft, account_->alignment() & Qt::AlignHorizontal_Mask);
  EXPECT_EQ(Qt::AlignHCenter, password_->alignment() & Qt::AlignHorizontal_Mask);
}

TEST_F(PasswordScreenTest, EnterLogsInOnlyWhenEnabledAndIsAlwaysConsumed) {
  // Return and the keypad's Enter are different key codes, and both have to work.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key);
    model().actions.clear();
    account_->setText("demo");
    password_->setText("short");
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // With a password that is too short nothing is sent, but the key still counts as handled.
    EXPECT_TRUE(QApplication::sendEvent(screen_, &press));
    EXPECT_TRUE(model().Sent(1006).empty());
    password_->setText("Secret#123");
    // A second event object, because the first one already carries the result of its delivery.
    QKeyEvent again(QEvent::KeyPress, key, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(screen_, &again));
    ASSERT_EQ(1u, model().Sent(1006).size());
    // The login led to the signing-in screen, so the next key has to start from the password
    // screen again.
    Switch(1012);
  }
}

TEST_F(PasswordScreenTest, ClickSwitchesToSigningInThenSendsTheLoginMap) {
  account_->setText("demo");
  password_->setText("Secret#123");
  // The name is a style group and not a unique id: the QR screen's check box has the same one, so
  // the search starts at this screen.
  screen_->findChild<QCheckBox*>("gray_hover_blue_id")->setChecked(true);
  login_->click();
  EXPECT_EQ(Names{"LoginWaitingView"}, VisibleScreens());
  ASSERT_EQ(1u, model().Sent(1006).size());
  VariantPtr map = model().Sent(1006)[0];
  EXPECT_EQ("demo", Str(map, "account"));
  EXPECT_EQ("Secret#123", Str(map, "password"));
  // The area code is sent along although it is empty.
  EXPECT_EQ("", Str(map, "area_code"));
  EXPECT_TRUE(page_args::Bool(map, "auto_login"));
}

TEST_F(PasswordScreenTest, CreateAsksForTheLastUserWhichNeverFillsThePassword) {
  // The request went out while the screen was being created; the test has not asked for anything
  // yet.
  ASSERT_EQ(1u, model().Sent(1004).size());
  model().Answer("last_login_info", Variant::Map{{"account", Variant("demo")}, {"auto_login", Variant(false)}});
  EXPECT_EQ("demo", account_->text().toStdString());
  EXPECT_TRUE(password_->text().isEmpty());
  EXPECT_EQ(Names{"LoginContentView"}, VisibleScreens());
  // With automatic login on, the answer alone moves the window to the signing-in screen, without a
  // click.
  model().Answer("last_login_info", Variant::Map{{"account", Variant("auto")}, {"auto_login", Variant(true)}});
  EXPECT_EQ(Names{"LoginWaitingView"}, VisibleScreens());
}

// The last user chose automatic login, and it failed (the server refused the kept tokens): the screen is back with
// that account and the box ticked. Each account's choice is its own: another account typed there signs in with what
// the box shows for it, unticked unless its user ticks it; the remembered account keeps its own choice.
TEST_F(PasswordScreenTest, TheAutomaticLoginBoxShowsTheChoiceOfTheAccountTyped) {
  struct Case {
    const char* account;
    bool user_ticks;
    bool auto_login;
  } cases[] = {
      {"colleague", false, false},
      {"colleague", true, true},
      {"demo", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account) + (c.user_ticks ? " ticked" : ""));
    model().actions.clear();
    // Each round replays the failed automatic login: this answer leads to the signing-in screen,
    // and the error after it leads back.
    model().Answer("last_login_info", Variant::Map{{"account", Variant("demo")}, {"auto_login", Variant(true)}});
    ASSERT_EQ(Names{"LoginWaitingView"}, VisibleScreens());
    model().Answer("error", Variant::Map{{"result", Variant(false)}, {"reason", Variant("登录失败")}});
    ASSERT_EQ(Names{"LoginContentView"}, VisibleScreens());
    auto* box = screen_->findChild<QCheckBox*>("gray_hover_blue_id");
    ASSERT_TRUE(box->isChecked());

    account_->clear();
    // "demo" is typed letter by letter and passes through "d", "de" and "dem", none of which is
    // the remembered account. The box has to be ticked again once the whole name stands there.
    QTest::keyClicks(account_, QString::fromUtf8(c.account));
    // A click toggles, so it is made only on an unticked box.
    if (c.user_ticks && !box->isChecked())
      box->click();
    EXPECT_EQ(c.auto_login, box->isChecked());
    // Pictures are saved only when the variable names a directory; no check depends on them.
    if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
      ui()->grab().save(QString("%1/login-auto-login-%2%3.png").arg(dir, c.account, c.user_ticks ? "-ticked" : ""));
    password_->setText("Secret#123");
    login_->click();
    ASSERT_EQ(1u, model().Sent(1006).size());
    EXPECT_EQ(c.account, Str(model().Sent(1006)[0], "account"));
    EXPECT_EQ(c.auto_login, page_args::Bool(model().Sent(1006)[0], "auto_login"));
  }
}

TEST_F(PasswordScreenTest, TypingStartsInTheFirstFieldStillToFill) {
  // The window's focusWidget() names the child that has the focus or would get it on activation,
  // so this works without the window being active.
  EXPECT_EQ(account_, ui()->focusWidget());
  // The kept account (after a sign-out) arrives while the caret waits in the empty account field.
  model().Answer("last_login_info", Variant::Map{{"account", Variant("demo")}, {"auto_login", Variant(false)}});
  EXPECT_EQ(password_, ui()->focusWidget());
  // Away to the QR screen and back: the account is filled in by now, so the caret returns to the
  // password.
  Switch(1013);
  Switch(1012);
  EXPECT_EQ(password_, ui()->focusWidget());
  // Nothing kept: the caret stays where the user put it.
  account_->setFocus(Qt::MouseFocusReason);
  model().Answer("last_login_info", Variant::Map{{"account", Variant("")}, {"auto_login", Variant(false)}});
  EXPECT_EQ(account_, ui()->focusWidget());
}

// Tab walks the window's stops round to the account field, the policy line's links among them; each of the
// screen's own controls looks different with the keys than without them (a caret, a ring, a colour).
TEST_F(PasswordScreenTest, EveryTabStopShowsThatItHasTheKeys) {
  // Both fields are filled so that the login button is enabled; Tab skips disabled widgets.
  account_->setText("demo");
  password_->setText("Secret#123");
  ui()->activateWindow();
  // QApplication::focusWidget() and hasFocus() need an active window, and without one the walk
  // below could not start.
  ASSERT_TRUE(QTest::qWaitForWindowActive(ui()));
  account_->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> stops{account_};
  for (;;) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(nullptr, next);
    if (next == account_)
      break;
    stops.push_back(next);
    // Ends the walk if Tab goes round in a circle that leaves out the account field, which would
    // otherwise loop for good.
    ASSERT_LT(stops.size(), 20u) << "Tab does not come back to the account field";
  }
  for (QWidget* stop : stops)
    EXPECT_TRUE(ui()->isAncestorOf(stop)) << stop->metaObject()->className() << " " << stop->objectName().toStdString();
  // At least the account, the password, the tool row's three controls and the login button; the policy line's
  // links are reached by Tab as well.
  EXPECT_LE(6u, stops.size());
  auto* policy = screen_->findChild<QLabel*>("gray_text_id");
  ASSERT_NE(nullptr, policy);
  EXPECT_TRUE(policy->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
  EXPECT_NE(stops.end(), std::find(stops.begin(), stops.end(), policy));
  for (size_t i = 0; i < stops.size(); ++i) {
    QWidget* stop = stops[i];
    SCOPED_TRACE(std::string(stop->metaObject()->className()) + " " + stop->objectName().toStdString());
    // The focus is given with the Tab reason, as the keyboard would give it, in case a control
    // draws itself differently after a mouse click.
    stop->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(stop->hasFocus());
    const QImage with_keys = stop->grab().toImage();
    if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
      ui()->grab().save(QString("%1/login-tab-stop-%2.png").arg(dir).arg(i));
    // Moves the keys elsewhere for the second picture: to the login button or, when that is the
    // stop being looked at, to the account field.
    login_->setFocus(Qt::TabFocusReason);
    if (stop == login_)
      account_->setFocus(Qt::TabFocusReason);
    const QImage without = stop->grab().toImage();
    // The policy line is Qt's link label: the keys move among its links as Qt draws them.
    if (stop != policy) {
      EXPECT_NE(with_keys, without);
    }
  }
}

TEST_F(PasswordScreenTest, ErrorsRouteByResultAndCode) {
  struct Case {
    Variant::Map error;
    long screen;
    bool toast;
  };
  // Success stays on the signing-in screen 1014, code 240125 leads to screen 1017, and any other
  // failure, with or without a code, goes back to the password screen with a toast. Keep the rows
  // without a toast first, as the loop itself does nothing to hide one.
  const Case cases[] = {
      {{{"result", Variant(true)}, {"reason", Variant("ok")}}, 1014, false},
      {{{"result", Variant(false)}, {"code", Variant(240125L)}, {"reason", Variant("change")}}, 1017, false},
      {{{"result", Variant(false)}, {"code", Variant(1L)}, {"reason", Variant("密码错误")}}, 1012, true},
      {{{"result", Variant(false)}, {"reason", Variant("密码错误")}}, 1012, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(round++);
    account_->setText("demo");
    // Each round starts on the signing-in screen, so staying there can be told from going back to
    // 1012.
    Switch(1014);
    model().Answer("error", c.error);
    EXPECT_EQ(c.screen, window_->currentScreen());
    EXPECT_EQ(c.toast, ui()->toast()->isVisible());
  }
}

TEST_F(PasswordScreenTest, SecondFactorAndLinksSwitchWithTheirRecords) {
  model().Answer("need_sms_verify", Variant::Map{{"need_sms_verify", Variant(true)}});
  EXPECT_EQ(Names{"LoginSmsVerifyView"}, VisibleScreens());
  Switch(1012);
  // The button is found by its text key, because a key that the small table does not hold is shown
  // as it stands.
  ButtonWithText(screen_, "pc_loginview_forget_password")->click();
  EXPECT_EQ(1015, window_->currentScreen());
  Switch(1012);
  ButtonWithText(screen_, "pc_loginview_activate_new_account")->click();
  EXPECT_EQ(1016, window_->currentScreen());
}

TEST_F(PasswordScreenTest, PolicyLineLinksOnlyAddressesWithHttp) {
  struct Case {
    std::string private_link;
    std::string service_link;
    bool has_private;
    bool has_service;
  };
  // An address counts when it starts with "http" in small letters, so "https" passes while
  // "HTTPS", "Http" and a bare host do not.
  const Case cases[] = {
      {"https://example.com/p", "https://example.com/s", true, true},
      {"example.com/p", "https://example.com/s", false, true},
      {"https://example.com/p", "none", true, false},
      {"HTTPS://example.com/p", "Http://example.com/s", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.private_link + " " + c.service_link);
    WriteTexts(PolicyLinks(c.private_link, c.service_link));
    Rebuild();
    // Fetched from the new window, as screen_ was set before the Rebuild.
    const QString text = Screen("LoginContentView")->findChild<QLabel*>("gray_text_id")->text();
    EXPECT_TRUE(text.startsWith("登录即同意"));
    EXPECT_EQ(c.has_private, text.contains("隐私政策"));
    EXPECT_EQ(c.has_service, text.contains("服务协议"));
    // The joining word comes and goes with the service link: in the second row it shows although
    // the private link is missing.
    EXPECT_EQ(c.has_service, text.contains("和"));
  }
}

TEST_F(PasswordScreenTest, LoginButtonSheetParses) {
  // Qt drops an unparsable sheet: then the disabled button would not be light blue.
  const QImage image = login_->grab().toImage();
  // Both fields are empty, so the button is disabled. The point is two rows below the top edge,
  // above the caption, where the background shows.
  EXPECT_EQ(QColor(173, 213, 253), image.pixelColor(image.width() / 2, 2));
}

// QR code screen.
class QrScreenTest : public LoginWindowTest {
 protected:
  void SetUp() override {
    LoginWindowTest::SetUp();
    window_->show();
    // The window opens on the password screen; the mode button leads to this one.
    ui()->modeButton()->click();
    screen_ = ScreenUi<LoginQrcodeViewUI>("LoginQrcodeView");
  }
  RecordingViewModel& model() { return Model("LoginQrcodeViewModel"); }
  // Plays the arrival of a new code. The lifetime is in seconds and is passed as a Variant, so a
  // test chooses the value itself.
  void Code(const std::string& code, Variant lifetime) {
    model().Answer("set_qrcode_done", Variant::Map{{"login_code", Variant(code)},
                                                   {"login_url", Variant("https://login.example/" + code)},
                                                   {"expires_int", lifetime}});
  }
  // The answer of a poll of `code`.
  void StatusOf(const std::string& code, const std::string& status, const std::string& name = "") {
    model().Answer("set_login_status",
                   Variant::Map{{"qrcode", Variant(code)}, {"status", Variant(status)}, {"name", Variant(name)}});
  }
  // The answer of a poll of the code shown.
  void Status(const std::string& status, const std::string& name = "") { StatusOf(ShownCode(), status, name); }
  // Read from the label that draws the code, so Status() answers for whatever code is on the
  // screen at that moment.
  std::string ShownCode() { return screen_->findChild<ZVQRCodeLabel*>()->getQrcode().toStdString(); }
  // The scan page's line of a style group (the confirm page shares the groups).
  QLabel* ScanPageLabel(const QString& group) {
    // Looks among the direct children of the scan page alone; a search from the whole screen could
    // return the confirm page's label of the same group.
    QWidget* scan_page = screen_->findChild<ZVQRCodeLabel*>()->parentWidget();
    return scan_page->findChild<QLabel*>(group, Qt::FindDirectChildrenOnly);
  }
  QLabel* MainInfo() { return ScanPageLabel("main_info_id"); }

  LoginQrcodeViewUI* screen_ = nullptr;
};

TEST_F(QrScreenTest, CodeStartsTheLifetimeAndThePollWhichSendsTheCurrentCode) {
  Code("c1", Variant(120L));
  // 120 seconds become 120000 milliseconds; the poll runs every two seconds beside it.
  EXPECT_EQ(120000, screen_->expireTimer()->interval());
  EXPECT_TRUE(screen_->expireTimer()->isActive());
  EXPECT_EQ(2000, screen_->statusTimer()->interval());
  ASSERT_TRUE(screen_->statusTimer()->isActive());
  Code("c2", Variant(120L));
  // The code is read when the poll fires and not when the timer starts, so the poll asks about c2.
  Fire(screen_->statusTimer());
  ASSERT_EQ(1u, model().Sent(1005).size());
  EXPECT_EQ("c2", Str(model().Sent(1005)[0], "qrcode"));
}

TEST_F(QrScreenTest, LifetimeIsClampedToAtLeastOneSecondAndNeverWraps) {
  struct Case {
    long seconds;
    int ms;
  };
  // QTimer counts in int milliseconds. 3000000 seconds would be 3000000000 ms, above INT_MAX at
  // 2147483647, so the interval stops at INT_MAX. Zero and negative lifetimes become 1000 ms,
  // which keeps a bad value from expiring the code at once.
  const Case cases[] = {{120, 120000}, {0, 1000}, {-5, 1000}, {1, 1000}, {3000000, INT_MAX}, {1L << 40, INT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    Code("c", Variant(c.seconds));
    EXPECT_EQ(c.ms, screen_->expireTimer()->interval());
  }
}

TEST_F(QrScreenTest, StatusesActCaseSensitively) {
  Code("c1", Variant(120L));
  // Other capitals, an empty status and an unknown word leave the scan page as it is.
  Status("SCANNED", "x");
  Status("", "x");
  Status("other", "x");
  EXPECT_EQ(LoginQrcodeViewUI::ScanPage, screen_->currentPage());
  Status("scanned", "张三");
  EXPECT_EQ(LoginQrcodeViewUI::ConfirmPage, screen_->currentPage());
  EXPECT_EQ("张三", screen_->findChild<QLabel*>("normal_text_id")->text().toStdString());
  // The name comes from outside, so it is shown as plain text and any markup in it is not
  // interpreted.
  EXPECT_EQ(Qt::PlainText, screen_->findChild<QLabel*>("normal_text_id")->textFormat());
  const size_t requests = model().Sent(1004).size();
  // Cancelling on the phone returns to the scan page and asks for a new code straight away.
  Status("cancelled");
  EXPECT_EQ(LoginQrcodeViewUI::ScanPage, screen_->currentPage());
  EXPECT_EQ(requests + 1, model().Sent(1004).size());
  // Expiry changes the headline and hides the line below it, but does not stop the poll.
  Status("expired");
  EXPECT_EQ("二维码已失效", MainInfo()->text().toStdString());
  EXPECT_TRUE(ScanPageLabel("sub_info_id")->isHidden());
  EXPECT_TRUE(screen_->statusTimer()->isActive());
}

TEST_F(QrScreenTest, ConfirmedSwitchesToSigningInThenExchangesOnce) {
  Code("c1", Variant(120L));
  screen_->findChild<QCheckBox*>("gray_hover_blue_id")->setChecked(true);
  Status("confirmed");
  EXPECT_EQ(Names{"LoginWaitingView"}, VisibleScreens());
  ASSERT_EQ(1u, model().Sent(1006).size());
  EXPECT_EQ("c1", Str(model().Sent(1006)[0], "qrcode"));
  EXPECT_TRUE(page_args::Bool(model().Sent(1006)[0], "auto_login"));
  // The poll ends with the confirmation, but an answer to an earlier request can still arrive. The
  // repeat below must not exchange the code a second time.
  EXPECT_FALSE(screen_->statusTimer()->isActive());
  // A late answer of an overlapping poll.
  Status("confirmed");
  EXPECT_EQ(1u, model().Sent(1006).size());
}

// The user refreshes an expired code while a poll of it is out, and the new code arrives before that poll's answer:
// whatever the answer, it is for the old code. The new code keeps its look, and only the code the phone confirmed is
// exchanged.
TEST_F(QrScreenTest, AnAnswerForARefreshedCodeLeavesTheNewCodeAsItIs) {
  for (const char* status : {"expired", "confirmed", "scanned", "cancelled"}) {
    SCOPED_TRACE(status);
    // The round before ended on the signing-in screen, so each round comes back to the QR screen
    // first.
    Switch(1013);
    ASSERT_EQ(Names{"LoginQrcodeView"}, VisibleScreens());
    Code("c1", Variant(120L));
    // Expiry comes first, as in the case described above: the user refreshes a code that has run
    // out.
    Fire(screen_->expireTimer());
    const size_t polls = model().Sent(1005).size();
    // This poll is still for c1; its answer is held back until c2 is on the screen.
    Fire(screen_->statusTimer());
    ASSERT_EQ(polls + 1, model().Sent(1005).size());
    EXPECT_EQ("c1", Str(model().Sent(1005).back(), "qrcode"));
    const size_t code_requests = model().Sent(1004).size();
    auto* refresh = screen_->findChild<ZVQRCodeLabelButton*>();
    ASSERT_NE(nullptr, refresh);
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_EQ(code_requests + 1, model().Sent(1004).size());
    Code("c2", Variant(120L));

    // The answer names c1 while c2 is shown, so the screen has to drop it, whichever of the four
    // statuses it carries.
    StatusOf("c1", status, "张三");
    if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
      ui()->grab().save(QString("%1/login-qr-after-old-%2.png").arg(dir, status));
    EXPECT_EQ("扫码登录", MainInfo()->text().toStdString());
    EXPECT_FALSE(ScanPageLabel("sub_info_id")->isHidden());
    EXPECT_EQ(LoginQrcodeViewUI::ScanPage, screen_->currentPage());
    EXPECT_EQ(Names{"LoginQrcodeView"}, VisibleScreens());
    // The one extra request is the refresh click's own; a late "cancelled" for c1 must not ask for
    // another code.
    EXPECT_EQ(code_requests + 1, model().Sent(1004).size());
    EXPECT_TRUE(model().Sent(1006).empty());

    // The same status naming the current code does act, so it was the code and not the status that
    // was refused before.
    StatusOf("c2", "confirmed");
    ASSERT_EQ(1u, model().Sent(1006).size());
    EXPECT_EQ("c2", Str(model().Sent(1006)[0], "qrcode"));
    // Empties the record, so that the next round's check for no exchange does not see this one's.
    model().actions.clear();
  }
}

TEST_F(QrScreenTest, LifetimeElapsingShowsTheExpiredLookAndPollingGoesOn) {
  Code("c1", Variant(120L));
  // The local lifetime gives the same look as the server's "expired" status.
  Fire(screen_->expireTimer());
  EXPECT_EQ("二维码已失效", MainInfo()->text().toStdString());
  EXPECT_TRUE(screen_->statusTimer()->isActive());
  // A new code brings back the headline and the line below it.
  Code("c2", Variant(120L));
  EXPECT_EQ("扫码登录", MainInfo()->text().toStdString());
  EXPECT_FALSE(ScanPageLabel("sub_info_id")->isHidden());
}

// Hiding stops the poll and returns to the scan page; the lifetime runs on. What reaches the hidden screen still
// acts: a code starts its lifetime and the poll, and the phone's confirmation signs in.
TEST_F(QrScreenTest, HiddenScreenStopsThePollButStillTakesCodesAndStatuses) {
  Code("c1", Variant(120L));
  Status("scanned", "x");
  Switch(1012);
  EXPECT_FALSE(screen_->statusTimer()->isActive());
  EXPECT_TRUE(screen_->expireTimer()->isActive());
  EXPECT_EQ(LoginQrcodeViewUI::ScanPage, screen_->currentPage());
  // The code reaches a hidden screen: it starts both timers, with 60 seconds as 60000 ms, but does
  // not bring the screen to the front.
  Code("c3", Variant(60L));
  EXPECT_TRUE(screen_->statusTimer()->isActive());
  EXPECT_EQ(60000, screen_->expireTimer()->interval());
  EXPECT_EQ(Names{"LoginContentView"}, VisibleScreens());
  // The confirmation is for c3, the code that came while hidden, and that is the one exchanged.
  Status("confirmed");
  EXPECT_EQ(Names{"LoginWaitingView"}, VisibleScreens());
  ASSERT_EQ(1u, model().Sent(1006).size());
  EXPECT_EQ("c3", Str(model().Sent(1006)[0], "qrcode"));
  // Every showing asks for a code.
  const size_t requests = model().Sent(1004).size();
  Switch(1013);
  EXPECT_EQ(requests + 1, model().Sent(1004).size());
}

// Without a running poll (no code has come yet), hiding leaves the page that shows.
TEST_F(QrScreenTest, HidingWithoutAPollKeepsThePage) {
  ASSERT_FALSE(screen_->statusTimer()->isActive());
  // The confirm page shows although no poll is running, which is the state the hiding below has to
  // leave alone.
  Status("scanned", "x");
  ASSERT_EQ(LoginQrcodeViewUI::ConfirmPage, screen_->currentPage());
  Switch(1012);
  EXPECT_TRUE(screen_->isHidden());
  EXPECT_EQ(LoginQrcodeViewUI::ConfirmPage, screen_->currentPage());
}

TEST_F(QrScreenTest, ErrorsAndSecondFactor) {
  Code("c1", Variant(120L));
  Status("scanned", "x");
  // An ordinary error raises a toast and keeps the page; the extra_action entry in the next answer
  // is what leads back to the scan page.
  model().Answer("error", Variant::Map{{"result", Variant(false)}, {"reason", Variant("失败")}});
  EXPECT_EQ(LoginQrcodeViewUI::ConfirmPage, screen_->currentPage());
  EXPECT_TRUE(ui()->toast()->isVisible());
  model().Answer("error", Variant::Map{{"result", Variant(false)},
                                       {"reason", Variant("失败")},
                                       {"extra_action", Variant("gobackQrLogin")}});
  EXPECT_EQ(LoginQrcodeViewUI::ScanPage, screen_->currentPage());
  // The record holds a phone number and no need_sms_verify entry, so here the arrival of the
  // answer is enough to switch.
  model().Answer("need_sms_verify", Variant::Map{{"phone", Variant("138****0000")}});
  EXPECT_EQ(Names{"LoginSmsVerifyView"}, VisibleScreens());
}

// SMS verification screen.
class SmsScreenTest : public LoginWindowTest {
 protected:
  void SetUp() override {
    LoginWindowTest::SetUp();
    window_->show();
    // The record names the target screen and also carries the phone number that the tip shows.
    Switch(Variant::Map{{"target", Variant(1018L)}, {"phone", Variant("185****1234")}});
    screen_ = ScreenUi<LoginSmsVerifyViewUI>("LoginSmsVerifyView");
    edit_ = screen_->findChild<QLineEdit*>();
    get_code_ = ButtonWithText(screen_, kRetrieveText);
    confirm_ = ButtonWithText(screen_, "pc_common_ok");
    ASSERT_TRUE(edit_ && get_code_ && confirm_);
  }
  RecordingViewModel& model() { return Model("LoginSmsVerifyViewModel"); }
  // Fires the countdown's timer by hand, so a minute of counting takes no real time.
  void Tick(int times) {
    for (int i = 0; i < times; ++i)
      Fire(screen_->countdownTimer());
  }

  LoginSmsVerifyViewUI* screen_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QToolButton* get_code_ = nullptr;
  QToolButton* confirm_ = nullptr;
};

TEST_F(SmsScreenTest, FieldTakesUpToSixDigitsWithoutInputMethods) {
  struct Case {
    const char* typed;
    const char* kept;
  };
  // Each key is judged by itself: in "12a3" the letter is refused and the 3 after it still gets
  // in. A seventh digit is dropped.
  const Case cases[] = {{"123456", "123456"}, {"1234567", "123456"}, {"12a3", "123"}, {"ab", ""}, {"1 2", "12"}};
  // With input methods off, text cannot get into the field by way of a composition.
  EXPECT_FALSE(edit_->testAttribute(Qt::WA_InputMethodEnabled));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    edit_->clear();
    QTest::keyClicks(edit_, c.typed);
    EXPECT_EQ(c.kept, edit_->text().toStdString());
  }
}

TEST_F(SmsScreenTest, ConfirmNeedsFourDigitsAndSendsTheCode) {
  // Indexed by the number of digits; the button comes on at four.
  const bool expected[] = {false, false, false, false, true, true, true};
  for (int digits = 0; digits <= 6; ++digits) {
    SCOPED_TRACE(digits);
    edit_->setText(QString("123456").left(digits));
    EXPECT_EQ(expected[digits], confirm_->isEnabled());
  }
  // The loop ended with all six digits in the field, and sending them does not clear it.
  confirm_->click();
  ASSERT_EQ(1u, model().Sent(1005).size());
  EXPECT_EQ("123456", Str(model().Sent(1005)[0], "sms_code"));
  EXPECT_EQ("123456", edit_->text().toStdString());
}

TEST_F(SmsScreenTest, CountdownRunsFromTheClickAndNeverShowsZero) {
  get_code_->click();
  EXPECT_EQ(1u, model().Sent(1004).size());
  EXPECT_FALSE(get_code_->isEnabled());
  // The caption stays until the first tick, so at this moment only the disabled state shows that
  // the click was taken.
  EXPECT_EQ(kRetrieveText, get_code_->text().toStdString());
  EXPECT_EQ(1000, screen_->countdownTimer()->interval());
  EXPECT_TRUE(screen_->countdownTimer()->isActive());
  // Tick n shows 61 - n seconds: the first gives 60s and the sixtieth 1s. The sixty-first restores
  // the caption and stops the timer instead of showing 0s.
  Tick(1);
  EXPECT_EQ("60s", get_code_->text().toStdString());
  Tick(59);
  EXPECT_EQ("1s", get_code_->text().toStdString());
  EXPECT_FALSE(get_code_->isEnabled());
  Tick(1);
  EXPECT_EQ(kRetrieveText, get_code_->text().toStdString());
  EXPECT_TRUE(get_code_->isEnabled());
  EXPECT_FALSE(screen_->countdownTimer()->isActive());
}

TEST_F(SmsScreenTest, OnlyTheRefusedSendEndsTheCountdown) {
  struct Case {
    Variant::Map error;
    bool counting;
  };
  // Code 240202 ends the countdown so that the user can ask again. The neighbouring code 240201
  // and an error without a code leave it running.
  const Case cases[] = {
      {{{"result", Variant(false)}, {"code", Variant(240202L)}, {"reason", Variant("频繁")}}, false},
      {{{"result", Variant(false)}, {"code", Variant(240201L)}, {"reason", Variant("错")}}, true},
      {{{"result", Variant(false)}, {"reason", Variant("错")}}, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(round++);
    // In the third round the countdown of the second is still going, so the button is disabled and
    // this click does nothing. The ticks add up to six by then, far from the sixty-one that end
    // the count.
    get_code_->click();
    Tick(3);
    model().Answer("error", c.error);
    EXPECT_EQ(c.counting, screen_->countdownTimer()->isActive());
    EXPECT_EQ(!c.counting, get_code_->isEnabled());
    EXPECT_TRUE(ui()->toast()->isVisible());
  }
  // Hiding leaves a countdown running.
  get_code_->click();
  // Nothing is clicked afterwards, so the timer that is active below is the one that survived the
  // hiding.
  Switch(1012);
  EXPECT_TRUE(screen_->countdownTimer()->isActive());
}

TEST_F(SmsScreenTest, ShowingClearsTheFieldAndRenewsTheTip) {
  // Takes the screen's first label for the tip, so a label created before it would break this.
  // value() gives null for an empty list.
  QLabel* tip = screen_->findChildren<QLabel*>().value(0);
  EXPECT_EQ("验证码将发送至185****1234", tip->text().toStdString());
  EXPECT_EQ(Qt::PlainText, tip->textFormat());
  edit_->setText("1234");
  // Hiding keeps the digits; the clearing happens on the next showing.
  Switch(1012);
  EXPECT_EQ("1234", edit_->text().toStdString());
  // This switch carries no phone number, so the tip has to go on showing the one from the earlier
  // record.
  Switch(1018);
  EXPECT_TRUE(edit_->text().isEmpty());
  EXPECT_EQ("验证码将发送至185****1234", tip->text().toStdString());
}

// The send's answer is only logged: whatever it holds, the tip and the buttons stay as they are.
TEST_F(SmsScreenTest, TheSendsAnswerChangesNothingOnTheScreen) {
  QLabel* tip = screen_->findChildren<QLabel*>().value(0);
  struct Case {
    const char* name;
    Variant::Map answer;
  };
  const Case cases[] = {
      {"refused", Variant::Map{{"result", Variant(false)}}},
      {"no verdict", Variant::Map()},
      {"accepted", Variant::Map{{"result", Variant(true)}}},
  };
  for (const Case& c : cases) {
    // Leaves the screen and comes back with the record, so each round begins with a new showing.
    Switch(1012);
    Switch(Variant::Map{{"target", Variant(1018L)}, {"phone", Variant("185****1234")}});
    get_code_->click();
    // Even a refusal in this answer leaves the countdown alone; what ends it early is the error
    // with code 240202.
    model().Answer("set_smscode_result", c.answer);
    EXPECT_EQ("验证码将发送至185****1234", tip->text().toStdString()) << c.name;
    EXPECT_FALSE(get_code_->isEnabled()) << c.name;
    EXPECT_TRUE(screen_->countdownTimer()->isActive()) << c.name;
    EXPECT_EQ(1018, window_->currentScreen()) << c.name;
  }
}

TEST_F(SmsScreenTest, SampleTipBeforeTheFirstRecordAndSuccessSwitches) {
  // SetUp already sent a phone number to the old window. The rebuilt one has had no record yet, so
  // its tip shows the sample number.
  Rebuild();
  screen_ = ScreenUi<LoginSmsVerifyViewUI>("LoginSmsVerifyView");
  EXPECT_EQ("验证码将发送至185*******000", screen_->findChildren<QLabel*>().value(0)->text().toStdString());
  // This answer does not lead anywhere: the window stays on the password screen.
  model().Answer("set_smscode_result", Variant::Map{{"result", Variant(false)}});
  EXPECT_EQ(1012, window_->currentScreen());
  // An empty record is enough, as the arrival of this answer is itself the success.
  model().Answer("set_smscode_login_result", Variant::Map());
  EXPECT_EQ(Names{"LoginWaitingView"}, VisibleScreens());
}

TEST_F(SmsScreenTest, WidthsFollowTheWidget) {
  // At a width of 400 the line and the button take 360, which is 40 less, and the field takes 270.
  screen_->resize(400, 300);
  QLabel* splitter = nullptr;
  // The line has no name to search for, so it is found by its exact style sheet. Changing the
  // sheet in the view leaves splitter null, and the assertion reports it.
  for (QLabel* label : screen_->findChildren<QLabel*>())
    if (label->styleSheet() == "background-color:#E4E4E4;")
      splitter = label;
  ASSERT_NE(nullptr, splitter);
  EXPECT_EQ(360, splitter->width());
  EXPECT_EQ(270, edit_->width());
  EXPECT_EQ(QSize(360, 40), confirm_->size());
}

TEST_F(SmsScreenTest, DisposeStopsTheCountdown) {
  get_code_->click();
  // A QPointer turns null when its object is deleted, so it can be asked after dispose, where a
  // plain pointer would dangle.
  QPointer<QTimer> timer = screen_->countdownTimer();
  controller_->dispose();
  EXPECT_TRUE(timer.isNull());
  // Creates the view anew and reads it again, so that window_ does not go on pointing at the
  // disposed one.
  controller_->create(nullptr);
  window_ = static_cast<LoginView*>(controller_->getView());
}

// Signing-in screen.
TEST_F(LoginWindowTest, SigningInScreenPlacesItsPartsOnEveryResize) {
  auto* screen = ScreenUi<LoginWaitingViewUI>("LoginWaitingView");
  window_->show();
  EXPECT_EQ(QMovie::Running, screen->movie()->state());  // started when built, hidden or not
  Switch(1014);
  // Delivers pending layout and resize events, so the first size read below is the settled one.
  QApplication::sendPostedEvents();
  for (QSize size : {screen->size(), QSize(500, 300)}) {
    SCOPED_TRACE(size.width());
    screen->resize(size);
    // The labels come in the order of the screen's list of children, so the indexes below rely on
    // logo, animation and text being added in that order.
    const QList<QLabel*> labels = screen->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(3, labels.size());
    QLabel* logo = labels[0];
    QLabel* gif = labels[1];
    QLabel* text = labels[2];
    // At 500 by 300 the animation stands at ((500 - 110) / 2 - 10, 300 / 5) = (185, 60), the logo
    // at (190, 65), and the text at (20, 180) with a width of 460.
    EXPECT_EQ(QPoint((size.width() - 110) / 2 - 10, size.height() / 5), gif->pos());
    EXPECT_EQ(gif->pos() + QPoint(5, 5), logo->pos());
    EXPECT_EQ(QRect(20, gif->y() + 120, size.width() - 40, 30), text->geometry());
  }
  EXPECT_EQ(QMovie::Running, screen->movie()->state());
  // A notification sent straight to the screen must not disturb the running animation either.
  window_->getChild("LoginWaitingView")->notify(1011, nullptr);
  EXPECT_EQ(QMovie::Running, screen->movie()->state());
  // Nothing stops it.
  Switch(1012);
  EXPECT_EQ(QMovie::Running, screen->movie()->state());
}

// The bottom rows of the password and QR screens: the check box and the links keep apart, inside their screen and
// wide enough for what they show, whatever the texts' lengths; a shortened text keeps the whole one as tool tip.
TEST_F(LoginWindowTest, BottomRowsNeverOverlap) {
  struct Case {
    const char* name;
    std::string extra;  // entries added to the small table
  };
  // The extra entries are pieces of JSON joined by commas. The first case has no texts for the
  // row, so the keys themselves are shown; the last one uses 40 wide letters for each, which
  // cannot fit side by side.
  const std::vector<Case> cases = {
      {"keys without texts", PolicyLinks("https://a", "https://b")},
      {"short texts", PolicyLinks("https://a", "https://b") + ",\"pc_loginview_login_mode_autologin\":\"自动登录\","
                                                              "\"pc_loginview_forget_password\":\"忘记密码\","
                                                              "\"pc_loginview_activate_new_account\":\"激活新账号\","
                                                              "\"pc_loginview_account_inactivated\":\"账号未激活？\""},
      {"very long texts", PolicyLinks("https://a", "https://b") + ",\"pc_loginview_login_mode_autologin\":\"" +
                              std::string(40, 'W') + "\",\"pc_loginview_forget_password\":\"" + std::string(40, 'W') +
                              "\",\"pc_loginview_activate_new_account\":\"" + std::string(40, 'W') +
                              "\",\"pc_loginview_account_inactivated\":\"" + std::string(40, 'W') + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTexts(c.extra);
    Rebuild();
    window_->show();
    // Lets the layouts settle, as the rows are measured by their final geometry.
    QCoreApplication::processEvents();
    for (const char* screen_name : {"LoginContentView", "LoginQrcodeView"}) {
      SCOPED_TRACE(screen_name);
      // A rebuilt window starts on the password screen, so the mode button is needed for the
      // second one.
      if (std::string(screen_name) == "LoginQrcodeView")
        ui()->modeButton()->click();
      QCoreApplication::processEvents();
      QWidget* screen = Screen(screen_name);
      std::vector<QWidget*> row;
      // The property holds an item's whole text and so marks the members of the bottom row.
      // isVisibleTo leaves out those that are hidden on this screen.
      for (QWidget* item : screen->findChildren<QWidget*>())
        if (item->property("login_full_text").isValid() && item->isVisibleTo(screen))
          row.push_back(item);
      // Each screen has three such items: the check box, looked for in the next line, and two
      // links.
      ASSERT_EQ(3u, row.size());
      ASSERT_TRUE(std::any_of(row.begin(), row.end(), [](QWidget* w) { return qobject_cast<QCheckBox*>(w); }));
      for (size_t i = 0; i < row.size(); ++i) {
        QWidget* item = row[i];
        const QString full = item->property("login_full_text").toString();
        EXPECT_TRUE(item->parentWidget()->rect().contains(item->geometry())) << full.toStdString();
        // An item narrower than its size hint would cut off its text, so shortening has to bring
        // the hint down to the width.
        EXPECT_LE(item->sizeHint().width(), item->width()) << full.toStdString();
        // An item is either a label or a button; one that is neither would give a null pointer in
        // the second cast.
        const QString shown = qobject_cast<QLabel*>(item) ? qobject_cast<QLabel*>(item)->text()
                                                          : qobject_cast<QAbstractButton*>(item)->text();
        if (shown != full) {
          EXPECT_EQ(full, item->toolTip());
        }
        // Starting at i + 1 compares each pair once. geometry() is relative to the parent, so this
        // relies on the items of a row sharing one.
        for (size_t j = i + 1; j < row.size(); ++j)
          EXPECT_FALSE(item->geometry().intersects(row[j]->geometry()))
              << full.toStdString() << " / " << row[j]->property("login_full_text").toString().toStdString();
      }
    }
  }
}

// The shipped table holds every text the login screens show.
TEST_F(LoginWindowTest, ShippedTableHasTheScreensTexts) {
  // Loads the table from the source tree in place of the small one that the other tests write,
  // then rebuilds so that the screens take their texts from it.
  ASSERT_TRUE(biz::I18NManager::Instance().Initialize(
      base::FilePath(VONMIR_SOURCE_DIR).Append("resources").Append("i18n"), "zh_CN"));
  Rebuild();
  window_->show();
  std::vector<QString> shown;
  // findChildren also returns the widgets of hidden screens, so the whole window is covered
  // without switching through it.
  for (QLabel* label : ui()->findChildren<QLabel*>())
    shown.push_back(label->text());
  for (QAbstractButton* button : ui()->findChildren<QAbstractButton*>())
    shown.push_back(button->text());
  for (QLineEdit* edit : ui()->findChildren<QLineEdit*>())
    shown.push_back(edit->placeholderText());
  // A key without an entry is shown as the key itself, so "pc_" in a shown text gives away a
  // missing translation.
  for (const QString& text : shown)
    EXPECT_FALSE(text.contains("pc_")) << text.toStdString();
}

}  // namespace
}  // namespace login_test
}  // namespace client_zell
