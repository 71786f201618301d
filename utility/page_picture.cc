#include "utility/page_picture.h"

#include <cstdint>

#include <QFile>
#include <QSaveFile>
#include <QString>

#include "utility/picture_decoders.h"
#include "utility/picture_file.h"
#include "utility/picture_reader.h"

namespace utility {

namespace {

using Kind = PagePictureFile::Kind;

constexpr int64_t kLargestPagePicturePixels = int64_t{2048} * 2048;
// An animation's frames together: the page's decoder may keep each of them decoded.
constexpr int64_t kLargestPageAnimationPixels = 4 * kLargestPagePicturePixels;

}  // namespace

std::string PreviewBeside(const std::string& path, const QSize& shown) {
  return path + ".preview-" + std::to_string(shown.width()) + "x" + std::to_string(shown.height()) + ".png";
}

PagePictureFile PagePicture(const std::string& path, const QSize& shown, const std::string& preview) {
  const PictureFile file = PictureFile::Open(path);
  const DecodedPicture claim = ClaimOf(DecodeLane::kBackground, file, shown);
  if (claim.outcome == DecodeOutcome::kUnknown)
    return {Kind::kUnknown, std::string()};
  if (!claim.decoded())
    return {Kind::kRefused, std::string()};
  const int64_t pixels = int64_t{claim.sides.width()} * claim.sides.height();
  if (pixels <= kLargestPagePicturePixels && claim.claimed_frames <= kMostAnimationFrames &&
      pixels * claim.claimed_frames <= kLargestPageAnimationPixels)
    return {Kind::kOriginal, path};
  const QString kept = QString::fromStdString(preview);
  if (QFile::exists(kept))
    return {Kind::kPreview, preview};
  // Written aside by the decoder and moved in place: two pages asking at once, or a page reading while it is
  // written, never see half a preview.
  QSaveFile written(kept);
  if (!written.open(QIODevice::WriteOnly) ||
      !DecodeToFile(DecodeLane::kBackground, file, shown, EncodedAs::kPng, written.handle()).decoded() ||
      !written.commit())
    return {Kind::kRefused, std::string()};
  return {Kind::kPreview, preview};
}

QByteArray PagePictureFormat(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly))
    return QByteArray();
  constexpr int kLead = 32;
  const QByteArray lead = file.read(kLead);
  const struct {
    const char* format;
    QByteArray signature;
  } kSignatures[] = {
      {"png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
      {"jpeg", QByteArray("\xff\xd8\xff", 3)},
      {"gif", QByteArray("GIF87a")},
      {"gif", QByteArray("GIF89a")},
      {"bmp", QByteArray("BM")},
      {"ico", QByteArray("\0\0\1\0", 4)},
      {"cur", QByteArray("\0\0\2\0", 4)},
  };
  for (const auto& known : kSignatures) {
    if (lead.startsWith(known.signature))
      return known.format;
  }
  if (lead.startsWith("RIFF") && lead.mid(8, 4) == "WEBP")
    return "webp";
  // An ISO media file whose brands name the still or moving AVIF picture.
  if (lead.mid(4, 4) == "ftyp" && (lead.contains("avif") || lead.contains("avis")))
    return "avif";
  return QByteArray();
}

}  // namespace utility
