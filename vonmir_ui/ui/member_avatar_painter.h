// The round avatar of a member row, shared by the member picker's and the read-status lists' delegates, and the
// Qt resources of both popups. UI thread only.
#ifndef VONMIR_UI_UI_MEMBER_AVATAR_PAINTER_H_
#define VONMIR_UI_UI_MEMBER_AVATAR_PAINTER_H_

#include <string>

#include <QRect>
#include <QString>

class QPainter;
class QWidget;

namespace client_zell {

// Registers the pictures and the list style of the chat's popups (and the toolkit's), once. UI thread.
void EnsureChatPopupResources();

// Draws the image loader's "thumb" picture of `media_id` scaled into `rect` and clipped to its inscribed circle.
// Until it is fetched and decoded (AvatarPictures), and without one that decodes: a blue disc with the last two
// characters of `name` in white; `list` (its viewport) is repainted once the picture is ready.
void PaintMemberAvatar(QPainter* painter, const QRect& rect, const std::string& media_id, const QString& name,
                       QWidget* list);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_MEMBER_AVATAR_PAINTER_H_
