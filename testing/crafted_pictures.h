// Received pictures that cost far more to decode than their files weigh, put together byte by byte in memory in
// a few milliseconds (nothing large is stored but JPEGs behind 31 MB of markers or 32 MB of colour profile): PNGs of
// any sides and bit depth whose data really is there, at the best ratio deflate allows, and PNGs carrying text chunks
// that inflate to a gigabyte; GIFs of many full frames, LZW-coded; a GIF whose first frame follows a long comment; a
// JPEG whose markers mislead a careless walk to a cheap frame; a lossless WebP whose pixels take no bits; an icon
// holding another picture; an AVIF a short look takes for no picture; a JPEG whose profile a writer copies.
// `ReceivedPictures()` is the table of them every road of a received picture is tested and measured with.
#ifndef TESTING_CRAFTED_PICTURES_H_
#define TESTING_CRAFTED_PICTURES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QByteArray>
#include <QColorSpace>

#include "testing/claimed_pictures.h"
#include "testing/png_chunks.h"

namespace picture_testing {

// A string literal's bytes, its NULs among them, sized from the literal itself (without its closing NUL).
template <size_t N>
QByteArray LiteralBytes(const char (&literal)[N]) {
  return QByteArray(literal, static_cast<int>(N - 1));
}

// Bits packed from the lowest bit of each byte up, as deflate and GIF's LZW pack them.
class LowFirstBits {
 public:
  // The low `count` bits of `value`, lowest first.
  void Put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
      PutBit((value >> i) & 1u);
  }
  // A Huffman code, its highest bit first.
  void PutCode(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i)
      PutBit((code >> i) & 1u);
  }
  // `count` zero bits at once.
  void PutZeros(int64_t count) {
    while (count > 0 && used_ != 0) {
      PutBit(0);
      --count;
    }
    bytes_.append(static_cast<int>(count / 8), '\0');
    for (int64_t i = 0; i < count % 8; ++i)
      PutBit(0);
  }
  QByteArray Done() const { return bytes_; }

 private:
  void PutBit(uint32_t bit) {
    if (used_ == 0)
      bytes_.append('\0');
    if (bit)
      bytes_[bytes_.size() - 1] = static_cast<char>(bytes_[bytes_.size() - 1] | (1 << used_));
    used_ = (used_ + 1) % 8;
  }

  QByteArray bytes_;
  int used_ = 0;
};

// A zlib stream of `count` zero bytes in one dynamic Huffman block: a literal zero, then matches of 258 bytes at
// distance 1 of two bits each (1,032 bytes a byte, deflate's best), the rest as literals.
inline QByteArray ZlibOfZeros(int64_t count) {
  LowFirstBits bits;
  bits.Put(1, 1);   // the last block
  bits.Put(2, 2);   // dynamic Huffman codes
  bits.Put(29, 5);  // 286 literal and length codes
  bits.Put(0, 5);   // one distance code
  bits.Put(14, 4);  // 18 code length codes
  // Lengths of the code length codes in their fixed order 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2,
  // 14, 1: "repeat zero 11-138 times" (18) one bit, lengths 1 and 2 two bits each.
  const int kCodeLengthLengths[18] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};
  for (int length : kCodeLengthLengths)
    bits.Put(length, 3);
  // Canonical codes: 18 is "0", 1 is "10", 2 is "11".
  auto zeros = [&bits](int run) {
    bits.PutCode(0, 1);
    bits.Put(run - 11, 7);
  };
  // Literal 0 and end of block two bits, length 258 (code 285) one bit, then the one distance code one bit.
  bits.PutCode(3, 2);
  zeros(138);
  zeros(117);
  bits.PutCode(3, 2);
  zeros(28);
  bits.PutCode(2, 2);
  bits.PutCode(2, 2);
  // Canonical codes: 285 is "0", literal 0 is "10", end of block "11"; distance 1 is "0".
  const int64_t matches = count > 0 ? (count - 1) / 258 : 0;
  const int64_t literals = count > 0 ? 1 + (count - 1) % 258 : 0;
  if (count > 0)
    bits.PutCode(2, 2);
  bits.PutZeros(2 * matches);
  for (int64_t i = 1; i < literals; ++i)
    bits.PutCode(2, 2);
  bits.PutCode(3, 2);
  QByteArray stream("\x78\x01", 2);
  stream += bits.Done();
  QByteArray adler(4, '\0');
  PutBigEndian32(&adler, 0, static_cast<uint32_t>(count % 65521) << 16 | 1u);
  return stream + adler;
}

inline QByteArray PngChunk(const char* type, const QByteArray& data) {
  return QByteArray::fromStdString(png_chunks::Chunk(type, data.toStdString()));
}

using PngColour = png_chunks::Colour;

// A whole PNG of `width` x `height` at `bit_depth` bits a channel, every pixel zero (black, or transparent);
// interlaced by passes if asked, each pass its own smaller picture of rows.
inline QByteArray PngOfZeros(int width, int height, int bit_depth, PngColour colour, bool interlaced = false) {
  const int channels = colour == PngColour::kGrey        ? 1
                       : colour == PngColour::kGreyAlpha ? 2
                       : colour == PngColour::kRgb       ? 3
                                                         : 4;
  const QByteArray header = QByteArray::fromStdString(
      png_chunks::Header(static_cast<uint32_t>(width), static_cast<uint32_t>(height), bit_depth, colour, interlaced));
  // Each row is its filter byte, then its samples.
  const auto rows = [&](int64_t columns, int64_t count) {
    return columns > 0 && count > 0 ? count * (1 + (columns * channels * bit_depth + 7) / 8) : 0;
  };
  int64_t data = rows(width, height);
  if (interlaced) {
    // Adam7: where each pass starts and how far apart its pixels lie.
    const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    data = 0;
    for (const auto& pass : kPasses)
      data += rows((width - pass[0] + pass[2] - 1) / pass[2], (height - pass[1] + pass[3] - 1) / pass[3]);
  }
  return QByteArray(png_chunks::kSignature, png_chunks::kSignatureSize) + PngChunk("IHDR", header) +
         PngChunk("IDAT", ZlibOfZeros(data)) + PngChunk("IEND", QByteArray());
}

// `png` with `chunks` put before its image data.
inline QByteArray BeforePngData(const QByteArray& png, const QByteArray& chunks) {
  const int data = png.indexOf("IDAT") - 4;
  return png.left(data) + chunks + png.mid(data);
}

// What makes a PNG of `width` x `height` an animation of `frames` frames, played for ever, its default picture the
// first of them at a tenth of a second: the animation control and the first frame's control. The other frames need
// not be there for a reader that counts them.
inline QByteArray PngAnimationChunks(int width, int height, uint32_t frames) {
  QByteArray animation(8, '\0');
  PutBigEndian32(&animation, 0, frames);
  QByteArray first(26, '\0');  // sequence 0 at (0, 0)
  PutBigEndian32(&first, 4, static_cast<uint32_t>(width));
  PutBigEndian32(&first, 8, static_cast<uint32_t>(height));
  first[21] = 1;
  first[23] = 10;
  return PngChunk("acTL", animation) + PngChunk("fcTL", first);
}

// GIF's LZW data of `count` pixels of colour `index` (of four), in sub-blocks: each code stands for a run one
// longer than the code before, up to the longest the code table holds, then the table starts again.
inline QByteArray GifRunOfOneColour(int64_t count, int index) {
  constexpr int kMinCodeSize = 2;
  constexpr int kClear = 1 << kMinCodeSize;
  constexpr int kEnd = kClear + 1;
  constexpr int kTableSize = 4096;
  LowFirstBits bits;
  int width = kMinCodeSize + 1;
  int emitted = 0;  // codes since the last clear
  auto put = [&](int code) {
    bits.Put(static_cast<uint32_t>(code), width);
    ++emitted;
    // The decoder's next free code; it widens its codes once that needs another bit.
    const int next = std::min(kEnd + emitted, kTableSize);
    if (next >= (1 << width) && width < 12)
      ++width;
  };
  auto clear = [&] {
    bits.Put(kClear, width);
    width = kMinCodeSize + 1;
    emitted = 0;
  };
  clear();
  for (int64_t run = 1; count > 0; ++run) {
    if (kEnd + run - 1 >= kTableSize - 1) {
      clear();
      run = 1;
    }
    const int64_t length = std::min(run, count);
    put(length == 1 ? index : static_cast<int>(kEnd + length - 1));
    count -= length;
  }
  bits.Put(kEnd, width);
  const QByteArray data = bits.Done();
  QByteArray blocks(1, static_cast<char>(kMinCodeSize));
  for (int at = 0; at < data.size(); at += 255) {
    const QByteArray block = data.mid(at, 255);
    blocks += static_cast<char>(block.size());
    blocks += block;
  }
  return blocks + QByteArray(1, '\0');
}

// How a GIF's frame leaves the screen for the next: kept in place, or what it covered put back (the decoder keeps
// a copy of that while the frame shows).
enum class GifDisposal { kKeep = 1, kRestorePrevious = 3 };

// An animated GIF of `frames` frames, each covering the whole `width` x `height` screen in one colour, shown
// `delay_cs` hundredths of a second each, looping; a comment of `comment_bytes` bytes before the first frame.
inline QByteArray GifOfFrames(int width, int height, int frames, int comment_bytes = 0, int delay_cs = 10,
                              GifDisposal disposal = GifDisposal::kKeep) {
  QByteArray gif("GIF89a\0\0\0\0\x81\0\0", 13);
  PutLittleEndian(&gif, 6, static_cast<uint32_t>(width), 2);
  PutLittleEndian(&gif, 8, static_cast<uint32_t>(height), 2);
  gif.append("\xFF\xFF\xFF\xFF\0\0\0\xFF\0\0\0\xFF", 12);  // white, red, green, blue
  gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\0\0\0", 19);
  if (comment_bytes > 0) {
    gif.append("\x21\xFE", 2);
    for (int left = comment_bytes; left > 0; left -= 255) {
      const int block = std::min(left, 255);
      gif += static_cast<char>(block);
      gif += QByteArray(block, 'c');
    }
    gif += '\0';
  }
  // The frames differ only in their colour: each of the three is coded once.
  QByteArray coded[3];
  for (int colour = 0; colour < std::min(frames, 3); ++colour) {
    QByteArray control("\x21\xF9\x04\0\0\0\0\0", 8);
    control[3] = static_cast<char>(static_cast<int>(disposal) << 2);
    PutLittleEndian(&control, 4, static_cast<uint32_t>(delay_cs), 2);
    QByteArray descriptor("\x2C\0\0\0\0\0\0\0\0\0", 10);
    PutLittleEndian(&descriptor, 5, static_cast<uint32_t>(width), 2);
    PutLittleEndian(&descriptor, 7, static_cast<uint32_t>(height), 2);
    coded[colour] = control + descriptor + GifRunOfOneColour(int64_t{width} * height, 1 + colour);
  }
  gif.reserve(gif.size() + int64_t{frames} * coded[0].size() + 1);
  for (int frame = 0; frame < frames; ++frame)
    gif += coded[frame % 3];
  return gif + QByteArray(1, '\x3B');
}

// An icon file of one entry holding `picture` (a PNG, as icons of 256 pixels and more hold theirs).
inline QByteArray IconHolding(const QByteArray& picture) {
  QByteArray icon("\0\0\x01\0\x01\0", 6);
  QByteArray entry(16, '\0');
  PutLittleEndian(&entry, 4, 1, 2);   // planes
  PutLittleEndian(&entry, 6, 32, 2);  // bits a pixel
  PutLittleEndian(&entry, 8, static_cast<uint32_t>(picture.size()), 4);
  PutLittleEndian(&entry, 12, 22, 4);  // where the picture starts
  return icon + entry + picture;
}

// A progressive JPEG claiming `width` x `height` behind a marker that stands alone without a length (`standalone`:
// 0x01, or a restart 0xD0-0xD7), its frame followed by a comment of 64 KB. Where a walk that read the frame's
// marker as that marker's length would land, the comment hides a baseline frame of one component and its scan.
inline QByteArray JpegBehindStandaloneMarker(int width, int height, char standalone = '\x01') {
  const QByteArray jpeg = JpegClaiming(width, height, true);
  const int frame = jpeg.indexOf(QByteArray("\xFF\xC2", 2));
  const int frame_end =
      frame + 2 + (static_cast<uint8_t>(jpeg[frame + 2]) << 8 | static_cast<uint8_t>(jpeg[frame + 3]));
  const QByteArray head = QByteArray("\xFF\xD8\xFF", 3) + standalone + jpeg.mid(frame, frame_end - frame);
  constexpr int kLongestSegment = 0xFFFF;
  const QByteArray fake("\xFF\xC0\0\x0B\x08\0\x10\0\x10\x01\x01\x11\0\xFF\xDA\0\x08\x01\x01\0\0\x3F\0", 23);
  const int landing = 4 + 0xFFC2;
  QByteArray comment("\xFF\xFE\xFF\xFF", 4);
  comment += QByteArray(kLongestSegment - 2, 'c');
  comment.replace(landing - head.size(), fake.size(), fake);
  // The tables before the frame, then those after it with the scan.
  return head + comment + jpeg.mid(2, frame - 2) + jpeg.mid(frame_end);
}

// A progressive JPEG claiming `width` x `height` whose last scan is repeated until it has `scans` scans: each scan
// walks every block of the picture however little data it holds.
inline QByteArray JpegOfScans(int width, int height, int scans) {
  const QByteArray jpeg = JpegClaiming(width, height, true);
  const int last_scan = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
  const int end = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
  if (last_scan < 0 || end < last_scan)
    return QByteArray();
  int written = jpeg.count(QByteArray("\xFF\xDA", 2));
  const QByteArray scan = jpeg.mid(last_scan, end - last_scan);
  QByteArray repeated;
  repeated.reserve(int64_t{scan.size()} * std::max(0, scans - written));
  for (; written < scans; ++written)
    repeated += scan;
  return jpeg.left(end) + repeated + jpeg.mid(end);
}

// A PNG of `width` x `height` carrying `count` compressed text chunks of `kind` ("zTXt" or "iTXt") before or after
// its image data, each inflating to `inflated` bytes of zeros: a page's or a reader's PNG decoder inflates them all.
inline QByteArray PngWithCompressedTexts(int width, int height, const char* kind, int count, int64_t inflated,
                                         bool after_data) {
  const QByteArray png = PngOfZeros(width, height, 8, PngColour::kRgba);
  // zTXt: keyword, its end, the method; iTXt: keyword, its end, compressed, the method, no language, no
  // translated keyword.
  const QByteArray head =
      QByteArray(kind) == "zTXt" ? QByteArray("Comment\0\0", 9) : QByteArray("Comment\0\x01\0\0\0", 12);
  const QByteArray chunk = PngChunk(kind, head + ZlibOfZeros(inflated));
  QByteArray chunks;
  chunks.reserve(chunk.size() * count);
  for (int i = 0; i < count; ++i)
    chunks += chunk;
  if (!after_data)
    return BeforePngData(png, chunks);
  const int end = png.size() - 12;  // IEND
  return png.left(end) + chunks + png.mid(end);
}

// A lossless WebP of `width` x `height` in one colour: each of its five prefix codes a single symbol, so that every
// pixel takes no bits at all, and the decoder still makes every pixel.
inline QByteArray LosslessWebpOfOneColour(int width, int height) {
  LowFirstBits bits;
  bits.Put(0x2F, 8);  // the signature
  bits.Put(static_cast<uint32_t>(width - 1), 14);
  bits.Put(static_cast<uint32_t>(height - 1), 14);
  bits.Put(0, 1);  // no alpha
  bits.Put(0, 3);  // version
  bits.Put(0, 1);  // no transform
  bits.Put(0, 1);  // no colour cache
  bits.Put(0, 1);  // no meta prefix codes
  // Green, red, blue, alpha and distance: a simple code of one 8-bit symbol each.
  for (uint32_t symbol : {160u, 60u, 90u, 255u, 0u}) {
    bits.Put(1, 1);
    bits.Put(0, 1);
    bits.Put(1, 1);
    bits.Put(symbol, 8);
  }
  QByteArray data = bits.Done();
  if (data.size() % 2)
    data += '\0';
  QByteArray chunk("VP8L\0\0\0\0", 8);
  PutLittleEndian(&chunk, 4, static_cast<uint32_t>(bits.Done().size()), 4);
  QByteArray riff("RIFF\0\0\0\0WEBP", 12);
  PutLittleEndian(&riff, 4, static_cast<uint32_t>(4 + chunk.size() + data.size()), 4);
  return riff + chunk + data;
}

// A baseline JPEG of 64 x 64 behind comments and application segments of `bytes` in all: a walk of its markers, or a
// decoder that keeps them, goes through every one.
inline QByteArray JpegBehindMarkers(int64_t bytes) {
  const QByteArray jpeg = Written(64, 64, "JPG");
  constexpr int kLongestSegment = 0xFFFF;
  QByteArray segment("\xFF\xE9\xFF\xFF", 4);  // APP9
  segment += QByteArray(kLongestSegment - 2, 'm');
  QByteArray marked = jpeg.left(2);
  marked.reserve(static_cast<int>(bytes + jpeg.size() + segment.size()));
  for (int64_t written = 0; written < bytes; written += segment.size())
    marked += segment;
  return marked + jpeg.mid(2);
}

// A baseline JPEG of 64 x 64 carrying a colour profile of `bytes` (a real one, padded, its size field telling the
// whole) in application segments: a writer that keeps the picture's profile writes it again into every copy.
inline QByteArray JpegWithColourProfile(int64_t bytes) {
  QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
  profile.append(static_cast<int>(std::max<int64_t>(0, bytes - profile.size())), '\0');
  PutBigEndian32(&profile, 0, static_cast<uint32_t>(profile.size()));
  const QByteArray jpeg = Written(64, 64, "JPG");
  constexpr int kMostInSegment = 0xFFFF - 2 - 14;  // past the length, the name, the number and the count
  QByteArray marked = jpeg.left(2);
  marked.reserve(static_cast<int>(profile.size() + profile.size() / kMostInSegment * 18 + jpeg.size() + 18));
  for (int at = 0, number = 1; at < profile.size(); at += kMostInSegment, ++number) {
    const QByteArray part = profile.mid(at, kMostInSegment);
    QByteArray segment("\xFF\xE2\0\0ICC_PROFILE\0\0\0", 18);
    segment[2] = static_cast<char>((part.size() + 16) >> 8);
    segment[3] = static_cast<char>((part.size() + 16) & 0xFF);
    segment[16] = static_cast<char>(number & 0xFF);
    segment[17] = static_cast<char>((profile.size() + kMostInSegment - 1) / kMostInSegment & 0xFF);
    marked += segment + part;
  }
  return marked + jpeg.mid(2);
}

// An ISO media file whose type box names the AVIF brand only past its 32nd byte, a small one-picture AVIF's boxes
// after it: a look at its first 32 bytes takes it for no picture.
inline QByteArray AvifOfLateBrand() {
  const QByteArray brands = LiteralBytes("mif1\0\0\0\0mif1miafMA1Bmif1msf1iso8avif");
  QByteArray box(4, '\0');
  PutBigEndian32(&box, 0, static_cast<uint32_t>(8 + brands.size()));
  // The 32 bytes its size field tells.
  const QByteArray meta = LiteralBytes("\0\0\0\x20metahdlr\0\0\0\0\0\0\0\0pict\0\0\0\0\0\0\0\0");
  return box + "ftyp" + brands + meta + QByteArray(4096, '\x11');
}

struct ReceivedPicture {
  std::string name;
  QByteArray bytes;
  // Whether what decoding it costs is what the reader counts from its header and blocks; else (text that inflates
  // to a gigabyte) the decoder process bounds it, which hands the reader the pixels' chunks alone.
  bool counted_by_the_reader = true;
};

// What a road may take to show any of them, measured as the UI benchmark measures (testing/peak_memory.h,
// testing/ui_stall.h): far above a healthy run (under 300 MB and 100 ms), far below a whole decode of these
// pictures (a gigabyte and more) or a decode on the UI thread (seconds).
constexpr double kMostGrowthMb = 600;
// What a picture decoder holds at its peak, whatever it is given: above what the costliest of these takes (under
// 120 MB), far below what text or a lossless picture took before their bounds (400-930 MB).
constexpr double kMostDecoderMb = 300;
constexpr double kLongestStallMs = 1000;

// The pictures a peer can send that each cost a bounded reader the most: at the pixel budget in 16 and 8 bits,
// headers claiming sides their data cannot fill, many frames (a GIF's, an animated PNG's), a frame where the lead
// does not reach, a frame hidden from a walk of the markers, a format inside another; the decoders' work past their
// memory (a GIF of many tiny frames at two sizes, a small animated PNG of many frames, a JPEG of many scans) and the
// copies a decoder makes (a GIF's frame that restores what it covered, an interlaced PNG). Plus an ordinary photo-sized
// picture that every road shows.
inline std::vector<ReceivedPicture> ReceivedPictures() {
  return {
      {"16-bit RGBA PNG of 10000 x 10000", PngOfZeros(10000, 10000, 16, PngColour::kRgba)},
      {"16-bit grey PNG of 10000 x 10000", PngOfZeros(10000, 10000, 16, PngColour::kGrey)},
      {"8-bit RGBA PNG of 10000 x 10000", PngOfZeros(10000, 10000, 8, PngColour::kRgba)},
      {"8-bit RGB PNG of 2000 x 1500", PngOfZeros(2000, 1500, 8, PngColour::kRgb)},
      {"progressive JPEG of 640 x 480", Written(640, 480, "JPG", true)},
      {"progressive JPEG claiming 5000 x 5000", JpegClaiming(5000, 5000, true)},
      {"JPEG claiming 10000 x 10000", JpegClaiming(10000, 10000)},
      {"JPEG claiming 20000 x 20000", JpegClaiming(20000, 20000)},
      {"JPEG claiming 65000 x 65000", JpegClaiming(65000, 65000)},
      {"progressive JPEG of 20000 x 20000 behind a marker without a length", JpegBehindStandaloneMarker(20000, 20000)},
      {"animated PNG of 2000 x 2000 claiming 5000 frames",
       BeforePngData(PngOfZeros(2000, 2000, 8, PngColour::kRgba), PngAnimationChunks(2000, 2000, 5000))},
      {"PNG claiming 20000 x 20000", PngClaiming(20000, 20000)},
      {"PNG claiming 65000 x 65000", PngClaiming(65000, 65000)},
      {"GIF of 20 frames of 5700 x 5700", GifOfFrames(5700, 5700, 20)},
      {"GIF of 200 frames of 400 x 300", GifOfFrames(400, 300, 200)},
      {"GIF of 4000 x 4000 after a comment of 300 KB", GifOfFrames(4000, 4000, 3, 300 * 1024)},
      {"icon holding a PNG of 20000 x 20000", IconHolding(PngOfZeros(20000, 20000, 8, PngColour::kRgba))},
      {"GIF of 100,000 frames of 1 x 1", GifOfFrames(1, 1, 100000)},
      {"GIF of 650,000 frames of 1 x 1", GifOfFrames(1, 1, 650000)},
      {"progressive JPEG of 6000 x 6000 in 10,000 scans", JpegOfScans(6000, 6000, 10000)},
      {"GIF of 7090 x 7090 whose frame restores what it covered",
       GifOfFrames(7090, 7090, 1, 0, 10, GifDisposal::kRestorePrevious)},
      {"interlaced 8-bit RGBA PNG of 6300 x 6300", PngOfZeros(6300, 6300, 8, PngColour::kRgba, true)},
      {"animated PNG of 64 x 64 claiming 2000 frames",
       BeforePngData(PngOfZeros(64, 64, 8, PngColour::kRgba), PngAnimationChunks(64, 64, 2000))},
      {"PNG of 64 x 64 with 1 GB of compressed text before its data",
       PngWithCompressedTexts(64, 64, "zTXt", 134, 8 << 20, false), false},
      {"PNG of 64 x 64 with 1 GB of compressed text after its data",
       PngWithCompressedTexts(64, 64, "zTXt", 134, 8 << 20, true), false},
      {"PNG of 64 x 64 with 500 MB of compressed international text before its data",
       PngWithCompressedTexts(64, 64, "iTXt", 60, 8 << 20, false), false},
      {"PNG of 64 x 64 with 500 MB of compressed international text after its data",
       PngWithCompressedTexts(64, 64, "iTXt", 60, 8 << 20, true), false},
      {"lossless WebP of 7000 x 7000", LosslessWebpOfOneColour(7000, 7000)},
      {"animated PNG of 64 x 64 telling 1 frame among 3",
       BeforePngData(PngOfZeros(64, 64, 8, PngColour::kRgba), PngAnimationChunks(64, 64, 1) +
                                                                  PngChunk("fcTL", QByteArray(26, '\0')) +
                                                                  PngChunk("fcTL", QByteArray(26, '\0')))},
      {"JPEG behind 31 MB of markers", JpegBehindMarkers(int64_t{31} * 1000 * 1000)},
      {"AVIF whose brand lies past byte 32", AvifOfLateBrand()},
      {"JPEG of 64 x 64 with a colour profile of 32 MB", JpegWithColourProfile(int64_t{32} * 1000 * 1000)},
  };
}

}  // namespace picture_testing

#endif  // TESTING_CRAFTED_PICTURES_H_
