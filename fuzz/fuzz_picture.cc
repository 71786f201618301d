// Pictures from peers and servers, whose headers may claim any sides: read and decoded through the client's one
// loading path, at the full budget (the image viewer) and fitted to an avatar.
#include <stdint.h>

#include <QByteArray>
#include <QImage>
#include <QSize>

#include "utility/picture_reader.h"

namespace {

// What a decode may give: no more pixels than the budget, no more than the fit asked for.
void CheckBounded(const QImage& image, const QSize& fit) {
  if (image.isNull())
    return;
  if (image.sizeInBytes() > utility::kPictureByteBudget)
    __builtin_trap();
  if (fit.isValid() && (image.width() > fit.width() || image.height() > fit.height()))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  utility::InspectPicture(bytes);
  const QSize avatar(84, 84);
  CheckBounded(utility::ReadPicture(bytes, avatar), avatar);
  CheckBounded(utility::ReadPicture(bytes), QSize());
  return 0;
}
