// The finished capture composed and written as a file off the UI thread: a whole capture is a screen's size of
// pixels to copy, paint over and encode, which the UI thread would feel. Results are made one at a time on a
// thread of the screenshot tool's own; the outcome comes back to the UI thread through PostToUi.
#ifndef VONMIR_UI_UI_SCREENSHOT_PICTURE_WRITER_H_
#define VONMIR_UI_UI_SCREENSHOT_PICTURE_WRITER_H_

#include <functional>
#include <utility>

#include <QImage>
#include <QPointer>
#include <QThreadPool>

#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_ui/ui/screenshot/paint_controller.h"

namespace client_zell {

// The writer's one thread, made on first use and ended with the application, which waits for a file being
// written.
QThreadPool* PictureWriterPool();

// UI thread. Composes `picture` and writes it with `write` on the writer's thread, then runs
// `done(receiver, written, composed picture)` on the UI thread while `receiver` lives. `write` gets a picture
// that is never null.
template <typename T>
void ComposeAndWrite(QPointer<T> receiver, AnnotatedPicture picture, std::function<bool(const QImage&)> write,
                     std::function<void(T& receiver, bool written, const QImage& composed)> done) {
  PictureWriterPool()->start(
      [receiver, picture = std::move(picture), write = std::move(write), done = std::move(done)]() mutable {
        QImage composed = picture.compose();
        const bool written = !composed.isNull() && write(composed);
        PostToUi(receiver, [written, composed = std::move(composed), done = std::move(done)](T& alive) {
          done(alive, written, composed);
        });
      });
}

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SCREENSHOT_PICTURE_WRITER_H_
