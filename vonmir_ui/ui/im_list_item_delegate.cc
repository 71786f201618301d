/*
 * Paints one row of the conversation list from the record stored in its model index, and turns
 * mouse events on that row into select or delete signals and a hand cursor. A paint works in
 * layers, background first and time last, so a later step covers an earlier one where they
 * overlap. Positions come from RowGeometry, built anew from the item rectangle, and the mouse
 * handling takes its close area from there too, so glyph and click target stay together. The
 * message line is consumed from left to right: each marker, text piece or emoticon moves the left
 * edge for the next.
 */
#include "vonmir_ui/ui/im_list_item_delegate.h"

#include <string>

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QWidget>

#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/im_list_item_record.h"
#include "vonmir_ui/ui/easy_func.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

// Qt's macro must be used outside any namespace.
static void InitImListResources() {
  // Resources linked in from a static library may not register on their own; this call forces it.
  Q_INIT_RESOURCE(im_list);
}

namespace client_zell {

namespace {

// Must equal the role under which the model stores its IMListItemData; under another role paint
// finds no record and leaves the row blank.
constexpr int kItemRole = Qt::UserRole + 1;

const QColor kHoverColor("#ebeced");
const QColor kSelectedColor("#e3e3e5");
const QColor kSeparatorColor("#ebeced");
const QColor kPinnedColor(204, 230, 255);
const QColor kMarkerColor(216, 158, 108);
const QColor kUnreadColor(41, 153, 251);

constexpr int kTitlePixels = 14;
constexpr int kLinePixels = 12;
constexpr int kBadgePixels = 10;
constexpr int kClosePixels = 14;
constexpr int kBadgeSide = 16;
constexpr int kDotSide = 10;
constexpr int kMutedIconShift = 20;
// The marker shifts are fixed, not measured, so a localized marker text has to fit its shift at
// kLinePixels.
constexpr int kDraftShift = 30;
constexpr int kAtMeShift = 56;
constexpr int kUnreadShift = 30;
constexpr int kEmojiSide = 20;
constexpr int kEmojiAdvance = 28;

const char kCloseGlyph[] = "&#xe6f2;";
const char kEntrance[] = "entrance";
const char kMutedNormal[] = ":/images/conv_notify_off_normal.png";
const char kMutedSelected[] = ":/images/conv_notify_off_select.png";

// The rectangles of one row, from the item rectangle.
struct RowGeometry {
  explicit RowGeometry(const QRect& item) {
    const int x0 = item.left();
    const int y0 = item.top();
    // One less than the item, because drawRect with a one-pixel pen covers one pixel more than its
    // rectangle: an item 250 wide gives 249, and the outline fills 250 again.
    const int w = item.width() - 1;
    const int h = item.height() - 1;
    right = x0 + w;
    row = QRect(x0, y0, w, h);
    icon = QRect(x0 + 16, y0 + 12, 42, 42);
    // The lines' width is right - 100 itself, not measured from their left.
    title = QRect(x0 + 68, y0 + 12, right - 100, 20);
    text = QRect(x0 + 68, y0 + 38, right - 100, 25);
    time = QRect(right - 35, y0 + 12, w - 52, 20);
    red = QRect(right - 20, y0 + 38, kBadgeSide, kBadgeSide);
    close = QRect(x0 + 2, y0 + 27, 12, 12);
    top = QRect(right - 8, y0, 10, 10);
  }
  int right;
  QRect row, icon, title, text, time, red, close, top;
};

// Draws `text` from the left of `rect` and moves that left edge past it; the right edge stays.
void DrawMarker(QPainter* painter, QRect& rect, const QString& text, const QColor& color, int shift) {
  painter->setPen(color);
  painter->drawText(rect, text);
  rect.setLeft(rect.left() + shift);
}

// Elided to what is left of `rect`, drawn, and `rect` consumed by its width; false when it had to be cut.
bool DrawPiece(QPainter* painter, QRect& rect, const QString& text) {
  // Measures with the painter's current font, so the caller sets the font first. An empty piece
  // consumes nothing and counts as uncut.
  const QFontMetrics metrics = painter->fontMetrics();
  const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
  painter->drawText(rect, shown);
  rect.setLeft(rect.left() + metrics.horizontalAdvance(shown));
  return shown == text;
}

QImage ReadPicture(const QString& path) {
  QImageReader reader(path);
  // The format is taken from the file's content, not its extension; a failed read gives a null
  // image, which the caller has to check.
  reader.setDecideFormatFromContent(true);
  return reader.read();
}

}  // namespace

void EnsureImListResources() {
  // The static initializer runs once, however many delegates are made; the comma supplies a value
  // because the helper returns void.
  static const bool registered = (InitImListResources(), true);
  (void)registered;
}

IMListItemDelegate::IMListItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {
  EnsureImListResources();
  emoji_loader_.init();
}

IMListItemDelegate::~IMListItemDelegate() {
  // Override cursors belong to the whole application, so a hand still set here would outlive the
  // list.
  if (hand_cursor_)
    QApplication::restoreOverrideCursor();
}

QRect IMListItemDelegate::CloseRect(const QRect& row_rect) {
  return RowGeometry(row_rect).close;
}

void IMListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!index.isValid())
    return;
  const QVariant item = index.data(kItemRole);
  if (item.userType() != qMetaTypeId<IMListItemData>())
    return;
  // Saved only after the early returns. A new return below this line would need its own restore,
  // or this row's pen and font would leak into the next.
  painter->save();
  const Variant record = item.value<IMListItemData>().data;
  const RowGeometry g(option.rect);
  const bool hovered = option.state & QStyle::State_MouseOver;
  const bool selected = option.state & QStyle::State_Selected;

  if (hovered) {
    painter->setPen(kHoverColor);
    painter->setBrush(kHoverColor);
    painter->drawRect(g.row);
  }
  // Drawn after the hover fill, so a row both hovered and selected shows the selected colour.
  if (selected) {
    painter->setPen(kSelectedColor);
    painter->setBrush(kSelectedColor);
    painter->drawRect(g.row);
  }
  painter->setBrush(Qt::NoBrush);
  painter->setPen(kSeparatorColor);
  painter->drawLine(g.row.left() + 10, g.row.top(), g.right - 5, g.row.top());

  if (hovered && Qt8(page_args::Text(record, "type")) != kEntrance) {
    painter->setPen(Qt::black);
    painter->setFont(GetFontIcon(kClosePixels));
    painter->drawText(g.close, QString(IconFontText(kCloseGlyph)));
  }

  const QString title = Qt8(page_args::Text(record, "title"));
  // The list view that paints the row is the one to repaint once the picture is ready.
  drawAvatar(painter, g.icon, Qt8(page_args::Text(record, "avatar_media_id")), title,
             const_cast<QWidget*>(option.widget));

  if (!title.isEmpty()) {
    const QFont title_font = GetFontRegular(kTitlePixels);
    painter->setFont(title_font);
    painter->setPen(Qt::black);
    painter->drawText(g.title, QFontMetrics(title_font).elidedText(title, Qt::ElideRight, g.title.width()));
  }

  if (page_args::Int(record, "top_rank") > 0) {
    // A triangle in the top right corner: with right at 249 and the row at y 0, its points are
    // (241, 0), (250, 0) and (250, 9).
    const QPolygon corner(
        {QPoint(g.right - 8, g.row.top()), QPoint(g.right + 1, g.row.top()), QPoint(g.right + 1, g.row.top() + 9)});
    painter->setPen(Qt::NoPen);
    painter->setBrush(kPinnedColor);
    painter->drawPolygon(corner);
    painter->setBrush(Qt::NoBrush);
  }

  painter->setFont(GetFontRegular(kLinePixels));
  // A working copy whose left edge moves as pieces are drawn. The font is set before it because
  // DrawPiece measures with it.
  QRect line = g.text;
  const QString draft = Qt8(page_args::Text(record, "draft"));
  // A draft replaces the whole line: neither the markers nor the last message show beside it.
  if (!draft.isEmpty()) {
    DrawMarker(painter, line, Localized("pc_conv_list_draft"), kMarkerColor, kDraftShift);
    painter->setPen(Qt::gray);
    DrawPiece(painter, line, draft);
  } else {
    // Both markers can appear: the line then starts 56 + 30 = 86 pixels further right. A record
    // lacking these fields gets neither.
    if (page_args::Bool(record, "is_at_me", false))
      DrawMarker(painter, line, Localized("vx_message_at_me"), kMarkerColor, kAtMeShift);
    if (!page_args::Bool(record, "last_msg_is_read", true))
      DrawMarker(painter, line, Localized("pc_conv_list_msg_unread"), kUnreadColor, kUnreadShift);
    QString text = Qt8(page_args::Text(record, "last_msg_text"));
    if (!text.isEmpty()) {
      // Only the first line is shown. The carriage return is looked for first so that
      // "Hi\r\nthere" is cut at index 2 and keeps no stray "\r".
      const int cut = text.contains(QLatin1Char('\r')) ? text.indexOf(QLatin1Char('\r')) : text.indexOf('\n');
      if (cut >= 0)
        text.truncate(cut);
      const QString sender = Qt8(page_args::Text(record, "last_msg_sender"));
      if (!sender.isEmpty())
        text = sender + ":" + text;
      painter->setPen(Qt::gray);
      bool full = false;
      QString emoji, before, after;
      // Each round draws the text before an emoticon, then the emoticon, and goes on with the
      // rest; what remains without emoticons is drawn after the loop.
      while (!full && emoji_loader_.splitEmojiText(text, emoji, before, after)) {
        // An elided piece fills the line: nothing follows it, not even the emoticon.
        if (!DrawPiece(painter, line, before)) {
          full = true;
          break;
        }
        QImage picture;
        if (emoji_loader_.emojiToImage(emoji, picture)) {
          // Four pixels of space on each side of the 20-pixel picture make up the advance of 28:
          // from a left edge of 100 it covers 104 to 124 and text resumes at 128.
          painter->drawImage(QRect(line.left() + 4, line.top() - 4, kEmojiSide, kEmojiSide), picture);
          line.setLeft(line.left() + kEmojiAdvance);
        } else {
          DrawPiece(painter, line, "[" + emoji + "]");
        }
        text = after;
      }
      if (!full)
        DrawPiece(painter, line, text);
    }
  }

  const int64_t red_point = page_args::Int(record, "red_point");
  if (red_point > 0) {
    // 99 is still written out, 100 becomes "99+". A count also takes precedence over the muted
    // icon, which shares its place.
    const QString count = red_point > 99 ? QStringLiteral("99+") : QString::number(red_point);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::red);
    painter->drawEllipse(g.red);
    painter->setBrush(Qt::NoBrush);
    const QFont badge_font = GetFontRegular(kBadgePixels);
    const QFontMetrics metrics(badge_font);
    painter->setFont(badge_font);
    painter->setPen(Qt::white);
    // Centres the count in the circle: a text 6 wide starts (16 - 6) / 2 = 5 pixels in. The text
    // rectangle is twice the circle's width to leave room for "99+".
    const QPoint at(g.red.left() + (kBadgeSide - metrics.horizontalAdvance(count)) / 2,
                    g.red.top() + (kBadgeSide - metrics.height()) / 2);
    painter->drawText(QRect(at, QSize(2 * kBadgeSide, kBadgeSide)), count);
  } else if (page_args::Bool(record, "is_notify_off", false)) {
    QRect icon_rect = g.red;
    // A muted conversation with news shows a plain dot in the badge's place, and the icon moves 20
    // left: with the dot at x 229, the icon covers 209 to 225, clear of it.
    if (page_args::Bool(record, "is_receive_new", false)) {
      painter->setRenderHint(QPainter::Antialiasing, true);
      painter->setPen(Qt::NoPen);
      painter->setBrush(Qt::red);
      painter->drawEllipse(QRect(g.red.topLeft(), QSize(kDotSide, kDotSide)));
      painter->setBrush(Qt::NoBrush);
      icon_rect.translate(-kMutedIconShift, 0);
    }
    const QImage icon = ReadPicture(selected ? kMutedSelected : kMutedNormal);
    if (!icon.isNull())
      painter->drawImage(icon_rect, icon);
  }

  long seconds = static_cast<long>(page_args::Int(record, "last_msg_time") / 1000);
  // Set again because the badge may have left its smaller font on the painter.
  painter->setFont(GetFontRegular(kLinePixels));
  painter->setPen(Qt::gray);
  painter->drawText(g.time, timeToStringToDel(seconds));

  painter->restore();
}

QSize IMListItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The height is fixed because RowGeometry uses fixed offsets; the message line ends 38 + 25 = 63
  // pixels below the top, so a lower row would cut it.
  return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

QWidget* IMListItemDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const {
  // Without an editor widget the view cannot start in-place editing of a row.
  return nullptr;
}

bool IMListItemDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
    return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const bool in_close = CloseRect(option.rect).contains(mouse->localPos().toPoint());
  if (type == QEvent::MouseButtonRelease) {
    // The row's type is not asked here: the list decides what a delete of an entrance means.
    if (mouse->button() == Qt::LeftButton) {
      if (in_close)
        emit deleteClicked(index);
      else
        emit selectClicked(index);
    }
    // False leaves the event unconsumed, so the view goes on with its own handling.
    return false;
  }
  // Only the hand this delegate set is taken back: another owner's override cursor stays.
  if (in_close && !hand_cursor_) {
    // Override cursors form a stack, so the flag allows one push per entry into a close area;
    // otherwise each further move inside would push another hand and a single restore would not
    // remove them.
    QApplication::setOverrideCursor(Qt::PointingHandCursor);
    hand_cursor_ = true;
  } else if (!in_close && hand_cursor_) {
    QApplication::restoreOverrideCursor();
    hand_cursor_ = false;
  }
  return false;
}

}  // namespace client_zell
