// Picture files whose headers claim whatever sides a test asks for, made in memory from pictures of a few pixels
// (Qt writes the PNG and JPEG; the GIF and BMP are put together byte by byte): what a peer's picture claims must
// be bounded before the client decodes it.
#ifndef TESTING_CLAIMED_PICTURES_H_
#define TESTING_CLAIMED_PICTURES_H_

#include <cstdint>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include "testing/png_chunks.h"

namespace picture_testing {

inline void PutBigEndian32(QByteArray* bytes, int at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    (*bytes)[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

inline void PutLittleEndian(QByteArray* bytes, int at, uint32_t value, int count) {
  for (int i = 0; i < count; ++i)
    (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// A picture of `width` x `height` in `format` as Qt writes it: red above, blue below; a JPEG progressive if asked.
inline QByteArray Written(int width, int height, const char* format, bool progressive = false) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(Qt::red);
  for (int y = height / 2; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.setPixelColor(x, y, Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setProgressiveScanWrite(progressive);
  writer.write(picture);
  return bytes;
}

// An 8 x 8 PNG whose IHDR claims `width` x `height` (checksum mended, so the header reads): the data runs out.
inline QByteArray PngClaiming(uint32_t width, uint32_t height) {
  QByteArray png = Written(8, 8, "PNG");
  // Signature (8), chunk length (4), "IHDR" (4), then width and height; the checksum covers type and data.
  PutBigEndian32(&png, 16, width);
  PutBigEndian32(&png, 20, height);
  PutBigEndian32(&png, 29, png_chunks::Crc32(png.constData() + 12, 17));
  return png;
}

// A 16 x 16 JPEG whose frame header claims `width` x `height`: the decoder fills what the data lacks.
inline QByteArray JpegClaiming(int width, int height, bool progressive = false) {
  QByteArray jpeg = Written(16, 16, "JPG", progressive);
  const int frame = jpeg.indexOf(QByteArray(progressive ? "\xFF\xC2" : "\xFF\xC0", 2));
  if (frame < 0)
    return QByteArray();
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width);
  return jpeg;
}

// A GIF of one 1 x 1 frame at (`left`, `top`) on a logical screen of `width` x `height`.
inline QByteArray GifClaiming(int width, int height, int left = 0, int top = 0) {
  QByteArray gif("GIF89a\0\0\0\0\x80\0\0\0\0\0\xFF\xFF\xFF", 19);
  PutLittleEndian(&gif, 6, width, 2);
  PutLittleEndian(&gif, 8, height, 2);
  const int frame = gif.size();
  gif.append("\x2C\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3B", 16);
  PutLittleEndian(&gif, frame + 1, left, 2);
  PutLittleEndian(&gif, frame + 3, top, 2);
  return gif;
}

// A 24-bit BMP header claiming `width` x `height`, with one row of data.
inline QByteArray BmpClaiming(int width, int height) {
  QByteArray bmp(54 + 4, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutLittleEndian(&bmp, 2, bmp.size(), 4);
  PutLittleEndian(&bmp, 10, 54, 4);
  PutLittleEndian(&bmp, 14, 40, 4);
  PutLittleEndian(&bmp, 18, width, 4);
  PutLittleEndian(&bmp, 22, height, 4);
  PutLittleEndian(&bmp, 26, 1, 2);
  PutLittleEndian(&bmp, 28, 24, 2);
  return bmp;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace picture_testing

#endif  // TESTING_CLAIMED_PICTURES_H_
