// Local pictures from peers as pages are given them. A page's own decoder takes whatever a peer's file claims, so
// every picture goes through the reader of utility/picture_reader.h first: a small one reaches the page as it is,
// so that an animation keeps playing; a larger one or a long animation as a still preview the reader made, written
// beside it at the size the page shows it; one the reader cannot size or refuses, not at all. It may decode: on a
// thread that may block.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PAGE_PICTURE_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PAGE_PICTURE_H_

#include <string>

#include <QSize>

namespace client_zell {
namespace jsapi_handler {

struct PagePictureFile {
  enum class Kind {
    kOriginal,  // the file itself: at most 4 megapixels, and its frames together at most 16
    kPreview,   // the reader's still preview of it, fitted into what the page shows
    kUnknown,   // the reader cannot tell its sides (a frame past what it looks through, a header that does not read)
    kRefused,   // the reader refuses it (another format, past the budget), or its preview could not be made
  };
  Kind kind = Kind::kRefused;
  std::string path;  // what the page may read; empty unless kOriginal or kPreview

  bool shown() const { return kind == Kind::kOriginal || kind == Kind::kPreview; }
};

PagePictureFile PagePicture(const std::string& path, const QSize& shown);

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PAGE_PICTURE_H_
