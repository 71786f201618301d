/*
 * Makes the application-owned pool of one thread on the first call, so queued pictures are written
 * one after another.
 */
#include "vonmir_ui/ui/screenshot/picture_writer.h"

#include <QCoreApplication>

namespace client_zell {

QThreadPool* PictureWriterPool() {
  static QThreadPool* const pool = [] {
    auto* made = new QThreadPool(QCoreApplication::instance());
    made->setMaxThreadCount(1);
    return made;
  }();
  return pool;
}

}  // namespace client_zell
