// The directory controller against the local gateway and its token and directory services: the forms each call
// sends, the token frame's 1207 and 1206, the three ways typed lookups judge a reply, the pass-through's path
// check and reply reader, the portal, web-app authorisation and log report, and what reaches the log.
#include "biz/testing/log_file.h"
#include "biz/contact/kpw_contact_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/tests/login_store_fixture.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "biz/testing/answer.h"
#include "include/wrapper/cef_closure_task.h"
#include "tools/gateway/directory_service.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/token_service.h"

namespace biz {
namespace {

using biz_testing::Answer;
using Controller = CKPWContactController;
using FailureFunc_t = Controller::FailureFunc_t;
using Raw = std::pair<int, std::string>;

// Shared by several calls in these tests, so a test that looks up requests by this path must know
// which call came last.
const char kByEmployeeCode[] = "/rpc/fusion/getGovEmployeeAccountByEmployeeCode";

Controller& controller() {
  return Controller::Instance();
}

// The form is shared, not copied: a caller that keeps the pointer can see what the controller
// changed in it, and the first test below checks exactly that.
Controller::ArgsPtr_t Args(QueryParams params) {
  return std::make_shared<QueryParams>(std::move(params));
}

// Turns the two-argument result callback into one recorded value. The recorder is captured by
// value, so the returned function can outlive this call, and the body is copied into the pair
// because the reference need not last beyond the callback.
Controller::ResultFunc_t RawResult(Answer<Raw>& answer) {
  auto record = answer.OnSuccess();
  return [record](int code, const std::string& body) { record(Raw(code, body)); };
}

// Runs the real controller over HTTP against a local server. The token service grants and refuses
// tokens, and the directory service answers the lookups. Tests read what was sent through
// RequestsTo and put their own replies in place with Route.
class ContactControllerTest : public pvnet_test::LocalGatewayTest {
 protected:
  // The order matters: the base class provides the server both services are built on, and the
  // directory service also needs the token service. The refresher is set last, so that a refused
  // token is renewed through this same server.
  void SetUp() override {
    LocalGatewayTest::SetUp();
    state_.Open();
    tokens_ = std::make_unique<gateway::TokenService>(*server_);
    directory_ = std::make_unique<gateway::DirectoryService>(*server_, *tokens_);
    KPWAuthManager::Instance().SetRefresher(&login_test::RefreshOverHttp);
  }

  void TearDown() override {
    server_->ReleaseAll();
    state_.Close();
    // A name in log_file_ means the test redirected the log. Logging settings belong to the
    // process, so without this step later tests would go on writing to this test's file.
    if (!log_file_.empty()) {
      logging::LoggingSettings back;
      back.logging_dest = logging::LOG_TO_STDERR;
      logging::InitLogging(back);
    }
    // The server goes first so that no request can still arrive at a service being destroyed. The
    // directory service follows, because it was built with a reference to the token service, which
    // goes last.
    server_.reset();
    directory_.reset();
    tokens_.reset();
    LocalGatewayTest::TearDown();
  }

  // A grant of the token service in the store, as a password login leaves it.
  void SignIn() {
    const std::string access = tokens_->Grant();
    // ASSERT_TRUE needs a function that returns void. A failure here leaves SignIn but not the
    // calling test, so the first lookup after it would fail as well.
    ASSERT_TRUE(login_test::StoreGrant(access, tokens_->refresh_token()));
  }

  // Gives the form of the newest request to a path, or an empty form if there was none. Callers
  // that then use at() get an exception in that case, not a silent pass.
  gateway::Form LastFormTo(const std::string& path) const {
    const auto found = RequestsTo(path);
    return found.empty() ? gateway::Form() : found.back().form;
  }

  void LogToFile() {
    // The name is stored in the member first because the settings take a plain pointer to its
    // characters. The member also tells TearDown that logging has to be switched back.
    log_file_ = Path("client.log");
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE;
    settings.log_file = log_file_.c_str();
    ASSERT_TRUE(logging::InitLogging(settings));
  }
  std::string Log() const { return biz_testing::ReadLogFile(log_file_); }
  bool LogEventuallyHas(const std::string& part) const { return biz_testing::LogFileEventuallyHas(log_file_, part); }

  login_test::FreshLoginState state_;
  std::unique_ptr<gateway::TokenService> tokens_;
  std::unique_ptr<gateway::DirectoryService> directory_;
  std::string log_file_;
};

// Each generic call must pass on the caller's own fields untouched and put the current token in
// place of whatever token the caller supplied. The method pointer lets one loop cover calls that
// differ just in their path.
TEST_F(ContactControllerTest, GenericCallsSendTheCallersFormWithExactlyTheCurrentAccessToken) {
  using Generic = void (Controller::*)(Controller::ArgsPtr_t, const Controller::ResultFunc_t&, const FailureFunc_t&);
  struct Case {
    Generic op;
    const char* path;
    // False for ListOrganizationsByCodes, whose request must go out without an access token. The
    // test gives it none and checks that none is added, either on the wire or in the caller's
    // form.
    bool token;
  };
  const Case cases[] = {
      {&Controller::GetMyInfo, kByEmployeeCode, true},
      {&Controller::GetUnit, kByEmployeeCode, true},
      {&Controller::GetDeparments, "/rpc/vds/pageSubOrganizations", true},
      {&Controller::GetPersons, "/rpc/fusion/pageSearchGovEmployeeAccount", true},
      {&Controller::GetExternalUnit, "/rpc/vds/pageSubOrganizations", true},
      {&Controller::ShowPerson, "/rpc/vds/pageSubOrganizations", true},
      {&Controller::ListEmployeeAccountByIDs, "/rpc/fusion/listGovEmployeeAccountByAccountIds", true},
      {&Controller::SearchContact, "/rpc/fusion/pageSearchGovEmployeeAccount", true},
      {&Controller::SearchOrganization, "/rpc/fusion/organization/pageSearchGovOrganization", true},
      {&Controller::GetDivisions, "/rpc/vds/pageSubDivisions", true},
      {&Controller::GetDivisionLine, "/rpc/vds/getDivisionLine", true},
      {&Controller::GetBusinessStrips, "/rpc/vds/pageSubBusinessStrips", true},
      {&Controller::GetBusinessStripLine, "/rpc/vds/getBusinessStripLine", true},
      {&Controller::ListOrganizationsByCodes, "/orvo/organization/listOrganizationsByCodes", false},
      {&Controller::CreateContactApply, "/rpc/contact/createContactApply", true},
      {&Controller::AgreeContactApply, "/rpc/contact/agreeContactApply", true},
      {&Controller::GetGovUserById, "/rpc/fusion/client/getGovUserById", true},
      {&Controller::ListGovUserByIds, "/rpc/fusion/client/listGovUserByIds", true},
      {&Controller::ListGovUserLightByIds, "/rpc/fusion/client/listGovSimpleUserByIds", true},
      {&Controller::ListAnnouncement, "/announcement/list.json", true},
      {&Controller::ReadAnnouncement, "/announcement/read.json", true},
  };
  SignIn();
  for (const Case& c : cases) {
    QueryParams params = {{"k", {"v1", "v2"}}};
    // Two old values are supplied on purpose. Appending the current token, or replacing just the
    // first value, would leave a stale one in the request and fail the comparison below.
    if (c.token)
      params["access_token"] = {"stale-1", "stale-2"};
    // Kept in a variable so that the caller's copy of the form can be examined after the call.
    auto args = Args(params);
    Answer<Raw> answer;
    (controller().*c.op)(args, RawResult(answer), answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.path;
    ASSERT_TRUE(answer.succeeded()) << c.path << " " << answer.error().debugString();
    EXPECT_EQ(0, answer.value().first) << c.path;
    EXPECT_TRUE(answer.on_file_thread()) << c.path;
    // Several cases share a path, for example GetMyInfo and GetUnit. Each case waits for its
    // answer before the next one starts, so the last request to the path belongs to this case.
    const gateway::Form form = LastFormTo(c.path);
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ((std::vector<std::string>{"v1", "v2"}), form.at("k")) << c.path;
    if (c.token) {
      EXPECT_EQ(std::vector<std::string>{tokens_->access_token()}, form.at("access_token")) << c.path;
      // The controller writes the token into the shared form itself, so the caller's object
      // changes too. A form reused for another call carries this token until it is replaced again.
      EXPECT_EQ(std::vector<std::string>{tokens_->access_token()}, args->at("access_token")) << c.path;
    } else {
      EXPECT_EQ(0u, form.count("access_token")) << c.path;
      EXPECT_EQ(0u, args->count("access_token")) << c.path;
    }
  }
}

TEST_F(ContactControllerTest, TypedLookupsSendTheirFixedForms) {
  using Form = gateway::Form;
  struct Case {
    const char* path;
    std::function<void(Answer<bool>&)> call;
    Form expected;  // "access_token" comes on top
  };
  // The success callbacks of the lookups take different types, so the lambda accepts arguments of
  // every kind and just records that it ran. It holds a reference to the answer, which therefore
  // has to stay alive until the callback has come; the loop waits for that.
  auto done = [](Answer<bool>& answer) { return [&answer](auto&&...) { answer.OnSuccess()(true); }; };
  std::string source = "card";
  // The three switches sent by the lookups that return employee accounts. They are text, as form
  // fields are, not booleans.
  const Form flags = {
      {"needBaseProperties", {"true"}}, {"needEmployeePositionLines", {"true"}}, {"disableVisibility", {"false"}}};
  // Lays a case's own fields over a copy of the common switches. The fields are assigned, not
  // inserted, so a case could also override a switch.
  auto with = [&flags](Form extra) {
    Form form = flags;
    for (auto& entry : extra)
      form[entry.first] = entry.second;
    return form;
  };
  // The handling of missing values differs from call to call. GetUserProfileByEmployeeCode leaves
  // out an empty code or tenant: ("", "7") sends just tenantId, and ("E10002", "") just
  // employeeCode. GetGovUserById leaves out tenant 0. The expected forms hold these differences
  // fixed.
  const Case cases[] = {
      {kByEmployeeCode, [&](Answer<bool>& a) { controller().GetCurrentUserProfile(done(a), a.OnFailure()); }, flags},
      {kByEmployeeCode,
       [&](Answer<bool>& a) { controller().GetUserProfileByEmployeeCode("", "7", done(a), a.OnFailure()); },
       with({{"tenantId", {"7"}}})},
      {kByEmployeeCode,
       [&](Answer<bool>& a) { controller().GetUserProfileByEmployeeCode("E10002", "", done(a), a.OnFailure()); },
       with({{"employeeCode", {"E10002"}}})},
      {"/rpc/fusion/listGovEmployeeAccountByAccountIds",
       [&](Answer<bool>& a) {
         // Here the empty tenant is still sent, as a field with an empty value, unlike in the
         // lookup by employee code.
         controller().GetUserProfileByIds({"10002", "10001"}, "", done(a), a.OnFailure());
       },
       with({{"tenantId", {""}}, {"accountIds", {"10002", "10001"}}})},
      {"/rpc/fusion/getGovEmployeeAccountByAccountId",
       [&](Answer<bool>& a) { controller().GetEmployeeAccountById("10002", "20001", done(a), a.OnFailure()); },
       with({{"tenantId", {"20001"}}, {"accountId", {"10002"}}})},
      {"/rpc/fusion/listGovEmployeePropertyValues",
       [&](Answer<bool>& a) { controller().GetPropertyValuesPlainText("E10002", "20001", done(a), a.OnFailure()); },
       {{"tenantId", {"20001"}},
        {"employeeCode", {"E10002"}},
        {"propertyCodes", {"govEmpCellPhoneNo", "govEmpCellPhoneShortNo"}},
        {"disableVisibility", {"false"}}}},
      {"/rpc/fusion/listGovEmployeePositionPropertyValues",
       [&](Answer<bool>& a) {
         // The caller does not choose the properties: the controller names the two codes itself.
         // Unlike the property lookup before it, this form carries no "disableVisibility".
         controller().GetPositionPropertyValuesPlainText("E10002", "20001", "ORG-1", done(a), a.OnFailure());
       },
       {{"tenantId", {"20001"}},
        {"employeeCode", {"E10002"}},
        {"organizationCode", {"ORG-1"}},
        {"propertyCodes", {"govEmpPosEmail", "govEmpCellPhoneNo"}}}},
      {"/rpc/fusion/client/getGovUserById",
       [&](Answer<bool>& a) { controller().GetGovUserById(10002, 0, done(a), a.OnFailure()); },
       {{"vieweeAccountId", {"10002"}}}},
      {"/rpc/fusion/client/getGovUserById",
       [&](Answer<bool>& a) { controller().GetGovUserById(10002, 20001, done(a), a.OnFailure()); },
       {{"vieweeAccountId", {"10002"}}, {"vieweeTenantId", {"20001"}}}},
      {"/rpc/fusion/client/listGovUserByIds",
       [&](Answer<bool>& a) {
         controller().GetGovUserProfileByIds({"10001", "10002"}, done(a), a.OnFailure());
       },
       {{"vieweeAccountIds", {"10001", "10002"}}}},
      {"/rpc/fusion/client/listGovSimpleUserByIds",
       [&](Answer<bool>& a) { controller().GetGovUserLightByIds({"10002"}, done(a), a.OnFailure()); },
       {{"vieweeAccountIds", {"10002"}}}},
      {"/rpc/contact/createContactApply",
       [&](Answer<bool>& a) {
         controller().AddFriend("20001", "10001", "10002", "hi", source, done(a), a.OnFailure());
       },
       {{"applyTenantId", {"20001"}},
        {"applyUserId", {"10001"}},
        {"appliedUserId", {"10002"}},
        {"applyMsg", {"hi"}},
        {"addSrcCode", {"card"}}}},
      {"/rpc/contact/contactMemo",
       [&](Answer<bool>& a) {
         controller().UpdateUserAlias(
             "20001", "10001", "10002", "Er", [&a] { a.OnSuccess()(true); }, a.OnFailure());
       },
       {{"operateTenantId", {"20001"}},
        {"operateUserId", {"10001"}},
        {"contactUserId", {"10002"}},
        {"memoName", {"Er"}}}},
      {"/rpc/contact/agreeContactApply",
       [&](Answer<bool>& a) { controller().AcceptFriend("20001", "10001", "5", done(a), a.OnFailure()); },
       {{"operateTenantId", {"20001"}}, {"operateUserId", {"10001"}}, {"contactApplyId", {"5"}}}},
      {"/govWork/portal/getPcPortalList", [&](Answer<bool>& a) { controller().GetPortal(done(a), a.OnFailure()); }, {}},
      {"/openplatform/application/validate_ticket.json",
       [&](Answer<bool>& a) {
         controller().GetAuthConfig("t-1", {"biz.util.open", "biz.user.get"}, "app.local", done(a), a.OnFailure());
       },
       {{"ticket", {"t-1"}}, {"jsApiList", {"biz.util.open", "biz.user.get"}}, {"host", {"app.local"}}}},
  };
  SignIn();
  for (const Case& c : cases) {
    Answer<bool> answer;
    c.call(answer);
    ASSERT_TRUE(answer.Wait()) << c.path;
    EXPECT_TRUE(answer.succeeded()) << c.path << " " << answer.error().debugString();
    // Signing puts repeated values in order on the wire.
    Form expected = c.expected;
    // For example, the account ids go in as 10002, 10001 and arrive as 10001, 10002. Sorting the
    // expected lists keeps the cases readable in call order.
    for (auto& field : expected)
      std::sort(field.second.begin(), field.second.end());
    expected["access_token"] = {tokens_->access_token()};
    // The whole form is compared, so an extra field fails the case just as a missing or wrong one
    // does.
    EXPECT_EQ(expected, LastFormTo(c.path)) << c.path;
  }
  // The alias case ran once, so one memo is expected, made of the contact's id and the new name.
  // It shows that the request took effect and did not merely arrive.
  EXPECT_EQ(std::vector<std::string>{"10002:Er"}, directory_->memos());
}

// Follows one refused token from start to end: the first request is refused, the refresh brings a
// new token, and the same request goes out a second time. The caller sees a single success and
// learns nothing of the first refusal.
TEST_F(ContactControllerTest, RefusedAccessTokenIsSentAgainOnceWithTheRefreshedToken) {
  SignIn();
  // Copied now because the refresh replaces the service's current token, and the first request has
  // to be compared with the old one.
  const std::string first = tokens_->access_token();
  tokens_->ExpireAccessToken();
  Answer<GovEmployeeAccount> answer;
  controller().GetCurrentUserProfile(answer.OnSuccess(), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_TRUE(answer.succeeded()) << answer.error().debugString();
  EXPECT_EQ("demo", answer.value().account.account);
  // Lets work still queued on the file thread finish before answers are counted. Without it a
  // second, unwanted callback could arrive after the check and go unnoticed.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_EQ(1, answer.answers());
  EXPECT_EQ(1, tokens_->refresh_count());
  const auto sent = RequestsTo(kByEmployeeCode);
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(first, sent[0].field("access_token"));
  EXPECT_EQ(tokens_->access_token(), sent[1].field("access_token"));
  EXPECT_NE(first, tokens_->access_token());
}

// A generic call reports this end through its result callback, not its failure callback. Callers
// must therefore look at the code: 2 here, with the gateway's reply as the body.
TEST_F(ContactControllerTest, RefusedRefreshTokenEndsWithCodeTwoAndTheGatewaysReply) {
  SignIn();
  tokens_->RevokeRefreshToken();
  Answer<Raw> raw;
  controller().GetMyInfo(Args({}), RawResult(raw), raw.OnFailure());
  ASSERT_TRUE(raw.Wait());
  ASSERT_TRUE(raw.succeeded());
  EXPECT_EQ(2, raw.value().first);
  EXPECT_NE(std::string::npos, raw.value().second.find("1206"));
  EXPECT_EQ(0, tokens_->refresh_count());
}

// Without a stored token each call has to answer by itself, once, and without using the network.
// The codes are not uniform, and callers may tell them apart, so the table holds them fixed.
TEST_F(ContactControllerTest, BeforeLoginEveryCallReportsOnceWithoutSending) {
  struct Case {
    const char* name;
    std::function<void(FailureFunc_t, std::function<void()>)> call;
    int32_t code;
    const char* reason;
    int type;
  };
  std::string source;
  // Fits a callback without arguments to any success signature. When the loop passes nullptr, the
  // wrapper itself is still callable but holds an empty function. Running it would throw
  // std::bad_function_call, so a wrong success would not pass quietly.
  auto any = [](std::function<void()> succeeded) { return [succeeded](auto&&...) { succeeded(); }; };
  // The four employee account lookups give -1, GetGovUserById gives -2 with no error type, and the
  // rest give 1. The narrow reason is "-1" except for GetCurrentUserProfile and GetGovUserById,
  // where it is empty.
  const Case cases[] = {
      {"GetCurrentUserProfile",
       [&](FailureFunc_t f, std::function<void()> s) { controller().GetCurrentUserProfile(any(s), f); }, -1, "",
       kErrorTypeJsonParse},
      {"GetUserProfileByIds",
       [&](FailureFunc_t f, std::function<void()> s) { controller().GetUserProfileByIds({"1"}, "2", any(s), f); }, -1,
       "-1", kErrorTypeJsonParse},
      {"GetEmployeeAccountById",
       [&](FailureFunc_t f, std::function<void()> s) { controller().GetEmployeeAccountById("1", "2", any(s), f); }, -1,
       "-1", kErrorTypeJsonParse},
      {"GetPropertyValuesPlainText",
       [&](FailureFunc_t f, std::function<void()> s) { controller().GetPropertyValuesPlainText("E", "2", any(s), f); },
       -1, "-1", kErrorTypeJsonParse},
      {"GetGovUserById",
       [&](FailureFunc_t f, std::function<void()> s) { controller().GetGovUserById(1, 2, any(s), f); }, -2, "",
       kErrorTypeNone},
      {"GetGovUserProfileByIds",
       [&](FailureFunc_t f, std::function<void()> s) { controller().GetGovUserProfileByIds({"1"}, any(s), f); }, 1,
       "-1", kErrorTypeJsonParse},
      {"GetGovUserLightByIds",
       [&](FailureFunc_t f, std::function<void()> s) { controller().GetGovUserLightByIds({"1"}, any(s), f); }, 1, "-1",
       kErrorTypeJsonParse},
      {"AddFriend",
       [&](FailureFunc_t f, std::function<void()> s) { controller().AddFriend("1", "2", "3", "", source, any(s), f); },
       1, "-1", kErrorTypeJsonParse},
      {"UpdateUserAlias",
       [&](FailureFunc_t f, std::function<void()> s) { controller().UpdateUserAlias("1", "2", "3", "m", s, f); }, 1,
       "-1", kErrorTypeJsonParse},
      {"AcceptFriend",
       [&](FailureFunc_t f, std::function<void()> s) { controller().AcceptFriend("1", "2", "3", any(s), f); }, 1, "-1",
       kErrorTypeJsonParse},
      {"GetPortal", [&](FailureFunc_t f, std::function<void()> s) { controller().GetPortal(any(s), f); }, 1, "-1",
       kErrorTypeJsonParse},
      {"GetAuthConfig",
       [&](FailureFunc_t f, std::function<void()> s) { controller().GetAuthConfig("t", {"a"}, "h", any(s), f); }, 1,
       "-1", kErrorTypeJsonParse},
  };
  for (const Case& c : cases) {
    // The answer is wired to the failure callback alone and successes are counted apart. A call
    // that reported both ways would show one failure and one success, and the second count would
    // catch it.
    Answer<bool> answer;
    int successes = 0;
    c.call(answer.OnFailure(), [&successes] { ++successes; });
    ASSERT_TRUE(answer.Wait()) << c.name;
    ASSERT_TRUE(biz_testing::FlushFileThread());
    EXPECT_EQ(1, answer.answers()) << c.name;
    EXPECT_EQ(0, successes) << c.name;
    EXPECT_EQ(c.code, answer.error().code()) << c.name;
    EXPECT_EQ(c.reason, answer.error().reasonA()) << c.name;
    EXPECT_EQ(c.type, answer.error().type()) << c.name;
    // Without callbacks the same call reports to nobody, and nothing breaks.
    c.call(nullptr, nullptr);
  }
  // The generic calls differ again: before login they use the result callback, with code 2 and an
  // empty body.
  Answer<Raw> raw;
  controller().ListAnnouncement(Args({}), RawResult(raw), raw.OnFailure());
  ASSERT_TRUE(raw.Wait());
  EXPECT_EQ(Raw(2, ""), raw.value());
  // Also covers the calls made without callbacks in the loop. They have no answer to wait for, so
  // anything they queued must run before the request list is checked.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(ContactControllerTest, TypedLookupsJudgeFailedRepliesByTheirReading) {
  // Four ways of judging a reply. kA needs both levels to succeed and data to be present. kB needs
  // both levels but accepts missing data, and negates a gateway error code. kBList does the same
  // and also accepts a missing "content". kC accepts missing data like kB but passes the codes on
  // unchanged.
  enum Reading { kA, kB, kBList, kC };
  struct Op {
    const char* path;
    Reading reading;
    std::function<void(Answer<bool>&)> call;
  };
  auto done = [](Answer<bool>& answer) { return [&answer](auto&&...) { answer.OnSuccess()(true); }; };
  std::string source;
  const Op ops[] = {
      {kByEmployeeCode, kA, [&](Answer<bool>& a) { controller().GetCurrentUserProfile(done(a), a.OnFailure()); }},
      {"/rpc/fusion/listGovEmployeeAccountByAccountIds", kA,
       [&](Answer<bool>& a) { controller().GetUserProfileByIds({"1"}, "", done(a), a.OnFailure()); }},
      {"/rpc/fusion/getGovEmployeeAccountByAccountId", kA,
       [&](Answer<bool>& a) { controller().GetEmployeeAccountById("1", "2", done(a), a.OnFailure()); }},
      {"/rpc/fusion/client/getGovUserById", kB,
       [&](Answer<bool>& a) { controller().GetGovUserById(1, 0, done(a), a.OnFailure()); }},
      {"/rpc/fusion/client/listGovSimpleUserByIds", kB,
       [&](Answer<bool>& a) { controller().GetGovUserLightByIds({"1"}, done(a), a.OnFailure()); }},
      {"/rpc/fusion/client/listGovUserByIds", kBList,
       [&](Answer<bool>& a) { controller().GetGovUserProfileByIds({"1"}, done(a), a.OnFailure()); }},
      {"/rpc/fusion/listGovEmployeePropertyValues", kC,
       [&](Answer<bool>& a) { controller().GetPropertyValuesPlainText("E", "2", done(a), a.OnFailure()); }},
      {"/rpc/fusion/listGovEmployeePositionPropertyValues", kC,
       [&](Answer<bool>& a) {
         controller().GetPositionPropertyValuesPlainText("E", "2", "O", done(a), a.OnFailure());
       }},
      {"/rpc/contact/createContactApply", kC,
       [&](Answer<bool>& a) { controller().AddFriend("1", "2", "3", "", source, done(a), a.OnFailure()); }},
      {"/rpc/contact/agreeContactApply", kC,
       [&](Answer<bool>& a) { controller().AcceptFriend("1", "2", "3", done(a), a.OnFailure()); }},
  };
  struct Expected {
    bool success;
    int32_t code;
    const char* reason;
    int type;
  };
  struct Body {
    const char* text;
    Expected a, b, b_list, c;
  };
  // The columns are a, b, b_list and c. Error 1500 from the gateway comes out as 1500 for kA and
  // kC and as -1500 for the two kB readings. An inner code 4001 is kept by kA and kC but becomes
  // -1 for the others, with the message "nope" in each. A reply that is not JSON gives the same
  // result in the four columns.
  const Body bodies[] = {
      {R"({"success":false,"errorCode":1500,"errorMsg":"busy"})",
       {false, 1500, "-1", 2},
       {false, -1500, "-1", 2},
       {false, -1500, "-1", 2},
       {false, 1500, "-1", 2}},
      {R"({"success":true,"content":{"success":false,"responseCode":4001,"responseMessage":"nope"}})",
       {false, 4001, "nope", 3},
       {false, -1, "nope", 3},
       {false, -1, "nope", 3},
       {false, 4001, "nope", 3}},
      {"<html>busy</html>", {false, -1, "-1", 1}, {false, -1, "-1", 1}, {false, -1, "-1", 1}, {false, -1, "-1", 1}},
      {R"({"success":true})", {false, -1, "-1", 3}, {false, -1, "-1", 3}, {true, 0, "", 0}, {false, -1, "-1", 3}},
      {R"({"success":true,"content":{"success":true}})",
       {false, -1, "", 3},
       {true, 0, "", 0},
       {true, 0, "", 0},
       {true, 0, "", 0}},
  };
  // Signed in once for the whole table. The replies set below are ordinary failures, not refusals
  // of the token, so the same grant serves each round.
  SignIn();
  for (const Body& body : bodies) {
    for (const Op& op : ops) {
      // Puts the canned body in place of the directory's own answer for this path. The next body
      // overwrites it, so the order of the two loops does not matter to the result.
      server_->Route(op.path, gateway::Check::kGateway, gateway::Reply::Json(body.text));
      const Expected& expected = op.reading == kA       ? body.a
                                 : op.reading == kB     ? body.b
                                 : op.reading == kBList ? body.b_list
                                                        : body.c;
      Answer<bool> answer;
      op.call(answer);
      ASSERT_TRUE(answer.Wait()) << op.path << " " << body.text;
      EXPECT_EQ(expected.success, answer.succeeded()) << op.path << " " << body.text;
      // The zero code, empty reason and zero type in the success entries are fillers and are not
      // compared.
      if (expected.success)
        continue;
      EXPECT_EQ(expected.code, answer.error().code()) << op.path << " " << body.text;
      EXPECT_EQ(expected.reason, answer.error().reasonA()) << op.path << " " << body.text;
      EXPECT_EQ(expected.type, answer.error().type()) << op.path << " " << body.text;
      // The gateway's message is found in the wide reason(), while the narrow reasonA() holds "-1"
      // for the same error. Code that shows a message to the user has to read the right one.
      if (expected.type == kErrorTypeGateway) {
        EXPECT_EQ(L"busy", answer.error().reason()) << op.path;
      }
    }
  }
}

TEST_F(ContactControllerTest, TypedLookupsDeliverTheDirectorysRecords) {
  gateway::DirectoryPerson third;
  // A third person makes the order visible: with ids 10001 to 10003 a list returned in the order
  // of the call would differ from the sorted one.
  third.account_id = 10003;
  third.employee_code = "E10003";
  third.account = "third";
  third.name = "第三";
  directory_->SetPerson(third);
  SignIn();

  Answer<std::vector<GovEmployeeAccount>> accounts;
  // The directory answers in the order the ids arrive, and signing sends them sorted; an unknown id has no entry.
  controller().GetUserProfileByIds({"10002", "10001", "10003", "99"}, "20001", accounts.OnSuccess(),
                                   accounts.OnFailure());
  ASSERT_TRUE(accounts.Wait());
  ASSERT_TRUE(accounts.succeeded()) << accounts.error().debugString();
  // Four ids were asked for and three records come back, so results must be matched by their id
  // and not by position in the request. Index 0 is 10001, although 10002 was asked for first.
  ASSERT_EQ(3u, accounts.value().size());
  EXPECT_EQ("demo", accounts.value()[0].account.account);
  EXPECT_EQ("colleague", accounts.value()[1].account.account);
  EXPECT_EQ(L"第三", accounts.value()[2].account.lastName);
  EXPECT_EQ(20001u, accounts.value()[1].tenant_id);
  ASSERT_EQ(1u, accounts.value()[1].employeePositionLines.size());
  EXPECT_EQ("ORG-1", accounts.value()[1].employeePositionLines[0].employeePosition.organizationCode);

  Answer<GovUserData> card;
  controller().GetGovUserById(10002, 20001, card.OnSuccess(), card.OnFailure());
  ASSERT_TRUE(card.Wait());
  ASSERT_TRUE(card.succeeded()) << card.error().debugString();
  // The two ids are easily confused: vieweeAccountId is the person looked up, and viewAccountId is
  // 10001, the account the test is signed in with.
  EXPECT_EQ(10002, card.value().vieweeAccountId);
  EXPECT_EQ(10001, card.value().viewAccountId);
  EXPECT_EQ(L"同事 二", card.value().name.value);
  EXPECT_EQ(L"1", card.value().gender.code);
  ASSERT_EQ(1u, card.value().positions.size());
  ASSERT_EQ(1u, card.value().positions[0].extProperties.size());
  EXPECT_EQ(L"office", card.value().positions[0].extProperties[0].code);
  ASSERT_EQ(1u, card.value().stripLineAddressPaths.size());
  EXPECT_TRUE(card.value().opMemo.has);

  Answer<std::vector<GovUserLightData>> lights;
  controller().GetGovUserLightByIds({"10003", "10002"}, lights.OnSuccess(), lights.OnFailure());
  ASSERT_TRUE(lights.Wait());
  ASSERT_EQ(2u, lights.value().size());
  // Asked for as 10003, 10002 and returned as 10002, 10003, for the same reason as the accounts
  // above.
  EXPECT_EQ(10002, lights.value()[0].vieweeAccountId);
  EXPECT_EQ(10003, lights.value()[1].vieweeAccountId);
  EXPECT_EQ("local", lights.value()[1].queryedDomainCode);

  Answer<std::vector<EmployeeAccountProperty>> properties;
  controller().GetPropertyValuesPlainText("E10002", "20001", properties.OnSuccess(), properties.OnFailure());
  ASSERT_TRUE(properties.Wait());
  ASSERT_EQ(2u, properties.value().size());
  // The order of the values follows the property codes in the fixed form, with the phone number
  // first and the short number second.
  EXPECT_EQ("govEmpCellPhoneNo", properties.value()[0].propertyCode);
  EXPECT_EQ(L"13900000002", properties.value()[0].value);
  EXPECT_EQ(L"6002", properties.value()[1].value);

  Answer<ContactApplyViewModel> accepted;
  controller().AcceptFriend("20001", "10001", "5", accepted.OnSuccess(), accepted.OnFailure());
  ASSERT_TRUE(accepted.Wait());
  EXPECT_EQ(5u, accepted.value().id);
  EXPECT_EQ(L"AGREED", accepted.value().statusCode);

  // Sending a request hands over a default result: the reply's data is not read.
  std::string source = "card";
  Answer<CreateContactApplyResult> applied;
  controller().AddFriend("20001", "10001", "10002", "hi", source, applied.OnSuccess(), applied.OnFailure());
  ASSERT_TRUE(applied.Wait());
  ASSERT_TRUE(applied.succeeded());
  EXPECT_EQ(0u, applied.value().id);
  // The source is handed over as a named string, and the call must leave the caller's copy
  // unchanged.
  EXPECT_EQ("card", source);
}

TEST_F(ContactControllerTest, PortalAndAuthorisationListsKeepObjectElements) {
  // One of the two names asked for below is allowed. The other still gets an entry, with a false
  // result, so a refusal is not shown by a missing element.
  directory_->SetAllowedApis({"biz.util.open"});
  SignIn();
  Answer<std::vector<PortalCell>> portals;
  controller().GetPortal(portals.OnSuccess(), portals.OnFailure());
  ASSERT_TRUE(portals.Wait());
  ASSERT_EQ(2u, portals.value().size());
  EXPECT_EQ(1, portals.value()[0].id);
  EXPECT_EQ("政务门户", portals.value()[1].name);

  Answer<std::vector<AuthConfigCell>> auth;
  controller().GetAuthConfig("t", {"biz.user.get", "biz.util.open"}, "h", auth.OnSuccess(), auth.OnFailure());
  ASSERT_TRUE(auth.Wait());
  ASSERT_EQ(2u, auth.value().size());
  EXPECT_EQ("biz.user.get", auth.value()[0].name);
  EXPECT_FALSE(auth.value()[0].validateResult);
  EXPECT_TRUE(auth.value()[1].validateResult);

  // The list mixes two objects with the number 3. The number is dropped and the objects keep their
  // order, so "b" moves to index 1. Its missing id reads as 0, which callers cannot tell from a
  // real id of 0.
  server_->Route("/govWork/portal/getPcPortalList", gateway::Check::kGateway,
                 gateway::Reply::Json(gateway::GatewayOk(R"({"portals":[{"id":7,"name":"a"},3,{"name":"b"}]})")));
  Answer<std::vector<PortalCell>> mixed;
  controller().GetPortal(mixed.OnSuccess(), mixed.OnFailure());
  ASSERT_TRUE(mixed.Wait());
  ASSERT_EQ(2u, mixed.value().size());
  EXPECT_EQ(7, mixed.value()[0].id);
  EXPECT_EQ(0, mixed.value()[1].id);
  EXPECT_EQ("b", mixed.value()[1].name);

  // Neither entry may count as authorised: the first has no result at all, and the second has the
  // text "true" instead of the JSON boolean. Reading text as a boolean would grant the second one.
  server_->Route("/openplatform/application/validate_ticket.json", gateway::Check::kGateway,
                 gateway::Reply::Json(gateway::GatewayOk(R"([{"name":"x"},{"name":"y","validateResult":"true"}])")));
  Answer<std::vector<AuthConfigCell>> lenient;
  controller().GetAuthConfig("t", {"x"}, "h", lenient.OnSuccess(), lenient.OnFailure());
  ASSERT_TRUE(lenient.Wait());
  ASSERT_EQ(2u, lenient.value().size());
  EXPECT_FALSE(lenient.value()[0].validateResult);
  EXPECT_FALSE(lenient.value()[1].validateResult);

  // Both levels succeed but no "responseCode": read once more as -1, reported negated.
  server_->Route("/govWork/portal/getPcPortalList", gateway::Check::kGateway,
                 gateway::Reply::Json(R"({"success":true,"content":{"success":true,"data":{"portals":[]}}})"));
  Answer<std::vector<PortalCell>> uncoded;
  controller().GetPortal(uncoded.OnSuccess(), uncoded.OnFailure());
  ASSERT_TRUE(uncoded.Wait());
  ASSERT_TRUE(uncoded.failed());
  EXPECT_EQ(1, uncoded.error().code());
  EXPECT_EQ(kErrorTypeServer, uncoded.error().type());
}

// The pass-through takes its path from the caller and adds the user's token to the request. A path
// that could name another host would carry the token there, so the check is made before anything
// is sent.
TEST_F(ContactControllerTest, PassThroughSendsOnlyPathsOfTheGatewayHost) {
  struct Case {
    const char* path;
    bool accepted;
  };
  // An accepted path starts with a single slash and has no empty segment and no "..". Queries,
  // fragments, "@", ":", backslashes, spaces and line breaks are refused. Escapes are refused
  // where they hide a dot, a slash or a backslash, in upper or lower case, but "%E4%B8%AD" passes.
  const Case cases[] = {
      {"/rpc/vds/pageSubOrganizations", true},
      {"/gov/app/list.json", true},
      {"/a-b_c/d.e~f", true},
      {"", false},
      {"/", false},
      {"rpc/vds/x", false},
      {"//evil.example/x", false},
      {"/a//b", false},
      {"/a@evil.example", false},
      {"/a/../b", false},
      {"/..", false},
      {"/a?x=1", false},
      {"/a#f", false},
      {"https://evil.example/x", false},
      {"/https:/evil", false},
      {"/a\\b", false},
      {"/a b", false},
      {"/a\nb", false},
      {"/a/%2e%2e/b", false},
      {"/a/%2E./b", false},
      {"/a%2Fb", false},
      {"/a%5cb", false},
      {"/a/%E4%B8%AD", true},
  };
  // The bare check runs first, over the same table. If a case fails both here and below, the rule
  // itself is at fault and not the sending.
  for (const Case& c : cases)
    EXPECT_EQ(c.accepted, Controller::IsGatewayPagePath(c.path)) << c.path;

  SignIn();
  for (const Case& c : cases) {
    Answer<Raw> answer;
    // The form holds no token here, unlike in the generic calls above. The accepted cases check
    // that one is added all the same.
    controller().StartRequest(c.path, Args({{"page", {"1"}}}), RawResult(answer), answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.path;
    if (c.accepted) {
      ASSERT_TRUE(answer.succeeded()) << c.path;
      EXPECT_EQ(0, answer.value().first) << c.path;
      EXPECT_EQ(std::vector<std::string>{tokens_->access_token()}, LastFormTo(c.path).at("access_token")) << c.path;
    } else {
      ASSERT_TRUE(answer.failed()) << c.path;
      EXPECT_EQ(-1, answer.error().code()) << c.path;
      // A refused path is reported with -1 and not from the file thread. A caller must be ready
      // for its failure callback on a different thread from the one that brings replies.
      EXPECT_FALSE(answer.on_file_thread()) << c.path;
    }
  }
  ASSERT_TRUE(biz_testing::FlushFileThread());
  // Only the accepted paths reached the gateway.
  EXPECT_EQ(4u, server_->requests().size());
}

// The reader turns a raw reply into a code, a message and the content as JSON text. It hands over
// the whole "content" object, not just its "data", and leaves the text empty for any reply whose
// code is not 0.
TEST_F(ContactControllerTest, PassThroughRepliesReadIntoCodeMessageAndContent) {
  struct Case {
    const char* reply;
    int code;
    const char* message;
    const char* data;
  };
  // A missing "responseCode" counts as 0 as long as "content" is an object. A reply with
  // "errorCode":7 and no "success" is read as a failure with code 7. Success without an object in
  // "content", and text that is not JSON, both give -1 with no message.
  const Case cases[] = {
      {R"({"success":true,"content":{"responseCode":0,"data":[1,2]}})", 0, "", R"({"responseCode":0,"data":[1,2]})"},
      {R"({"success":true,"content":{"data":{"a":"b"}}})", 0, "", R"({"data":{"a":"b"}})"},
      {R"({"success":false,"errorCode":1500,"errorMsg":"\u5fd9"})", 1500, "忙", ""},
      {R"({"errorCode":7})", 7, "", ""},
      {R"({"success":true})", -1, "", ""},
      {R"({"success":true,"content":[]})", -1, "", ""},
      {"not json", -1, "", ""},
      {R"({"success":true,"content":{"responseCode":30001,"responseMessage":"m","data":1}})", 30001, "m", ""},
  };
  for (const Case& c : cases) {
    // The outputs start with values that no case expects. An output the reader forgot to set would
    // keep its 99 or "x" and fail, even where the expected result is empty.
    int code = 99;
    std::string message = "x";
    std::string data = "x";
    Controller::ParseStartRequestResult(c.reply, code, message, data);
    EXPECT_EQ(c.code, code) << c.reply;
    EXPECT_EQ(c.message, message) << c.reply;
    EXPECT_EQ(c.data, data) << c.reply;
  }
}

TEST_F(ContactControllerTest, LogsCarryNeitherPhoneNumbersNorReplyBodies) {
  // Redirected before signing in, so that the login and the lookups are both covered by the search
  // at the end.
  LogToFile();
  SignIn();
  Answer<std::vector<EmployeeAccountProperty>> properties;
  controller().GetPropertyValuesPlainText("E10001", "20001", properties.OnSuccess(), properties.OnFailure());
  ASSERT_TRUE(properties.Wait());
  ASSERT_TRUE(properties.succeeded());

  // The reply begins with a phone number and cannot be parsed. An error line that quoted the body,
  // even just its start, would put the number in the log.
  server_->Route("/rpc/fusion/listGovEmployeePropertyValues", gateway::Check::kGateway,
                 gateway::Reply::Json("13800000000 is not JSON"));
  Answer<std::vector<EmployeeAccountProperty>> failed;
  controller().GetPropertyValuesPlainText("E10001", "20001", failed.OnSuccess(), failed.OnFailure());
  ASSERT_TRUE(failed.Wait());
  ASSERT_TRUE(failed.failed());
  // Waits for the failing call's line before the log is read. The checks for absent text below
  // would prove nothing on a file that was still empty.
  ASSERT_TRUE(LogEventuallyHas("call GetPropertyValuesPlainText, Request Failure, err:"));

  const std::string messages = biz_testing::LogMessages(Log());
  // The log may name the property, but its value is shown as "[---]".
  EXPECT_NE(std::string::npos, messages.find("GetPropertyValuesPlainText Add property : 手机 [---] set"));
  // The body is described by its length alone: "13800000000" has 11 bytes and " is not JSON" has
  // 12, which makes 23.
  EXPECT_NE(std::string::npos, messages.find("GetPropertyValuesPlainText Parse Failed, RESP: <23 bytes>"));
  EXPECT_EQ(std::string::npos, messages.find("13800000000"));
  EXPECT_EQ(std::string::npos, messages.find("6001"));
}

TEST_F(ContactControllerTest, LogReportIsCalledASuccessOnlyForASuccessReply) {
  LogToFile();
  SignIn();
  // UploadLog takes no callbacks, so the log line is the one sign of how it ended, and the test
  // has to wait for that line.
  controller().UploadLog("device-1", "@media-1");
  ASSERT_TRUE(LogEventuallyHas("UploadLog success, device-1,@media-1"));
  EXPECT_EQ(std::vector<std::string>{"device-1,@media-1"}, directory_->log_reports());

  server_->Route("/gov-zell-ops/log/content/upload", gateway::Check::kGateway,
                 gateway::Reply::Json(gateway::GatewayError(500, "down")));
  // The second report uses another media id. With the same id the success line of the first report
  // would still be in the file and spoil the check that follows.
  controller().UploadLog("device-1", "@media-2");
  ASSERT_TRUE(LogEventuallyHas("UploadLog failed, device-1,@media-2"));
  EXPECT_EQ(std::string::npos, Log().find("UploadLog success, device-1,@media-2"));
}

// ContactManager takes ids as numbers and the controller takes them as text, so these calls also
// check the conversion. Tenant 0 stands for the signed-in user's own tenant.
TEST_F(ContactControllerTest, ManagerPassThroughsUseTheSignedInTenantForTenantZero) {
  SignIn();
  {
    std::lock_guard<std::recursive_mutex> lock(vx_auth_lock_current_account_);
    // Set in a block of its own so that the lock is released before the lookups start.
    KPWAuthManager::Instance().GetCurrentLoginAccount()->tenant_id = 20001;
  }
  Answer<std::vector<EmployeeAccountProperty>> properties;
  ContactManager::Instance().FetchUserPropertyByEmployCode("E10002", 0, properties.OnSuccess(), properties.OnFailure());
  ASSERT_TRUE(properties.Wait());
  ASSERT_TRUE(properties.succeeded()) << properties.error().debugString();
  // The call passed 0 and the wire shows 20001. Sending "0" or leaving the field out would fail
  // here.
  EXPECT_EQ(std::vector<std::string>{"20001"}, LastFormTo("/rpc/fusion/listGovEmployeePropertyValues").at("tenantId"));

  Answer<std::vector<EmployeeAccountProperty>> position;
  ContactManager::Instance().GetPositionPropertyValuesPlainText("E10002", 7, "ORG-1", position.OnSuccess(),
                                                                position.OnFailure());
  ASSERT_TRUE(position.Wait());
  // A tenant other than 0 is passed on as given: 7 arrives as "7", although the signed-in tenant
  // is 20001.
  EXPECT_EQ(std::vector<std::string>{"7"},
            LastFormTo("/rpc/fusion/listGovEmployeePositionPropertyValues").at("tenantId"));

  Answer<bool> alias;
  ContactManager::Instance().UpdateUserAlias(
      20001, 10001, 10002, "Er", [&alias] { alias.OnSuccess()(true); }, alias.OnFailure());
  ASSERT_TRUE(alias.Wait());
  ASSERT_TRUE(alias.succeeded()) << alias.error().debugString();
  EXPECT_EQ(std::vector<std::string>{"10002:Er"}, directory_->memos());
}

// GetWaterConfig calls neither callback and sends no request, even when signed in. Code that waits
// for its answer would wait for ever.
TEST_F(ContactControllerTest, WaterConfigAnswersNothing) {
  SignIn();
  int calls = 0;
  controller().GetWaterConfig([&calls](std::string&) { ++calls; }, [&calls](const ErrorResult&) { ++calls; });
  // Gives a queued callback the chance to run before the count is read. It also matters for
  // lifetime, since both callbacks hold a reference to the local counter.
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_EQ(0, calls);
  EXPECT_TRUE(server_->requests().empty());
}

}  // namespace
}  // namespace biz
