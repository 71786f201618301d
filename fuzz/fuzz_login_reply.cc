// Sign-in replies: the login server's token replies as the login client reads them, and the redaction of
// their credentials before they reach the log.
#include <stdint.h>

#include <cstdlib>
#include <string>

#include "biz/login/reply_redaction.h"
#include "biz/pvnet/gateway_protocol.h"
#include "biz/pvnet/log_redaction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const std::string redacted = biz::RedactTokenFields(body);
  // Masking never grows a text by more than the mask per member.
  if (redacted.size() > body.size() * 4 + 8)
    abort();
  biz::RedactTokenFields(redacted);
  biz::RedactUrl(body);
  biz::RedactForm(body);
  biz::RedactHeaderLine(body);
  for (biz::ReplyRule rule : {biz::ReplyRule::kToken, biz::ReplyRule::kCode, biz::ReplyRule::kContent}) {
    rapidjson::Document document;
    const rapidjson::Value* payload = nullptr;
    biz::ErrorResult error;
    biz::ReadReply(body, rule, document, payload, error);
  }
  return 0;
}
