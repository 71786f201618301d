/*
 * Fills two 64-bit halves with random bytes from the kernel, forces the version and variant bits
 * with masks, and prints the halves as hexadecimal groups.
 */
#include "base/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "base/strings/stringprintf.h"

namespace base {
namespace {

void RandBytes(void* output, size_t length) {
  unsigned char* out = static_cast<unsigned char*>(output);
  while (length > 0) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues until the buffer is full.
    ssize_t n = getrandom(out, length, 0);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      abort();  // the kernel's generator is always there on supported systems
    }
    out += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace

std::string GenerateGUID() {
  uint64_t bytes[2];
  RandBytes(bytes, sizeof(bytes));
  // Version 4 and the RFC 4122 variant.
  bytes[0] = (bytes[0] & 0xffffffffffff0fffULL) | 0x0000000000004000ULL;
  // The top two bits become binary 10, so the fourth group starts with 8, 9, a or b.
  bytes[1] = (bytes[1] & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;
  return StringPrintf("%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(bytes[0] >> 32),
                      static_cast<unsigned>((bytes[0] >> 16) & 0xffff), static_cast<unsigned>(bytes[0] & 0xffff),
                      static_cast<unsigned>(bytes[1] >> 48),
                      static_cast<unsigned long long>(bytes[1] & 0x0000ffffffffffffULL));
}

}  // namespace base
