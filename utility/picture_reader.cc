#include "utility/picture_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include <QBuffer>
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
// Fitting a picture its decoder cannot scale thins it out to twice the fit first (four times its pixels), then
// fits it; a PNG is fitted by Qt (at up to 8 bytes a pixel), then brought to 8 bits a channel.
constexpr int kThinnedCopies = 5;
constexpr int kPngFittedCopies = 3;

// The formats of picture messages. Other handlers (text formats, icons, vector pictures) take no outside input.
bool ShownFormat(const QByteArray& format) {
  static const char* const kShown[] = {"png", "jpeg", "gif", "bmp", "webp"};
  return std::any_of(std::begin(kShown), std::end(kShown), [&format](const char* shown) { return format == shown; });
}

int LittleEndian16(const QByteArray& bytes, int at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
}

int BigEndian16(const QByteArray& bytes, int at) {
  return static_cast<uint8_t>(bytes[at]) << 8 | static_cast<uint8_t>(bytes[at + 1]);
}

int64_t Pixels(const QSize& size) {
  return int64_t{size.width()} * size.height();
}

// Qt's GIF decoder allocates the logical screen, or where the first frame ends when the screen is empty, while
// the size it reports may be the frame's alone: the larger of both is what the decoder can take.
QSize GifExtent(QIODevice* device) {
  const QByteArray lead = device->peek(kLeadLimit);
  constexpr int kScreenEnd = 13;
  if (lead.size() < kScreenEnd)
    return QSize();
  const uint8_t flags = static_cast<uint8_t>(lead[10]);
  int at = kScreenEnd + ((flags & 0x80) ? 3 * (2 << (flags & 0x07)) : 0);
  while (at < lead.size() && lead[at] == '!') {
    at += 2;  // introducer and label, then sub-blocks up to an empty one
    while (at < lead.size() && lead[at] != 0)
      at += 1 + static_cast<uint8_t>(lead[at]);
    ++at;
  }
  constexpr int kDescriptorSize = 10;
  if (at + kDescriptorSize > lead.size() || lead[at] != ',')
    return QSize();
  const int frame_right = LittleEndian16(lead, at + 1) + LittleEndian16(lead, at + 5);
  const int frame_bottom = LittleEndian16(lead, at + 3) + LittleEndian16(lead, at + 7);
  return QSize(std::max(LittleEndian16(lead, 6), frame_right), std::max(LittleEndian16(lead, 8), frame_bottom));
}

// What libjpeg keeps beside the pixels while it decodes, scaled or not, in bytes a pixel: nothing for a sequential
// frame whose first scan holds every component; else two bytes for each coefficient of the whole picture (a
// progressive, lossless or hierarchical frame, or components left to later scans). Undecided counts as four
// components at full resolution, or the frame read if it keeps more: what the walk cannot follow as libjpeg does
// never makes the decode look cheaper.
double JpegKeptBytesPerPixel(QIODevice* device) {
  const QByteArray lead = device->peek(kLeadLimit);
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
int PngFrames(QIODevice* device) {
  const QByteArray lead = device->peek(kLeadLimit);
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

// What a header claims, and what decoding it costs.
struct Claim {
  PictureVerdict verdict = PictureVerdict::kUnknown;
  QByteArray format;
  QSize sides;
  // The decoder's output, in bytes a claimed pixel, with the copies that convert it.
  int bytes_per_pixel = kOutputBytesPerPixel;
  // A JPEG's coefficients kept while it decodes; libjpeg scales what it outputs, not those.
  double kept_bytes_per_pixel = 0;
  // A PNG of 8-bit colour (with or without alpha, or grey with alpha) that is not interlaced: Qt fits it row by
  // row as it decodes, holding no more than the fitted picture.
  bool fits_row_by_row = false;
  // A PNG's bits a pixel, all channels together.
  int channel_bits = 0;
  int frames = 1;
};

// Whether a PNG's file can hold the rows its header claims: deflate packs at most 1,032 bytes into one, so a file
// shorter than its rows over that is cut short, and decoding it would walk rows that are not there.
bool HoldsItsRows(const Claim& claim, QIODevice* device) {
  constexpr int64_t kBestDeflateRatio = 1032;
  if (claim.format != "png" || device->isSequential())
    return true;
  const int64_t row = 1 + (int64_t{claim.sides.width()} * claim.channel_bits + 7) / 8;
  return device->size() >= row * claim.sides.height() / kBestDeflateRatio;
}

// The content names the format: media files are stored without a telling suffix. An animation's frames are counted
// only when asked: the handler reads the whole file for it.
Claim Claimed(QImageReader& reader, bool count_frames = false) {
  reader.setDecideFormatFromContent(true);
  Claim claim;
  claim.format = reader.format();
  if (claim.format.isEmpty())
    return claim;
  if (!ShownFormat(claim.format)) {
    claim.verdict = PictureVerdict::kRefused;
    return claim;
  }
  // Looked through before the handler reads its header, which moves the device on.
  if (claim.format == "gif") {
    claim.sides = GifExtent(reader.device());
    // Counted by the handler without decoding, the device put back where it was.
    if (count_frames)
      claim.frames = std::max(1, reader.imageCount());
  } else {
    // A page's decoder plays an animated PNG or WebP; Qt shows its first frame (a PNG's default picture).
    if (count_frames && claim.format == "png")
      claim.frames = PngFrames(reader.device());
    if (count_frames && claim.format == "webp") {
      claim.frames = reader.imageCount();
      if (claim.frames < 1)
        return claim;
    }
    if (claim.format == "jpeg") {
      claim.kept_bytes_per_pixel = JpegKeptBytesPerPixel(reader.device());
    } else if (claim.format == "png") {
      // IHDR's fields follow the signature, its length and type, width and height.
      constexpr int kBitDepthAt = 24;
      constexpr int kColourAt = 25;
      constexpr int kInterlaceAt = 28;
      const QByteArray lead = reader.device()->peek(kInterlaceAt + 1);
      const bool read = lead.size() > kInterlaceAt;
      const int depth = read ? static_cast<uint8_t>(lead[kBitDepthAt]) : 16;
      const int colour = read ? static_cast<uint8_t>(lead[kColourAt]) : 0;
      claim.bytes_per_pixel = depth > 8 ? kDeepPngBytesPerPixel : kPngBytesPerPixel;
      claim.fits_row_by_row = depth == 8 && (colour == 2 || colour == 4 || colour == 6) && lead[kInterlaceAt] == 0;
      claim.channel_bits = depth * (colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1);
    } else if (claim.format == "bmp") {
      claim.bytes_per_pixel = kBmpBytesPerPixel;
    }
    claim.sides = reader.size();
  }
  if (!claim.sides.isValid())
    claim.verdict = PictureVerdict::kUnknown;
  else if (claim.sides.isEmpty() || !HoldsItsRows(claim, reader.device()))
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
  const int64_t kept = static_cast<int64_t>(std::ceil(Pixels(claim.sides) * claim.kept_bytes_per_pixel));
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
  const int copies = claim.format == "png" ? kPngFittedCopies : kThinnedCopies;
  return Pixels(claim.sides) * claim.bytes_per_pixel + copies * fitted;
}

// The size to decode `claim` at for `fit` (invalid for none), or why it is not decoded.
QSize Planned(const Claim& claim, const QSize& fit, PictureVerdict* verdict) {
  *verdict = claim.verdict;
  if (claim.verdict != PictureVerdict::kDecodes)
    return QSize();
  const bool jpeg = claim.format == "jpeg";
  // A decoder that fits as it decodes walks every claimed row or block, however little it keeps of them.
  if (Pixels(claim.sides) <= kScaledPixelCeiling) {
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

QImage Decode(QImageReader& reader, const Claim& claim, const QSize& fit) {
  PictureVerdict verdict;
  const QSize target = Planned(claim, fit, &verdict);
  if (!target.isValid())
    return QImage();
  if (target == claim.sides)
    return EightBits(reader.read());
  // JPEG and PNG scale while they decode (a PNG of 8-bit colour row by row).
  if (claim.format == "jpeg" || claim.format == "png") {
    reader.setScaledSize(target);
    return EightBits(reader.read());
  }
  return EightBits(FittedCopy(reader.read(), target));
}

// The size an animation's frames are kept at, or invalid when it shows as its first frame alone.
QSize AnimationFrameSize(const Claim& claim, const QSize& fit) {
  // The decoder keeps the screen and, for a frame that restores what it covered, a copy of that.
  constexpr int kFrameDecodeBytesPerPixel = 2 * kOutputBytesPerPixel;
  const int64_t screen = Pixels(claim.sides);
  // Qt decodes a PNG's default picture alone.
  if (claim.verdict != PictureVerdict::kDecodes || claim.frames < 2 || claim.format == "png" ||
      screen * kFrameDecodeBytesPerPixel > kPictureByteBudget / 4 || screen * claim.frames > kAnimationPixelBudget)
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

PictureFrames Frames(QImageReader& reader, const QSize& fit) {
  const Claim claim = Claimed(reader, true);
  PictureFrames result;
  const QSize frame_size = AnimationFrameSize(claim, fit);
  if (!frame_size.isValid()) {
    QImage still = Decode(reader, claim, fit);
    if (!still.isNull()) {
      result.frames.push_back(std::move(still));
      result.delays_ms.push_back(0);
    }
    return result;
  }
  while (static_cast<int>(result.frames.size()) < claim.frames) {
    QImage frame = reader.read();
    if (frame.isNull())
      break;
    // Fitted before the next frame is decoded: the decoder's screen is not copied while this frame holds it.
    const QSize fitted = Fitted(frame.size(), frame_size);
    result.frames.push_back(FittedCopy(std::move(frame), fitted));
    result.delays_ms.push_back(reader.nextImageDelay());
  }
  return result;
}

template <typename Result>
Result FromBytes(const QByteArray& bytes, const std::function<Result(QImageReader&)>& use) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return use(reader);
}

PictureClaim Inspected(QImageReader& reader, const QSize& fit) {
  const Claim claim = Claimed(reader, true);
  PictureClaim inspected;
  inspected.sides = claim.sides;
  inspected.frames = claim.frames;
  inspected.decoded = Planned(claim, fit, &inspected.verdict);
  return inspected;
}

}  // namespace

PictureClaim InspectPicture(const QString& path, const QSize& fit) {
  QImageReader reader(path);
  return Inspected(reader, fit);
}

PictureClaim InspectPicture(const QByteArray& bytes, const QSize& fit) {
  return FromBytes<PictureClaim>(bytes, [&fit](QImageReader& reader) { return Inspected(reader, fit); });
}

QSize PaintedFit(const QSize& area, double pixel_ratio) {
  const int side = static_cast<int>(std::ceil(2 * std::max(area.width(), area.height()) * pixel_ratio));
  return QSize(std::max(side, 1), std::max(side, 1));
}

QSize DecodedPictureSize(const QString& path, const QSize& fit) {
  QImageReader reader(path);
  PictureVerdict verdict;
  return Planned(Claimed(reader), fit, &verdict);
}

QImage ReadPicture(const QString& path, const QSize& fit) {
  QImageReader reader(path);
  return Decode(reader, Claimed(reader), fit);
}

QImage ReadPicture(const QByteArray& bytes, const QSize& fit) {
  return FromBytes<QImage>(bytes, [&fit](QImageReader& reader) { return Decode(reader, Claimed(reader), fit); });
}

PictureFrames ReadPictureFrames(const QString& path, const QSize& fit) {
  QImageReader reader(path);
  return Frames(reader, fit);
}

PictureFrames ReadPictureFrames(const QByteArray& bytes, const QSize& fit) {
  return FromBytes<PictureFrames>(bytes, [&fit](QImageReader& reader) { return Frames(reader, fit); });
}

}  // namespace utility
