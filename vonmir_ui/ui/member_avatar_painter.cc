#include "vonmir_ui/ui/member_avatar_painter.h"

#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "utility/picture_reader.h"
#include "vonmir_ui/image/image_loader.h"
#include "vonmir_ui/ui/toolkit_resources.h"
#include "vonmir_ui/ui_base/base_view.h"

// Qt's macro must be used outside any namespace.
static void InitChatPopupResources() {
  Q_INIT_RESOURCE(chat_popups);
}

namespace client_zell {

namespace {

constexpr char kAvatarMode[] = "thumb";
const QColor kPlaceholderColor(50, 150, 250);

// Decoded for `area`, whatever the file claims.
QImage ReadAvatar(const std::string& media_id, const QSize& area, qreal pixel_ratio) {
  ImageLoader& loader = ImageLoader::Instance();
  if (media_id.empty() || !(loader.hasImage(media_id, kAvatarMode) || loader.IsAleadyRequest(media_id, kAvatarMode)))
    return QImage();
  return utility::ReadPicture(QString::fromStdString(loader.getImage(media_id, kAvatarMode)),
                              utility::PaintedFit(area, pixel_ratio));
}

}  // namespace

void EnsureChatPopupResources() {
  // Linked piece by piece (the tests), a library's resources register only when asked.
  static const bool registered = (InitChatPopupResources(), EnsureToolkitResources(), true);
  (void)registered;
}

void PaintMemberAvatar(QPainter* painter, const QRect& rect, const std::string& media_id, const QString& name,
                       std::function<void()> arrived) {
  ImageLoader& loader = ImageLoader::Instance();
  if (!media_id.empty() && !loader.hasImage(media_id, kAvatarMode) && !loader.IsAleadyRequest(media_id, kAvatarMode)) {
    // A recorded picture answers at once, a fetched one on a worker thread: either way the repaint is posted.
    auto on_arrival = std::make_shared<std::function<void()>>(std::move(arrived));
    loader.loadImage(
        media_id, kAvatarMode,
        [on_arrival](const std::string&) {
          QMetaObject::invokeMethod(
              QCoreApplication::instance(), [on_arrival] { (*on_arrival)(); }, Qt::QueuedConnection);
        },
        [] {});
  }
  const QImage image = ReadAvatar(media_id, rect.size(), painter->device()->devicePixelRatioF());
  painter->save();
  QPainterPath circle;
  circle.addEllipse(rect);
  if (!image.isNull()) {
    painter->setClipPath(circle);
    painter->drawImage(rect, image);
  } else {
    painter->setPen(Qt::NoPen);
    painter->setBrush(kPlaceholderColor);
    painter->drawPath(circle);
    painter->setPen(Qt::white);
    painter->setFont(GetFontRegular(12));
    painter->drawText(rect, Qt::AlignCenter, name.size() > 2 ? name.right(2) : name);
  }
  painter->restore();
}

}  // namespace client_zell
