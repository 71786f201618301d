// The roads a received picture takes in the client, each measured as a step: the image viewer's canvas (the real
// Sketchpad in the viewer's picture area), the chat page's thumbnail and the notice pages' preview (the JSAPI
// families' page picture, on a worker thread as the families run it), and the chat page's copy of a picture
// (CopyPictureLater, as ChatViewUI::setClipboard copies one). Each road reads a file of its own, as received
// pictures are.
#ifndef VONMIR_UI_BENCHMARKS_PICTURE_ROADS_H_
#define VONMIR_UI_BENCHMARKS_PICTURE_ROADS_H_

#include <QByteArray>
#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "testing/crafted_pictures.h"
#include "vonmir_jsapi_handlers/browser/page_picture.h"
#include "vonmir_ui/benchmarks/ui_stall_meter.h"
#include "vonmir_ui/benchmarks/viewer_area.h"
#include "vonmir_ui/ui/picture_decode_pool.h"
#include "vonmir_ui/ui/sketchpad.h"

namespace vonmir_bench {

class PictureRoads {
 public:
  // The chat page's thumbnail square, and the notice pages' width and tallest picture.
  static constexpr QSize kThumbnail{240, 240};
  static constexpr QSize kNoticePicture{320, 10000};

  // The pages' roads keep their previews in the signed-in user's folder: one of `dir`'s while the roads are measured.
  PictureRoads(StallMeter& meter, const QTemporaryDir& dir) : meter_(meter), dir_(dir) {
    biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath(dir.filePath("user").toStdString()));
  }
  ~PictureRoads() { biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath()); }

  client_zell::Sketchpad& pad() { return area_.pad; }

  // A file of its own holding `bytes`, or an empty path.
  QString File(const QByteArray& bytes) {
    const QString path = dir_.filePath("received-" + QString::number(++made_));
    return picture_testing::WriteFile(path, bytes) ? path : QString();
  }

  // The viewer opens the picture and shows it fitted; the step ends once it is shown (or refused) and `shown_ms`
  // have passed since the open, an animation playing meanwhile. The picture stays open.
  void Viewer(const std::string& step, const QByteArray& bytes, int shown_ms) {
    const QString shown = File(bytes);
    client_zell::Sketchpad& pad = area_.pad;
    QElapsedTimer open;
    meter_.Measure(
        step,
        [&] {
          open.start();
          pad.reset();
          pad.setImage(shown);
          pad.showFit();
          pad.viewport()->repaint();
        },
        [&] {
          const bool ready = pad.innerImage()->hasPicture() || pad.innerImage()->refused();
          return ready && open.elapsed() >= shown_ms;
        });
  }

  void PageThumbnail(const std::string& step, const QByteArray& bytes) { PagePicture(step, bytes, kThumbnail); }
  void NoticePreview(const std::string& step, const QByteArray& bytes) { PagePicture(step, bytes, kNoticePicture); }

  void Copy(const std::string& step, const QByteArray& bytes) {
    const QString copied = File(bytes);
    bool read = false;
    bool copy_done = false;
    meter_.Measure(
        step, [&] { client_zell::CopyPictureLater(copied, &area_.window, copies_.Next()); },
        [&] {
          // What the copy posted back runs before a step posted once it is read.
          if (!read && client_zell::PictureDecodePool()->activeThreadCount() == 0) {
            read = true;
            CefPostTask(TID_UI, [&copy_done] { copy_done = true; });
          }
          return copy_done;
        });
  }

 private:
  // On a thread of its own, as the families read pages' pictures off the UI thread.
  void PagePicture(const std::string& step, const QByteArray& bytes, const QSize& fitted) {
    const std::string path = File(bytes).toStdString();
    std::atomic<bool> done{false};
    std::thread worker;
    meter_.Measure(
        step,
        [&] {
          worker = std::thread([&] {
            client_zell::jsapi_handler::PagePicture(path, fitted);
            done = true;
          });
        },
        [&] { return done.load(); });
    worker.join();
  }

  StallMeter& meter_;
  const QTemporaryDir& dir_;
  ViewerArea area_;
  client_zell::LatestRequest copies_;
  int made_ = 0;
};

}  // namespace vonmir_bench

#endif  // VONMIR_UI_BENCHMARKS_PICTURE_ROADS_H_
