/*
 * Makes hiding the popup the one way it answers its view. setResult stores a value and hides; the
 * Hide branch of event() takes that value, clears it and notifies success, or failure when there
 * was none.
 */
#include "vonmir_ui/ui/popup.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QEvent>
#include <QPainter>

namespace client_zell {

QPoint DesktopCentre(const QSize& size) {
  QWidget* desktop = QApplication::desktop();
  return QPoint((desktop->width() - size.width()) / 2, (desktop->height() - size.height()) / 2);
}

PopupUI::PopupUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

PopupUI::~PopupUI() = default;

void PopupUI::setupUi(VariantPtr args) {
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  move(DesktopCentre(size()));
}

void PopupUI::setResult(VariantPtr result) {
  // Stored before hide(), which delivers the Hide event at once.
  result_ = result;
  hide();
}

VariantPtr PopupUI::result() {
  return result_ ? std::make_shared<Variant>(*result_) : nullptr;
}

void PopupUI::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::lightGray);
}

bool PopupUI::event(QEvent* event) {
  if (event->type() == QEvent::Hide) {
    // Reported once: a popup dismissed later without a new result reports none.
    VariantPtr reported = result();
    // Cleared before the view is told, so a result set from inside the notification is not wiped
    // afterwards.
    result_.reset();
    if (View* view = getView()) {
      if (reported)
        view->notify(base_popup::kViewEventSuccess, reported);
      else
        view->notify(base_popup::kViewEventFailed, nullptr);
    }
  }
  return QWidget::event(event);
}

}  // namespace client_zell
