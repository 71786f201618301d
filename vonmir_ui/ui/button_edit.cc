/*
 * Places a push button in the right end of a line edit and lets its click switch the text between
 * clear and masked. setEyeOpen sets the state, echo mode and glyph, then runs on through
 * setIconSize and setIconButton, whose font and style are the ones that remain. addButton wires
 * the click and reserves room for the button, so both constructors size the button before calling
 * it.
 */
#include "vonmir_ui/ui/button_edit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>

#include "base/logging.h"
#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {

namespace {

const char kEditStyle[] =
    "border:none; border-bottom:0.5px solid rgb(228,228,228);                   padding:0px 5px 0px "
    "5px;background:white;text-align:left;";
const char kEyeOpenGlyph[] = "&#xE902;";
const char kEyeClosedGlyph[] = "&#xE8F5;";
const int kEyeGlyphPixels = 20;
const int kButtonGlyphPixels = 24;

}  // namespace

// For the eye, a width of 24 gives a button 28 wide and 24 high.
void setButtonSize(QPushButton* button, int width) {
  button->setSizePolicy(QSizePolicy::Preferred, button->sizePolicy().verticalPolicy());
  button->setFixedWidth(width + 4);
  button->setFixedHeight(width);
}

ZVButtonEdit::ZVButtonEdit(QWidget* parent) : QLineEdit(parent) {
  button = new QPushButton(this);
  setEyeOpen(true);
  addButton();
  setStyleSheet(kEditStyle);
}

ZVButtonEdit::ZVButtonEdit(const QString& btnText, QWidget* parent) : QLineEdit(parent) {
  button = new QPushButton(btnText, this);
  setTextButton(btnText);
  addButton();
}

void ZVButtonEdit::setEyeOpen(bool b_open) {
  eye_open = b_open;
  setEchoMode(eye_open ? QLineEdit::Normal : QLineEdit::Password);
  button->setFont(GetFontIcon(kEyeGlyphPixels));
  button->setText(QString(IconFontText(eye_open ? kEyeOpenGlyph : kEyeClosedGlyph)));
  button->setStyleSheet("color:#1F1F1F");
  setIconSize(QSize(24, 24));
}

void ZVButtonEdit::changeEye() {
  setEyeOpen(!eye_open);
}

void ZVButtonEdit::setIconSize(const QSize& size) {
  button->setIconSize(size);
  button->setFont(GetFontIcon(kButtonGlyphPixels));
  setIconButton();
}

void ZVButtonEdit::setIconButton() {
  LOG(INFO) << "ZVButtonEdit::setIconButton()";
  setButtonSize(button, button->iconSize().width());
  button->setFlat(true);
  // Transparent: the glyph sits on the field's own background.
  button->setStyleSheet("border:0px;padding:-1;text-align:Top;background-color:transparent;");
}

void ZVButtonEdit::addButton() {
  // Qt runs these two in the order they were connected. The signal must come first: it announces
  // !eye_open, which is the coming state only until changeEye has flipped it.
  connect(button, &QPushButton::clicked, this, [this] { emit buttonClicked(!eye_open); });
  connect(button, &QPushButton::clicked, this, &ZVButtonEdit::changeEye);
  // A click leaves the focus in the field, so typing can go on.
  button->setFocusPolicy(Qt::NoFocus);
  button->setCursor(Qt::ArrowCursor);
  auto* layout = new QHBoxLayout();
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addStretch();
  layout->addWidget(button, 0, Qt::AlignRight);
  layout->setAlignment(Qt::AlignRight);
  setLayout(layout);
  // Keeps typed text from running under the button, 28 pixels for the eye. The width is read once,
  // here.
  setTextMargins(0, 0, button->width(), 0);
}

void ZVButtonEdit::setTextButton(const QString& text) {
  setButtonSize(button, QFontMetrics(font()).horizontalAdvance(text));
}

}  // namespace client_zell
