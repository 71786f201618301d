/*
 * Checks the address and checksum text of an update package by their form alone, without fetching
 * anything.
 */
#include "utility/package_url.h"

#include <cctype>

namespace utility {

namespace {

const char kScheme[] = "https://";
const size_t kMd5Digits = 32;

}  // namespace

bool IsPackageUrl(const std::string& url) {
  const std::string scheme = kScheme;
  if (url.size() <= scheme.size() || url.compare(0, scheme.size(), scheme) != 0)
    return false;
  const std::string rest = url.substr(scheme.size());
  const size_t host_end = rest.find('/');
  if (host_end == 0 || host_end == std::string::npos)
    return false;
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
      return false;
  }
  const std::string name = rest.substr(rest.rfind('/') + 1);
  if (name.empty() || name[0] == '.')
    return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
      return false;
  }
  return true;
}

bool IsPackageMd5(const std::string& md5) {
  if (md5.size() != kMd5Digits)
    return false;
  for (char c : md5) {
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}

}  // namespace utility
