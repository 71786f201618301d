// The privacy policy and the service agreement of the local gateway: the pages the policy links of the shipped
// localisation table open ("https://{{gateway}}/policy/privacy.html" and ".../service.html").
#ifndef TOOLS_GATEWAY_POLICY_PAGES_H_
#define TOOLS_GATEWAY_POLICY_PAGES_H_

#include "tools/gateway/gateway_server.h"

namespace gateway {

inline constexpr char kPrivacyPagePath[] = "/policy/privacy.html";
inline constexpr char kServicePagePath[] = "/policy/service.html";

// Installs both pages on `server` as plain downloads (no gateway headers), in Chinese.
void ServePolicyPages(GatewayServer& server);

}  // namespace gateway

#endif  // TOOLS_GATEWAY_POLICY_PAGES_H_
