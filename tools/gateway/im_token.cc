#include "tools/gateway/im_token.h"

#include <fstream>

#include "tools/gateway/gateway_signature.h"

namespace gateway {

std::string SignedImToken(const std::string& key, const std::string& base, const std::string& uid) {
  if (key.empty())
    return base;
  const std::string signed_text = base + "." + uid;
  return signed_text + "." + ExpectedSignature(key, signed_text);
}

bool ImTokenValid(const std::string& key, const std::string& uid, const std::string& token) {
  if (key.empty() || uid.empty())
    return false;
  const size_t signature_at = token.rfind('.');
  if (signature_at == std::string::npos)
    return false;
  const std::string signed_text = token.substr(0, signature_at);
  const std::string suffix = "." + uid;
  if (signed_text.size() <= suffix.size() ||
      signed_text.compare(signed_text.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  return SignaturesEqual(ExpectedSignature(key, signed_text), token.substr(signature_at + 1));
}

std::string ReadKeyFile(const std::string& path) {
  std::ifstream in(path);
  std::string key;
  std::getline(in, key);
  return key;
}

}  // namespace gateway
