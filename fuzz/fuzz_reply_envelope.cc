// The gateway's reply envelope under every rule, and the JSON helpers that read the payload.
#include <stdint.h>

#include <map>
#include <string>

#include "biz/pvnet/gateway_protocol.h"
#include "utility/json_helper.h"
#include "utility/json_parse.h"

namespace {

// Asks for each key as each of four types, so a member that is present meets readers that don't
// match it: a string "id" also goes through the integer and bool readers. The outputs carry over
// between keys, and nothing reads them back.
void ReadMembers(const rapidjson::Value& value) {
  std::string text;
  int number = 0;
  int64_t wide = 0;
  bool flag = false;
  for (const char* key : {"data", "content", "success", "errorCode", "responseCode", "id"}) {
    utility::JsonHelper::ParseString(value, key, text);
    utility::JsonHelper::ParseInt(value, key, number);
    utility::JsonHelper::ParseInt64(value, key, wide);
    utility::JsonHelper::ParseBool(value, key, flag);
  }
  // From here the value itself is converted, not a member of it.
  utility::JsonHelper::ParseStringValue(value, text, true);
  double real = 0;
  utility::JsonHelper::fromJson(value, &real);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const biz::ReplyRule rules[] = {biz::ReplyRule::kToken,      biz::ReplyRule::kCode,
                                  biz::ReplyRule::kContent,    biz::ReplyRule::kContentError,
                                  biz::ReplyRule::kMessageBox, biz::ReplyRule::kSucceededContent};
  // Document, payload and error are made anew for each rule, so nothing one rule leaves behind
  // reaches the next.
  for (biz::ReplyRule rule : rules) {
    rapidjson::Document document;
    const rapidjson::Value* payload = nullptr;
    biz::ErrorResult error;
    // Success alone is not enough to dereference the payload, which starts out null.
    if (biz::ReadReply(body, rule, document, payload, error) && payload)
      ReadMembers(*payload);
    // Runs after accepted and refused replies alike.
    error.debugString();
  }
  biz::GatewayProtocol envelope;
  envelope.Parse(body);
  utility::JsonHelper::StringKeyMapFromJson(body);
  rapidjson::Document document;
  // The root is read only after a successful parse.
  if (utility::ParseJson(body, document) == utility::JsonParseResult::kOk)
    ReadMembers(document);
  return 0;
}
