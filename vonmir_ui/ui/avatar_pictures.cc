#include "vonmir_ui/ui/avatar_pictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>
#include <QWidget>

#include "base/logging.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/picture_reader.h"
#include "vonmir_ui/image/image_loader.h"
#include "vonmir_ui/ui/picture_decode_pool.h"

namespace client_zell {

namespace {

constexpr char kAvatarMode[] = "thumb";
// A list's worth of avatars at a few sizes: 32 MiB, each entry counted as at least 1 KiB.
constexpr int kCacheBytes = 32 * 1024 * 1024;
constexpr int kLeastEntryBytes = 1024;

// The file as it is now: a new file at the same path (a new avatar fetched) gives another identity. Empty when
// there is no file.
QString FileIdentity(const QString& path) {
  struct stat info;
  if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return QString();
  return QStringLiteral("%1:%2:%3:%4.%5")
      .arg(info.st_dev)
      .arg(info.st_ino)
      .arg(info.st_size)
      .arg(info.st_mtim.tv_sec)
      .arg(info.st_mtim.tv_nsec);
}

void Repaint(QWidget* widget) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
    area->viewport()->update();
  else if (widget)
    widget->update();
}

}  // namespace

AvatarPictures& AvatarPictures::Instance() {
  static AvatarPictures* instance = new AvatarPictures();
  return *instance;
}

AvatarPictures::AvatarPictures() : made_(kCacheBytes) {}

AvatarPictures::Picture AvatarPictures::ForFile(const QString& path, const QSize& area, qreal pixel_ratio,
                                                QWidget* repaint) {
  CEF_REQUIRE_UI_THREAD();
  const QString identity = path.isEmpty() ? QString() : FileIdentity(path);
  if (identity.isEmpty())
    return Picture();
  const QSize fit = utility::PaintedFit(area, pixel_ratio);
  const QString key = QStringLiteral("%1\n%2\n%3x%4").arg(path, identity).arg(fit.width()).arg(fit.height());
  if (const QImage* image = made_.object(key))
    return image->isNull() ? Picture() : Picture{State::kReady, *image};
  auto waiting = making_.find(key);
  if (waiting == making_.end()) {
    waiting = making_.insert(key, {});
    decode(key, path, fit);
  }
  if (repaint && !waiting->contains(repaint))
    waiting->append(repaint);
  return Picture{State::kMaking, QImage()};
}

QImage AvatarPictures::ForMedia(const std::string& media_id, const QSize& area, qreal pixel_ratio, QWidget* repaint) {
  CEF_REQUIRE_UI_THREAD();
  if (media_id.empty())
    return QImage();
  ImageLoader& loader = ImageLoader::Instance();
  if (loader.hasImage(media_id, kAvatarMode))
    return ForFile(QString::fromStdString(loader.getImage(media_id, kAvatarMode)), area, pixel_ratio, repaint).image;
  if (!loader.IsAleadyRequest(media_id, kAvatarMode)) {
    // A recorded picture answers at once, a fetched one on a worker thread: either way the repaint is posted.
    QPointer<QWidget> target(repaint);
    loader.loadImage(
        media_id, kAvatarMode,
        [target](const std::string&) {
          QMetaObject::invokeMethod(
              QCoreApplication::instance(), [target] { Repaint(target); }, Qt::QueuedConnection);
        },
        nullptr);
  }
  return QImage();
}

void AvatarPictures::decode(const QString& key, const QString& path, const QSize& fit) {
  ++decodes_;
  // One decode at a time with the screens' other pictures: a list of large avatars holds one of them in memory.
  PictureDecodePool()->start([key, path, fit] {
    QImage image = PaintReady(utility::ReadPicture(path, fit));
    // Back on the UI thread: the instance lives as long as the process.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [key, image] { AvatarPictures::Instance().made(key, image); },
        Qt::QueuedConnection);
  });
}

void AvatarPictures::made(const QString& key, const QImage& image) {
  CEF_REQUIRE_UI_THREAD();
  if (image.isNull())
    LOG(WARNING) << "AvatarPictures: an avatar file does not decode";
  // Never past the whole cache, so that it is always kept (and not decoded again at the next paint).
  const int cost = static_cast<int>(std::clamp<qsizetype>(image.sizeInBytes(), kLeastEntryBytes, kCacheBytes));
  made_.insert(key, new QImage(image), cost);
  const QVector<QPointer<QWidget>> waiting = making_.take(key);
  for (const QPointer<QWidget>& widget : waiting)
    Repaint(widget);
}

}  // namespace client_zell
