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

// Whether libjpeg keeps the whole picture's coefficients while it decodes, scaled or not: a frame that is not
// sequential (progressive, lossless, hierarchical), or a first scan that leaves components to later ones.
// Undecided counts as kept.
bool JpegKeepsAllCoefficients(QIODevice* device) {
  const QByteArray lead = device->peek(kLeadLimit);
  int components = 0;
  bool sequential = false;
  int at = 2;  // past the start of image
  while (at + 4 <= lead.size()) {
    if (static_cast<uint8_t>(lead[at]) != 0xFF)
      return true;
    const uint8_t marker = static_cast<uint8_t>(lead[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && at + 10 <= lead.size()) {
      sequential = marker == 0xC0 || marker == 0xC1 || marker == 0xC9;
      components = static_cast<uint8_t>(lead[at + 9]);
    } else if (marker == 0xDA && at + 5 <= lead.size()) {
      return !sequential || static_cast<uint8_t>(lead[at + 4]) < components;
    }
    at += 2 + BigEndian16(lead, at + 2);
  }
  return true;
}

// What a header claims, and what decoding it costs.
struct Claim {
  QSize sides;  // invalid when refused from the header
  // Memory held per pixel while decoding, in decoded pixels: 3 for a GIF (the decoder's screen, the frame handed
  // out and a movie's copy of it) and for a JPEG that keeps all its coefficients (two bytes a component).
  int cost = 1;
  // A sequential JPEG scales its transform, so it decodes scaled for a fraction of the full decode.
  bool scales = false;
};

// The content names the format: media files are stored without a telling suffix.
Claim Claimed(QImageReader& reader) {
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format();
  Claim claim;
  if (!ShownFormat(format))
    return claim;
  // Looked through before the handler reads its header, which moves the device on.
  if (format == "gif") {
    claim.sides = GifExtent(reader.device());
    claim.cost = 3;
    return claim.sides.width() > 0 && claim.sides.height() > 0 ? claim : Claim();
  }
  if (format == "jpeg") {
    claim.scales = !JpegKeepsAllCoefficients(reader.device());
    claim.cost = claim.scales ? 1 : 3;
  }
  claim.sides = reader.size();
  return claim.sides.width() > 0 && claim.sides.height() > 0 ? claim : Claim();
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

// The size to decode at, beside what the header claims; invalid when the picture is refused.
QSize Planned(QImageReader& reader, const QSize& fit, QSize* claimed = nullptr) {
  const Claim claim = Claimed(reader);
  if (claimed)
    *claimed = claim.sides;
  if (!claim.sides.isValid())
    return QSize();
  QSize target = claim.sides;
  const int64_t pixels = int64_t{target.width()} * target.height();
  if (pixels * claim.cost > kPicturePixelBudget) {
    if (!claim.scales || pixels > kScaledPixelCeiling)
      return QSize();
    target = Fitted(target, QSize(kOverBudgetSide, kOverBudgetSide));
  }
  if (fit.width() > 0 && fit.height() > 0)
    target = Fitted(target, fit);
  return target;
}

QImage Decode(QImageReader& reader, const QSize& fit) {
  QSize claimed;
  const QSize target = Planned(reader, fit, &claimed);
  if (!target.isValid())
    return QImage();
  if (target == claimed)
    return reader.read();
  if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
    reader.setScaledSize(target);
    return reader.read();
  }
  // Decoded in full: a smooth scale of a large picture into a small fit takes seconds, so it is thinned out to
  // twice the fit first.
  QImage picture = reader.read();
  const QSize twice = target * 2;
  if (picture.width() > twice.width() && picture.height() > twice.height())
    picture = picture.scaled(twice, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return picture.isNull() ? picture : picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

template <typename Result>
Result FromBytes(const QByteArray& bytes, const std::function<Result(QImageReader&)>& use) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return use(reader);
}

}  // namespace

QSize PictureHeaderSize(const QString& path) {
  QImageReader reader(path);
  return Claimed(reader).sides;
}

QSize PictureHeaderSize(const QByteArray& bytes) {
  return FromBytes<QSize>(bytes, [](QImageReader& reader) { return Claimed(reader).sides; });
}

QSize PaintedFit(const QSize& area, double pixel_ratio) {
  const int side = static_cast<int>(std::ceil(2 * std::max(area.width(), area.height()) * pixel_ratio));
  return QSize(std::max(side, 1), std::max(side, 1));
}

QSize DecodedPictureSize(const QString& path, const QSize& fit) {
  QImageReader reader(path);
  return Planned(reader, fit);
}

QImage ReadPicture(const QString& path, const QSize& fit) {
  QImageReader reader(path);
  return Decode(reader, fit);
}

QImage ReadPicture(const QByteArray& bytes, const QSize& fit) {
  return FromBytes<QImage>(bytes, [&fit](QImageReader& reader) { return Decode(reader, fit); });
}

}  // namespace utility
