// The worker thread the screens decode received pictures on (through utility/picture_reader.h), so that no decode
// stalls the UI thread: one decode at a time, so that a user stepping through large pictures holds one of them in
// memory, not all. Answers go back through PostToUi (vonmir_mvvm/ui_base/post_to_ui.h). Any thread.
#ifndef VONMIR_UI_UI_PICTURE_DECODE_POOL_H_
#define VONMIR_UI_UI_PICTURE_DECODE_POOL_H_

class QThreadPool;

namespace client_zell {

QThreadPool* PictureDecodePool();

}  // namespace client_zell

#endif  // VONMIR_UI_UI_PICTURE_DECODE_POOL_H_
