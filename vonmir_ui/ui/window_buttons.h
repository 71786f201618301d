// What the frameless window's title bar and the light title strip share: the look of their glyph buttons, and
// the localised text of a key.
#ifndef VONMIR_UI_UI_WINDOW_BUTTONS_H_
#define VONMIR_UI_UI_WINDOW_BUTTONS_H_

#include <QString>

#include "biz/biz_others/i18n_manager.h"

namespace client_zell {

inline constexpr char kWindowButtonStyle[] =
    "QToolButton{border:none;background-color:transparent;color:#565A5F;}QToolButton:hover "
    "{background-color:#E5E5E5;color:#3296FA;}";
inline constexpr char kWindowCloseButtonStyle[] =
    "QToolButton{border:none;background-color:transparent;color:#565A5F;}QToolButton:hover "
    "{background-color:#E81123;color:#FFFFFF;}";

inline QString LocalizedText(const char* key) {
  return QString::fromStdString(biz::I18NManager::Instance().GetLocalizedString(key));
}

}  // namespace client_zell

#endif  // VONMIR_UI_UI_WINDOW_BUTTONS_H_
