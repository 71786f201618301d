/*
 * Sends the login server's requests through OrvoWrapper and turns each JSON reply into a typed
 * record or an error. A public method pairs a Fill function with its success callback in a
 * Deliver, and OnReply wraps that into a handler which reads the body under the endpoint's
 * ReplyRule. Failures come by two routes: a refused reply is logged and reported by Fail, while
 * the same failure callback also goes to OrvoWrapper directly. Login and Logout build handlers of
 * their own. No state is kept between calls, and callbacks run on whichever thread delivers the
 * outcome.
 */
#include "biz/login/orvo_login.h"

#include <utility>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/login/reply_redaction.h"
#include "biz/pvnet/gateway_protocol.h"
#include "biz/pvnet/orvo_wrapper.h"
#include "utility/json_helper.h"
#include "utility/json_parse.h"

namespace biz {

namespace {

using utility::JsonHelper;
using Deliver = std::function<void(const rapidjson::Value* payload)>;

// Reports a failed reply: one error line (the operation's text and the result), then the callback.
void Fail(const char* log_text, const ErrorResult& error, const OrvoLogin::FailureCallback& onFailure) {
  // The line is written before the callback is looked at, so a refused reply leaves a trace even
  // when the caller passed no failure callback.
  LOG(ERROR) << log_text << error.debugString();
  if (onFailure)
    onFailure(error);
}

// The reply handler of one request: reads the body under `rule` and hands the payload on, or fails.
CallbackHttpResponse OnReply(const char* log_text, ReplyRule rule, Deliver deliver,
                             OrvoLogin::FailureCallback onFailure) {
  // The handler runs after the requesting method may have returned, so it owns both callbacks by
  // value. Only the pointer `log_text` is captured, not its characters: pass a string literal or
  // other static text.
  return [log_text, rule, deliver = std::move(deliver), onFailure = std::move(onFailure)](HttpResponse& response) {
    ErrorResult error;
    // `payload` points into `document`, which dies with this call. A Deliver must therefore copy
    // what it needs and never keep the pointer.
    rapidjson::Document document;
    const rapidjson::Value* payload = nullptr;
    if (!ReadReply(response.body, rule, document, payload, error)) {
      Fail(log_text, error, onFailure);
      return;
    }
    // An accepted reply may still have no payload, in which case the pointer is null; each Deliver
    // has to cope with that.
    deliver(payload);
  };
}

// Fills a fresh record from the payload (when the reply has one) and passes it on.
template <typename Record, typename Fill>
Deliver DeliverRecord(std::function<void(const Record&)> onSuccess, Fill fill) {
  // Turns a record callback into the untyped Deliver that OnReply expects. `fill` is called with
  // exactly two arguments, the payload and the record, so a filler that needs more has to be
  // wrapped first.
  return [onSuccess = std::move(onSuccess), fill](const rapidjson::Value* payload) {
    Record record;
    // Without a payload the record goes out as constructed and the request still counts as a
    // success, so receivers must expect empty fields.
    if (payload)
      fill(*payload, record);
    if (onSuccess)
      onSuccess(record);
  };
}

// For requests whose answer is only the verdict: ReadReply has already accepted the reply by the
// time this runs, so the payload is ignored.
Deliver DeliverDone(OrvoLogin::DoneCallback onSuccess) {
  return [onSuccess = std::move(onSuccess)](const rapidjson::Value*) {
    if (onSuccess)
      onSuccess();
  };
}

// The flag starts as false and turns true only through the payload's "result". An accepted reply
// without that member is thus reported as success with false, not as a failure, and the caller has
// to look at the flag as well.
Deliver DeliverResultFlag(OrvoLogin::FlagCallback onSuccess) {
  return [onSuccess = std::move(onSuccess)](const rapidjson::Value* payload) {
    bool result = false;
    if (payload)
      JsonHelper::ParseBool(*payload, "result", result);
    if (onSuccess)
      onSuccess(result);
  };
}

// A text member converted to wide; empty when missing.
std::wstring WideMember(const rapidjson::Value& object, const char* key) {
  std::string text;
  JsonHelper::ParseString(object, key, text);
  return base::UTF8ToWide(text);
}

// One reply carries two token sets: the plain names belong to the login server, the "xv_" names to
// the IM engine. `with_ticket` decides whether "mfa_ticket" is read at all; a non-empty
// `mfaTicket` is what later makes the login service ask for the SMS step.
void FillLoginResult(const rapidjson::Value& from, stLoginResult& to, bool with_ticket) {
  JsonHelper::ParseString(from, "access_token", to.accessToken);
  JsonHelper::ParseString(from, "refresh_token", to.refreshToken);
  JsonHelper::ParseString(from, "token_type", to.tokenType);
  JsonHelper::ParseInt64(from, "expires_in", to.expiresIn);
  if (with_ticket)
    JsonHelper::ParseString(from, "mfa_ticket", to.mfaTicket);
  JsonHelper::ParseString(from, "xv_access_token", to.xvAccessToken);
  JsonHelper::ParseString(from, "xv_refresh_token", to.xvRefreshToken);
  JsonHelper::ParseInt64(from, "account_id", to.accountId);
  JsonHelper::ParseString(from, "xv_domain", to.xvDomain);
  JsonHelper::ParseString(from, "employee_code", to.employeeCode);
  JsonHelper::ParseString(from, "namespace", to.strNamespace);
  JsonHelper::ParseInt64(from, "realm_id", to.tenant_id);
}

// The two-argument form that DeliverRecord can call, ticket included; the password and the QR-code
// login share it.
void FillFullLoginResult(const rapidjson::Value& from, stLoginResult& to) {
  FillLoginResult(from, to, true);
}

// Reads the refreshed pair of the login server. It fills the same record type as FillImPair but
// from other keys, so swapping the two fillers would compile and yield the wrong tokens.
void FillLoginServerPair(const rapidjson::Value& from, stRefreshTokenResult& to) {
  JsonHelper::ParseString(from, "access_token", to.accessToken);
  JsonHelper::ParseString(from, "refresh_token", to.refreshToken);
  JsonHelper::ParseString(from, "token_type", to.tokenType);
  JsonHelper::ParseUint(from, "expires_in", to.expiresIn);
}

// The IM engine's pair travels in the same record as the login server's, with one twist:
// `tokenType` holds the "xv_domain" text here, not a token type. Code that receives the record
// must know which pair it asked for.
void FillImPair(const rapidjson::Value& from, stRefreshTokenResult& to) {
  JsonHelper::ParseString(from, "xv_access_token", to.accessToken);
  JsonHelper::ParseString(from, "xv_refresh_token", to.refreshToken);
  JsonHelper::ParseString(from, "xv_domain", to.tokenType);
  JsonHelper::ParseUint(from, "expires_in", to.expiresIn);
}

void FillMfaInfo(const rapidjson::Value& from, stMfaInfoResult& to) {
  JsonHelper::ParseString(from, "auth_type", to.authType);
  JsonHelper::ParseString(from, "area_code", to.areaCode);
  JsonHelper::ParseString(from, "phone", to.phone);
}

// The QR-code and account-data replies spell their keys in camel case, so the lifetime is
// "expiresIn" here and "expires_in" in the token replies.
void FillQrcode(const rapidjson::Value& from, GenerateQrcodeResult& to) {
  JsonHelper::ParseString(from, "qrloginCode", to.qrloginCode);
  JsonHelper::ParseString(from, "qrloginUrl", to.qrloginUrl);
  JsonHelper::ParseInt(from, "expiresIn", to.expiresIn);
}

// The status text is handed on uninterpreted; deciding what it means for the login is left to the
// receiver.
void FillQrloginStatus(const rapidjson::Value& from, CheckQrloginResult& to) {
  JsonHelper::ParseString(from, "status", to.status);
  JsonHelper::ParseString(from, "name", to.name);
  JsonHelper::ParseString(from, "avatar", to.avatar);
}

void FillAccountData(const rapidjson::Value& from, stAccountData& to) {
  to.areaCode = WideMember(from, "areaCode");
  to.mobile = WideMember(from, "mobile");
  JsonHelper::ParseInt(from, "activeLevel", to.activeLevel);
}

// A payload that is not an array leaves the list empty, which the caller sees as a success with no
// ways.
void FillRetrieveWays(const rapidjson::Value& from, std::vector<std::wstring>& to) {
  if (!from.IsArray())
    return;
  // Entries that are not strings are skipped and the rest keep their order: ["a", 7, "b"] gives
  // two entries, "a" and "b". The explicit length keeps text after an embedded zero character.
  for (const auto& item : from.GetArray())
    if (item.IsString())
      to.push_back(base::UTF8ToWide(std::string(item.GetString(), item.GetStringLength())));
}

void FillAdmins(const rapidjson::Value& from, std::vector<stAdminContent>& to) {
  if (!from.IsArray())
    return;
  // Only entries that are not objects are dropped. An object lacking "name" or "adminOrg" stays in
  // the list with empty text in that place, so the result may hold half-filled entries.
  for (const auto& item : from.GetArray()) {
    if (!item.IsObject())
      continue;
    to.push_back({WideMember(item, "name"), WideMember(item, "adminOrg")});
  }
}

// The log-out endpoint's own envelope: a top-level verdict with "errorCode" and "errorMsg", where a refusal
// by the gateway carries its code negated in "Code".
bool ReadLogoutReply(const std::string& body, ErrorResult& error) {
  rapidjson::Document document;
  // On a body that does not parse, `error` is left as the caller constructed it.
  if (utility::ParseJson(body, document) != utility::JsonParseResult::kOk)
    return false;
  int code = 0;
  std::string message;
  JsonHelper::ParseInt(document, "errorCode", code);
  JsonHelper::ParseString(document, "errorMsg", message);
  // Stored before the verdict is read, so that a reply without "success" still fails with the
  // server's own code and message.
  error.setResult(code, message);
  bool success = false;
  if (!JsonHelper::ParseBool(document, "success", success))
    return false;
  // A positive verdict counts only together with code 0. With "success" true and "errorCode" 5 the
  // log-out is reported as failed, with code 5 and the server error type.
  if (success) {
    if (code == 0)
      return true;
    error.setType(kErrorTypeServer);
    return false;
  }
  // Starts from "errorCode" so that there is a value to work with when the reply has no "Code".
  int negated = code;
  JsonHelper::ParseInt(document, "Code", negated);
  // setCode negates without overflowing on the most negative code a server can send.
  error.setResult(0, message, kErrorTypeGateway);
  // Must follow setResult, whose 0 would otherwise replace the code set here.
  error.setCode(negated);
  return false;
}

}  // namespace

OrvoLogin::OrvoLogin() = default;

OrvoLogin::~OrvoLogin() = default;

void OrvoLogin::Login(const std::string& account, const std::string& area_code, const std::string& phone,
                      const std::string& password, LoginCallback onSuccess, FailureCallback onFailure) {
  // Login builds its handler by hand, not with OnReply, because the body is logged before it is
  // read, whether the login succeeds or not.
  Deliver deliver = DeliverRecord<stLoginResult>(std::move(onSuccess), FillFullLoginResult);
  auto onReply = [deliver, onFailure](HttpResponse& response) {
    // The reply's credentials never reach the log.
    LOG(ERROR) << "-------------------------------\n" << RedactTokenFields(response.body);
    ErrorResult error;
    rapidjson::Document document;
    const rapidjson::Value* payload = nullptr;
    // As in OnReply, `payload` points into the local `document`, so delivery has to finish inside
    // this handler.
    if (!ReadReply(response.body, ReplyRule::kToken, document, payload, error)) {
      if (onFailure)
        Fail("Login failed. ", error, onFailure);
      return;
    }
    // A demand for the second factor is no error at this level: it arrives through the success
    // callback as a record whose `mfaTicket` is filled.
    deliver(payload);
  };
  // The handler captures copies and never `this`, so it does not depend on this OrvoLogin object
  // when the reply comes.
  OrvoWrapper().Login(account, area_code, phone, password, onReply, onFailure);
}

void OrvoLogin::RefreshOrvoToken(const std::string& refresh_token, TokenPairCallback onSuccess,
                                 FailureCallback onFailure) {
  // `onSuccess` can be moved because it is used once. `onFailure` is needed by two arguments of
  // the same call, whose evaluation order is not fixed, so it is copied in both places; moving it
  // in one could leave the other empty. The requests below follow the same pattern.
  OrvoWrapper().RefreshOrvoToken(
      refresh_token,
      OnReply("RefreshOrvoToken failed. ", ReplyRule::kToken,
              DeliverRecord<stRefreshTokenResult>(std::move(onSuccess), FillLoginServerPair), onFailure),
      onFailure);
}

void OrvoLogin::GetVonmirToken(const std::string& access_token, TokenPairCallback onSuccess,
                               FailureCallback onFailure) {
  // Takes the login server's access token and yields the IM engine's pair, hence FillImPair. The
  // reply is read under kCode, whereas the refresh above uses kToken, so the two calls are not
  // interchangeable in rule or filler.
  OrvoWrapper().GetVonmirToken(
      access_token,
      OnReply("GetVonmirToken failed. ", ReplyRule::kCode,
              DeliverRecord<stRefreshTokenResult>(std::move(onSuccess), FillImPair), onFailure),
      onFailure);
}

void OrvoLogin::GetMfaAuthInfo(const std::string& access_token, const std::string& mfa_ticket,
                               MfaInfoCallback onSuccess, FailureCallback onFailure) {
  OrvoWrapper().GetMfaAuthInfo(access_token, mfa_ticket,
                               OnReply("GetMfaAuthInfo failed. ", ReplyRule::kCode,
                                       DeliverRecord<stMfaInfoResult>(std::move(onSuccess), FillMfaInfo), onFailure),
                               onFailure);
}

void OrvoLogin::SendMfaSmsCode(const std::string& access_token, const std::string& mfa_ticket, FlagCallback onSuccess,
                               FailureCallback onFailure) {
  OrvoWrapper().SendMfaSmsCode(
      access_token, mfa_ticket,
      OnReply("SendMfaSmsCode failed. ", ReplyRule::kCode, DeliverResultFlag(std::move(onSuccess)), onFailure),
      onFailure);
}

void OrvoLogin::VerifyMfaSmsCode(const std::string& access_token, const std::string& mfa_ticket,
                                 const std::string& sms_code, FlagCallback onSuccess, FailureCallback onFailure) {
  // Success means only that the server answered acceptably; whether the code was accepted is in
  // the flag, which is false when "result" is missing.
  OrvoWrapper().VerifyMfaSmsCode(
      access_token, mfa_ticket, sms_code,
      OnReply("VerifyMfaSmsCode failed. ", ReplyRule::kCode, DeliverResultFlag(std::move(onSuccess)), onFailure),
      onFailure);
}

void OrvoLogin::GetMfaAccessToken(const std::string& access_token, const std::string& mfa_ticket,
                                  LoginCallback onSuccess, FailureCallback onFailure) {
  // Fixes `with_ticket` to false and so gives DeliverRecord the two-argument filler it calls.
  auto fill = [](const rapidjson::Value& from, stLoginResult& to) { FillLoginResult(from, to, false); };
  OrvoWrapper().GetMfaAccessToken(access_token, mfa_ticket,
                                  OnReply("GetMfaAccessToken failed. ", ReplyRule::kCode,
                                          DeliverRecord<stLoginResult>(std::move(onSuccess), fill), onFailure),
                                  onFailure);
}

void OrvoLogin::GenerateQrcode(QrcodeCallback onSuccess, FailureCallback onFailure) {
  // The three QR-code requests read their replies under kContent, unlike the kCode requests around
  // them.
  OrvoWrapper().GenerateQrcode(
      OnReply("GenerateQrcode failed. ", ReplyRule::kContent,
              DeliverRecord<GenerateQrcodeResult>(std::move(onSuccess), FillQrcode), onFailure),
      onFailure);
}

void OrvoLogin::CheckQrloginStatus(const std::string& qrCode, QrloginCallback onSuccess, FailureCallback onFailure) {
  // Built first as a handler of its own, so that the logging lambda below can wrap it and pass the
  // reply on.
  CallbackHttpResponse onReply =
      OnReply("CheckQrloginStatus failed. ", ReplyRule::kContent,
              DeliverRecord<CheckQrloginResult>(std::move(onSuccess), FillQrloginStatus), onFailure);
  OrvoWrapper().CheckQrloginStatus(
      qrCode,
      [onReply](HttpResponse& response) {
        // The body goes through RedactTokenFields before it is logged, as in Login. Keep that call
        // if the line changes, since this one is written for every reply to a status request.
        LOG(INFO) << "QrLogin resp " << RedactTokenFields(response.body);
        onReply(response);
      },
      onFailure);
}

void OrvoLogin::GetQrloginAccessToken(const std::string& qrCode, LoginCallback onSuccess, FailureCallback onFailure) {
  // Uses the full filler, ticket included, so a QR-code login can lead to the SMS step just as a
  // password login can.
  OrvoWrapper().GetQrloginAccessToken(
      qrCode,
      OnReply("GetQrloginAccessToken failed. ", ReplyRule::kContent,
              DeliverRecord<stLoginResult>(std::move(onSuccess), FillFullLoginResult), onFailure),
      onFailure);
}

void OrvoLogin::SendSmsValidCode(const std::string& account, const std::string& type, DoneCallback onSuccess,
                                 FailureCallback onFailure) {
  OrvoWrapper().SendSmsValidCode(
      account, type,
      OnReply("SendSmsValidCode failed. ", ReplyRule::kCode, DeliverDone(std::move(onSuccess)), onFailure), onFailure);
}

void OrvoLogin::ForceChangePassword(const std::string& account, const std::string& new_passwd,
                                    const std::string& old_passwd, DoneCallback onSuccess, FailureCallback onFailure) {
  OrvoWrapper().ForceChangePassword(
      account, new_passwd, old_passwd,
      OnReply("ForceChangePassword failed. ", ReplyRule::kCode, DeliverDone(std::move(onSuccess)), onFailure),
      onFailure);
}

void OrvoLogin::SetAccountPassword(const std::wstring& account, const std::wstring& newPassword,
                                   const std::wstring& smsValidCode, DoneCallback onSuccess,
                                   FailureCallback onFailure) {
  // Undoes the widening of the login service, since OrvoWrapper takes UTF-8. The reply's verdict
  // is the whole answer, so DeliverDone suffices.
  OrvoWrapper().SetAccountPassword(
      base::WideToUTF8(account), base::WideToUTF8(newPassword), base::WideToUTF8(smsValidCode),
      OnReply("SetAccountPassword failed. ", ReplyRule::kCode, DeliverDone(std::move(onSuccess)), onFailure),
      onFailure);
}

void OrvoLogin::ListRetrievePasswordWays(const std::string& account, const std::wstring& name,
                                         TextListCallback onSuccess, FailureCallback onFailure) {
  // The record here is the list itself: DeliverRecord starts with an empty vector and
  // FillRetrieveWays appends to it, so a reply without a payload reaches the caller as an empty
  // list.
  OrvoWrapper().ListRetrievePasswordWays(
      account, base::WideToUTF8(name),
      OnReply("ListRetrievePasswordWays failed. ", ReplyRule::kCode,
              DeliverRecord<std::vector<std::wstring>>(std::move(onSuccess), FillRetrieveWays), onFailure),
      onFailure);
}

void OrvoLogin::GetAccountAdmins(const std::string& account, const std::wstring& name, AdminsCallback onSuccess,
                                 FailureCallback onFailure) {
  OrvoWrapper().GetAccountAdmins(
      account, base::WideToUTF8(name),
      OnReply("GetAccountAdmins failed. ", ReplyRule::kCode,
              DeliverRecord<std::vector<stAdminContent>>(std::move(onSuccess), FillAdmins), onFailure),
      onFailure);
}

void OrvoLogin::GetAccountSensitiveData(const std::string& account, const std::wstring& name,
                                        AccountDataCallback onSuccess, FailureCallback onFailure) {
  OrvoWrapper().GetAccountSensitiveData(
      account, base::WideToUTF8(name),
      OnReply("GetAccountSensitiveData failed. ", ReplyRule::kCode,
              DeliverRecord<stAccountData>(std::move(onSuccess), FillAccountData), onFailure),
      onFailure);
}

void OrvoLogin::Logout(const std::wstring& token, DoneCallback onSuccess, FailureCallback onFailure) {
  // Log-out replies have an envelope of their own, so ReadLogoutReply stands in for OnReply and
  // its ReplyRule. Failures still go through Fail, which logs them and tolerates an empty
  // callback.
  OrvoWrapper().Logout(
      base::WideToUTF8(token),
      [onSuccess, onFailure](HttpResponse& response) {
        ErrorResult error;
        if (!ReadLogoutReply(response.body, error)) {
          Fail("Logout failed. ", error, onFailure);
          return;
        }
        if (onSuccess)
          onSuccess();
      },
      onFailure);
}

}  // namespace biz
