// Section "canvas": the image viewer's canvas (the real Sketchpad) in a window of the viewer's picture area,
// with a 24-megapixel photo (6000 x 4000 JPEG) made here: opened as the viewer opens it, ten zoom steps in from
// the fit, a drag in 5-pixel steps there and at an enlarging zoom, a quarter turn and a single repaint. Each zoom
// and drag step is a UI task of its own and paints at once, so the longest stall is the slowest step.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "include/cef_app.h"
#include "vonmir_ui/benchmarks/ui_stall_meter.h"
#include "vonmir_ui/benchmarks/viewer_area.h"
#include "vonmir_ui/ui/sketchpad.h"

namespace vonmir_bench {
namespace {

// A 24-megapixel photo; a brief run's is a hundredth of it, and takes fewer steps.
int PhotoWidth() {
  return BriefOr(600, 6000);
}
int PhotoHeight() {
  return BriefOr(400, 4000);
}
constexpr int kDragStepPx = 5;
// A zoom where the picture is painted enlarged, not copied pixel for pixel.
constexpr int kDragZoom = 3;

// Gradients under a fine texture, so that the JPEG costs what a photo costs to decode.
QString MakePhoto(const QTemporaryDir& dir) {
  const int width = PhotoWidth();
  const int height = PhotoHeight();
  QImage photo(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int grain = ((x * 7919) ^ (y * 104729)) & 31;
      line[x] = qRgb((x * 255 / width + grain) & 255, (y * 255 / height + grain) & 255, (x + y) & 255);
    }
  }
  const QString path = dir.filePath("photo");
  return photo.save(path, "JPG", 90) ? path : QString();
}

// Runs `step(0)` .. `step(count - 1)`, each from a UI task of its own, then sets `*done`.
void Chain(int count, std::function<void(int)> step, bool* done) {
  auto next = std::make_shared<std::function<void(int)>>();
  *next = [count, step, done, next](int n) {
    if (n == count) {
      *done = true;
      return;
    }
    step(n);
    QTimer::singleShot(0, [next, n] { (*next)(n + 1); });
  };
  QTimer::singleShot(0, [next] { (*next)(0); });
}

void Mouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

void Run(StallMeter& meter) {
  const int zoom_steps = BriefOr(2, 10);
  const int drag_steps = BriefOr(4, 40);
  QTemporaryDir dir;
  const QString photo = dir.isValid() ? MakePhoto(dir) : QString();
  if (photo.isEmpty()) {
    meter.Broken("the photo made");
    return;
  }
  ViewerArea area;
  client_zell::Sketchpad& pad = area.pad;
  auto paint = [&pad] { pad.viewport()->repaint(); };

  meter.Measure(
      "open a 24 MP photo and fit it",
      [&] {
        pad.reset();
        pad.setImage(photo);
        pad.showFit();
        paint();
      },
      [&] {
        if (!pad.innerImage()->hasPicture())
          return false;
        paint();
        return true;
      });
  if (pad.innerImage()->size().isEmpty()) {
    meter.Broken("the photo opened");
    return;
  }

  bool zoomed = false;
  meter.Measure(
      std::to_string(zoom_steps) + " zoom steps in, each painted",
      [&] {
        Chain(
            zoom_steps,
            [&](int) {
              pad.setZoom(pad.zoom() + 1);
              paint();
            },
            &zoomed);
      },
      [&] { return zoomed; });

  const QPoint centre(ViewerArea::kWidth / 2, ViewerArea::kHeight / 2);
  auto drag = [&](const std::string& where) {
    bool dragged = false;
    meter.Measure(
        "drag " + std::to_string(drag_steps) + " steps of " + std::to_string(kDragStepPx) + " px " + where,
        [&] {
          Mouse(pad.viewport(), QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
          Chain(
              drag_steps,
              [&](int n) {
                const QPoint at = centre + QPoint((n + 1) * kDragStepPx, (n + 1) * kDragStepPx / 2);
                Mouse(pad.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
                paint();
              },
              &dragged);
        },
        [&] { return dragged; });
    Mouse(pad.viewport(), QEvent::MouseButtonRelease, centre, Qt::LeftButton, Qt::NoButton);
  };
  drag("at zoom " + std::to_string(pad.zoom()));
  pad.setZoom(kDragZoom);
  paint();
  drag("at zoom " + std::to_string(kDragZoom));

  meter.Measure("a quarter turn, painted", [&] {
    pad.setRotate(pad.rotate() - 90);
    paint();
  });
  meter.Measure("one repaint, turned, at zoom " + std::to_string(kDragZoom), paint);
}

const bool kRegistered = RegisterSection("canvas", Run);

}  // namespace
}  // namespace vonmir_bench
