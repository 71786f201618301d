#ifndef UTILITY_MD5_HASH_H_
#define UTILITY_MD5_HASH_H_

#include <cstdint>
#include <string>

namespace utility {

// The client's own digest: the steps of RFC 1321 carried out in 64-bit words, so it differs from
// standard MD5 on every input. Database keys and device ids already stored derive from this exact
// variant; never swap in a standard MD5 routine.
class Md5Hash {
 public:
  Md5Hash();

  void Update(const unsigned char* input, unsigned long length);

  // bHex false: 32 lower-case hexadecimal digits; bHex true: the 16 raw bytes. Does not reset.
  std::string Final(bool bHex);

  static std::string GetMD5(const std::string& text, bool bHex);

 private:
  void Transform(const unsigned char block[64]);

  unsigned char m_lpszBuffer[64];
  uint64_t m_nCount[2];  // bits fed so far, low word first
  uint64_t m_lMD5[4];    // A, B, C, D; the upper halves carry from block to block
};

}  // namespace utility

#endif  // UTILITY_MD5_HASH_H_
