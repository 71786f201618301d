// Section "pictures": every received picture of testing/crafted_pictures.h through each road a received picture
// takes in the client: the image viewer's canvas (the real Sketchpad in the viewer's picture area, opening the
// picture and then a second of it shown, an animation playing), the chat page's thumbnail and the notice pages'
// preview (the JSAPI families' page picture, on a worker thread as the families run it), and the chat page's copy
// of a picture (CopyPictureLater, as ChatViewUI::setClipboard copies one). Each picture is a file of its own per
// road, as received pictures are.
#include <QApplication>
#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "include/cef_app.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "testing/crafted_pictures.h"
#include "vonmir_jsapi_handlers/browser/page_picture.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_ui/benchmarks/ui_stall_meter.h"
#include "vonmir_ui/benchmarks/viewer_area.h"
#include "vonmir_ui/ui/picture_decode_pool.h"
#include "vonmir_ui/ui/sketchpad.h"

namespace vonmir_bench {
namespace {

// How long an opened picture stays on show, an animation playing.
constexpr int kShownMs = 1000;
// The chat page's thumbnail square, and the notice pages' width and tallest picture.
const QSize kThumbnail(240, 240);
const QSize kNoticePicture(320, 10000);

// `read` on a thread of its own, as the families read pages' pictures off the UI thread.
StepResult OffTheUiThread(StallMeter& meter, const std::string& step, std::function<void()> read) {
  std::atomic<bool> done{false};
  std::thread worker;
  StepResult result = meter.Measure(
      step,
      [&] {
        worker = std::thread([&] {
          read();
          done = true;
        });
      },
      [&] { return done.load(); });
  worker.join();
  return result;
}

void Run(StallMeter& meter) {
  QTemporaryDir dir;
  if (!dir.isValid()) {
    std::fprintf(stderr, "pictures: no folder for the pictures\n");
    return;
  }
  ViewerArea area;
  client_zell::Sketchpad& pad = area.pad;
  client_zell::LatestRequest copies;

  int made = 0;
  for (const picture_testing::ReceivedPicture& picture : picture_testing::ReceivedPictures()) {
    auto file = [&] {
      const QString path = dir.filePath("received-" + QString::number(++made));
      return picture_testing::WriteFile(path, picture.bytes) ? path : QString();
    };

    const QString shown = file();
    QElapsedTimer open;
    meter.Measure(
        "viewer: " + picture.name,
        [&] {
          open.start();
          pad.reset();
          pad.setImage(shown);
          pad.showFit();
          pad.viewport()->repaint();
        },
        [&] {
          const bool ready = pad.innerImage()->hasPicture() || pad.innerImage()->refused();
          return ready && open.elapsed() >= kShownMs;
        });
    pad.reset();

    const QString thumbnail = file();
    OffTheUiThread(meter, "page thumbnail: " + picture.name,
                   [&] { client_zell::jsapi_handler::PagePicture(thumbnail.toStdString(), kThumbnail); });
    const QString notice = file();
    OffTheUiThread(meter, "notice preview: " + picture.name,
                   [&] { client_zell::jsapi_handler::PagePicture(notice.toStdString(), kNoticePicture); });

    const QString copied = file();
    bool read = false;
    bool copy_done = false;
    meter.Measure(
        "copy: " + picture.name, [&] { client_zell::CopyPictureLater(copied, &area.window, copies.Next()); },
        [&] {
          // What the copy posted back runs before a step posted once it is read.
          if (!read && client_zell::PictureDecodePool()->activeThreadCount() == 0) {
            read = true;
            CefPostTask(TID_UI, [&copy_done] { copy_done = true; });
          }
          return copy_done;
        });
  }
}

const bool kRegistered = RegisterSection("pictures", Run);

}  // namespace
}  // namespace vonmir_bench
