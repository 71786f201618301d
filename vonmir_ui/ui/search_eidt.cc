#include "vonmir_ui/ui/search_eidt.h"

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include <utility>

#include "biz/biz_others/search_impl.h"
#include "vonmir_ui/ui/x11_focus.h"
#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {

const QString clear_button_style = "QToolButton{border:none;background-color:rgb(238, 238, 238);color:#565A5F;}";

namespace {

constexpr char kEditStyleResource[] = ":/qss/qlineedit.qss";
constexpr int kTabKeyCode = 9;

}  // namespace

QZVSearchEidt::QZVSearchEidt(QWidget* parent) : QLineEdit(parent) {
  installEventFilter(this);
  setFocusPolicy(Qt::StrongFocus);
  connect(qApp, &QApplication::focusChanged, this, &QZVSearchEidt::onFocusChanged);
}

QZVSearchEidt::~QZVSearchEidt() {
  disconnect(qApp, &QApplication::focusChanged, this, &QZVSearchEidt::onFocusChanged);
  holds_keyboard_ = false;
}

void QZVSearchEidt::setKeepsKeyboardWithin(std::function<bool(QWidget*)> within) {
  keeps_keyboard_within_ = std::move(within);
}

void QZVSearchEidt::leaveFocus() {
  if (hasFocus())
    clearFocus();
  else if (holds_keyboard_)
    loseKeyboard();
}

bool QZVSearchEidt::keepsKeyboardFor(QWidget* widget) const {
  return widget && keeps_keyboard_within_ && keeps_keyboard_within_(widget);
}

void QZVSearchEidt::loseKeyboard() {
  releaseKeyboard();
  holds_keyboard_ = false;
  emit editFocusChanged(false);
}

void QZVSearchEidt::onFocusChanged(QWidget* old, QWidget* now) {
  // The keyboard was kept while a result page had the focus; leaving it for anything else is a focus loss.
  if (holds_keyboard_ && !hasFocus() && now != this && !keepsKeyboardFor(now))
    loseKeyboard();
}

void QZVSearchEidt::setupUi() {
  QFile style(kEditStyleResource);
  if (style.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = style.readAll();
    const int end = bytes.indexOf('\0');
    setStyleSheet(QString::fromUtf8(end < 0 ? bytes : bytes.left(end)));
  }

  button_clear = new QToolButton(this);
  button_clear->hide();
  button_clear->setFixedSize(kClearButtonSize, kClearButtonSize);
  button_clear->setCursor(Qt::PointingHandCursor);
  button_clear->setFont(GetFontNewIcon(16));
  button_clear->setText(IconFontText("&#xe737;"));
  button_clear->setStyleSheet(clear_button_style);

  icon_search = new QLabel(this);
  icon_search->setFont(GetFontNewIcon(16));
  icon_search->setStyleSheet("background-color:transparent;");
  icon_search->setText(IconFontText("&#xe70e;"));

  connect(this, &QLineEdit::textChanged, this, &QZVSearchEidt::textChanged);
  connect(button_clear, &QToolButton::clicked, this, &QZVSearchEidt::clearText);
  setupLayout();
}

void QZVSearchEidt::setupLayout() {
  if (!button_clear || !icon_search)
    return;
  const int w = button_clear->width();
  const int h = button_clear->height();
  const int top = (height() - h) / 2;
  // Corners inclusive; the fixed size keeps the button 24 x 24.
  button_clear->setGeometry(QRect(QPoint(width() - w - 3, top), QPoint(width() - 3, top + h)));
  const int icon_top = (height() - kIconSize) / 2;
  icon_search->setGeometry(QRect(QPoint(4, icon_top), QPoint(4 + kIconSize, icon_top + kIconSize)));
}

bool QZVSearchEidt::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) {
    // The search page moves its own selection; the focus stays in the edit.
    biz::SearchImpl::Instance().PressKey(kTabKeyCode);
    return true;
  }
  return QLineEdit::eventFilter(watched, event);
}

void QZVSearchEidt::textChanged(const QString& text) {
  if (button_clear)
    button_clear->setVisible(!text.isEmpty());
}

void QZVSearchEidt::clearText() {
  clear();
}

void QZVSearchEidt::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  emit mouseReleased();
}

void QZVSearchEidt::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Back from the result page, which had it while the edit kept the keyboard: the search never closed.
  if (holds_keyboard_)
    return;
  GrabKeyboardWhileFocused(this);
  holds_keyboard_ = true;
  emit editFocusChanged(true);
}

void QZVSearchEidt::focusOutEvent(QFocusEvent* event) {
  // A menu or another Qt popup, or Tab, keeps the search open.
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::PopupFocusReason) {
    event->ignore();
    return;
  }
  // A result page that takes the native focus (a page backend whose pages are Qt widgets) leaves the keyboard
  // here, as the page's own focus request does.
  if (keepsKeyboardFor(QApplication::focusWidget())) {
    event->ignore();
    return;
  }
  releaseKeyboard();
  holds_keyboard_ = false;
  QLineEdit::focusOutEvent(event);
  emit editFocusChanged(false);
}

void QZVSearchEidt::resizeEvent(QResizeEvent* event) {
  setupLayout();
  QLineEdit::resizeEvent(event);
}

}  // namespace client_zell
