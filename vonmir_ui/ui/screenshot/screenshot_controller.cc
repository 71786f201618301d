/*
 * Runs one capture from start to delivery. start() shows the curtain, the curtain's requestExit
 * leads to quit(), and quit() either delivers the empty path at once or sends the picture to the
 * writer's thread, whose outcome returns through resultWritten() to deliver(). A ticket from
 * results_ ties each written file to the capture it was made for, so a late one is recognised and
 * removed. writing_ holds back a second write while one is under way.
 */
#include "vonmir_ui/ui/screenshot/screenshot_controller.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeData>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "vonmir_ui/ui/screenshot/curtain_widget.h"
#include "vonmir_ui/ui/screenshot/picture_writer.h"

namespace client_zell {

ScreenShotController::ScreenShotController(QObject* parent) : QObject(parent) {}

ScreenShotController::~ScreenShotController() {
  uninit();
}

ScreenShotController* ScreenShotController::Instance() {
  static ScreenShotController* const instance = new ScreenShotController(nullptr);
  return instance;
}

void ScreenShotController::start() {
  // A result still being written goes stale here, and writing_ has to be reset with it, or quit()
  // would ignore the new capture's path.
  results_.Drop();
  writing_ = false;
  ensureInit();
  snapShot();
  curtain_->startRoam();
}

void ScreenShotController::startWithCallback(Callback callback) {
  callback_ = std::move(callback);
  start();
}

bool ScreenShotController::isRunning() const {
  return curtain_ && curtain_->state() != CurtainWidget::StateWait;
}

void ScreenShotController::ensureInit() {
  if (inited_)
    return;
  curtain_ = new CurtainWidget(nullptr);
  // An accepted capture whose path cannot be made gives an empty string, which quit() treats like
  // a cancel.
  connect(curtain_, &CurtainWidget::requestExit, this,
          [this](bool accept) { quit(accept ? tmpImagePath() : QString()); });
  inited_ = true;
}

void ScreenShotController::uninit() {
  results_.Drop();
  writing_ = false;
  if (!curtain_)
    return;
  curtain_->exit();
  curtain_->deleteLater();
  curtain_ = nullptr;
  inited_ = false;
}

QString ScreenShotController::PictureFolder() {
  const std::string temp = biz::AppContext::Instance().tmp_files_dir().value();
  if (temp.empty())
    return QString();
  const std::string folder = temp + "/" + biz::kPastedPicturesDirName;
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    LOG(ERROR) << "screenshot folder cannot be made, errno " << errno;
    return QString();
  }
  struct stat info;
  // Another user's folder or a link planted in its place would let captures be read or redirected.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    LOG(ERROR) << "screenshot folder is not a folder of ours";
    return QString();
  }
  // Any bit for group or others counts: 0755 & 077 is 055, so the folder is set to 0700 before
  // use.
  if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
    LOG(ERROR) << "screenshot folder cannot be closed to others, errno " << errno;
    return QString();
  }
  return QString::fromStdString(folder);
}

QString ScreenShotController::tmpImagePath() {
  const QString folder = PictureFolder();
  if (folder.isEmpty())
    return QString();
  // The suffix also picks the format, since WriteNewImageFile() hands it to the image writer.
  return folder + "/" + QString::asprintf("%lld", QDateTime::currentMSecsSinceEpoch()) + ".jpg";
}

bool ScreenShotController::WriteNewImageFile(const QImage& image, const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  // O_EXCL makes the call fail when anything already has this name, a link included, so a second
  // result in the same millisecond is refused and never overwrites the first.
  const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    LOG(ERROR) << "screenshot file cannot be made, errno " << errno;
    return false;
  }
  bool written = false;
  {
    QFile file;
    // QFile leaves the descriptor open, so that the close() below can report a late write error.
    if (file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
      QImageWriter writer(&file, QFileInfo(path).suffix().toLatin1());
      written = writer.write(image);
      file.close();
    }
  }
  // close() stands first in the condition so that it runs even when the encoding failed.
  written = close(fd) == 0 && written;
  if (!written) {
    LOG(ERROR) << "screenshot file cannot be written";
    unlink(name.constData());
  }
  return written;
}

void ScreenShotController::quit(const QString& file_path) {
  if (file_path.isEmpty() || !curtain_) {
    results_.Drop();
    writing_ = false;
    return deliver(QString());
  }
  if (writing_)
    return;
  writing_ = true;
  const LatestRequest::Ticket ticket = results_.Next();
  // The write step runs on the writer's thread, so it holds only a copy of the path and calls a
  // static method; the last step is back on the UI thread.
  ComposeAndWrite<ScreenShotController>(
      this, curtain_->finishedPicture(),
      [file_path](const QImage& picture) { return WriteNewImageFile(picture, file_path); },
      [ticket, file_path](ScreenShotController& controller, bool written, const QImage& picture) {
        controller.resultWritten(ticket, written ? file_path : QString(), picture);
      });
}

void ScreenShotController::resultWritten(LatestRequest::Ticket ticket, const QString& file_path,
                                         const QImage& picture) {
  // The capture was cancelled or started again meanwhile: no message names this file.
  if (!ticket.IsLatest()) {
    if (!file_path.isEmpty())
      QFile::remove(file_path);
    // writing_ stays as it is, because it may already belong to a newer result.
    return;
  }
  writing_ = false;
  // Only a written file is worth a path: a double click before any region gives no picture.
  if (!file_path.isEmpty()) {
    auto* mime = new QMimeData;
    mime->setImageData(picture);
    QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
  }
  deliver(file_path);
}

void ScreenShotController::deliver(const QString& file_path) {
  if (callback_) {
    // Taken out before the call, so it runs only once and a callback set from inside it is not
    // wiped afterwards.
    Callback callback = std::move(callback_);
    callback_ = nullptr;
    callback(file_path);
  } else {
    emit signalExited(file_path);
  }
  // Tested only now, since the receiver may have called uninit() and left no curtain.
  if (curtain_)
    curtain_->exit();
}

}  // namespace client_zell
