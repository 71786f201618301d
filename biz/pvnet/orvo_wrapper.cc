/*
 * Builds the sign-in, token, password, MFA and QR-code requests and reports their results through
 * callbacks. Calls with a password digest run through SendWithDigest, which hashes and then uses
 * Send; the token refresh uses Send directly, because it too goes to the login server. The
 * remaining calls go to PostToGateway. No token, ticket or QR code is kept here, so the caller
 * carries each one from an answer into the next call.
 */
#include "biz/pvnet/orvo_wrapper.h"

#include "biz/application/app_context.h"
#include "biz/application/device_info.h"
#include "biz/crypto/crypto_service.h"
#include "biz/pvnet/http_manager.h"

namespace biz {

namespace {

// Sent as client_id by Login and as app_name by the three QR-code calls, so a change affects both
// ways of signing in.
const char kClientId[] = "pvxv-pc-windows";
const char kDeviceType[] = "windows";
// Goes with Login and the account and MFA calls; the refresh, validate, Vonmir, logout and QR-code
// forms do not carry it.
const char kNamespace[] = "local";
// Tells the server which hash PasswordDigest uses. Change the two together, or digests will be
// compared under the wrong algorithm.
const char kHashType[] = "SM3";

// Selects the host in Send. It is independent of the gateway flag there: Login passes kLogin with
// false, RefreshOrvoToken passes kLogin with true.
enum class Server { kLogin, kGateway };

// Base64 of the password's SM3 digest, from the crypto service. False when the service has none to give.
bool PasswordDigest(const std::string& password, std::string& digest) {
  // The password is handed over as pointer and size, so its length does not depend on a
  // terminating zero.
  cs_buffer_* input = crypto_buffer_alloc(reinterpret_cast<const crypto_byte*>(password.data()), password.size());
  cs_buffer_* hashed = sm3_hash(input);
  // Recorded now because hashed must not be examined once it has been freed.
  const bool ok = hashed != nullptr;
  // Copies p_size bytes out while the buffer is still alive. On failure digest keeps its former
  // content, so callers must go by the return value.
  if (ok)
    digest.assign(reinterpret_cast<const char*>(hashed->p_buf), static_cast<size_t>(hashed->p_size));
  crypto_buffer_free(hashed);
  crypto_buffer_free(input);
  return ok;
}

// `refused`: a local reason not to send at all; the failure then still arrives on a worker thread.
void Send(Server server, bool gateway, const std::string& path, const HttpForm& form, CallbackHttpResponse onResponse,
          CallbackFailure onFailure, const std::string& refused = std::string()) {
  ServerInformation& info = AppContext::Instance().server_information();
  // Binding to a const reference is valid whether the getters return references or temporaries,
  // since a temporary then lives until the end of Send.
  const std::string& host = server == Server::kLogin ? info.GetOrvoLoginUrl() : info.GetGatewayUrl();
  auto* request = new HttpRequest(kHttpMethodPost, host, info.GetGatewayApikey(), path, form, gateway);
  // Only the login server takes its HTTPS setting from here; for the gateway, use_ssl stays as the
  // HttpRequest constructor left it.
  if (server == Server::kLogin)
    request->use_ssl = info.IsOrvoUseHttps();
  // Has to be set before PerformHttpRequest, which takes over the request; nothing here touches it
  // afterwards.
  request->refused_reason = refused;
  // The lambda holds its own copy of onFailure, since Send may have returned by the time an error
  // arrives. The test inside lets callers pass an empty failure callback.
  PerformHttpRequest(request, std::move(onResponse), [onFailure](ErrorResult& error) {
    if (onFailure)
      onFailure(error);
  });
}

// A form that carries a password digest; without a digest nothing is sent and the caller hears a failure.
void SendWithDigest(Server server, bool gateway, const std::string& path, HttpForm form, const char* field,
                    const std::string& password, CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  std::string digest;
  const bool ok = PasswordDigest(password, digest);
  // The form came by value, so the field is added to a private copy. If hashing failed the field
  // is blank, but the form does not go out.
  form[field] = {digest};
  // With a digest, refused stays empty and the form is posted. Without one, refused is "password
  // digest failed", and the caller hears of it through onFailure like any other error instead of
  // from inside this call.
  Send(server, gateway, path, form, std::move(onResponse), std::move(onFailure),
       ok ? std::string() : "password digest failed");
}

// Asked for anew whenever a form needs it. The field name varies by endpoint: device_id for Login,
// GetVonmirToken and the QR-code calls, deviceId for the account and MFA calls.
std::string DeviceId() {
  return CDeviceInfor::GetDeviceHardID();
}

}  // namespace

// The returned manager is not stored; the call is made for its effect alone.
OrvoWrapper::OrvoWrapper() {
  HttpManager::Instance();
}

OrvoWrapper::~OrvoWrapper() {
  HttpManager::Instance();
}

// Account, area code and phone number are sent together, whichever of them the caller filled in;
// no choice between them is made here.
void OrvoWrapper::Login(const std::string& account, const std::string& area_code, const std::string& phone_number,
                        const std::string& password, CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  HttpForm form = {{"username", {account}},           {"area_code", {area_code}},   {"phone", {phone_number}},
                   {"passwordHashType", {kHashType}}, {"grant_type", {"password"}}, {"namespace", {kNamespace}},
                   {"client_id", {kClientId}},        {"device_id", {DeviceId()}},  {"device_type", {kDeviceType}}};
  // The form holds nine fields at this point; SendWithDigest adds the tenth, password, as a
  // digest. Hashing runs on the calling thread before the request is handed over.
  SendWithDigest(Server::kLogin, false, "/rpc/oauth2/access_token.json", form, "password", password,
                 std::move(onResponse), std::move(onFailure));
}

// Goes to the login server like Login, but with the gateway flag set, and is the one direct use of
// Send among the public methods.
void OrvoWrapper::RefreshOrvoToken(const std::string& refresh_token, CallbackHttpResponse onResponse,
                                   CallbackFailure onFailure) {
  Send(Server::kLogin, true, "/rpc/oauth2/refresh_token.json",
       {{"grant_type", {"refresh_token"}}, {"refresh_token", {refresh_token}}}, std::move(onResponse),
       std::move(onFailure));
}

// Checked at the gateway, although Login and RefreshOrvoToken obtain their tokens from the login
// server.
void OrvoWrapper::ValidateOrvoToken(const std::string& access_token, CallbackHttpResponse onResponse,
                                    CallbackFailure onFailure) {
  PostToGateway("/rpc/oauth2/validate_token.json", {{"access_token", {access_token}}}, std::move(onResponse),
                std::move(onFailure));
}

// Unlike the validate and logout calls, this one also sends the device id.
void OrvoWrapper::GetVonmirToken(const std::string& access_token, CallbackHttpResponse onResponse,
                                 CallbackFailure onFailure) {
  PostToGateway("/rpc/oauth2/vonmir_token.json", {{"access_token", {access_token}}, {"device_id", {DeviceId()}}},
                std::move(onResponse), std::move(onFailure));
}

void OrvoWrapper::GetVonmirAuthCode(const std::string& access_token, const std::string& corpid,
                                    CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  PostToGateway("/rpc/oauth2/vonmir_auth_code.json", {{"access_token", {access_token}}, {"corpid", {corpid}}},
                std::move(onResponse), std::move(onFailure));
}

// Asks the server to disable the token. Nothing is cleared locally, so the caller has to drop its
// own copy.
void OrvoWrapper::Logout(const std::string& access_token, CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  PostToGateway("/rpc/oauth2/disable_token.json", {{"access_token", {access_token}}}, std::move(onResponse),
                std::move(onFailure));
}

// Takes the same four fields as GetAccountAdmins below; the path alone decides which answer comes
// back.
void OrvoWrapper::ListRetrievePasswordWays(const std::string& account, const std::string& name,
                                           CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  PostToGateway("/rpc/account/listWaysToRetrievePassword",
                {{"account", {account}}, {"name", {name}}, {"deviceId", {DeviceId()}}, {"namespace", {kNamespace}}},
                std::move(onResponse), std::move(onFailure));
}

void OrvoWrapper::GetAccountAdmins(const std::string& account, const std::string& name, CallbackHttpResponse onResponse,
                                   CallbackFailure onFailure) {
  PostToGateway("/rpc/account/getAccountAdmins",
                {{"account", {account}}, {"name", {name}}, {"deviceId", {DeviceId()}}, {"namespace", {kNamespace}}},
                std::move(onResponse), std::move(onFailure));
}

// The type argument is passed through unchecked as phoneCodeType. SetAccountPassword later takes a
// code as its sms_valid_code argument.
void OrvoWrapper::SendSmsValidCode(const std::string& account, const std::string& type, CallbackHttpResponse onResponse,
                                   CallbackFailure onFailure) {
  PostToGateway(
      "/rpc/account/sendPhoneCode",
      {{"account", {account}}, {"phoneCodeType", {type}}, {"deviceId", {DeviceId()}}, {"namespace", {kNamespace}}},
      std::move(onResponse), std::move(onFailure));
}

// Identifies the user by account, without an access token. The new password comes before the old
// one here, the reverse of ChangeAccountPassword, and as both are strings the compiler will not
// notice a swap.
void OrvoWrapper::ForceChangePassword(const std::string& account, const std::string& new_password,
                                      const std::string& old_password, CallbackHttpResponse onResponse,
                                      CallbackFailure onFailure) {
  SendWithDigest(Server::kGateway, true, "/rpc/account/forceChangeAccountPassword",
                 {{"account", {account}},
                  {"newPassWord", {new_password}},
                  {"passwordHashType", {kHashType}},
                  {"deviceId", {DeviceId()}},
                  {"namespace", {kNamespace}}},
                 "oldPassWord", old_password, std::move(onResponse), std::move(onFailure));
}

// Form values are text, so needAreaCodePrefix is the word "true" and not a bool.
void OrvoWrapper::GetAccountSensitiveData(const std::string& account, const std::string& name,
                                          CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  PostToGateway("/rpc/account/getAccountSensitiveDataByAccount",
                {{"account", {account}},
                 {"name", {name}},
                 {"deviceId", {DeviceId()}},
                 {"namespace", {kNamespace}},
                 {"needAreaCodePrefix", {"true"}}},
                std::move(onResponse), std::move(onFailure));
}

// Takes an SMS code in place of the old password and sends it as phoneCode. VerifyMfaSmsCode names
// its field sms_code, so the two forms are not interchangeable.
void OrvoWrapper::SetAccountPassword(const std::string& account, const std::string& new_password,
                                     const std::string& sms_valid_code, CallbackHttpResponse onResponse,
                                     CallbackFailure onFailure) {
  PostToGateway("/rpc/account/setAccountPassword",
                {{"account", {account}},
                 {"phoneCode", {sms_valid_code}},
                 {"newPassWord", {new_password}},
                 {"deviceId", {DeviceId()}},
                 {"namespace", {kNamespace}}},
                std::move(onResponse), std::move(onFailure));
}

// Identifies the user by access token, with no account field, and takes the old password before
// the new one. As in ForceChangePassword, the old password is added by SendWithDigest under
// oldPassWord.
void OrvoWrapper::ChangeAccountPassword(const std::string& access_token, const std::string& old_password,
                                        const std::string& new_password, CallbackHttpResponse onResponse,
                                        CallbackFailure onFailure) {
  SendWithDigest(Server::kGateway, true, "/rpc/account/changeAccountPassword",
                 {{"access_token", {access_token}},
                  {"newPassWord", {new_password}},
                  {"passwordHashType", {kHashType}},
                  {"deviceId", {DeviceId()}},
                  {"namespace", {kNamespace}}},
                 "oldPassWord", old_password, std::move(onResponse), std::move(onFailure));
}

// The four MFA calls share access_token, mfa_ticket, deviceId and namespace. The caller passes the
// same ticket to each, and their order is not enforced here.
void OrvoWrapper::GetMfaAuthInfo(const std::string& access_token, const std::string& mfa_ticket,
                                 CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  PostToGateway("/rpc/oauth2/get_mfa_auth_info.json",
                {{"access_token", {access_token}},
                 {"mfa_ticket", {mfa_ticket}},
                 {"deviceId", {DeviceId()}},
                 {"namespace", {kNamespace}}},
                std::move(onResponse), std::move(onFailure));
}

void OrvoWrapper::SendMfaSmsCode(const std::string& access_token, const std::string& mfa_ticket,
                                 CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  PostToGateway("/rpc/oauth2/send_mfa_sms_code.json",
                {{"access_token", {access_token}},
                 {"mfa_ticket", {mfa_ticket}},
                 {"deviceId", {DeviceId()}},
                 {"namespace", {kNamespace}}},
                std::move(onResponse), std::move(onFailure));
}

// Adds sms_code to the common MFA fields. The result goes to the callback; no token request
// follows by itself.
void OrvoWrapper::VerifyMfaSmsCode(const std::string& access_token, const std::string& mfa_ticket,
                                   const std::string& sms_code, CallbackHttpResponse onResponse,
                                   CallbackFailure onFailure) {
  PostToGateway("/rpc/oauth2/verify_mfa_sms_code.json",
                {{"access_token", {access_token}},
                 {"mfa_ticket", {mfa_ticket}},
                 {"sms_code", {sms_code}},
                 {"deviceId", {DeviceId()}},
                 {"namespace", {kNamespace}}},
                std::move(onResponse), std::move(onFailure));
}

// A separate step from verifying the code: the caller makes it when it wants the token.
void OrvoWrapper::GetMfaAccessToken(const std::string& access_token, const std::string& mfa_ticket,
                                    CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  PostToGateway("/rpc/oauth2/get_mfa_access_token.json",
                {{"access_token", {access_token}},
                 {"mfa_ticket", {mfa_ticket}},
                 {"deviceId", {DeviceId()}},
                 {"namespace", {kNamespace}}},
                std::move(onResponse), std::move(onFailure));
}

// Starts the QR-code sign-in, so it takes no code; the caller needs the code from the answer for
// the next two calls.
void OrvoWrapper::GenerateQrcode(CallbackHttpResponse onResponse, CallbackFailure onFailure) {
  PostToGateway("/rpc/api/qrlogin/generate_qrcode.json",
                {{"app_name", {kClientId}}, {"device_type", {kDeviceType}}, {"device_id", {DeviceId()}}},
                std::move(onResponse), std::move(onFailure));
}

// Asks once per call. A caller waiting for the user to scan has to repeat it and decide when to
// stop.
void OrvoWrapper::CheckQrloginStatus(const std::string& qrCode, CallbackHttpResponse onResponse,
                                     CallbackFailure onFailure) {
  PostToGateway("/rpc/api/qrlogin/check_qrlogin_status.json",
                {{"app_name", {kClientId}},
                 {"device_type", {kDeviceType}},
                 {"device_id", {DeviceId()}},
                 {"qrlogin_code", {qrCode}}},
                std::move(onResponse), std::move(onFailure));
}

// Sends the same four fields as CheckQrloginStatus to another path, and does not check the status
// first.
void OrvoWrapper::GetQrloginAccessToken(const std::string& qrCode, CallbackHttpResponse onResponse,
                                        CallbackFailure onFailure) {
  PostToGateway("/rpc/api/qrlogin/get_qrlogin_access_token.json",
                {{"app_name", {kClientId}},
                 {"device_type", {kDeviceType}},
                 {"device_id", {DeviceId()}},
                 {"qrlogin_code", {qrCode}}},
                std::move(onResponse), std::move(onFailure));
}

}  // namespace biz
