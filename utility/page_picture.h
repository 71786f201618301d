// Pictures from outside as pages are given them, whichever road they come by: a page's own engine decodes whatever
// a file holds, so a page gets only an original the gate walked whole (utility/picture_walk.h) and small enough,
// or what the decoder of the background lane wrote of it (utility/picture_decoders.h): a still PNG preview fitted
// into what the page shows, named by the picture's content in a folder of previews that is kept within a bound.
// One the reader cannot size or refuses, or whose decoder died, reaches no page. The file is read once into memory
// (PictureFile::Held): what is decided of it is what is served of it, whatever is written into it meanwhile. On the
// background lane's thread.
#ifndef UTILITY_PAGE_PICTURE_H_
#define UTILITY_PAGE_PICTURE_H_

#include <cstdint>
#include <string>

#include <QByteArray>
#include <QSize>

#include "utility/picture_file.h"

namespace utility {

// The previews kept at most, in bytes: the oldest go first.
constexpr int64_t kMostPagePreviewBytes = int64_t{32} * 1024 * 1024;
// The folder of a signed-in user's previews, in the user's folder; cleared with the cache.
constexpr char kPagePreviewFolder[] = "page_previews";

struct PagePictureFile {
  enum class Kind {
    kOriginal,  // the file itself: walked whole, at most 4 megapixels, its frames at most kMostAnimationFrames and
                // together at most 16 megapixels
    kPreview,   // the decoder's still preview of it, fitted into what the page shows
    kUnknown,   // the reader cannot tell its sides (a frame past what it looks through, a header that does not read)
    kRefused,   // a format pages get no picture in, the reader refuses it, its decoder died, or no preview could be
                // kept
  };
  Kind kind = Kind::kRefused;
  std::string path;    // what the page may read; empty unless kOriginal or kPreview
  QByteArray format;   // what it is served as: the original's format, or "png"
  PictureFile served;  // the same, held: the original as it was walked, or the preview as the decoder wrote it

  bool shown() const { return kind == Kind::kOriginal || kind == Kind::kPreview; }
};

// `file`, opened from `path` and held, as a page showing it within `shown` may read it; its preview kept in
// `previews` (made when missing), where none is kept when it is empty.
PagePictureFile PagePicture(PictureFile file, const std::string& path, const QSize& shown, const std::string& previews);
PagePictureFile PagePicture(const std::string& path, const QSize& shown, const std::string& previews);

// Another bound of the previews kept, 0 for kMostPagePreviewBytes: for the tests.
void SetMostPagePreviewBytesForTesting(int64_t bytes);

// Where the preview of a picture of `content_key` fitted into `shown` is kept in `previews`.
std::string PreviewPath(const std::string& previews, const std::string& content_key, const QSize& shown);

}  // namespace utility

#endif  // UTILITY_PAGE_PICTURE_H_
