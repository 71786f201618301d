/*
 * Builds JSON reply bodies by joining strings. Plain text passes through JsonString, which adds
 * the quotes and escapes, while arguments that already hold JSON are inserted untouched, so a
 * caller must quote string values itself. GatewayOk and ServiceError share the outer success
 * fields and differ in the inner content object; the token replies are flat objects.
 */
#include "tools/gateway/gateway_envelope.h"

#include <cstdio>

namespace gateway {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          snprintf(escaped, sizeof(escaped), "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string GatewayOk(const std::string& data_json) {
  return "{\"success\":true,\"errorCode\":0,\"errorMsg\":\"\",\"content\":{\"success\":true,\"responseCode\":0,"
         "\"responseMessage\":\"\",\"data\":" +
         data_json + "}}";
}

std::string GatewayError(int error_code, const std::string& message) {
  return "{\"success\":false,\"errorCode\":" + std::to_string(error_code) + ",\"errorMsg\":" + JsonString(message) +
         "}";
}

std::string ServiceError(int response_code, const std::string& message) {
  return "{\"success\":true,\"errorCode\":0,\"errorMsg\":\"\",\"content\":{\"success\":false,\"responseCode\":" +
         std::to_string(response_code) + ",\"responseMessage\":" + JsonString(message) + "}}";
}

std::string TokenReply(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out = "{";
  for (const auto& member : members) {
    // A size above 1 means a member already follows the brace, so a comma is due.
    if (out.size() > 1)
      out += ",";
    out += JsonString(member.first) + ":" + member.second;
  }
  return out + "}";
}

std::string TokenError(int error_code, const std::string& description) {
  return TokenReply({{"error_code", std::to_string(error_code)}, {"error_description", JsonString(description)}});
}

}  // namespace gateway
