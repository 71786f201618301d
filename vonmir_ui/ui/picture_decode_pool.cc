#include "vonmir_ui/ui/picture_decode_pool.h"

#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScreen>
#include <QSize>
#include <QThreadPool>

#include "base/logging.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_decoders.h"
#include "utility/picture_file.h"
#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {

namespace {

// As the main window's toasts take their kind.
constexpr int kErrorToast = 1;

// The picture at its own size, else as the image viewer shows it, fitted into the screen (`shown`), as PNG bytes
// its decoder wrote: a large picture the reader refuses whole may still decode at the screen's. Empty when neither
// decodes.
QByteArray CopiedPng(const QString& path, const QSize& shown) {
  const utility::PictureFile file = utility::PictureFile::Open(path.toStdString());
  const QSize copied(kCopiedPictureSide, kCopiedPictureSide);
  utility::DecodedPicture decoded;
  QByteArray png =
      utility::DecodeToBytes(utility::DecodeLane::kOpened, file, copied, utility::EncodedAs::kPng, &decoded);
  if (png.isEmpty() && decoded.outcome == utility::DecodeOutcome::kRefused && shown.isValid())
    png = utility::DecodeToBytes(utility::DecodeLane::kOpened, file, shown.boundedTo(copied), utility::EncodedAs::kPng);
  return png;
}

}  // namespace

QThreadPool* PictureDecodePool() {
  return utility::PictureDecodeThreads();
}

void EndPictureDecodes() {
  utility::EndPictureDecodes();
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
    const QByteArray png = CopiedPng(path, shown);
    if (png.isEmpty()) {
      LOG(WARNING) << "CopyPictureLater: the picture cannot be copied";
      PostToUi(receiver, copy, [](QObject&) { ViewHelper::ShowMainViewToast(kPictureNotCopied, kErrorToast); });
      return;
    }
    PostToUi(receiver, copy, [png](QObject&) { QApplication::clipboard()->setMimeData(CopiedPicture(png)); });
  });
}

}  // namespace client_zell
