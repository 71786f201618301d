/*
 * Turns a press and the release after it into one labelClicked signal, with pressed_ carrying the
 * state between the two handlers, and sets placeholder pictures.
 */
#include "vonmir_ui/ui/easy_label.h"

#include <QPixmap>

#include "vonmir_ui/ui/toolkit_resources.h"

namespace client_zell {

namespace {

constexpr char kDefaultFace[] = "://images/icon_im_face.svg";

}  // namespace

EasyLabel::EasyLabel(QWidget* parent) : QLabel(parent) {}

void EasyLabel::setRemoteImage(const QString& url, const QString& holder, std::function<void(const QString&)>) {
  if (url.isEmpty())
    return;
  EnsureToolkitResources();
  setPixmap(QPixmap(holder.isEmpty() ? QString(kDefaultFace) : holder));
}

void EasyLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = true;
  QLabel::mousePressEvent(event);
}

void EasyLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (pressed_) {
    // The label is still used after the slots return, so a slot disposes of it with deleteLater.
    emit labelClicked();
    pressed_ = false;
  }
  QLabel::mouseReleaseEvent(event);
}

}  // namespace client_zell
