// Pictures from outside (a peer's picture, a server's rendition, a file the user picked) are decoded here and
// nowhere else. The header is read first and what it claims is bounded before a pixel is allocated: a few
// bytes can claim 20000 x 20000, which decoded in full takes gigabytes and minutes. Any thread.
#ifndef UTILITY_PICTURE_READER_H_
#define UTILITY_PICTURE_READER_H_

#include <cstdint>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace utility {

// The most pixels a picture is decoded at: 100 megapixels, 400 MB at 32 bits a pixel. A GIF, and a JPEG whose
// decoder keeps all its coefficients (progressive, or components in separate scans), count three times over.
constexpr int64_t kPicturePixelBudget = int64_t{100} * 1000 * 1000;
// A picture past the budget is decoded scaled down to fit a square of this side (a 4K screen's width), when its
// decoder can scale while it decodes (a sequential JPEG) and it claims no more than four times the budget (its
// decoder still walks every claimed block); anything else past the budget is refused.
constexpr int kOverBudgetSide = 4096;
constexpr int64_t kScaledPixelCeiling = 4 * kPicturePixelBudget;

// The sides the header claims; an invalid size when it does not read, names a format the client does not show
// (PNG, JPEG, GIF, BMP and WebP), or claims an empty side.
QSize PictureHeaderSize(const QString& path);
QSize PictureHeaderSize(const QByteArray& bytes);

// The fit for a picture painted over `area` (logical pixels) at `pixel_ratio`: a square of twice the longer side,
// so that cutting it to cover the area or zooming into it keeps its detail.
QSize PaintedFit(const QSize& area, double pixel_ratio);

// The size ReadPicture decodes the picture at, from the header alone; invalid when it refuses the picture.
QSize DecodedPictureSize(const QString& path, const QSize& fit = QSize());

// The picture decoded within the budget and, when `fit` is valid and the picture is larger, scaled down to fit
// it, keeping its proportions (never scaled up). A null image when the header does not read or claims an empty
// side, or the picture is past the budget and its format cannot be decoded scaled.
QImage ReadPicture(const QString& path, const QSize& fit = QSize());
QImage ReadPicture(const QByteArray& bytes, const QSize& fit = QSize());

}  // namespace utility

#endif  // UTILITY_PICTURE_READER_H_
