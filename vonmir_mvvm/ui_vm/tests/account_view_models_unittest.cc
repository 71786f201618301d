// The change-password, forgotten-password and activation view-models against the local gateway's account
// routes: the arguments each request carries, the records the screens hear and in which order, the usage
// events, and the failure lines of the log.
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tools/gateway/gateway_envelope.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/active_acount_view_model.h"
#include "vonmir_mvvm/ui_vm/find_password_view_model.h"
#include "vonmir_mvvm/ui_vm/modify_password_view_model.h"
#include "vonmir_mvvm/ui_vm/tests/view_model_test_fixture.h"

namespace client_zell {
namespace vm_test {
namespace {

// The routes whose answers single tests replace, or whose requests they count.
constexpr char kWaysPath[] = "/rpc/account/listWaysToRetrievePassword";
constexpr char kAdminsPath[] = "/rpc/account/getAccountAdmins";
constexpr char kSensitivePath[] = "/rpc/account/getAccountSensitiveDataByAccount";
constexpr char kDemoName[] = "Demo 用户";
constexpr char kNewPassword[] = "fresh-Pass-77";

// Each test makes its view-model through Modify, Find or Activate with a recorder already
// watching, sends it actions as the page would, and waits for the property it expects. Silence is
// checked after Quiet.
class AccountViewModelTest : public ViewModelTest {
 protected:
  template <typename T>
  std::shared_ptr<T> Watched(PropertyRecorder& recorder, std::initializer_list<const char*> names) {
    // Watched before it is returned, so whatever an action sets is recorded from the first one on.
    // The tests declare the recorder before the model, so the recorder is destroyed after the
    // test's own reference.
    auto model = std::make_shared<T>();
    recorder.Watch(model, names);
    return model;
  }
  std::shared_ptr<ModifyPasswordViewModel> Modify(PropertyRecorder& recorder) {
    // A sent code has no property of its own: "send_sms_code_done" is watched to see that nothing is set.
    return Watched<ModifyPasswordViewModel>(recorder, {"reset_password_done", "error", "send_sms_code_done"});
  }
  // A name left out of this list would not be heard, and the tests that expect silence or an exact
  // order of names would miss it.
  std::shared_ptr<FindPasswordViewModel> Find(PropertyRecorder& recorder) {
    return Watched<FindPasswordViewModel>(
        recorder, {"check_info_done", "get_account_data_done", "mode", "manager_info", "error", "reset_password_done"});
  }
  std::shared_ptr<ActiveAccountViewModel> Activate(PropertyRecorder& recorder) {
    return Watched<ActiveAccountViewModel>(recorder, {"check_info_done", "error", "reset_password_done"});
  }
  // "demo" is the account the gateway knows; tests pass "nobody" to get the refusal "account not
  // found".
  static VariantPtr AccountAndName(const std::string& account = "demo") {
    return MapOf({{"account", Variant(account)}, {"name", Variant(kDemoName)}});
  }
  // The log's line that has `text` followed by ", vt=", from `text` to its end; empty when there is none.
  std::string LoggedRequestLine(const std::string& text) {
    std::ifstream log(log_file_);
    for (std::string line; std::getline(log, line);) {
      const size_t at = line.find(text);
      // The second search starts at `at`, so a ", vt=" standing before the text does not count.
      // The first matching line wins, so a test that expects several failures of one kind sees
      // only the earliest.
      if (at != std::string::npos && line.find(", vt=", at) != std::string::npos)
        return line.substr(at);
    }
    return std::string();
  }
  // Goes before every check that nothing more was heard. The flush comes last so that UI tasks
  // queued while things settled have run before the caller counts.
  void Quiet() {
    Settle();
    cef_testing::FlushThread(TID_UI);
  }
  // The reset-code request that the SMS routes of the gateway wait for.
  void SendResetCode() {
    // A recorder and view-model of its own keep this request out of the caller's recorded names.
    PropertyRecorder recorder;
    auto modify = Modify(recorder);
    // Compared with the count before, not with zero, so the helper also works when codes were sent
    // earlier.
    const int before = accounts_->sms_sent();
    // A failed ASSERT leaves only this helper, and the calling test goes on; its next step then
    // fails for want of a code.
    ASSERT_TRUE(modify->actionImpl(modify_password_view_mode::kActionSendSmsValidCode,
                                   MapOf({{"account", Variant("demo")}, {"type", Variant("FIND_PASSWORD")}})));
    ASSERT_TRUE(UiUntil([&] { return accounts_->sms_sent() > before; }));
    Quiet();
    EXPECT_EQ(0u, recorder.size()) << "a sent code sets nothing";
  }
};

// The password moves from the old one to kNewPassword by the first mode and on to "third-Pass-3"
// by the second, which proves itself with the SMS code and sends no old password.
TEST_F(AccountViewModelTest, ModifyPasswordChangesByEitherModeAndFiresDoneEachTime) {
  // Read before the change, because the gateway's password follows each accepted one; the log
  // check at the end needs the first value.
  const std::string old_password = accounts_->password();
  PropertyRecorder recorder;
  auto modify = Modify(recorder);
  // The gateway accepts the change only when the old password is the old one and the new one the new.
  ASSERT_TRUE(modify->actionImpl(modify_password_view_mode::kActionResetPassword,
                                 MapOf({{"modify_mode", Variant("ByOldPassword")},
                                        {"account", Variant("demo")},
                                        {"old_password", Variant(old_password)},
                                        {"new_password", Variant(kNewPassword)}})));
  ASSERT_TRUE(UntilFired(recorder, "reset_password_done"));
  // The wait above has shown that the property fired, so null here is its value and not a missing
  // record.
  EXPECT_EQ(nullptr, recorder.Last("reset_password_done"));

  SendResetCode();
  ASSERT_TRUE(modify->actionImpl(modify_password_view_mode::kActionResetPassword,
                                 MapOf({{"modify_mode", Variant("BySmsValidCode")},
                                        {"account", Variant("demo")},
                                        {"sms_valid_code", Variant(kSmsCode)},
                                        {"new_password", Variant("third-Pass-3")}})));
  // Waits for the second firing: the first is still recorded, and a wait for one would return at
  // once.
  ASSERT_TRUE(UntilFired(recorder, "reset_password_done", 2));
  Quiet();
  // The exact list also shows that no "error" came between the two changes.
  EXPECT_EQ((std::vector<std::string>{"reset_password_done", "reset_password_done"}), recorder.Names());
  EXPECT_EQ("third-Pass-3", accounts_->password());
  ExpectNotLogged({old_password, kNewPassword, "third-Pass-3", kSmsCode});
}

TEST_F(AccountViewModelTest, ModifyPasswordOtherModesSendNothingAndFailuresCarryNoCode) {
  PropertyRecorder recorder;
  auto modify = Modify(recorder);
  // The mode's name is matched with its case. An unknown mode still counts as handled, so true
  // comes back although no request leaves.
  for (const char* mode : {"byoldpassword", "BYOLDPASSWORD", "Other", ""}) {
    EXPECT_TRUE(
        modify->actionImpl(modify_password_view_mode::kActionResetPassword, MapOf({{"modify_mode", Variant(mode)},
                                                                                   {"account", Variant("demo")},
                                                                                   {"old_password", Variant("a")},
                                                                                   {"new_password", Variant("b")}})))
        << mode;
  }
  // From here on false is expected: cancel has no handler, and the other calls lack their
  // arguments or a text they need.
  EXPECT_FALSE(modify->actionImpl(modify_password_view_mode::kActionCancel, MapOf({})));
  EXPECT_FALSE(modify->actionImpl(modify_password_view_mode::kActionResetPassword, nullptr));
  // The missing old password is what stops this one: the request further down goes out without an
  // account.
  EXPECT_FALSE(modify->actionImpl(modify_password_view_mode::kActionResetPassword,
                                  MapOf({{"modify_mode", Variant("ByOldPassword")}, {"new_password", Variant("b")}})));
  // The account alone is not enough for a code; "type" is missing.
  EXPECT_FALSE(
      modify->actionImpl(modify_password_view_mode::kActionSendSmsValidCode, MapOf({{"account", Variant("demo")}})));
  // The checks below are about absence and mean something only once all pending work has run.
  Quiet();
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_EQ(0u, recorder.size());

  // No account: the empty text goes out, and the refusal comes back as it is, without a code.
  ASSERT_TRUE(modify->actionImpl(modify_password_view_mode::kActionResetPassword,
                                 MapOf({{"modify_mode", Variant("ByOldPassword")},
                                        {"old_password", Variant(accounts_->password())},
                                        {"new_password", Variant(kNewPassword)}})));
  ASSERT_TRUE(UntilFired(recorder, "error"));
  EXPECT_EQ("{\"reason\":\"account not found\",\"result\":false}", recorder.LastJson("error"));
  ASSERT_TRUE(modify->actionImpl(modify_password_view_mode::kActionResetPassword,
                                 MapOf({{"modify_mode", Variant("ByOldPassword")},
                                        {"account", Variant("demo")},
                                        {"old_password", Variant("wrong-old")},
                                        {"new_password", Variant(kNewPassword)}})));
  // The count goes up with each refusal, so the record read next belongs to this request and not
  // to the one before.
  ASSERT_TRUE(UntilFired(recorder, "error", 2));
  EXPECT_EQ("{\"reason\":\"invalid old password\",\"result\":false}", recorder.LastJson("error"));
  // A refused code request is heard through "error" like a refused change, although a sent one
  // sets nothing.
  ASSERT_TRUE(modify->actionImpl(modify_password_view_mode::kActionSendSmsValidCode,
                                 MapOf({{"account", Variant("nobody")}, {"type", Variant("FIND_PASSWORD")}})));
  ASSERT_TRUE(UntilFired(recorder, "error", 3));
  EXPECT_EQ("{\"reason\":\"account not found\",\"result\":false}", recorder.LastJson("error"));
  EXPECT_EQ(0u, recorder.Count("reset_password_done"));
}

// "admin" in the list sets use_manager, and an entry of another name sets use_mobile, even one
// nobody knows. So ["admin","whatever"] gives both flags, ["unknown-way"] only use_mobile, and the
// empty list neither.
TEST_F(AccountViewModelTest, RetrievalWaysBecomeTheTwoFlags) {
  struct Case {
    const char* ways;
    const char* heard;
  };
  const Case cases[] = {
      {"[\"admin\"]", "{\"use_manager\":true,\"use_mobile\":false}"},
      {"[\"sms\",\"admin\"]", "{\"use_manager\":true,\"use_mobile\":true}"},
      {"[\"admin\",\"whatever\"]", "{\"use_manager\":true,\"use_mobile\":true}"},
      {"[\"sms\"]", "{\"use_manager\":false,\"use_mobile\":true}"},
      {"[\"unknown-way\"]", "{\"use_manager\":false,\"use_mobile\":true}"},
      {"[]", "{\"use_manager\":false,\"use_mobile\":false}"},
  };
  for (const Case& c : cases) {
    server_->Route(kWaysPath, gateway::Check::kGateway, gateway::Reply::Json(gateway::GatewayOk(c.ways)));
    // A new recorder and view-model for each case, so the wait cannot be met by the record of the
    // case before.
    PropertyRecorder recorder;
    auto find = Find(recorder);
    ASSERT_TRUE(find->actionImpl(find_password_view_mode::kActionCheckUserInfo, AccountAndName()));
    ASSERT_TRUE(UntilFired(recorder, "check_info_done")) << c.ways;
    EXPECT_EQ(c.heard, recorder.LastJson("check_info_done")) << c.ways;
  }
}

TEST_F(AccountViewModelTest, AccountDataAndItsClickAlsoWhenRefused) {
  PropertyRecorder recorder;
  auto find = Find(recorder);
  ASSERT_TRUE(find->actionImpl(find_password_view_mode::kActionGetAccountData, AccountAndName()));
  ASSERT_TRUE(UntilFired(recorder, "get_account_data_done"));
  VariantPtr data = recorder.Last("get_account_data_done");
  // Exactly two members: nothing else of the account's data may reach the page.
  EXPECT_EQ(2u, data->asMap().size()) << data->dump();
  EXPECT_EQ("+86", data->at("area_code").asConstString());
  // The page must not be given the plain number.
  EXPECT_NE("13800000000", data->at("mobile").asConstString());

  ASSERT_TRUE(find->actionImpl(find_password_view_mode::kActionGetAccountData, AccountAndName("nobody")));
  ASSERT_TRUE(UntilFired(recorder, "error"));
  EXPECT_EQ("{\"reason\":\"account not found\",\"result\":false}", recorder.LastJson("error"));
  // Two requests, two clicks: the usage event does not depend on the gateway's answer.
  EXPECT_EQ((std::vector<std::string>{"Button_clk_phone_lost", "Button_clk_phone_lost"}), Clicks());
  // The failure line names the request it answers.
  const std::string line = LoggedRequestLine("GetAccountSensitiveData failed.");
  EXPECT_NE(std::string::npos, line.find("account:nobody;")) << line;
  ExpectNotLogged({});
}

// Only the exact text "mobile" gives the phone click; "Mobile" already falls to the
// administrator's. The property keeps the text as it was sent in either case.
TEST_F(AccountViewModelTest, SelectedModeIsTheValueSentOnALaterTurn) {
  struct Case {
    const char* mode;
    const char* click;
  };
  const Case cases[] = {
      {"mobile", "Button_clk_phone_lost"}, {"manager", "Button_clk_admin_lost"}, {"Mobile", "Button_clk_admin_lost"}};
  std::vector<std::string> clicks;
  for (const Case& c : cases) {
    PropertyRecorder recorder;
    auto find = Find(recorder);
    auto sent = std::make_shared<Variant>(c.mode);
    ASSERT_TRUE(find->actionImpl(find_password_view_mode::kActionSelectFindMode, sent));
    // Still silent right after the action returns: the property is set by a later UI task, and a
    // direct call would fail here.
    EXPECT_EQ(0u, recorder.size()) << c.mode;
    ASSERT_TRUE(UntilFired(recorder, "mode")) << c.mode;
    // Compares the pointers, so the property must be the very value sent and not an equal copy.
    EXPECT_EQ(sent, find->pickProperty("mode")) << c.mode;
    clicks.push_back(c.click);
  }
  // The clicks add up over the whole test, so they are compared once, in the order of the cases.
  EXPECT_EQ(clicks, Clicks());

  PropertyRecorder recorder;
  auto find = Find(recorder);
  EXPECT_FALSE(find->actionImpl(find_password_view_mode::kActionSelectFindMode, nullptr));
  // The mode must be the text itself; a map that holds it is refused.
  EXPECT_FALSE(find->actionImpl(find_password_view_mode::kActionSelectFindMode, MapOf({{"mode", Variant("mobile")}})));
  EXPECT_FALSE(find->actionImpl(1009, AccountAndName()));
  // Each of these codes needs a map whose account is a text: a bare text is refused, and so is the
  // number 1 as account.
  for (int code : {find_password_view_mode::kActionCheckUserInfo, find_password_view_mode::kActionGetAccountData,
                   find_password_view_mode::kActionResetPassword, find_password_view_mode::kActionUpdateManagerInfo}) {
    EXPECT_FALSE(find->actionImpl(code, std::make_shared<Variant>("demo"))) << code;
    EXPECT_FALSE(find->actionImpl(code, MapOf({{"account", Variant(1L)}, {"name", Variant(kDemoName)}}))) << code;
  }
  Quiet();
  // A refused action leaves no trace, neither a property nor a request.
  EXPECT_EQ(0u, recorder.size());
  EXPECT_TRUE(server_->requests().empty());
}

// An entry is a list of texts, the administrator's name and then the organisation; the page hears
// the first entry only.
TEST_F(AccountViewModelTest, OnlyTheFirstAdministratorIsShown) {
  PropertyRecorder recorder;
  auto find = Find(recorder);
  ASSERT_TRUE(find->actionImpl(find_password_view_mode::kActionUpdateManagerInfo, AccountAndName()));
  ASSERT_TRUE(UntilFired(recorder, "manager_info"));
  EXPECT_EQ("{\"manager\":\"管理员甲\",\"org\":\"演示单位\"}", recorder.LastJson("manager_info"));

  server_->Route(kAdminsPath, gateway::Check::kGateway, gateway::Reply::Json(gateway::GatewayOk("[]")));
  ASSERT_TRUE(find->actionImpl(find_password_view_mode::kActionUpdateManagerInfo, AccountAndName()));
  ASSERT_TRUE(UntilFired(recorder, "manager_info", 2));
  // An empty list still fires the property with two empty texts, so the page gets an answer and
  // drops the administrator shown before.
  EXPECT_EQ("{\"manager\":\"\",\"org\":\"\"}", recorder.LastJson("manager_info"));

  // Replies the gateway cannot shape: a first entry with one text, or none.
  EXPECT_EQ("{\"manager\":\"Solo\",\"org\":\"\"}", Json(FindPasswordViewModel::ManagerInfo({{"Solo"}, {"B", "O"}})));
  // An empty first entry is not passed over in favour of the next one: "B" and "O" stay unused.
  EXPECT_EQ("{\"manager\":\"\",\"org\":\"\"}", Json(FindPasswordViewModel::ManagerInfo({{}, {"B", "O"}})));
}

// Success is also announced through "error", with the result true, and before
// "reset_password_done". A listener must read "result" and not take each "error" for a failure.
TEST_F(AccountViewModelTest, FindPasswordResetSaysSuccessThenDone) {
  const std::string old_password = accounts_->password();
  PropertyRecorder recorder;
  auto find = Find(recorder);
  const VariantPtr wrong = MapOf({{"account", Variant("demo")},
                                  {"old_password", Variant("wrong-old-pw")},
                                  {"new_password", Variant(kNewPassword)}});
  // The refused attempt comes first, so the test also shows that a failure does not block the next
  // try.
  ASSERT_TRUE(find->actionImpl(find_password_view_mode::kActionResetPassword, wrong));
  ASSERT_TRUE(UntilFired(recorder, "error"));
  EXPECT_EQ("{\"reason\":\"invalid old password\",\"result\":false}", recorder.LastJson("error"));

  ASSERT_TRUE(find->actionImpl(find_password_view_mode::kActionResetPassword,
                               MapOf({{"account", Variant("demo")},
                                      {"old_password", Variant(old_password)},
                                      {"new_password", Variant(kNewPassword)}})));
  ASSERT_TRUE(UntilFired(recorder, "reset_password_done"));
  Quiet();
  // The first "error" is the refusal, the second the success; swapping the last two steps in the
  // view-model would break this list.
  EXPECT_EQ((std::vector<std::string>{"error", "error", "reset_password_done"}), recorder.Names());
  EXPECT_EQ("{\"reason\":\"success\",\"result\":true}", recorder.LastJson("error"));
  EXPECT_EQ(kNewPassword, accounts_->password());
  // The refusal's line names the account, never the passwords.
  const std::string line = LoggedRequestLine("ForceChangePassword failed.");
  EXPECT_NE(std::string::npos, line.find(", vt={account:demo; }")) << line;
  ExpectNotLogged({"wrong-old-pw", old_password, kNewPassword});
}

// Level 0 lets the user go on, 1 means already activated, and other levels, here 2 and -1, give
// the unknown error. The reasons are text keys, except "goNext". The verdict comes through
// "check_info_done" even when it is negative.
TEST_F(AccountViewModelTest, ActivationVerdictFollowsTheActiveLevel) {
  struct Case {
    int level;
    const char* heard;
  };
  const Case cases[] = {
      {0, "{\"reason\":\"goNext\",\"result\":true}"},
      {1, "{\"reason\":\"pc_activateview_accountcheck_alread_activated\",\"result\":false}"},
      {2, "{\"reason\":\"pc_activateview_accountcheck_unknownerror\",\"result\":false}"},
      {-1, "{\"reason\":\"pc_activateview_accountcheck_unknownerror\",\"result\":false}"},
  };
  // An empty list of ways still lets the check go on.
  server_->Route(kWaysPath, gateway::Check::kGateway, gateway::Reply::Json(gateway::GatewayOk("[]")));
  for (const Case& c : cases) {
    // The level is put into the reply for each case; the other members stay the same, so it alone
    // decides the verdict.
    server_->Route(kSensitivePath, gateway::Check::kGateway,
                   gateway::Reply::Json(gateway::GatewayOk("{\"areaCode\":\"+86\",\"mobile\":\"138****0000\","
                                                           "\"activeLevel\":" +
                                                           std::to_string(c.level) + "}")));
    PropertyRecorder recorder;
    auto activate = Activate(recorder);
    ASSERT_TRUE(activate->actionImpl(active_account_view_mode::kActionCheckUserInfo, AccountAndName()));
    ASSERT_TRUE(UntilFired(recorder, "check_info_done")) << c.level;
    EXPECT_EQ(c.heard, recorder.LastJson("check_info_done")) << c.level;
  }
  // One click for each case: the event is sent whatever the verdict.
  EXPECT_EQ(std::vector<std::string>(std::size(cases), "Button_clk_active_ok"), Clicks());
}

// The check asks for the ways first and for the account data after that. With an unknown account
// the first request is refused, so the second must not leave.
TEST_F(AccountViewModelTest, ActivationCheckStopsAtTheFirstFailure) {
  PropertyRecorder recorder;
  auto activate = Activate(recorder);
  ASSERT_TRUE(activate->actionImpl(active_account_view_mode::kActionCheckUserInfo, AccountAndName("nobody")));
  ASSERT_TRUE(UntilFired(recorder, "error"));
  Quiet();
  EXPECT_EQ("{\"reason\":\"account not found\",\"result\":false}", recorder.LastJson("error"));
  EXPECT_EQ(0u, recorder.Count("check_info_done"));
  // Counting the route's requests shows the stop itself; the missing verdict alone would not.
  EXPECT_EQ(0u, CountPath(kSensitivePath));
  EXPECT_EQ(std::vector<std::string>{"Button_clk_active_ok"}, Clicks());
  EXPECT_FALSE(activate->actionImpl(1006, AccountAndName()));
  // Account and name are not enough here: the new password and the code are missing, so the action
  // is refused.
  EXPECT_FALSE(activate->actionImpl(active_account_view_mode::kActionResetPassword, AccountAndName()));
  ExpectNotLogged({});
}

TEST_F(AccountViewModelTest, FirstPasswordSaysSuccessThenDone) {
  PropertyRecorder recorder;
  auto activate = Activate(recorder);
  // Without a code requested beforehand the gateway would have none to compare with, and the
  // second attempt would fail too.
  SendResetCode();
  const auto first_password = [](const char* code) {
    return MapOf(
        {{"account", Variant("demo")}, {"new_password", Variant(kNewPassword)}, {"valid_code", Variant(code)}});
  };
  // A wrong code does not use up the sent one: the attempt after this uses kSmsCode and passes.
  ASSERT_TRUE(activate->actionImpl(active_account_view_mode::kActionResetPassword, first_password("000000")));
  ASSERT_TRUE(UntilFired(recorder, "error"));
  EXPECT_EQ("{\"reason\":\"invalid sms code\",\"result\":false}", recorder.LastJson("error"));
  ASSERT_TRUE(activate->actionImpl(active_account_view_mode::kActionResetPassword, first_password(kSmsCode)));
  ASSERT_TRUE(UntilFired(recorder, "reset_password_done"));
  Quiet();
  EXPECT_EQ((std::vector<std::string>{"error", "error", "reset_password_done"}), recorder.Names());
  EXPECT_EQ("{\"reason\":\"success\",\"result\":true}", recorder.LastJson("error"));
  EXPECT_EQ(kNewPassword, accounts_->password());
  // The refused attempt counts as a click as well.
  EXPECT_EQ((std::vector<std::string>{"Button_clk_active_ok", "Button_clk_active_ok"}), Clicks());
  ExpectNotLogged({kNewPassword, kSmsCode});
}

TEST_F(AccountViewModelTest, ReleasedViewModelHearsNothing) {
  std::atomic<int> seen{0};
  server_->Route(kWaysPath, gateway::Check::kGateway, [&seen](const gateway::ReceivedRequest&) {
    gateway::Reply reply = gateway::Reply::Json(gateway::GatewayOk("[\"sms\"]"));
    // Holds back only the first request, the one of the view-model to be released; the second
    // view-model's request is answered at once.
    reply.hold = seen++ == 0;
    return reply;
  });
  PropertyRecorder released_heard;
  auto released = Find(released_heard);
  ASSERT_TRUE(released->actionImpl(find_password_view_mode::kActionCheckUserInfo, AccountAndName()));
  ASSERT_TRUE(
      released->actionImpl(find_password_view_mode::kActionSelectFindMode, std::make_shared<Variant>("mobile")));
  // The request must have reached the server before the release, so that its answer really comes
  // back to a view-model that is gone.
  ASSERT_TRUE(server_->WaitForRequests(1, std::chrono::seconds(20)));
  released.reset();
  server_->ReleaseAll();
  // A second view-model runs the same check to its end. Its answer shows that the route works, so
  // the silence of the first is due to its release.
  PropertyRecorder recorder;
  auto find = Find(recorder);
  ASSERT_TRUE(find->actionImpl(find_password_view_mode::kActionCheckUserInfo, AccountAndName()));
  ASSERT_TRUE(UntilFired(recorder, "check_info_done"));
  Quiet();
  EXPECT_EQ(0u, released_heard.size());
  // The mode step ran on a turn of its own, after the view-model had gone: not even its click.
  EXPECT_TRUE(Clicks().empty());
}

TEST_F(AccountViewModelTest, RegistryMakesTheAccountClasses) {
  // Comes first, because the factory can make a class by name only once it has been registered.
  // The casts then show that each name gives its own class, since a wrong or missing object would
  // be null.
  ViewModeCreator::Instance();
  EXPECT_TRUE(std::dynamic_pointer_cast<FindPasswordViewModel>(
      ViewModeFactory::Instance().createObject("FindPasswordViewModel")));
  EXPECT_TRUE(std::dynamic_pointer_cast<ActiveAccountViewModel>(
      ViewModeFactory::Instance().createObject("ActiveAccountViewModel")));
  EXPECT_TRUE(std::dynamic_pointer_cast<ModifyPasswordViewModel>(
      ViewModeFactory::Instance().createObject("ModifyPasswordViewModel")));
}

}  // namespace
}  // namespace vm_test
}  // namespace client_zell
