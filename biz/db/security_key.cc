#include "biz/db/security_key.h"

#include <cpuid.h>

#include <chrono>

#include "utility/md5_hash.h"

std::string generatePassword() {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid_count(0, 0, eax, ebx, ecx, edx);
  return std::to_string(eax) + std::to_string(ebx) + std::to_string(ecx) + std::to_string(edx);
}

namespace security_key {

std::string GlobalDBKey() {
  return generatePassword();
}

std::string UserDBKey(const std::string& uid) {
  std::string key = uid.empty() ? std::string() : utility::Md5Hash::GetMD5(uid, false);
  return key + GlobalDBKey();
}

int64_t GetTimeStamp() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 1000000;
}

}  // namespace security_key
