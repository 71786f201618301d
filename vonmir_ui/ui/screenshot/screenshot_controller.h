// The screenshot tool as the rest of the client sees it: start an interactive capture, later receive the path
// of a JPEG of the chosen (and maybe annotated) region, or the empty path when the user cancelled or nothing
// could be written. The result goes to a one-shot callback or, without one, to signalExited. Results lie in a
// private folder of the application's temporary folder, which the chat input's pasted images share. The picture
// is composed and written off the UI thread (picture_writer.h); the overlay stays, and answers, until it is.
// UI thread only.
#ifndef VONMIR_UI_UI_SCREENSHOT_SCREENSHOT_CONTROLLER_H_
#define VONMIR_UI_UI_SCREENSHOT_SCREENSHOT_CONTROLLER_H_

#include <functional>

#include <QImage>
#include <QObject>
#include <QString>

#include "vonmir_mvvm/ui_base/post_to_ui.h"

namespace client_zell {

class CurtainWidget;

extern const char kScreenShotFolderName[];  // "vonmirgov_qt_pic"

class ScreenShotController : public QObject {
  Q_OBJECT

 public:
  using Callback = std::function<void(const QString& file_path)>;

  explicit ScreenShotController(QObject* parent);
  ~ScreenShotController() override;

  // The one controller of the process, made on first use without a parent and kept to the end.
  static ScreenShotController* Instance();

  // Replaces a callback still held from an earlier call.
  void startWithCallback(Callback callback);
  bool isRunning() const;
  void ensureInit();
  // Closes a running capture without delivering anything.
  void uninit();
  CurtainWidget* curtain() const { return curtain_; }

  // The folder "vonmirgov_qt_pic" in the application context's temporary folder, made 0700 when missing;
  // empty when it cannot be had as a real folder of ours that no one else may enter.
  static QString PictureFolder();
  // A new result path in that folder, named by the milliseconds since 1970; empty without the folder.
  static QString tmpImagePath();
  // Writes `image` as a new file at `path` (never through a link, never over an existing file); false, with
  // nothing left behind, when that fails.
  static bool WriteNewImageFile(const QImage& image, const QString& path);

 signals:
  void signalExited(const QString& file_path);

 public slots:
  // Restarts a running capture; a result still being written for it is dropped.
  void start();
  // With a path, writes the picture there and delivers once it is written (another path meanwhile is
  // ignored); with none, ends the capture at once, dropping a result still being written.
  void quit(const QString& file_path);

 private:
  // UI thread, once the picture for `ticket` is written (`file_path`) or could not be (empty).
  void resultWritten(LatestRequest::Ticket ticket, const QString& file_path, const QImage& picture);
  // Hands `file_path` to the callback or the signal and ends the capture.
  void deliver(const QString& file_path);

  bool inited_ = false;
  // The result being written; a cancel or a restart makes it stale.
  LatestRequest results_;
  bool writing_ = false;
  Callback callback_;
  CurtainWidget* curtain_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SCREENSHOT_SCREENSHOT_CONTROLLER_H_
