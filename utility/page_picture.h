// Pictures from outside as pages are given them, whichever road they come by: a page's own decoder takes whatever
// a file claims, so every picture goes through the reader first, in the decoder process of the background lane
// (utility/picture_decoders.h). A small one reaches the page as it is, so that an animation keeps playing; a larger
// one or a long animation as a still preview that decoder wrote at the size the page shows it; one the reader
// cannot size or refuses, or whose decoder died, not at all. On the background lane's thread.
#ifndef UTILITY_PAGE_PICTURE_H_
#define UTILITY_PAGE_PICTURE_H_

#include <string>

#include <QByteArray>
#include <QSize>

namespace utility {

struct PagePictureFile {
  enum class Kind {
    kOriginal,  // the file itself: at most 4 megapixels, its frames at most kMostAnimationFrames and together
                // at most 16 megapixels
    kPreview,   // the reader's still preview of it, fitted into what the page shows
    kUnknown,   // the reader cannot tell its sides (a frame past what it looks through, a header that does not read)
    kRefused,   // the reader refuses it (another format, past the budget), or its preview could not be made
  };
  Kind kind = Kind::kRefused;
  std::string path;  // what the page may read; empty unless kOriginal or kPreview

  bool shown() const { return kind == Kind::kOriginal || kind == Kind::kPreview; }
};

// Where the preview of `path` fitted into `shown` is kept beside it.
std::string PreviewBeside(const std::string& path, const QSize& shown);

// `path` as a page showing it within `shown` may read it. A preview is made once, at `preview`, and read from there
// after; it appears there whole or not at all.
PagePictureFile PagePicture(const std::string& path, const QSize& shown, const std::string& preview);

// The format a page's engine decodes the file in whatever type it is served with, told by its first bytes as the
// engine tells it: "png", "jpeg", "gif", "bmp", "webp", "ico", "cur" or "avif"; empty for none.
QByteArray PagePictureFormat(const std::string& path);

}  // namespace utility

#endif  // UTILITY_PAGE_PICTURE_H_
