/*
 * Hides a side panel when the bridge reports an activated window, unless the pointer is over the
 * visible opener, whose click then decides.
 */
#include "vonmir_ui/ui/easy_popup_window.h"

#include <QCursor>

#include "vonmir_ui/ui/global_bridge.h"

namespace client_zell {

EasyPopupWindow::EasyPopupWindow(QWidget* w) : QWidget(w) {
  // Qt::Dialog makes the panel a window of its own even when it has a parent.
  setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
  setStyleSheet("background-color: darkgray;");
  // Whichever window was activated, a panel left open would stand over it.
  connect(GlobalBridge::Instance(), &GlobalBridge::signalTopWindowActived, this, [this](QWidget*) {
    if (!pointerOnOpener())
      hide();
  });
}

void EasyPopupWindow::setOpener(QWidget* opener) {
  opener_ = opener;
}

bool EasyPopupWindow::pointerOnOpener() const {
  // opener_ turns null when the button is destroyed; activations then hide the panel again.
  if (!opener_ || !opener_->isVisible())
    return false;
  return opener_->rect().contains(opener_->mapFromGlobal(QCursor::pos()));
}

void EasyPopupWindow::showEvent(QShowEvent* event) {
  QWidget* parent = parentWidget();
  if (parent && !parent->isVisible())
    parent->show();
  QWidget::showEvent(event);
}

}  // namespace client_zell
