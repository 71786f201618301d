// The annotation board: the widget over the selected region of the capture overlay. Before editing it is the
// selection frame (dragged to move, its 10-pixel border to resize); once a tool is chosen it is the drawing
// surface that turns presses, moves and releases into the painter's strokes, places a growing text box for
// text, offers the four capture commands in a context menu and undoes the last annotation. UI thread only.
#ifndef VONMIR_UI_UI_SCREENSHOT_BOARD_WIDGET_H_
#define VONMIR_UI_UI_SCREENSHOT_BOARD_WIDGET_H_

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QSize>
#include <QTextEdit>

class QMenu;

#include "vonmir_ui/ui/screenshot/easy_widget.h"
#include "vonmir_ui/ui/screenshot/paint_controller.h"

namespace client_zell {

// Text that may grow only within its limit: a change that no longer fits is undone.
class AdaptiveTextEdit : public QTextEdit {
  Q_OBJECT

 public:
  explicit AdaptiveTextEdit(QWidget* parent);

  // Also the box's fixed size.
  void setLimitSize(const QSize& size);
  // Where the typed text lies, in the board's coordinates.
  QRect virtualRect() const;
  bool adjustTextRect() const;
  // Takes the keyboard on show and gives it back on hide, so no key is kept from other windows.
  void grabKeys();
  void releaseKeys();
  bool keysGrabbed() const { return keys_grabbed_; }

 signals:
  void loseFocus();
  void documentSizeChanged(const QSize& size);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void onTextChanged();

  QSize limit_size_{-1, -1};
  QString last_plain_text_;
  bool keys_grabbed_ = false;
};

class BoardWidget : public EasyWidget {
  Q_OBJECT

 public:
  explicit BoardWidget(QWidget* parent);
  ~BoardWidget() override;

  void startEdit(ToolType type, const QImage& image);
  void onEditTypeChanged(ToolType type);
  void setPen(const QPen& pen);
  void setFont(const QFont& font);
  void setTextColor(const QColor& color);
  // While typing: drops the typed text; otherwise the painter's undo.
  void undo();
  void reset();

  PaintController* paintController() const { return paint_ctl_; }
  AdaptiveTextEdit* textEdit() const { return text_edit_; }
  bool isEditing() const { return editing_; }
  bool isTextEditVisible() const;
  ToolType toolType() const { return tool_type_; }

  void showTextEdit(const QPoint& p);
  void hideTextEdit();
  // Embeds the box's text as one annotation; nothing for an empty box.
  void paintTextEdit();
  void onDocumentSizeChanged();
  // The four commands, "copy", "complete", "save as" and "quit", with their separators.
  QMenu* createContextMenu();

 signals:
  void actionCopy();
  void actionComplete();
  void actionSaveAs();
  void actionQuit();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  static bool IsStrokeTool(ToolType type);
  void updateCursor();
  void commitTextEdit();

  bool editing_ = false;
  bool mouse_edit_press_ = false;
  ToolType tool_type_ = DrawRect;
  PaintController* paint_ctl_ = nullptr;
  AdaptiveTextEdit* text_edit_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SCREENSHOT_BOARD_WIDGET_H_
