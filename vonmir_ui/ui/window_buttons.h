// What the frameless window's title bar and the light title strip share: the look of their glyph buttons (and the
// screens' texts, which their users read through it).
#ifndef VONMIR_UI_UI_WINDOW_BUTTONS_H_
#define VONMIR_UI_UI_WINDOW_BUTTONS_H_

#include <QString>

#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

inline constexpr char kWindowButtonStyle[] =
    "QToolButton{border:none;background-color:transparent;color:#565A5F;}QToolButton:hover "
    "{background-color:#E5E5E5;color:#3296FA;}";
inline constexpr char kWindowCloseButtonStyle[] =
    "QToolButton{border:none;background-color:transparent;color:#565A5F;}QToolButton:hover "
    "{background-color:#E81123;color:#FFFFFF;}";

}  // namespace client_zell

#endif  // VONMIR_UI_UI_WINDOW_BUTTONS_H_
