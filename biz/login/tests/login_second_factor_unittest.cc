// The SMS second factor and the QR-code sign-in end to end against the local gateway and the engine stand-in.
#include "biz/login/login_service.h"

#include <gtest/gtest.h>

#include <string>

#include "biz/im/im_service.h"
#include "biz/login/auth_persistence.h"
#include "biz/login/last_user.h"
#include "biz/login/login_service_internal.h"
#include "biz/login/tests/login_flow_fixture.h"

namespace biz {
namespace login_test {
namespace {

// Takes sign-ins through their second step and checks what the token store, the saved last user
// and the IM service hold after each outcome. A password login with the second factor required
// fails on purpose and leaves a token and ticket in the store; sending a code, verifying it and
// exchanging the ticket then completes it. The QR road generates a code, lets the gateway play the
// phone, and exchanges the code once it is confirmed. Answers can come before the store's own
// updates, so tests settle the file-background thread or wait for the window before they read
// shared state.
class SecondFactorTest : public LoginFlowTest {
 protected:
  // A password login that ends in "Login_need_sms_verify"; returns the pending access token and ticket.
  SmsVerifyInfo PasswordLoginOwingTheSmsStep(bool auto_login = false) {
    // Set before the request goes out, since the gateway has to know that this login owes a second
    // step.
    accounts_->RequireSecondFactor(true);
    Answer<Done> answer;
    LoginService::LoginRequest("demo", "", "", accounts_->password(), auto_login, OnDone(answer), answer.OnFailure());
    // EXPECT is used in these helpers because GoogleTest's ASSERT macros work only in functions
    // returning void.
    EXPECT_TRUE(answer.Wait());
    EXPECT_EQ(kLoginNeedSmsVerify, answer.error().reasonA());
    // The caller can hear of the failure before the store has taken in the token and ticket;
    // reading at once could return an empty pair.
    Settle();
    return store().GetSmsVerifyInfo();
  }

  bool Verify(const SmsVerifyInfo& pending, const std::string& code) {
    Answer<bool> verified;
    LoginService::VerifyMfaSmsCode(pending.token, pending.mfaTicket, code, verified.OnSuccess(), verified.OnFailure());
    EXPECT_TRUE(verified.Wait());
    EXPECT_TRUE(verified.on_file_thread());
    // A refused code and a failed request both give false here; the thread check above holds for
    // either.
    return verified.succeeded() && verified.value();
  }

  // The demo user's account name as the directory answers it.
  void ServeProfile(const std::string& account) {
    // The account name is the part tests vary: "demo" lets a QR sign-in save a last user, and an
    // empty one leaves it nothing to save under.
    gateway::DirectoryPerson me;
    me.account_id = kDemoUid;
    me.employee_code = "E10001";
    me.account = account;
    me.name = "Demo 用户";
    directory_->SetPerson(me);
  }

  std::string GenerateCode() {
    Answer<GenerateQrcodeResult> generated;
    LoginService::GenerateQrcode(generated.OnSuccess(), generated.OnFailure());
    EXPECT_TRUE(generated.Wait());
    EXPECT_TRUE(generated.succeeded()) << generated.error().debugString();
    // The URL carries the same code the client later polls with, so the phone and the client speak
    // of one sign-in.
    EXPECT_EQ("vonmir://qrlogin?code=" + generated.value().qrloginCode, generated.value().qrloginUrl);
    EXPECT_EQ(120, generated.value().expiresIn);
    return generated.value().qrloginCode;
  }

  // Asks once and returns the state at that moment; it does not wait for a change, so a test moves
  // the code on through accounts_ before asking again.
  CheckQrloginResult Status(const std::string& code) {
    Answer<CheckQrloginResult> status;
    LoginService::CheckQrloginStatus(code, status.OnSuccess(), status.OnFailure());
    EXPECT_TRUE(status.Wait());
    EXPECT_TRUE(status.succeeded()) << status.error().debugString();
    return status.value();
  }
};

TEST_F(SecondFactorTest, VerifiedSmsCodeCompletesTheSignIn) {
  // With automatic login, the one case the saved last user keeps tokens in.
  const SmsVerifyInfo pending = PasswordLoginOwingTheSmsStep(true);

  Answer<stMfaInfoResult> info;
  LoginService::GetMfaAuthInfoRequest(pending.token, pending.mfaTicket, info.OnSuccess(), info.OnFailure());
  ASSERT_TRUE(info.Wait());
  ASSERT_TRUE(info.succeeded()) << info.error().debugString();
  EXPECT_EQ("sms", info.value().authType);
  EXPECT_EQ("86", info.value().areaCode);
  EXPECT_EQ("138****0000", info.value().phone);

  Answer<bool> sent;
  LoginService::SendMfaSmsCode(pending.token, pending.mfaTicket, sent.OnSuccess(), sent.OnFailure());
  ASSERT_TRUE(sent.Wait());
  EXPECT_TRUE(sent.on_file_thread());
  EXPECT_TRUE(sent.value());
  // A wrong code is an answer, not a failure.
  EXPECT_FALSE(Verify(pending, "000000"));
  EXPECT_TRUE(Verify(pending, "123456"));

  Answer<Done> exchanged;
  // A starting value that no token lookup should give: if the callback never ran, the comparison
  // with "" fails instead of passing by accident.
  std::string token_when_told = "unset";
  LoginService::GetMfaAccessToken(
      pending.token, pending.mfaTicket,
      [&exchanged, &token_when_told] {
        // Read before OnDone releases the waiting test. The other way round, the test could
        // compare the string while this thread was still writing it.
        token_when_told = KPWAuthManager::Instance().GetToken(kTokenTypeOrvo);
        OnDone(exchanged)();
      },
      exchanged.OnFailure());
  ASSERT_TRUE(exchanged.Wait());
  ASSERT_TRUE(exchanged.succeeded());
  // The screen hears of the success before anything is stored.
  EXPECT_EQ("", token_when_told);
  // The tokens are stored after the success callback, so the checks below wait for the main window
  // and the signed-in state first.
  ASSERT_TRUE(SignedIn());
  // Counted after the sign-in has run its course, so a second callback made on the way would show.
  EXPECT_EQ(1, exchanged.answers());
  EXPECT_EQ(tokens_->access_token(), store().GetToken(kTokenTypeOrvo));
  EXPECT_FALSE(store().NeedSmsVerify());

  // The last user saved before the second factor now carries the granted tokens.
  std::shared_ptr<LastUser> last = AuthPersistence::GetLastUser();
  ASSERT_TRUE(last);
  EXPECT_EQ("demo", last->account());
  EXPECT_EQ(tokens_->refresh_token(), last->refresh_token());
}

TEST_F(SecondFactorTest, FailedExchangeEndsWaitingRequestsAndKeepsTheTicket) {
  const SmsVerifyInfo pending = PasswordLoginOwingTheSmsStep();
  // The login that owes its SMS step leaves the token status pending; the failed exchange below
  // has to move it on, or requests waiting for a token would go on waiting.
  ASSERT_EQ(KPWAuthManager::kTokenStatusPadding, store().GetTokenStatus(kTokenTypeOrvo));

  // Not verified: the server refuses the exchange.
  Answer<Done> exchanged;
  // No code has been sent or verified for this ticket, which is what makes the gateway refuse it.
  LoginService::GetMfaAccessToken(pending.token, pending.mfaTicket, OnDone(exchanged), exchanged.OnFailure());
  ASSERT_TRUE(exchanged.Wait());
  ASSERT_FALSE(exchanged.succeeded());
  EXPECT_TRUE(exchanged.on_file_thread());
  EXPECT_EQ(gateway::kTicketNotVerified, exchanged.error().code());
  Settle();
  EXPECT_EQ(KPWAuthManager::kTokenStatusNotLogin, store().GetTokenStatus(kTokenTypeOrvo));
  EXPECT_EQ(KPWAuthManager::kTokenStatusNotLogin, store().GetTokenStatus(kTokenTypeIm));
  // The failure resets the token statuses but leaves the pending ticket, and the retry below
  // depends on that.
  EXPECT_EQ(pending.mfaTicket, store().GetSmsVerifyInfo().mfaTicket);
  EXPECT_FALSE(IMService::Instance().GetOVXManager());

  // The same ticket can still be finished.
  Answer<bool> sent;
  LoginService::SendMfaSmsCode(pending.token, pending.mfaTicket, sent.OnSuccess(), sent.OnFailure());
  ASSERT_TRUE(sent.Wait());
  ASSERT_TRUE(Verify(pending, "123456"));
  Answer<Done> again;
  LoginService::GetMfaAccessToken(pending.token, pending.mfaTicket, OnDone(again), again.OnFailure());
  ASSERT_TRUE(again.Wait());
  EXPECT_TRUE(again.succeeded()) << again.error().debugString();
  ASSERT_TRUE(SignedIn());
}

TEST_F(SecondFactorTest, ExchangeThatAsksForTheSecondFactorAgainAnswersOnceWithThatAlone) {
  const SmsVerifyInfo pending = PasswordLoginOwingTheSmsStep();
  // Filled in by hand and given straight to the step that handles an exchange's result, so the
  // gateway need not be brought to ask for the factor twice.
  stLoginResult again;
  again.accessToken = "mfa-access-again";
  again.mfaTicket = "mfa-ticket-again";
  Answer<Done> exchanged;
  // Posted to the file-background thread, where exchange results are handled. The result is
  // captured by copy, but the Answer by reference, so it must stay alive until the Wait below has
  // returned.
  CefPostTask(TID_FILE_BACKGROUND, [&exchanged, again] {
    login_internal::FinishMfaExchange(again, OnDone(exchanged), exchanged.OnFailure());
  });
  ASSERT_TRUE(exchanged.Wait());
  // Lets work queued behind the first answer finish, so that a second answer would be counted by
  // the next check.
  Settle();
  EXPECT_EQ(1, exchanged.answers());
  EXPECT_FALSE(exchanged.succeeded());
  EXPECT_EQ(kLoginNeedSmsVerify, exchanged.error().reasonA());
  // The new ticket has replaced the one from the password login, so the next attempt starts from
  // the ticket the server gave last.
  EXPECT_EQ("mfa-ticket-again", store().GetSmsVerifyInfo().mfaTicket);
  EXPECT_EQ("", store().GetToken(kTokenTypeOrvo));
  EXPECT_FALSE(IMService::Instance().GetOVXManager());
}

TEST_F(SecondFactorTest, SecondFactorRequestsWithABadTicketFailWithTheServersReason) {
  PasswordLoginOwingTheSmsStep();
  Answer<stMfaInfoResult> info;
  // The ticket is made up, so the request reaches the gateway and is refused there. Unlike a
  // failed exchange, this answer does not come on the file-background thread.
  LoginService::GetMfaAuthInfoRequest("mfa-access-1", "forged", info.OnSuccess(), info.OnFailure());
  ASSERT_TRUE(info.Wait());
  ASSERT_FALSE(info.succeeded());
  EXPECT_FALSE(info.on_file_thread());
  EXPECT_EQ(gateway::kBadTicket, info.error().code());
  EXPECT_EQ("invalid mfa ticket", info.error().reasonA());
}

TEST_F(SecondFactorTest, QrCodeSignInFollowsThePhoneAndRemembersTheAccountOnceKnown) {
  // Served before the sign-in: a QR login has no typed account name, so the name to remember has
  // to come from the directory.
  ServeProfile("demo");
  const std::string code = GenerateCode();
  EXPECT_EQ("waiting", Status(code).status);
  accounts_->ScanQrcode(code);
  const CheckQrloginResult scanned = Status(code);
  EXPECT_EQ("scanned", scanned.status);
  EXPECT_EQ("Demo 用户", scanned.name);
  accounts_->ConfirmQrcode(code);
  EXPECT_EQ("confirmed", Status(code).status);

  Answer<Done> answer;
  LoginService::GetQrloginAccessToken(code, true, OnDone(answer), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_TRUE(answer.succeeded()) << answer.error().debugString();
  EXPECT_TRUE(answer.on_file_thread());
  ASSERT_TRUE(SignedIn());
  EXPECT_EQ(tokens_->access_token(), store().GetToken(kTokenTypeOrvo));

  // Saved once the user's profile has come: the sign-in asks for it beside the IM log-in, and can answer first.
  std::shared_ptr<LastUser> last;
  // Settling once is not enough, because the profile request may still be on its way with nothing
  // queued yet. Each round settles and looks again until the last user appears.
  ASSERT_TRUE(biz_testing::WaitUntil([&] {
    Settle();
    last = AuthPersistence::GetLastUser();
    return last != nullptr;
  }));
  EXPECT_EQ(0, last->login_type());
  EXPECT_EQ("demo", last->account());
  EXPECT_TRUE(last->auto_login());
  // A used code is gone.
  EXPECT_EQ("expired", Status(code).status);
}

TEST_F(SecondFactorTest, QrSignInWithoutAnAccountNameSavesNoLastUser) {
  ServeProfile("");
  const std::string code = GenerateCode();
  // Confirmed without a scan first; the exchange below still succeeds, so it depends on the
  // confirmation alone.
  accounts_->ConfirmQrcode(code);
  Answer<Done> answer;
  LoginService::GetQrloginAccessToken(code, false, OnDone(answer), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_TRUE(answer.succeeded()) << answer.error().debugString();
  ASSERT_TRUE(SignedIn());
  // Runs what is already queued, so a last user about to be saved would be there for the next
  // check.
  Settle();
  EXPECT_FALSE(AuthPersistence::GetLastUser());
}

TEST_F(SecondFactorTest, ExpiredQrCodeFailsAndEndsWaitingRequests) {
  const std::string code = GenerateCode();
  accounts_->ExpireQrcode(code);
  EXPECT_EQ("expired", Status(code).status);

  Answer<Done> answer;
  LoginService::GetQrloginAccessToken(code, false, OnDone(answer), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_FALSE(answer.succeeded());
  // A gateway refusal: its message is the wide reason; the narrow one stays the reader's "-1".
  EXPECT_EQ(L"qrcode not confirmed", answer.error().reason());
  EXPECT_EQ("-1", answer.error().reasonA());
  // The failure may be heard before the store's update is even posted, so one flush could come too
  // early; this polls until the status changes or 20 seconds pass.
  ASSERT_TRUE(WaitForTokenStatus(kTokenTypeOrvo, KPWAuthManager::kTokenStatusNotLogin));
  Settle();
  EXPECT_EQ(KPWAuthManager::kTokenStatusNotLogin, store().GetTokenStatus(kTokenTypeOrvo));
  EXPECT_EQ(KPWAuthManager::kTokenStatusNotLogin, store().GetTokenStatus(kTokenTypeIm));
  EXPECT_FALSE(AuthPersistence::GetLastUser());
  EXPECT_FALSE(IMService::Instance().GetOVXManager());
}

TEST_F(SecondFactorTest, QrSignInThatOwesTheSmsStepSavesNoLastUser) {
  // The same gateway switch as for password logins: the confirmed code is accepted, but the
  // exchange ends in the pending SMS step instead of a sign-in.
  accounts_->RequireSecondFactor(true);
  const std::string code = GenerateCode();
  accounts_->ConfirmQrcode(code);
  Answer<Done> answer;
  LoginService::GetQrloginAccessToken(code, false, OnDone(answer), answer.OnFailure());
  ASSERT_TRUE(answer.Wait());
  ASSERT_FALSE(answer.succeeded());
  EXPECT_EQ(kLoginNeedSmsVerify, answer.error().reasonA());
  // Handled where the token store's pending state lives.
  EXPECT_TRUE(answer.on_file_thread());
  Settle();
  // The pending step is recorded although no last user is saved: the password road saves one
  // before its second factor, the QR road does not.
  EXPECT_TRUE(store().NeedSmsVerify());
  EXPECT_FALSE(AuthPersistence::GetLastUser());
  EXPECT_FALSE(IMService::Instance().GetOVXManager());
}

}  // namespace
}  // namespace login_test
}  // namespace biz
