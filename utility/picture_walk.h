// The page gate's walk of a picture file, without decoding it: every chunk, segment or block from the first byte to
// the last accounted for, its sides and frames read from the structure a page's engine reads them from, and what
// it carries beside its pixels (text, comments, profiles, unknown chunks) within a small bound. A picture that
// walks whole and small may reach a page as it is; any other goes as what the decoder writes of it, or not at all.
// Plain byte reading: any thread that may block.
#ifndef UTILITY_PICTURE_WALK_H_
#define UTILITY_PICTURE_WALK_H_

#include <cstdint>

#include <QByteArray>
#include <QSize>

namespace utility {

class PictureFile;

// What a picture may carry beside its pixels and the structure that holds them.
constexpr int64_t kMostPictureMetadata = 256 * 1024;
// Of that, compressed (a PNG's colour profile): a page's engine inflates it, to a thousand times as much. A
// compressed text, which no page shows, is not taken at all.
constexpr int64_t kMostCompressedMetadata = 4 * 1024;
// A JPEG's scans: each walks every block of the picture.
constexpr int kMostJpegScans = 64;

struct WalkedPicture {
  // Every byte accounted for, nothing past the bounds above, the frames as many as it says.
  bool whole = false;
  QByteArray format;  // as PagePictureFormat tells it
  QSize sides;        // invalid unless read
  int frames = 1;     // an animation's
};

WalkedPicture WalkPicture(const PictureFile& file);

// The format a page's engine decodes bytes in, whatever type they are served with, told by their start as it tells
// it: "png", "jpeg", "gif", "bmp", "webp", "ico", "cur" or "avif" (an ISO media file any of whose brands names the
// still or moving AVIF picture, wherever in its type box); empty for none. `lead` is at least the file's first
// 4 KiB, or the whole of a shorter one.
QByteArray PagePictureFormat(const QByteArray& lead);
constexpr int kPagePictureLead = 4096;

}  // namespace utility

#endif  // UTILITY_PICTURE_WALK_H_
