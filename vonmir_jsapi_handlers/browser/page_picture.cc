#include "vonmir_jsapi_handlers/browser/page_picture.h"

namespace client_zell {
namespace jsapi_handler {

PagePictureFile PagePicture(const std::string& path, const QSize& shown) {
  return utility::PagePicture(path, shown, utility::PreviewBeside(path, shown));
}

}  // namespace jsapi_handler
}  // namespace client_zell
