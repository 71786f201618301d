/*
 * Turns raw mouse events into moves and resizes of a frameless widget, and builds a strip of
 * window buttons. A press is tested against zones derived from the current size: the inner area
 * starts a move, an enabled edge or corner strip starts a resize. Later mouse moves are measured
 * from values saved at the press until the release ends the mode. A resize or a new strip depth
 * marks the zones stale, and the next press or hover rebuilds them before testing. The button
 * strip swaps its own maximise and restore buttons and leaves the window to the receivers of its
 * signals.
 */
#include "vonmir_ui/ui/screenshot/easy_widget.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "vonmir_ui/ui/window_buttons.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

// How far the kept aspect ratio may drift before a step corrects it.
const double kAspectTolerance = 0.0001;

// Screen coordinates stay put while the widget moves under the pointer; local ones would shift
// with the widget and make a drag feed on its own result.
QPoint ScreenPoint(const QMouseEvent* event) {
  return event->screenPos().toPoint();
}

// A corner passes two of these four tests, so handleScale() can treat it as two independent edges:
// ScaleLeftTop satisfies both MovesLeft() and MovesTop().
bool MovesLeft(EasyWidget::ScaleDirection d) {
  return d == EasyWidget::ScaleLeft || d == EasyWidget::ScaleLeftTop || d == EasyWidget::ScaleLeftBottom;
}

bool MovesTop(EasyWidget::ScaleDirection d) {
  return d == EasyWidget::ScaleTop || d == EasyWidget::ScaleLeftTop || d == EasyWidget::ScaleRightTop;
}

bool MovesRight(EasyWidget::ScaleDirection d) {
  return d == EasyWidget::ScaleRight || d == EasyWidget::ScaleRightTop || d == EasyWidget::ScaleRightBottom;
}

bool MovesBottom(EasyWidget::ScaleDirection d) {
  return d == EasyWidget::ScaleBottom || d == EasyWidget::ScaleLeftBottom || d == EasyWidget::ScaleRightBottom;
}

}  // namespace

EasyWidget::EasyWidget(QWidget* parent) : QWidget(parent) {
  // The order must follow ScaleDirection, because the enumerator is the index: entry 4 is
  // ScaleLeftTop and gets the falling diagonal.
  const Qt::CursorShape shapes[ScaleDirectionCount] = {
      Qt::SizeVerCursor,   Qt::SizeHorCursor,   Qt::SizeHorCursor,   Qt::SizeVerCursor,
      Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor,
  };
  for (int i = 0; i < ScaleDirectionCount; ++i) {
    scale_cursor_[i] = QCursor(shapes[i]);
    // The array has no initialiser in the class, so it must be filled here before the first hit
    // test.
    scale_detach_direction_[i] = true;
  }
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  // Without tracking, move events arrive just while a button is held, and the cursor could not
  // change on hover.
  setAttribute(Qt::WA_MouseTracking);
}

EasyWidget::~EasyWidget() = default;

void EasyWidget::setMoveEnabled(bool enable, bool change_cursor) {
  move_enable_ = enable;
  move_change_cursor = change_cursor;
}

// The strip depth also sets the inner margin of the move area, so both kinds of zone become stale
// here.
void EasyWidget::setScaleEnabled(bool enable, int scale_area_width) {
  scale_enable_ = enable;
  scale_ctl_padding = scale_area_width;
  resize_after_rect_calculate_ = true;
}

// A shorter vector leaves the remaining directions as they were; surplus entries are ignored.
void EasyWidget::setScaleDetachDirection(QVector<bool> enable_vec) {
  for (int i = 0; i < ScaleDirectionCount && i < enable_vec.size(); ++i)
    scale_detach_direction_[i] = enable_vec[i];
}

void EasyWidget::setScaleKeepAspectRatio(bool keep) {
  keep_aspect_ratio_ = keep;
}

void EasyWidget::setLimitMoveRect(const QRect& rect) {
  // QRect's right() and bottom() are inclusive, so a one-pixel rectangle has right() equal to
  // left() and still counts as valid.
  limit_move_in_rect_ = rect.right() >= rect.left() && rect.bottom() >= rect.top();
  if (limit_move_in_rect_)
    limit_move_rect_ = rect;
}

void EasyWidget::setFixedResizeMode(bool fixed) {
  fixed_resize_mode_ = fixed;
}

// Both corners given to QRect are inclusive, hence the -1 terms, and the nine zones do not overlap
// while the widget is at least twice the strip depth each way. For 100 x 50 with a depth of 5, the
// top strip covers x 5..94 and y 0..4, the right strip x 95..99 and y 5..44, and the move area x
// 5..94 and y 5..44. A depth of 0 leaves the strips empty and makes the whole widget the move
// area.
void EasyWidget::CalculateScaleDetachRect() {
  const int w = width();
  const int h = height();
  const int p = scale_ctl_padding;
  auto strip = [](int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); };
  scale_detach_rect_[ScaleTop] = strip(p, 0, w - 1 - p, p - 1);
  scale_detach_rect_[ScaleLeft] = strip(0, p, p - 1, h - 1 - p);
  scale_detach_rect_[ScaleRight] = strip(w - p, p, w - 1, h - 1 - p);
  scale_detach_rect_[ScaleBottom] = strip(p, h - p, w - 1 - p, h - 1);
  scale_detach_rect_[ScaleLeftTop] = strip(0, 0, p - 1, p - 1);
  scale_detach_rect_[ScaleRightTop] = strip(w - p, 0, w - 1, p - 1);
  scale_detach_rect_[ScaleLeftBottom] = strip(0, h - p, p - 1, h - 1);
  scale_detach_rect_[ScaleRightBottom] = strip(w - p, h - p, w - 1, h - 1);
  move_rect_ = strip(p, p, w - 1 - p, h - 1 - p);
  resize_after_rect_calculate_ = false;
  update();
}

// Reads the zones as they stand, so callers rebuild stale ones first. When no enabled strip
// matches, `action` is not called.
bool EasyWidget::checkOutScaleState(QPoint pos, std::function<void(ScaleDirection)> action) {
  for (int i = 0; i < ScaleDirectionCount; ++i) {
    if (scale_detach_direction_[i] && scale_detach_rect_[i].contains(pos)) {
      action(static_cast<ScaleDirection>(i));
      return true;
    }
  }
  return false;
}

// Computes the new geometry from the rectangle saved at the press plus the total pointer offset,
// not from the last step, so clamping and rounding do not add up during a drag. The order is edges
// with minimum size, then the limit, then the aspect ratio.
void EasyWidget::handleScale(QPoint lefttop, QPoint press, QPoint now, QRect rect, ScaleDirection direction) {
  const int dx = now.x() - press.x();
  const int dy = now.y() - press.y();
  if (keep_aspect_ratio_ && (dx == 0 || dy == 0))
    return;
  // Twice the strip depth leaves room for opposite strips side by side.
  const int padding_minimum = std::max(0, 2 * scale_ctl_padding);
  int min_width = padding_minimum;
  int min_height = padding_minimum;
  // In fixed mode setFixedSize() has made the minimum equal to the current size, so honouring it
  // here would stop the widget from ever shrinking.
  if (!fixed_resize_mode_) {
    min_width = std::max(padding_minimum, minimumWidth());
    min_height = std::max(padding_minimum, minimumHeight());
  }
  int x = rect.x();
  int y = rect.y();
  int w = rect.width();
  int h = rect.height();
  // The opposite edge stays in place: whatever the left edge gains, the width loses. With x 100,
  // width 200 and dx 30, x becomes 130 and the width 170, so the right edge remains 299. With a
  // minimum of 20, x stops at 280.
  if (MovesLeft(direction)) {
    int left = std::min(rect.left() + dx, rect.right() + 1 - min_width);
    w -= left - x;
    x = left;
  }
  if (MovesTop(direction)) {
    int top = std::min(rect.top() + dy, rect.bottom() + 1 - min_height);
    h -= top - y;
    y = top;
  }
  if (MovesRight(direction))
    w = std::max(w + dx, min_width);
  if (MovesBottom(direction))
    h = std::max(h + dy, min_height);
  // An edge beyond the limit is cut back, not shifted: the size shrinks by the overhang while the
  // opposite edge stays.
  if (limit_move_in_rect_) {
    if (x < limit_move_rect_.left()) {
      w -= limit_move_rect_.left() - x;
      x = limit_move_rect_.left();
    }
    if (y < limit_move_rect_.top()) {
      h -= limit_move_rect_.top() - y;
      y = limit_move_rect_.top();
    }
    if (x + w - 1 > limit_move_rect_.right())
      w = limit_move_rect_.right() + 1 - x;
    if (y + h - 1 > limit_move_rect_.bottom())
      h = limit_move_rect_.bottom() + 1 - y;
  }
  // The ratio is restored by shrinking the side that is too long, so the result cannot leave the
  // limit again. At a ratio of 0.5, 200 x 150 becomes 200 x 100; a top corner also moves y down by
  // 50 to hold the bottom edge. 300 x 100 becomes 200 x 100, and a left corner moves x right by
  // 100.
  if (keep_aspect_ratio_ && w > 0) {
    const qreal ratio = static_cast<qreal>(h) / w;
    if (ratio - aspect_ratio_ > kAspectTolerance) {
      int kept = static_cast<int>(aspect_ratio_ * w);
      if (direction == ScaleLeftTop || direction == ScaleRightTop)
        y += h - kept;
      h = kept;
    } else if (ratio - aspect_ratio_ < -kAspectTolerance && aspect_ratio_ > 0) {
      int kept = static_cast<int>(h / aspect_ratio_);
      if (direction == ScaleLeftTop || direction == ScaleLeftBottom)
        x += w - kept;
      w = kept;
    }
  }
  move(x, y);
  if (fixed_resize_mode_)
    setFixedSize(w, h);
  else
    resize(w, h);
  // Both signals follow each applied step, even if the position or the size came out unchanged.
  emit widgetManullyScaled(size());
  emit widgetManullyMoved(pos());
  update();
}

void EasyWidget::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  // Must come before the hit tests below, which would otherwise use zones of an earlier size.
  if (resize_after_rect_calculate_)
    CalculateScaleDetachRect();
  if (isMaximized() || isFullScreen())
    return;
  const QPoint local = event->pos();
  const QPoint screen = ScreenPoint(event);
  if (move_enable_ && move_rect_.contains(local)) {
    move_pressed_ = true;
    move_pressed_point_ = screen;
    // The distance from pointer to widget origin stays constant during a move. With the widget at
    // (100, 80) and a press at (130, 90) it is (-30, -10), so a pointer at (150, 100) puts the
    // widget at (120, 90).
    move_pressed_offset_ = pos() - screen;
    // Taken here, or the window under the widget starts a drag of its own.
    event->accept();
    emit widgetManullyMoveBegin(pos());
    return;
  }
  if (scale_enable_ && checkOutScaleState(local, [this](ScaleDirection d) { scale_direction_ = d; })) {
    scale_pressed_ = true;
    // Taken once per drag, so rounding in single steps cannot make the ratio creep. A zero width
    // gives 0, which handleScale() never divides by.
    aspect_ratio_ = width() > 0 ? static_cast<qreal>(height()) / width() : 0;
    scale_pressed_point_ = screen;
    scale_lefttop_point_ = mapToGlobal(QPoint(0, 0));
    before_scale_rect_ = QRect(pos(), size());
    event->accept();
    emit widgetManullyScaleBegin(size());
  }
}

void EasyWidget::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  const QPoint screen = ScreenPoint(event);
  if (move_pressed_) {
    QPoint target = screen + move_pressed_offset_;
    if (limit_move_in_rect_) {
      target.setX(std::max(target.x(), limit_move_rect_.left()));
      target.setY(std::max(target.y(), limit_move_rect_.top()));
      // Checked after left and top, so a widget wider than the limit ends up aligned to the right
      // edge. With a limit of 0..799 and a width of 200, x stops at 600.
      if (target.x() + width() - 1 > limit_move_rect_.right())
        target.setX(limit_move_rect_.right() + 1 - width());
      if (target.y() + height() - 1 > limit_move_rect_.bottom())
        target.setY(limit_move_rect_.bottom() + 1 - height());
    }
    move(target);
    event->accept();
    emit widgetManullyMoved(pos());
    return;
  }
  if (scale_pressed_) {
    event->accept();
    handleScale(scale_lefttop_point_, scale_pressed_point_, screen, before_scale_rect_, scale_direction_);
    return;
  }
  if (!move_enable_ && !scale_enable_)
    return;
  if (resize_after_rect_calculate_)
    CalculateScaleDetachRect();
  const QPoint local = event->pos();
  // A disabled direction is skipped and its strip lies outside the move area, so it falls through
  // to the arrow.
  if (scale_enable_ && checkOutScaleState(local, [this](ScaleDirection d) { setCursor(scale_cursor_[d]); }))
    return;
  if (move_enable_ && move_rect_.contains(local))
    setCursor(move_change_cursor ? Qt::SizeAllCursor : Qt::ArrowCursor);
  else
    setCursor(Qt::ArrowCursor);
}

void EasyWidget::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (move_pressed_) {
    move_pressed_ = false;
    event->accept();
    emit widgetManullyMoveEnd(pos());
  }
  if (scale_pressed_) {
    scale_pressed_ = false;
    event->accept();
    // ScaleDirectionCount stands for no direction; it is not a valid index into the arrays.
    scale_direction_ = ScaleDirectionCount;
    emit widgetManullyScaleEnd(size());
  }
}

// QWidget's handler calls mousePressEvent(), so the second press of a double click can also begin
// a move or resize before this signal goes out.
void EasyWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  emit widgetDoubleClicked(event->pos());
}

void EasyWidget::enterEvent(QEvent* event) {
  QWidget::enterEvent(event);
}

void EasyWidget::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setCursor(Qt::ArrowCursor);
}

void EasyWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Just marks the zones, so a run of resizes costs one rebuild at the next press or hover.
  resize_after_rect_calculate_ = true;
}

// The accessors create the buttons, so calling them here fixes the order in the row. The stretch
// pushes the row to the right.
EasyBar::EasyBar(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch();
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(minButton());
  row->addWidget(maxButton());
  row->addWidget(restoreButton());
  row->addWidget(closeButton());
  layout->addLayout(row);
  layout->setAlignment(row, Qt::AlignTop);
  restoreButton()->hide();
}

EasyBar::~EasyBar() = default;

QToolButton* EasyBar::CreateEasyButton(const QString& icon_text, const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setFixedSize(40, 28);
  button->setFont(GetFontIcon(28));
  button->setText(icon_text);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(tip);
  button->setStyleSheet(kWindowButtonStyle);
  return button;
}

QToolButton* EasyBar::minButton() {
  if (!min_btn_) {
    min_btn_ = CreateEasyButton(IconFontText("&#xe6ef;"), Localized("pc_window_button_minimize_tooltip"), this);
    connect(min_btn_, &QToolButton::clicked, this, &EasyBar::signalMin);
  }
  return min_btn_;
}

QToolButton* EasyBar::maxButton() {
  if (!max_btn_) {
    max_btn_ = CreateEasyButton(IconFontText("&#xe6f1;"), Localized("pc_window_button_maxmize_tooltip"), this);
    // The strip swaps its buttons on the click itself, before the signal, and does not look at the
    // window's real state.
    connect(max_btn_, &QToolButton::clicked, this, [this] {
      max_btn_->hide();
      restoreButton()->show();
      emit signalMax();
    });
  }
  return max_btn_;
}

QToolButton* EasyBar::restoreButton() {
  if (!restore_btn_) {
    restore_btn_ = CreateEasyButton(IconFontText("&#xe6f0;"), Localized("pc_window_button_restor_tooltip"), this);
    restore_btn_->hide();
    connect(restore_btn_, &QToolButton::clicked, this, [this] {
      maxButton()->show();
      restore_btn_->hide();
      emit signalNormal();
    });
  }
  return restore_btn_;
}

QToolButton* EasyBar::closeButton() {
  if (!close_btn_) {
    close_btn_ = CreateEasyButton(IconFontText("&#xe6f2;"), Localized("pc_window_button_close_tooltip"), this);
    // Replaces the common style that CreateEasyButton() has just set.
    close_btn_->setStyleSheet(kWindowCloseButtonStyle);
    connect(close_btn_, &QToolButton::clicked, this, &EasyBar::signalClose);
  }
  return close_btn_;
}

void EasyBar::setColor(QColor color) {
  color_ = color;
  update();
}

void EasyBar::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  // isHidden() reports the button's own flag, so the choice is right even while the strip itself
  // is not on screen.
  if (!maxButton()->isHidden()) {
    maxButton()->hide();
    restoreButton()->show();
    emit signalMax();
  } else {
    restoreButton()->hide();
    maxButton()->show();
    emit signalNormal();
  }
}

void EasyBar::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), color_);
}

}  // namespace client_zell
