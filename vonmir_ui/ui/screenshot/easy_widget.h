// EasyWidget: the base of frameless windows and panels that are dragged by an inner area and resized by their
// edges and corners, with per-direction switches, an optional fixed aspect ratio and an optional rectangle that
// confines both; each drag and resize is reported by signals. EasyBar: a light title strip of minimise,
// maximise, restore and close glyph buttons that only emits signals. UI thread only.
#ifndef VONMIR_UI_UI_SCREENSHOT_EASY_WIDGET_H_
#define VONMIR_UI_UI_SCREENSHOT_EASY_WIDGET_H_

#include <functional>

#include <QColor>
#include <QCursor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <QWidget>

class QToolButton;

namespace client_zell {

class EasyWidget : public QWidget {
  Q_OBJECT

 public:
  enum ScaleDirection {
    ScaleTop = 0,
    ScaleLeft,
    ScaleRight,
    ScaleBottom,
    ScaleLeftTop,
    ScaleRightTop,
    ScaleLeftBottom,
    ScaleRightBottom,
    ScaleDirectionCount,
  };

  explicit EasyWidget(QWidget* parent = nullptr);
  ~EasyWidget() override;

  void setMoveEnabled(bool enable, bool change_cursor);
  // `scale_area_width` is the depth of the edge strips and the margin around the move area.
  void setScaleEnabled(bool enable, int scale_area_width);
  // Entry i switches direction i; eight entries.
  void setScaleDetachDirection(QVector<bool> enable_vec);
  void setScaleKeepAspectRatio(bool keep);
  // A valid rectangle confines moving and resizing; any other lifts the limit.
  void setLimitMoveRect(const QRect& rect);
  // Resizing sets a fixed size instead of resizing.
  void setFixedResizeMode(bool fixed);

  void CalculateScaleDetachRect();
  // The first enabled direction, in enumeration order, whose strip holds `pos` goes to `action`.
  bool checkOutScaleState(QPoint pos, std::function<void(ScaleDirection)> action);
  void handleScale(QPoint lefttop, QPoint press, QPoint now, QRect rect, ScaleDirection direction);

 signals:
  void widgetManullyScaleBegin(const QSize& size);
  void widgetManullyScaled(const QSize& size);
  void widgetManullyScaleEnd(const QSize& size);
  void widgetManullyMoveBegin(const QPoint& pos);
  void widgetManullyMoved(const QPoint& pos);
  void widgetManullyMoveEnd(const QPoint& pos);
  void widgetDoubleClicked(const QPoint& pos);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  bool move_enable_ = false;
  bool move_change_cursor = true;
  bool move_pressed_ = false;
  QPoint move_pressed_point_;
  QPoint move_pressed_offset_;
  QRect move_rect_;
  bool fixed_resize_mode_ = true;
  bool scale_enable_ = false;
  bool scale_pressed_ = false;
  QPoint scale_pressed_point_;
  QPoint scale_lefttop_point_;
  QRect before_scale_rect_;
  ScaleDirection scale_direction_ = ScaleDirectionCount;
  bool resize_after_rect_calculate_ = true;
  QRect scale_detach_rect_[ScaleDirectionCount];
  QCursor scale_cursor_[ScaleDirectionCount];
  bool scale_detach_direction_[ScaleDirectionCount];
  bool keep_aspect_ratio_ = false;
  qreal aspect_ratio_ = 0;
  bool limit_move_in_rect_ = false;
  QRect limit_move_rect_;
  int scale_ctl_padding = 0;
};

class EasyBar : public QWidget {
  Q_OBJECT

 public:
  explicit EasyBar(QWidget* parent);
  ~EasyBar() override;

  // Each made on first request.
  QToolButton* minButton();
  QToolButton* maxButton();
  QToolButton* restoreButton();
  QToolButton* closeButton();

  void setColor(QColor color);

  // A 40 x 28 glyph button of the icon font.
  static QToolButton* CreateEasyButton(const QString& icon_text, const QString& tip, QWidget* parent);

 signals:
  void signalMax();
  void signalMin();
  void signalNormal();
  void signalClose();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QToolButton* min_btn_ = nullptr;
  QToolButton* max_btn_ = nullptr;
  QToolButton* restore_btn_ = nullptr;
  QToolButton* close_btn_ = nullptr;
  QColor color_ = QColor(255, 255, 255);
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SCREENSHOT_EASY_WIDGET_H_
