#ifndef BIZ_BIZ_OTHERS_MEDIA_ID_STREAM_H_
#define BIZ_BIZ_OTHERS_MEDIA_ID_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace biz {

// A big-endian read cursor over a private copy of a version-1 record. Reads past the end give -1
// and leave the cursor at the end.
class MediaIdStream {
 public:
  MediaIdStream(const void* data, size_t size);
  MediaIdStream(const MediaIdStream&) = delete;
  MediaIdStream& operator=(const MediaIdStream&) = delete;

  int8_t ReadBytes();
  int16_t ReadShort();
  int32_t ReadInt32();
  int64_t ReadInt64();
  float ReadFloat();
  double ReadDouble();
  // The next `num_bytes` bytes, after which the cursor moves past them; null (cursor at the end) when
  // `num_bytes` is negative or fewer bytes are left.
  const uint8_t* GetReadPointerAndAdvance(int num_bytes);
  void Advance(size_t size);

  size_t remaining() const { return end_index_ - read_index_; }

 private:
  // Reads `bytes` big-endian bytes; false (cursor at the end) when fewer are left.
  bool ReadBigEndian(size_t bytes, uint64_t* value);

  std::unique_ptr<uint8_t[]> payload_;
  size_t read_index_ = 0;
  size_t end_index_ = 0;
};

}  // namespace biz

#endif  // BIZ_BIZ_OTHERS_MEDIA_ID_STREAM_H_
