/*
 * Answers the sign-in, second-factor, QR-code, account-recovery and password-change requests of a
 * local login server from accounts held in memory. The constructor fills the account list and
 * hangs one handler per path on the server; each request then runs in its handler under one mutex,
 * which also covers the test controls. A passed sign-in goes through SignInJsonLocked, which
 * yields either a grant from the token service or a provisional access token with a ticket. That
 * ticket must then pass SMS sending and code verification, in that order, before it is exchanged
 * for a grant. The mutex is not recursive, so handlers lock once and the helpers ending in Locked
 * rely on that.
 */
#include "tools/gateway/account_service.h"

#include <openssl/evp.h>

#include <utility>

#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_signature.h"
#include "tools/gateway/reason_texts.h"

namespace gateway {

namespace {

const char kPasswordLoginPath[] = "/rpc/oauth2/access_token.json";
const char kQrcodeUrlPrefix[] = "vonmir://qrlogin?code=";
// Only told to the client, as expiresIn; on this side a code runs out through ExpireQrcode.
const int kQrcodeLifetimeSeconds = 120;

// The phone number as the server shows it to someone who has not signed in.
std::string MaskPhone(const std::string& phone) {
  // Below seven characters the three leading and four trailing ones would overlap and size() - 7
  // would wrap around, so such a number is starred whole. An eleven-digit 13800000000 gets 11 - 7
  // = 4 stars: 138****0000.
  if (phone.size() < 7)
    return std::string(phone.size(), '*');
  return phone.substr(0, 3) + std::string(phone.size() - 7, '*') + phone.substr(phone.size() - 4);
}

std::string ResultFlag(bool result) {
  return std::string("{\"result\":") + (result ? "true" : "false") + "}";
}

}  // namespace

// The area code and SMS code are not set here and keep the struct's defaults, so this person
// shares "86" and "123456" with the other demo accounts.
ColleagueAccount ThirdColleague() {
  ColleagueAccount third;
  third.account = "colleague3";
  third.password = "colleague-pass-3";
  third.account_id = 10003;
  third.employee_code = "E10003";
  third.name = "同事 三";
  third.phone = "13900000003";
  third.pinyin = "tong shi san";
  third.avatar = "@colleague3-avatar";
  third.short_number = "6003";
  third.email = "colleague3@local";
  return third;
}

// A default-constructed ColleagueAccount is already the second person, 10002; only the third needs
// values of their own.
std::vector<ColleagueAccount> DemoColleagues() {
  return {ColleagueAccount(), ThirdColleague()};
}

AccountService::AccountService(GatewayServer& server, TokenService& tokens, DemoAccount account,
                               const std::vector<ColleagueAccount>& colleagues)
    : tokens_(tokens), qr_name_(account.name), qr_avatar_(account.avatar) {
  // The demo account goes in first because password() reads the front of the list. It gets a
  // default Grantee, the same value the QR sign-in passes on. The initialisers follow the field
  // order of Account, so a field added in the middle there must be added here too; the reset
  // fields at the end keep their defaults.
  accounts_.push_back(Account{account.account, account.password, account.name, account.area_code, account.phone,
                              account.sms_code, Grantee()});
  for (const ColleagueAccount& colleague : colleagues)
    accounts_.push_back(Account{colleague.account, colleague.password, colleague.name, colleague.area_code,
                                colleague.phone, colleague.sms_code,
                                Grantee{colleague.account_id, colleague.employee_code}});
  // Password sign-in is the one route under the login server's check, and it answers in the token
  // style; the others use the gateway's check and envelope.
  const struct {
    const char* path;
    Check check;
    Reply (AccountService::*handle)(const ReceivedRequest&);
  } kRoutes[] = {
      {kPasswordLoginPath, Check::kLoginServer, &AccountService::OnPasswordLogin},
      {"/rpc/oauth2/get_mfa_auth_info.json", Check::kGateway, &AccountService::OnMfaAuthInfo},
      {"/rpc/oauth2/send_mfa_sms_code.json", Check::kGateway, &AccountService::OnMfaSendSms},
      {"/rpc/oauth2/verify_mfa_sms_code.json", Check::kGateway, &AccountService::OnMfaVerify},
      {"/rpc/oauth2/get_mfa_access_token.json", Check::kGateway, &AccountService::OnMfaAccessToken},
      {"/rpc/api/qrlogin/generate_qrcode.json", Check::kGateway, &AccountService::OnGenerateQrcode},
      {"/rpc/api/qrlogin/check_qrlogin_status.json", Check::kGateway, &AccountService::OnCheckQrcode},
      {"/rpc/api/qrlogin/get_qrlogin_access_token.json", Check::kGateway, &AccountService::OnQrcodeAccessToken},
      {"/rpc/account/listWaysToRetrievePassword", Check::kGateway, &AccountService::OnRetrieveWays},
      {"/rpc/account/getAccountAdmins", Check::kGateway, &AccountService::OnAccountAdmins},
      {"/rpc/account/getAccountSensitiveDataByAccount", Check::kGateway, &AccountService::OnSensitiveData},
      {"/rpc/account/sendPhoneCode", Check::kGateway, &AccountService::OnSendPhoneCode},
      {"/rpc/account/setAccountPassword", Check::kGateway, &AccountService::OnSetPassword},
      {"/rpc/account/forceChangeAccountPassword", Check::kGateway, &AccountService::OnForceChangePassword},
  };
  for (const auto& route : kRoutes) {
    // The table is gone when the constructor returns, so the lambda copies the member pointer
    // instead of referring to the route. It also holds a bare `this`, so the server must not
    // deliver requests to these paths once this object is destroyed.
    auto handle = route.handle;
    server.Route(route.path, route.check,
                 [this, handle](const ReceivedRequest& request) { return (this->*handle)(request); });
  }
}

void AccountService::RequireSecondFactor(bool required) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Read at the moment of sign-in: tickets handed out earlier stay usable after this is turned
  // off, and grants already made are not touched.
  second_factor_ = required;
}

void AccountService::ScanQrcode(const std::string& code) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Indexing adds an entry when the code is not there yet, so a code named by a test becomes known
  // even if it was never generated.
  qrcodes_[code].status = "scanned";
}

void AccountService::ConfirmQrcode(const std::string& code) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A scan need not come first. A code already exchanged stays spent, since `used` is left as it
  // is.
  qrcodes_[code].status = "confirmed";
}

void AccountService::ExpireQrcode(const std::string& code) {
  std::lock_guard<std::mutex> lock(mutex_);
  qrcodes_[code].status = "expired";
}

std::string AccountService::last_qrcode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_qrcode_;
}

std::string AccountService::password() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The list is never empty, as the constructor always adds the demo account.
  return accounts_.front().password;
}

std::string AccountService::password(const std::string& account) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Account& known : accounts_) {
    if (known.account == account)
      return known.password;
  }
  return std::string();
}

int AccountService::sms_sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sms_sent_;
}

// static
std::string AccountService::Sm3Base64(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The fetch gives null when no loaded OpenSSL provider offers SM3; the result is then an empty
  // string, which callers must not take for a digest. EVP_MD_free accepts null, so it runs on both
  // paths.
  EVP_MD* sm3 = EVP_MD_fetch(nullptr, "SM3", nullptr);
  const bool ok = sm3 && EVP_Digest(text.data(), text.size(), digest, &size, sm3, nullptr) == 1;
  EVP_MD_free(sm3);
  if (!ok)
    return std::string();
  // Sized for the largest digest, 64 bytes: 4 * 22 + 1 = 89, the last byte for the terminator
  // EVP_EncodeBlock writes but does not count. SM3 gives 32 bytes, hence 44 characters of text.
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(encoded, digest, static_cast<int>(size));
  return std::string(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
}

Reply AccountService::OnPasswordLogin(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A non-empty user name decides the look-up alone: when it matches no account, the phone fields
  // are not tried.
  const std::string username = request.field("username");
  const Account* account = !username.empty() ? AccountNamedLocked(username)
                                             : AccountByPhoneLocked(request.field("area_code"), request.field("phone"));
  const std::string digest = account ? Sm3Base64(account->password) : std::string();
  // An unknown account, another hash type and a wrong password get the same refusal, so the answer
  // does not tell which it was. The check for an empty digest keeps an empty password field from
  // matching when SM3 is not available.
  if (!account || request.field("passwordHashType") != "SM3" || digest.empty() || request.field("password") != digest)
    return Reply::Json(TokenError(kBadCredentials, Reason(request, "invalid account or password")));
  return Reply::Json(SignInJsonLocked(account->grantee));
}

// Tells the sign-in screen where the code would go, with the phone masked, because the caller has
// passed only the first step.
Reply AccountService::OnMfaAuthInfo(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  SecondFactor* second_factor = FindSecondFactorLocked(request);
  const Account* account = second_factor ? AccountOfLocked(second_factor->grantee) : nullptr;
  if (!account)
    return Reply::Json(ServiceError(kBadTicket, Reason(request, "invalid mfa ticket")));
  return Reply::Json(GatewayOk("{\"auth_type\":\"sms\",\"area_code\":" + JsonString(account->area_code) +
                               ",\"phone\":" + JsonString(MaskPhone(account->phone)) + "}"));
}

Reply AccountService::OnMfaSendSms(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  SecondFactor* second_factor = FindSecondFactorLocked(request);
  if (!second_factor)
    return Reply::Json(ServiceError(kBadTicket, Reason(request, "invalid mfa ticket")));
  // Verification refuses every code until this is set. Sending again does not reset the count of
  // wrong codes, unlike the password reset's OnSendPhoneCode.
  second_factor->sms_sent = true;
  ++sms_sent_;
  return Reply::Json(GatewayOk(ResultFlag(true)));
}

Reply AccountService::OnMfaVerify(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  SecondFactor* second_factor = FindSecondFactorLocked(request);
  const Account* account = second_factor ? AccountOfLocked(second_factor->grantee) : nullptr;
  if (!account)
    return Reply::Json(ServiceError(kBadTicket, Reason(request, "invalid mfa ticket")));
  // Even the right code is refused, and counted as a failure, before an SMS was asked for.
  const bool accepted = second_factor->sms_sent && request.field("sms_code") == account->sms_code;
  if (accepted) {
    second_factor->verified = true;
  } else if (++second_factor->code_failures >= kMaxCodeAttempts) {
    // Guessing ends the ticket: the sign-in starts again with the password.
    second_factors_.erase(request.field("access_token"));
  }
  return Reply::Json(GatewayOk(ResultFlag(accepted)));
}

Reply AccountService::OnMfaAccessToken(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  SecondFactor* second_factor = FindSecondFactorLocked(request);
  if (!second_factor)
    return Reply::Json(ServiceError(kBadTicket, Reason(request, "invalid mfa ticket")));
  if (!second_factor->verified)
    return Reply::Json(ServiceError(kTicketNotVerified, Reason(request, "sms code not verified")));
  // Copied before the erase, which destroys the entry second_factor points into. Erasing makes the
  // ticket good for one grant only.
  const Grantee grantee = second_factor->grantee;
  second_factors_.erase(request.field("access_token"));
  return Reply::Json(GatewayOk(tokens_.GrantLoginJson(grantee)));
}

Reply AccountService::OnGenerateQrcode(const ReceivedRequest&) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string code = "qr-" + RandomHex(16);
  // A new code starts as "waiting" and unused. Earlier codes stay valid beside it; only
  // last_qrcode() moves on.
  qrcodes_[code] = Qrcode();
  last_qrcode_ = code;
  return Reply::Json(GatewayOk("{\"qrloginCode\":" + JsonString(code) +
                               ",\"qrloginUrl\":" + JsonString(kQrcodeUrlPrefix + code) +
                               ",\"expiresIn\":" + std::to_string(kQrcodeLifetimeSeconds) + "}"));
}

Reply AccountService::OnCheckQrcode(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = qrcodes_.find(request.field("qrlogin_code"));
  // A code the server does not know (or no longer knows) has run out, as far as the screen is concerned.
  if (it == qrcodes_.end() || it->second.used)
    return Reply::Json(GatewayOk("{\"status\":\"expired\"}"));
  // The name and avatar stay empty until the phone has scanned the code, so a waiting screen shows
  // nobody.
  const bool seen = it->second.status == "scanned" || it->second.status == "confirmed";
  return Reply::Json(GatewayOk("{\"status\":" + JsonString(it->second.status) +
                               ",\"name\":" + JsonString(seen ? qr_name_ : std::string()) +
                               ",\"avatar\":" + JsonString(seen ? qr_avatar_ : std::string()) + "}"));
}

Reply AccountService::OnQrcodeAccessToken(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = qrcodes_.find(request.field("qrlogin_code"));
  // The QR routes are read by the gateway level alone, so a refusal is the gateway's.
  if (it == qrcodes_.end() || it->second.used || it->second.status != "confirmed")
    return Reply::Json(GatewayError(kQrcodeNotConfirmed, Reason(request, "qrcode not confirmed")));
  // The entry is kept and marked rather than erased; status checks then report it as expired and a
  // second exchange is refused.
  it->second.used = true;
  // Always the demo account, whoever asked. With the second factor on, this too yields a ticket
  // instead of a grant.
  return Reply::Json(GatewayOk(SignInJsonLocked(Grantee())));
}

Reply AccountService::OnRetrieveWays(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!NamedAccountLocked(request))
    return Reply::Json(ServiceError(kUnknownAccount, Reason(request, "account not found")));
  return Reply::Json(GatewayOk("[\"sms\",\"admin\"]"));
}

Reply AccountService::OnAccountAdmins(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!NamedAccountLocked(request))
    return Reply::Json(ServiceError(kUnknownAccount, Reason(request, "account not found")));
  return Reply::Json(
      GatewayOk("[{\"name\":\"管理员甲\",\"adminOrg\":\"演示单位\"},"
                "{\"name\":\"Admin B\",\"adminOrg\":\"Demo Office\"}]"));
}

Reply AccountService::OnSensitiveData(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Account* account = NamedAccountLocked(request);
  if (!account)
    return Reply::Json(ServiceError(kUnknownAccount, Reason(request, "account not found")));
  // For area code 86 the answer carries "+86" when the form asks for the prefix with the exact
  // text "true", otherwise "86".
  const std::string area =
      request.field("needAreaCodePrefix") == "true" ? "+" + account->area_code : account->area_code;
  return Reply::Json(GatewayOk("{\"areaCode\":" + JsonString(area) +
                               ",\"mobile\":" + JsonString(MaskPhone(account->phone)) + ",\"activeLevel\":1}"));
}

Reply AccountService::OnSendPhoneCode(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  Account* account = AccountNamedLocked(request.field("account"));
  if (!account)
    return Reply::Json(ServiceError(kUnknownAccount, Reason(request, "account not found")));
  account->reset_code_sent = true;
  // A newly sent code brings back the full number of attempts. The SMS counter below is shared
  // with the second factor, so sms_sent() is the total of both.
  account->reset_code_failures = 0;
  ++sms_sent_;
  return Reply::Json(GatewayOk());
}

Reply AccountService::OnSetPassword(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  Account* account = AccountNamedLocked(request.field("account"));
  if (!account)
    return Reply::Json(ServiceError(kUnknownAccount, Reason(request, "account not found")));
  // The code's text is fixed per account, so reset_code_sent is what makes it usable once: it is
  // set by sending, and cleared by success or by the fifth wrong try. Tries made while no code is
  // out are refused without being counted.
  if (!account->reset_code_sent || request.field("phoneCode") != account->sms_code) {
    // Each wrong code counts; a few end the code, and only a new one sent to the phone resets the password.
    if (account->reset_code_sent && ++account->reset_code_failures >= kMaxCodeAttempts)
      account->reset_code_sent = false;
    return Reply::Json(ServiceError(kBadSmsCode, Reason(request, "invalid sms code")));
  }
  // The new password travels as typed: that is the endpoint's protocol, over TLS.
  account->password = request.field("newPassWord");
  account->reset_code_sent = false;
  // Whoever was signed in with the old password is signed in no more.
  tokens_.EndSessionsOf(account->grantee.account_id);
  return Reply::Json(GatewayOk());
}

Reply AccountService::OnForceChangePassword(const ReceivedRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  Account* account = AccountNamedLocked(request.field("account"));
  if (!account)
    return Reply::Json(ServiceError(kUnknownAccount, Reason(request, "account not found")));
  // The old password comes as its SM3 digest, while the new one below is stored as received, since
  // later sign-ins compute the digest from the stored text.
  if (request.field("passwordHashType") != "SM3" || request.field("oldPassWord") != Sm3Base64(account->password))
    return Reply::Json(ServiceError(kBadCredentials, Reason(request, "invalid old password")));
  account->password = request.field("newPassWord");
  return Reply::Json(GatewayOk());
}

// Runs with mutex_ held while it calls the token service, so that service must not call back into
// this object, or the thread would block on its own lock.
std::string AccountService::SignInJsonLocked(const Grantee& grantee) {
  if (!second_factor_)
    return tokens_.GrantLoginJson(grantee);
  // This provisional token is the key of second_factors_, not a grant; the second-factor routes
  // want it together with the ticket.
  const std::string access = "mfa-access-" + RandomHex(16);
  SecondFactor second_factor;
  second_factor.ticket = "mfa-ticket-" + RandomHex(16);
  second_factor.grantee = grantee;
  second_factors_[access] = second_factor;
  return TokenReply({{"access_token", JsonString(access)}, {"mfa_ticket", JsonString(second_factor.ticket)}});
}

AccountService::SecondFactor* AccountService::FindSecondFactorLocked(const ReceivedRequest& request) {
  auto it = second_factors_.find(request.field("access_token"));
  // Both halves must belong to the same sign-in. The returned pointer stays good while other
  // entries come and go, as map nodes do not move, but not after its own entry is erased.
  if (it == second_factors_.end() || it->second.ticket != request.field("mfa_ticket"))
    return nullptr;
  return &it->second;
}

// The pointer refers into accounts_, which grows only in the constructor, so it does not dangle;
// its fields may be read or changed only while the mutex is held.
AccountService::Account* AccountService::AccountNamedLocked(const std::string& account) {
  for (Account& known : accounts_) {
    if (!account.empty() && known.account == account)
      return &known;
  }
  return nullptr;
}

AccountService::Account* AccountService::AccountByPhoneLocked(const std::string& area_code, const std::string& phone) {
  for (Account& known : accounts_) {
    // An empty phone matches nobody, so a form with neither user name nor phone finds no account.
    if (!phone.empty() && known.phone == phone && known.area_code == area_code)
      return &known;
  }
  return nullptr;
}

AccountService::Account* AccountService::AccountOfLocked(const Grantee& grantee) {
  for (Account& known : accounts_) {
    // Compares the account id alone; the default Grantee of a QR sign-in therefore leads back to
    // the demo account's phone and SMS code.
    if (known.grantee.account_id == grantee.account_id)
      return &known;
  }
  return nullptr;
}

const AccountService::Account* AccountService::NamedAccountLocked(const ReceivedRequest& request) {
  const Account* account = AccountNamedLocked(request.field("account"));
  // A wrong name gives null just as an unknown account does, so the recovery routes answer both
  // with kUnknownAccount.
  return account && request.field("name") == account->name ? account : nullptr;
}

}  // namespace gateway
