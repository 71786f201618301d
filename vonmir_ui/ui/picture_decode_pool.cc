#include "vonmir_ui/ui/picture_decode_pool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace client_zell {

QThreadPool* PictureDecodePool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool(QCoreApplication::instance());
    made->setMaxThreadCount(1);
    return made;
  }();
  return pool;
}

}  // namespace client_zell
