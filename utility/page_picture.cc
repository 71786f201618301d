#include "utility/page_picture.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <QDir>
#include <QSaveFile>
#include <QString>

#include "base/logging.h"
#include "utility/picture_decoders.h"
#include "utility/picture_reader.h"
#include "utility/picture_walk.h"

namespace utility {

namespace {

using Kind = PagePictureFile::Kind;

constexpr int64_t kLargestPagePicturePixels = int64_t{2048} * 2048;
// An animation's frames together: the page's decoder may keep each of them decoded.
constexpr int64_t kLargestPageAnimationPixels = 4 * kLargestPagePicturePixels;

// One trim of the previews at a time.
std::mutex trimming;
std::atomic<int64_t> most_preview_bytes{kMostPagePreviewBytes};

PagePictureFile Refused(Kind kind = Kind::kRefused) {
  PagePictureFile refused;
  refused.kind = kind;
  return refused;
}

bool SmallEnough(const WalkedPicture& walked) {
  const int64_t pixels = int64_t{walked.sides.width()} * walked.sides.height();
  return walked.whole && !walked.sides.isEmpty() && pixels <= kLargestPagePicturePixels &&
         walked.frames <= kMostAnimationFrames && pixels * walked.frames <= kLargestPageAnimationPixels;
}

// The previews of `folder` within kMostPagePreviewBytes, the least lately used (written or served) going first;
// `kept` stays whatever it costs.
void Trim(const std::string& folder, const std::string& kept) {
  std::lock_guard<std::mutex> hold(trimming);
  struct Preview {
    std::filesystem::file_time_type used;
    std::uintmax_t bytes;
    std::filesystem::path path;
  };
  std::vector<Preview> previews;
  std::uintmax_t total = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code ignored;
    if (!entry.is_regular_file(ignored) || entry.path() == kept)
      continue;
    const std::uintmax_t bytes = entry.file_size(ignored);
    previews.push_back({entry.last_write_time(ignored), bytes, entry.path()});
    total += bytes;
  }
  std::error_code ignored;
  total += std::filesystem::file_size(kept, ignored);
  std::sort(previews.begin(), previews.end(), [](const Preview& a, const Preview& b) { return a.used < b.used; });
  for (const Preview& oldest : previews) {
    if (total <= static_cast<std::uintmax_t>(most_preview_bytes.load()))
      break;
    // A page reading it meanwhile keeps its descriptor.
    if (std::filesystem::remove(oldest.path, ignored))
      total -= oldest.bytes;
  }
}

PagePictureFile Preview(const PictureFile& file, const QSize& shown, const std::string& previews) {
  if (previews.empty() || !QDir().mkpath(QString::fromStdString(previews)))
    return Refused();
  const std::string key = file.ContentKey();
  if (key.empty())
    return Refused();
  PagePictureFile preview;
  preview.kind = Kind::kPreview;
  preview.format = "png";
  preview.path = PreviewPath(previews, key, shown);
  const PictureFile kept = PictureFile::Open(preview.path);
  if (kept.opened()) {
    // Used again: the last to go.
    futimens(kept.fd(), nullptr);
    preview.served = kept.Held();
    return preview.served.opened() ? std::move(preview) : Refused();
  }
  // Written aside by the decoder and moved in place: two pages asking at once, or a page reading while it is
  // written, never see half a preview.
  QSaveFile written(QString::fromStdString(preview.path));
  DecodedPicture made;
  if (written.open(QIODevice::WriteOnly))
    made = DecodeToFile(DecodeLane::kBackground, file, shown, EncodedAs::kPng, written.handle());
  if (!made.decoded() || !written.commit()) {
    written.cancelWriting();
    return Refused(made.outcome == DecodeOutcome::kUnknown ? Kind::kUnknown : Kind::kRefused);
  }
  preview.served = PictureFile::Open(preview.path).Held();
  if (!preview.served.opened())
    return Refused();
  Trim(previews, preview.path);
  return preview;
}

}  // namespace

void SetMostPagePreviewBytesForTesting(int64_t bytes) {
  most_preview_bytes = bytes > 0 ? bytes : kMostPagePreviewBytes;
}

std::string PreviewPath(const std::string& previews, const std::string& content_key, const QSize& shown) {
  return previews + "/" + content_key + "-" + std::to_string(shown.width()) + "x" + std::to_string(shown.height()) +
         ".png";
}

PagePictureFile PagePicture(PictureFile file, const std::string& path, const QSize& shown,
                            const std::string& previews) {
  if (file.state() == PictureFile::State::kMissing)
    return Refused(Kind::kUnknown);
  if (!file.opened())
    return Refused();
  const WalkedPicture walked = WalkPicture(file);
  // Formats a page decodes that pictures from outside do not come in (icons, AVIF), and anything that is no picture.
  if (walked.format != "png" && walked.format != "jpeg" && walked.format != "gif" && walked.format != "webp" &&
      walked.format != "bmp")
    return Refused(walked.format.isEmpty() ? Kind::kUnknown : Kind::kRefused);
  if (SmallEnough(walked)) {
    PagePictureFile original;
    original.kind = Kind::kOriginal;
    original.path = path;
    original.format = walked.format;
    original.served = std::move(file);
    return original;
  }
  return Preview(file, shown, previews);
}

PagePictureFile PagePicture(const std::string& path, const QSize& shown, const std::string& previews) {
  return PagePicture(PictureFile::Open(path).Held(), path, shown, previews);
}

}  // namespace utility
