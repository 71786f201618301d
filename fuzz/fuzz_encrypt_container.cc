// The encrypted-message container as a chat partner sends it (in a message text) and as a fetched media file
// begins (the file header). Both readers must agree on the header length, and a header they accept must lie
// within the input.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "biz/im/im_encrypt.h"

namespace {

// One file per fuzzing process, rewritten for every input.
const std::string& ScratchPath() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_encrypt_container_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0)
      close(fd);
    return std::string(name);
  }();
  return path;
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

  FILE* file = fopen(ScratchPath().c_str(), "wb");
  if (!file)
    return 0;
  fwrite(data, 1, size, file);
  fclose(file);
  biz::EncryptMessage from_file(1, "");
  biz::ZvcryptoError file_error;
  const bool header = from_file.ReadFileHeader(ScratchPath(), file_error);
  if (header != read || (header && from_file.GetHeaderSize() != from_text.GetHeaderSize()))
    abort();
  return 0;
}
