// Free helpers of the toolkit: bare layouts, centring, elided text, the conversation list's time texts, the
// avatar painter of list rows and the profile card's watermark. UI thread only.
#ifndef VONMIR_UI_UI_EASY_FUNC_H_
#define VONMIR_UI_UI_EASY_FUNC_H_

#include <ctime>
#include <vector>

#include <QDateTime>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QString>

class QHBoxLayout;
class QPainter;
class QVBoxLayout;
class QWidget;

namespace biz {
struct WaterMarkConfig;
}

namespace client_zell {

// Without margins or spacing; the caller owns the layout.
QVBoxLayout* CreateVLayout();
QHBoxLayout* CreateHLayout();

// Centred on the virtual desktop.
void moveToDesktopCenter(QWidget* w);

// Elided at the right only when the text does not fit the width.
void drawElidedText(QPainter* painter, const QRectF& rect, const QString& text);

// `time` in seconds since the epoch: today "HH:mm", the 86400 s before today's local midnight "yesterday",
// earlier "MM-dd"; 0 gives the empty text.
QString timeToStringToDel(long& time);
QString timeToStringToDelAt(long time, std::time_t now);
// `time` in milliseconds since the epoch, by calendar date: today "HH:mm", the day before "yesterday",
// otherwise "MM-dd".
QString timeToString(const long& time);
QString timeToStringAt(long time, const QDateTime& now);

// The picture of `media_id` in `rect` with rounded corners, or the blue placeholder with the shortened `holder`
// while it is fetched or decoded (AvatarPictures); a picture ready later repaints `update_widget`, if it still
// exists.
void drawAvatar(QPainter* painter, const QRect& rect, const QString& media_id, const QString& holder,
                QWidget* update_widget);

// The profile card's watermark by the device-management settings: null when they switch it off or the size is
// empty, transparent when they name no text.
QPixmap generateProfileWatermarkPixmap(int width, int height);
// The same from given settings.
QPixmap ProfileWatermarkPixmap(const biz::WaterMarkConfig& config, int width, int height);

// Where the watermark's texts go, in the painter's rotated coordinates, with their baselines at y.
struct WatermarkText {
  int x;
  int y;
  bool custom;  // the custom text; otherwise the name text

  bool operator==(const WatermarkText& other) const { return x == other.x && y == other.y && custom == other.custom; }
};
std::vector<WatermarkText> LayoutWatermarkTexts(int width, int height, bool dense, int name_width, int custom_width);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_EASY_FUNC_H_
