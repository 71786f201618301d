// Where the X keyboard focus is, for widgets whose window shares the keyboard with a page's own X window or with
// other programs. Main thread.
#ifndef VONMIR_UI_UI_X11_FOCUS_H_
#define VONMIR_UI_UI_X11_FOCUS_H_

// As Xlib declares it, without its macros.
typedef struct _XDisplay Display;

class QWidget;

namespace client_zell {

// A connection of the process's own to the X server, or null off X11.
Display* SharedXDisplay();

// Whether X window `window` is `ancestor` or one a few levels below it.
bool XWindowWithin(Display* display, unsigned long window, unsigned long ancestor);

// Whether the X keyboard focus is on X window `window` or one below it; false while the focus follows the
// pointer or is nowhere.
bool XFocusWithin(Display* display, unsigned long window);

// Grabs the keyboard for `widget` (an input box whose window shares the keyboard with a page's own X window)
// while its window is active and, on X11, holds the X focus; its focus-out releases it.
void GrabKeyboardWhileFocused(QWidget* widget);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_X11_FOCUS_H_
