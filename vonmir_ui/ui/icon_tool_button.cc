/*
 * Paints both buttons by hand in place of the Qt style. The setters store a value and call
 * update(), which lets Qt merge several changes into one repaint. Each paintEvent() first settles
 * on one set of colours from the button's state, then draws background, caption and glyph with it.
 * The tool button keeps the size its owner gives it, while EasyButton fits its width to its text.
 */
#include "vonmir_ui/ui/icon_tool_button.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>

#include "vonmir_ui/vonmir_application.h"

namespace client_zell {

namespace {

const int kEasyGlyphLeft = 15;
const int kEasyTextLeft = 45;
const int kEasyTextRight = 20;
const int kEasyGlyphPixels = 18;

QFont FamilyAtPixels(const std::string& family, int pixels) {
  QFont font;
  font.setFamily(QString::fromStdString(family));
  // Qt refuses pixel sizes of zero or less. A circle of diameter 1 asks for a glyph of 1 / 2 = 0
  // pixels and gets 1.
  font.setPixelSize(pixels > 0 ? pixels : 1);
  return font;
}

}  // namespace

IconToolButton::IconToolButton(QWidget* parent) : QToolButton(parent) {
  // Qt repaints a widget with this attribute when the pointer enters or leaves; the hover colours
  // rely on that.
  setAttribute(Qt::WA_Hover);
}

void IconToolButton::iSetIconText(const QString& text) {
  icon_text_ = text;
  update();
}

void IconToolButton::iSetIconSelectedText(const QString& text) {
  selected_icon_text_ = text;
  update();
}

void IconToolButton::iSetText(const QString& text) {
  text_ = text;
  update();
}

void IconToolButton::iSetCheckedText(const QString& text) {
  checked_text_ = text;
  update();
}

void IconToolButton::setIconTextSize(int px) {
  icon_text_size_ = px;
  update();
}

void IconToolButton::setIconTextColor(const QString& normal, const QString& hover, const QString& pressed,
                                      const QString& selected) {
  normal_icon_text_color = normal;
  hover_icon_text_color = hover;
  pressed_icon_text_color = pressed;
  selected_icon_text_color = selected;
  update();
}

void IconToolButton::setIconBgColor(const QString& normal, const QString& hover, const QString& pressed,
                                    const QString& selected) {
  normal_icon_bg_color = normal;
  hover_icon_bg_color = hover;
  pressed_icon_bg_color = pressed;
  selected_icon_bg_color = selected;
  update();
}

void IconToolButton::setTextColor(const QString& normal, const QString& hover, const QString& pressed,
                                  const QString& selected) {
  normal_text_color = normal;
  hover_text_color = hover;
  pressed_text_color = pressed;
  selected_text_color = selected;
  update();
}

void IconToolButton::paintEvent(QPaintEvent*) {
  QStyleOptionToolButton option;
  initStyleOption(&option);
  const QString* glyph_color = &normal_icon_text_color;
  const QString* circle_color = &normal_icon_bg_color;
  const QString* caption_color = &normal_text_color;
  // Checked wins over pressed, and pressed over hover: a checked button keeps its selected colours
  // while the mouse holds it down.
  if (isChecked()) {
    glyph_color = &selected_icon_text_color;
    circle_color = &selected_icon_bg_color;
    caption_color = &selected_text_color;
  } else if (isDown()) {
    glyph_color = &pressed_icon_text_color;
    circle_color = &pressed_icon_bg_color;
    caption_color = &pressed_text_color;
  } else if (option.state & QStyle::State_MouseOver) {
    glyph_color = &hover_icon_text_color;
    circle_color = &hover_icon_bg_color;
    caption_color = &hover_text_color;
  }

  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  const int side = icon_text_size_;
  // Centred across and flush with the top edge. At width 60 and side 40 the circle starts at x =
  // 10; a side larger than the width gives a negative x, and the widget's edges cut the circle.
  const QRect circle((width() - side) / 2, 0, side, side);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(*circle_color));
  painter.drawEllipse(circle);

  painter.setPen(QColor(*caption_color));
  painter.setFont(font());
  // The caption hangs from the bottom edge, so the owner's height sets its gap from the circle. A
  // checked button shows checked_text_ even when that is empty; unlike the glyph, it has no
  // fallback.
  painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignBottom, isChecked() ? checked_text_ : text_);

  painter.setPen(QColor(*glyph_color));
  painter.setFont(FamilyAtPixels(VonmirApplication::Instance().family_icon_font(), side / 2));
  // Without a selected glyph of its own, a checked button keeps the ordinary one.
  const QString& glyph = isChecked() && !selected_icon_text_.isEmpty() ? selected_icon_text_ : icon_text_;
  painter.drawText(circle, Qt::AlignCenter, glyph);
}

EasyButton::EasyButton(QWidget* parent) : QPushButton(parent) {}

void EasyButton::setEasyText(const QString& text) {
  text_ = text;
  // sizeHint() answers with the current height, so this changes the width alone.
  resize(sizeHint());
  update();
}

void EasyButton::setEasyIcon(const QString& icon) {
  icon_ = icon;
  resize(sizeHint());
  update();
}

void EasyButton::setEasyColor(const QColor& normal, const QColor& hover, const QColor& pressed) {
  normal_ = normal;
  hover_ = hover;
  pressed_ = pressed;
  update();
}

void EasyButton::setEasyBackgroundColor(const QColor& normal, const QColor& hover, const QColor& pressed) {
  bg_normal_ = normal;
  bg_hover_ = hover;
  bg_pressed_ = pressed;
  update();
}

QSize EasyButton::sizeHint() const {
  // Measured in the widget's current font: a text 50 pixels wide gives 50 + 45 + 20 = 115. The
  // glyph adds nothing, as it sits inside the 45.
  return QSize(fontMetrics().horizontalAdvance(text_) + kEasyTextLeft + kEasyTextRight, height());
}

void EasyButton::paintEvent(QPaintEvent*) {
  QColor color = normal_;
  QColor background = bg_normal_;
  // Checked and pressed share one colour pair here.
  if (isChecked() || isDown()) {
    color = pressed_;
    background = bg_pressed_;
  } else if (underMouse()) {
    color = hover_;
    background = bg_hover_;
  }

  QPainter painter(this);
  painter.fillRect(rect(), background);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  painter.setPen(color);
  painter.setFont(font());
  // The rectangle runs to the right edge, so the 20 pixels of right margin can still take a slight
  // overrun of the text.
  painter.drawText(QRect(kEasyTextLeft, 0, width() - kEasyTextLeft, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
  painter.setFont(FamilyAtPixels(VonmirApplication::Instance().family_newicon_font(), kEasyGlyphPixels));
  painter.drawText(QRect(kEasyGlyphLeft, 0, width() - kEasyGlyphLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   icon_);
}

}  // namespace client_zell
