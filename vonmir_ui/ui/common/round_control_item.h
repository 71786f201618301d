// Small round controls: a label that paints its text, as a rule an icon-font glyph, centred in a filled circle.
// UI thread only.
#ifndef VONMIR_UI_UI_COMMON_ROUND_CONTROL_ITEM_H_
#define VONMIR_UI_UI_COMMON_ROUND_CONTROL_ITEM_H_

#include <QColor>
#include <QLabel>
#include <QString>

class QPaintEvent;

namespace client_zell {

// Its font is the widget's own (an icon font for glyphs). The setters do not repaint: the owner sets them
// before showing the label.
class ZVRoundLabel : public QLabel {
 public:
  explicit ZVRoundLabel(QWidget* parent);

  void setIconColor(const QColor& color);
  void setIconText(const QString& text, const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor background_color_ = Qt::white;
  QColor text_color_;
  QString label_text_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_COMMON_ROUND_CONTROL_ITEM_H_
