// The worker thread the screens decode received pictures on (through utility/picture_reader.h), so that no decode
// stalls the UI thread: one decode at a time, so that a user stepping through large pictures holds one of them in
// memory, not all. Answers go back through PostToUi (vonmir_mvvm/ui_base/post_to_ui.h).
#ifndef VONMIR_UI_UI_PICTURE_DECODE_POOL_H_
#define VONMIR_UI_UI_PICTURE_DECODE_POOL_H_

#include <QImage>
#include <QPointer>
#include <QString>

#include "vonmir_mvvm/ui_base/post_to_ui.h"

class QObject;
class QThreadPool;

namespace client_zell {

// A picture copied is at most this wide and high: about 4 megapixels.
constexpr int kCopiedPictureSide = 2048;

// Any thread.
QThreadPool* PictureDecodePool();
// Drops the decodes not yet started and waits for the running one: the client's end, which would otherwise wait
// for every picture queued. UI thread.
void EndPictureDecodes();

// `picture` in a format painted without conversion: premultiplied (or opaque) 32-bit. Made on the decode thread.
QImage PaintReady(QImage picture);

// Puts the received picture at `path` on the clipboard once the decode thread has read it, at most
// kCopiedPictureSide a side; nothing when the reader refuses it, or when `receiver` is gone or `copy` is no longer
// the latest copy by then. UI thread.
void CopyPictureLater(const QString& path, QPointer<QObject> receiver, LatestRequest::Ticket copy);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_PICTURE_DECODE_POOL_H_
