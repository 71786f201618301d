// The image viewer's picture area as the sections drive it: the real Sketchpad in a shown window of the area's size
// (the viewer's 800 x 600 window below its 50-pixel title bar), with the runtime's UI tasks run from the Qt loop
// as in the client, where a picture decoded off the UI thread arrives.
#ifndef VONMIR_UI_BENCHMARKS_VIEWER_AREA_H_
#define VONMIR_UI_BENCHMARKS_VIEWER_AREA_H_

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "include/cef_app.h"
#include "vonmir_ui/ui/sketchpad.h"

namespace vonmir_bench {

struct ViewerArea {
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 550;

  ViewerArea() {
    window.resize(kWidth, kHeight);
    pad.resize(kWidth, kHeight);
    window.show();
    QCoreApplication::processEvents();
    QObject::connect(&pump, &QTimer::timeout, [] { CefDoMessageLoopWork(); });
    pump.start(1);
  }
  ~ViewerArea() { window.hide(); }

  QWidget window;
  client_zell::Sketchpad pad{&window};
  QTimer pump;
};

}  // namespace vonmir_bench

#endif  // VONMIR_UI_BENCHMARKS_VIEWER_AREA_H_
