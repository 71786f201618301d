// The capture overlay: a frameless, always-on-top window over the whole virtual desktop that shows the frozen
// screens, lets the user drag out a region, lays the annotation board on it and the edit toolbar next to it,
// and asks to end the capture through requestExit; the screen capture controller decides what follows.
// UI thread only.
#ifndef VONMIR_UI_UI_SCREENSHOT_CURTAIN_WIDGET_H_
#define VONMIR_UI_UI_SCREENSHOT_CURTAIN_WIDGET_H_

#include <memory>

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_ui/ui/screenshot/paint_controller.h"

namespace client_zell {

class BoardWidget;
class EditToolWidget;
class ScreenSource;
class ToastUI;

struct ScreenInfo {
  QImage bg_pixmap;
  QRect rect;           // desktop coordinates (on Wayland the picture's own rectangle)
  QRect relative_rect;  // overlay coordinates
  int number = 0;
};

// The desktop session's variables, read once.
struct DesktopInfo {
  enum WM { GNOME = 0, KDE = 1, OTHER = 2 };

  DesktopInfo();
  bool waylandDectected() const;
  WM windowManager() const;

  QString XDG_CURRENT_DESKTOP;
  QString XDG_SESSION_TYPE;
  QString WAYLAND_DISPLAY;
  QString KDE_FULL_SESSION;
  QString GNOME_DESKTOP_SESSION_ID;
  QString GDMSESSION;
  QString DESKTOP_SESSION;
};

// Moves `content`, keeping its size, into `container` (inclusive edges).
QRect fitRect(const QRect& container, const QRect& content);
void snapShot();
// No window is ever snapped to: both give the null rectangle.
QRect getSnapShotRect(int x, int y);
QRect getCurrentSnapShotRect();

class CurtainWidget : public QWidget {
  Q_OBJECT

 public:
  enum CurtainState { StateWait = 0, StateRoam = 1, StateLock = 2, StateEdit = 3 };

  explicit CurtainWidget(QWidget* parent);
  ~CurtainWidget() override;

  // Replaces where the screens come from (Qt's screens and the session bus by default).
  void setScreenSource(std::unique_ptr<ScreenSource> source);

  void startRoam();
  void exit();
  void reset();
  // Composed on the calling thread: finishedPicture() leaves that to another.
  QImage GetCaptureImage();
  // What Confirm and Save As write, taken without copying its pixels: the annotated region while editing, else
  // the region.
  AnnotatedPicture finishedPicture() const;
  void startEdit(ToolType type);
  void showTool();
  void followBoardRect();
  bool getCurrentWindowRect(QRect& out_rect);

  CurtainState state() const { return state_; }
  QRect alternativeRect() const { return alternative_rect; }
  BoardWidget* board() const { return board_; }
  EditToolWidget* toolBar() const { return ptr_tool_; }
  const QList<ScreenInfo*>& screenInfos() const { return screen_infos; }
  const DesktopInfo& desktopInfo() const { return desktop_info_; }

  // Where Save As starts: "/Documents/" under the home folder when it exists, else the home folder.
  static QString SaveAsStartFolder();
  // Tests answer the save dialog through this instead of running it.
  void setSaveFileChooserForTesting(std::function<QString(const QString& suggested)> chooser);

 signals:
  void requestExit(bool accept);

 public slots:
  void onEditToolActived(ToolType type);
  // Asks where, then writes the picture there off the UI thread: written, the capture ends; not, it stays and a
  // toast says so.
  void onSaveAs();
  void onFocusChanged(QWidget* old, QWidget* now);

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void init();
  void clearScreenInfos();
  void grabWayland();
  void grabX11();
  void composeDesktop();
  // The region as a view of the desktop's picture where it lies within it, without a copy.
  QImage GetLockRectImage() const;
  // A toast over the screen that holds the region, or the first screen.
  void showError(const QString& text);

  CurtainState state_ = StateWait;
  bool mouse_pressed_ = false;
  QPoint mouse_pressed_pos_;
  QPoint mouse_move_pos_;
  EditToolWidget* ptr_tool_ = nullptr;
  BoardWidget* board_ = nullptr;
  QRect alternative_rect;
  DesktopInfo desktop_info_;
  QList<ScreenInfo*> screen_infos;
  // Every screen's picture put together once per capture, at the overlay's coordinates.
  QImage desktop_;
  std::unique_ptr<ScreenSource> screen_source_;
  // Says what went wrong (a Save As that could not write) while the capture goes on.
  ToastUI* toast_ = nullptr;
  std::function<QString(const QString&)> save_file_chooser_;
  // The Save As being written; a new capture makes it stale.
  LatestRequest saves_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SCREENSHOT_CURTAIN_WIDGET_H_
