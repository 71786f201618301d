// Two painted buttons that screens compose from glyphs of the icon fonts: a tool button with a glyph in a filled
// circle above its caption, and a flat push button with a glyph and a text in a row. Both read their icon
// font's family from the UI application object at every paint. UI thread only.
#ifndef VONMIR_UI_UI_ICON_TOOL_BUTTON_H_
#define VONMIR_UI_UI_ICON_TOOL_BUTTON_H_

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QToolButton>

class QPaintEvent;

namespace client_zell {

// Colours are kept as text and read by Qt's colour-name rules at each paint; an empty text is Qt's invalid
// colour, which the painter gets unchanged. Size, cursor and checkability are the owner's.
class IconToolButton : public QToolButton {
  Q_OBJECT

 public:
  explicit IconToolButton(QWidget* parent);

  void iSetIconText(const QString& text);
  void iSetIconSelectedText(const QString& text);
  void iSetText(const QString& text);
  void iSetCheckedText(const QString& text);
  // The circle's diameter; the glyph is drawn at half of it.
  void setIconTextSize(int px);
  // Each in the order normal, hover, pressed, selected (checked).
  void setIconTextColor(const QString& normal, const QString& hover, const QString& pressed, const QString& selected);
  void setIconBgColor(const QString& normal, const QString& hover, const QString& pressed, const QString& selected);
  void setTextColor(const QString& normal, const QString& hover, const QString& pressed, const QString& selected);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_text_;
  QString selected_icon_text_;
  QString text_;
  QString checked_text_;
  QString normal_icon_text_color;
  QString hover_icon_text_color;
  QString pressed_icon_text_color;
  QString selected_icon_text_color;
  QString normal_icon_bg_color = "#AD1F1F1F";
  QString hover_icon_bg_color;
  QString pressed_icon_bg_color;
  QString selected_icon_bg_color;
  QString normal_text_color;
  QString hover_text_color;
  QString pressed_text_color;
  QString selected_text_color;
  int icon_text_size_ = 16;
};

// The glyph sits 15 pixels in, the text 45; the button is as wide as its text needs.
class EasyButton : public QPushButton {
  Q_OBJECT

 public:
  explicit EasyButton(QWidget* parent);

  // Each resizes the button to its size hint.
  void setEasyText(const QString& text);
  void setEasyIcon(const QString& icon);
  // Text and glyph colour.
  void setEasyColor(const QColor& normal, const QColor& hover, const QColor& pressed);
  void setEasyBackgroundColor(const QColor& normal, const QColor& hover, const QColor& pressed);

  // The text's width plus 65 pixels, at the current height.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QString icon_;
  QColor normal_;
  QColor hover_;
  QColor pressed_;
  QColor bg_normal_;
  QColor bg_hover_;
  QColor bg_pressed_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_ICON_TOOL_BUTTON_H_
