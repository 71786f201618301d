/*
 * Paints a filled circle and then the stored text centred over it; QLabel's own painting is not
 * called, so a text or pixmap set through QLabel does not show.
 */
#include "vonmir_ui/ui/common/round_control_item.h"

#include <QPainter>

namespace client_zell {

ZVRoundLabel::ZVRoundLabel(QWidget* parent) : QLabel(parent) {}

void ZVRoundLabel::setIconColor(const QColor& color) {
  background_color_ = color;
}

void ZVRoundLabel::setIconText(const QString& text, const QColor& color) {
  label_text_ = text;
  text_color_ = color;
}

void ZVRoundLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  // Pen and brush share the colour, so the circle has no separate rim; the text sets its own pen
  // afterwards.
  painter.setPen(background_color_);
  painter.setBrush(background_color_);
  painter.drawEllipse(QRect(0, 0, width() - 2, height() - 2));
  painter.setPen(text_color_);
  painter.setFont(font());
  painter.drawText(QRect(2, 2, width() - 4, height() - 4), Qt::AlignCenter, label_text_);
}

}  // namespace client_zell
