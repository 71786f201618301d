// The screenshot tool as the rest of the client sees it: start an interactive capture, later receive the path
// of a JPEG of the chosen (and maybe annotated) region, or the empty path when the user cancelled or nothing
// could be written. The result goes to a one-shot callback or, without one, to signalExited. Results lie in a
// private folder of the application's temporary folder, which the chat input's pasted images share.
// UI thread only.
#ifndef VONMIR_UI_UI_SCREENSHOT_SCREENSHOT_CONTROLLER_H_
#define VONMIR_UI_UI_SCREENSHOT_SCREENSHOT_CONTROLLER_H_

#include <functional>

#include <QImage>
#include <QObject>
#include <QString>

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
  // Restarts a running capture.
  void start();
  void quit(const QString& file_path);

 private:
  bool inited_ = false;
  Callback callback_;
  CurtainWidget* curtain_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SCREENSHOT_SCREENSHOT_CONTROLLER_H_
