// The encrypted-message container as a chat partner sends it (in a message text) and as a fetched media file
// begins (the file header). Both readers must agree on the header length, and a header they accept must lie
// within the input.
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "biz/im/im_encrypt.h"

namespace {

// One file per fuzzing process, unlinked at once and read back through its descriptor, rewritten for every input:
// nothing is left behind however the process ends.
int ScratchFile() {
  static const int fd = [] {
    char name[] = "/tmp/fuzz_encrypt_container_XXXXXX";
    const int made = mkstemp(name);
    if (made >= 0)
      unlink(name);
    return made;
  }();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  biz::EncryptMessage from_text(1, "");
  std::string payload;
  biz::ZvcryptoError error;
  const bool read = from_text.Read(input, payload, error);
  if (read && (from_text.GetHeaderSize() < 0 || static_cast<size_t>(from_text.GetHeaderSize()) > size ||
               payload.size() != size - static_cast<size_t>(from_text.GetHeaderSize())))
    abort();
  from_text.GetExtention();

  const int fd = ScratchFile();
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    return 0;
  biz::EncryptMessage from_file(1, "");
  biz::ZvcryptoError file_error;
  const bool header = from_file.ReadFileHeader("/proc/self/fd/" + std::to_string(fd), file_error);
  if (header != read || (header && from_file.GetHeaderSize() != from_text.GetHeaderSize()))
    abort();
  return 0;
}
