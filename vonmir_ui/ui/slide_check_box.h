// A check box painted as a sliding on/off switch: a track with fully rounded ends, blue when on and grey when
// off, and a white knob that slides over 300 ms, also when the state is set in code. The owner fixes the size.
// UI thread only.
#ifndef VONMIR_UI_UI_SLIDE_CHECK_BOX_H_
#define VONMIR_UI_UI_SLIDE_CHECK_BOX_H_

#include <QCheckBox>

class QPaintEvent;
class QResizeEvent;
class QVariantAnimation;

namespace client_zell {

class ZVSlideCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit ZVSlideCheckBox(QWidget* parent);

  // Creates the knob's animation on the first call; every call sets its run from x 3 to width - height + 1.
  void initAnimation();

  // The knob's left edge as drawn now.
  int knobX() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QVariantAnimation* animation_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SLIDE_CHECK_BOX_H_
