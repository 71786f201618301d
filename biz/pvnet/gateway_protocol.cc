/*
 * Turns a gateway reply body into either a payload pointer or a filled ErrorResult.
 * ReplyRuleForPath picks how a path's replies are judged, and ReadReply applies that rule. Token
 * replies carry their error fields at the root; the other rules first check the outer gateway
 * envelope and then, to differing degrees, the service's own verdict inside "content". The payload
 * is the whole document for token replies and the "data" member of "content" otherwise.
 */
#include "biz/pvnet/gateway_protocol.h"

#include "base/strings/utf_string_conversions.h"
#include "utility/json_helper.h"
#include "utility/json_members.h"
#include "utility/json_parse.h"

namespace biz {

namespace {

const char kContent[] = "content";
const char kData[] = "data";

// Only a too-deep document leaves a reason in error; any other parse failure is reported by the
// return value alone.
bool ParseDocument(const std::string& text, rapidjson::Document& document, ErrorResult* error = nullptr) {
  const utility::JsonParseResult result = utility::ParseJson(text, document);
  if (error && result == utility::JsonParseResult::kTooDeep)
    error->setInterReason(utility::JsonParseResultText(result));
  return result == utility::JsonParseResult::kOk;
}

const rapidjson::Value* ContentObject(const rapidjson::Value& doc) {
  return utility::JsonObjectMember(doc, kContent);
}

const rapidjson::Value* DataOf(const rapidjson::Value& content) {
  return utility::JsonMember(content, kData);
}

// The gateway's message is the wide reason only; the narrow reason stays what the reader started with.
void SetGatewayFailure(const GatewayProtocol& gateway, ErrorResult& error) {
  // Copied first, because setResult writes the reason again along with the code and type.
  const std::string narrow = error.reasonA();
  error.setResult(gateway.errCode(), narrow, kErrorTypeGateway);
  error.setWideReason(gateway.errMsg());
}

}  // namespace

// On false no field has been touched, so the object keeps the values it had before the call.
bool GatewayProtocol::Parse(const std::string& text) {
  rapidjson::Document document;
  if (!ParseDocument(text, document))
    return false;
  Parse(document);
  return true;
}

void GatewayProtocol::Parse(const rapidjson::Value& value) {
  utility::JsonHelper::ParseBool(value, "success", success_);
  utility::JsonHelper::ParseInt(value, "errorCode", errorCode_);
  std::string message;
  utility::JsonHelper::ParseString(value, "errorMsg", message);
  errorMsg_ = base::UTF8ToWide(message);
}

// Checks two layers in turn: the gateway's envelope, then the service's verdict in "content". A
// true return therefore guarantees that "content" was found, which ReadReply relies on.
bool ContentErrorProtocol::Parse(const rapidjson::Value& doc, ErrorResult& error) {
  GatewayProtocol gateway;
  gateway.Parse(doc);
  if (!gateway.isSuccess()) {
    SetGatewayFailure(gateway, error);
    return false;
  }
  const rapidjson::Value* content = ContentObject(doc);
  if (!content) {
    error.setType(kErrorTypeServer);
    return false;
  }
  bool success = false;
  // Starting at -1 makes a "responseCode" that is present but leaves code unset count as a
  // failure. When the key is absent, code becomes 0 and "success" alone decides.
  int32_t code = -1;
  std::string message;
  utility::JsonHelper::ParseBool(*content, "success", success);
  if (content->HasMember("responseCode"))
    utility::JsonHelper::ParseInt(*content, "responseCode", code);
  else
    code = 0;
  utility::JsonHelper::ParseString(*content, "responseMessage", message);
  // Stored before the verdict, so code and message reach the caller on success as well. Both
  // conditions must hold: code 0 with "success" false still fails.
  error.setResult(code, message);
  if (code != 0 || !success) {
    error.setType(kErrorTypeServer);
    return false;
  }
  return true;
}

// The code starts at 0, so a reply that sets no "error_code" passes. The error is overwritten in
// either case, with the server type even when the code is 0.
bool ParseLoginError(const rapidjson::Value& doc, ErrorResult& error) {
  int32_t code = 0;
  std::string description;
  utility::JsonHelper::ParseInt(doc, "error_code", code);
  utility::JsonHelper::ParseString(doc, "error_description", description);
  error.setResult(code, description, kErrorTypeServer);
  return code == 0;
}

ReplyRule ReplyRuleForPath(const std::string& path) {
  if (path == "/rpc/oauth2/access_token.json" || path == "/rpc/oauth2/refresh_token.json")
    return ReplyRule::kToken;
  // 17 is the length of the prefix, so this is a starts-with test; a shorter path simply compares
  // unequal. The 13 for "/rpc/account/" works the same way, and both must change with their text.
  if (path.compare(0, 17, "/rpc/api/qrlogin/") == 0)
    return ReplyRule::kContent;
  static const char* const kCodeRulePaths[] = {
      "/rpc/oauth2/vonmir_token.json",         "/rpc/oauth2/get_mfa_auth_info.json",
      "/rpc/oauth2/send_mfa_sms_code.json",    "/rpc/oauth2/verify_mfa_sms_code.json",
      "/rpc/oauth2/get_mfa_access_token.json",
  };
  for (const char* code_path : kCodeRulePaths)
    if (path == code_path)
      return ReplyRule::kCode;
  if (path.compare(0, 13, "/rpc/account/") == 0)
    return ReplyRule::kCode;
  // Fallback for paths not matched above. kMessageBox and kSucceededContent are never returned
  // here, so a caller wanting them must pass them to ReadReply itself.
  return ReplyRule::kContentError;
}

// Without a "content" object the code becomes 0 and the reason empty, which ReadReply takes as no
// service error. The error's type is left alone.
void getErrorCode(const rapidjson::Document& doc, ErrorResult& err) {
  int code = 0;
  std::string message;
  if (const rapidjson::Value* content = ContentObject(doc)) {
    utility::CopyJsonInt(*content, "responseCode", code);
    message = utility::JsonTextMember(*content, "responseMessage");
  }
  err.setCode(code);
  err.setReason(message);
}

// On success payload points into document, so the caller must keep document alive and unchanged
// while using it. Check payload for null even after a true return.
bool ReadReply(const std::string& body, ReplyRule rule, rapidjson::Document& document, const rapidjson::Value*& payload,
               ErrorResult& error) {
  payload = nullptr;
  if (!ParseDocument(body, document, &error)) {
    // The token style reports an unreadable body with the fresh result; the message box keeps the reasons.
    if (rule == ReplyRule::kMessageBox)
      error.setResult(-1, error.reasonA(), kErrorTypeJsonParse);
    else if (rule != ReplyRule::kToken)
      error.setResult(-1, "-1", kErrorTypeJsonParse);
    return false;
  }
  if (rule == ReplyRule::kToken) {
    if (!ParseLoginError(document, error))
      return false;
    payload = &document;
    return true;
  }
  if (rule == ReplyRule::kContentError) {
    if (!ContentErrorProtocol::Parse(document, error))
      return false;
    // ContentObject cannot return null here, since Parse returned true only after the same lookup
    // succeeded.
    payload = DataOf(*ContentObject(document));
    return true;
  }
  // The rules still left all need the gateway's own success before "content" is looked at.
  GatewayProtocol gateway;
  gateway.Parse(document);
  if (!gateway.isSuccess()) {
    SetGatewayFailure(gateway, error);
    if (rule == ReplyRule::kMessageBox)
      error.setCode(gateway.errCode());
    return false;
  }
  if (rule == ReplyRule::kMessageBox) {
    // Any "content" will do here; its service verdict is read as an integer only.
    if (!utility::JsonMember(document, kContent)) {
      error.setResult(-1, error.reasonA(), kErrorTypeServer);
      return false;
    }
    getErrorCode(document, error);
    if (error.code() != 0) {
      error.setType(kErrorTypeServer);
      return false;
    }
    // If "content" exists but ContentObject finds no object in it, the code stayed 0 above and the
    // reply succeeds with a null payload.
    const rapidjson::Value* content = ContentObject(document);
    payload = content ? DataOf(*content) : nullptr;
    return true;
  }
  const rapidjson::Value* content = ContentObject(document);
  if (!content) {
    error.setType(kErrorTypeServer);
    return false;
  }
  // Only "success" is tested under this rule, and "responseCode" is not read; kContent skips both.
  if (rule == ReplyRule::kSucceededContent && !utility::JsonMemberIsTrue(*content, "success")) {
    error.setType(kErrorTypeServer);
    return false;
  }
  if (rule == ReplyRule::kCode) {
    // Unlike ContentErrorProtocol, a missing "responseCode" is not turned into 0, so the -1 stands
    // and the reply fails. "success" plays no part in this rule.
    int32_t code = -1;
    std::string message;
    utility::JsonHelper::ParseInt(*content, "responseCode", code);
    utility::JsonHelper::ParseString(*content, "responseMessage", message);
    error.setResult(code, message);
    if (code != 0) {
      error.setType(kErrorTypeServer);
      return false;
    }
  }
  payload = DataOf(*content);
  return true;
}

}  // namespace biz
