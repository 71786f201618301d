/*
 * Paints a shadow in a separate window that trails another widget. bindToWidget installs the
 * window as an event filter on the bound widget and gives an inner widget the CustomShadowEffect;
 * from then on eventFilter turns the bound widget's events into the window's own geometry and
 * visibility. Distance plus blur radius is the margin used both by the effect's bounding rectangle
 * and by the window's size.
 */
#include "vonmir_ui/ui/shadow_window.h"

#include <QEvent>
#include <QImage>
#include <QMoveEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

// Exported by QtWidgets without a public header.
QT_BEGIN_NAMESPACE
extern Q_WIDGETS_EXPORT void qt_blurImage(QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly,
                                          int transposed = 0);
QT_END_NAMESPACE

namespace client_zell {

CustomShadowEffect::CustomShadowEffect(QObject* parent) : QGraphicsEffect(parent) {}

void CustomShadowEffect::setDistance(qreal distance) {
  distance_ = distance;
  // Qt has to be told that boundingRectFor would now answer differently, or it keeps painting
  // within the old rectangle.
  updateBoundingRect();
}

void CustomShadowEffect::setBlurRadius(qreal blur_radius) {
  blur_radius_ = blur_radius;
  updateBoundingRect();
}

QRectF CustomShadowEffect::boundingRectFor(const QRectF& rect) const {
  const qreal m = distance_ + blur_radius_;
  return rect.united(rect.adjusted(-m, -m, m, m));
}

void CustomShadowEffect::draw(QPainter* painter) {
  if (distance_ + blur_radius_ <= 0) {
    drawSource(painter);
    return;
  }
  QPoint offset;
  const QPixmap px = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
  if (px.isNull())
    return;

  const QTransform restore = painter->worldTransform();
  // The pixmap and its offset are in device coordinates, so the painter's own transform must not
  // be applied a second time; it is put back at the end.
  painter->setWorldTransform(QTransform());

  const int d = static_cast<int>(distance_);
  const QSize size(px.width() + 2 * d, px.height() + 2 * d);
  QImage silhouette(size, QImage::Format_ARGB32_Premultiplied);
  silhouette.fill(0);
  {
    QPainter p(&silhouette);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Enlarges the source by the distance on each side and keeps it centred: a 300-pixel pixmap at
    // distance 50 is scaled to 400 and drawn from -50 to 350.
    p.drawPixmap(QPointF(-distance_, -distance_), px.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  }

  QImage blurred(size, QImage::Format_ARGB32_Premultiplied);
  blurred.fill(0);
  {
    QPainter p(&blurred);
    qt_blurImage(&p, silhouette, blur_radius_, false, true);
  }
  silhouette = blurred;

  {
    QPainter p(&silhouette);
    // SourceIn keeps the blurred alpha as a mask for the colour: with the default alpha of 80 an
    // opaque pixel ends at 80 and a half-transparent one near 40.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(silhouette.rect(), color_);
  }

  painter->drawImage(offset, silhouette);
  painter->drawPixmap(offset, px);
  painter->setWorldTransform(restore);
}

ZVShadowWindow::ZVShadowWindow(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_DeleteOnClose);
}

void ZVShadowWindow::bindToWidget(QWidget* w) {
  if (!w)
    return;
  w->installEventFilter(this);
  const QSize hint = w->sizeHint();
  const int m = margin();
  setFixedSize(hint.width() + 2 * m, hint.height() + 2 * m);

  auto* inner = new QWidget(this);
  inner->setFixedSize(hint);
  inner->setAutoFillBackground(true);
  inner->move(m, m);
  auto* effect = new CustomShadowEffect(inner);
  // The window's setters only store their values, which reach the effect here, so they must be
  // called before binding.
  effect->setBlurRadius(blur_radius_);
  effect->setDistance(distance_);
  effect->setColor(color_);
  inner->setGraphicsEffect(effect);
  inner->show();

  adjustPostion(w, w->pos());
  adjustSize(w, w->size());
}

void ZVShadowWindow::adjustPostion(QWidget* w, const QPoint& pos) {
  if (!w)
    return;
  const int m = margin();
  // The margin lies outside the widget: at the default 62, a widget at (100, 80) puts this window
  // at (38, 18).
  move(pos.x() - m, pos.y() - m);
}

void ZVShadowWindow::adjustSize(QWidget* w, const QSize& size) {
  if (!w)
    return;
  const int m = margin();
  setFixedSize(size.width() + 2 * m, size.height() + 2 * m);
}

bool ZVShadowWindow::eventFilter(QObject* obj, QEvent* e) {
  auto* widget = qobject_cast<QWidget*>(obj);
  switch (e->type()) {
    case QEvent::Move:
      if (widget)
        adjustPostion(widget, static_cast<QMoveEvent*>(e)->pos());
      break;
    case QEvent::Resize:
      if (widget)
        adjustSize(widget, static_cast<QResizeEvent*>(e)->size());
      break;
    case QEvent::Destroy:
      // The widget is inside its destructor at this point, so the window goes later, from the
      // event loop.
      deleteLater();
      break;
    case QEvent::Show:
      show();
      break;
    case QEvent::Hide:
      hide();
      break;
    case QEvent::Close:
      close();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(obj, e);
}

}  // namespace client_zell
