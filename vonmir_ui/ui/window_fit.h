// Sizes and places of the windows that show pages. A size a page or an app asks for is bounded to the free
// area of the screen that holds the main window, so that no window outgrows it (a huge one stalls the
// painting, or kills it when the backing store cannot be had), and from below, so that no window shrinks past
// its title bar and close control (a tiny application-modal one would block the client for good); a placed
// window stays on that screen with its title bar and close control in reach. UI thread.
#ifndef VONMIR_UI_UI_WINDOW_FIT_H_
#define VONMIR_UI_UI_WINDOW_FIT_H_

#include <QRect>

#include <cstdint>

class QWidget;

namespace client_zell {

// The free area of the screen that shows the main window ("MainView"), else of the primary screen; empty
// without a screen.
QRect MainScreenArea();

// The least page a page-sized window shows: room for its title beside the close control, and a page one can
// use. Whole windows are no smaller either.
constexpr int kLeastPageWidth = 320;
constexpr int kLeastPageHeight = 200;

// One side asked from outside: a non-positive one gives `fallback`; the result is at least `least` and at most
// `limit` when that is positive, else at most `fallback` (the limit wins over `least`: the screen holds the
// window), and at least 1. Computed in 64 bits.
int BoundedSide(int64_t asked, int fallback, int least, int64_t limit);

// `rect` moved into `area` as little as possible; where it is larger than the area its top left corner goes
// to the area's. An empty area leaves it as it is.
QRect KeptInside(const QRect& rect, const QRect& area);

// A top-level `window` no smaller than the least page, no larger than the main window's screen area, and moved
// inside it.
void FitOnMainScreen(QWidget* window);

// The window the user works in, which a dialog opened now belongs to: the application's active window (other
// than `except`; for a page the web engine shows in a window of its own, the window of the page widget holding
// it), else the main window; null without either.
QWidget* OwnerWindow(const QWidget* except = nullptr);

// A top-level `window` moved to the middle of the desktop (all screens together): ((W - w) / 2, (H - h) / 2).
// Where that would put it across two screens, it goes to the middle of the working window's screen (OwnerWindow's,
// else the primary one).
void CentreOnDesktop(QWidget* window);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_WINDOW_FIT_H_
