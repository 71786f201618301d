// Local pictures from peers as pages are given them. A page's own decoder takes whatever a peer's header claims:
// a picture of more than 4 megapixels reaches a page as a still preview written beside it, at the size the page
// shows it; a smaller one as it is, so that an animation keeps playing. It may decode: on a thread that may block.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PAGE_PICTURE_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PAGE_PICTURE_H_

#include <string>

#include <QSize>

namespace client_zell {
namespace jsapi_handler {

// `path` itself, its preview fitted into `shown`, or empty when the picture is refused (past the budget of
// utility/picture_reader.h, or its data did not decode). A header no reader here knows passes as it is.
std::string PagePicture(const std::string& path, const QSize& shown);

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PAGE_PICTURE_H_
