// The base of the sliding side panels: a frameless dialog window that hides whenever a top-level window of
// the client is activated, and brings its parent up when it is shown. UI thread only.
#ifndef VONMIR_UI_UI_EASY_POPUP_WINDOW_H_
#define VONMIR_UI_UI_EASY_POPUP_WINDOW_H_

#include <QWidget>

namespace client_zell {

class EasyPopupWindow : public QWidget {
  Q_OBJECT

 public:
  explicit EasyPopupWindow(QWidget* w = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_EASY_POPUP_WINDOW_H_
