// Where a top-level window was left, kept in the installation's store across the client's restarts (a sign-out, a
// cleared cache, a new start), and where it goes back: on a screen that exists, within that screen's free area
// (the part panels and docks leave), and never below the window's minimum size. UI thread.
#ifndef VONMIR_UI_UI_WINDOW_PLACEMENT_H_
#define VONMIR_UI_UI_WINDOW_PLACEMENT_H_

#include <string>
#include <vector>

#include <QRect>
#include <QSize>

namespace client_zell {

struct WindowPlacement {
  QRect normal;  // the window's geometry when not maximised
  bool maximised = false;
};

// The text kept for `placement`, and the placement a kept text gives; false for text that names no sized window.
std::string EncodeWindowPlacement(const WindowPlacement& placement);
bool DecodeWindowPlacement(const std::string& text, WindowPlacement* placement);

// `wanted` on the free area it overlaps most among `free_areas` (else the first of them): no larger than that
// area (nor smaller than `minimum`) and moved inside it as far as it fits. `wanted` itself without areas.
QRect FitToScreens(const QRect& wanted, const QSize& minimum, const std::vector<QRect>& free_areas);

// The free areas of the screens there are now, the primary screen's first.
std::vector<QRect> ScreenFreeAreas();

// The placement kept under `key` in the installation's store; false when none is.
bool LoadWindowPlacement(const std::string& key, WindowPlacement* placement);
// Keeps `placement` under `key`.
void SaveWindowPlacement(const std::string& key, const WindowPlacement& placement);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_WINDOW_PLACEMENT_H_
