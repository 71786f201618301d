// A line edit with a button inside its right end; as the screens build it, the button is the eye that shows or
// masks a password. UI thread only.
#ifndef VONMIR_UI_UI_BUTTON_EDIT_H_
#define VONMIR_UI_UI_BUTTON_EDIT_H_

#include <QLineEdit>
#include <QSize>
#include <QString>

class QPushButton;

namespace client_zell {

// Preferred horizontally, `width` + 4 wide and `width` high.
void setButtonSize(QPushButton* button, int width);

class ZVButtonEdit : public QLineEdit {
  Q_OBJECT

 public:
  // The eye form, open: the screens mask it with setEyeOpen(false).
  explicit ZVButtonEdit(QWidget* parent);
  // A button showing `btnText`, as wide as the text; a click toggles the eye all the same.
  ZVButtonEdit(const QString& btnText, QWidget* parent);

  // Clear text and the open-eye glyph, or a masked text and the closed-eye glyph.
  void setEyeOpen(bool b_open);
  void changeEye();
  // The icon font at 24 pixels on the button, sized by `size`'s width.
  void setIconSize(const QSize& size);
  void setIconButton();

  bool eyeOpen() const { return eye_open; }
  QPushButton* eyeButton() const { return button; }

  static const int buttonMargin = 2;

 signals:
  // On every click, with the eye state the click brings, before the edit takes it.
  void buttonClicked(bool open);

 private:
  void addButton();
  void setTextButton(const QString& text);

  bool eye_open = true;
  QPushButton* button = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_BUTTON_EDIT_H_
