// The reply envelopes of the gateway and the login server, and the rules that decide success or failure.
//
// Gateway style (every gateway endpoint): {"success", "errorCode", "errorMsg", "content": {"success",
// "responseCode", "responseMessage", "data"}}. Token style (the login server's password token request and
// token refresh): a flat object with the tokens, or "error_code" with "error_description".
#ifndef BIZ_PVNET_GATEWAY_PROTOCOL_H_
#define BIZ_PVNET_GATEWAY_PROTOCOL_H_

#include <cstdint>
#include <string>

#include "biz/biz_others/error_result.h"
#include "rapidjson/document.h"

namespace biz {

enum GateWayErr : int32_t {
  kRefreshTokenInvalid = 1206,
  kAccessTokenInvalid = 1207,
};

// The top level of one gateway reply.
class GatewayProtocol {
 public:
  // False, with every field at its start value, when `text` is not one JSON document.
  bool Parse(const std::string& text);
  void Parse(const rapidjson::Value& value);

  bool isSuccess() const { return success_; }
  int32_t errCode() const { return errorCode_; }
  const std::wstring& errMsg() const { return errorMsg_; }
  // The token-bearing request queue renews the access token on 1207 and gives up on 1206.
  bool IsAccessTokenInvalid() const { return errorCode_ == kAccessTokenInvalid; }
  bool IsRefreshTokenInvalid() const { return errorCode_ == kRefreshTokenInvalid; }

 private:
  bool success_ = false;
  int32_t errorCode_ = 0;
  std::wstring errorMsg_;
};

// Both levels: true only when the gateway and the service report success (content "success" true and
// "responseCode" 0 or absent). Otherwise fills `error` with type 2 (gateway) or 3 (service).
class ContentErrorProtocol {
 public:
  static bool Parse(const rapidjson::Value& doc, ErrorResult& error);
};

// Token style: true when the reply carries no error code; always writes `error` (type 3).
bool ParseLoginError(const rapidjson::Value& doc, ErrorResult& error);

// How an endpoint's reply is judged:
//   kToken:        the login server's token endpoints (ParseLoginError);
//   kCode:         IM token, second factor, account calls: gateway success, "content" an object and its
//                  "responseCode" 0 (a missing one fails); the content's own "success" is not read;
//   kContent:      QR-login calls: gateway success and "content" an object;
//   kContentError: every other gateway endpoint (ContentErrorProtocol);
//   kMessageBox:   the message-box services: codes negated, any "content" member will do, its
//                  "responseCode" read as an integer only (getErrorCode); an unreadable body keeps the
//                  reasons;
//   kSucceededContent: the urgent-notice services: gateway success and "content" an object whose
//                  "success" is true; no code is read.
// The log-out call ("/rpc/oauth2/disable_token.json") is read by the login client's own rule.
enum class ReplyRule { kToken, kCode, kContent, kContentError, kMessageBox, kSucceededContent };

ReplyRule ReplyRuleForPath(const std::string& path);

// The message-box services' verdict: `err`'s code becomes the negated integer "responseCode" of the object
// "content" (0 when missing), its reasons the text "responseMessage" (empty when missing).
void getErrorCode(const rapidjson::Document& doc, ErrorResult& err);

// Reads `body` under `rule`. On success `payload` points into `document` at what the caller reads: the top
// level for the token style, "data" of the content for the gateway rules (null when the reply has none).
// On failure `error` holds the result prescribed for that rule. A body nested deeper than
// utility::kMaxJsonDepth is refused as not JSON, and its internal reason says so.
bool ReadReply(const std::string& body, ReplyRule rule, rapidjson::Document& document, const rapidjson::Value*& payload,
               ErrorResult& error);

}  // namespace biz

#endif  // BIZ_PVNET_GATEWAY_PROTOCOL_H_
