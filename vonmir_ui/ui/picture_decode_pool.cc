#include "vonmir_ui/ui/picture_decode_pool.h"

#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QSize>
#include <QThreadPool>

#include "utility/picture_reader.h"

namespace client_zell {

QThreadPool* PictureDecodePool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool(QCoreApplication::instance());
    made->setMaxThreadCount(1);
    return made;
  }();
  return pool;
}

void EndPictureDecodes() {
  PictureDecodePool()->clear();
  PictureDecodePool()->waitForDone();
}

QImage PaintReady(QImage picture) {
  if (picture.isNull())
    return picture;
  picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  return picture;
}

void CopyPictureLater(const QString& path, QPointer<QObject> receiver, LatestRequest::Ticket copy) {
  PictureDecodePool()->start([path, receiver, copy] {
    if (!copy.IsLatest())
      return;
    QImage picture = utility::ReadPicture(path, QSize(kCopiedPictureSide, kCopiedPictureSide));
    if (picture.isNull())
      return;
    PostToUi(receiver, copy, [picture = std::move(picture)](QObject&) {
      auto* data = new QMimeData();
      data->setImageData(picture);
      QApplication::clipboard()->setMimeData(data);
    });
  });
}

}  // namespace client_zell
