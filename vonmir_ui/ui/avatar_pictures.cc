#include "vonmir_ui/ui/avatar_pictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QImageReader>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWidget>

#include "base/logging.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_decoders.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_ui/image/image_loader.h"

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

// A picture built into the client (":/images/logo.png"): Qt's resource system reads it, not the file system.
bool IsResource(const QString& path) {
  return path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("qrc:"));
}

// A built-in picture is the client's own, small and fixed: read at once, in this process. Null when there is none.
QImage ResourcePicture(const QString& path, const QSize& fit) {
  QImageReader reader(path.startsWith(QLatin1String("qrc:")) ? path.mid(3) : path);
  QImage image = reader.read();
  if (image.isNull())
    return QImage();
  if (image.width() > fit.width() || image.height() > fit.height())
    image = image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// Never past the whole cache, so that a picture made is always kept (and not made again at the next paint).
int Cost(const QImage& image) {
  return static_cast<int>(std::clamp<qsizetype>(image.sizeInBytes(), kLeastEntryBytes, kCacheBytes));
}

// What a widget's repaint paints: a scroll area's viewport, or the widget itself.
QWidget* Painted(QWidget* widget) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
    return area->viewport();
  return widget;
}

void Repaint(QWidget* widget) {
  if (QWidget* painted = widget ? Painted(widget) : nullptr)
    painted->update();
}

}  // namespace

// Tells the painter of every whole paint of a widget that paints avatars, and of its hiding.
class AvatarPictures::PaintWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      auto* widget = static_cast<QWidget*>(watched);
      if (static_cast<QPaintEvent*>(event)->rect().contains(widget->rect()))
        AvatarPictures::Instance().paintedWhole(watched);
    } else if (event->type() == QEvent::Hide) {
      AvatarPictures::Instance().hidden_.insert(watched);
      AvatarPictures::Instance().settleLater();
    } else if (event->type() == QEvent::Show) {
      AvatarPictures::Instance().hidden_.remove(watched);
    }
    return false;
  }
};

AvatarPictures& AvatarPictures::Instance() {
  static AvatarPictures* instance = new AvatarPictures();
  return *instance;
}

AvatarPictures::AvatarPictures() : made_(kCacheBytes), watch_(new PaintWatch()) {}

AvatarPictures::Picture AvatarPictures::ForFile(const QString& path, const QSize& area, qreal pixel_ratio,
                                                QWidget* repaint) {
  CEF_REQUIRE_UI_THREAD();
  const bool resource = IsResource(path);
  const QString identity = path.isEmpty() ? QString() : resource ? QStringLiteral("resource") : FileIdentity(path);
  if (identity.isEmpty())
    return Picture();
  const QSize fit = utility::PaintedFit(area, pixel_ratio);
  const QString key = QStringLiteral("%1\n%2\n%3x%4").arg(path, identity).arg(fit.width()).arg(fit.height());
  if (const QImage* image = made_.object(key))
    return image->isNull() ? Picture() : Picture{State::kReady, *image};
  if (resource) {
    const QImage image = ResourcePicture(path, fit);
    if (image.isNull())
      LOG(WARNING) << "AvatarPictures: no built-in picture " << path.toStdString();
    made_.insert(key, new QImage(image), Cost(image));
    return image.isNull() ? Picture() : Picture{State::kReady, image};
  }
  auto waiting = making_.find(key);
  if (waiting == making_.end()) {
    waiting = making_.insert(key, Making());
    decode(key, path, fit, waiting->wanted);
  }
  waiting->wanted->store(true);
  if (repaint) {
    if (!waiting->repaint.contains(repaint))
      waiting->repaint.append(repaint);
    QWidget* painted = Painted(repaint);
    watch(painted);
    waiting->asked_in.insert(painted, whole_paints_.value(painted));
  }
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
        [target](const std::string&) { PostToUi(target, [](QWidget& widget) { Repaint(&widget); }); }, nullptr);
  }
  return QImage();
}

void AvatarPictures::decode(const QString& key, const QString& path, const QSize& fit,
                            std::shared_ptr<std::atomic<bool>> wanted) {
  ++decodes_;
  // In the lane of the screens' other pictures shown unasked: a list of large avatars holds a few of them in memory,
  // and nothing the user opened waits for them. Told its file, the lane lets a heavy one wait beside the ordinary
  // avatars, not before them, and not yet started, so that one no longer shown by its turn is dropped. The task's
  // texts are its own, shared with no widget: a widget lets go of its copy inside Qt, which counts the shares with
  // atomics the thread sanitizer does not see.
  utility::StartPictureDecode(
      utility::DecodeLane::kBackground,
      [key = QString(key.constData(), key.size()), path = QString(path.constData(), path.size()), fit, wanted] {
        if (!wanted->load()) {
          CefPostTask(TID_UI, [key] { AvatarPictures::Instance().unmade(key); });
          return;
        }
        utility::DecodedPicture decoded = utility::DecodeStill(utility::DecodeLane::kBackground, path, fit);
        // A picture its decoder died with stays unshown, as one the reader refuses: its placeholder is painted.
        const QImage image = decoded.decoded() ? std::move(decoded.frames.front()) : QImage();
        // Back on the UI thread: the instance lives as long as the process.
        CefPostTask(TID_UI, [key, image] { AvatarPictures::Instance().made(key, image); });
      },
      path.toStdString());
}

void AvatarPictures::made(const QString& key, const QImage& image) {
  CEF_REQUIRE_UI_THREAD();
  if (image.isNull())
    LOG(WARNING) << "AvatarPictures: an avatar file does not decode";
  made_.insert(key, new QImage(image), Cost(image));
  const Making making = making_.take(key);
  for (const QPointer<QWidget>& widget : making.repaint)
    Repaint(widget);
}

void AvatarPictures::unmade(const QString& key) {
  CEF_REQUIRE_UI_THREAD();
  ++dropped_;
  // A widget that shows it again asks for it again at its next paint.
  const Making making = making_.take(key);
  for (const QPointer<QWidget>& widget : making.repaint)
    Repaint(widget);
}

void AvatarPictures::watch(QWidget* painted) {
  if (whole_paints_.contains(painted))
    return;
  whole_paints_.insert(painted, 0);
  painted->installEventFilter(watch_);
  QObject::connect(painted, &QObject::destroyed, watch_,
                   [](QObject* gone) { AvatarPictures::Instance().forget(gone); });
  // A scroll moves what was painted and paints only the strip it uncovers: painted whole instead, the rows
  // scrolled away are told from those still shown.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(painted->parentWidget())) {
    if (area->viewport() == painted) {
      for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
        QObject::connect(bar, &QScrollBar::valueChanged, painted, [painted] { painted->update(); });
    }
  }
}

void AvatarPictures::paintedWhole(QObject* painted) {
  ++whole_paints_[painted];
  settleLater();
}

void AvatarPictures::forget(QObject* painted) {
  whole_paints_.remove(painted);
  hidden_.remove(painted);
  settleLater();
}

void AvatarPictures::settleLater() {
  if (settling_)
    return;
  settling_ = true;
  // After the paint under way: what it asks for is counted as shown.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { AvatarPictures::Instance().settle(); }, Qt::QueuedConnection);
}

void AvatarPictures::settle() {
  CEF_REQUIRE_UI_THREAD();
  settling_ = false;
  for (Making& making : making_) {
    // Asked for by no widget (a caller that repaints nothing): wanted until made.
    bool shown = making.asked_in.isEmpty();
    for (auto asked = making.asked_in.cbegin(); !shown && asked != making.asked_in.cend(); ++asked) {
      const auto paints = whole_paints_.constFind(asked.key());
      shown = paints != whole_paints_.cend() && *paints == asked.value() && !hidden_.contains(asked.key());
    }
    making.wanted->store(shown);
  }
}

}  // namespace client_zell
