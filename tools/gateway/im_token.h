// The IM engine's access tokens when the gateway has an IM token key: the grant's token, the user id it was
// granted to, the time it ends and a signature over all three with the key, so that the IM server accepts only
// tokens the gateway issued, to the user they were issued to, while they last, without asking the gateway.
#ifndef TOOLS_GATEWAY_IM_TOKEN_H_
#define TOOLS_GATEWAY_IM_TOKEN_H_

#include <cstdint>
#include <string>

namespace gateway {

// How long an IM token lasts, as the token routes' "expires_in" says.
inline constexpr int64_t kImTokenLifetimeSeconds = 7200;

// Seconds since the epoch.
int64_t NowSeconds();

// "<base>.<uid>.<expires>.<signature>", `expires` in seconds since the epoch; `base` alone when `key` is empty.
// `base` holds no ".".
std::string SignedImToken(const std::string& key, const std::string& base, const std::string& uid, int64_t expires);
// One that lasts kImTokenLifetimeSeconds from now.
std::string SignedImToken(const std::string& key, const std::string& base, const std::string& uid);

// True when `token` was signed with `key` for `uid` and has not ended at `now`. Never true for an empty key.
bool ImTokenValid(const std::string& key, const std::string& uid, const std::string& token, int64_t now);
bool ImTokenValid(const std::string& key, const std::string& uid, const std::string& token);

// The first line of the file at `path`: how the gateway and the IM server get the key without it showing in
// a process list. Empty when the file cannot be read.
std::string ReadKeyFile(const std::string& path);

}  // namespace gateway

#endif  // TOOLS_GATEWAY_IM_TOKEN_H_
