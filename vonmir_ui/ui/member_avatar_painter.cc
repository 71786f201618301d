/*
 * Paints a member's round avatar, or a coloured disc with the end of the name while there is no
 * picture, and registers the Qt resources of the chat popups. Painting keeps no state here: each
 * call asks AvatarPictures for the image, giving the rectangle's size and the device's pixel
 * ratio.
 */
#include "vonmir_ui/ui/member_avatar_painter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/avatar_pictures.h"
#include "vonmir_ui/ui/toolkit_resources.h"
#include "vonmir_ui/ui_base/base_view.h"

// Qt's macro must be used outside any namespace.
static void InitChatPopupResources() {
  Q_INIT_RESOURCE(chat_popups);
}

namespace client_zell {

namespace {

const QColor kPlaceholderColor(50, 150, 250);

}  // namespace

void EnsureChatPopupResources() {
  // Linked piece by piece (the tests), a library's resources register only when asked.
  static const bool registered = (InitChatPopupResources(), EnsureToolkitResources(), true);
  (void)registered;
}

void PaintMemberAvatar(QPainter* painter, const QRect& rect, const std::string& media_id, const QString& name,
                       QWidget* list) {
  const QImage image =
      AvatarPictures::Instance().ForMedia(media_id, rect.size(), painter->device()->devicePixelRatioF(), list);
  // Paired with the restore at the end: the clip set below would otherwise cut off whatever the
  // delegate draws next, such as the name.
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
    painter->drawText(rect, Qt::AlignCenter, LastCharacters(name, 2));
  }
  painter->restore();
}

}  // namespace client_zell
