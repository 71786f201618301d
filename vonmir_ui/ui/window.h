// The base of every top-level window with the client's own title bar: a frameless QMainWindow that draws its
// title bar (go-back, title, debug text, minimise, maximise, restore, close), moves when dragged, resizes from
// an 11-pixel border with eight grip regions, and switches title-bar height and style between the normal and
// the maximised state. The derived window creates the child widgets, then calls setupUi() to style them and
// setupLayout() to lay out the title bar. UI thread only.
#ifndef VONMIR_UI_UI_WINDOW_H_
#define VONMIR_UI_UI_WINDOW_H_

#include <string>

#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <QString>

#include "vonmir_mvvm/ui_base/base_variant.h"

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace client_zell {

class ZVWindow : public QMainWindow {
  Q_OBJECT

 public:
  enum Direction {
    DIRECTION_UP = 0,
    DIRECTION_DOWN,
    DIRECTION_LEFT,
    DIRECTION_RIGHT,
    DIRECTION_LEFTTOP,
    DIRECTION_LEFTBOTTOM,
    DIRECTION_RIGHTBOTTOM,
    DIRECTION_RIGHTTOP,
    DIRECTION_NONE,
  };

  explicit ZVWindow(QWidget* parent);
  ~ZVWindow() override;

  // Styles the window and the widgets the derived window made; the argument is not read.
  virtual void setupUi(VariantPtr args);
  // The title bar's row; the argument is not read.
  virtual void setupLayout(VariantPtr args);

  void setTitle(const std::string& title);
  void setPrivateWindowTitle(const QString& title);
  void setTitleDebugInfo(const std::string& info);
  void setWindowDebugInfo(const QString& info);
  // Heights and styles of the two states; each applies at once only in its own state.
  void setTitleHeight(int height);
  void setTitleHeightNormal(int height);
  void setTitleStyleNormal(const QString& style);
  void setTitleStyleMaxmized(const QString& style);
  void setTitleLineStyleNormal(const QString& style);
  void setTitleVisible(bool visible);
  void setEnableGoback(bool enable);
  // Show or hide the button when it exists; nothing is stored.
  void setEnableMinimize(bool enable);
  void setEnableMaxmize(bool enable);
  void setEnableClose(bool enable);
  void setEnableResize(bool enable);
  // Gates onDragOffset() only; dragging the window itself stays.
  void setEnableDrag(bool enable);
  // Esc without modifiers, pressed anywhere in the window that no child takes, then calls closeWindow().
  void setCloseOnEscape(bool enable);
  // Appends ":/Resources/<name>.css" to the window's style sheet when it exists.
  void loadStyleSheet(const QString& name);

 public slots:
  virtual void minimizeWindow();
  virtual void maxmizeWindow();
  virtual void restoreWindow();
  // Nothing here; derived windows decide what closing means.
  virtual void closeWindow();
  virtual void onDragOffset(const QPoint& offset);

 signals:
  void widgetManullyScaleBegin(QSize size);
  void widgetManullyScaleEnd(QSize size);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  // Sets direction_ and the cursor for a pointer at `global_pos`.
  void judgeRegionSetCursor(const QPoint& global_pos);

  // The frame widgets a derived window made, after it set its central widget.
  struct FrameParts {
    QWidget* background;
    QWidget* title;
    QToolButton* minimize;
    QToolButton* maximize;
    QToolButton* restore;
    QToolButton* close;
  };
  // Keeps the parts and gives the normal and the maximised title bar one height and style.
  void adoptFrame(const FrameParts& parts, int title_height, const QString& title_style);

  QToolButton* button_goback_ = nullptr;
  QString title_style_normal_;
  QString title_style_maxmized_;
  int title_height_normal_ = 48;
  int title_height_ = 48;
  QString title_line_style_normal_;
  QLabel* label_title_ = nullptr;
  QLabel* label_debug_info_ = nullptr;
  QHBoxLayout* title_layout_ = nullptr;
  bool enable_drag_ = true;
  bool enable_goback_ = true;
  int direction_ = DIRECTION_NONE;
  const int resize_border_width_ = 10;
  bool mouse_press_down_ = false;
  bool enable_resize_ = true;
  bool close_on_escape_ = false;
  QPoint move_pressed_offset_;
  QWidget* central_widget_ = nullptr;
  QWidget* widget_bg_ = nullptr;
  QWidget* frame_content_ = nullptr;
  QWidget* title_widget_ = nullptr;
  QWidget* title_line_ = nullptr;
  QToolButton* button_minimize_ = nullptr;
  QToolButton* button_maxmize_ = nullptr;
  QToolButton* button_restore_ = nullptr;
  QToolButton* button_close_ = nullptr;

 private:
  bool maximizedOrFullScreen() const;
  void updateTitleMargin();
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_WINDOW_H_
