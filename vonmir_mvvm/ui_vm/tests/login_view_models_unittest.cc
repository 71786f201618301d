// The password, QR code and SMS second-factor view-models against the local gateway: what each screen hears,
// in which records, and what never reaches the log.
#include <curl/curl.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "biz/login/auth_persistence.h"
#include "biz/login/last_user.h"
#include "biz/pvnet/http_manager.h"
#include "tools/gateway/gateway_envelope.h"
#include "vonmir_mvvm/ui_base/router.h"
#include "vonmir_mvvm/ui_vm/login_qrcode_view_model.h"
#include "vonmir_mvvm/ui_vm/login_sms_verify_view_model.h"
#include "vonmir_mvvm/ui_vm/login_view_mode.h"
#include "vonmir_mvvm/ui_vm/tests/view_model_test_fixture.h"

namespace client_zell {
namespace vm_test {
namespace {

// Drives the password, QR code and SMS view-models through actionImpl and checks the property
// records they fire, the requests the gateway receives and the text in the log. Actions answer at
// once with whether they were taken; results come later as properties, so a test waits on
// recorder_ or SignedIn() before it looks. To show that nothing more was fired, tests call
// Settle() and flush the UI thread first. The second factor ties the screens together: the
// password step leaves its pending token and ticket in store(), and the SMS step goes on from
// there.
constexpr char kMfaTokenPath[] = "/rpc/oauth2/get_mfa_access_token.json";

// Holds the three keys the login action needs, with the types it needs, plus an area_code. That
// extra key is there on purpose: the demo sign-in test checks that "86" does not travel with a
// password login.
VariantPtr LoginValue(const std::string& account, const std::string& password, bool auto_login) {
  return MapOf({{"account", Variant(account)},
                {"password", Variant(password)},
                {"auto_login", Variant(auto_login)},
                {"area_code", Variant("86")}});
}

class LoginViewModelTest : public ViewModelTest {
 protected:
  // The recorder is attached before the model is handed back, so nothing fired by the first action
  // is missed. Only the listed names are recorded. All models made here share recorder_, so its
  // names and counts run on across them within one test.
  template <typename T>
  std::shared_ptr<T> Watched(std::initializer_list<const char*> names) {
    auto model = std::make_shared<T>();
    recorder_.Watch(model, names);
    return model;
  }
  std::shared_ptr<LoginViewModel> Login() {
    return Watched<LoginViewModel>({"last_login_info", "need_sms_verify", "error"});
  }
  std::shared_ptr<LoginQrcodeViewModel> Qrcode() {
    return Watched<LoginQrcodeViewModel>({"set_qrcode_done", "set_login_status", "need_sms_verify", "error"});
  }
  std::shared_ptr<LoginSmsVerifyViewModel> Sms() {
    return Watched<LoginSmsVerifyViewModel>({"set_smscode_result", "set_smscode_login_result", "error"});
  }
  // Reads the whole log file again on each call, so it can be the condition of a polling wait. A
  // file that cannot be opened reads as empty text and gives false for a non-empty search.
  bool LogHolds(const std::string& text) const {
    std::stringstream log;
    log << std::ifstream(log_file_).rdbuf();
    return log.str().find(text) != std::string::npos;
  }
  // A password sign-in with the second factor on, up to "need_sms_verify".
  void StartSecondFactor() {
    accounts_->RequireSecondFactor(true);
    // The model lives only until this helper returns. The SMS test can still carry on, because the
    // pending token and ticket are taken from store() and not from this object.
    auto login = Login();
    // A failed ASSERT leaves only this helper, and the calling test runs on. A caller that depends
    // on the pending state has to check it for itself, as the SMS test does with the token.
    ASSERT_TRUE(login->actionImpl(login_view_mode::kActionLogin, LoginValue("demo", accounts_->password(), false)));
    ASSERT_TRUE(UntilFired(recorder_, "need_sms_verify"));
  }

  PropertyRecorder recorder_;
};

// The inner code is set after construction and decides the text: Transfer(4) gives the
// login-failed text and Transfer(7) the network text, though both start from
// CURLE_COULDNT_CONNECT.
biz::ErrorResult Transfer(int curl_code) {
  biz::ErrorResult error(CURLE_COULDNT_CONNECT);
  error.seInterCode(curl_code);
  return error;
}

// Pins the mapping of ErrorRecord row by row. Inner codes 5, 6 and 7 give the network text, other
// transfer codes such as 4, 8, 28 and 35 give the login-failed text, and a server's own code and
// reason pass through unchanged. In the transfer rows the code shown is -1, whatever the curl code
// was.
TEST_F(LoginViewModelTest, ErrorTextsFollowTheFirstMatchingRow) {
  biz::ErrorResult default_with_inner_zero;
  // Only the inner code differs from a plain default result, yet the outcome moves from the
  // network text to the bare reason "-1". This row guards the order in which the cases are tried.
  default_with_inner_zero.seInterCode(0);
  biz::ErrorResult expired;
  expired.setResult(240125, std::string("密码已过期"));
  struct Case {
    const char* label;
    biz::ErrorResult error;
    int64_t code;
    std::string reason;
  };
  const Case cases[] = {
      {"default result", biz::ErrorResult(), -1, kNetworkText},
      {"curl 4", Transfer(4), -1, kLoginFailedText},
      {"curl 5 proxy", Transfer(5), -1, kNetworkText},
      {"curl 6 host", Transfer(6), -1, kNetworkText},
      {"curl 7 connect", Transfer(7), -1, kNetworkText},
      {"curl 8", Transfer(8), -1, kLoginFailedText},
      {"inner -1, no reason", Transfer(-1), -1, kLoginFailedText},
      {"curl 28 time-out", Transfer(28), -1, kLoginFailedText},
      {"curl 35 handshake", Transfer(35), -1, kLoginFailedText},
      {"\"-1\" with inner 0", default_with_inner_zero, -1, "-1"},
      {"server reason", expired, 240125, "密码已过期"},
  };
  for (const Case& c : cases) {
    VariantPtr record = LoginViewModel::ErrorRecord(c.error);
    ASSERT_TRUE(record && record->isMap()) << c.label;
    // Exactly result, code and reason: a further key would reach the screen, so the size is
    // checked as well as the values.
    EXPECT_EQ(3u, record->asMap().size()) << c.label << " " << record->dump();
    EXPECT_FALSE(record->at("result").asBool()) << c.label;
    EXPECT_EQ(c.code, record->at("code").asInt64()) << c.label;
    EXPECT_EQ(c.reason, record->at("reason").asConstString()) << c.label;
  }
}

// The action still returns true, because the login was started; the refused connection is reported
// later through "error". The comparison is with the whole JSON text, so an added or renamed key
// fails it too.
TEST_F(LoginViewModelTest, RefusedConnectionShowsTheNetworkText) {
  Configure("127.0.0.1:" + std::to_string(biz::pvnet_test::ClosedPort()), 443);
  auto login = Login();
  ASSERT_TRUE(login->actionImpl(login_view_mode::kActionLogin, LoginValue("demo", "demo-pass-1", false)));
  ASSERT_TRUE(UntilFired(recorder_, "error"));
  EXPECT_EQ("{\"code\":-1,\"reason\":\"" + std::string(kNetworkText) + "\",\"result\":false}",
            recorder_.LastJson("error"));
}

TEST_F(LoginViewModelTest, ReplyHeldPastTheTimeOutShowsTheLoginFailedText) {
  server_->Route("/rpc/oauth2/access_token.json", gateway::Check::kLoginServer, [](const gateway::ReceivedRequest&) {
    gateway::Reply held = gateway::Reply::Json("{}");
    // A held reply keeps the connection open without an answer, so the client's own time limit is
    // the only thing that can end this transfer.
    held.hold = true;
    return held;
  });
  // The transfer's time-out, shortened from the client's 30 s.
  biz::HttpManager::Instance().SetTransferLimitForTesting(std::chrono::seconds(2));
  auto login = Login();
  ASSERT_TRUE(login->actionImpl(login_view_mode::kActionLogin, LoginValue("demo", accounts_->password(), false)));
  // The outcome is kept in a variable and asserted only after the limit is set back to 0.
  // HttpManager is shared by the process, and an ASSERT here would leave the test with the
  // two-second limit still in force for the tests after it.
  const bool failed = cef_testing::RunUIUntil([&] { return recorder_.Count("error") > 0; }, std::chrono::seconds(60));
  biz::HttpManager::Instance().SetTransferLimitForTesting(std::chrono::milliseconds(0));
  ASSERT_TRUE(failed);
  server_->ReleaseAll();
  EXPECT_EQ("{\"code\":-1,\"reason\":\"" + std::string(kLoginFailedText) + "\",\"result\":false}",
            recorder_.LastJson("error"));
}

// The account counts as a number only if the whole text is a decimal signed 64-bit value with at
// most one sign. So 9223372036854775807 passes and 9223372036854775808, one above the maximum,
// does not; spaces at either end, a lone sign, "12a" and "0x10" fail as well.
TEST_F(LoginViewModelTest, ClickNameFollowsTheWholeAccountText) {
  struct Case {
    const char* account;
    bool number;
  };
  const Case cases[] = {
      {"12345", true}, {"13800000000", true}, {"-5", true},   {"+7", true},    {"9223372036854775807", true},
      {"abc", false},  {"", false},           {"12a", false}, {" 12", false},  {"12 ", false},
      {"+", false},    {"+-5", false},        {"-", false},   {"0x10", false}, {"9223372036854775808", false},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(c.number ? "Button_clk_login" : "Button_clk_phone_login", LoginViewModel::LoginClickName(c.account))
        << "'" << c.account << "'";
}

TEST_F(LoginViewModelTest, DemoAccountSignsInAndTheScreenHearsNothing) {
  auto login = Login();
  ASSERT_TRUE(login->actionImpl(login_view_mode::kActionLogin, LoginValue("demo", accounts_->password(), false)));
  ASSERT_TRUE(SignedIn());
  // Silence can only be judged once outstanding work has run. Without these two steps a property
  // still queued for the UI thread would come after the check and go unnoticed.
  Settle();
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ(0u, recorder_.size()) << testing::PrintToString(recorder_.Names());
  // "demo" is not a number, so LoginClickName gives the phone-login name; the click is recorded
  // once for the one login.
  EXPECT_EQ(std::vector<std::string>{"Button_clk_phone_login"}, Clicks());
  // The password screen signs in by account alone, whatever else the value holds.
  for (const auto& request : server_->requests()) {
    if (request.path == "/rpc/oauth2/access_token.json") {
      EXPECT_EQ("demo", request.field("username"));
      // LoginValue did supply "86", so an empty field here shows that the value was dropped and
      // not merely absent.
      EXPECT_EQ("", request.field("area_code"));
      EXPECT_EQ("", request.field("phone"));
    }
  }
  ExpectNotLogged({accounts_->password(), tokens_->access_token()});
}

TEST_F(LoginViewModelTest, WrongPasswordShowsTheGatewaysReason) {
  auto login = Login();
  ASSERT_TRUE(login->actionImpl(login_view_mode::kActionLogin, LoginValue("demo", "not-the-password", false)));
  ASSERT_TRUE(UntilFired(recorder_, "error"));
  VariantPtr error = recorder_.Last("error");
  EXPECT_FALSE(error->at("result").asBool());
  EXPECT_EQ("invalid account or password", error->at("reason").asConstString()) << error->dump();
  // The list of names is compared whole, so a need_sms_verify or last_login_info beside the error
  // would fail the test.
  EXPECT_EQ(std::vector<std::string>{"error"}, recorder_.Names());
  ExpectNotLogged({"not-the-password"});
}

TEST_F(LoginViewModelTest, SecondFactorGivesOnlyTheMaskedPhone) {
  StartSecondFactor();
  // Taken so that the log check at the end can look for the real token and ticket of this sign-in.
  const biz::SmsVerifyInfo pending = store().GetSmsVerifyInfo();
  Settle();
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ(std::vector<std::string>{"need_sms_verify"}, recorder_.Names());
  VariantPtr record = recorder_.Last("need_sms_verify");
  // Two keys and no more: the flag and the phone. A token or ticket added to the record would be
  // handed to the screen, and this size check would catch it.
  ASSERT_EQ(2u, record->asMap().size()) << record->dump();
  EXPECT_TRUE(record->at("need_sms_verify").asBool());
  const std::string phone = record->at("phone").asConstString();
  EXPECT_FALSE(phone.empty());
  EXPECT_EQ(std::string::npos, phone.find("13800000000")) << phone;
  // With the second factor outstanding the sign-in is not finished, so the main window must not
  // have been opened.
  EXPECT_EQ(0u, shell_->Count("main"));
  ExpectNotLogged({accounts_->password(), pending.token, pending.mfaTicket});
}

TEST_F(LoginViewModelTest, SecondFactorInfoFailureKeepsTheCodeAndTheReason) {
  accounts_->RequireSecondFactor(true);
  // Replaces only the look-up of the second-factor details. The password itself is still accepted,
  // so the error checked below comes from the second request of the chain.
  server_->Route("/rpc/oauth2/get_mfa_auth_info.json", gateway::Check::kGateway,
                 gateway::Reply::Json(gateway::ServiceError(10003, "invalid mfa ticket")));
  auto login = Login();
  ASSERT_TRUE(login->actionImpl(login_view_mode::kActionLogin, LoginValue("demo", accounts_->password(), false)));
  ASSERT_TRUE(UntilFired(recorder_, "error"));
  EXPECT_EQ("{\"code\":10003,\"reason\":\"invalid mfa ticket\",\"result\":false}", recorder_.LastJson("error"));
  EXPECT_EQ(std::vector<std::string>{"error"}, recorder_.Names());
}

// A remembered user is always announced to fill the form. Only with auto_login set does the same
// action also start a login, which fails here on the made-up refresh token and adds "error" after
// "last_login_info".
TEST_F(LoginViewModelTest, LastUserFillsTheFormAndAFailedAutomaticLoginShowsItsReason) {
  struct Case {
    bool auto_login;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {false, {"last_login_info"}},
      {true, {"last_login_info", "error"}},
  };
  for (const Case& c : cases) {
    auto user = std::make_shared<biz::LastUser>();
    user->set_user_id(biz::login_test::kDemoUid);
    user->set_tenant_id(biz::login_test::kDemoTenant);
    user->set_login_type(0);
    user->set_account("demo");
    user->set_auto_login(c.auto_login);
    user->set_refresh_token("refresh-from-another-life");
    // Has to be saved before the action runs, since that is where the remembered account comes
    // from.
    biz::AuthPersistence::SaveLastUser(user);

    // A recorder of its own for each round, so that what the first model fired is not counted for
    // the second.
    PropertyRecorder heard;
    auto login = std::make_shared<LoginViewModel>();
    heard.Watch(login, {"last_login_info", "need_sms_verify", "error"});
    ASSERT_TRUE(login->actionImpl(login_view_mode::kActionGetLastUser, nullptr));
    // Waits for the expected number of properties and then settles, so that a surplus one, such as
    // an error in the round without automatic login, still shows up in the comparison of names.
    ASSERT_TRUE(UiUntil([&] { return heard.size() >= c.heard.size(); }));
    Settle();
    cef_testing::FlushThread(TID_UI);
    EXPECT_EQ(c.heard, heard.Names()) << c.auto_login;
    // The whole record is compared: the form gets account, auto_login, login_type and
    // mobile_number, and the refresh token is not among them.
    EXPECT_EQ(std::string("{\"account\":\"demo\",\"auto_login\":") + (c.auto_login ? "true" : "false") +
                  ",\"login_type\":0,\"mobile_number\":\"\"}",
              heard.LastJson("last_login_info"));
    if (c.auto_login) {
      VariantPtr error = heard.Last("error");
      // Transfer failures carry -1 in ErrorRecord, so another value shows that the reason came
      // from an answer and not from a broken connection.
      EXPECT_NE(-1, error->at("code").asInt64()) << error->dump();
      EXPECT_FALSE(error->at("reason").asConstString().empty());
    }
  }
  EXPECT_EQ(0u, shell_->Count("main"));
}

TEST_F(LoginViewModelTest, ActionsOutsideTheTableAndMisshapenValuesStartNothing) {
  auto login = Login();
  // The automatic login is not open to the screen as an action, with or without a well-formed
  // value; it is started from kActionGetLastUser.
  EXPECT_FALSE(login->actionImpl(login_view_mode::kActionAutoLogin, nullptr));
  EXPECT_FALSE(login->actionImpl(login_view_mode::kActionAutoLogin, LoginValue("demo", "x", true)));
  EXPECT_FALSE(login->actionImpl(1003, nullptr));
  EXPECT_FALSE(login->actionImpl(1007, LoginValue("demo", "x", true)));
  // In order: no value, not a map, auto_login missing, auto_login as text, and account as a
  // number. Types are not converted, so "true" does not stand for true nor 12345 for "12345".
  const VariantPtr misshapen[] = {
      nullptr,
      std::make_shared<Variant>("demo"),
      MapOf({{"account", Variant("demo")}, {"password", Variant("x")}}),
      MapOf({{"account", Variant("demo")}, {"password", Variant("x")}, {"auto_login", Variant("true")}}),
      MapOf({{"account", Variant(12345L)}, {"password", Variant("x")}, {"auto_login", Variant(false)}}),
  };
  for (const VariantPtr& value : misshapen)
    EXPECT_FALSE(login->actionImpl(login_view_mode::kActionLogin, value)) << (value ? value->dump() : "null");

  auto qrcode = Qrcode();
  EXPECT_FALSE(qrcode->actionImpl(login_qrcode_view_mode::kActionSetAutoLoginStatus, nullptr));
  EXPECT_FALSE(qrcode->actionImpl(login_qrcode_view_mode::kActionCheckLoginStatus, nullptr));
  EXPECT_FALSE(qrcode->actionImpl(login_qrcode_view_mode::kActionCheckLoginStatus, MapOf({{"qrcode", Variant(1L)}})));
  EXPECT_FALSE(qrcode->actionImpl(login_qrcode_view_mode::kActionGetQrLoginAccessToken, nullptr));
  // The exchange needs auto_login beside the code; a code alone is enough only for the status
  // poll.
  EXPECT_FALSE(
      qrcode->actionImpl(login_qrcode_view_mode::kActionGetQrLoginAccessToken, MapOf({{"qrcode", Variant("qr-1")}})));

  auto sms = Sms();
  EXPECT_FALSE(sms->actionImpl(login_sms_verify_view_mode::kActionLogin, nullptr));
  EXPECT_FALSE(sms->actionImpl(login_sms_verify_view_mode::kActionLogin, MapOf({{"sms_code", Variant(123456L)}})));
  // The value is well formed here, so it is the action number alone that is refused.
  EXPECT_FALSE(sms->actionImpl(1006, MapOf({{"sms_code", Variant("123456")}})));

  // A false return does not prove that nothing was started. Settling first gives any stray
  // request, property or click time to show before the three checks for emptiness.
  Settle();
  cef_testing::FlushThread(TID_UI);
  EXPECT_TRUE(server_->requests().empty());
  EXPECT_EQ(0u, recorder_.size());
  EXPECT_TRUE(Clicks().empty());
}

TEST_F(LoginViewModelTest, RegistryMakesTheLoginClasses) {
  // Called for its effect alone, ahead of the first createObject; the casts below give null both
  // for an unknown name and for an object of the wrong class.
  ViewModeCreator::Instance();
  EXPECT_TRUE(std::dynamic_pointer_cast<LoginViewModel>(ViewModeFactory::Instance().createObject("LoginViewModel")));
  EXPECT_TRUE(std::dynamic_pointer_cast<LoginQrcodeViewModel>(
      ViewModeFactory::Instance().createObject("LoginQrcodeViewModel")));
  EXPECT_TRUE(std::dynamic_pointer_cast<LoginSmsVerifyViewModel>(
      ViewModeFactory::Instance().createObject("LoginSmsVerifyViewModel")));
}

TEST_F(LoginViewModelTest, QrCodeFollowsTheScanConfirmAndExpiry) {
  auto qrcode = Qrcode();
  ASSERT_TRUE(qrcode->actionImpl(login_qrcode_view_mode::kActionGetQrcode, nullptr));
  ASSERT_TRUE(UntilFired(recorder_, "set_qrcode_done"));
  VariantPtr done = recorder_.Last("set_qrcode_done");
  const std::string code = done->at("login_code").asConstString();
  EXPECT_EQ(accounts_->last_qrcode(), code);
  EXPECT_FALSE(done->at("login_url").asConstString().empty());
  EXPECT_TRUE(done->at("expires_int").isInt64());
  EXPECT_GT(done->at("expires_int").asInt64(), 0);

  const VariantPtr poll = MapOf({{"qrcode", Variant(code)}});
  // Starts one poll and waits until `polls` status records have been heard in all. The count is
  // cumulative, so calls must be numbered 1, 2, 3 and so on; a repeated number would be met by an
  // older answer. It uses EXPECT because a lambda that returns a value cannot hold an ASSERT.
  auto status = [&](size_t polls) {
    EXPECT_TRUE(qrcode->actionImpl(login_qrcode_view_mode::kActionCheckLoginStatus, poll));
    EXPECT_TRUE(UntilFired(recorder_, "set_login_status", polls));
    // Each answer names the code it is for: the screen may have moved on to another.
    EXPECT_EQ(code, recorder_.Last("set_login_status")->at("qrcode").asConstString());
    return recorder_.Last("set_login_status")->at("status").asConstString();
  };
  EXPECT_EQ("waiting", status(1));
  // Every poll is heard, the same state too.
  EXPECT_EQ("waiting", status(2));
  accounts_->ScanQrcode(code);
  EXPECT_EQ("scanned", status(3));
  EXPECT_EQ("Demo 用户", recorder_.Last("set_login_status")->at("name").asConstString());
  accounts_->ConfirmQrcode(code);
  EXPECT_EQ("confirmed", status(4));

  const VariantPtr exchange = MapOf({{"qrcode", Variant(code)}, {"auto_login", Variant(false)}});
  ASSERT_TRUE(qrcode->actionImpl(login_qrcode_view_mode::kActionGetQrLoginAccessToken, exchange));
  ASSERT_TRUE(SignedIn());
  Settle();
  cef_testing::FlushThread(TID_UI);
  // No error up to this point, so the one awaited after the second exchange can only belong to the
  // used code.
  EXPECT_EQ(0u, recorder_.Count("error"));

  // A used code sends the screen back to scanning, without a code.
  ASSERT_TRUE(qrcode->actionImpl(login_qrcode_view_mode::kActionGetQrLoginAccessToken, exchange));
  ASSERT_TRUE(UntilFired(recorder_, "error"));
  VariantPtr error = recorder_.Last("error");
  // Unlike the password screen's error, this record has no code; extra_action is what tells the
  // screen where to go.
  EXPECT_FALSE(error->has("code")) << error->dump();
  EXPECT_EQ(3u, error->asMap().size()) << error->dump();
  EXPECT_FALSE(error->at("result").asBool());
  EXPECT_EQ("gobackQrLogin", error->at("extra_action").asConstString());

  ASSERT_TRUE(qrcode->actionImpl(login_qrcode_view_mode::kActionGetQrcode, nullptr));
  ASSERT_TRUE(UntilFired(recorder_, "set_qrcode_done", 2));
  const std::string second = recorder_.Last("set_qrcode_done")->at("login_code").asConstString();
  accounts_->ExpireQrcode(second);
  const VariantPtr poll_second = MapOf({{"qrcode", Variant(second)}});
  ASSERT_TRUE(qrcode->actionImpl(login_qrcode_view_mode::kActionCheckLoginStatus, poll_second));
  // Four polls were answered for the first code, so the fifth status record is the one for the
  // expired code.
  ASSERT_TRUE(UntilFired(recorder_, "set_login_status", 5));
  EXPECT_EQ("expired", recorder_.Last("set_login_status")->at("status").asConstString());
  EXPECT_EQ(second, recorder_.Last("set_login_status")->at("qrcode").asConstString());
}

TEST_F(LoginViewModelTest, QrCodeSecondFactorGivesNeedSmsVerify) {
  accounts_->RequireSecondFactor(true);
  auto qrcode = Qrcode();
  ASSERT_TRUE(qrcode->actionImpl(login_qrcode_view_mode::kActionGetQrcode, nullptr));
  ASSERT_TRUE(UntilFired(recorder_, "set_qrcode_done"));
  const std::string code = accounts_->last_qrcode();
  // The code is scanned and confirmed on the server without any poll by the model, which shows
  // that the exchange does not depend on the view-model having seen "confirmed".
  accounts_->ScanQrcode(code);
  accounts_->ConfirmQrcode(code);
  ASSERT_TRUE(qrcode->actionImpl(login_qrcode_view_mode::kActionGetQrLoginAccessToken,
                                 MapOf({{"qrcode", Variant(code)}, {"auto_login", Variant(true)}})));
  ASSERT_TRUE(UntilFired(recorder_, "need_sms_verify"));
  Settle();
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ((std::vector<std::string>{"set_qrcode_done", "need_sms_verify"}), recorder_.Names());
  EXPECT_EQ(2u, recorder_.Last("need_sms_verify")->asMap().size());
}

TEST_F(LoginViewModelTest, QrCodeRequestFailuresAreOnlyLogged) {
  Configure("127.0.0.1:" + std::to_string(biz::pvnet_test::ClosedPort()), 443);
  auto qrcode = Qrcode();
  ASSERT_TRUE(qrcode->actionImpl(login_qrcode_view_mode::kActionGetQrcode, nullptr));
  ASSERT_TRUE(
      qrcode->actionImpl(login_qrcode_view_mode::kActionCheckLoginStatus, MapOf({{"qrcode", Variant("qr-1")}})));
  // These failures fire no property, so the log lines are the only sign that both requests have
  // ended. They may come in either order, hence both are tested on each round of the wait.
  ASSERT_TRUE(UiUntil([&] { return LogHolds("GenerateQrCode failed. ") && LogHolds("CheckQrloginStatus failed. "); }));
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ(0u, recorder_.size()) << testing::PrintToString(recorder_.Names());
}

TEST_F(LoginViewModelTest, SmsCodeSignsInOnlyWhenTheCheckAcceptsIt) {
  StartSecondFactor();
  // Copied before the SMS steps run, so the values are at hand for the log check however the
  // sign-in changes the store.
  const biz::SmsVerifyInfo pending = store().GetSmsVerifyInfo();
  ASSERT_FALSE(pending.token.empty());
  auto sms = Sms();
  ASSERT_TRUE(sms->actionImpl(login_sms_verify_view_mode::kActionGetSmsCode, nullptr));
  ASSERT_TRUE(UntilFired(recorder_, "set_smscode_result"));
  EXPECT_EQ("{\"result\":true}", recorder_.LastJson("set_smscode_result"));
  EXPECT_EQ(1, accounts_->sms_sent());

  // A refused code ends the chain: the ticket is not offered for exchange.
  ASSERT_TRUE(sms->actionImpl(login_sms_verify_view_mode::kActionLogin, MapOf({{"sms_code", Variant("000000")}})));
  ASSERT_TRUE(UntilFired(recorder_, "error"));
  EXPECT_EQ("{\"reason\":\"" + std::string(kSmsCodeErrorText) + "\",\"result\":false}", recorder_.LastJson("error"));
  EXPECT_EQ(0u, CountPath(kMfaTokenPath));

  // The same view-model is used again: a refused code does not use up the pending ticket, and the
  // right code still signs in.
  ASSERT_TRUE(sms->actionImpl(login_sms_verify_view_mode::kActionLogin, MapOf({{"sms_code", Variant(kSmsCode)}})));
  ASSERT_TRUE(UntilFired(recorder_, "set_smscode_login_result"));
  EXPECT_EQ("{\"result\":true}", recorder_.LastJson("set_smscode_login_result"));
  ASSERT_TRUE(SignedIn());
  Settle();
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ(1u, recorder_.Count("error"));
  // One exchange for two attempts. The count was 0 after the refused code, so the single request
  // belongs to the accepted one.
  EXPECT_EQ(1u, CountPath(kMfaTokenPath));
  ExpectNotLogged({accounts_->password(), kSmsCode, pending.token, pending.mfaTicket, tokens_->access_token()});
}

TEST_F(LoginViewModelTest, SmsFailuresKeepTheCodeOnlyForTheSend) {
  // Nothing pending: the gateway refuses the empty ticket.
  auto sms = Sms();
  ASSERT_TRUE(sms->actionImpl(login_sms_verify_view_mode::kActionGetSmsCode, nullptr));
  ASSERT_TRUE(UntilFired(recorder_, "error"));
  EXPECT_EQ("{\"code\":10003,\"reason\":\"invalid mfa ticket\",\"result\":false}", recorder_.LastJson("error"));

  // The check fails on the same missing ticket, but its record carries only reason and result,
  // whereas the send before it kept code 10003. Nor does the failed check go on to the token
  // exchange.
  ASSERT_TRUE(sms->actionImpl(login_sms_verify_view_mode::kActionLogin, MapOf({{"sms_code", Variant(kSmsCode)}})));
  ASSERT_TRUE(UntilFired(recorder_, "error", 2));
  EXPECT_EQ("{\"reason\":\"invalid mfa ticket\",\"result\":false}", recorder_.LastJson("error"));
  EXPECT_EQ(0u, CountPath(kMfaTokenPath));
  ExpectNotLogged({kSmsCode});
}

TEST_F(LoginViewModelTest, ReleasedViewModelHearsNothing) {
  std::atomic<int> seen{0};
  server_->Route("/rpc/oauth2/send_mfa_sms_code.json", gateway::Check::kGateway,
                 [&seen](const gateway::ReceivedRequest&) {
                   gateway::Reply reply = gateway::Reply::Json(gateway::ServiceError(10003, "invalid mfa ticket"));
                   // Holds the first request only: seen is 0 for it and 1 for the next, which is
                   // answered at once.
                   reply.hold = seen++ == 0;
                   return reply;
                 });
  // The released model has a recorder of its own; with a shared one its properties could not be
  // told from those of the second model.
  PropertyRecorder released_heard;
  auto released = std::make_shared<LoginSmsVerifyViewModel>();
  released_heard.Watch(released, {"set_smscode_result", "error"});
  ASSERT_TRUE(released->actionImpl(login_sms_verify_view_mode::kActionGetSmsCode, nullptr));
  // The request must have reached the server before the model is released, otherwise the test
  // would not cover an answer that arrives for a model already gone.
  ASSERT_TRUE(server_->WaitForRequests(1, std::chrono::seconds(20)));
  released.reset();
  server_->ReleaseAll();
  // A later request's answer comes after the held one's.
  auto sms = Sms();
  ASSERT_TRUE(sms->actionImpl(login_sms_verify_view_mode::kActionGetSmsCode, nullptr));
  ASSERT_TRUE(UntilFired(recorder_, "error"));
  Settle();
  cef_testing::FlushThread(TID_UI);
  EXPECT_EQ(0u, released_heard.size());
}

}  // namespace
}  // namespace vm_test
}  // namespace client_zell
