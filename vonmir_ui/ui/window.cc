/*
 * Styles and lays out a title bar whose widgets come from a derived class, and does by hand, from
 * mouse events, the moving and resizing a frameless window lacks. A press fixes a direction from
 * the pointer's place, later moves turn that direction into new geometry, and the release ends the
 * drag. Title-bar heights and styles are kept per window state and applied on maximise and
 * restore. The widget pointers start null, so the derived window has to fill them before
 * setupUi(), and setupLayout() follows because it reads the visibility set there.
 */
#include "vonmir_ui/ui/window.h"

#include <QCursor>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "vonmir_ui/ui/toolkit_resources.h"
#include "vonmir_ui/ui/window_buttons.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

// Used by setupUi() for a state whose style is still empty, so a style set earlier through the
// setters is kept.
const char kDefaultTitleStyle[] = "background-color: rgb(240, 240, 245);";
// Without a visible go-back button the title starts this far from the left edge.
const int kTitleLeftMargin = 15;

// Accepts null because the go-back button is optional; the window controls share this path.
void StyleButton(QToolButton* button, const QFont& font, const char* glyph, const char* tooltip, const char* style) {
  if (!button)
    return;
  button->setFixedSize(40, 28);
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(font);
  button->setText(QString(IconFontText(glyph)));
  button->setToolTip(Localized(tooltip));
  button->setStyleSheet(style);
}

// Global coordinates stay meaningful while the window moves under the pointer; local ones would
// shift with each move().
QPoint GlobalPoint(const QMouseEvent* event) {
  return event->screenPos().toPoint();
}

}  // namespace

ZVWindow::ZVWindow(QWidget* parent) : QMainWindow(parent) {
  EnsureToolkitResources();
  setWindowTitle(Localized("pc_env_app_name"));
}

ZVWindow::~ZVWindow() = default;

// The central widget, background, title widget and the four window buttons are used unchecked and
// must exist; go-back, separator and both labels may be null. Call it once, since a second call
// would connect the clicks again and run each slot twice.
void ZVWindow::setupUi(VariantPtr args) {
  // Without tracking, move events arrive only while a button is held, and the resize cursor could
  // not follow a hovering pointer. The central widget covers the window, so it needs tracking as
  // well.
  setAttribute(Qt::WA_MouseTracking);
  central_widget_->setAttribute(Qt::WA_MouseTracking);
  setAttribute(Qt::WA_TranslucentBackground, false);
  // setWindowFlags() hides a window that is already visible, so this belongs before the first
  // show.
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Window);
  setWindowIcon(QIcon(":/images/logo.png"));

  widget_bg_->setGeometry(rect());
  widget_bg_->setObjectName("widget_bg");
  widget_bg_->setStyleSheet("background-color: rgb(255, 255, 255);");

  if (title_style_normal_.isEmpty())
    title_style_normal_ = kDefaultTitleStyle;
  if (title_style_maxmized_.isEmpty())
    title_style_maxmized_ = kDefaultTitleStyle;
  title_widget_->setObjectName("frame_title");
  title_widget_->setStyleSheet(title_style_normal_);
  title_widget_->setFixedHeight(title_height_normal_);

  StyleButton(button_goback_, GetFontNewIcon(18), "&#xe6e4;", "pc_window_button_goback_tooltip", kWindowButtonStyle);
  StyleButton(button_minimize_, GetFontIcon(28), "&#xe6ef;", "pc_window_button_minimize_tooltip", kWindowButtonStyle);
  StyleButton(button_maxmize_, GetFontIcon(28), "&#xe6f1;", "pc_window_button_maxmize_tooltip", kWindowButtonStyle);
  StyleButton(button_restore_, GetFontIcon(28), "&#xe6f0;", "pc_window_button_restor_tooltip", kWindowButtonStyle);
  StyleButton(button_close_, GetFontIcon(28), "&#xe6f2;", "pc_window_button_close_tooltip", kWindowCloseButtonStyle);
  // enable_goback_ is stored, so setEnableGoback() also works before this point. The buttons below
  // have no stored flag: their setters take lasting effect only after setupUi().
  if (button_goback_)
    button_goback_->setVisible(enable_goback_);
  button_minimize_->show();
  button_maxmize_->show();
  // The window starts in the normal state, where maximise is offered and restore is not;
  // maxmizeWindow() and restoreWindow() swap the two.
  button_restore_->hide();
  button_close_->show();

  if (title_line_) {
    title_line_->setFixedHeight(1);
    title_line_->setStyleSheet("background-color: rgb(228, 228, 228);");
  }
  if (label_title_) {
    QFont font = GetFontRegular(16);
    font.setWeight(200);
    label_title_->setFont(font);
    label_title_->setStyleSheet("color:black;");
    label_title_->setFixedHeight(30);
  }
  if (label_debug_info_) {
    QFont font = GetFontRegular(12);
    font.setPixelSize(12);
    label_debug_info_->setFont(font);
    label_debug_info_->setStyleSheet("color:red;");
    label_debug_info_->setAlignment(Qt::AlignHCenter);
    label_debug_info_->setCursor(Qt::PointingHandCursor);
  }

  // The slots are virtual, so an override in a derived window gets the click; closeWindow()
  // depends on this, being empty here.
  connect(button_minimize_, &QToolButton::clicked, this, &ZVWindow::minimizeWindow);
  connect(button_maxmize_, &QToolButton::clicked, this, &ZVWindow::maxmizeWindow);
  connect(button_restore_, &QToolButton::clicked, this, &ZVWindow::restoreWindow);
  connect(button_close_, &QToolButton::clicked, this, &ZVWindow::closeWindow);
}

void ZVWindow::setupLayout(VariantPtr args) {
  title_layout_ = new QHBoxLayout();
  title_layout_->setSpacing(0);
  // isHidden() tells whether the button itself was hidden. isVisible() would be false for every
  // child until the window is shown, and would give the wrong margin here.
  bool goback_visible = button_goback_ && !button_goback_->isHidden();
  title_layout_->setContentsMargins(goback_visible ? 0 : kTitleLeftMargin, 0, 0, 0);
  if (button_goback_)
    title_layout_->addWidget(button_goback_, 0, Qt::AlignVCenter);
  if (label_title_)
    title_layout_->addWidget(label_title_, 0, Qt::AlignVCenter);
  // The stretch takes the spare width and so pushes the debug text and the buttons to the right
  // edge.
  title_layout_->addStretch();
  if (label_debug_info_)
    title_layout_->addWidget(label_debug_info_, 0, Qt::AlignVCenter);
  for (QToolButton* button : {button_minimize_, button_maxmize_, button_restore_, button_close_})
    title_layout_->addWidget(button, 0, Qt::AlignTop);
  title_widget_->setLayout(title_layout_);
}

void ZVWindow::setTitle(const std::string& title) {
  setPrivateWindowTitle(QString::fromStdString(title));
}

// Changes only the label in the title bar, not the window title the system knows, which the
// constructor sets.
void ZVWindow::setPrivateWindowTitle(const QString& title) {
  if (label_title_)
    label_title_->setText(title);
}

void ZVWindow::setTitleDebugInfo(const std::string& info) {
  setWindowDebugInfo(QString::fromStdString(info));
}

void ZVWindow::setWindowDebugInfo(const QString& info) {
  if (label_debug_info_)
    label_debug_info_->setText(info);
}

// This is the maximised height; in the normal state it is only stored until maxmizeWindow()
// applies it.
void ZVWindow::setTitleHeight(int height) {
  title_height_ = height;
  if (isMaximized() && title_widget_)
    title_widget_->setFixedHeight(height);
}

void ZVWindow::setTitleHeightNormal(int height) {
  title_height_normal_ = height;
  if (!isMaximized() && title_widget_)
    title_widget_->setFixedHeight(height);
}

void ZVWindow::setTitleStyleNormal(const QString& style) {
  title_style_normal_ = style;
  if (!isMaximized() && title_widget_)
    title_widget_->setStyleSheet(style);
}

// The pointers are stored first because the setters below act on title_widget_. It leaves the
// optional widgets alone, and must run before setupUi(), which uses these parts unchecked.
void ZVWindow::adoptFrame(const FrameParts& parts, int title_height, const QString& title_style) {
  central_widget_ = centralWidget();
  widget_bg_ = parts.background;
  title_widget_ = parts.title;
  button_minimize_ = parts.minimize;
  button_maxmize_ = parts.maximize;
  button_restore_ = parts.restore;
  button_close_ = parts.close;
  setTitleHeightNormal(title_height);
  setTitleHeight(title_height);
  setTitleStyleNormal(title_style);
  setTitleStyleMaxmized(title_style);
}

void ZVWindow::setTitleStyleMaxmized(const QString& style) {
  title_style_maxmized_ = style;
  if (isMaximized() && title_widget_)
    title_widget_->setStyleSheet(style);
}

void ZVWindow::setTitleLineStyleNormal(const QString& style) {
  title_line_style_normal_ = style;
  if (!isMaximized() && title_line_)
    title_line_->setStyleSheet(style);
}

void ZVWindow::setTitleVisible(bool visible) {
  if (title_widget_)
    title_widget_->setVisible(visible);
}

void ZVWindow::setEnableGoback(bool enable) {
  enable_goback_ = enable;
  if (button_goback_)
    button_goback_->setVisible(enable);
}

void ZVWindow::setEnableMinimize(bool enable) {
  if (button_minimize_)
    button_minimize_->setVisible(enable);
}

void ZVWindow::setEnableMaxmize(bool enable) {
  if (button_maxmize_)
    button_maxmize_->setVisible(enable);
}

void ZVWindow::setEnableClose(bool enable) {
  if (button_close_)
    button_close_->setVisible(enable);
}

// With resizing off, judgeRegionSetCursor() reports no direction, so a press in the border moves
// the window instead.
void ZVWindow::setEnableResize(bool enable) {
  enable_resize_ = enable;
}

void ZVWindow::setCloseOnEscape(bool enable) {
  close_on_escape_ = enable;
}

void ZVWindow::keyPressEvent(QKeyEvent* event) {
  // Modifiers must be absent, so Shift+Esc, like other keys, goes on to the base class.
  if (close_on_escape_ && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    closeWindow();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void ZVWindow::setEnableDrag(bool enable) {
  enable_drag_ = enable;
}

// A file that can't be opened leaves the style sheet as it was. Sheets add up: a later one wins
// over an earlier one for equally specific rules, and loading the same name twice appends it
// twice.
void ZVWindow::loadStyleSheet(const QString& name) {
  QFile file(":/Resources/" + name + ".css");
  if (!file.open(QIODevice::ReadOnly))
    return;
  QByteArray text = file.readAll();
  setStyleSheet(styleSheet() + QString::fromUtf8(text.constData()));
}

void ZVWindow::minimizeWindow() {
  showMinimized();
}

void ZVWindow::maxmizeWindow() {
  // Height and style are set directly because isMaximized() is still false here, so the setters
  // would not apply the maximised values.
  if (title_widget_) {
    title_widget_->setFixedHeight(title_height_);
    title_widget_->setStyleSheet(title_style_maxmized_);
  }
  showMaximized();
  button_maxmize_->hide();
  button_restore_->show();
}

void ZVWindow::restoreWindow() {
  if (title_widget_) {
    title_widget_->setFixedHeight(title_height_normal_);
    title_widget_->setStyleSheet(title_style_normal_);
  }
  showNormal();
  button_maxmize_->show();
  button_restore_->hide();
}

void ZVWindow::closeWindow() {}

// The offset is relative to the current position: a window at (100, 50) given (5, -3) goes to
// (105, 47).
void ZVWindow::onDragOffset(const QPoint& offset) {
  if (enable_drag_)
    move(mapToGlobal(QPoint(0, 0)) + offset);
}

bool ZVWindow::maximizedOrFullScreen() const {
  return isMaximized() || isFullScreen();
}

// Both ends of each range count, so a border width of 10 gives 11 pixels: with the left edge at
// 100 and a width of 800, the grips cover x 100 to 110 and 889 to 899. Corners are tested before
// the plain edges, which would otherwise claim them.
void ZVWindow::judgeRegionSetCursor(const QPoint& global_pos) {
  if (!enable_resize_ || maximizedOrFullScreen()) {
    direction_ = DIRECTION_NONE;
    return;
  }
  QPoint tl = mapToGlobal(QPoint(0, 0));
  QPoint br = mapToGlobal(QPoint(width() - 1, height() - 1));
  int x = global_pos.x();
  int y = global_pos.y();
  int p = resize_border_width_;
  bool l = tl.x() <= x && x <= tl.x() + p;
  bool r = br.x() - p <= x && x <= br.x();
  bool t = tl.y() <= y && y <= tl.y() + p;
  bool b = br.y() - p <= y && y <= br.y();
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (l && t) {
    direction_ = DIRECTION_LEFTTOP;
    // In a window at most 21 pixels wide the left and right grips overlap; at the bottom the right
    // corner then wins, so the window can still be widened.
    shape = Qt::SizeFDiagCursor;
  } else if (l && b && !r) {
    direction_ = DIRECTION_LEFTBOTTOM;
    shape = Qt::SizeBDiagCursor;
  } else if (l && b && r) {
    direction_ = DIRECTION_RIGHTBOTTOM;
    shape = Qt::SizeFDiagCursor;
  } else if (l && !b) {
    direction_ = DIRECTION_LEFT;
    shape = Qt::SizeHorCursor;
  } else if (r && b) {
    direction_ = DIRECTION_RIGHTBOTTOM;
    shape = Qt::SizeFDiagCursor;
  } else if (r && t) {
    direction_ = DIRECTION_RIGHTTOP;
    shape = Qt::SizeBDiagCursor;
  } else if (r) {
    direction_ = DIRECTION_RIGHT;
    shape = Qt::SizeHorCursor;
  } else if (t) {
    direction_ = DIRECTION_UP;
    shape = Qt::SizeVerCursor;
  } else if (b) {
    direction_ = DIRECTION_DOWN;
    shape = Qt::SizeVerCursor;
  } else {
    direction_ = DIRECTION_NONE;
  }
  setCursor(shape);
}

void ZVWindow::mousePressEvent(QMouseEvent* event) {
  if (!maximizedOrFullScreen()) {
    QPoint global = GlobalPoint(event);
    // Judged again at the press, then frozen: mouseMoveEvent() does not judge while the button is
    // down, so a drag keeps its edge even when the pointer leaves the border.
    judgeRegionSetCursor(global);
    if (event->button() == Qt::LeftButton) {
      mouse_press_down_ = true;
      // Keeps the vector from pointer to window corner. With the window at (100, 50) and a press
      // at (300, 70) it is (-200, -20); moving to (310, 75) then puts the window at (110, 55).
      if (direction_ == DIRECTION_NONE)
        move_pressed_offset_ = pos() - global;
      else
        emit widgetManullyScaleBegin(size());
    }
  }
  QMainWindow::mousePressEvent(event);
}

void ZVWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!maximizedOrFullScreen()) {
    QPoint global = GlobalPoint(event);
    if (!mouse_press_down_) {
      judgeRegionSetCursor(global);
    } else if (direction_ == DIRECTION_NONE) {
      move(global + move_pressed_offset_);
    } else {
      // The edges are read afresh on each move and are inclusive, so left 100 with width 800 gives
      // right 899.
      QPoint tl = mapToGlobal(QPoint(0, 0));
      QPoint br = mapToGlobal(QPoint(width() - 1, height() - 1));
      int left = tl.x();
      int top = tl.y();
      int right = br.x();
      int bottom = br.y();
      int px = global.x();
      int py = global.y();
      QSize minimum = minimumSize();
      // Stops moving the top once the minimum height is near. Without the check resize() would
      // hold the minimum while move() went on, pushing the whole window down. With bottom 649 and
      // a minimum of 300, a pointer at 348 is accepted and one at 349 is not.
      auto drag_top = [&] {
        if (bottom - py > minimum.height())
          top = py;
      };
      auto drag_left = [&] {
        if (right - px > minimum.width())
          left = px;
      };
      switch (direction_) {
        case DIRECTION_UP:
          drag_top();
          break;
        case DIRECTION_DOWN:
          // Only the size changes here and the top stays put, so the limit resize() itself applies
          // is enough.
          bottom = py - 1;
          break;
        case DIRECTION_LEFT:
          drag_left();
          break;
        case DIRECTION_RIGHT:
          right = px - 1;
          break;
        case DIRECTION_LEFTTOP:
          drag_left();
          drag_top();
          break;
        case DIRECTION_LEFTBOTTOM:
          left = px;
          bottom = py - 1;
          break;
        case DIRECTION_RIGHTBOTTOM:
          right = px - 1;
          bottom = py - 1;
          break;
        case DIRECTION_RIGHTTOP:
          right = px - 1;
          top = py;
          break;
        default:
          break;
      }
      move(left, top);
      // Adds 1 because both edges are inclusive: left 100 and a pointer at 950 give right 949 and
      // width 850.
      resize(right - left + 1, bottom - top + 1);
    }
  }
  QMainWindow::mouseMoveEvent(event);
}

void ZVWindow::mouseReleaseEvent(QMouseEvent* event) {
  mouse_press_down_ = false;
  setCursor(Qt::ArrowCursor);
  QMainWindow::mouseReleaseEvent(event);
  // Sent on every release handled here, also after a plain click or a move, so a listener can get
  // an end without a begin.
  emit widgetManullyScaleEnd(size());
}

void ZVWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  // Both buttons hidden means maximising is switched off, as after setEnableMaxmize(false) in the
  // normal state; the double click is then ignored.
  if (button_maxmize_->isHidden() && button_restore_->isHidden())
    return;
  if (isMaximized())
    restoreWindow();
  else
    maxmizeWindow();
}

void ZVWindow::leaveEvent(QEvent* event) {
  // Keeps a resize cursor from lingering after the pointer has left.
  setCursor(Qt::ArrowCursor);
  QMainWindow::leaveEvent(event);
}

// The grey shows as a 1 pixel outline, because resizeEvent() insets the background by that much in
// the normal state.
void ZVWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::lightGray);
}

void ZVWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // A resize can arrive before the derived window has made its widgets, hence the null checks.
  if (central_widget_)
    central_widget_->resize(size());
  if (widget_bg_) {
    // Maximised, the background fills the window and hides the outline. Otherwise it leaves 1
    // pixel on each side: 800 by 600 gives 798 by 598 at (1, 1).
    if (isMaximized())
      widget_bg_->setGeometry(0, 0, width(), height());
    else
      widget_bg_->setGeometry(1, 1, width() - 2, height() - 2);
  }
  updateTitleMargin();
}

// There is no layout before setupLayout(). The margin is worked out again on each resize because
// the go-back button may have been shown or hidden since.
void ZVWindow::updateTitleMargin() {
  if (!title_layout_)
    return;
  bool goback_visible = button_goback_ && !button_goback_->isHidden();
  title_layout_->setContentsMargins(goback_visible ? 0 : kTitleLeftMargin, 0, 0, 0);
}

}  // namespace client_zell
