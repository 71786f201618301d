#include "vonmir_ui/ui/picture_decode_pool.h"

#include <utility>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QScreen>
#include <QSize>
#include <QThreadPool>

#include "base/logging.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_reader.h"
#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {

namespace {

// As the main window's toasts take their kind.
constexpr int kErrorToast = 1;

// The picture at most the copied side, else as the image viewer shows it, fitted into the screen (`shown`): a
// large picture the reader refuses at the copied side may still decode at the screen's. Null when the reader
// refuses both.
QImage CopiedFrame(const QString& path, const QSize& shown) {
  const QSize copied(kCopiedPictureSide, kCopiedPictureSide);
  QImage picture = utility::ReadPicture(path, copied);
  if (picture.isNull() && shown.isValid())
    picture = utility::ReadPicture(path, shown.boundedTo(copied));
  return picture;
}

QByteArray Png(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "PNG"))
    return QByteArray();
  return bytes;
}

}  // namespace

QThreadPool* PictureDecodePool() {
  return utility::PictureDecodeThreads();
}

void EndPictureDecodes() {
  utility::EndPictureDecodes();
}

QImage PaintReady(QImage picture) {
  if (picture.isNull())
    return picture;
  picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  return picture;
}

QMimeData* CopiedPicture(const QByteArray& png) {
  // Bytes alone: offered as a picture, any other image format would be encoded on the UI thread at a paste.
  auto* data = new QMimeData();
  data->setData(QString::fromLatin1(kCopiedPictureFormat), png);
  return data;
}

void CopyPictureLater(const QString& path, QPointer<QObject> receiver, LatestRequest::Ticket copy) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize shown = screen ? screen->size() * screen->devicePixelRatio() : QSize();
  utility::StartPictureDecode(utility::DecodeLane::kOpened, [path, shown, receiver, copy] {
    if (!copy.IsLatest())
      return;
    const QByteArray png = Png(CopiedFrame(path, shown));
    if (png.isEmpty()) {
      LOG(WARNING) << "CopyPictureLater: the picture cannot be copied";
      PostToUi(receiver, copy, [](QObject&) { ViewHelper::ShowMainViewToast(kPictureNotCopied, kErrorToast); });
      return;
    }
    PostToUi(receiver, copy, [png](QObject&) { QApplication::clipboard()->setMimeData(CopiedPicture(png)); });
  });
}

}  // namespace client_zell
