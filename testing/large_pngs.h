// Real PNG files of many pixels in few bytes, written row by row through zlib so that no whole picture is ever
// held in memory: a 10000 x 10000 picture of two bands takes a few hundred KB on disk and decodes in full (its
// data is all there), at 8 or 16 bits a channel. For tests and benchmarks of what a decode costs.
#ifndef TESTING_LARGE_PNGS_H_
#define TESTING_LARGE_PNGS_H_

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "testing/png_chunks.h"

namespace large_pngs {

struct Rgba {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t alpha;
};

inline void WriteChunk(std::ofstream* file, const char* type, const std::string& data) {
  const std::string chunk = png_chunks::Chunk(type, data);
  file->write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}

// An RGBA PNG of `width` x `height` at `bits` (8 or 16) a channel at `path`: its upper half `top`, its lower half
// `bottom`. False when it could not be written.
inline bool WriteTwoBandPng(const std::string& path, uint32_t width, uint32_t height, int bits, Rgba top, Rgba bottom) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file)
    return false;
  file.write(png_chunks::kSignature, png_chunks::kSignatureSize);
  WriteChunk(&file, "IHDR", png_chunks::Header(width, height, bits, png_chunks::Colour::kRgba));

  const size_t bytes_per_channel = bits / 8;
  auto row_of = [&](Rgba colour) {
    std::vector<uint8_t> row(1 + size_t{width} * 4 * bytes_per_channel, 0);  // filter byte 0: none
    const uint8_t channels[4] = {colour.red, colour.green, colour.blue, colour.alpha};
    for (size_t x = 0; x < width; ++x)
      for (size_t c = 0; c < 4; ++c)
        for (size_t b = 0; b < bytes_per_channel; ++b)
          row[1 + (x * 4 + c) * bytes_per_channel + b] = channels[c];
    return row;
  };
  std::vector<uint8_t> rows[2] = {row_of(top), row_of(bottom)};

  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK)
    return false;
  std::vector<uint8_t> out(1 << 20);
  bool ok = true;
  for (uint32_t y = 0; y <= height && ok; ++y) {
    const bool last = y == height;
    std::vector<uint8_t>& row = rows[y < height / 2 ? 0 : 1];
    stream.next_in = last ? nullptr : row.data();
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      const int result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      ok = result != Z_STREAM_ERROR;
      const size_t produced = out.size() - stream.avail_out;
      if (produced > 0)
        WriteChunk(&file, "IDAT", std::string(reinterpret_cast<char*>(out.data()), produced));
    } while (ok && stream.avail_out == 0);
  }
  deflateEnd(&stream);
  WriteChunk(&file, "IEND", std::string());
  return ok && static_cast<bool>(file);
}

}  // namespace large_pngs

#endif  // TESTING_LARGE_PNGS_H_
