// The account requests of screens without a signed-in user, against the local gateway's demo account: the
// fields as the server spells them, the answers converted for the screens, and the threads they come on.
#include "biz/login/login_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "biz/login/tests/login_flow_fixture.h"

namespace biz {
namespace login_test {
namespace {

// Makes the login service's account calls against the gateway and checks both ends: the answer the
// caller hears and the form the gateway recorded. Each call gets an Answer that catches its
// callbacks; the test waits on it, then looks at the values, the thread and the request log. The
// gateway's account service keeps its state within a test, so a password set by one call is what
// the next call and the closing sign-in meet. That makes the order of steps matter, above all
// reading an old password before changing it.
const char kDemoName[] = "Demo 用户";

class LoginAccountTest : public LoginFlowTest {
 protected:
  // The form of the last request the gateway received on `path`.
  gateway::Form LastFormOf(const std::string& path) {
    // The loop does not stop at the first match, so after two posts to one path the second one's
    // form is returned. With no request on the path the form stays empty, and Field reads any name
    // in it as "<absent>".
    gateway::Form form;
    for (const auto& request : server_->requests())
      if (request.path == path)
        form = request.form;
    return form;
  }
  // Gives the value when the name was sent exactly once. A missing name and a repeated one both
  // give "<absent>", so a field sent twice fails the comparison instead of passing on its first
  // value.
  static std::string Field(const gateway::Form& form, const std::string& name) {
    auto it = form.find(name);
    return it == form.end() || it->second.size() != 1 ? "<absent>" : it->second[0];
  }
};

TEST_F(LoginAccountTest, RecoveryLookupsAnswerInTheServersOrderAsUtf8) {
  Answer<std::vector<std::string>> ways;
  LoginService::ListRetrievePasswordWays("demo", kDemoName, ways.OnSuccess(), ways.OnFailure());
  ASSERT_TRUE(ways.Wait());
  ASSERT_TRUE(ways.succeeded()) << ways.error().debugString();
  // Vector equality includes the order, so the same two ways answered as admin, sms would fail.
  EXPECT_EQ((std::vector<std::string>{"sms", "admin"}), ways.value());
  EXPECT_FALSE(ways.on_file_thread());
  // The name holds non-ASCII characters, so this also shows that the request's form encoding
  // brought its bytes through unchanged.
  EXPECT_EQ(kDemoName, Field(LastFormOf("/rpc/account/listWaysToRetrievePassword"), "name"));

  Answer<std::vector<std::vector<std::string>>> admins;
  LoginService::GetAccountAdmins("demo", kDemoName, admins.OnSuccess(), admins.OnFailure());
  ASSERT_TRUE(admins.Wait());
  ASSERT_TRUE(admins.succeeded()) << admins.error().debugString();
  // One inner list per administrator. The first is Chinese text and the second ASCII, so the
  // conversion is checked on both.
  const std::vector<std::vector<std::string>> expected = {{"管理员甲", "演示单位"}, {"Admin B", "Demo Office"}};
  EXPECT_EQ(expected, admins.value());

  Answer<stAccountData> data;
  LoginService::GetAccountSensitiveData("demo", kDemoName, data.OnSuccess(), data.OnFailure());
  ASSERT_TRUE(data.Wait());
  ASSERT_TRUE(data.succeeded()) << data.error().debugString();
  // The account and name go in as narrow strings but stAccountData holds wide ones, hence the L
  // literals.
  EXPECT_EQ(L"+86", data.value().areaCode);
  EXPECT_EQ(L"138****0000", data.value().mobile);
  EXPECT_EQ(1, data.value().activeLevel);
  EXPECT_EQ("true", Field(LastFormOf("/rpc/account/getAccountSensitiveDataByAccount"), "needAreaCodePrefix"));
}

TEST_F(LoginAccountTest, UnknownAccountIsRefusedWithTheServersCodeAndReason) {
  // The calls differ in their success callbacks, so each is wrapped in a function that takes just
  // the failure callback; one loop can then check them all.
  struct Case {
    const char* label;
    std::function<void(const LoginService::FailureCallback&)> call;
  };
  using Failure = LoginService::FailureCallback;
  const Case cases[] = {
      {"ways",
       [](const Failure& f) {
         // The success callback does nothing, here and in the cases below: a call that wrongly
         // succeeded would leave the Answer without a result and show up at the Wait.
         LoginService::ListRetrievePasswordWays(
             "x", "y", [](std::vector<std::string>&) {}, f);
       }},
      {"admins",
       [](const Failure& f) {
         LoginService::GetAccountAdmins(
             "x", "y", [](const std::vector<std::vector<std::string>>&) {}, f);
       }},
      {"data",
       [](const Failure& f) {
         LoginService::GetAccountSensitiveData(
             "x", "y", [](const stAccountData&) {}, f);
       }},
      {"force change",
       [](const Failure& f) {
         LoginService::ForceChangePassword(
             "x", "n", "o", [] {}, f);
       }},
      {"set password",
       [](const Failure& f) {
         // The "1" stands in the SMS code's place. The expected error is still the unknown
         // account, so the account is refused ahead of any complaint about the code.
         LoginService::SetAccountPassword(
             "x", "n", "1", [] {}, f);
       }},
  };
  for (const Case& c : cases) {
    // A fresh Answer for each case keeps an earlier case's error from passing for this one's.
    Answer<Done> answer;
    c.call(answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.label;
    EXPECT_EQ(gateway::kUnknownAccount, answer.error().code()) << c.label;
    EXPECT_EQ("account not found", answer.error().reasonA()) << c.label;
    EXPECT_FALSE(answer.on_file_thread()) << c.label;
  }
}

TEST_F(LoginAccountTest, ResetBySmsCodeSendsTheNewPasswordAsTypedAndItSignsIn) {
  // Asked from the UI thread, the SMS request answers on the file-background thread.
  Answer<Done> sent;
  LoginService::SendSmsValidCode("demo", "2", OnDone(sent), sent.OnFailure());
  ASSERT_TRUE(sent.Wait());
  ASSERT_TRUE(sent.succeeded()) << sent.error().debugString();
  EXPECT_TRUE(sent.on_file_thread());
  EXPECT_EQ("2", Field(LastFormOf("/rpc/account/sendPhoneCode"), "phoneCodeType"));

  Answer<Done> reset;
  LoginService::SetAccountPassword("demo", "新密码-2", "123456", OnDone(reset), reset.OnFailure());
  ASSERT_TRUE(reset.Wait());
  ASSERT_TRUE(reset.succeeded()) << reset.error().debugString();
  const gateway::Form form = LastFormOf("/rpc/account/setAccountPassword");
  EXPECT_EQ("新密码-2", Field(form, "newPassWord"));
  EXPECT_EQ("123456", Field(form, "phoneCode"));
  // No hash type goes with the plain text; the forced change below, which sends a digest, names
  // SM3 in this field.
  EXPECT_EQ("<absent>", Field(form, "passwordHashType"));
  EXPECT_EQ("新密码-2", accounts_->password());

  // With no password given, SignInByPassword takes the account's current one from accounts_, by
  // now the one just set, so the reset is proved by a whole sign-in.
  SignInByPassword(false);
}

TEST_F(LoginAccountTest, ForcedChangeSendsTheOldPasswordAsItsDigest) {
  // Copied before the change: afterwards accounts_->password() gives "changed-3", while the digest
  // check and the second attempt need the former text.
  const std::string old_password = accounts_->password();
  Answer<Done> changed;
  LoginService::ForceChangePassword("demo", "changed-3", old_password, OnDone(changed), changed.OnFailure());
  ASSERT_TRUE(changed.Wait());
  ASSERT_TRUE(changed.succeeded()) << changed.error().debugString();
  EXPECT_FALSE(changed.on_file_thread());
  const gateway::Form form = LastFormOf("/rpc/account/forceChangeAccountPassword");
  EXPECT_EQ("changed-3", Field(form, "newPassWord"));
  EXPECT_EQ(gateway::AccountService::Sm3Base64(old_password), Field(form, "oldPassWord"));
  // An SM3 digest is 32 bytes, and Base64 writes each started group of 3 bytes as 4 characters: 11
  // groups, 44 characters with padding.
  EXPECT_EQ(44u, Field(form, "oldPassWord").size());
  EXPECT_EQ("SM3", Field(form, "passwordHashType"));

  Answer<Done> wrong;
  // The same old password is stale by now, so the gateway must refuse it and leave "changed-3" in
  // place.
  LoginService::ForceChangePassword("demo", "changed-4", old_password, OnDone(wrong), wrong.OnFailure());
  ASSERT_TRUE(wrong.Wait());
  EXPECT_EQ(gateway::kBadCredentials, wrong.error().code());
  EXPECT_EQ("changed-3", accounts_->password());
}

// The README's second and third accounts do what the first does.
class ColleagueAccountTest : public LoginAccountTest,
                             public ::testing::WithParamInterface<gateway::ColleagueAccount> {};

// Each colleague's recovery look-ups find it, it resets its password by the SMS code, changes it, and signs in
// with the new one; the first account's password stays as it was.
TEST_P(ColleagueAccountTest, ResetsAndChangesItsOwnPassword) {
  const gateway::ColleagueAccount colleague = GetParam();
  // Kept as a copy to compare with once the colleague's password has changed twice.
  const std::string demo_password = accounts_->password("demo");

  Answer<stAccountData> data;
  LoginService::GetAccountSensitiveData(colleague.account, colleague.name, data.OnSuccess(), data.OnFailure());
  ASSERT_TRUE(data.Wait());
  ASSERT_TRUE(data.succeeded()) << data.error().debugString();
  EXPECT_EQ(L"+86", data.value().areaCode);
  // Skips the seven characters that the mask "139****" covers, so an 11-digit number leaves its
  // last four. A phone shorter than seven characters would make substr throw.
  const std::string last_four = colleague.phone.substr(7);
  // The wide string is built by widening one char at a time, which is right for digits but would
  // not decode UTF-8 text.
  EXPECT_EQ(L"139****" + std::wstring(last_four.begin(), last_four.end()), data.value().mobile);
  Answer<std::vector<std::string>> ways;
  LoginService::ListRetrievePasswordWays(colleague.account, colleague.name, ways.OnSuccess(), ways.OnFailure());
  ASSERT_TRUE(ways.Wait());
  EXPECT_TRUE(ways.succeeded()) << ways.error().debugString();
  // Another person's name does not find the account.
  Answer<std::vector<std::string>> misnamed;
  LoginService::ListRetrievePasswordWays(colleague.account, kDemoName, misnamed.OnSuccess(), misnamed.OnFailure());
  ASSERT_TRUE(misnamed.Wait());
  EXPECT_EQ(gateway::kUnknownAccount, misnamed.error().code());

  Answer<Done> sent;
  LoginService::SendSmsValidCode(colleague.account, "2", OnDone(sent), sent.OnFailure());
  ASSERT_TRUE(sent.Wait());
  ASSERT_TRUE(sent.succeeded()) << sent.error().debugString();
  Answer<Done> reset;
  LoginService::SetAccountPassword(colleague.account, "reset-5", colleague.sms_code, OnDone(reset), reset.OnFailure());
  ASSERT_TRUE(reset.Wait());
  ASSERT_TRUE(reset.succeeded()) << reset.error().debugString();
  EXPECT_EQ("reset-5", accounts_->password(colleague.account));

  Answer<Done> changed;
  // The old password here is the one the reset has just set, so this call depends on the reset
  // having gone through.
  LoginService::ForceChangePassword(colleague.account, "changed-6", "reset-5", OnDone(changed), changed.OnFailure());
  ASSERT_TRUE(changed.Wait());
  ASSERT_TRUE(changed.succeeded()) << changed.error().debugString();
  EXPECT_EQ("changed-6", accounts_->password(colleague.account));
  EXPECT_EQ(demo_password, accounts_->password("demo"));
  // The demo account's password is no key to the colleague's.
  Answer<Done> crossed;
  LoginService::ForceChangePassword(colleague.account, "changed-7", demo_password, OnDone(crossed),
                                    crossed.OnFailure());
  ASSERT_TRUE(crossed.Wait());
  EXPECT_EQ(gateway::kBadCredentials, crossed.error().code());

  // The password is spelled out rather than looked up: had the refused attempt stored "changed-7",
  // this sign-in would fail.
  SignInByPassword(false, colleague.account, "changed-6");
  EXPECT_EQ(colleague.account_id, store().GetUid());
}

INSTANTIATE_TEST_SUITE_P(DemoColleagues, ColleagueAccountTest, ::testing::ValuesIn(gateway::DemoColleagues()),
                         [](const ::testing::TestParamInfo<gateway::ColleagueAccount>& info) {
                           // The account becomes the last part of the test's name. GoogleTest
                           // takes only letters, digits and underscores there and wants each name
                           // unique, so the colleagues' accounts must keep to that.
                           return info.param.account;
                         });

}  // namespace
}  // namespace login_test
}  // namespace biz
