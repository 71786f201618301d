// The page gate's walk over any bytes: every number it reads is defined (a file may end anywhere, inside a length or
// a side), and what it tells agrees with itself. The format a page's engine would tell is read from the same bytes.
#include <stdint.h>

#include <QByteArray>

#include "utility/picture_file.h"
#include "utility/picture_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const QByteArray format = utility::PagePictureFormat(bytes.left(utility::kPagePictureLead));
  const utility::WalkedPicture walked = utility::WalkPicture(utility::PictureFile::OfBytes(bytes));
  // A picture is whole only with sides and at least one frame, as its format tells it.
  if (walked.whole && (walked.sides.isEmpty() || walked.frames < 1 || walked.format != format))
    __builtin_trap();
  return 0;
}
