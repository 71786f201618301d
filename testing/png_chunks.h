// The one PNG chunk writer of the tests' picture makers (testing/claimed_pictures.h, testing/crafted_pictures.h,
// testing/large_pngs.h): the signature, a header chunk's data, and a chunk with its checksum. Plain bytes, no
// library.
#ifndef TESTING_PNG_CHUNKS_H_
#define TESTING_PNG_CHUNKS_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace png_chunks {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
constexpr size_t kSignatureSize = sizeof(kSignature) - 1;

// PNG's colour types.
enum class Colour { kGrey = 0, kRgb = 2, kGreyAlpha = 4, kRgba = 6 };

// The CRC-32 that PNG chunks and zlib use.
inline uint32_t Crc32(const char* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint8_t>(data[i]);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void AppendBigEndian32(std::string* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<char>(value >> shift));
}

// The data of an IHDR chunk: deflate, adaptive filters, interlaced by passes (Adam7) if asked.
inline std::string Header(uint32_t width, uint32_t height, int bit_depth, Colour colour, bool interlaced = false) {
  std::string header;
  AppendBigEndian32(&header, width);
  AppendBigEndian32(&header, height);
  header.push_back(static_cast<char>(bit_depth));
  header.push_back(static_cast<char>(colour));
  header.append(2, '\0');
  header.push_back(interlaced ? '\1' : '\0');
  return header;
}

// A chunk: its data's length, its type, the data, then the checksum of type and data.
inline std::string Chunk(const char* type, const std::string& data) {
  std::string chunk;
  AppendBigEndian32(&chunk, static_cast<uint32_t>(data.size()));
  chunk.append(type, 4);
  chunk.append(data);
  AppendBigEndian32(&chunk, Crc32(chunk.data() + 4, chunk.size() - 4));
  return chunk;
}

}  // namespace png_chunks

#endif  // TESTING_PNG_CHUNKS_H_
