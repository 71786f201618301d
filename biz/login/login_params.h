// Records read from the login server's and the gateway's sign-in replies. Every field starts empty, 0 or
// false, and keeps that value when the reply lacks its key.
#ifndef BIZ_LOGIN_LOGIN_PARAMS_H_
#define BIZ_LOGIN_LOGIN_PARAMS_H_

#include <cstdint>
#include <string>

namespace biz {

// A sign-in by password, second factor or QR code. With `mfaTicket` set the SMS step is still owed and the
// token pairs are not usable yet.
struct stLoginResult {
  std::string accessToken;     // "access_token": login server and gateway
  std::string refreshToken;    // "refresh_token"
  std::string xvAccessToken;   // "xv_access_token": IM engine
  std::string xvRefreshToken;  // "xv_refresh_token"
  int64_t expiresIn = 0;       // "expires_in"
  std::string tokenType;       // "token_type"
  std::string mfaTicket;       // "mfa_ticket"
  int64_t accountId = 0;       // "account_id"
  std::string xvDomain;        // "xv_domain"
  std::string employeeCode;    // "employee_code"
  std::string strNamespace;    // "namespace"
  int64_t tenant_id = 0;       // "realm_id"
};

// A new token pair. For the IM pair `tokenType` carries the IM domain ("xv_domain").
struct stRefreshTokenResult {
  std::string accessToken;
  std::string refreshToken;
  uint32_t expiresIn = 0;
  std::string tokenType;
};

// Where the SMS second factor goes; the phone number comes masked by the server.
struct stMfaInfoResult {
  std::string authType;  // "auth_type"
  std::string areaCode;  // "area_code"
  std::string phone;     // "phone"
};

struct GenerateQrcodeResult {
  std::string qrloginCode;  // "qrloginCode": polled with
  std::string qrloginUrl;   // "qrloginUrl": drawn as the QR image
  int32_t expiresIn = 0;    // "expiresIn"
};

struct CheckQrloginResult {
  std::string status;  // "status"
  std::string name;    // "name": the scanning user
  std::string avatar;  // "avatar"
};

// Masked contact data of an account.
struct stAccountData {
  std::wstring areaCode;    // "areaCode"
  std::wstring mobile;      // "mobile"
  int32_t activeLevel = 0;  // "activeLevel"
};

// One administrator of an account's organisation.
struct stAdminContent {
  std::wstring name;  // "name"
  std::wstring org;   // "adminOrg"
};

}  // namespace biz

#endif  // BIZ_LOGIN_LOGIN_PARAMS_H_
