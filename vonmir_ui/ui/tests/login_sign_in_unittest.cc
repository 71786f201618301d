// The login window over its real view-models at the local gateway, with the engine stand-in and the stores:
// the password, QR code and SMS screens acting on the server's own answers, and whole sign-ins typed or
// scanned through to the main window, which the application object brings up in place of the login window.
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "biz/login/auth_persistence.h"
#include "biz/login/last_user.h"
#include "biz/testing/log_file.h"
#include "tools/gateway/gateway_envelope.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/login_qrcode_view_model.h"
#include "vonmir_mvvm/ui_vm/login_sms_verify_view_model.h"
#include "vonmir_mvvm/ui_vm/login_view_mode.h"
#include "vonmir_ui/ui/button_edit.h"
#include "vonmir_ui/ui/login_qrcode_view.h"
#include "vonmir_ui/ui/login_sms_verify_view.h"
#include "vonmir_ui/ui/qrcode_label.h"
#include "vonmir_ui/ui/tests/account_dialog_test_fixture.h"
#include "vonmir_ui/vonmir_application.h"

namespace client_zell {
namespace {

using login_test::Fire;

constexpr char kDemoName[] = "Demo 用户";
constexpr char kMaskedPhone[] = "138****0000";
// The second-factor code the gateway sends: digits, as the code field takes nothing else.
constexpr char kDemoSmsCode[] = "739148";
constexpr char kWrongPassword[] = "wrong-Pass-42";
constexpr char kTipText[] = "验证码将发送至{{value1}}";
constexpr char kRetrieveText[] = "获取验证码";
constexpr char kScanText[] = "扫码登录";
constexpr char kExpiredText[] = "二维码已失效";
constexpr char kPasswordPath[] = "/rpc/oauth2/access_token.json";
constexpr char kSendSmsPath[] = "/rpc/oauth2/send_mfa_sms_code.json";
constexpr char kQrTokenPath[] = "/rpc/api/qrlogin/get_qrlogin_access_token.json";

using Names = std::vector<std::string>;

// The factory is one shared instance for the process, while SetUp calls this for each test. The
// function-local static runs the lambda on the first call and later calls do nothing, so the three
// creators are registered once.
void RegisterRealModelsOnce() {
  static const bool registered = [] {
    ViewModeFactory::Instance().registerObjectCreator("LoginViewModel",
                                                      [] { return std::make_shared<LoginViewModel>(); });
    ViewModeFactory::Instance().registerObjectCreator("LoginQrcodeViewModel",
                                                      [] { return std::make_shared<LoginQrcodeViewModel>(); });
    ViewModeFactory::Instance().registerObjectCreator("LoginSmsVerifyViewModel",
                                                      [] { return std::make_shared<LoginSmsVerifyViewModel>(); });
    return true;
  }();
  (void)registered;
}

// The client shell's answer to a finished sign-in, noting first which screen of the login window was in front.
class MainWindowOpener : public biz::LoginServiceObserver {
 public:
  void OnShowMainView() override {
    // The screen is read before ShowMainView, because that call takes the login window down and
    // the answer would be lost. A result of -1 means the window was already gone, while the
    // initial 0 means this was not called yet.
    auto* window = static_cast<LoginView*>(View::getViewFromPath("LoginView"));
    screen_in_front = window ? window->currentScreen() : -1;
    VonmirApplication::Instance().ShowMainView();
  }
  void OnShowLoginView() override {}
  void OnShowMessageBox(const std::string&, const std::string&) override {}

  int64_t screen_in_front = 0;
};

// Fixture for the whole login window. The base class brings the gateway server, the token store,
// the shell and the log file; this class adds the demo account, an observer that opens the main
// window, and helpers that find widgets by object name and drive them as a user would.
class LoginSignInTest : public vm_test::ViewModelTest {
 protected:
  // The order matters: the base class makes the server and tokens that the account service is
  // built on, the Qt application must exist before the first widget, and the creators and texts
  // must be in place before the controller builds the window.
  void SetUp() override {
    ViewModelTest::SetUp();
    gateway::DemoAccount demo;
    // The gateway is given the same code that the tests type, so the SMS tests do not depend on
    // the demo account's default.
    demo.sms_code = kDemoSmsCode;
    accounts_ = std::make_unique<gateway::AccountService>(*server_, *tokens_, demo);
    ui_testing::App();
    RegisterRealModelsOnce();
    account_test::RegisterOnce();
    WriteTexts();
    VonmirApplication::SetDeepLinkHooks({[] {}, nullptr});
    opener_ = std::make_shared<MainWindowOpener>();
    biz::LoginService::Instance().AddObserver(opener_);
    main_ = ViewRouter::Instance().getObject("MainView", true);
    // Disposed at once, so that a main view found later was brought up by this test and not left
    // by an earlier one.
    main_->dispose();
    controller_ = static_cast<LoginViewController*>(ViewRouter::Instance().getObject("LoginView", true));
    controller_->create(nullptr);
    // The cast is unchecked: it holds as long as the view registered for the login window is the
    // recording one, which Switches() and Toasts() depend on.
    window_ = static_cast<login_test::RecordingLoginView*>(controller_->getView());
    window_->show();
    login_widget_ = window_->getWidget();
  }

  // Both windows go before the base class takes its own parts down. The deep link hooks are
  // process-wide, so they are put back to empty for the next test.
  void TearDown() override {
    controller_->dispose();
    main_->dispose();
    VonmirApplication::SetDeepLinkHooks({});
    ViewModelTest::TearDown();
  }

  // Writes a small text table and loads it as the current language. A key left out has no text
  // here; ConfirmButton() relies on that for pc_common_ok.
  void WriteTexts() {
    std::filesystem::create_directories(Path("screen_i18n"));
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete when Initialize reads it.
    std::ofstream(Path("screen_i18n/zh_CN.json"))
        << "{\"pc_loginview_network_exception\":\"" << vm_test::kNetworkText
        << "\",\"pc_loginview_login\":\"登录\",\"pc_error_failed\":\"失败\","
           "\"pc_loginview_smsverify_code_error\":\""
        << vm_test::kSmsCodeErrorText << "\",\"pc_loginview_smsverify_sms_verify_tip\":\"" << kTipText
        << "\",\"pc_common_retrive_verify_code\":\"" << kRetrieveText << "\",\"pc_loginview_scancode\":\"" << kScanText
        << "\",\"pc_loginview_qrcode_expired\":\"" << kExpiredText << "\",\"pc_loginview_logging\":\"正在登录\"}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(Path("screen_i18n")), "zh_CN"));
  }

  // Runs the UI queue and Qt's events until `done`.
  static bool Until(const std::function<bool()>& done) {
    // Qt's events are run before each check, so `done` sees what they changed. The result has to
    // be asserted by the caller, as a false one means the condition did not come.
    return UiUntil([&done] {
      QCoreApplication::processEvents();
      return done();
    });
  }

  QWidget* Screen(const std::string& name) { return window_->getChildWidget(name); }
  LoginViewUI* ui() { return static_cast<LoginViewUI*>(window_->getWidget()); }
  std::vector<VariantPtr> Switches() { return window_->Sent(login_view::kViewEventSwitchView); }
  std::vector<VariantPtr> Toasts() { return window_->Sent(base_event::kViewEventShowToast); }
  // The placeholder keeps back() from being called on an empty list and reads well in a failure
  // message. It is not an empty string, so whether there was a toast at all has to be asked of
  // Toasts().
  std::string LastToast() { return Toasts().empty() ? "<none>" : page_args::Text(Toasts().back(), "message"); }
  void SwitchTo(long target) {
    window_->notify(login_view::kViewEventSwitchView,
                    std::make_shared<Variant>(Variant::Map{{"target", Variant(target)}}));
  }

  // The password screen's fields.
  QLineEdit* Account() { return Screen("LoginContentView")->findChild<QLineEdit*>("line_edit_id"); }
  ZVButtonEdit* Password() { return Screen("LoginContentView")->findChild<ZVButtonEdit*>("pwd_line_edit_id"); }
  // The object name has to match the view's letter for letter, three t's included; findChild
  // returns null for a name it does not find.
  QToolButton* LoginButton() { return Screen("LoginContentView")->findChild<QToolButton*>("buttton_login"); }
  // Types the account and the password as a user would, then Return (or Enter) in the password field.
  void TypeAndReturn(const std::string& account, const std::string& password, Qt::Key key = Qt::Key_Return) {
    // Typing adds to what a field holds, and the password screen keeps its text after a refusal,
    // so both fields are emptied first.
    Account()->clear();
    Password()->clear();
    // Key events pass through the field's own input handling, which setText would bypass in part.
    QTest::keyClicks(Account(), QString::fromStdString(account));
    QTest::keyClicks(Password(), QString::fromStdString(password));
    QTest::keyClick(Password(), key);
  }

  // What an earlier run left: the demo user by account name, then the login window made anew, as at a start.
  void StartWithLastUser(bool auto_login, const std::string& refresh_token) {
    auto user = std::make_shared<biz::LastUser>();
    user->set_user_id(biz::login_test::kDemoUid);
    user->set_tenant_id(biz::login_test::kDemoTenant);
    user->set_login_type(0);
    user->set_account("demo");
    user->set_auto_login(auto_login);
    user->set_refresh_token(refresh_token);
    biz::AuthPersistence::SaveLastUser(user);
    // The user is saved before the window is rebuilt, so the new window starts with that record.
    // Disposing ends the old view, which is why window_ and login_widget_ are fetched again below;
    // the record of sent events starts afresh with the new view.
    controller_->dispose();
    controller_->create(nullptr);
    window_ = static_cast<login_test::RecordingLoginView*>(controller_->getView());
    window_->show();
    login_widget_ = window_->getWidget();
  }
  QCheckBox* AutoLoginBox() { return Screen("LoginContentView")->findChild<QCheckBox*>("gray_hover_blue_id"); }

  // The signed-in end: the login window is gone and the main window stands.
  bool MainWindowCame() {
    // Both halves are needed: the shell must have been asked for the main window, and the login
    // controller must have let go of its view. From here on window_ points to a view that is gone.
    return Until([this] { return shell_->Count("main") > 0 && controller_->getView() == nullptr; });
  }
  // To be called after MainWindowCame(), as it does not wait for anything itself.
  void ExpectMainWindowInPlaceOfTheLoginWindow() {
    // Cleared so that a later helper call cannot reach the destroyed view through an old pointer.
    window_ = nullptr;
    EXPECT_EQ(nullptr, View::getViewFromPath("LoginView"));
    // A QPointer turns null when its object is deleted, so this shows the widget was destroyed and
    // not merely hidden.
    EXPECT_TRUE(login_widget_.isNull());
    ASSERT_NE(nullptr, main_->getView());
    EXPECT_FALSE(static_cast<account_test::StubMainView*>(main_->getView())->hidden);
    EXPECT_TRUE(biz::LoginService::Instance().islogined());
    // The signing-in screen stood in front until then.
    EXPECT_EQ(login_view::kViewTypeLoginWaiting, opener_->screen_in_front);
  }

  // None of `secrets` stands in the text of any line of the log file.
  void ExpectNotInLogMessages(const std::vector<std::string>& secrets) {
    // Pending work is let finish first, so that lines it writes to the log are searched too.
    Settle();
    std::istringstream log(biz_testing::ReadLogFile(log_file_));
    std::string messages;
    // A line's head (process, thread, time of day with microseconds) may hold any run of digits by chance.
    for (std::string line; std::getline(log, line);) {
      // The message starts three characters after the first ")] ": a line "[12:ui.cc(40)] sent ok"
      // leaves "sent ok". A line without that mark, such as the second line of a longer message,
      // is kept whole and searched as well.
      const size_t head = line.find(")] ");
      messages += (head == std::string::npos ? line : line.substr(head + 3)) + "\n";
    }
    // An empty text would let every search below pass without having looked at anything.
    ASSERT_FALSE(messages.empty());
    for (const std::string& secret : secrets) {
      // An empty secret would be found at position 0 of any text, so it is stopped here as a
      // mistake in the caller.
      ASSERT_FALSE(secret.empty());
      EXPECT_EQ(std::string::npos, messages.find(secret)) << secret;
    }
  }

  // QR code screen.
  LoginQrcodeViewUI* QrScreen() { return static_cast<LoginQrcodeViewUI*>(Screen("LoginQrcodeView")); }
  std::string ShownCode() { return QrScreen()->findChild<ZVQRCodeLabel*>()->getQrcode().toStdString(); }
  // The page is found as the parent of the QR code label. Direct children only, so a label with
  // the same object name on another page or nested deeper is not taken.
  QLabel* ScanPageLabel(const QString& group) {
    QWidget* scan_page = QrScreen()->findChild<ZVQRCodeLabel*>()->parentWidget();
    return scan_page->findChild<QLabel*>(group, Qt::FindDirectChildrenOnly);
  }
  // The QR screen by the mode button, showing a code fresh from the gateway.
  void ToQrScreenWithACode() {
    // The non-empty check below matters: before the first code is handed out, an empty label must
    // not count as a match with the gateway's last code.
    ui()->modeButton()->click();
    ASSERT_EQ(login_view::kVieWTypeLoginQrcode, window_->currentScreen());
    ASSERT_TRUE(Until([this] { return !ShownCode().empty() && ShownCode() == accounts_->last_qrcode(); }));
  }
  // One poll tick, answered.
  void PollUntil(const std::function<bool()>& done) {
    // The poll timer is fired by hand, so a test need not sit out its 2000 ms interval.
    Fire(QrScreen()->statusTimer());
    ASSERT_TRUE(Until(done));
  }

  // SMS screen.
  LoginSmsVerifyViewUI* SmsScreen() { return static_cast<LoginSmsVerifyViewUI*>(Screen("LoginSmsVerifyView")); }
  // Found by type without a name, so this takes the first line edit on the screen; a second one
  // placed before it would be typed into instead.
  QLineEdit* SmsCode() { return SmsScreen()->findChild<QLineEdit*>(); }
  // The button is found by its text key, because WriteTexts() gives that key no text. Adding one
  // there would make this lookup miss.
  QToolButton* ConfirmButton() { return login_test::ButtonWithText(SmsScreen(), "pc_common_ok"); }
  // The tip is the first label in the screen's child order. value(0) gives null for an empty list,
  // where indexing would be out of range.
  QLabel* Tip() { return SmsScreen()->findChildren<QLabel*>().value(0); }
  // A password sign-in that the gateway answers with the second factor.
  void ToSmsScreen() {
    // The second factor is switched on before typing, since the gateway decides on it while
    // answering the password.
    accounts_->RequireSecondFactor(true);
    TypeAndReturn("demo", accounts_->password());
    ASSERT_TRUE(Until([this] { return window_->currentScreen() == login_view::kViewTypeLoginSmsVerify; }));
    // Found by its label, which the countdown replaces.
    get_code_ = login_test::ButtonWithText(SmsScreen(), kRetrieveText);
    ASSERT_NE(nullptr, get_code_);
  }

  std::shared_ptr<MainWindowOpener> opener_;
  ViewController* main_ = nullptr;
  LoginViewController* controller_ = nullptr;
  // Valid while the login window stands. It is fetched again after a rebuild and cleared once the
  // main window has taken over.
  login_test::RecordingLoginView* window_ = nullptr;
  QPointer<QWidget> login_widget_;
  QToolButton* get_code_ = nullptr;
};

// Password screen.

TEST_F(LoginSignInTest, DemoAccountTypedWithReturnOpensTheMainWindow) {
  // Seven characters: Return is taken and nothing reaches the gateway.
  QTest::keyClicks(Account(), "demo");
  QTest::keyClicks(Password(), "demo-pa");
  EXPECT_FALSE(LoginButton()->isEnabled());
  QTest::keyClick(Password(), Qt::Key_Return);
  // A request sent by mistake gets time to reach the gateway before the count is read.
  Settle();
  EXPECT_EQ(0u, CountPath(kPasswordPath));
  EXPECT_EQ(login_view::kViewTypeLogin, window_->currentScreen());

  QTest::keyClicks(Password(), "ss-1");
  // The four characters join the seven already in the field. Tying the result to the gateway's own
  // password makes a changed demo account fail here and not in the wait below.
  ASSERT_EQ(accounts_->password(), Password()->text().toStdString());
  EXPECT_TRUE(LoginButton()->isEnabled());
  QTest::keyClick(Password(), Qt::Key_Return);
  // Checked before events are run again, so the waiting screen comes up with the key press itself
  // and not with the gateway's answer.
  EXPECT_EQ(login_view::kViewTypeLoginWaiting, window_->currentScreen());
  ASSERT_TRUE(MainWindowCame());
  ExpectMainWindowInPlaceOfTheLoginWindow();
  EXPECT_EQ(1u, CountPath(kPasswordPath));
  // Return in the field is recorded as one click on the login button, and the earlier Return with
  // too short a password left no record.
  EXPECT_EQ(Names{"Button_clk_phone_login"}, Clicks());
  // The box was left unticked: the next start asks again.
  Settle();
  ASSERT_TRUE(biz::AuthPersistence::GetLastUser());
  EXPECT_EQ("demo", biz::AuthPersistence::GetLastUser()->account());
  EXPECT_FALSE(biz::AuthPersistence::GetLastUser()->auto_login());
  ExpectNotInLogMessages({accounts_->password()});
}

TEST_F(LoginSignInTest, GatewaysAnswerDecidesWhereThePasswordScreenSends) {
  struct Case {
    const char* label;
    std::function<void()> arrange;
    // Null stands for the gateway's own password, which is looked up after the case's new account
    // service is made.
    const char* password;
    int64_t screen;
    std::string handover;  // the last switch's record
    std::string toast;     // empty: none
  };
  // The unreachable case stands last, because it points the client at a closed port and nothing in
  // the loop points it back.
  const Case cases[] = {
      {"wrong password", [] {}, kWrongPassword, login_view::kViewTypeLogin, "{target:1012; }",
       "invalid account or password"},
      {"second factor", [this] { accounts_->RequireSecondFactor(true); }, nullptr, login_view::kViewTypeLoginSmsVerify,
       std::string("{phone:") + kMaskedPhone + "; target:1018; }", ""},
      {"password change demanded",
       [this] {
         server_->Route(kPasswordPath, gateway::Check::kLoginServer,
                        gateway::Reply::Json(gateway::TokenError(240125, "password expired")));
       },
       nullptr, login_view::kViewTypeModifyPassword, "{account:demo; modify_mode:ByOldPassword; target:1017; }", ""},
      {"gateway unreachable", [this] { Configure("127.0.0.1:" + std::to_string(biz::pvnet_test::ClosedPort()), 443); },
       nullptr, login_view::kViewTypeLogin, "{target:1012; }", vm_test::kNetworkText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SwitchTo(login_view::kViewTypeLogin);
    // A new service drops the second-factor demand of the case before. The arrange lambdas reach
    // it through `this`, so they act on the new one.
    accounts_ = std::make_unique<gateway::AccountService>(*server_, *tokens_);
    c.arrange();
    // Counted after SwitchTo(), so the reset to the password screen is not among the two switches
    // expected below.
    const size_t switches = Switches().size();
    const size_t toasts = Toasts().size();
    // Return and the keypad's Enter take turns.
    TypeAndReturn("demo", c.password ? c.password : accounts_->password(),
                  (&c - cases) % 2 ? Qt::Key_Enter : Qt::Key_Return);
    EXPECT_EQ(login_view::kViewTypeLoginWaiting, window_->currentScreen());
    ASSERT_TRUE(Until([&] { return window_->currentScreen() != login_view::kViewTypeLoginWaiting; }));
    // Late work gets its turn, so a surplus switch or toast would show up in the counts.
    Settle();
    cef_testing::FlushThread(TID_UI);
    EXPECT_EQ(c.screen, window_->currentScreen());
    // One switch goes to the waiting screen and one to the screen the answer chose.
    ASSERT_EQ(switches + 2, Switches().size());
    // The whole record is compared as text, so an unexpected extra key fails the case as surely as
    // a wrong value.
    EXPECT_EQ(c.handover, Switches().back()->dump());
    if (c.toast.empty()) {
      EXPECT_EQ(toasts, Toasts().size());
    } else {
      ASSERT_EQ(toasts + 1, Toasts().size());
      EXPECT_EQ(c.toast, LastToast());
      int64_t type = -1;
      EXPECT_TRUE(page_args::ReadInt(Toasts().back(), "messageType", &type, page_args::kIntegers));
      EXPECT_EQ(1, type);
      EXPECT_TRUE(ui()->toast()->isVisible());
      // The fields keep what was typed.
      EXPECT_EQ("demo", Account()->text().toStdString());
      EXPECT_EQ(c.password ? c.password : accounts_->password(), Password()->text().toStdString());
    }
  }
  EXPECT_EQ(0u, shell_->Count("main"));
  ExpectNotInLogMessages({kWrongPassword});
}

TEST_F(LoginSignInTest, LastUserFillsTheScreenAndARefusedAutomaticLoginComesBackWithTheReason) {
  struct Case {
    bool auto_login;
    std::vector<int64_t> screens;  // the switches after the window's first
    bool toast;
  };
  const Case cases[] = {
      {false, {}, false},
      {true, {login_view::kViewTypeLoginWaiting, login_view::kViewTypeLogin}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.auto_login);
    // This token was not issued by the test's gateway, so the automatic login in the second case
    // is refused.
    StartWithLastUser(c.auto_login, "refresh-from-another-life");
    ASSERT_TRUE(Until([this] { return Account()->text() == "demo"; }));
    if (c.toast) {
      ASSERT_TRUE(Until([this] { return !Toasts().empty(); }));
      EXPECT_FALSE(LastToast().empty());
    }
    Settle();
    cef_testing::FlushThread(TID_UI);
    std::vector<int64_t> screens;
    // The first switch is the window's own, to the password screen.
    for (size_t i = 1; i < Switches().size(); ++i) {
      int64_t target = 0;
      page_args::ReadInt(Switches()[i], "target", &target, page_args::kIntegers);
      screens.push_back(target);
    }
    // With automatic login the window records password, waiting, password; without the first entry
    // that leaves waiting and password. Without automatic login nothing is left.
    EXPECT_EQ(c.screens, screens);
    EXPECT_EQ(c.toast, !Toasts().empty());
    EXPECT_EQ(c.auto_login, AutoLoginBox()->isChecked());
    EXPECT_TRUE(Password()->text().isEmpty());
    EXPECT_EQ(login_view::kViewTypeLogin, window_->currentScreen());
  }
  EXPECT_EQ(0u, shell_->Count("main"));
}

TEST_F(LoginSignInTest, LastUserWithAutomaticLoginGoesStraightToTheMainWindow) {
  // The token has to be granted before the user is saved, so that the stored refresh token is one
  // the gateway knows.
  tokens_->Grant();
  StartWithLastUser(true, tokens_->refresh_token());
  ASSERT_TRUE(MainWindowCame());
  ExpectMainWindowInPlaceOfTheLoginWindow();
  // The sign-in went by the stored token: one refresh and no password request.
  EXPECT_EQ(0u, CountPath(kPasswordPath));
  EXPECT_EQ(1, tokens_->refresh_count());
}

// QR code screen.

TEST_F(LoginSignInTest, QrScanShowsTheScannersNameAndConfirmOpensTheMainWindow) {
  ToQrScreenWithACode();
  const std::string code = ShownCode();
  EXPECT_EQ(2000, QrScreen()->statusTimer()->interval());
  EXPECT_TRUE(QrScreen()->statusTimer()->isActive());
  EXPECT_EQ(120000, QrScreen()->expireTimer()->interval());
  EXPECT_EQ(kScanText, ScanPageLabel("main_info_id")->text().toStdString());

  // Nothing happened on the phone yet: the poll changes nothing.
  const size_t polls = CountPath("/rpc/api/qrlogin/check_qrlogin_status.json");
  // The request count shows that the poll went out. The settling afterwards lets its answer be
  // handled, as an unchanged page would otherwise prove nothing.
  PollUntil([&] { return CountPath("/rpc/api/qrlogin/check_qrlogin_status.json") > polls; });
  Settle();
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ(LoginQrcodeViewUI::ScanPage, QrScreen()->currentPage());

  // This changes the gateway's state alone; the window learns of it with the next poll.
  accounts_->ScanQrcode(code);
  PollUntil([this] { return QrScreen()->currentPage() == LoginQrcodeViewUI::ConfirmPage; });
  EXPECT_EQ(kDemoName, QrScreen()->findChild<QLabel*>("normal_text_id")->text().toStdString());
  EXPECT_EQ(login_view::kVieWTypeLoginQrcode, window_->currentScreen());

  // Asked before the phone confirms, because the view that records the toasts is gone after the
  // sign-in.
  EXPECT_TRUE(Toasts().empty());
  // The box as it stands when the phone confirms goes with the exchange.
  QrScreen()->findChild<QCheckBox*>("gray_hover_blue_id")->setChecked(true);
  accounts_->ConfirmQrcode(code);
  Fire(QrScreen()->statusTimer());
  ASSERT_TRUE(MainWindowCame());
  ExpectMainWindowInPlaceOfTheLoginWindow();
  EXPECT_EQ(1u, CountPath(kQrTokenPath));
  Settle();
  ASSERT_TRUE(biz::AuthPersistence::GetLastUser());
  EXPECT_TRUE(biz::AuthPersistence::GetLastUser()->auto_login());
  ExpectNotInLogMessages({code});
}

// A code that reaches the screen after the user left it is kept and polled until the window next hides the screen.
TEST_F(LoginSignInTest, QrCodeArrivingAfterTheUserLeftIsKeptAndPolled) {
  // The two clicks follow each other with no event loop in between, so the code asked for by the
  // first arrives when the password screen is back in front.
  ui()->modeButton()->click();
  ui()->modeButton()->click();
  ASSERT_EQ(login_view::kViewTypeLogin, window_->currentScreen());
  ASSERT_TRUE(Until([this] { return !ShownCode().empty() && ShownCode() == accounts_->last_qrcode(); }));
  EXPECT_TRUE(QrScreen()->statusTimer()->isActive());
  EXPECT_TRUE(QrScreen()->isHidden());
  EXPECT_EQ(login_view::kViewTypeLogin, window_->currentScreen());
  // Back on the QR screen: a new code, and the poll with it.
  const std::string kept = ShownCode();
  ui()->modeButton()->click();
  // The kept code still equals the gateway's last one until a new one is issued, so without the
  // first comparison the wait would end at once on the old code.
  ASSERT_TRUE(Until([&] { return ShownCode() != kept && ShownCode() == accounts_->last_qrcode(); }));
  EXPECT_TRUE(QrScreen()->statusTimer()->isActive());
}

TEST_F(LoginSignInTest, QrCodeRunOutOnTheGatewayShowsTheExpiredLookUntilTheRefreshBringsANewOne) {
  ToQrScreenWithACode();
  const std::string first = ShownCode();
  // The code runs out on the gateway, so the expired look comes from a poll's answer and not from
  // the screen's own 120000 ms timer.
  accounts_->ExpireQrcode(first);
  PollUntil([this] { return ScanPageLabel("main_info_id")->text() == kExpiredText; });
  EXPECT_TRUE(ScanPageLabel("sub_info_id")->isHidden());
  EXPECT_TRUE(QrScreen()->statusTimer()->isActive());

  QrScreen()->findChild<ZVQRCodeLabelButton*>()->click();
  ASSERT_TRUE(Until([&] { return ShownCode() != first && ShownCode() == accounts_->last_qrcode(); }));
  EXPECT_EQ(kScanText, ScanPageLabel("main_info_id")->text().toStdString());
  EXPECT_FALSE(ScanPageLabel("sub_info_id")->isHidden());
  EXPECT_EQ(0u, shell_->Count("main"));
}

TEST_F(LoginSignInTest, QrExchangeRefusedShowsTheReasonAndBackAsksANewCode) {
  // The route for the exchange is replaced up front; getting the code and polling its status still
  // go to the account service.
  server_->Route(kQrTokenPath, gateway::Check::kGateway,
                 gateway::Reply::Json(gateway::GatewayError(10006, "qrcode not confirmed")));
  ToQrScreenWithACode();
  const std::string code = ShownCode();
  accounts_->ScanQrcode(code);
  // Scanned and confirmed before the first tick, so one poll finds the code confirmed and leads
  // straight to the exchange.
  accounts_->ConfirmQrcode(code);
  PollUntil([this] { return !Toasts().empty(); });
  // The refusal leaves the waiting screen in front, and the user returns with the back button,
  // while the QR screen behind it is already reset and no longer polling.
  EXPECT_EQ(login_view::kViewTypeLoginWaiting, window_->currentScreen());
  EXPECT_EQ("qrcode not confirmed", LastToast());
  EXPECT_EQ(LoginQrcodeViewUI::ScanPage, QrScreen()->currentPage());
  EXPECT_FALSE(QrScreen()->statusTimer()->isActive());

  ui()->gobackButton()->click();
  EXPECT_EQ(login_view::kVieWTypeLoginQrcode, window_->currentScreen());
  ASSERT_TRUE(Until([&] { return ShownCode() != code && ShownCode() == accounts_->last_qrcode(); }));
  EXPECT_TRUE(QrScreen()->statusTimer()->isActive());
  EXPECT_EQ(0u, shell_->Count("main"));
}

// SMS second-factor screen.

TEST_F(LoginSignInTest, SecondFactorShowsTheMaskedPhoneAndTheDemoCodeOpensTheMainWindow) {
  ToSmsScreen();
  // The masked phone from the gateway's answer takes the place of {{value1}} in the tip text.
  EXPECT_EQ("验证码将发送至" + std::string(kMaskedPhone), Tip()->text().toStdString());
  EXPECT_TRUE(SmsCode()->text().isEmpty());

  get_code_->click();
  // The button is disabled by the click itself, before the gateway has answered, so a second click
  // cannot send another message.
  EXPECT_FALSE(get_code_->isEnabled());
  ASSERT_TRUE(Until([this] { return accounts_->sms_sent() == 1; }));

  // A wrong code: the reason, and the field kept for a correction.
  QTest::keyClicks(SmsCode(), "000000");
  ConfirmButton()->click();
  ASSERT_TRUE(Until([this] { return !Toasts().empty(); }));
  EXPECT_EQ(vm_test::kSmsCodeErrorText, LastToast());
  EXPECT_EQ(login_view::kViewTypeLoginSmsVerify, window_->currentScreen());
  EXPECT_EQ("000000", SmsCode()->text().toStdString());
  EXPECT_TRUE(SmsScreen()->countdownTimer()->isActive());

  // Without this the right code would be added to the six zeros still in the field.
  SmsCode()->clear();
  QTest::keyClicks(SmsCode(), kDemoSmsCode);
  ConfirmButton()->click();
  ASSERT_TRUE(MainWindowCame());
  ExpectMainWindowInPlaceOfTheLoginWindow();
  ExpectNotInLogMessages({accounts_->password(), kDemoSmsCode});
}

TEST_F(LoginSignInTest, QrSignInWithTheSecondFactorAlsoShowsTheMaskedPhone) {
  accounts_->RequireSecondFactor(true);
  ToQrScreenWithACode();
  accounts_->ScanQrcode(ShownCode());
  accounts_->ConfirmQrcode(ShownCode());
  // One tick is enough here too: the confirmed code goes to the exchange, and its answer asks for
  // the second factor.
  PollUntil([this] { return window_->currentScreen() == login_view::kViewTypeLoginSmsVerify; });
  EXPECT_EQ("验证码将发送至" + std::string(kMaskedPhone), Tip()->text().toStdString());
  EXPECT_TRUE(Toasts().empty());
}

TEST_F(LoginSignInTest, OnlyTheGatewaysRefusalOf240202EndsTheCountdown) {
  ToSmsScreen();
  struct Case {
    const char* label;
    std::string reply;  // empty: the gateway's own
    // Whether the countdown goes on after the gateway's answer; the button is enabled exactly when
    // it does not.
    bool counting;
    std::string toast;  // empty: none
  };
  const Case cases[] = {
      {"sent", "", true, ""},
      {"too often", gateway::ServiceError(240202, "发送过于频繁"), false, "发送过于频繁"},
      {"other refusal", gateway::ServiceError(240201, "发送失败"), true, "发送失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A replaced route stays for the cases that follow, so the case using the gateway's own answer
    // has to come first.
    if (!c.reply.empty())
      server_->Route(kSendSmsPath, gateway::Check::kGateway, gateway::Reply::Json(c.reply));
    // A countdown left running by the case before runs out first: a disabled button takes no click.
    for (int tick = 0; tick <= 60 && !get_code_->isEnabled(); ++tick)
      Fire(SmsScreen()->countdownTimer());
    // After "sent" the button shows 60s, and the loop's limit of 61 ticks covers the rest of the
    // count. After "too often" the countdown has already ended, so the loop does not fire at all.
    ASSERT_TRUE(get_code_->isEnabled());
    const size_t sends = CountPath(kSendSmsPath);
    const size_t toasts = Toasts().size();
    get_code_->click();
    // The label takes its first number on a tick and not on the click, so one tick is fired before
    // the text is read.
    Fire(SmsScreen()->countdownTimer());
    EXPECT_EQ("60s", get_code_->text().toStdString());
    ASSERT_TRUE(Until([&] { return CountPath(kSendSmsPath) > sends; }));
    if (!c.toast.empty()) {
      ASSERT_TRUE(Until([&] { return Toasts().size() > toasts; }));
    }
    Settle();
    cef_testing::FlushThread(TID_UI);
    // A refusal with another code shows its toast but leaves the countdown running, just as a
    // successful send does.
    EXPECT_EQ(c.counting, SmsScreen()->countdownTimer()->isActive());
    EXPECT_EQ(!c.counting, get_code_->isEnabled());
    if (c.toast.empty()) {
      EXPECT_EQ(toasts, Toasts().size());
    } else {
      ASSERT_EQ(toasts + 1, Toasts().size());
      EXPECT_EQ(c.toast, LastToast());
    }
    EXPECT_EQ(!c.counting, get_code_->text() == kRetrieveText);
  }
}

}  // namespace
}  // namespace client_zell
