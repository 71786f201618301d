// The change-password form in its two hosts, over the real view-model at the local gateway: which confirm is
// offered, what is sent, the code countdown, the answers, cancel and close, and the restart after a change made
// in the login window.
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "vonmir_ui/ui/button_edit.h"
#include "vonmir_ui/ui/modify_password_dialog_ui.h"
#include "vonmir_ui/ui/modify_password_view.h"
#include "vonmir_ui/ui/tests/account_dialog_test_fixture.h"
#include "vonmir_ui/ui/toast.h"

namespace client_zell {
namespace account_test {
namespace {

using vm_test::Json;
using Mode = ModifyPasswordDialogUI::ModifyMode;

// Serves as the typed text, as the password the gateway must hold afterwards and as a string that
// must not reach the log.
constexpr char kNewPassword[] = "fresh-Pass-77";
constexpr char kMaskedPhone[] = "138****0000";

// Raises the timer's timeout by name, because Qt makes that signal private to QTimer. The direct
// connection runs the form's slot before this returns, so a test can read the button's text on the
// next line. The timer's own schedule is not touched.
void Fire(QTimer* timer) {
  QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

// The form's widgets, found as a user finds them: by page and name.
struct Form {
  // The cast is unchecked, so the caller must pass the widget of a change-password form. Nothing
  // is owned here: the pointers are good only as long as that widget lives.
  explicit Form(QWidget* widget) : ui(static_cast<ModifyPasswordDialogUI*>(widget)) {
    stack = ui->findChild<QStackedWidget*>();
    // The three password edits share one object name, so their order under page 0 tells them
    // apart: old, new, confirmation. value() gives a null pointer for a missing index, which
    // complete() then reports.
    const auto password_edits = stack->widget(0)->findChildren<ZVButtonEdit*>("modify_pwd_line_edit_id");
    old_edit = password_edits.value(0);
    new_edit = password_edits.value(1);
    confirm_edit = password_edits.value(2);
    confirm = ui->findChild<QToolButton*>("pwd_button_confirm");
    cancel = ui->findChild<QToolButton*>("pwd_button_cancel");
    // The same holds on page 1, where the shared name covers the new password, its confirmation
    // and, third, the code.
    const auto mobile_edits = stack->widget(1)->findChildren<QLineEdit*>("line_edit_id");
    sms_new_edit = mobile_edits.value(0);
    sms_confirm_edit = mobile_edits.value(1);
    code_edit = mobile_edits.value(2);
    sms_confirm = ui->findChild<QToolButton*>("mobile_button_confirm");
    send_code = ui->findChild<QToolButton*>("mobile_button_retrive_verification_code");
    tip = ui->findChild<QLabel*>("mobile_label_account_info");
    // Found without a name, so this relies on the countdown timer being the first QTimer below the
    // form.
    timer = ui->findChild<QTimer*>();
  }
  // Both fixtures assert this in SetUp, so a renamed or removed widget fails there and not as a
  // null pointer in the middle of a test.
  bool complete() const {
    return stack && old_edit && new_edit && confirm_edit && confirm && cancel && sms_new_edit && sms_confirm_edit &&
           code_edit && sms_confirm && send_code && tip && timer;
  }
  // The order is part of the contract: the password page's three edits, then the SMS page's new
  // password, confirmation and code. Tests compare texts() with literal lists in this order,
  // whichever page is shown.
  std::vector<QLineEdit*> edits() const {
    return {old_edit, new_edit, confirm_edit, sms_new_edit, sms_confirm_edit, code_edit};
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> all;
    for (QLineEdit* edit : edits())
      all.push_back(edit->text().toStdString());
    return all;
  }

  ModifyPasswordDialogUI* ui;
  QStackedWidget* stack = nullptr;
  ZVButtonEdit* old_edit = nullptr;
  ZVButtonEdit* new_edit = nullptr;
  ZVButtonEdit* confirm_edit = nullptr;
  QToolButton* confirm = nullptr;
  QToolButton* cancel = nullptr;
  QLineEdit* sms_new_edit = nullptr;
  QLineEdit* sms_confirm_edit = nullptr;
  QLineEdit* code_edit = nullptr;
  QToolButton* sms_confirm = nullptr;
  QToolButton* send_code = nullptr;
  QLabel* tip = nullptr;
  QTimer* timer = nullptr;
};

// Sends real key events, so whatever input filter the field has applies as it does for a user;
// setText would go round a validator. An empty text just leaves the field cleared.
void Type(QLineEdit* edit, const std::string& text) {
  edit->clear();
  QTest::keyClicks(edit, QString::fromStdString(text));
}

// The form hosted by the login window. Tests open it through the window's switch event, so the
// window's own handling of the record is exercised too.
class ModifyPasswordScreenTest : public AccountDialogTest {
 protected:
  void SetUp() override {
    AccountDialogTest::SetUp();
    OpenLoginWindow();
    form_ = std::make_unique<Form>(window_->getChildWidget("ModifyPasswordView"));
    ASSERT_TRUE(form_->complete());
  }

  // The account is always "demo", so a later switch also replaces an account that a test set on
  // the form directly.
  void SwitchHere(const std::string& mode, const std::string& area = "", const std::string& mobile = "") {
    Variant::Map record{{"target", Variant(static_cast<long>(login_view::kViewTypeModifyPassword))},
                        {"account", Variant("demo")},
                        {"modify_mode", Variant(mode)}};
    // Area and number travel only with the SMS mode. For another mode both arguments are ignored
    // and the record lacks the two keys.
    if (mode == "BySmsValidCode") {
      record["area_code"] = Variant(area);
      record["mobile"] = Variant(mobile);
    }
    window_->notify(login_view::kViewEventSwitchView, std::make_shared<Variant>(std::move(record)));
  }

  // The view-model made last; a further create() on the view adds another behind it. At least one
  // must exist.
  WatchedModifyViewModel& model() { return *ModifyModels().back(); }
  // The toast the login window shows: its text while visible, else empty.
  std::string LoginToast() {
    // isVisible() is also false while a parent is hidden, so a toast in a hidden login window
    // reads as empty.
    ToastUI* toast = static_cast<LoginViewUI*>(window_->getWidget())->toast();
    if (!toast->isVisible())
      return "";
    QLabel* label = toast->findChild<QLabel*>();
    return label ? label->text().toStdString() : "";
  }

  std::unique_ptr<Form> form_;
};

// The button asks only that each field holds something. "a", "b", "c" enables it although the new
// password and its confirmation differ, because that comparison waits for the click. A single
// space counts as filled.
TEST_F(ModifyPasswordScreenTest, ConfirmNeedsEveryFieldOfTheShownPageAlsoRightAfterASwitch) {
  struct Case {
    const char* mode;
    const char* first;  // old password, or the SMS page's new password
    const char* second;
    const char* third;  // confirmation, or the code
    bool enabled;
  };
  const Case cases[] = {
      {"ByOldPassword", "a", "b", "c", true},  {"ByOldPassword", "", "b", "b", false},
      {"ByOldPassword", "a", "", "b", false},  {"ByOldPassword", "a", "b", "", false},
      {"ByOldPassword", " ", " ", " ", true},  {"BySmsValidCode", "a", "b", "1", true},
      {"BySmsValidCode", "", "b", "1", false}, {"BySmsValidCode", "a", "", "1", false},
      {"BySmsValidCode", "a", "b", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " [" + c.first + "|" + c.second + "|" + c.third + "]");
    SwitchHere(c.mode, "86", kMaskedPhone);
    const bool sms = std::string(c.mode) == "BySmsValidCode";
    Type(sms ? form_->sms_new_edit : form_->old_edit, c.first);
    Type(sms ? form_->sms_confirm_edit : form_->new_edit, c.second);
    Type(sms ? form_->code_edit : form_->confirm_edit, c.third);
    EXPECT_EQ(c.enabled, (sms ? form_->sms_confirm : form_->confirm)->isEnabled());
    // CloseWindow empties both pages, so the next row does not start with text left from this one.
    form_->ui->CloseWindow();
  }

  // Filled on one page, empty on the other: the page shown after the switch judges its own fields.
  SwitchHere("ByOldPassword");
  Type(form_->old_edit, "a");
  Type(form_->new_edit, "b");
  Type(form_->confirm_edit, "b");
  ASSERT_TRUE(form_->confirm->isEnabled());
  SwitchHere("BySmsValidCode", "86", kMaskedPhone);
  EXPECT_EQ(1, form_->stack->currentIndex());
  EXPECT_FALSE(form_->sms_confirm->isEnabled());
  Type(form_->sms_new_edit, "x");
  Type(form_->sms_confirm_edit, "x");
  Type(form_->code_edit, "1");
  ASSERT_TRUE(form_->sms_confirm->isEnabled());
  // Emptied while its page is hidden. The confirm was enabled when the page was last shown, so the
  // switch back has to judge the fields again.
  form_->old_edit->clear();
  SwitchHere("ByOldPassword");
  EXPECT_FALSE(form_->confirm->isEnabled());
}

// "Abc" against "abc" is a mismatch, found in the form itself before the view-model is asked for
// anything.
TEST_F(ModifyPasswordScreenTest, MismatchIsCaseSensitiveAndSendsNothing) {
  struct Case {
    const char* mode;
    bool main_window;
    bool toast_over_main;
  };
  // The SMS page belongs to the login window's flows: its toast stays there.
  const Case cases[] = {
      {"ByOldPassword", false, false},
      {"ByOldPassword", true, true},
      {"BySmsValidCode", false, false},
      {"BySmsValidCode", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.main_window ? " with main window" : ""));
    // Set in each row, since the presence of a main window decides where the password page's toast
    // goes. The last row expects an empty toast list although the second row filled one, so it
    // relies on the removal in between.
    if (c.main_window)
      ShowMainWindow();
    else
      RemoveMainWindow();
    SwitchHere(c.mode, "86", kMaskedPhone);
    const bool sms = std::string(c.mode) == "BySmsValidCode";
    Type(sms ? form_->sms_new_edit : form_->old_edit, sms ? "Abc" : "old");
    Type(sms ? form_->sms_confirm_edit : form_->new_edit, sms ? "abc" : "Abc");
    Type(sms ? form_->code_edit : form_->confirm_edit, sms ? "1" : "abc");
    (sms ? form_->sms_confirm : form_->confirm)->click();

    // The main view records the toast as JSON; messageType is 1 for a refusal and 0 for the
    // success message.
    const std::string error_toast = std::string("{\"message\":\"") + kDifferentText + "\",\"messageType\":1}";
    if (c.toast_over_main) {
      ASSERT_EQ(1u, mainView()->toasts.size());
      EXPECT_EQ(error_toast, mainView()->toasts[0]);
      EXPECT_EQ("", LoginToast());
    } else {
      EXPECT_EQ(kDifferentText, LoginToast());
      if (c.main_window) {
        EXPECT_TRUE(mainView()->toasts.empty());
      }
    }
    // Nothing left the form, and what was typed stays.
    EXPECT_TRUE(model().actions.empty());
    EXPECT_EQ(sms ? "Abc" : "old", (sms ? form_->sms_new_edit : form_->old_edit)->text().toStdString());
    // Without this the next row could read the old message, and the row whose toast goes over the
    // main window expects none here.
    static_cast<LoginViewUI*>(window_->getWidget())->hideToast();
  }
  // Gives a request that is still under way time to reach the gateway before the list is checked.
  Settle();
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(ModifyPasswordScreenTest, CodeTipCarriesAreaNumberAndLengthAtEveryPlace) {
  struct Case {
    const char* area;
    const char* mobile;
    const char* tip;
  };
  const Case cases[] = {
      {"86", kMaskedPhone, "验证码已发送至+86 138****0000，请输入6位验证码（138****0000）"},
      // As the account lookup hands it over, with its own "+": put in unchanged.
      {"+86", kMaskedPhone, "验证码已发送至++86 138****0000，请输入6位验证码（138****0000）"},
      // As the activation hands over.
      {"", "", "验证码已发送至+ ，请输入6位验证码（）"},
      // Shown as given, markup too.
      {"<b>1</b>", "{{value1}}", "验证码已发送至+<b>1</b> {{value1}}，请输入6位验证码（{{value1}}）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip);
    SwitchHere("BySmsValidCode", c.area, c.mobile);
    EXPECT_EQ(c.tip, form_->tip->text().toStdString());
    // text() returns the source string whatever the format, so the comparison above cannot tell
    // whether "<b>1</b>" is rendered as bold. Only the plain format makes the label show the
    // characters themselves.
    EXPECT_EQ(Qt::PlainText, form_->tip->textFormat());
  }
}

// Only SetMobile writes the tip: a send, taken or refused, leaves it as it was.
TEST_F(ModifyPasswordScreenTest, TheTipStaysAsSetWhenACodeIsSent) {
  const std::string tip = "验证码已发送至+86 138****0000，请输入6位验证码（138****0000）";
  SwitchHere("BySmsValidCode", "86", kMaskedPhone);
  // The gateway knows no such account, so this send is refused and the toast tells when the answer
  // has arrived.
  form_->ui->SetAccount("nobody");
  form_->send_code->click();
  ASSERT_TRUE(Until([this] { return !LoginToast().empty(); }));
  EXPECT_EQ(tip, form_->tip->text().toStdString());

  // Brings the account back to "demo" for the send that is to be taken.
  SwitchHere("BySmsValidCode", "86", kMaskedPhone);
  // A refused send leaves the count running and the button disabled, and click() does nothing on a
  // disabled button. The second send needs the button back first.
  form_->ui->verifySmsCodeDone(nullptr, nullptr);
  const int sms_before = accounts_->sms_sent();
  form_->send_code->click();
  ASSERT_TRUE(Until([&] { return accounts_->sms_sent() > sms_before; }));
  // The count rises when the gateway takes the request; the answer still has to travel back to the
  // form, and that is when a rewritten tip would show.
  Settle();
  EXPECT_EQ(tip, form_->tip->text().toStdString());
}

TEST_F(ModifyPasswordScreenTest, CodeFieldTakesAnyNumberOfDigitsAndOnlyTheSmsPageRefusesInputMethods) {
  SwitchHere("BySmsValidCode", "86", kMaskedPhone);
  // The letter, the hyphen and the space are each dropped while the digits around them stay, so
  // the result is "1234" and not just "12".
  QTest::keyClicks(form_->code_edit, "12a-3 4");
  EXPECT_EQ("1234", form_->code_edit->text().toStdString());
  // Forty digits go in although the tip speaks of six: the field sets no length limit.
  const std::string many(40, '7');
  Type(form_->code_edit, many);
  EXPECT_EQ(many, form_->code_edit->text().toStdString());

  for (QLineEdit* edit : {form_->sms_new_edit, form_->sms_confirm_edit, form_->code_edit})
    EXPECT_FALSE(edit->testAttribute(Qt::WA_InputMethodEnabled));
  // The password page keeps the platform's choice: masked edits refuse input methods, shown ones take them.
  ZVButtonEdit reference(nullptr);
  // Compared with a bare edit in the same state and not with a fixed value, since the expected
  // value depends on the platform.
  for (bool open : {false, true}) {
    reference.setEyeOpen(open);
    form_->old_edit->setEyeOpen(open);
    EXPECT_EQ(reference.testAttribute(Qt::WA_InputMethodEnabled),
              form_->old_edit->testAttribute(Qt::WA_InputMethodEnabled));
  }
  // Every password edit starts masked.
  Form fresh(window_->getChildWidget("ModifyPasswordView"));
  // The old-password edit is left out because the loop above ended with its eye open.
  for (QLineEdit* edit :
       std::vector<QLineEdit*>{fresh.new_edit, fresh.confirm_edit, fresh.sms_new_edit, fresh.sms_confirm_edit})
    EXPECT_EQ(QLineEdit::Password, edit->echoMode());
}

// The click starts the timer but leaves the text alone. Tick n then shows 61 - n seconds: the
// first shows 60s, the sixtieth 1s, and the sixty-first enables the button again. After the click
// nothing here waits on the event loop, so only Fire moves the count.
TEST_F(ModifyPasswordScreenTest, CountdownShowsSixtyAfterOneTickAndEndsAtTheSixtyFirst) {
  SwitchHere("BySmsValidCode", "86", kMaskedPhone);
  form_->send_code->click();
  EXPECT_FALSE(form_->send_code->isEnabled());
  EXPECT_EQ(kRetrieveText, form_->send_code->text().toStdString());
  EXPECT_TRUE(form_->timer->isActive());
  EXPECT_EQ(1000, form_->timer->interval());
  ASSERT_EQ(1u, model().actions.size());
  EXPECT_EQ(modify_password_view_mode::kActionSendSmsValidCode, model().actions[0].first);
  EXPECT_EQ("{\"account\":\"demo\",\"type\":\"FIND_PASSWORD\"}", model().actions[0].second);

  Fire(form_->timer);
  EXPECT_EQ("60s", form_->send_code->text().toStdString());
  for (int tick = 2; tick <= 60; ++tick)
    Fire(form_->timer);
  EXPECT_EQ("1s", form_->send_code->text().toStdString());
  EXPECT_FALSE(form_->send_code->isEnabled());
  Fire(form_->timer);
  EXPECT_TRUE(form_->send_code->isEnabled());
  EXPECT_EQ(kRetrieveText, form_->send_code->text().toStdString());
  EXPECT_FALSE(form_->timer->isActive());

  // A second click starts the count afresh.
  form_->send_code->click();
  Fire(form_->timer);
  EXPECT_EQ("60s", form_->send_code->text().toStdString());
}

TEST_F(ModifyPasswordScreenTest, ServerRefusalMidCountShowsTheReasonAndTheCountRunsOn) {
  SwitchHere("BySmsValidCode", "86", kMaskedPhone);
  form_->ui->SetAccount("nobody");
  form_->send_code->click();
  // The first tick shows 60s, so the one tick after the refusal must show 59s. A refusal that
  // stopped or restarted the count would show something else.
  Fire(form_->timer);
  {
    // Only the test's ticks count: the real one-second timer would tick too while a loaded machine answers.
    QSignalBlocker only_the_tests_ticks(form_->timer);
    ASSERT_TRUE(Until([this] { return !LoginToast().empty(); }));
  }
  EXPECT_EQ("account not found", LoginToast());
  EXPECT_TRUE(form_->timer->isActive());
  EXPECT_FALSE(form_->send_code->isEnabled());
  // Has to come after the blocker's scope: blocked signals would swallow this tick as well.
  Fire(form_->timer);
  EXPECT_EQ("59s", form_->send_code->text().toStdString());
}

TEST_F(ModifyPasswordScreenTest, LoginWindowCancelKeepsWhatWasTypedAndCloseClearsIt) {
  SwitchHere("BySmsValidCode", "86", kMaskedPhone);
  Type(form_->sms_new_edit, "n1");
  Type(form_->sms_confirm_edit, "n2");
  Type(form_->code_edit, "55");
  form_->send_code->click();
  Fire(form_->timer);
  // Leaves the SMS page with its count running, so the cancel below is pressed with text on both
  // pages.
  SwitchHere("ByOldPassword");
  Type(form_->old_edit, "o");
  Type(form_->new_edit, "p");
  // Opened on purpose: the return to the screen must keep the text but mask it again.
  form_->new_edit->setEyeOpen(true);
  form_->cancel->click();

  EXPECT_EQ(login_view::kViewTypeLogin, window_->currentScreen());
  EXPECT_TRUE(form_->ui->isHidden());
  EXPECT_TRUE(model().actions.size() == 1u) << "only the code request";
  // Back on the screen later: the texts and the count are still there.
  SwitchHere("unknown");
  EXPECT_FALSE(form_->ui->isHidden());
  EXPECT_EQ((std::vector<std::string>{"o", "p", "", "n1", "n2", "55"}), form_->texts());
  EXPECT_EQ(QLineEdit::Password, form_->new_edit->echoMode());
  EXPECT_TRUE(form_->timer->isActive());
  EXPECT_FALSE(form_->send_code->isEnabled());

  // The contrast to cancel: closing empties both pages, stops the timer and gives the button its
  // first text back.
  form_->ui->CloseWindow();
  EXPECT_TRUE(form_->ui->isHidden());
  EXPECT_EQ(std::vector<std::string>(6, ""), form_->texts());
  EXPECT_FALSE(form_->timer->isActive());
  EXPECT_TRUE(form_->send_code->isEnabled());
  EXPECT_EQ(kRetrieveText, form_->send_code->text().toStdString());
}

TEST_F(ModifyPasswordScreenTest, ChangeInTheLoginWindowReturnsToThePasswordScreenThenRestarts) {
  // Read before the change, because afterwards the gateway reports the new password. It is needed
  // for the log check at the end.
  const std::string old_password = accounts_->password();
  SwitchHere("BySmsValidCode", "86", kMaskedPhone);
  const int sms_before = accounts_->sms_sent();
  form_->send_code->click();
  // The reset is typed only after the gateway has counted the code request, so the two cannot
  // overtake each other.
  ASSERT_TRUE(Until([&] { return accounts_->sms_sent() > sms_before; }));
  Type(form_->sms_new_edit, kNewPassword);
  Type(form_->sms_confirm_edit, kNewPassword);
  Type(form_->code_edit, kResetCode);

  // The last things the user sees before the process goes.
  int64_t screen_at_start = 0;
  std::string toast_at_start;
  // Runs when the new process is started, which is before the kill, so the screen and the toast
  // are caught while the user could still see them.
  seam_.on_start = [&] {
    screen_at_start = window_->currentScreen();
    toast_at_start = LoginToast();
  };
  form_->sms_confirm->click();
  ASSERT_TRUE(Until([this] { return !seam_.events.empty(); }));

  ASSERT_EQ(2u, model().actions.size());
  EXPECT_EQ(modify_password_view_mode::kActionResetPassword, model().actions[1].first);
  // The whole record is compared: the SMS mode sends the code in place of an old password, and the
  // confirmation stays in the form.
  EXPECT_EQ(std::string("{\"account\":\"demo\",\"modify_mode\":\"BySmsValidCode\",\"new_password\":\"") + kNewPassword +
                "\",\"sms_valid_code\":\"" + kResetCode + "\"}",
            model().actions[1].second);
  EXPECT_EQ(kNewPassword, accounts_->password());
  // The order matters: the successor has to be started while this process still lives, since
  // nothing runs after the kill.
  EXPECT_EQ((std::vector<std::string>{"start", "kill"}), seam_.events);
  EXPECT_EQ((std::vector<std::string>{seam_.path, "--type=cleaner", "--restart"}), seam_.started.at(0));
  EXPECT_EQ(login_view::kViewTypeLogin, screen_at_start);
  EXPECT_EQ(kSuccessText, toast_at_start);
  EXPECT_EQ(std::vector<std::string>(6, ""), form_->texts());
  EXPECT_TRUE(form_->send_code->isEnabled());
  EXPECT_FALSE(form_->timer->isActive());
  ExpectNotLogged({old_password, kNewPassword, kResetCode});
}

TEST_F(ModifyPasswordScreenTest, UnreadableExecutablePathStillEndsTheProcess) {
  seam_.path.clear();
  SwitchHere("ByOldPassword");
  // Two null arguments count as a successful change. With an empty path there is nothing to start,
  // so "kill" is the only event.
  form_->ui->resetPasswordDone(nullptr, nullptr);
  EXPECT_EQ((std::vector<std::string>{"kill"}), seam_.events);
}

TEST_F(ModifyPasswordScreenTest, ChangeUnderAMainWindowHidesAndToastsThereWithoutRestart) {
  const std::string old_password = accounts_->password();
  ShowMainWindow();
  SwitchHere("ByOldPassword");
  Type(form_->old_edit, old_password);
  Type(form_->new_edit, kNewPassword);
  Type(form_->confirm_edit, kNewPassword);
  form_->confirm->click();
  ASSERT_TRUE(Until([this] { return !mainView()->toasts.empty(); }));

  ASSERT_EQ(1u, model().actions.size());
  EXPECT_EQ(std::string("{\"account\":\"demo\",\"modify_mode\":\"ByOldPassword\",\"new_password\":\"") + kNewPassword +
                "\",\"old_password\":\"" + old_password + "\"}",
            model().actions[0].second);
  EXPECT_EQ(kNewPassword, accounts_->password());
  EXPECT_EQ(std::string("{\"message\":\"") + kSuccessText + "\",\"messageType\":0}", mainView()->toasts[0]);
  EXPECT_TRUE(form_->ui->isHidden());
  EXPECT_EQ(std::vector<std::string>(6, ""), form_->texts());
  EXPECT_TRUE(seam_.events.empty());
  // With a main window the form only hides itself; the login window is not sent back to its first
  // screen as it is without one.
  EXPECT_EQ(login_view::kViewTypeModifyPassword, window_->currentScreen());

  // A refusal goes over the main window too.
  Type(form_->old_edit, "wrong-old");
  Type(form_->new_edit, "x");
  Type(form_->confirm_edit, "x");
  // The form has been hidden since the success. click() asks whether the button is enabled, not
  // whether it is visible, so the request still goes out.
  form_->confirm->click();
  // The success toast is already at index 0, so the refusal is the second one.
  ASSERT_TRUE(Until([this] { return mainView()->toasts.size() > 1; }));
  EXPECT_EQ("{\"message\":\"invalid old password\",\"messageType\":1}", mainView()->toasts[1]);
  ExpectNotLogged({old_password, kNewPassword, "wrong-old"});
}

TEST_F(ModifyPasswordScreenTest, LastModeIsSharedAndAnUnknownModeKeepsItAndTheNumber) {
  struct Step {
    const char* mode;
    const char* mobile;
    int page;
    const char* number_in_tip;
  };
  const Step steps[] = {
      {"BySmsValidCode", "111", 1, "111"}, {"Other", "222", 1, "111"},
      {"ByOldPassword", "333", 0, "111"},  {"", "444", 0, "111"},
      {"BySmsValidCode", "555", 1, "555"},
  };
  // "Other" stays on page 1 after the SMS mode, and the empty mode stays on page 0 after the
  // old-password one. The number 111 remains in the tip until the next SMS opening brings 555.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.mode);
    SwitchHere(step.mode, "86", step.mobile);
    EXPECT_EQ(step.page, form_->stack->currentIndex());
    EXPECT_NE(std::string::npos, form_->tip->text().toStdString().find(step.number_in_tip));
    EXPECT_EQ(QSize(360, 395), form_->ui->size());
  }
  // Another instance starts from the mode named last.
  auto other = std::make_shared<ModifyPasswordView>();
  other->create(nullptr);
  Form other_form(other->getWidget());
  // The last step named the SMS mode, so the unknown "x" must give page 1 here. A mode kept per
  // instance would give page 0 in this new one.
  other->show(std::make_shared<Variant>(Variant::Map{{"account", Variant("demo")}, {"modify_mode", Variant("x")}}));
  EXPECT_EQ(1, other_form.stack->currentIndex());
  other->dispose();
}

// The form is put on the SMS page directly, which leaves the view's remembered mode unset. Page 0
// after show() can therefore only come from the view's own default; the child reports it as exit
// code 0.
TEST_F(ModifyPasswordScreenTest, UnknownModeBeforeAnyKnownOneIsTheOldPasswordPage) {
  // This style runs the test binary anew for the child. The fast style only forks, and the child
  // would inherit the mode that earlier tests left behind.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A process of its own: the remembered mode starts there unset.
  EXPECT_EXIT(
      {
        ModifyPasswordView* view = static_cast<ModifyPasswordView*>(window_->getChild("ModifyPasswordView"));
        form_->ui->SetModifyMode(ModifyPasswordDialogUI::ModifyModeMobile);
        view->show(std::make_shared<Variant>(Variant::Map{{"modify_mode", Variant("x")}}));
        const bool old_password_page = form_->stack->currentIndex() == 0;
        // The fresh process made the fixture's folders of its own, and never reaches the tear-down.
        TearDown();
        _exit(old_password_page ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(ModifyPasswordScreenTest, SecondCreateMakesAnotherViewModelButNoSecondForm) {
  View* view = window_->getChild("ModifyPasswordView");
  ASSERT_EQ(1u, ModifyModels().size());
  QWidget* before = view->getBaseWidgetQt()->getWidget();
  view->create(nullptr);
  EXPECT_EQ(before, view->getBaseWidgetQt()->getWidget());
  EXPECT_EQ(2u, ModifyModels().size());
  EXPECT_EQ(nullptr, view->getChild("x"));
  EXPECT_EQ(window_->getChildContainer("Content"), view->getBaseWidgetQt()->getContainer());
  EXPECT_EQ(QPoint(-5, -5), before->pos());
  // The mask takes out the window type bits, so the frameless hint must be the one flag left. That
  // the form is embedded and no window of its own is checked on the next line.
  EXPECT_EQ(Qt::FramelessWindowHint, before->windowFlags() & ~Qt::WindowType_Mask);
  EXPECT_FALSE(before->isWindow());
}

// The form in its own dialog over the main window. The main window comes first because the
// dialog's form takes its widget as parent.
class ModifyPasswordDialogTest : public AccountDialogTest {
 protected:
  void SetUp() override {
    AccountDialogTest::SetUp();
    ShowMainWindow();
    dialog_ = ModifyPasswordDialog::Make();
    form_ = std::make_unique<Form>(dialog_->getWidget());
    ASSERT_TRUE(form_->complete());
  }
  // The dialog goes before the base class clears up, while the main window that is the parent of
  // its form still stands.
  void TearDown() override {
    dialog_->dispose();
    dialog_.reset();
    AccountDialogTest::TearDown();
  }

  // Finds the button by its tooltip, compared with the bare text key, among the tool buttons of
  // the title frame. Gives null if none matches.
  QToolButton* CloseButton() {
    for (QToolButton* button : form_->ui->findChild<QWidget*>("frame_title")->findChildren<QToolButton*>())
      if (button->toolTip() == "pc_window_button_close_tooltip")
        return button;
    return nullptr;
  }

  std::shared_ptr<ModifyPasswordDialog> dialog_;
  std::unique_ptr<Form> form_;
};

TEST_F(ModifyPasswordDialogTest, OpeningsAlwaysShowTheOldPasswordPageAndNeverCallBack) {
  EXPECT_EQ(mainView()->getWidget(), form_->ui->parentWidget());
  int called = 0;
  const AlertCallback done = [&called](VariantPtr) { ++called; };

  // Put on the SMS page first; otherwise page 0 after the opening would prove nothing. The loop
  // below does the same before each opening.
  dialog_->SetModifyMode(ModifyPasswordDialogUI::ModifyModeMobile);
  ASSERT_EQ(1, form_->stack->currentIndex());
  dialog_->doModal(std::make_shared<Variant>(Variant::Map{{"account", Variant("demo")}}), done);
  EXPECT_EQ(0, form_->stack->currentIndex());
  EXPECT_EQ(Qt::ApplicationModal, form_->ui->windowModality());
  EXPECT_TRUE(form_->ui->isVisible());
  EXPECT_EQ(QSize(360, 438), form_->ui->size());
  EXPECT_EQ("demo", form_->ui->account().toStdString());

  struct Case {
    VariantPtr value;
    const char* account;
  };
  // The rows build on each other: no value, an account that is not a string and a value that is
  // not a map each keep the earlier "demo". Only the last row replaces it.
  const Case cases[] = {
      {nullptr, "demo"},
      {std::make_shared<Variant>(Variant::Map{{"account", Variant(7L)}}), "demo"},
      {std::make_shared<Variant>("other"), "demo"},
      {std::make_shared<Variant>(Variant::Map{{"account", Variant("second")}}), "second"},
  };
  for (const Case& c : cases) {
    dialog_->SetModifyMode(ModifyPasswordDialogUI::ModifyModeMobile);
    dialog_->showDialog(c.value, done);
    EXPECT_EQ(0, form_->stack->currentIndex());
    // The same dialog was application-modal after doModal, so showDialog has to take that back.
    EXPECT_EQ(Qt::NonModal, form_->ui->windowModality());
    EXPECT_EQ(c.account, form_->ui->account().toStdString());
  }
  // A callback that was queued and not called at once would arrive here, before the count is
  // checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(0, called);
}

// Here cancel empties the fields just as the close button does, while in the login window cancel
// keeps them.
TEST_F(ModifyPasswordDialogTest, CancelAndTheCloseButtonClearAndHide) {
  for (const char* way : {"cancel", "close"}) {
    SCOPED_TRACE(way);
    dialog_->doModal(std::make_shared<Variant>(Variant::Map{{"account", Variant("demo")}}), nullptr);
    Type(form_->old_edit, "o");
    Type(form_->new_edit, "n");
    if (std::string(way) == "cancel")
      form_->cancel->click();
    else
      CloseButton()->click();
    EXPECT_TRUE(form_->ui->isHidden());
    EXPECT_EQ(std::vector<std::string>(6, ""), form_->texts());
  }
  // Neither way of leaving sends anything, although fields were filled both times.
  EXPECT_TRUE(ModifyModels().back()->actions.empty());
}

}  // namespace
}  // namespace account_test
}  // namespace client_zell
