// The search bar's rounded edit: a search glyph on the left, a clear button on the right while there is text.
// While it has focus it holds the keyboard, as long as its window holds the X focus; Tab goes to the search page
// instead of moving the focus, and a focus loss to a Qt popup or through Tab is not taken as one. UI thread only.
#ifndef VONMIR_UI_UI_SEARCH_EIDT_H_
#define VONMIR_UI_UI_SEARCH_EIDT_H_

#include <QLineEdit>

#include <functional>

class QLabel;
class QToolButton;

namespace client_zell {

extern const QString clear_button_style;

class QZVSearchEidt : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr int kClearButtonSize = 24;
  static constexpr int kIconSize = 16;

  explicit QZVSearchEidt(QWidget* parent);
  // Hears no more focus changes: the ones its own end causes report nothing.
  ~QZVSearchEidt() override;

  // Loads ":/qss/qlineedit.qss", makes the clear button and the glyph, then lays them out.
  void setupUi();
  // Places the clear button at the right edge and the glyph at the left, both centred vertically.
  void setupLayout();

  bool eventFilter(QObject* watched, QEvent* event) override;

  // Focus that moves into a widget for which `within` holds (the result page) is not a focus loss: the edit
  // keeps the keyboard until the focus goes anywhere else.
  void setKeepsKeyboardWithin(std::function<bool(QWidget*)> within);
  // Whether the edit has the focus, or kept the keyboard while a result page has it.
  bool holdsKeyboard() const { return holds_keyboard_; }
  // Gives up the focus, or the kept keyboard.
  void leaveFocus();

  QToolButton* clearButton() const { return button_clear; }
  QLabel* searchIcon() const { return icon_search; }

 Q_SIGNALS:
  void editFocusChanged(bool focused);
  void mouseReleased();

 public Q_SLOTS:
  // Shows the clear button exactly while there is text.
  void textChanged(const QString& text);
  void clearText();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool keepsKeyboardFor(QWidget* widget) const;
  void loseKeyboard();
  void onFocusChanged(QWidget* old, QWidget* now);

  QToolButton* button_clear = nullptr;
  QLabel* icon_search = nullptr;
  std::function<bool(QWidget*)> keeps_keyboard_within_;
  bool holds_keyboard_ = false;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SEARCH_EIDT_H_
