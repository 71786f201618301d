// Local pictures from peers as the families hand them to pages: through the gate of utility/page_picture.h, which the
// client's hosts serve every picture through as well, a preview kept in the signed-in user's folder of previews. It
// may decode: on the background lane's thread.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PAGE_PICTURE_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PAGE_PICTURE_H_

#include <string>

#include <QSize>

#include "utility/page_picture.h"

namespace client_zell {
namespace jsapi_handler {

using PagePictureFile = utility::PagePictureFile;

PagePictureFile PagePicture(const std::string& path, const QSize& shown);

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PAGE_PICTURE_H_
