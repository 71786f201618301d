// The sender column of the image and video viewers' title bars: the sender's avatar and two plain-text lines
// (name, then time) after the go-back button. UI thread only.
#ifndef VONMIR_UI_UI_SENDER_TITLE_COLUMN_H_
#define VONMIR_UI_UI_SENDER_TITLE_COLUMN_H_

class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace client_zell {

// A 20-pixel line of plain text in the regular font; `style` may be null.
QLabel* MakeSenderLine(QWidget* parent, int pixels, const char* style);

// Puts the avatar and the two lines, one above the other, after `goback` (at the start without one), 5 pixels
// either side of the avatar.
void InsertSenderColumn(QHBoxLayout* title_layout, QToolButton* goback, QWidget* avatar, QLabel* user, QLabel* time);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SENDER_TITLE_COLUMN_H_
