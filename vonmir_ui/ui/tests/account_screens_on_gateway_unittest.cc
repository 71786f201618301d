// The forgotten-password and activation screens in the login window over their real view-models and the local
// gateway with the demo account: the hand-overs they make from the server's answers, the administrator they
// show, and a password actually set with what the mobile way handed over.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "tools/gateway/gateway_envelope.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/active_acount_view_model.h"
#include "vonmir_mvvm/ui_vm/find_password_view_model.h"
#include "vonmir_mvvm/ui_vm/modify_password_view_model.h"
#include "vonmir_mvvm/ui_vm/tests/view_model_test_fixture.h"
#include "vonmir_ui/ui/active_account_view.h"
#include "vonmir_ui/ui/find_password_view.h"
#include "vonmir_ui/ui/tests/login_window_test_fixture.h"

namespace client_zell {
namespace {

constexpr char kSensitivePath[] = "/rpc/account/getAccountSensitiveDataByAccount";
// The name that passes the check together with the account "demo"; another name is answered with
// "account not found".
constexpr char kDemoName[] = "Demo 用户";
constexpr char kAlreadyActivatedText[] = "该账号已激活";
constexpr char kUnknownErrorText[] = "校验失败";
// Searched for in the log at the end of the mobile test, so it must not be a text that the log
// could hold for another reason.
constexpr char kNewPassword[] = "found-Again-58";

// Matches the whole text and returns the first hit, or null. That makes it usable both as a wait
// condition and as proof that a text is not shown.
QLabel* LabelWithText(QWidget* root, const QString& text) {
  for (QLabel* label : root->findChildren<QLabel*>())
    if (label->text() == text)
      return label;
  return nullptr;
}

// The screens' own view-models are the real ones; the other screens' record.
void RegisterRealModelsOnce() {
  // The initialiser of the static runs once in the process, however many tests call this; the
  // registrations then stay for the tests that follow.
  static const bool registered = [] {
    ViewModeFactory::Instance().registerObjectCreator("FindPasswordViewModel",
                                                      [] { return std::make_shared<FindPasswordViewModel>(); });
    ViewModeFactory::Instance().registerObjectCreator("ActiveAccountViewModel",
                                                      [] { return std::make_shared<ActiveAccountViewModel>(); });
    return true;
  }();
  (void)registered;
}

class AccountScreensOnGatewayTest : public vm_test::ViewModelTest {
 protected:
  void SetUp() override {
    ViewModelTest::SetUp();
    ui_testing::App();
    RegisterRealModelsOnce();
    login_test::RegisterOnce();
    std::filesystem::create_directories(Path("screen_i18n"));
    // Just two texts are given. A key without a text is shown as the key itself, which is how the
    // tests find the buttons for the ways by their keys.
    std::ofstream(Path("screen_i18n/zh_CN.json"))
        << "{\"pc_activateview_accountcheck_alread_activated\":\"" << kAlreadyActivatedText
        << "\",\"pc_activateview_accountcheck_unknownerror\":\"" << kUnknownErrorText << "\"}";
    ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(Path("screen_i18n")), "zh_CN"));
    controller_ = static_cast<LoginViewController*>(ViewRouter::Instance().getObject("LoginView", true));
    controller_->create(nullptr);
    // The cast is not checked at run time. It holds because the fixture's registration makes the
    // login window a recording one, and Switches() and Toasts() depend on that.
    window_ = static_cast<login_test::RecordingLoginView*>(controller_->getView());
    window_->show();
  }

  void TearDown() override {
    // The window goes first, while the gateway and stores of the base fixture still stand. The
    // list of models is shared by the whole process and is emptied for the next test.
    controller_->dispose();
    login_test::Models().clear();
    ViewModelTest::TearDown();
  }

  QWidget* Screen(const std::string& name) { return window_->getChildWidget(name); }
  void Fill(const std::string& screen, const std::string& account, const std::string& name) {
    Screen(screen)->findChild<QLineEdit*>("edit_check_account")->setText(QString::fromStdString(account));
    Screen(screen)->findChild<QLineEdit*>("edit_check_name")->setText(QString::fromStdString(name));
  }
  // The same button serves each page: it asks for the check on the first page and closes the
  // administrator page.
  void ClickNext(const std::string& screen) {
    Screen(screen)->findChild<QToolButton*>("button_select_reset_password")->click();
  }
  std::vector<VariantPtr> Switches() { return window_->Sent(login_view::kViewEventSwitchView); }
  std::vector<VariantPtr> Toasts() { return window_->Sent(base_event::kViewEventShowToast); }
  // Pumps the UI queue until the window heard one more switch or toast than `seen`.
  bool UntilWindowHears(size_t seen) {
    // `seen` has to be read before the click, or an answer that came in between would be counted
    // as already heard. With one switch and no toast seen, the wait ends when the sum reaches two,
    // whichever of the two kinds arrives; the caller has to find out which.
    return UiUntil([&] { return Switches().size() + Toasts().size() > seen; });
  }
  size_t Heard() { return Switches().size() + Toasts().size(); }
  void SwitchTo(Variant::Map record) {
    window_->notify(login_view::kViewEventSwitchView, std::make_shared<Variant>(std::move(record)));
  }

  FindPasswordViewUI* FindScreen() { return static_cast<FindPasswordViewUI*>(Screen("FindPasswordView")); }
  // The forgotten-password screen's first page answered by the gateway.
  void ToChoicePage() {
    // "reset_ui" makes the screen start on its first page whatever an earlier step left. A failed
    // ASSERT in this helper leaves the helper alone, so the calling test would still go on.
    SwitchTo(Variant::Map{{"target", Variant(1015L)}, {"reset_ui", Variant(true)}});
    Fill("FindPasswordView", "demo", kDemoName);
    ClickNext("FindPasswordView");
    ASSERT_TRUE(UiUntil([&] { return FindScreen()->step() == FindPasswordViewUI::StepSelectFindMode; }));
  }
  // Compares with the key because no text is defined for it; once the texts above gain this key,
  // the button is no longer found and null comes back.
  QToolButton* Way(const char* key) {
    for (QToolButton* button : Screen("FindPasswordView")->findChildren<QToolButton*>())
      if (button->text() == key)
        return button;
    return nullptr;
  }

  LoginViewController* controller_ = nullptr;
  login_test::RecordingLoginView* window_ = nullptr;
};

TEST_F(AccountScreensOnGatewayTest, ActivationFollowsTheAccountsActiveLevel) {
  struct Case {
    int level;
    std::string handover;  // empty: no hand-over
    std::string toast;     // empty: no toast
  };
  // Level 0 goes on to the change-password screen, 1 is refused as already activated, and 2 stands
  // for a level the check does not know. The hand-over leaves area_code and mobile empty although
  // the gateway's answer carries both.
  const Case cases[] = {
      {0, "{account:demo; area_code:; mobile:; modify_mode:BySmsValidCode; target:1017; }", ""},
      {1, "", kAlreadyActivatedText},
      {2, "", kUnknownErrorText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // Replaces the reply for this path in each round, so the same request is answered with another
    // level.
    server_->Route(kSensitivePath, gateway::Check::kGateway,
                   gateway::Reply::Json(gateway::GatewayOk("{\"areaCode\":\"86\",\"mobile\":\"138****0000\","
                                                           "\"activeLevel\":" +
                                                           std::to_string(c.level) + "}")));
    // Needed in each round: after level 0 the window stands on 1017 and the activation screen is
    // hidden.
    SwitchTo(Variant::Map{{"target", Variant(1016L)}});
    Fill("ActiveAccountView", "demo", kDemoName);
    // The window's record grows over all rounds, so each round compares with the counts taken just
    // before its click.
    const size_t switches = Switches().size();
    const size_t toasts = Toasts().size();
    ClickNext("ActiveAccountView");
    ASSERT_TRUE(UntilWindowHears(switches + toasts));
    auto* screen = static_cast<ActiveAccountViewUI*>(Screen("ActiveAccountView"));
    // Holds in both branches: a refusal never leaves the first step, and the hand-over hides the
    // screen, which returns it there.
    EXPECT_EQ(ActiveAccountViewUI::StepCheckInfo, screen->step());
    if (!c.handover.empty()) {
      ASSERT_EQ(switches + 1, Switches().size());
      EXPECT_EQ(c.handover, Switches().back()->dump());
      EXPECT_EQ(1017, window_->currentScreen());
      EXPECT_TRUE(screen->isHidden());
      EXPECT_EQ(toasts, Toasts().size());
    } else {
      ASSERT_EQ(toasts + 1, Toasts().size());
      EXPECT_EQ(c.toast, page_args::Text(Toasts().back(), "message"));
      // Preset to a value that is no toast type, so a message without a readable type can't pass
      // for 1.
      int64_t type = -1;
      EXPECT_TRUE(page_args::ReadInt(Toasts().back(), "messageType", &type, page_args::kIntegers));
      EXPECT_EQ(1, type);
      EXPECT_EQ(switches, Switches().size());
      EXPECT_EQ(1016, window_->currentScreen());
    }
  }
}

TEST_F(AccountScreensOnGatewayTest, ActivationOfAnUnknownAccountToastsTheServersReason) {
  SwitchTo(Variant::Map{{"target", Variant(1016L)}});
  Fill("ActiveAccountView", "nobody", kDemoName);
  const size_t heard = Heard();
  ClickNext("ActiveAccountView");
  ASSERT_TRUE(UntilWindowHears(heard));
  // The wait also ends on a switch, and back() on an empty list is undefined, so the toast's
  // presence is settled first.
  ASSERT_FALSE(Toasts().empty());
  EXPECT_EQ("account not found", page_args::Text(Toasts().back(), "message"));
  EXPECT_EQ(1016, window_->currentScreen());
}

TEST_F(AccountScreensOnGatewayTest, MobileWayHandsOverTheMaskedPhoneWhichThenSetsANewPassword) {
  ToChoicePage();
  const size_t heard = Heard();
  Way("pc_forgetpasswordview_via_mobile")->click();
  ASSERT_TRUE(UntilWindowHears(heard));
  ASSERT_TRUE(Toasts().empty());
  const VariantPtr handover = Switches().back();
  // The number stays masked on its way to the next screen, and the area code arrives with its plus
  // sign, unlike the "86" without one that the activation test's reply carries.
  EXPECT_EQ("{account:demo; area_code:+86; mobile:138****0000; modify_mode:BySmsValidCode; target:1017; }",
            handover->dump());
  EXPECT_EQ(1017, window_->currentScreen());

  // What the change-password screen then does with it: the reset code, and the demo code with a new password.
  const std::string account = page_args::Text(handover, "account");
  vm_test::PropertyRecorder recorder;
  auto modify = std::make_shared<ModifyPasswordViewModel>();
  recorder.Watch(modify, {"reset_password_done", "error"});
  ASSERT_TRUE(modify->actionImpl(modify_password_view_mode::kActionSendSmsValidCode,
                                 vm_test::MapOf({{"account", Variant(account)}, {"type", Variant("FIND_PASSWORD")}})));
  // The two requests are separate, so the reset is held back until the gateway has counted the
  // message; otherwise it could get there before the code was sent.
  ASSERT_TRUE(UiUntil([&] { return accounts_->sms_sent() > 0; }));
  ASSERT_TRUE(modify->actionImpl(modify_password_view_mode::kActionResetPassword,
                                 vm_test::MapOf({{"account", Variant(account)},
                                                 {"modify_mode", Variant(page_args::Text(handover, "modify_mode"))},
                                                 {"new_password", Variant(kNewPassword)},
                                                 {"sms_valid_code", Variant(vm_test::kSmsCode)}})));
  ASSERT_TRUE(UntilFired(recorder, "reset_password_done"));
  EXPECT_EQ(0u, recorder.Count("error"));
  // Read from the gateway's account, so the new password has really arrived there and is not
  // merely reported as done.
  EXPECT_EQ(kNewPassword, accounts_->password());
  EXPECT_EQ((std::vector<std::string>{"Button_clk_phone_lost"}), Clicks());
  ExpectNotLogged({kNewPassword, vm_test::kSmsCode});
}

TEST_F(AccountScreensOnGatewayTest, AdministratorWayShowsTheFirstAdministratorOnly) {
  ToChoicePage();
  Way("pc_forgetpasswordview_via_manager")->click();
  QWidget* screen = Screen("FindPasswordView");
  // The page opens before the administrator is known; the name appears with a later answer, so it
  // is the thing to wait for. Organisation and account are checked once it is there.
  ASSERT_TRUE(UiUntil([&] { return LabelWithText(screen, "管理员甲") != nullptr; }));
  EXPECT_EQ(FindPasswordViewUI::StepDoResetPassword, FindScreen()->step());
  EXPECT_EQ(FindPasswordViewUI::FindModeManager, FindScreen()->mode());
  EXPECT_NE(nullptr, LabelWithText(screen, "演示单位"));
  EXPECT_NE(nullptr, LabelWithText(screen, "demo"));
  // Of the second administrator nothing may be shown, so the label must be absent from the whole
  // screen.
  EXPECT_EQ(nullptr, LabelWithText(screen, "Admin B"));
  EXPECT_EQ((std::vector<std::string>{"Button_clk_admin_lost"}), Clicks());
  EXPECT_TRUE(Toasts().empty());

  // On this page the button closes: the hand-over carries no account and leads to the password
  // screen, 1012.
  ClickNext("FindPasswordView");
  EXPECT_EQ("{target:1012; }", Switches().back()->dump());
  EXPECT_EQ(1012, window_->currentScreen());
}

TEST_F(AccountScreensOnGatewayTest, ForgottenPasswordCheckOfAWrongNameStaysOnTheFirstPage) {
  SwitchTo(Variant::Map{{"target", Variant(1015L)}, {"reset_ui", Variant(true)}});
  // The account exists and just the name is wrong, yet the reason is the same as for an unknown
  // account.
  Fill("FindPasswordView", "demo", "Someone Else");
  const size_t heard = Heard();
  ClickNext("FindPasswordView");
  ASSERT_TRUE(UntilWindowHears(heard));
  ASSERT_FALSE(Toasts().empty());
  EXPECT_EQ("account not found", page_args::Text(Toasts().back(), "message"));
  // The refusal must leave the user where the name can be corrected, on the first page of the same
  // screen.
  EXPECT_EQ(FindPasswordViewUI::StepCheckInfo, FindScreen()->step());
  EXPECT_EQ(1015, window_->currentScreen());
}

}  // namespace
}  // namespace client_zell
