// For widget tests: counting the pixels of a colour in a grabbed picture, telling an empty picture, whether a
// picture is shown in a place, and running the event loop for a while when a test shows that something does not
// happen.
#ifndef VONMIR_UI_TESTING_PIXELS_H_
#define VONMIR_UI_TESTING_PIXELS_H_

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QThread>

#include <cstdlib>

namespace ui_testing {

// Pixels of exactly `color` (alpha included) inside `area` of `image`.
inline int CountPixels(const QImage& image, const QRect& area, const QColor& color) {
  int count = 0;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x)
      count += image.pixelColor(x, y) == color;
  }
  return count;
}

// No pixel of `image` has any opacity.
inline bool FullyTransparent(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0)
        return false;
  return true;
}

// Whether `area` of `image`, or the area moved by a pixel (a place measured from a scroll area's viewport may be
// one off), shows `picture` scaled to it inside the area's inscribed circle: nearly every pixel there (all but 3 %:
// scaling smooths edges a little differently), less a 2-pixel edge where a round clip smooths, within `tolerance`
// in each of red, green and blue.
inline bool ShowsPicture(const QImage& image, const QRect& area, const QImage& picture, int tolerance = 24) {
  if (picture.isNull())
    return false;
  const QImage expected = picture.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
  const QImage shown = image.convertToFormat(QImage::Format_ARGB32);
  const double radius = area.width() / 2.0 - 2;
  for (int shift_y = -1; shift_y <= 1; ++shift_y) {
    for (int shift_x = -1; shift_x <= 1; ++shift_x) {
      const QRect place = area.translated(shift_x, shift_y);
      if (!shown.rect().contains(place))
        continue;
      int compared = 0;
      int differing = 0;
      for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
          const double dx = x + 0.5 - area.width() / 2.0;
          const double dy = y + 0.5 - area.height() / 2.0;
          if (dx * dx + dy * dy > radius * radius)
            continue;
          const QRgb want = expected.pixel(x, y);
          const QRgb got = shown.pixel(place.x() + x, place.y() + y);
          ++compared;
          differing += std::abs(qRed(want) - qRed(got)) > tolerance ||
                       std::abs(qGreen(want) - qGreen(got)) > tolerance ||
                       std::abs(qBlue(want) - qBlue(got)) > tolerance;
        }
      }
      if (compared > 0 && differing * 100 <= compared * 3)
        return true;
    }
  }
  return false;
}

// Runs the event loop for `ms` milliseconds.
inline void RunEventsFor(int ms) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_PIXELS_H_
