// Reply bodies in the gateway's two envelope styles.
#ifndef TOOLS_GATEWAY_GATEWAY_ENVELOPE_H_
#define TOOLS_GATEWAY_GATEWAY_ENVELOPE_H_

#include <string>
#include <utility>
#include <vector>

namespace gateway {

// A JSON string literal (quotes included) of UTF-8 text.
std::string JsonString(const std::string& text);

// Gateway style, served: {"success":true,...,"content":{"success":true,"responseCode":0,...,"data":<data>}}.
// `data_json` is inserted as it stands.
std::string GatewayOk(const std::string& data_json = "{}");
// Gateway style, refused by the gateway itself: {"success":false,"errorCode":code,"errorMsg":message}.
std::string GatewayError(int error_code, const std::string& message);
// Gateway style, accepted by the gateway but refused by the service behind it.
std::string ServiceError(int response_code, const std::string& message);

// Token style (login server): a flat object of the given members, each value already JSON.
std::string TokenReply(const std::vector<std::pair<std::string, std::string>>& members);
std::string TokenError(int error_code, const std::string& description);

}  // namespace gateway

#endif  // TOOLS_GATEWAY_GATEWAY_ENVELOPE_H_
