// For widget tests that look at avatars: the avatar painter decodes on a worker, so a widget's first paint asks
// for its avatars and shows their placeholders. These wait for what the painter makes.
#ifndef VONMIR_UI_TESTING_AVATAR_PAINTS_H_
#define VONMIR_UI_TESTING_AVATAR_PAINTS_H_

#include <QImage>
#include <QWidget>

#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/avatar_pictures.h"

namespace ui_testing {

// Runs the event loop until the avatar painter has no decode left; false after a minute.
inline bool WaitForAvatars() {
  return WaitFor([] { return !client_zell::AvatarPictures::Instance().decoding(); });
}

// `widget` painted once to ask for its avatars, then, once they are made, painted again.
inline QImage GrabWithAvatars(QWidget* widget) {
  widget->grab();
  if (!WaitForAvatars())
    return QImage();
  return widget->grab().toImage();
}

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_AVATAR_PAINTS_H_
