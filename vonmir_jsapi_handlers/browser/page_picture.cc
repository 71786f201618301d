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

constexpr int64_t kLargestPagePicturePixels = int64_t{2048} * 2048;

}  // namespace

std::string PagePicture(const std::string& path, const QSize& shown) {
  const QString file = QString::fromStdString(path);
  const QSize claimed = utility::InspectPicture(file).sides;
  if (!claimed.isValid() || int64_t{claimed.width()} * claimed.height() <= kLargestPagePicturePixels)
    return path;
  // One preview per size a page shows, made once.
  const std::string preview =
      path + ".preview-" + std::to_string(shown.width()) + "x" + std::to_string(shown.height()) + ".png";
  if (base::PathExists(base::FilePath(preview)))
    return preview;
  const QImage picture = utility::ReadPicture(file, shown);
  if (picture.isNull() || !picture.save(QString::fromStdString(preview), "PNG"))
    return std::string();
  return preview;
}

}  // namespace jsapi_handler
}  // namespace client_zell
