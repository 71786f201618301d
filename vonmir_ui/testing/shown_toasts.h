// The texts a window's toasts show now, for the tests of what a screen tells the user: a toast shown and not hidden
// since, also over a window that is not on screen itself.
#ifndef VONMIR_UI_TESTING_SHOWN_TOASTS_H_
#define VONMIR_UI_TESTING_SHOWN_TOASTS_H_

#include <QLabel>
#include <QStringList>
#include <QWidget>

#include "vonmir_ui/ui/toast.h"

namespace ui_testing {

inline QStringList ShownToasts(const QWidget* window) {
  QStringList texts;
  for (client_zell::ToastUI* toast : window->findChildren<client_zell::ToastUI*>()) {
    if (toast->isHidden())
      continue;
    for (QLabel* text : toast->findChildren<QLabel*>()) {
      if (!text->text().isEmpty())
        texts.append(text->text());
    }
  }
  return texts;
}

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_SHOWN_TOASTS_H_
