#include "picture_decoder/png_pixel_chunks.h"

#include <algorithm>
#include <iterator>

#include <QIODevice>

namespace picture_decoder {

namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1A\n";
constexpr int kSignatureSize = 8;
constexpr int kChunkHead = 8;
constexpr int kChecksum = 4;

// What the pixels need: the header, palette, transparency and data; an animation's control and frames; and the
// fixed-size colour chunks libpng applies to the samples.
bool PixelChunk(const QByteArray& type) {
  static const char* const kKept[] = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND", "acTL",
                                      "fcTL", "fdAT", "gAMA", "cHRM", "sRGB"};
  return std::any_of(std::begin(kKept), std::end(kKept), [&type](const char* kept) { return type == kept; });
}

uint32_t BigEndian32(const QByteArray& bytes, int at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

}  // namespace

QByteArray PngPixelChunks(QIODevice* device, int64_t most) {
  const int64_t size = device->size();
  if (size > most || !device->seek(0))
    return QByteArray();
  QByteArray kept = device->read(kSignatureSize);
  if (kept != QByteArray(kSignature, kSignatureSize))
    return QByteArray();
  int64_t at = kSignatureSize;
  while (at + kChunkHead <= size) {
    if (!device->seek(at))
      break;
    const QByteArray head = device->read(kChunkHead);
    if (head.size() != kChunkHead)
      break;
    const int64_t whole = kChunkHead + int64_t{BigEndian32(head, 0)} + kChecksum;
    const QByteArray type = head.mid(4, 4);
    if (PixelChunk(type)) {
      // A chunk cut short goes as it is: the reader fails on it as on the file.
      kept += head;
      kept += device->read(std::min(whole, size - at) - kChunkHead);
    }
    at += whole;
    if (type == "IEND")
      break;
  }
  device->seek(0);
  return kept;
}

}  // namespace picture_decoder
