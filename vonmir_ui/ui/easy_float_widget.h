// A frameless popup bound to a target widget: it opens centred above the target once the mouse has rested on
// the target for a moment, and closes a moment after the mouse has left both the target and the popup. The owner
// makes it without a parent, fills it and binds it. UI thread only.
#ifndef VONMIR_UI_UI_EASY_FLOAT_WIDGET_H_
#define VONMIR_UI_UI_EASY_FLOAT_WIDGET_H_

#include <QWidget>

class QTimer;

namespace client_zell {

class EasyFloatWidget : public QWidget {
  Q_OBJECT

 public:
  explicit EasyFloatWidget(QWidget* parent);

  // Binding the current target again does nothing; null only unbinds. Unbinding clears both hover flags and
  // stops the hide timer, not a waiting show.
  void bindWidget(QWidget* target);
  // Starts the hide delay when neither the target nor the popup is under the mouse.
  void shouldHide();
  // Centred above the target with a 10-pixel gap, then shown and raised.
  void shouldShow();

  // Watches the target and the popup itself; never consumes an event.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Qt's Destroy event or, where that does not come through, the destroyed signal.
  void onTargetGone();
  void onShowTimer();
  void onHideTimer();

  int hide_delay_ = 300;
  int show_delay_ = 300;
  bool hover_target_ = false;
  bool hover_this_ = false;
  QWidget* target_ = nullptr;
  QTimer* timer_ = nullptr;
  QTimer* show_timer_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_EASY_FLOAT_WIDGET_H_
