// For widget tests: counting the pixels of a colour in a grabbed picture, telling an empty picture, and running
// the event loop for a while when a test shows that something does not happen.
#ifndef VONMIR_UI_TESTING_PIXELS_H_
#define VONMIR_UI_TESTING_PIXELS_H_

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QThread>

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
