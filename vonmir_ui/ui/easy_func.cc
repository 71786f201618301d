/*
 * Small drawing, layout and text helpers that keep no state between calls. The two time formatters
 * differ in more than their unit: the one in seconds compares against local midnight, the one in
 * milliseconds compares calendar dates, so they treat zero and future times differently. Each has
 * a variant that takes the current time as an argument, and the plain form only supplies the
 * clock.
 */
#include "vonmir_ui/ui/easy_func.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDesktopWidget>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "vonmir_ui/ui/avatar.h"
#include "vonmir_ui/ui/avatar_pictures.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

constexpr char kYesterdayKey[] = "pc_conv_list_time_yesterday";
constexpr long kSecondsPerDay = 86400;
constexpr qreal kAvatarRadius = 4.0;
const QColor kPlaceholderColor(50, 150, 250);
constexpr int kPlaceholderPixelSize = 14;

QString Yesterday() {
  return Localized(kYesterdayKey);
}

// Pads with a zero on the left, so 7 gives "07"; longer numbers are not cut.
QString TwoDigits(int value) {
  return QString("%1").arg(value, 2, 10, QLatin1Char('0'));
}

void SetRenderHints(QPainter* painter) {
  painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

}  // namespace

QVBoxLayout* CreateVLayout() {
  auto* layout = new QVBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

QHBoxLayout* CreateHLayout() {
  auto* layout = new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

void moveToDesktopCenter(QWidget* w) {
  const QWidget* desktop = QApplication::desktop();
  // Integer halves: a 400-pixel-wide widget on a 1920-pixel desktop gets x = 1919 / 2 - 200 = 759.
  w->move((desktop->width() - 1) / 2 - w->width() / 2, (desktop->height() - 1) / 2 - w->height() / 2);
}

void drawElidedText(QPainter* painter, const QRectF& rect, const QString& text) {
  // Measured with the painter's current font, so the caller sets the font first.
  const QFontMetrics metrics = painter->fontMetrics();
  QString shown = text;
  if (metrics.horizontalAdvance(text) > rect.width())
    shown = metrics.elidedText(text, Qt::ElideRight, static_cast<int>(rect.width()));
  painter->drawText(rect, shown);
}

QString timeToStringToDel(long& time) {
  return timeToStringToDelAt(time, std::time(nullptr));
}

QString timeToStringToDelAt(long time, std::time_t now) {
  if (time == 0)
    return QString();
  std::tm today{};
  if (!localtime_r(&now, &today))
    return QString();
  today.tm_hour = 0;
  today.tm_min = 0;
  today.tm_sec = 0;
  // Midnight may fall on the other side of a daylight-saving change than now does.
  today.tm_isdst = -1;
  // mktime reads the fields as local time, giving the second at which today began.
  const std::time_t today_start = std::mktime(&today);

  const std::time_t when = static_cast<std::time_t>(time);
  std::tm local{};
  if (!localtime_r(&when, &local))
    return QString();
  // Has no upper bound, so a time later than today also shows as a bare hour and minute. With now
  // at 10:30 on 15 May, 00:00 that day gives "00:00", 23:59 on 14 May gives yesterday's text and
  // noon on 13 May gives "05-13".
  if (when >= today_start)
    return QString("%1:%2").arg(TwoDigits(local.tm_hour), TwoDigits(local.tm_min));
  if (when >= today_start - kSecondsPerDay)
    return Yesterday();
  // tm_mon counts from 0, hence the 1 added.
  return QString("%1-%2").arg(TwoDigits(local.tm_mon + 1), TwoDigits(local.tm_mday));
}

QString timeToString(const long& time) {
  return timeToStringAt(time, QDateTime::currentDateTime());
}

QString timeToStringAt(long time, const QDateTime& now) {
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(time);
  // Brought to local time because `when` is local too; dates from different zones would not
  // compare.
  const QDate today = now.toLocalTime().date();
  if (when.date() == today)
    return when.toString("HH:mm");
  if (when.date() == today.addDays(-1))
    return Yesterday();
  // Future dates end here as well, and so does 0, which is formatted as the epoch's own date.
  return when.toString("MM-dd");
}

void drawAvatar(QPainter* painter, const QRect& rect, const QString& media_id, const QString& holder,
                QWidget* update_widget) {
  const QImage image = AvatarPictures::Instance().ForMedia(media_id.toStdString(), rect.size(),
                                                           painter->device()->devicePixelRatioF(), update_widget);
  if (!image.isNull()) {
    SetRenderHints(painter);
    QPainterPath clip;
    clip.addRoundedRect(rect, kAvatarRadius, kAvatarRadius);
    // Replaces whatever clip the painter had, and clipping is off on return; a caller that needs
    // its clip, pen or font later saves the painter around the call.
    painter->setClipPath(clip);
    painter->drawImage(rect, image);
    painter->setClipping(false);
    return;
  }

  SetRenderHints(painter);
  QPainterPath path;
  path.addRoundedRect(rect, kAvatarRadius, kAvatarRadius);
  painter->fillPath(path, kPlaceholderColor);
  painter->setPen(Qt::white);
  const QFont font = GetFontRegular(kPlaceholderPixelSize);
  painter->setFont(font);
  const QFontMetrics metrics(font);
  const QString wording = AvatarWording(holder);
  // Centres by the measured width: a 28-pixel wording in a 40-pixel rect starts 6 pixels in. The
  // point is the text's top left corner, not its baseline, because drawText below gets a
  // rectangle.
  const int x = rect.left() + (rect.width() - metrics.horizontalAdvance(wording)) / 2;
  const int y = rect.top() + (rect.height() - metrics.height()) / 2;
  painter->drawText(QRect(QPoint(x, y), rect.bottomRight()), wording);
  painter->setClipping(false);
}

}  // namespace client_zell
