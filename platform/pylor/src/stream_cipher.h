// Data of any length under one work key, in authenticated chunks, so that files are handled in bounded memory
// and a cut or reordered file is refused, not half decrypted.
//
// Layout: "PYFS", version 1, chunk size exponent, 12-byte base nonce; then chunks of up to 2^exponent plain
// bytes, each sealed with its tag. Every chunk but the last is full; the last is shorter (empty when the data
// is a multiple of the chunk size) and is marked final in its associated data.
#ifndef PYLOR_SRC_STREAM_CIPHER_H_
#define PYLOR_SRC_STREAM_CIPHER_H_

#include <cstdint>
#include <functional>
#include <string>

#include "primitives.h"

namespace sorrin {
namespace internal {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills `buf` as far as the data goes: fewer than `n` bytes only at the end. -1 on a read error.
  virtual long Read(char* buf, size_t n) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const char* buf, size_t n) = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const unsigned char* data, size_t len) : data_(data), len_(len) {}
  long Read(char* buf, size_t n) override;

 private:
  const unsigned char* data_;
  size_t len_;
  size_t pos_ = 0;
};

class StringSink : public ByteSink {
 public:
  bool Write(const char* buf, size_t n) override {
    out.append(buf, n);
    return true;
  }
  Bytes out;
};

// Both answer a sorrin result code.
int EncryptStream(const Bytes& work_key, ByteSource* source, ByteSink* sink);
int DecryptStream(const Bytes& work_key, ByteSource* source, ByteSink* sink);

// File forms. The cipher data is written at byte `out_offset` of the destination after `prefix` (the bytes
// before the offset are kept, zero-filled when the destination is shorter) and read from byte `in_offset` of
// the source. A failed run leaves no partial output behind.
int EncryptFile(const std::string& in_path, const std::string& out_path, int64_t out_offset, const Bytes& prefix,
                const Bytes& work_key);
// `read_key` reads whatever precedes the cipher data (after the offset) and yields the work key; it answers a
// sorrin result code.
int DecryptFile(const std::string& in_path, int64_t in_offset, const std::string& out_path,
                const std::function<int(ByteSource* source, Bytes* work_key)>& read_key);

}  // namespace internal
}  // namespace sorrin

#endif  // PYLOR_SRC_STREAM_CIPHER_H_
