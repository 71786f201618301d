// The threads the screens have received pictures decoded from (by the decoder processes of
// utility/picture_decoders.h), so that no decode stalls the UI thread: the two lanes of utility/picture_decode_lanes.h,
// one decode at a time in each, so that a user stepping through large pictures holds one of them in memory, not all,
// and what the user opened never waits for avatars. Answers go back through PostToUi
// (vonmir_mvvm/ui_base/post_to_ui.h).
#ifndef VONMIR_UI_UI_PICTURE_DECODE_POOL_H_
#define VONMIR_UI_UI_PICTURE_DECODE_POOL_H_

#include <QByteArray>
#include <QPointer>
#include <QString>

#include "vonmir_mvvm/ui_base/post_to_ui.h"

class QMimeData;
class QObject;
class QThreadPool;

namespace client_zell {

// A picture is copied at its own sides up to this on a side (the largest fit a decoder takes), whenever the reader
// decodes it within its budget.
constexpr int kCopiedPictureSide = 16384;
// Told when a picture cannot be put on the clipboard.
constexpr char kPictureNotCopied[] = "图片无法复制";
// The clipboard format a copied picture is offered in, encoded when the copy is made.
constexpr char kCopiedPictureFormat[] = "image/png";

// Any thread. Every decode given to either lane and not yet done is counted among its active threads.
QThreadPool* PictureDecodePool();
// Drops the decodes not yet started and waits for the running one: the client's end, which would otherwise wait
// for every picture queued. UI thread.
void EndPictureDecodes();

// Puts the received picture at `path` on the clipboard once its decoder has written it, at its own size, else (when
// the reader refuses that) as the image viewer shows it (fitted into the screen), already encoded as PNG so that
// a paste in another program does not wait for an encode on the UI thread. When the reader refuses it, the main window
// says kPictureNotCopied and the clipboard keeps what it held. Nothing when `receiver` is gone or `copy` is no longer
// the latest copy by then. UI thread.
void CopyPictureLater(const QString& path, QPointer<QObject> receiver, LatestRequest::Ticket copy);

// The clipboard's content for a copied picture: `png` in kCopiedPictureFormat alone. UI thread.
QMimeData* CopiedPicture(const QByteArray& png);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_PICTURE_DECODE_POOL_H_
