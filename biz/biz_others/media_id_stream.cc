/*
 * Copies a byte buffer and reads big-endian fields from it, front to back. The integer readers
 * share one helper that builds a 64-bit value, which they then narrow; the floating-point readers
 * reinterpret the bits of an integer read. A short read moves the cursor to the end, so a later
 * read of one or more bytes fails too.
 */
#include "biz/biz_others/media_id_stream.h"

#include <cstring>

namespace biz {

MediaIdStream::MediaIdStream(const void* data, size_t size) {
  if (!data || size == 0)
    return;
  payload_.reset(new uint8_t[size]);
  memcpy(payload_.get(), data, size);
  end_index_ = size;
}

bool MediaIdStream::ReadBigEndian(size_t bytes, uint64_t* value) {
  if (remaining() < bytes) {
    read_index_ = end_index_;
    return false;
  }
  uint64_t v = 0;
  for (size_t i = 0; i < bytes; ++i)
    v = (v << 8) | payload_[read_index_ + i];
  read_index_ += bytes;
  *value = v;
  return true;
}

int8_t MediaIdStream::ReadBytes() {
  uint64_t v = 0;
  return ReadBigEndian(1, &v) ? static_cast<int8_t>(v) : -1;
}

int16_t MediaIdStream::ReadShort() {
  uint64_t v = 0;
  return ReadBigEndian(2, &v) ? static_cast<int16_t>(v) : -1;
}

int32_t MediaIdStream::ReadInt32() {
  uint64_t v = 0;
  return ReadBigEndian(4, &v) ? static_cast<int32_t>(v) : -1;
}

int64_t MediaIdStream::ReadInt64() {
  uint64_t v = 0;
  return ReadBigEndian(8, &v) ? static_cast<int64_t>(v) : -1;
}

float MediaIdStream::ReadFloat() {
  int32_t bits = ReadInt32();
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

double MediaIdStream::ReadDouble() {
  int64_t bits = ReadInt64();
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

const uint8_t* MediaIdStream::GetReadPointerAndAdvance(int num_bytes) {
  // A negative count is refused before the cast, which would turn it into a huge size_t.
  if (num_bytes < 0 || remaining() < static_cast<size_t>(num_bytes)) {
    read_index_ = end_index_;
    return nullptr;
  }
  const uint8_t* position = payload_.get() + read_index_;
  read_index_ += num_bytes;
  return position;
}

void MediaIdStream::Advance(size_t size) {
  // Comparing with remaining() first keeps read_index_ + size from wrapping around.
  read_index_ = remaining() < size ? end_index_ : read_index_ + size;
}

}  // namespace biz
