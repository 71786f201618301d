// Section "capture": the capture editor on two 3840 x 2160 screens side by side, started through the screenshot
// controller as the chat starts it, the whole desktop locked: the first tool click, 20 rectangles drawn with the
// mouse as a user would (a move every 16 ms), one undo, the blur tool with one stroke begun at once, and Confirm
// until the controller delivers the written JPEG. The overlay covers the whole desktop, so it needs an X server
// of that size; the two screens' pictures come from the section:
//   xvfb-run -a -s "-screen 0 7680x2160x24" build/bin/vonmir_ui_benchmark capture
#include <QApplication>
#include <QDesktopWidget>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "include/cef_app.h"
#include "vonmir_ui/benchmarks/ui_stall_meter.h"
#include "vonmir_ui/ui/screenshot/board_widget.h"
#include "vonmir_ui/ui/screenshot/curtain_widget.h"
#include "vonmir_ui/ui/screenshot/edit_tool_widget.h"
#include "vonmir_ui/ui/screenshot/screen_source.h"
#include "vonmir_ui/ui/screenshot/screenshot_controller.h"

namespace vonmir_bench {

namespace {

const QSize kScreen(3840, 2160);
const int kMoveEveryMs = 16;

// Frozen screens with something on them: bands of colour and a grid, as a desktop has edges to blur. Painted
// before any step, so that no step counts it, and handed over as a grab is, keeping no copy.
class PatternScreens : public client_zell::ScreenSource {
 public:
  PatternScreens() {
    for (int i = 0; i < 2; ++i) {
      QImage picture(kScreen, QImage::Format_RGB32);
      QPainter painter(&picture);
      for (int band = 0; band < 16; ++band) {
        painter.fillRect(QRect(0, band * kScreen.height() / 16, kScreen.width(), kScreen.height() / 16 + 1),
                         QColor::fromHsv((band * 23 + i * 90) % 360, 120, 230));
      }
      painter.setPen(Qt::black);
      for (int x = 0; x < kScreen.width(); x += 40)
        painter.drawLine(x, 0, x, kScreen.height());
      screens_.append({QRect(QPoint(i * kScreen.width(), 0), kScreen), picture});
    }
  }
  QVector<client_zell::GrabbedScreen> grabScreens() override { return std::move(screens_); }
  QString kwinScreenshotFile() override { return QString(); }

 private:
  QVector<client_zell::GrabbedScreen> screens_;
};

void Send(QWidget* target, QEvent::Type type, QPoint at) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

// Mouse events handed out one per timer tick, so that the event loop paints between them as it does for a
// user's hand.
class Gesture {
 public:
  struct Step {
    QWidget* target;
    QEvent::Type type;
    QPoint at;
  };

  explicit Gesture(std::vector<Step> steps) : steps_(std::move(steps)) {
    timer_.setInterval(kMoveEveryMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (next_ < steps_.size()) {
        const Step& s = steps_[next_++];
        Send(s.target, s.type, s.at);
      } else {
        timer_.stop();
        finished_ = true;
      }
    });
  }
  void Start() { timer_.start(); }
  bool Finished() const { return finished_; }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  bool finished_ = false;
  QTimer timer_;
};

// Twenty rectangles of 300 x 200 over both screens, each a press, ten moves and a release.
std::vector<Gesture::Step> Rectangles(QWidget* board, int count) {
  std::vector<Gesture::Step> steps;
  for (int i = 0; i < count; ++i) {
    const QPoint from(200 + (i % 10) * 720, 300 + (i / 10) * 900);
    steps.push_back({board, QEvent::MouseButtonPress, from});
    for (int m = 1; m <= 10; ++m)
      steps.push_back({board, QEvent::MouseMove, from + QPoint(30 * m, 20 * m)});
    steps.push_back({board, QEvent::MouseButtonRelease, from + QPoint(300, 200)});
  }
  return steps;
}

std::vector<Gesture::Step> BlurStroke(QWidget* board) {
  std::vector<Gesture::Step> steps;
  const QPoint from(3500, 1000);
  steps.push_back({board, QEvent::MouseButtonPress, from});
  for (int m = 1; m <= 20; ++m)
    steps.push_back({board, QEvent::MouseMove, from + QPoint(40 * m, 5 * m)});
  steps.push_back({board, QEvent::MouseButtonRelease, from + QPoint(800, 100)});
  return steps;
}

StepResult MeasureGesture(StallMeter& meter, const std::string& name, std::vector<Gesture::Step> steps) {
  Gesture gesture(std::move(steps));
  return meter.Measure(
      name, [&] { gesture.Start(); }, [&] { return gesture.Finished(); });
}

void CaptureSection(StallMeter& meter) {
  const QRect desktop = QApplication::desktop()->geometry();
  if (desktop.size() != QSize(2 * kScreen.width(), kScreen.height())) {
    std::fprintf(stderr, "capture: needs a 7680 x 2160 desktop, this one is %d x %d\n", desktop.width(),
                 desktop.height());
    meter.Broken("a desktop of 7680 x 2160");
    return;
  }
  // The result goes to a folder of the run; the runtime's UI tasks run from the Qt loop, as in the client.
  QTemporaryDir folder;
  biz::AppContext::Instance().set_tmp_files_dir(base::FilePath(folder.path().toStdString()));
  QTimer pump;
  QObject::connect(&pump, &QTimer::timeout, [] { CefDoMessageLoopWork(); });
  pump.start(1);
  client_zell::ScreenShotController controller(nullptr);
  controller.ensureInit();
  client_zell::CurtainWidget* overlay = controller.curtain();
  overlay->setScreenSource(std::make_unique<PatternScreens>());
  bool delivered = false;
  QString written;
  meter.Measure("start: two 4K screens shown", [&] {
    controller.startWithCallback([&](const QString& path) {
      delivered = true;
      written = path;
    });
  });
  meter.Measure("lock the whole desktop", [overlay] {
    Send(overlay, QEvent::MouseButtonPress, QPoint(0, 0));
    Send(overlay, QEvent::MouseMove, QPoint(7679, 2159));
    Send(overlay, QEvent::MouseButtonRelease, QPoint(7679, 2159));
  });
  client_zell::EditToolWidget* bar = overlay->toolBar();
  meter.Measure("first tool click (rectangle)", [bar] { bar->toolButton(client_zell::DrawRect)->click(); });
  const int rectangles = BriefOr(2, 20);
  MeasureGesture(meter, std::to_string(rectangles) + " rectangles, 10 moves each",
                 Rectangles(overlay->board(), rectangles));
  meter.Measure("undo", [bar] { bar->toolButton(client_zell::Undo)->click(); });
  meter.Measure("blur tool click", [bar] { bar->toolButton(client_zell::DrawMask)->click(); });
  MeasureGesture(meter, "one blur stroke, 20 moves", BlurStroke(overlay->board()));
  meter.Measure(
      "Confirm: the picture composed and written", [bar] { bar->toolButton(client_zell::Confirm)->click(); },
      [&] { return delivered; });
  const QImage picture(written, "JPG");
  if (picture.size() != QSize(7680, 2160)) {
    std::fprintf(stderr, "capture: the picture written is %d x %d\n", picture.width(), picture.height());
    meter.Broken("the picture written at 7680 x 2160");
  }
  std::printf("capture: %.1f MiB of JPEG written\n", QFileInfo(written).size() / 1048576.0);
  controller.uninit();
}

const bool kRegistered = RegisterSection("capture", CaptureSection);

}  // namespace

}  // namespace vonmir_bench
