/*
 * Writes a window's normal rectangle and maximised flag as one short text, reads that text back,
 * and fits a remembered rectangle to the screens there are now. Loading only decodes and checks
 * ranges; the placement may still lie on a screen that has gone, so it has to pass through
 * FitToScreens() with the areas of ScreenFreeAreas() before use.
 */
#include "vonmir_ui/ui/window_placement.h"

#include <cstdio>

#include <QGuiApplication>
#include <QScreen>

#include "biz/db/key_value_store.h"

namespace client_zell {

namespace {

// Far beyond any screen: a kept text with larger numbers names no window of this desktop.
constexpr int kLargestCoordinate = 1 << 20;

int64_t Overlap(const QRect& a, const QRect& b) {
  const QRect common = a.intersected(b);
  return common.isEmpty() ? 0 : static_cast<int64_t>(common.width()) * common.height();
}

}  // namespace

std::string EncodeWindowPlacement(const WindowPlacement& placement) {
  const QRect& r = placement.normal;
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) + "," +
         std::to_string(r.height()) + "," + (placement.maximised ? "1" : "0");
}

bool DecodeWindowPlacement(const std::string& text, WindowPlacement* placement) {
  int x = 0, y = 0, width = 0, height = 0, maximised = 0;
  char end = 0;
  // The final %c catches trailing text: "10,20,800,600,1" converts five fields, "10,20,800,600,1x"
  // six, and "10,20,800,600" four, so only the first passes.
  if (sscanf(text.c_str(), "%d,%d,%d,%d,%d%c", &x, &y, &width, &height, &maximised, &end) != 5)
    return false;
  if (width <= 0 || height <= 0 || width > kLargestCoordinate || height > kLargestCoordinate ||
      x < -kLargestCoordinate || x > kLargestCoordinate || y < -kLargestCoordinate || y > kLargestCoordinate ||
      (maximised != 0 && maximised != 1))
    return false;
  // The output is written only after all checks, so a refused text leaves the caller's placement
  // as it was.
  placement->normal = QRect(x, y, width, height);
  placement->maximised = maximised == 1;
  return true;
}

QRect FitToScreens(const QRect& wanted, const QSize& minimum, const std::vector<QRect>& free_areas) {
  if (free_areas.empty())
    return wanted;
  QRect area = free_areas.front();
  int64_t best = 0;
  for (const QRect& candidate : free_areas) {
    const int64_t overlap = Overlap(wanted, candidate);
    // Strictly greater: on a tie the earlier area wins, and without overlap the first one stays.
    if (overlap > best) {
      best = overlap;
      area = candidate;
    }
  }
  // The minimum is applied last, so it wins over an area smaller than it.
  const QSize size = wanted.size().boundedTo(area.size()).expandedTo(minimum);
  // Left and top edges win when the window is larger than the area: its title bar stays reachable.
  const int x = std::max(area.left(), std::min(wanted.x(), area.right() + 1 - size.width()));
  // QRect::bottom() is top + height - 1, hence the + 1. With an area of 0 to 1039 and a height of
  // 600, a wanted y of 700 becomes 440.
  const int y = std::max(area.top(), std::min(wanted.y(), area.bottom() + 1 - size.height()));
  return QRect(QPoint(x, y), size);
}

std::vector<QRect> ScreenFreeAreas() {
  std::vector<QRect> areas;
  if (QScreen* primary = QGuiApplication::primaryScreen())
    areas.push_back(primary->availableGeometry());
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen != QGuiApplication::primaryScreen())
      areas.push_back(screen->availableGeometry());
  }
  return areas;
}

bool LoadWindowPlacement(const std::string& key, WindowPlacement* placement) {
  return DecodeWindowPlacement(biz::GlobalStorage::Instance().GetStringItem(key), placement);
}

void SaveWindowPlacement(const std::string& key, const WindowPlacement& placement) {
  // An empty rectangle is not stored, so the placement kept earlier survives.
  if (placement.normal.isValid())
    biz::GlobalStorage::Instance().SetStringItem(key, EncodeWindowPlacement(placement));
}

}  // namespace client_zell
