#include "vonmir_jsapi_handlers/browser/page_picture.h"

#include <cstdint>

#include <QImage>
#include <QString>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "utility/picture_reader.h"

namespace client_zell {
namespace jsapi_handler {

namespace {

using Kind = PagePictureFile::Kind;

constexpr int64_t kLargestPagePicturePixels = int64_t{2048} * 2048;
// An animation's frames together: the page's decoder may keep each of them decoded.
constexpr int64_t kLargestPageAnimationPixels = 4 * kLargestPagePicturePixels;

}  // namespace

PagePictureFile PagePicture(const std::string& path, const QSize& shown) {
  const QString file = QString::fromStdString(path);
  const utility::PictureClaim claim = utility::InspectPicture(file, shown);
  if (claim.verdict == utility::PictureVerdict::kUnknown)
    return {Kind::kUnknown, std::string()};
  if (claim.verdict == utility::PictureVerdict::kRefused)
    return {Kind::kRefused, std::string()};
  const int64_t pixels = int64_t{claim.sides.width()} * claim.sides.height();
  if (pixels <= kLargestPagePicturePixels && pixels * claim.frames <= kLargestPageAnimationPixels)
    return {Kind::kOriginal, path};
  // One preview per size a page shows, made once.
  const std::string preview =
      path + ".preview-" + std::to_string(shown.width()) + "x" + std::to_string(shown.height()) + ".png";
  if (base::PathExists(base::FilePath(preview)))
    return {Kind::kPreview, preview};
  const QImage picture = utility::ReadPicture(file, shown);
  if (picture.isNull() || !picture.save(QString::fromStdString(preview), "PNG"))
    return {Kind::kRefused, std::string()};
  return {Kind::kPreview, preview};
}

}  // namespace jsapi_handler
}  // namespace client_zell
