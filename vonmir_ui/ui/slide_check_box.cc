/*
 * Draws the switch from two sources: the checked state picks the track's colour at once, while the
 * knob's place comes from an animation. Each toggle sets the animation's direction and starts it
 * if it is at rest; every new value asks for a repaint, which reads the value back through knobX.
 * The end of the run depends on the widget's size, so it is set again on each resize.
 */
#include "vonmir_ui/ui/slide_check_box.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVariantAnimation>

namespace client_zell {

namespace {

const int kKnobStart = 3;
const int kKnobTop = 2;
const qreal kKnobInset = 4.5;
const int kSlideMs = 300;

}  // namespace

ZVSlideCheckBox::ZVSlideCheckBox(QWidget* parent) : QCheckBox(parent) {
  setChecked(false);
  initAnimation();
}

void ZVSlideCheckBox::initAnimation() {
  if (!animation_) {
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kSlideMs);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QCheckBox::toggled, this, [this](bool checked) {
      // A running slide turns round where it is.
      animation_->setDirection(checked ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
      if (animation_->state() != QAbstractAnimation::Running)
        animation_->start();
    });
  }
  animation_->setStartValue(kKnobStart);
  // At 44 x 22 the run ends at 23: the knob, 17.5 wide, then reaches 40.5, which leaves 3.5 on the
  // right against 3 on the left.
  animation_->setEndValue(width() - height() + 1);
}

int ZVSlideCheckBox::knobX() const {
  return animation_->currentValue().toInt();
}

void ZVSlideCheckBox::paintEvent(QPaintEvent*) {
  const int w = width();
  const int h = height();
  const int r = h / 2;
  const int d = 2 * r;
  QPainterPath track;
  // Runs counterclockwise from the right side, as arcTo does with positive sweeps; its angles
  // count from three o'clock.
  track.moveTo(w, h - r);
  track.lineTo(w, r);
  track.arcTo(QRectF(w - d, 0, d, d), 0, 90);
  track.lineTo(r, 0);
  track.arcTo(QRectF(0, 0, d, d), 90, 90);
  track.lineTo(0, h - r);
  track.arcTo(QRectF(0, h - d, d, d), 180, 90);
  track.lineTo(r, h);
  track.arcTo(QRectF(w - d, h - d, d, d), 270, 90);
  track.closeSubpath();

  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  painter.setPen(Qt::NoPen);
  painter.fillPath(track, isChecked() ? QColor(50, 150, 250) : QColor(204, 204, 204));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(knobX(), kKnobTop, h - kKnobInset, h - kKnobInset));
}

void ZVSlideCheckBox::resizeEvent(QResizeEvent* event) {
  QCheckBox::resizeEvent(event);
  initAnimation();
  setStyleSheet(QString("QCheckBox::indicator{width: %1px; height: %2px}").arg(width()).arg(height()));
}

}  // namespace client_zell
