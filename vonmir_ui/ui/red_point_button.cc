#include "vonmir_ui/ui/red_point_button.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>

#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {

namespace {

const int kBadgeSide = 16;
const int kDotSide = 10;
const int kBadgeFontPixels = 10;
const int kLargestCount = 99;

}  // namespace

ZVRedPointButton::ZVRedPointButton(QWidget* parent) : QToolButton(parent) {}

void ZVRedPointButton::setRedPoint(int red_point) {
  red_point_ = red_point;
  update();
}

void ZVRedPointButton::setNumberVisible(bool visible) {
  number_visible_ = visible;
  update();
}

QString ZVRedPointButton::BadgeText(int red_point) {
  return red_point > kLargestCount ? QString("99+") : QString("%1").arg(red_point);
}

void ZVRedPointButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  if (red_point_ <= 0)
    return;
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const int x = event->rect().right() - kBadgeSide;
  const int y = event->rect().top();
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::red);
  if (!number_visible_) {
    painter.drawEllipse(QRect(x, y, kDotSide, kDotSide));
    return;
  }
  painter.drawEllipse(QRect(x, y, kBadgeSide, kBadgeSide));
  const QString text = BadgeText(red_point_);
  const QFont font = GetFontRegular(kBadgeFontPixels);
  QFontMetricsF metrics(font);
  const qreal w = metrics.horizontalAdvance(text);
  const qreal h = metrics.height();
  painter.setPen(Qt::white);
  painter.setFont(font);
  // Centred in the circle; a text wider than the circle overhangs to the left.
  painter.drawText(QRectF(x + (kBadgeSide - w) / 2, y + (kBadgeSide - h) / 2, kBadgeSide - (kBadgeSide - w) / 2,
                          kBadgeSide - (kBadgeSide - h) / 2),
                   text, QTextOption());
}

}  // namespace client_zell
