// The Qt side of a popup view: a frameless Qt popup, centred on the desktop until the derived popup moves it,
// that reports to its view each time it is hidden: 1011 with its result, or 1012 without one. UI thread only.
#ifndef VONMIR_UI_UI_POPUP_H_
#define VONMIR_UI_UI_POPUP_H_

#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

class PopupUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit PopupUI(QWidget* parent);
  ~PopupUI() override;

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void setupUi(VariantPtr args) override;

  // Keeps the result and hides the popup, which reports it.
  void setResult(VariantPtr result);
  VariantPtr result();

 private:
  VariantPtr result_;
};

// Where a widget of `size` stands centred on the whole virtual desktop.
QPoint DesktopCentre(const QSize& size);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_POPUP_H_
