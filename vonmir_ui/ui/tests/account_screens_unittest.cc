// The forgotten-password and activation screens inside the login window, over recording view-models: what
// they send, how they walk their steps on each answer, and the switches and toasts the window receives.
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/active_account_view.h"
#include "vonmir_ui/ui/find_password_view.h"
#include "vonmir_ui/ui/tests/login_window_test_fixture.h"

namespace client_zell {
namespace login_test {
namespace {

using Names = std::vector<std::string>;

constexpr char kAlreadyActivatedText[] = "账号已激活";
constexpr char kAgreeText[] = "激活即同意";

// The fallback keeps a missing key apart from one that holds an empty text.
std::string Str(const VariantPtr& record, const std::string& key) {
  return page_args::Text(record, key, "<none>");
}

// Gives -1 when "target" is missing or not an integer, which no screen id equals, so a malformed
// record fails the comparison.
int64_t Target(const VariantPtr& record) {
  int64_t target = 0;
  return page_args::ReadInt(record, "target", &target, page_args::kIntegers) ? target : -1;
}

// Returns the first match or null. Don't search for an empty text: a button without the property
// reads as empty there and would match.
QToolButton* ButtonWithText(QWidget* screen, const QString& text) {
  // Buttons of a crowded row may show an elided text and keep the whole one.
  for (QToolButton* button : screen->findChildren<QToolButton*>())
    if (button->text() == text || button->property("login_full_text").toString() == text)
      return button;
  return nullptr;
}

// Looks through hidden pages as well, since findChildren ignores visibility; a hit does not prove
// that the label can be seen.
QLabel* LabelWithText(QWidget* screen, const QString& text) {
  for (QLabel* label : screen->findChildren<QLabel*>())
    if (label->text() == text)
      return label;
  return nullptr;
}

class AccountScreensTest : public LoginWindowTest {
 protected:
  void SetUp() override {
    LoginWindowTest::SetUp();
    // The added members begin with a comma because they continue the JSON members that PolicyLinks
    // returns. The window is rebuilt afterwards so that its screens are made with these texts.
    WriteTexts(PolicyLinks("https://example.com/privacy", "https://example.com/service") +
               ",\"pc_activateview_accountcheck_alread_activated\":\"" + kAlreadyActivatedText +
               "\",\"pc_loginview_policy_active_agree\":\"" + kAgreeText + "\"");
    Rebuild();
    window_->show();
  }

  QLineEdit* Edit(const std::string& screen, const char* name) { return Screen(screen)->findChild<QLineEdit*>(name); }
  QToolButton* Next(const std::string& screen) {
    return Screen(screen)->findChild<QToolButton*>("button_select_reset_password");
  }
  // setText replaces the whole content, so a second call leaves nothing of the first; the Next
  // button follows the two fields at once.
  void Fill(const std::string& screen, const QString& account, const QString& name) {
    Edit(screen, "edit_check_account")->setText(account);
    Edit(screen, "edit_check_name")->setText(name);
  }
  std::vector<VariantPtr> Switches() { return recorded().Sent(login_view::kViewEventSwitchView); }
  std::vector<VariantPtr> Toasts() { return recorded().Sent(base_event::kViewEventShowToast); }
  // Null while nothing has been recorded, so a test that goes on to use the record must be sure
  // there is one.
  VariantPtr LastSwitch() { return Switches().empty() ? nullptr : Switches().back(); }
  VariantPtr LastToast() { return Toasts().empty() ? nullptr : Toasts().back(); }
  int64_t LastToastType() {
    // Stays -1 if the toast has no readable type, so that can't be mistaken for 0 or 1.
    int64_t type = -1;
    page_args::ReadInt(LastToast(), "messageType", &type, page_args::kIntegers);
    return type;
  }
};

// Both screens share the first page's rule and request.
TEST_F(AccountScreensTest, NextNeedsBothFieldsSpacesCountAndTextsGoAsTyped) {
  struct Screen {
    long id;
    const char* name;
    const char* model;
    int check_action;
  };
  const Screen screens[] = {{1015, "FindPasswordView", "FindPasswordViewModel", 1004},
                            {1016, "ActiveAccountView", "ActiveAccountViewModel", 1004}};
  struct Case {
    QString account;
    QString name;
    bool enabled;
  };
  // Enabled means both fields are non-empty, with no trimming: a single space in each is enough.
  // The last row has to stay last, because its texts remain in the fields and are what the click
  // below sends.
  const Case cases[] = {
      {"", "", false}, {"demo", "", false}, {"", "张三", false}, {" ", " ", true}, {" demo ", "张 三", true},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    Switch(Variant::Map{{"target", Variant(screen.id)}, {"reset_ui", Variant(true)}});
    for (const Case& c : cases) {
      SCOPED_TRACE((c.account + "|" + c.name).toStdString());
      Fill(screen.name, c.account, c.name);
      EXPECT_EQ(c.enabled, Next(screen.name)->isEnabled());
    }
    Next(screen.name)->click();
    const auto sent = Model(screen.model).Sent(screen.check_action);
    // One click, one request, and the spaces inside and around the texts are still there. The size
    // check then rules out any member besides the two fields.
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(" demo ", Str(sent[0], "account"));
    EXPECT_EQ("张 三", Str(sent[0], "name"));
    EXPECT_EQ(2u, sent[0]->asMap().size());
    // Nothing moves before the answer.
    EXPECT_EQ(screen.id, window_->currentScreen());
  }
}

// Activation.
class ActivationScreenTest : public AccountScreensTest {
 protected:
  void SetUp() override {
    AccountScreensTest::SetUp();
    Switch(1016);
    screen_ = ScreenUi<ActiveAccountViewUI>("ActiveAccountView");
    // The trailing space in the account is there to be followed: it has to turn up unchanged in
    // the hand-over and in the field after a return.
    Fill("ActiveAccountView", "demo ", "Demo 用户");
  }
  RecordingViewModel& model() { return Model("ActiveAccountViewModel"); }

  // Belongs to the window as SetUp left it. A test that calls Rebuild() has to look the screen up
  // again instead of using this pointer.
  ActiveAccountViewUI* screen_ = nullptr;
};

TEST_F(ActivationScreenTest, GoNextHandsOverInSmsModeAndTheHideReturnsToTheFirstStep) {
  const size_t before = Switches().size();
  // The answer is delivered by a direct call and handled within it, so the checks follow without a
  // wait.
  model().Answer("check_info_done", Variant::Map{{"result", Variant(true)}, {"reason", Variant("goNext")}});
  ASSERT_EQ(before + 1, Switches().size());
  const VariantPtr handover = LastSwitch();
  EXPECT_EQ(1017, Target(handover));
  // The whole record is compared: the account goes over with its space, while area code and phone
  // stay empty, as activation has not asked for them.
  EXPECT_EQ("{account:demo ; area_code:; mobile:; modify_mode:BySmsValidCode; target:1017; }", handover->dump());
  EXPECT_EQ(1017, window_->currentScreen());
  EXPECT_TRUE(screen_->isHidden());
  // Handing over hides the screen, and hiding puts it back to the first step; the
  // forgotten-password screen differs and keeps its step when hidden.
  EXPECT_EQ(ActiveAccountViewUI::StepCheckInfo, screen_->step());
  EXPECT_TRUE(Toasts().empty());
  // Back on the screen: the first step's texts, the fields as they were.
  Switch(1016);
  EXPECT_TRUE(LabelWithText(screen_, "pc_activateview_activate_account"));
  EXPECT_EQ("demo ", Edit("ActiveAccountView", "edit_check_account")->text());
}

TEST_F(ActivationScreenTest, AnswersOtherThanGoNextStayAndToastByKind) {
  struct Case {
    const char* property;
    bool result;
    const char* reason;
    int64_t toast_type;  // -1: no toast
    std::string message;
  };
  // The reason is compared exactly, so "goNEXT" does not advance, and an accepted answer with an
  // unknown reason is passed over silently. For a refusal the key is looked up: the first one has
  // a text in this set-up, the second has none and is shown as the key.
  const Case cases[] = {
      {"check_info_done", true, "goNEXT", -1, ""},
      {"check_info_done", true, "", -1, ""},
      // A refusal's reason is a text key.
      {"check_info_done", false, "pc_activateview_accountcheck_alread_activated", 1, kAlreadyActivatedText},
      {"check_info_done", false, "pc_activateview_accountcheck_unknownerror", 1,
       "pc_activateview_accountcheck_unknownerror"},
      // A failure's reason is shown as it came, even when it looks like a key.
      {"error", false, "pc_activateview_accountcheck_alread_activated", 1,
       "pc_activateview_accountcheck_alread_activated"},
      {"error", true, "success", 0, "success"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " " + c.reason);
    const size_t toasts = Toasts().size();
    model().Answer(c.property, Variant::Map{{"result", Variant(c.result)}, {"reason", Variant(c.reason)}});
    // The one switch that may be on record is the set-up's own to 1016; a hand-over would show as
    // 1017.
    EXPECT_TRUE(Switches().empty() || Target(LastSwitch()) == 1016);
    EXPECT_EQ(1016, window_->currentScreen());
    EXPECT_EQ(ActiveAccountViewUI::StepCheckInfo, screen_->step());
    if (c.toast_type < 0) {
      EXPECT_EQ(toasts, Toasts().size());
      continue;
    }
    ASSERT_EQ(toasts + 1, Toasts().size());
    // The type follows "result" and not the property: false gives 1, true gives 0, even when the
    // answer came as "error".
    EXPECT_EQ(c.toast_type, LastToastType());
    EXPECT_EQ(c.message, Str(LastToast(), "message"));
  }
}

TEST_F(ActivationScreenTest, PasswordDoneAdvancesAndTheLastStepReturnsToThePasswordScreen) {
  // The answer carries no value, so the move to 1017 must rest on the property's arrival alone.
  model().Answer("reset_password_done", Variant());
  EXPECT_EQ(1017, Target(LastSwitch()));
  EXPECT_EQ(ActiveAccountViewUI::StepCheckInfo, screen_->step());
  Switch(1016);
  // Called directly, because the answer above ends in a hand-over and not on the last step.
  // Reaching it sends the user to the password screen with a record that names just the target.
  screen_->goStep(ActiveAccountViewUI::StepDone);
  EXPECT_EQ("{target:1012; }", LastSwitch()->dump());
  EXPECT_EQ(1012, window_->currentScreen());
  EXPECT_EQ(ActiveAccountViewUI::StepCheckInfo, screen_->step());
}

TEST_F(ActivationScreenTest, BackLinkLeavesForThePasswordScreenKeepingTheFields) {
  QToolButton* back = Screen("ActiveAccountView")->findChild<QToolButton*>("button_login");
  ASSERT_NE(nullptr, back);
  EXPECT_EQ("pc_activateview_goback_login", back->text());
  // Leaving by the link is a plain switch: it does not empty the fields, so both texts are there
  // when the user returns.
  back->click();
  EXPECT_EQ("{target:1012; }", LastSwitch()->dump());
  EXPECT_EQ(Names{"LoginContentView"}, VisibleScreens());
  Switch(1016);
  EXPECT_EQ("demo ", Edit("ActiveAccountView", "edit_check_account")->text());
  EXPECT_EQ("Demo 用户", Edit("ActiveAccountView", "edit_check_name")->text());
}

TEST_F(ActivationScreenTest, AgreementLineLinksOnlyAddressesWithHttp) {
  struct Case {
    std::string private_link;
    std::string service_link;
    bool has_private;
    bool has_service;
  };
  // Each address is judged by itself. Without "http" in front, "example.com/p" gets no link while
  // the service address beside it keeps its own. In the last row neither qualifies, one of them
  // being a key without a text, and the agreement text stands alone.
  const Case cases[] = {
      {"https://example.com/p", "https://example.com/s", true, true},
      {"example.com/p", "https://example.com/s", false, true},
      {"pc_loginview_policy_private_link", "none", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.private_link + " " + c.service_link);
    WriteTexts(PolicyLinks(c.private_link, c.service_link) + ",\"pc_loginview_policy_active_agree\":\"" + kAgreeText +
               "\"");
    // The line is composed when the screen is built, so new texts need a new window. This also
    // replaces the screen that screen_ was taken from.
    Rebuild();
    QLabel* line = nullptr;
    // Matches by the beginning, as the links are added behind the agreement text.
    for (QLabel* label : Screen("ActiveAccountView")->findChildren<QLabel*>())
      if (label->text().startsWith(kAgreeText))
        line = label;
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(Qt::RichText, line->textFormat());
    EXPECT_EQ(c.has_private, line->text().contains("href=\"" + QString::fromStdString(c.private_link)));
    // The agreement's name is the sign to look for here: it is part of the line just when its link
    // is.
    EXPECT_EQ(c.has_service, line->text().contains("服务协议"));
    if (!c.has_private && !c.has_service) {
      EXPECT_EQ(kAgreeText, line->text());
    }
  }
}

// Forgotten password.
class FindPasswordScreenTest : public AccountScreensTest {
 protected:
  void SetUp() override {
    AccountScreensTest::SetUp();
    // Fields are filled after entering and not before, because entry by the password screen's link
    // empties them.
    EnterFromPasswordScreen();
    screen_ = ScreenUi<FindPasswordViewUI>("FindPasswordView");
    Fill("FindPasswordView", "demo", "Demo 用户");
  }
  RecordingViewModel& model() { return Model("FindPasswordViewModel"); }

  // The password screen's link, as the user reaches the screen.
  void EnterFromPasswordScreen() {
    Switch(1012);
    ButtonWithText(Screen("LoginContentView"), "pc_loginview_forget_password")->click();
    ASSERT_EQ(1015, window_->currentScreen());
  }
  // The first page answered: the choice of ways.
  void ToChoicePage() {
    // The fields must be filled by now: click() on a disabled button does nothing, and no check
    // would be sent. The answer offers just the administrator way, and a test below shows that
    // both ways appear all the same.
    Next("FindPasswordView")->click();
    model().Answer("check_info_done", Variant::Map{{"use_mobile", Variant(false)}, {"use_manager", Variant(true)}});
    ASSERT_EQ(FindPasswordViewUI::StepSelectFindMode, screen_->step());
  }
  // The page now on top of the stack. Searching in it leaves out labels of the pages underneath.
  QWidget* Page() { return screen_->findChild<QStackedWidget*>()->currentWidget(); }
  // The screen's first label is the title, so this depends on the order in which the labels are
  // created. value(0) gives null instead of failing if there is none.
  QLabel* Title() { return screen_->findChildren<QLabel*>().value(0); }
  QString Account() { return Edit("FindPasswordView", "edit_check_account")->text(); }
  QString Name() { return Edit("FindPasswordView", "edit_check_name")->text(); }
  QToolButton* Way(const char* key) { return ButtonWithText(screen_, key); }

  FindPasswordViewUI* screen_ = nullptr;
};

TEST_F(FindPasswordScreenTest, MobileWayHandsOverTheMaskedNumberAndBackReturnsToTheChoice) {
  ToChoicePage();
  EXPECT_EQ("pc_forgetpasswordview_find_password", Title()->text());
  // isHidden() is true just for a widget hidden itself, so this tells that the page took the
  // button away, not that some parent is out of sight.
  EXPECT_TRUE(Next("FindPasswordView")->isHidden());
  // Both ways, although the check offered only one.
  EXPECT_TRUE(Way("pc_forgetpasswordview_via_mobile")->isVisible());
  EXPECT_TRUE(Way("pc_forgetpasswordview_via_manager")->isVisible());

  Way("pc_forgetpasswordview_via_mobile")->click();
  const auto asked = model().Sent(1005);
  // The click asks for the account's data and nothing moves yet; the hand-over comes with the
  // answer below, which supplies area code and phone.
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ("{account:demo; name:Demo 用户; }", asked[0]->dump());
  model().Answer("get_account_data_done",
                 Variant::Map{{"area_code", Variant("+86")}, {"mobile", Variant("138****0000")}});
  const VariantPtr handover = LastSwitch();
  EXPECT_EQ(1017, Target(handover));
  EXPECT_EQ("{account:demo; area_code:+86; mobile:138****0000; modify_mode:BySmsValidCode; target:1017; }",
            handover->dump());
  EXPECT_EQ(1017, window_->currentScreen());
  EXPECT_TRUE(screen_->isHidden());
  EXPECT_EQ(FindPasswordViewUI::FindModeMobile, screen_->mode());

  // The window's back from the change-password screen: the choice again, the fields still filled.
  ui()->gobackButton()->click();
  // The record's "src" of 1017 tells the screen where the user comes from, and so it opens on the
  // choice and not on the first page.
  EXPECT_EQ("{src:1017; target:1015; }", Switches().back()->dump());
  EXPECT_EQ(Names{"FindPasswordView"}, VisibleScreens());
  EXPECT_EQ(FindPasswordViewUI::StepSelectFindMode, screen_->step());
  // The way chosen before is forgotten, so the user chooses anew.
  EXPECT_EQ(FindPasswordViewUI::FindModeUnknown, screen_->mode());
  EXPECT_EQ("demo", Account());
  EXPECT_EQ("Demo 用户", Name());

  // Back from the choice: the name goes, the account stays; back from the first page: the password screen.
  ui()->gobackButton()->click();
  EXPECT_EQ(FindPasswordViewUI::StepCheckInfo, screen_->step());
  EXPECT_EQ("pc_loginview_forget_password", Title()->text());
  EXPECT_EQ("demo", Account());
  EXPECT_EQ("", Name());
  // Emptying the name is enough to disable the button, though the account is still filled in.
  EXPECT_FALSE(Next("FindPasswordView")->isEnabled());
  ui()->gobackButton()->click();
  EXPECT_EQ("{target:1012; }", LastSwitch()->dump());
  EXPECT_EQ(Names{"LoginContentView"}, VisibleScreens());
}

TEST_F(FindPasswordScreenTest, AnAccountDataAnswerWithoutValueHandsOverWhatWasKept) {
  ToChoicePage();
  model().Answer("get_account_data_done",
                 Variant::Map{{"area_code", Variant("+86")}, {"mobile", Variant("138****0000")}});
  // Going back must not drop the area code and phone of the first answer, because the call below
  // has nothing else to hand over.
  ui()->gobackButton()->click();
  // Called directly, without sender or value. The record must be the same as after a full answer,
  // built from what the screen kept.
  screen_->getAccountDataDone(nullptr, nullptr);
  EXPECT_EQ("{account:demo; area_code:+86; mobile:138****0000; modify_mode:BySmsValidCode; target:1017; }",
            LastSwitch()->dump());
}

TEST_F(FindPasswordScreenTest, AdministratorWayShowsThePersonAsPlainTextAndCloseLeaves) {
  ToChoicePage();
  Way("pc_forgetpasswordview_via_manager")->click();
  const auto chosen = model().Sent(1006);
  ASSERT_EQ(1u, chosen.size());
  // The way is sent as a bare string and not as a record. The kind is asserted first, as the next
  // line reads it as a string.
  ASSERT_TRUE(chosen[0]->isString());
  EXPECT_EQ("manager", chosen[0]->asConstString());
  // The page comes with the view-model's answer, then the administrator is asked for.
  EXPECT_EQ(FindPasswordViewUI::StepSelectFindMode, screen_->step());
  model().Answer("mode", Variant("manager"));
  EXPECT_EQ(FindPasswordViewUI::StepDoResetPassword, screen_->step());
  EXPECT_EQ(FindPasswordViewUI::FindModeManager, screen_->mode());
  // Asked for exactly once, and by the answer, since the click sent just the choice of the way.
  ASSERT_EQ(1u, model().Sent(1008).size());
  EXPECT_EQ("{account:demo; name:Demo 用户; }", model().Sent(1008)[0]->dump());
  EXPECT_EQ("pc_passwordmanagerview_contact_manager", Title()->text());
  QToolButton* close = Next("FindPasswordView");
  EXPECT_EQ("pc_common_close", close->text());
  EXPECT_TRUE(close->isVisible());
  EXPECT_TRUE(close->isEnabled());
  EXPECT_EQ(30, close->height());

  // Names with tags in them must appear letter by letter. A QLabel left to detect the format
  // itself would take such a text for markup, hence the check of the format on each label.
  model().Answer("manager_info", Variant::Map{{"manager", Variant("<b>x</b>")}, {"org", Variant("<i>单位</i>")}});
  for (const char* text : {"demo", "<b>x</b>", "<i>单位</i>"}) {
    QLabel* label = LabelWithText(Page(), text);
    ASSERT_NE(nullptr, label) << text;
    EXPECT_EQ(Qt::PlainText, label->textFormat()) << text;
  }

  close->click();
  EXPECT_EQ("{target:1012; }", LastSwitch()->dump());
  EXPECT_EQ(Names{"LoginContentView"}, VisibleScreens());
  // Closing leaves the screen on its last step; it is the next entry from the password screen that
  // starts it over, as checked below.
  EXPECT_EQ(FindPasswordViewUI::StepDone, screen_->step());
  // The next entry starts over with empty fields.
  EnterFromPasswordScreen();
  EXPECT_EQ(FindPasswordViewUI::StepCheckInfo, screen_->step());
  EXPECT_EQ(FindPasswordViewUI::FindModeUnknown, screen_->mode());
  EXPECT_EQ("", Account());
  EXPECT_EQ("", Name());
  EXPECT_EQ("pc_common_go_next", Next("FindPasswordView")->text());
}

TEST_F(FindPasswordScreenTest, BackFromTheAdministratorPageShowsTheChoice) {
  ToChoicePage();
  // No button is clicked first: the page follows the view-model's answer alone.
  model().Answer("mode", Variant("manager"));
  ui()->gobackButton()->click();
  EXPECT_EQ(FindPasswordViewUI::StepSelectFindMode, screen_->step());
  EXPECT_TRUE(Next("FindPasswordView")->isHidden());
  // One step back from this page keeps the name; it is emptied on the next step back, from the
  // choice to the first page.
  EXPECT_EQ("Demo 用户", Name());
}

TEST_F(FindPasswordScreenTest, ModeAnswersActOnlyOnTheTwoWays) {
  ToChoicePage();
  struct Case {
    Variant mode;
    size_t account_data;
    size_t manager_info;
  };
  // The counts are totals over the rows. "MANAGER" and the number 1 send nothing, as the way is
  // compared exactly and must be a string. "mobile" brings the account data request to 1, which
  // stays 1 in the last row while "manager" adds its own request.
  const Case cases[] = {
      {Variant("MANAGER"), 0, 0}, {Variant(1L), 0, 0}, {Variant("mobile"), 1, 0}, {Variant("manager"), 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Variant(c.mode).dump());
    model().Answer("mode", c.mode);
    EXPECT_EQ(c.account_data, model().Sent(1005).size());
    EXPECT_EQ(c.manager_info, model().Sent(1008).size());
  }
  EXPECT_TRUE(model().Sent(1007).empty()) << "the screen never resets a password itself";
}

TEST_F(FindPasswordScreenTest, FailuresToastTheirReasonAsItCameAndStay) {
  ToChoicePage();
  model().Answer("error", Variant::Map{{"result", Variant(false)}, {"reason", Variant("account not found")}});
  EXPECT_EQ(1, LastToastType());
  EXPECT_EQ("account not found", Str(LastToast(), "message"));
  EXPECT_EQ(FindPasswordViewUI::StepSelectFindMode, screen_->step());
  // The reason looks like a text key but is shown as it came, for a success as for a failure; just
  // the type changes from 1 to 0.
  model().Answer("error", Variant::Map{{"result", Variant(true)}, {"reason", Variant("pc_common_close")}});
  EXPECT_EQ(0, LastToastType());
  EXPECT_EQ("pc_common_close", Str(LastToast(), "message"));
  EXPECT_EQ(1015, window_->currentScreen());
}

TEST_F(FindPasswordScreenTest, HidingKeepsTheStepAndTheFieldsAndSrcShowsTheChoice) {
  ToChoicePage();
  // Going to another screen and back without "reset_ui" is no new start, so the choice and both
  // fields survive.
  Switch(1016);
  EXPECT_EQ(FindPasswordViewUI::StepSelectFindMode, screen_->step());
  Switch(1015);
  EXPECT_EQ(FindPasswordViewUI::StepSelectFindMode, screen_->step());
  EXPECT_EQ("Demo 用户", Name());
  // "src" of another screen changes nothing; "reset_ui" false neither.
  Switch(Variant::Map{{"target", Variant(1015L)}, {"src", Variant(1016L)}, {"reset_ui", Variant(false)}});
  EXPECT_EQ(FindPasswordViewUI::StepSelectFindMode, screen_->step());
  // Steps back to the first page, so that the next switch has something to show: with "src" 1017
  // the choice appears even though the screen had left it.
  ui()->gobackButton()->click();
  Switch(Variant::Map{{"target", Variant(1015L)}, {"src", Variant(1017L)}});
  EXPECT_EQ(FindPasswordViewUI::StepSelectFindMode, screen_->step());
  EXPECT_EQ("demo", Account());
}

TEST_F(FindPasswordScreenTest, NextShortcutIsEnterFollowedByReturn) {
  // Qt delivers shortcuts to the active window, and a window shown by a test need not have become
  // active.
  QApplication::setActiveWindow(ui());
  QLineEdit* name = Edit("FindPasswordView", "edit_check_name");
  QToolButton* next = Next("FindPasswordView");
  struct Case {
    std::vector<Qt::Key> keys;
    bool fires;
  };
  // The shortcut is a sequence of two keys, keypad Enter and then Return, so a single key or
  // another order must not press the button. The row that fires stands last, as its click sends
  // the check that ends the test.
  const Case cases[] = {
      {{Qt::Key_Return}, false},
      {{Qt::Key_Enter}, false},
      {{Qt::Key_Return, Qt::Key_Enter}, false},
      {{Qt::Key_Return, Qt::Key_Return}, false},
      {{Qt::Key_Enter, Qt::Key_Return}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    for (Qt::Key key : c.keys)
      QTest::keyClick(name, key);
    // A shortcut presses the button at once and clicks it a moment later.
    EXPECT_EQ(c.fires, next->isDown());
    if (!c.fires) {
      // Ends a sequence still waiting for its second key.
      QTest::keyClick(name, Qt::Key_A);
      // The letter that ended the sequence may have been typed into the field, so the name is put
      // back before the next row.
      name->setText("Demo 用户");
    }
  }
  // The click follows the press after a short delay, so the request has to be waited for. A total
  // of one also proves that the four rows before it sent nothing.
  ASSERT_TRUE(ui_testing::WaitFor([&] { return !model().Sent(1004).empty(); }));
  EXPECT_EQ(1u, model().Sent(1004).size());
}

}  // namespace
}  // namespace login_test
}  // namespace client_zell
