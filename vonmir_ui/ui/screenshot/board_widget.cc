/*
 * Routes mouse input by whether an edit is under way: before startEdit() events go to EasyWidget,
 * which moves and resizes the board, and afterwards they bypass it and become stroke points for
 * the painter or open the text box. Typed text stays in the box until commitTextEdit() renders it
 * to a picture and hands that to the painter. A press elsewhere, lost focus or a change of tool
 * commits the text, while undo() and reset() drop it.
 */
#include "vonmir_ui/ui/screenshot/board_widget.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace client_zell {

namespace {

const int kBoardScaleBorder = 10;
const int kBoardStartSide = 500;
const int kTextFrameMargin = 10;
const QColor kTextFrameColor(Qt::darkGray);

}  // namespace

AdaptiveTextEdit::AdaptiveTextEdit(QWidget* parent) : QTextEdit(parent) {
  setStyleSheet("background: transparent; border:none;");
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(this, &QTextEdit::textChanged, this, &AdaptiveTextEdit::onTextChanged);
}

void AdaptiveTextEdit::setLimitSize(const QSize& size) {
  limit_size_ = size;
  setFixedSize(size);
}

// The document is laid out across the box, so its width can exceed what the text needs; the
// smaller of the two hugs the text. A 300-wide document with an ideal width of 87.6 gives 87.
QRect AdaptiveTextEdit::virtualRect() const {
  const QTextDocument* doc = document();
  const qreal width = std::min(doc->size().width(), doc->idealWidth());
  return QRect(pos().x(), pos().y(), static_cast<int>(std::trunc(width)),
               static_cast<int>(std::trunc(doc->size().height())));
}

// The limit starts as -1 by -1, so nothing fits until setLimitSize() has run.
bool AdaptiveTextEdit::adjustTextRect() const {
  const QSizeF doc = document()->size();
  return limit_size_.width() >= doc.width() && limit_size_.height() >= doc.height();
}

void AdaptiveTextEdit::grabKeys() {
  grabKeyboard();
  keys_grabbed_ = true;
}

void AdaptiveTextEdit::releaseKeys() {
  if (!keys_grabbed_)
    return;
  releaseKeyboard();
  keys_grabbed_ = false;
}

void AdaptiveTextEdit::onTextChanged() {
  if (adjustTextRect()) {
    last_plain_text_ = toPlainText();
  } else if (!last_plain_text_.isEmpty()) {
    // Keeps setPlainText() from emitting textChanged and re-entering this slot. The blocker ends
    // with this branch, so documentSizeChanged below still goes out.
    const QSignalBlocker blocker(this);
    setPlainText(last_plain_text_);
    // setPlainText() puts the caret at the start; typing has to go on at the end.
    moveCursor(QTextCursor::End);
  }
  emit documentSizeChanged(document()->size().toSize());
}

void AdaptiveTextEdit::mousePressEvent(QMouseEvent* event) {
  const QRect text_rect(QPoint(0, 0), virtualRect().size());
  if (!text_rect.contains(event->pos())) {
    event->accept();
    // If the box has focus, this already emits loseFocus through focusOutEvent(); the emit below
    // covers a box without focus. The second signal finds the box hidden and commits nothing.
    clearFocus();
    emit loseFocus();
  }
}

void AdaptiveTextEdit::focusOutEvent(QFocusEvent* event) {
  QTextEdit::focusOutEvent(event);
  emit loseFocus();
}

BoardWidget::BoardWidget(QWidget* parent) : EasyWidget(parent) {
  setAttribute(Qt::WA_StaticContents);
  setMoveEnabled(true, true);
  setScaleEnabled(true, kBoardScaleBorder);
  setFixedSize(kBoardStartSide, kBoardStartSide);
  paint_ctl_ = new PaintController(this);
  text_edit_ = new AdaptiveTextEdit(this);
  connect(text_edit_, &AdaptiveTextEdit::loseFocus, this, [this] {
    if (isTextEditVisible())
      commitTextEdit();
  });
  connect(text_edit_, &AdaptiveTextEdit::documentSizeChanged, this, &BoardWidget::onDocumentSizeChanged);
  text_edit_->hide();
}

BoardWidget::~BoardWidget() {
  // Runs before QWidget's destructor deletes the children, so the box still exists and can give
  // the keyboard back.
  text_edit_->releaseKeys();
}

bool BoardWidget::IsStrokeTool(ToolType type) {
  return type == DrawRect || type == DrawCircle || type == DrawArrow || type == DrawFree || type == DrawMask;
}

bool BoardWidget::isTextEditVisible() const {
  return !text_edit_->isHidden();
}

void BoardWidget::startEdit(ToolType type, const QImage& image) {
  editing_ = true;
  onEditTypeChanged(type);
  paint_ctl_->setBackgroundImage(image);
  update();
}

void BoardWidget::onEditTypeChanged(ToolType type) {
  // Values from MaxEditType on are toolbar commands, not drawing tools, and leave the current tool
  // as it is.
  if (type >= MaxEditType)
    return;
  tool_type_ = type;
  updateCursor();
  paint_ctl_->setToolType(type);
  if (isTextEditVisible())
    commitTextEdit();
}

void BoardWidget::setPen(const QPen& pen) {
  paint_ctl_->setPen(pen);
}

void BoardWidget::setFont(const QFont& font) {
  text_edit_->setFont(font);
  paint_ctl_->setFont(font);
}

// The painter needs no text colour: it receives the text as an already coloured picture.
void BoardWidget::setTextColor(const QColor& color) {
  text_edit_->setTextColor(color);
}

void BoardWidget::undo() {
  if (isTextEditVisible()) {
    hideTextEdit();
    return;
  }
  paint_ctl_->undo();
  update(paint_ctl_->changedRect());
}

void BoardWidget::reset() {
  editing_ = false;
  mouse_edit_press_ = false;
  tool_type_ = DrawRect;
  updateCursor();
  paint_ctl_->reset();
  // Hidden without paintTextEdit(), so unfinished text is dropped.
  hideTextEdit();
}

void BoardWidget::updateCursor() {
  switch (tool_type_) {
    case DrawRect:
    case DrawCircle:
    case DrawArrow:
      setCursor(Qt::CrossCursor);
      break;
    case DrawFree:
    case DrawMask:
      setCursor(Qt::ArrowCursor);
      break;
    case EmbedText:
      setCursor(Qt::IBeamCursor);
      break;
    default:
      break;
  }
}

void BoardWidget::showTextEdit(const QPoint& p) {
  // Discards what the box held, so a caller that wants to keep it commits first, as
  // mousePressEvent() does.
  text_edit_->clear();
  text_edit_->move(p);
  // The box reaches from the press to the board's right and bottom edges: on a 500 by 500 board a
  // press at (480, 100) leaves 20 by 400.
  text_edit_->setLimitSize(QSize(width() - p.x(), height() - p.y()));
  text_edit_->setFocus(Qt::OtherFocusReason);
  text_edit_->grabKeys();
  text_edit_->show();
}

void BoardWidget::hideTextEdit() {
  text_edit_->releaseKeys();
  text_edit_->hide();
  update();
}

void BoardWidget::paintTextEdit() {
  if (text_edit_->toPlainText().isEmpty())
    return;
  QImage text(text_edit_->size(), QImage::Format_ARGB32);
  // A new QImage holds undefined pixels. With DrawChildren alone no window background is drawn, so
  // what lies under the text shows through.
  text.fill(Qt::transparent);
  text_edit_->render(&text, QPoint(), QRegion(), QWidget::DrawChildren);
  paint_ctl_->embedText(text_edit_->pos(), text);
}

void BoardWidget::commitTextEdit() {
  paintTextEdit();
  hideTextEdit();
}

void BoardWidget::onDocumentSizeChanged() {
  // The board, not the box, draws the dotted frame, so it repaints the box's area and 10 pixels
  // around it: a 200 by 50 box at (100, 100) repaints 220 by 70 from (90, 90).
  update(text_edit_->geometry().adjusted(-kTextFrameMargin, -kTextFrameMargin, kTextFrameMargin, kTextFrameMargin));
}

void BoardWidget::mousePressEvent(QMouseEvent* event) {
  if (!editing_) {
    EasyWidget::mousePressEvent(event);
    return;
  }
  // Calls QWidget rather than EasyWidget so that a stroke does not drag or resize the region.
  // QWidget ignores the event; the curtain sets WA_NoMousePropagation on the board to keep it from
  // travelling on to the overlay.
  QWidget::mousePressEvent(event);
  // With the text tool, the same press then opens a new box.
  if (isTextEditVisible())
    commitTextEdit();
  mouse_edit_press_ = true;
  const QPoint p = event->localPos().toPoint();
  if (IsStrokeTool(tool_type_))
    paint_ctl_->setBeginPoint(p);
  else if (tool_type_ == EmbedText)
    showTextEdit(p);
}

void BoardWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!editing_) {
    EasyWidget::mouseMoveEvent(event);
    return;
  }
  QWidget::mouseMoveEvent(event);
  if (mouse_edit_press_ && IsStrokeTool(tool_type_))
    paint_ctl_->appendMovePoint(event->localPos().toPoint());
}

void BoardWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!editing_) {
    EasyWidget::mouseReleaseEvent(event);
    return;
  }
  QWidget::mouseReleaseEvent(event);
  if (mouse_edit_press_ && IsStrokeTool(tool_type_))
    paint_ctl_->setEndPoint(event->localPos().toPoint());
  mouse_edit_press_ = false;
}

void BoardWidget::enterEvent(QEvent* event) {
  if (editing_)
    QWidget::enterEvent(event);
  else
    EasyWidget::enterEvent(event);
}

void BoardWidget::leaveEvent(QEvent* event) {
  if (editing_)
    QWidget::leaveEvent(event);
  else
    EasyWidget::leaveEvent(event);
}

void BoardWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (!editing_) {
    painter.fillRect(rect(), QColor(0, 0, 0, 1));
    return;
  }
  // Order matters: the frame and the border points are drawn over the annotated picture.
  paint_ctl_->paintContent(&painter, rect(), event->rect());
  if (isTextEditVisible()) {
    painter.setPen(QPen(kTextFrameColor, GetDevicePixelRatioSize(1), Qt::DotLine));
    painter.drawRect(text_edit_->virtualRect());
  }
  PaintController::DrawRoundedPointRect(&painter, rect());
}

QMenu* BoardWidget::createContextMenu() {
  auto* menu = new QMenu(this);
  connect(menu->addAction("copy"), &QAction::triggered, this, &BoardWidget::actionCopy);
  menu->addSeparator();
  connect(menu->addAction("complete"), &QAction::triggered, this, &BoardWidget::actionComplete);
  connect(menu->addAction("save as"), &QAction::triggered, this, &BoardWidget::actionSaveAs);
  menu->addSeparator();
  connect(menu->addAction("quit"), &QAction::triggered, this, &BoardWidget::actionQuit);
  return menu;
}

void BoardWidget::contextMenuEvent(QContextMenuEvent* event) {
  QWidget::contextMenuEvent(event);
  QMenu* menu = createContextMenu();
  menu->exec(mapToGlobal(event->pos()));
  // exec() returns once the menu has closed. Without the delete, each right click would leave
  // another menu as a child of the board.
  delete menu;
}

}  // namespace client_zell
