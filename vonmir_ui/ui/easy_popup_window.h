// The base of the sliding side panels: a frameless dialog window that hides whenever a top-level window of
// the client is activated, and brings its parent up when it is shown. UI thread only.
#ifndef VONMIR_UI_UI_EASY_POPUP_WINDOW_H_
#define VONMIR_UI_UI_EASY_POPUP_WINDOW_H_

#include <QPointer>
#include <QWidget>

namespace client_zell {

class EasyPopupWindow : public QWidget {
  Q_OBJECT

 public:
  explicit EasyPopupWindow(QWidget* w = nullptr);

  // The button that opens and closes the window: an activation by a press on it leaves the window to the
  // button's click, which would otherwise open again what the activation had just hidden.
  void setOpener(QWidget* opener);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool pointerOnOpener() const;

  QPointer<QWidget> opener_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_EASY_POPUP_WINDOW_H_
