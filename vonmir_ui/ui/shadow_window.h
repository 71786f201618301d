// A soft shadow drawn around a window from outside it: a graphics effect that paints a blurred, coloured
// silhouette of its source, and a transparent, click-through companion window carrying that effect which follows
// a bound widget. UI thread only.
#ifndef VONMIR_UI_UI_SHADOW_WINDOW_H_
#define VONMIR_UI_UI_SHADOW_WINDOW_H_

#include <QColor>
#include <QGraphicsEffect>
#include <QPoint>
#include <QSize>
#include <QWidget>

namespace client_zell {

class CustomShadowEffect : public QGraphicsEffect {
  Q_OBJECT

 public:
  explicit CustomShadowEffect(QObject* parent = nullptr);

  void setDistance(qreal distance);
  qreal distance() const { return distance_; }
  void setBlurRadius(qreal blur_radius);
  qreal blurRadius() const { return blur_radius_; }
  void setColor(const QColor& color) { color_ = color; }
  QColor color() const { return color_; }

  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  qreal distance_ = 50.0;
  qreal blur_radius_ = 12.0;
  QColor color_{0, 0, 0, 80};
};

class ZVShadowWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ZVShadowWindow(QWidget* parent = nullptr);

  void setDistance(qreal distance) { distance_ = distance; }
  qreal distance() const { return distance_; }
  void setBlurRadius(qreal blur_radius) { blur_radius_ = blur_radius; }
  qreal blurRadius() const { return blur_radius_; }
  void setColor(const QColor& color) { color_ = color; }
  QColor color() const { return color_; }

  // From now on the window mirrors w's moves, resizes, showing, hiding and closing, and goes when w goes.
  void bindToWidget(QWidget* w);
  void adjustPostion(QWidget* w, const QPoint& pos);
  void adjustSize(QWidget* w, const QSize& size);

  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  // The width of the shadow on each side of the bound widget.
  int margin() const { return static_cast<int>(distance_ + blur_radius_); }

  qreal distance_ = 50.0;
  qreal blur_radius_ = 12.0;
  QColor color_{0, 0, 0, 80};
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SHADOW_WINDOW_H_
