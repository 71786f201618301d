// A gateway POST as a client sends it, with the gateway's headers but no signature, for tests of a GatewayServer
// started with an empty secret: the reply body parsed, or a null document when the request did not go through.
#ifndef TOOLS_GATEWAY_TESTS_UNSIGNED_GATEWAY_POST_H_
#define TOOLS_GATEWAY_TESTS_UNSIGNED_GATEWAY_POST_H_

#include <httplib.h>
#include <rapidjson/document.h>
#include <time.h>

#include <cctype>
#include <map>
#include <string>

namespace gateway_testing {

// Every byte but letters and digits escaped, which the gateway's strict form reading accepts.
inline std::string FormEncoded(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// `nonce` must differ from call to call: the gateway refuses a nonce it has seen.
inline rapidjson::Document UnsignedGatewayPost(int port, const std::string& ca_file, const std::string& api_key,
                                               const std::string& path, const std::map<std::string, std::string>& form,
                                               const std::string& language, int nonce) {
  std::string body;
  for (const auto& field : form)
    body += (body.empty() ? "" : "&") + FormEncoded(field.first) + "=" + FormEncoded(field.second);
  char stamp[40];
  const time_t now = time(nullptr);
  struct tm utc;
  strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%S.000+00:00", gmtime_r(&now, &utc));
  const httplib::Headers headers = {{"apiKey", api_key},
                                    {"X-Hmac-Auth-Version", "1.0"},
                                    {"X-Hmac-Auth-Timestamp", stamp},
                                    {"X-Hmac-Auth-Nonce", std::to_string(100000 + nonce)},
                                    {"clientDeviceType", "linux_x"},
                                    {"clientDeviceModel", "debian:amd64"},
                                    {"clientAppName", "vonmirgov"},
                                    {"clientChannelId", "200000"},
                                    {"clientAppVersion", "1.0.0.1"},
                                    {"Accept-Language", language}};
  httplib::SSLClient client("127.0.0.1", port);
  client.set_ca_cert_path(ca_file.c_str());
  client.enable_server_certificate_verification(true);
  rapidjson::Document doc;
  auto result = client.Post(path.c_str(), headers, body, "application/x-www-form-urlencoded");
  if (result)
    doc.Parse(result->body.c_str());
  return doc;
}

}  // namespace gateway_testing

#endif  // TOOLS_GATEWAY_TESTS_UNSIGNED_GATEWAY_POST_H_
