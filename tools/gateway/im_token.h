// The IM engine's access tokens when the gateway has an IM token key: the grant's token, the user id it was
// granted to and a signature over both with the key, so that the IM server accepts only tokens the gateway
// issued, to the user they were issued to, without asking the gateway.
#ifndef TOOLS_GATEWAY_IM_TOKEN_H_
#define TOOLS_GATEWAY_IM_TOKEN_H_

#include <string>

namespace gateway {

// "<base>.<uid>.<signature>"; `base` alone when `key` is empty.
std::string SignedImToken(const std::string& key, const std::string& base, const std::string& uid);

// True when `token` was signed with `key` for `uid`. Never true for an empty key.
bool ImTokenValid(const std::string& key, const std::string& uid, const std::string& token);

// The first line of the file at `path`: how the gateway and the IM server get the key without it showing in
// a process list. Empty when the file cannot be read.
std::string ReadKeyFile(const std::string& path);

}  // namespace gateway

#endif  // TOOLS_GATEWAY_IM_TOKEN_H_
