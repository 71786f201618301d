/*
 * Builds and checks the gateway's IM tokens. Both directions compute ExpectedSignature over the
 * same "base.uid.expires" text, so a change to that layout must be made in both. The checker takes
 * the token apart from the right, signature first and then expiry, and reads the fields only once
 * the signature matches.
 */
#include "tools/gateway/im_token.h"

#include <chrono>
#include <fstream>

#include "tools/gateway/gateway_signature.h"

namespace gateway {

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string SignedImToken(const std::string& key, const std::string& base, const std::string& uid, int64_t expires) {
  if (key.empty())
    return base;
  const std::string signed_text = base + "." + uid + "." + std::to_string(expires);
  return signed_text + "." + ExpectedSignature(key, signed_text);
}

std::string SignedImToken(const std::string& key, const std::string& base, const std::string& uid) {
  return SignedImToken(key, base, uid, NowSeconds() + kImTokenLifetimeSeconds);
}

bool ImTokenValid(const std::string& key, const std::string& uid, const std::string& token, int64_t now) {
  if (key.empty() || uid.empty())
    return false;
  const size_t signature_at = token.rfind('.');
  if (signature_at == std::string::npos || signature_at == 0)
    return false;
  const std::string signed_text = token.substr(0, signature_at);
  if (!SignaturesEqual(ExpectedSignature(key, signed_text), token.substr(signature_at + 1)))
    return false;
  // Signed by the gateway: the parts are as it wrote them.
  const size_t expires_at = signed_text.rfind('.');
  if (expires_at == std::string::npos)
    return false;
  const std::string head = signed_text.substr(0, expires_at);
  const std::string suffix = "." + uid;
  // The strict size test also refuses an empty base: for uid "7" the head "push.7" passes, but
  // ".7" does not.
  if (head.size() <= suffix.size() || head.compare(head.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string expires = signed_text.substr(expires_at + 1);
  // Eighteen digits always fit in 64 bits, so std::stoll below can neither overflow nor throw.
  if (expires.empty() || expires.size() > 18 || expires.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // The end itself is excluded: a token with expiry 1000 holds at 999 and is refused at 1000.
  return now < std::stoll(expires);
}

bool ImTokenValid(const std::string& key, const std::string& uid, const std::string& token) {
  return ImTokenValid(key, uid, token, NowSeconds());
}

std::string ReadKeyFile(const std::string& path) {
  std::ifstream in(path);
  std::string key;
  std::getline(in, key);
  return key;
}

}  // namespace gateway
