#include "utility/picture_reader.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QImageReader>

namespace utility {

namespace {

// How far into a picture the blocks before its data are looked through.
constexpr int kLeadLimit = 256 * 1024;

// Bytes a pixel of what the decoders hand out, and of the copies that convert and fit it. A PNG of 16 bits a
// channel comes out at 8 bytes a pixel, and converting or scaling it makes another copy as large; a grey or
// palette one comes out at one byte a pixel and is converted to four to be scaled.
constexpr int kOutputBytesPerPixel = 4;
constexpr int kDeepPngBytesPerPixel = 16;
constexpr int kPngBytesPerPixel = 5;
constexpr int kBmpBytesPerPixel = 5;
// libwebp decodes a lossless picture into a whole copy of its own beside the output.
constexpr int kLosslessWebpBytesPerPixel = 2 * kOutputBytesPerPixel;
// Fitting a picture its decoder cannot scale thins it out to twice the fit first (four times its pixels), then
// fits it; a PNG of 8-bit colour is fitted by Qt row by row, then brought to 8 bits a channel.
constexpr int kThinnedCopies = 5;
constexpr int kPngFittedCopies = 3;

// The formats of picture messages, told by their first bytes. Only that format's handler is asked to read the
// picture: no other handler Qt or the desktop's image-format plugins bring (text formats, icons, vector pictures,
// layered and camera formats) reads outside input.
QByteArray ShownFormat(const QByteArray& lead) {
  if (lead.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8)))
    return "png";
  if (lead.startsWith(QByteArray("\xFF\xD8\xFF", 3)))
    return "jpeg";
  if (lead.startsWith("GIF87a") || lead.startsWith("GIF89a"))
    return "gif";
  if (lead.startsWith("BM"))
    return "bmp";
  if (lead.startsWith("RIFF") && lead.mid(8, 4) == "WEBP")
    return "webp";
  return QByteArray();
}

// Another picture format by its first bytes (refused, where anything else is unknown): those Qt and the desktop's
// plugins read.
bool OtherPictureFormat(const QByteArray& lead) {
  // Byte strings with their lengths, not QByteArrays: a table that needs no destruction at exit, while a
  // decoding thread may still be reading it.
  using namespace std::string_view_literals;
  static constexpr std::string_view kStarts[] = {
      "\0\0\x01\0"sv,  // icon
      "\0\0\x02\0"sv,  // cursor
      "II*\0"sv,       // TIFF
      "MM\0*"sv,
      "8BPS"sv,  // layered picture
      "gimp xcf"sv,
      "/* XPM */"sv,
      "#define"sv,
      "<?xml"sv,
      "<svg"sv,
      "\x8AMNG"sv,
      "\0\0\0\x0CjP  "sv,  // JPEG 2000
      "\0\0\0\x0CJXL "sv,  // JPEG XL
      "\xFF\x0A"sv,
      "icns"sv,
      "\x76\x2F\x31\x01"sv,  // high dynamic range
      "#?RADIANCE"sv,
      "#?RGBE"sv,
      "\x59\xA6\x6A\x95"sv,  // raster
      "\x01\xDA"sv,          // SGI
      "%!PS"sv,
      "\xC5\xD0\xD3\xC6"sv,
      "PK\x03\x04"sv,  // zipped layers
      "qoif"sv,
  };
  const std::string_view bytes(lead.constData(), static_cast<size_t>(lead.size()));
  if (std::any_of(std::begin(kStarts), std::end(kStarts),
                  [bytes](std::string_view start) { return bytes.substr(0, start.size()) == start; }))
    return true;
  // Portable maps (P1-P7), and the boxes of HEIF and AVIF.
  const bool portable_map = lead.size() > 2 && lead[0] == 'P' && lead[1] >= '1' && lead[1] <= '7' &&
                            std::isspace(static_cast<unsigned char>(lead[2]));
  return portable_map || lead.mid(4, 4) == "ftyp";
}

int BigEndian16(const QByteArray& bytes, int at) {
  return static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]);
}

int64_t Pixels(const QSize& size) {
  return int64_t{size.width()} * size.height();
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// What a decoder reads: the picture's bytes until the decode has had kDecodeCpuLimitMs of its thread's time, then
// nothing, so that each decoder stops as at a file cut short. Processor time, not wall time: a loaded machine
// slows a decode without giving it up.
class TimedDevice : public QIODevice {
 public:
  explicit TimedDevice(QIODevice* source) : source_(source), start_ms_(ThreadCpuMs()) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }

  bool isSequential() const override { return false; }
  qint64 size() const override { return source_->size(); }
  bool overrun() const { return overrun_; }

 protected:
  qint64 readData(char* data, qint64 most) override {
    // The clock is a system call: asked once every few reads or blocks.
    constexpr qint64 kBytesBetweenChecks = 4096;
    constexpr int kReadsBetweenChecks = 16;
    if (overrun_)
      return -1;
    if (++reads_ >= kReadsBetweenChecks || read_ >= kBytesBetweenChecks) {
      reads_ = 0;
      read_ = 0;
      overrun_ = ThreadCpuMs() - start_ms_ > kDecodeCpuLimitMs;
      if (overrun_)
        return -1;
    }
    if (source_->pos() != pos() && !source_->seek(pos()))
      return -1;
    const qint64 got = source_->read(data, most);
    read_ += std::max<qint64>(got, 0);
    return got;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QIODevice* const source_;
  const double start_ms_;
  int reads_ = 0;
  qint64 read_ = 0;
  bool overrun_ = false;
};

// A picture's bytes: its lead, read once and looked through before it is decoded, its format by its first bytes,
// and the reader of that format alone, reading through a TimedDevice.
class Source {
 public:
  explicit Source(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    if (file->open(QIODevice::ReadOnly)) {
      owned_ = std::move(file);
      Start(owned_.get());
    }
  }
  explicit Source(const QByteArray& bytes) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    owned_ = std::move(buffer);
    Start(owned_.get());
  }
  explicit Source(QIODevice* device) {
    if (device && device->isOpen() && !device->isSequential())
      Start(device);
  }

  bool opened() const { return bytes_ != nullptr; }
  QIODevice* bytes() const { return bytes_; }
  int64_t size() const { return bytes_ ? bytes_->size() : 0; }
  const QByteArray& lead() const { return lead_; }
  const QByteArray& format() const { return format_; }
  QImageReader& reader() { return reader_; }
  // Whether the decode was given up at kDecodeCpuLimitMs: what the decoder gave is not the picture.
  bool overrun() const { return timed_ && timed_->overrun(); }

 private:
  void Start(QIODevice* bytes) {
    bytes_ = bytes;
    bytes_->seek(0);
    lead_ = bytes_->read(kLeadLimit);
    bytes_->seek(0);
    format_ = ShownFormat(lead_);
    if (format_.isEmpty())
      return;
    timed_ = std::make_unique<TimedDevice>(bytes_);
    reader_.setDevice(timed_.get());
    reader_.setFormat(format_);
    reader_.setAutoDetectImageFormat(false);
  }

  std::unique_ptr<QIODevice> owned_;
  QIODevice* bytes_ = nullptr;
  std::unique_ptr<TimedDevice> timed_;
  QByteArray lead_;
  QByteArray format_;
  QImageReader reader_;
};

// A device read forward in blocks, byte by byte, for a walk through a whole file: up to `limit` bytes.
class ByteCursor {
 public:
  ByteCursor(QIODevice* device, int64_t limit) : device_(device), end_(std::min<int64_t>(limit, device->size())) {}

  // The byte at `at`, or -1 past the end.
  int At(int64_t at) {
    if (!Holds(at))
      return -1;
    return static_cast<uint8_t>(block_[static_cast<int>(at - start_)]);
  }
  // Where the first 0xFF at or after `at` is, or -1 when none is.
  int64_t NextFF(int64_t at) {
    while (Holds(at)) {
      const char* from = block_.constData() + (at - start_);
      const int64_t left = std::min<int64_t>(start_ + block_.size(), end_) - at;
      if (const void* found = std::memchr(from, 0xFF, static_cast<size_t>(left)))
        return at + (static_cast<const char*>(found) - from);
      at += left;
    }
    return -1;
  }

 private:
  bool Holds(int64_t at) {
    constexpr int kBlock = 64 * 1024;
    if (at < 0 || at >= end_)
      return false;
    if (at < start_ || at >= start_ + block_.size()) {
      start_ = at;
      block_ = device_->seek(at) ? device_->read(kBlock) : QByteArray();
    }
    return at < start_ + block_.size();
  }

  QIODevice* const device_;
  const int64_t end_;
  int64_t start_ = 0;
  QByteArray block_;
};

// What Qt's GIF decoder takes: it allocates the logical screen, or where the first frame ends when the screen is
// empty, while the size it reports may be the frame's alone; a frame that restores what it covered keeps a copy
// of that while it shows.
struct GifLayout {
  QSize extent;  // invalid when the first frame is not within the lead
  int64_t first_frame_pixels = 0;
  int64_t restored_pixels = 0;
  int frames = 0;  // counted up to kMostAnimationFrames, then kUncountedFrames
};

GifLayout WalkGif(ByteCursor& bytes, bool count_frames) {
  constexpr int kRestorePrevious = 3;
  GifLayout layout;
  const auto at16 = [&bytes](int64_t at) { return bytes.At(at) | bytes.At(at + 1) << 8; };
  const int flags = bytes.At(10);
  if (flags < 0)
    return layout;
  const QSize screen(at16(6), at16(8));
  int64_t at = 13 + ((flags & 0x80) ? 3 * (2 << (flags & 0x07)) : 0);
  // Sub-blocks up to an empty one.
  const auto skip_blocks = [&bytes, &at] {
    int length;
    while ((length = bytes.At(at)) > 0)
      at += 1 + length;
    ++at;
    return length == 0;
  };
  int disposal = 0;
  while (true) {
    const int introducer = bytes.At(at);
    if (introducer == '!') {
      if (bytes.At(at + 1) == 0xF9 && bytes.At(at + 2) >= 1)
        disposal = (bytes.At(at + 3) >> 2) & 0x07;
      at += 2;
      if (!skip_blocks())
        return layout;
      continue;
    }
    constexpr int kDescriptorSize = 10;
    if (introducer != ',' || bytes.At(at + kDescriptorSize - 1) < 0)
      return layout;
    if (layout.frames == 0) {
      if (at + kDescriptorSize > kLeadLimit)
        return layout;
      const int frame_right = at16(at + 1) + at16(at + 5);
      const int frame_bottom = at16(at + 3) + at16(at + 7);
      layout.extent = QSize(std::max(screen.width(), frame_right), std::max(screen.height(), frame_bottom));
      layout.first_frame_pixels = int64_t{at16(at + 5)} * at16(at + 7);
      if (disposal == kRestorePrevious)
        layout.restored_pixels = layout.first_frame_pixels;
    }
    if (++layout.frames > kMostAnimationFrames) {
      layout.frames = kUncountedFrames;
      return layout;
    }
    if (!count_frames)
      return layout;
    const int frame_flags = bytes.At(at + 9);
    at += kDescriptorSize + ((frame_flags & 0x80) ? 3 * (2 << (frame_flags & 0x07)) : 0) + 1;  // and the code size
    if (!skip_blocks())
      return layout;
    disposal = 0;
  }
}

// The scans libjpeg reads of a JPEG, up to `enough`: each start of scan before the end of the image, passing over
// the coded data between them (where a 0xFF is followed by a stuffed zero or a restart marker) and anything else
// between markers as libjpeg passes it.
int JpegScans(ByteCursor& bytes, int enough) {
  int scans = 0;
  int64_t at = 2;  // past the start of image
  while (scans <= enough) {
    at = bytes.NextFF(at);
    if (at < 0)
      return scans;
    int marker;
    do {
      marker = bytes.At(++at);
    } while (marker == 0xFF);
    ++at;
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
      continue;
    // The end of the image, another start (which libjpeg refuses) or the end of the file.
    if (marker < 0 || marker == 0xD8 || marker == 0xD9)
      return scans;
    const int high = bytes.At(at);
    const int low = bytes.At(at + 1);
    if (high < 0 || low < 0 || (high << 8 | low) < 2)
      return scans;
    if (marker == 0xDA)
      ++scans;
    at += high << 8 | low;
  }
  return scans;
}

// What libjpeg keeps beside the pixels while it decodes, scaled or not, in bytes a pixel: nothing for a sequential
// frame whose first scan holds every component; else two bytes for each coefficient of the whole picture (a
// progressive, lossless or hierarchical frame, or components left to later scans). Undecided counts as four
// components at full resolution, or the frame read if it keeps more: what the walk cannot follow as libjpeg does
// never makes the decode look cheaper.
double JpegKeptBytesPerPixel(const QByteArray& lead) {
  int components = 0;
  bool sequential = false;
  double coefficients = 4;  // a pixel's coefficients over all components
  const auto undecided = [&coefficients] { return 2 * std::max(4.0, coefficients); };
  int at = 2;  // past the start of image
  while (at + 4 <= lead.size()) {
    if (static_cast<uint8_t>(lead[at]) != 0xFF)
      return undecided();
    const uint8_t marker = static_cast<uint8_t>(lead[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // Temporary use and restart markers stand alone, without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    // A stuffed zero, or another start or the end of the image before the scan: libjpeg does not read on here.
    if (marker == 0x00 || marker == 0xD8 || marker == 0xD9)
      return undecided();
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && at + 10 <= lead.size()) {
      sequential = marker == 0xC0 || marker == 0xC1 || marker == 0xC9;
      components = static_cast<uint8_t>(lead[at + 9]);
      // Each component holds a coefficient for each of its samples: its sampling over the largest one's.
      const int specs = at + 10;
      if (components == 0 || specs + 3 * components > lead.size())
        return undecided();
      int largest_h = 1;
      int largest_v = 1;
      for (int i = 0; i < components; ++i) {
        const uint8_t sampling = static_cast<uint8_t>(lead[specs + 3 * i + 1]);
        largest_h = std::max(largest_h, sampling >> 4);
        largest_v = std::max(largest_v, sampling & 0x0F);
      }
      coefficients = 0;
      for (int i = 0; i < components; ++i) {
        const uint8_t sampling = static_cast<uint8_t>(lead[specs + 3 * i + 1]);
        coefficients += double((sampling >> 4) * (sampling & 0x0F)) / (largest_h * largest_v);
      }
    } else if (marker == 0xDA && at + 5 <= lead.size()) {
      const bool all_at_once = sequential && static_cast<uint8_t>(lead[at + 4]) >= components;
      return all_at_once ? 0 : 2 * coefficients;
    }
    // A length counts its own two bytes.
    const int length = BigEndian16(lead, at + 2);
    if (length < 2)
      return undecided();
    at += 2 + length;
  }
  return undecided();
}

int64_t BigEndian32(const QByteArray& bytes, int at) {
  return int64_t{BigEndian16(bytes, at)} << 16 | BigEndian16(bytes, at + 2);
}

// The frames a page's decoder plays of a PNG: an animation control chunk before the image data tells them; with
// none, one. Chunks that pass what the reader looks through before the data leave them uncounted.
int PngFrames(const QByteArray& lead) {
  constexpr int kChunkHead = 8;
  constexpr int kSignatureSize = 8;
  int64_t at = kSignatureSize;
  while (at + kChunkHead <= lead.size()) {
    const int64_t length = BigEndian32(lead, static_cast<int>(at));
    const QByteArray type = lead.mid(static_cast<int>(at) + 4, 4);
    if (type == "IDAT")
      return 1;
    if (type == "acTL" && at + kChunkHead + 4 <= lead.size())
      return static_cast<int>(
          std::clamp<int64_t>(BigEndian32(lead, static_cast<int>(at) + kChunkHead), 1, kUncountedFrames));
    at += kChunkHead + length + 4;  // the chunk's head, data and checksum
  }
  return kUncountedFrames;
}

// Whether a WebP's picture is lossless: its one chunk, or a chunk of the extended format's within the lead.
bool LosslessWebp(const QByteArray& lead) {
  constexpr int kFirstChunk = 12;  // past the RIFF head and "WEBP"
  for (int at = kFirstChunk; at + 8 <= lead.size();) {
    const QByteArray type = lead.mid(at, 4);
    if (type == "VP8L")
      return true;
    if (type == "VP8 ")
      return false;
    const int64_t length = int64_t{static_cast<uint8_t>(lead[at + 4])} | static_cast<uint8_t>(lead[at + 5]) << 8 |
                           static_cast<uint8_t>(lead[at + 6]) << 16 | int64_t{static_cast<uint8_t>(lead[at + 7])} << 24;
    // Chunks are padded to an even length.
    at += static_cast<int>(std::min<int64_t>(8 + length + (length & 1), lead.size()));
  }
  // Undecided: counted as the dearer.
  return true;
}

// What a header claims, and what decoding it costs.
struct Claim {
  PictureVerdict verdict = PictureVerdict::kUnknown;
  QByteArray format;
  QSize sides;
  // The decoder's output, in bytes a claimed pixel, with the copies that convert it.
  int bytes_per_pixel = kOutputBytesPerPixel;
  // A JPEG's coefficients kept while it decodes; libjpeg scales what it outputs, not those.
  double kept_bytes_per_pixel = 0;
  // What else the decoder keeps, scaled or not: the copy a GIF's frame that restores what it covered keeps of it.
  int64_t kept_bytes = 0;
  // A PNG of 8-bit colour (with or without alpha, or grey with alpha) that is not interlaced: Qt fits it row by
  // row as it decodes, holding no more than the fitted picture.
  bool fits_row_by_row = false;
  // A PNG's bits a pixel, all channels together, and whether its rows come in seven passes.
  int channel_bits = 0;
  bool interlaced = false;
  int frames = 1;
  int scans = 1;               // a JPEG's
  int64_t decoded_pixels = 0;  // what a GIF's first frame codes, where its decoder's work lies
};

// Whether a PNG's file can hold the rows its header claims: deflate packs at most 1,032 bytes into one, so a file
// shorter than its rows over that is cut short, and decoding it would walk rows that are not there.
bool HoldsItsRows(const Claim& claim, int64_t file_size) {
  constexpr int64_t kBestDeflateRatio = 1032;
  if (claim.format != "png")
    return true;
  const int64_t row = 1 + (int64_t{claim.sides.width()} * claim.channel_bits + 7) / 8;
  return file_size >= row * claim.sides.height() / kBestDeflateRatio;
}

// How far a claim is looked through: its lead alone (quick enough for the UI thread), or the whole file up to
// kLargestPictureFile for an animation's frames and a JPEG's scans.
enum class Walk { kLead, kWhole };

Claim Claimed(Source& source, Walk walk) {
  Claim claim;
  if (!source.opened())
    return claim;
  claim.format = source.format();
  if (claim.format.isEmpty()) {
    if (OtherPictureFormat(source.lead()))
      claim.verdict = PictureVerdict::kRefused;
    return claim;
  }
  if (source.size() > kLargestPictureFile) {
    claim.verdict = PictureVerdict::kRefused;
    return claim;
  }
  ByteCursor bytes(source.bytes(), walk == Walk::kWhole ? kLargestPictureFile : kLeadLimit);
  QImageReader& reader = source.reader();
  if (claim.format == "gif") {
    const GifLayout layout = WalkGif(bytes, walk == Walk::kWhole);
    claim.sides = layout.extent;
    claim.kept_bytes = layout.restored_pixels * kOutputBytesPerPixel;
    claim.decoded_pixels = layout.first_frame_pixels;
    claim.frames = std::max(1, layout.frames);
  } else {
    // A page's decoder plays an animated PNG or WebP; Qt shows its first frame (a PNG's default picture).
    if (claim.format == "png")
      claim.frames = PngFrames(source.lead());
    if (walk == Walk::kWhole && claim.format == "webp") {
      claim.frames = reader.imageCount();
      if (claim.frames < 1)
        return claim;
    }
    if (claim.format == "jpeg") {
      claim.kept_bytes_per_pixel = JpegKeptBytesPerPixel(source.lead());
    } else if (claim.format == "png") {
      // IHDR's fields follow the signature, its length and type, width and height.
      constexpr int kBitDepthAt = 24;
      constexpr int kColourAt = 25;
      constexpr int kInterlaceAt = 28;
      const QByteArray& lead = source.lead();
      const bool read = lead.size() > kInterlaceAt;
      const int depth = read ? static_cast<uint8_t>(lead[kBitDepthAt]) : 16;
      const int colour = read ? static_cast<uint8_t>(lead[kColourAt]) : 0;
      claim.bytes_per_pixel = depth > 8 ? kDeepPngBytesPerPixel : kPngBytesPerPixel;
      claim.fits_row_by_row =
          read && depth == 8 && (colour == 2 || colour == 4 || colour == 6) && lead[kInterlaceAt] == 0;
      claim.channel_bits = depth * (colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1);
      claim.interlaced = !read || lead[kInterlaceAt] != 0;
    } else if (claim.format == "bmp") {
      claim.bytes_per_pixel = kBmpBytesPerPixel;
    } else if (claim.format == "webp" && LosslessWebp(source.lead())) {
      claim.bytes_per_pixel = kLosslessWebpBytesPerPixel;
    }
    claim.sides = reader.size();
    // Counted once the sides tell how many scans are too many.
    if (claim.format == "jpeg" && !claim.sides.isEmpty())
      claim.scans = JpegScans(
          bytes, static_cast<int>(std::min<int64_t>(kJpegScanPixelCeiling / Pixels(claim.sides), kLargestPictureFile)));
  }
  if (!claim.sides.isValid())
    claim.verdict = PictureVerdict::kUnknown;
  else if (claim.sides.isEmpty() || !HoldsItsRows(claim, source.size()))
    claim.verdict = PictureVerdict::kRefused;
  else
    claim.verdict = PictureVerdict::kDecodes;
  return claim;
}

// `sides` shrunk to fit `box`, keeping proportions; never grown, never below 1 x 1.
QSize Fitted(const QSize& sides, const QSize& box) {
  if (sides.width() <= box.width() && sides.height() <= box.height())
    return sides;
  const int64_t width = sides.width();
  const int64_t height = sides.height();
  if (width * box.height() >= height * box.width())
    return QSize(box.width(), static_cast<int>(std::max<int64_t>(1, height * box.width() / width)));
  return QSize(static_cast<int>(std::max<int64_t>(1, width * box.height() / height)), box.height());
}

// The memory a decode of `claim` into `target` holds.
int64_t DecodeCost(const Claim& claim, const QSize& target) {
  const int64_t kept =
      static_cast<int64_t>(std::ceil(Pixels(claim.sides) * claim.kept_bytes_per_pixel)) + claim.kept_bytes;
  if (target == claim.sides)
    return Pixels(claim.sides) * claim.bytes_per_pixel + kept;
  const int64_t fitted = Pixels(target) * kOutputBytesPerPixel;
  if (claim.format == "jpeg") {
    // libjpeg scales by the first eighth that reaches the target while it decodes; Qt fits what it gives.
    const int64_t width = claim.sides.width();
    const int64_t height = claim.sides.height();
    const int64_t eighths =
        std::max((8 * target.width() + width - 1) / width, (8 * target.height() + height - 1) / height);
    const QSize scaled(static_cast<int>((width * eighths + 7) / 8), static_cast<int>((height * eighths + 7) / 8));
    return kept + Pixels(scaled) * kOutputBytesPerPixel + (scaled == target ? 0 : fitted);
  }
  if (claim.fits_row_by_row)
    return kPngFittedCopies * fitted;
  return Pixels(claim.sides) * claim.bytes_per_pixel + kept + kThinnedCopies * fitted;
}

// Whether the decoder's work stays within its bounds, whatever it holds: the rows libpng walks, the blocks libjpeg
// walks for each scan.
bool WithinWork(const Claim& claim) {
  const int64_t pixels = Pixels(claim.sides);
  if (claim.format == "png" && claim.interlaced)
    return pixels * claim.channel_bits / 8 <= kInterlacedPngSampleCeiling;
  if (claim.format == "png")
    return pixels <= kPngPixelCeiling;
  if (claim.format == "gif")
    return claim.decoded_pixels <= kGifPixelCeiling && pixels <= kScaledPixelCeiling;
  if (claim.format == "jpeg")
    return pixels * (claim.scans + 1) <= kJpegScanPixelCeiling && pixels <= kScaledPixelCeiling;
  return pixels <= kScaledPixelCeiling;
}

// The size to decode `claim` at for `fit` (invalid for none), or why it is not decoded.
QSize Planned(const Claim& claim, const QSize& fit, PictureVerdict* verdict) {
  *verdict = claim.verdict;
  if (claim.verdict != PictureVerdict::kDecodes)
    return QSize();
  const bool jpeg = claim.format == "jpeg";
  // A decoder that fits as it decodes walks every claimed row or block, however little it keeps of them.
  if (WithinWork(claim)) {
    const QSize target = fit.width() > 0 && fit.height() > 0 ? Fitted(claim.sides, fit) : claim.sides;
    if (DecodeCost(claim, target) <= kPictureByteBudget)
      return target;
    // A JPEG past the budget may fit it scaled while it decodes.
    for (int step : {2, 4, 8}) {
      const QSize scaled =
          Fitted(target, QSize((claim.sides.width() + step - 1) / step, (claim.sides.height() + step - 1) / step));
      if (jpeg && DecodeCost(claim, scaled) <= kPictureByteBudget)
        return scaled;
    }
  }
  *verdict = PictureVerdict::kRefused;
  return QSize();
}

// Formats of 16 bits a channel come out in 8.
QImage EightBits(QImage picture) {
  if (picture.depth() == 64)
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  else if (picture.format() == QImage::Format_Grayscale16)
    picture.convertTo(QImage::Format_Grayscale8);
  return picture;
}

// A picture decoded whole fitted into `target`: a smooth scale of a large picture into a small fit takes seconds,
// so it is thinned out to twice the fit first.
QImage FittedCopy(QImage picture, const QSize& target) {
  if (picture.isNull() || picture.size() == target)
    return picture;
  const QSize twice = target * 2;
  if (picture.width() > twice.width() && picture.height() > twice.height())
    picture = picture.scaled(twice, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage Decode(Source& source, const Claim& claim, const QSize& fit) {
  PictureVerdict verdict;
  const QSize target = Planned(claim, fit, &verdict);
  if (!target.isValid())
    return QImage();
  QImageReader& reader = source.reader();
  // JPEG scales while it decodes, a PNG of 8-bit colour row by row; any other picture is decoded whole, then
  // thinned out and fitted.
  const bool scales = target != claim.sides && (claim.format == "jpeg" || claim.fits_row_by_row);
  if (scales)
    reader.setScaledSize(target);
  QImage picture = reader.read();
  if (source.overrun())
    return QImage();
  return EightBits(scales ? std::move(picture) : FittedCopy(std::move(picture), target));
}

// The size an animation's frames are kept at, or invalid when it shows as its first frame alone.
QSize AnimationFrameSize(const Claim& claim, const QSize& fit) {
  // The decoder keeps the screen and, for a frame that restores what it covered, a copy of that.
  constexpr int kFrameDecodeBytesPerPixel = 2 * kOutputBytesPerPixel;
  const int64_t screen = Pixels(claim.sides);
  // Qt decodes a PNG's default picture alone.
  if (claim.verdict != PictureVerdict::kDecodes || claim.frames < 2 || claim.frames > kMostAnimationFrames ||
      claim.format == "png" || screen * kFrameDecodeBytesPerPixel > kPictureByteBudget / 4 ||
      screen * claim.frames > kAnimationPixelBudget)
    return QSize();
  QSize frame = fit.width() > 0 && fit.height() > 0 ? Fitted(claim.sides, fit) : claim.sides;
  const double kept = double(Pixels(frame)) * kOutputBytesPerPixel * claim.frames;
  if (kept > kPictureByteBudget / 2) {
    const double shrink = std::sqrt(kPictureByteBudget / 2 / kept);
    frame = Fitted(frame, QSize(std::max(1, static_cast<int>(frame.width() * shrink)),
                                std::max(1, static_cast<int>(frame.height() * shrink))));
  }
  return frame;
}

PictureFrames Still(QImage picture) {
  PictureFrames still;
  if (!picture.isNull()) {
    still.frames.push_back(std::move(picture));
    still.delays_ms.push_back(0);
  }
  return still;
}

// What the reader makes of `claim` for `fit`, as InspectPicture tells it.
PictureClaim Told(const Claim& claim, const QSize& fit) {
  PictureClaim told;
  told.sides = claim.sides;
  told.frames = claim.frames;
  told.decoded = Planned(claim, fit, &told.verdict);
  return told;
}

PictureFrames Frames(Source& source, const QSize& fit, PictureClaim* claimed = nullptr,
                     const FrameReady& frame_ready = nullptr) {
  const Claim claim = Claimed(source, Walk::kWhole);
  if (claimed)
    *claimed = Told(claim, fit);
  const QSize frame_size = AnimationFrameSize(claim, fit);
  if (!frame_size.isValid())
    return Still(Decode(source, claim, fit));
  QImageReader& reader = source.reader();
  PictureFrames result;
  QImage first;
  while (static_cast<int>(result.delays_ms.size()) < claim.frames) {
    QImage frame = reader.read();
    // An animation given up part way shows the first frame it had.
    if (source.overrun())
      return Still(std::move(first));
    if (frame.isNull())
      break;
    // Fitted before the next frame is decoded: the decoder's screen is not copied while this frame holds it.
    const QSize fitted_size = Fitted(frame.size(), frame_size);
    QImage fitted = FittedCopy(std::move(frame), fitted_size);
    const int delay_ms = reader.nextImageDelay();
    if (first.isNull())
      first = fitted;
    result.delays_ms.push_back(delay_ms);
    if (frame_ready)
      frame_ready(fitted, delay_ms);
    else
      result.frames.push_back(std::move(fitted));
  }
  return result;
}

PictureClaim Inspected(Source& source, const QSize& fit) {
  return Told(Claimed(source, Walk::kWhole), fit);
}

}  // namespace

PictureClaim InspectPicture(const QString& path, const QSize& fit) {
  Source source(path);
  return Inspected(source, fit);
}

PictureClaim InspectPicture(const QByteArray& bytes, const QSize& fit) {
  Source source(bytes);
  return Inspected(source, fit);
}

QSize DecodedPictureSize(const QString& path, const QSize& fit) {
  Source source(path);
  PictureVerdict verdict;
  return Planned(Claimed(source, Walk::kLead), fit, &verdict);
}

QImage ReadPicture(const QString& path, const QSize& fit) {
  Source source(path);
  return Decode(source, Claimed(source, Walk::kWhole), fit);
}

QImage ReadPicture(const QByteArray& bytes, const QSize& fit) {
  Source source(bytes);
  return Decode(source, Claimed(source, Walk::kWhole), fit);
}

PictureFrames ReadPictureFrames(const QString& path, const QSize& fit) {
  Source source(path);
  return Frames(source, fit);
}

PictureFrames ReadPictureFrames(const QByteArray& bytes, const QSize& fit) {
  Source source(bytes);
  return Frames(source, fit);
}

PictureClaim InspectPicture(QIODevice* device, const QSize& fit) {
  Source source(device);
  return Inspected(source, fit);
}

QImage ReadPicture(QIODevice* device, const QSize& fit, PictureClaim* claimed) {
  Source source(device);
  const Claim claim = Claimed(source, Walk::kWhole);
  if (claimed)
    *claimed = Told(claim, fit);
  return Decode(source, claim, fit);
}

PictureFrames ReadPictureFrames(QIODevice* device, const QSize& fit, PictureClaim* claimed,
                                const FrameReady& frame_ready) {
  Source source(device);
  return Frames(source, fit, claimed, frame_ready);
}

}  // namespace utility
