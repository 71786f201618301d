// The login server's account side on a local GatewayServer, over the demo account and the directory's colleagues
// as password accounts: password sign-in by account name or by area code and phone with the password's SM3
// digest, the SMS second factor, the account-recovery requests, the password change and the activation's look-up
// answer for either. QR-code sign-in, with the phone app's steps as test controls, signs the demo account in.
// Grants come from the TokenService, so every token route and guard stays in one place.
#ifndef TOOLS_GATEWAY_ACCOUNT_SERVICE_H_
#define TOOLS_GATEWAY_ACCOUNT_SERVICE_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/gateway/gateway_server.h"
#include "tools/gateway/token_service.h"

namespace gateway {

struct DemoAccount {
  std::string account = "demo";
  std::string area_code = "86";
  std::string phone = "13800000000";
  std::string password = "demo-pass-1";
  std::string name = "Demo 用户";
  std::string avatar = "@demo-avatar";
  // What the "SMS" carries, both for the second factor and for a password reset.
  std::string sms_code = "123456";
};

// The directory's colleague (10002) as a second password account, so that another user can sign in to the
// same client; its name and phone are the directory's, and its SMS code is the demo account's.
struct ColleagueAccount {
  std::string account = "colleague";
  std::string password = "colleague-pass-2";
  int64_t account_id = 10002;
  std::string employee_code = "E10002";
  std::string name = "同事 二";
  std::string area_code = "86";
  std::string phone = "13900000002";
  std::string sms_code = "123456";
  // What the directory shows of them besides.
  std::string pinyin = "tong shi er";
  std::string avatar = "@colleague-avatar";
  std::string short_number = "6002";
  std::string email = "colleague@local";
};

// A third person of the local run (10003), who signs in by password too: a group needs three members.
ColleagueAccount ThirdColleague();
// The colleague and the third person, as the local run's gateway knows them.
std::vector<ColleagueAccount> DemoColleagues();

// Refusal codes of the service behind the gateway ("responseCode", or "error_code" of the token style).
enum AccountRefusal {
  kBadCredentials = 10001,
  kUnknownAccount = 10002,
  kBadTicket = 10003,
  kTicketNotVerified = 10004,
  kBadSmsCode = 10005,
  kQrcodeNotConfirmed = 10006,
};

class AccountService {
 public:
  // Wrong SMS codes that end a code (a password reset's, a second factor's ticket).
  static constexpr int kMaxCodeAttempts = 5;

  // Installs the password route (in place of the token service's), the second-factor, QR-login and account
  // routes on `server`; both must outlive this object's use.
  AccountService(GatewayServer& server, TokenService& tokens, DemoAccount account = DemoAccount(),
                 const std::vector<ColleagueAccount>& colleagues = DemoColleagues());
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  // Password and QR sign-ins then answer with an MFA ticket instead of a grant.
  void RequireSecondFactor(bool required);

  // The phone app's side of a QR code: scanning it, confirming the sign-in, or the code running out.
  void ScanQrcode(const std::string& code);
  void ConfirmQrcode(const std::string& code);
  void ExpireQrcode(const std::string& code);
  // The code generated last, empty before any.
  std::string last_qrcode() const;

  // The password as the demo account, or the account named so, now has it (the recovery routes and the
  // password change change it); empty for an account the service does not know.
  std::string password() const;
  std::string password(const std::string& account) const;
  int sms_sent() const;

  // The standard Base64 text of the SM3 digest of `text`, as the client sends passwords.
  static std::string Sm3Base64(const std::string& text);

 private:
  // One password account as the service keeps it.
  struct Account {
    std::string account;
    std::string password;
    std::string name;
    std::string area_code;
    std::string phone;
    std::string sms_code;
    Grantee grantee;
    // The recovery's SMS code was sent, and not used yet.
    bool reset_code_sent = false;
    // Wrong codes given for it; kMaxCodeAttempts of them end it.
    int reset_code_failures = 0;
  };
  struct SecondFactor {
    std::string ticket;
    Grantee grantee;
    bool sms_sent = false;
    bool verified = false;
    int code_failures = 0;
  };
  struct Qrcode {
    std::string status = "waiting";
    bool used = false;
  };

  Reply OnPasswordLogin(const ReceivedRequest& request);
  Reply OnMfaAuthInfo(const ReceivedRequest& request);
  Reply OnMfaSendSms(const ReceivedRequest& request);
  Reply OnMfaVerify(const ReceivedRequest& request);
  Reply OnMfaAccessToken(const ReceivedRequest& request);
  Reply OnGenerateQrcode(const ReceivedRequest& request);
  Reply OnCheckQrcode(const ReceivedRequest& request);
  Reply OnQrcodeAccessToken(const ReceivedRequest& request);
  Reply OnRetrieveWays(const ReceivedRequest& request);
  Reply OnAccountAdmins(const ReceivedRequest& request);
  Reply OnSensitiveData(const ReceivedRequest& request);
  Reply OnSendPhoneCode(const ReceivedRequest& request);
  Reply OnSetPassword(const ReceivedRequest& request);
  Reply OnForceChangePassword(const ReceivedRequest& request);

  // Holding mutex_: the login object for a passed sign-in of `grantee`, a grant or, with the second factor on,
  // a ticket.
  std::string SignInJsonLocked(const Grantee& grantee);
  // Holding mutex_: the second factor that the form's access token and ticket name, or null.
  SecondFactor* FindSecondFactorLocked(const ReceivedRequest& request);
  // Holding mutex_: the account of that name, of that area code and phone, or granted to that account id; null
  // when none is.
  Account* AccountNamedLocked(const std::string& account);
  Account* AccountByPhoneLocked(const std::string& area_code, const std::string& phone);
  Account* AccountOfLocked(const Grantee& grantee);
  // Holding mutex_: the account the form's "account" names, when its "name" is the account's person's too.
  const Account* NamedAccountLocked(const ReceivedRequest& request);

  TokenService& tokens_;
  mutable std::mutex mutex_;
  // The demo account first.
  std::vector<Account> accounts_;
  // What the QR code's scan shows.
  std::string qr_name_;
  std::string qr_avatar_;
  bool second_factor_ = false;
  int sms_sent_ = 0;
  std::map<std::string, SecondFactor> second_factors_;  // by provisional access token
  std::map<std::string, Qrcode> qrcodes_;
  std::string last_qrcode_;
};

}  // namespace gateway

#endif  // TOOLS_GATEWAY_ACCOUNT_SERVICE_H_
