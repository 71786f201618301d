// Pictures from outside (a peer's picture, a server's rendition, a file the user picked) are decoded here and
// nowhere else, and only in the decoder process (picture_decoder/), which the client asks through
// utility/picture_decoders.h: a decoder's fault costs that process, never the client. The header is read first and what
// decoding it costs, in memory and in the decoder's work, is bounded before a pixel is allocated: a few bytes can claim
// 20000 x 20000 or thousands of frames or scans, and a 16-bit picture or an animation costs several times its pixels.
// Only the decoder of the format its first bytes name reads a picture, whatever image-format plugins the desktop has.
// Any thread.
#ifndef UTILITY_PICTURE_READER_H_
#define UTILITY_PICTURE_READER_H_

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "utility/sanitized_build.h"

class QIODevice;

namespace utility {

// The most memory one decode may hold, counted from the header: the decoded pixels at the decoder's own bit depth
// (8 bytes a pixel for 16 bits a channel), what the decoder keeps beside them (a progressive JPEG's coefficients)
// and the copies made to convert and fit them. Fitted into a screen, a decode stays under 300 MB.
constexpr int64_t kPictureByteBudget = int64_t{192} * 1024 * 1024;
// A JPEG past the budget is decoded scaled by the first of 1/2, 1/4 and 1/8 of its sides that fits the budget
// (libjpeg scales while it decodes); any other picture past it is refused. A PNG of 8-bit colour, not interlaced,
// holds only its fitted picture (Qt fits it row by row). A picture claiming more pixels than this is refused: its
// decoder walks every claimed row or block however little it keeps of them. So is a PNG whose file is too short
// for the rows it claims.
constexpr int64_t kScaledPixelCeiling = int64_t{400} * 1000 * 1000;
// libpng walks every row, at several times the cost of a JPEG's block: a PNG claiming more pixels is refused. So is
// an interlaced one of more bytes of samples than the second bound: its seven passes cost several times its rows.
constexpr int64_t kPngPixelCeiling = int64_t{100} * 1000 * 1000;
constexpr int64_t kInterlacedPngSampleCeiling = int64_t{32} * 1000 * 1000;
// Qt's GIF decoder costs several times libpng's row a pixel it decodes: a GIF whose first frame is larger is
// refused.
constexpr int64_t kGifPixelCeiling = int64_t{25} * 1000 * 1000;
// libjpeg walks every block of the picture for each scan: a JPEG whose pixels times its scans (and the pass that
// outputs them) pass this is refused, whatever the memory it holds.
constexpr int64_t kJpegScanPixelCeiling = int64_t{4} * 1000 * 1000 * 1000;
// An animation plays when decoding one of its frames holds at most a quarter of the budget, it has at most
// kMostAnimationFrames and all its frames together at most this many pixels (the decoder's work); its frames are
// kept fitted, shrunk so that together they hold at most half the budget. Otherwise its first frame shows as a
// still picture.
constexpr int64_t kAnimationPixelBudget = int64_t{100} * 1000 * 1000;

// An animation of more frames than this shows its first frame as a still picture, whatever their sides: each
// frame costs its decode and its keeping beyond its pixels.
constexpr int kMostAnimationFrames = 1000;
// A file larger than this is not decoded at all: its decoder's work grows with what it reads.
constexpr int64_t kLargestPictureFile = int64_t{32} * 1024 * 1024;
// A decode given up after this much of its thread's processor time, whatever it holds by then: a limit far above
// what the bounds above let a decode take, past which a picture they missed does not hold its thread any longer.
// A sanitizer's build decodes several times slower: its limit is as many times longer, so that what a plain build
// decodes decodes there too.
constexpr int kDecodeCpuLimitMs = kSanitizedBuild ? 10 * 3000 : 3000;

// The frames of an animation whose count the reader cannot tell within what it looks through, or past
// kMostAnimationFrames: past every bound.
constexpr int kUncountedFrames = std::numeric_limits<int>::max();

enum class PictureVerdict {
  kDecodes,  // within the budget, at its sides or fitted
  kUnknown,  // the header does not read, or does not say the sides within what the reader looks through
  kRefused,  // a format pictures from outside do not come in (PNG, JPEG, GIF, BMP and WebP), an empty side, a
             // file past kLargestPictureFile, or past what the budget allows
};

// What the reader makes of a picture from its header alone.
struct PictureClaim {
  PictureVerdict verdict = PictureVerdict::kUnknown;
  QSize sides;     // what the header claims; invalid unless it read
  QSize decoded;   // what ReadPicture gives for the same fit; invalid unless kDecodes
  int frames = 1;  // more than one for an animation (a GIF, an animated PNG or WebP); kUncountedFrames past the bound
};

// Reads a GIF or WebP through to count its frames and a JPEG to count its scans: for a large file, not on the UI
// thread.
PictureClaim InspectPicture(const QString& path, const QSize& fit = QSize());
PictureClaim InspectPicture(const QByteArray& bytes, const QSize& fit = QSize());
PictureClaim InspectPicture(QIODevice* device, const QSize& fit);

// The size ReadPicture decodes the picture at, from the header alone (quick enough for the UI thread); invalid when
// it does not decode it (InspectPicture tells why). A JPEG's scans past the lead are not counted here: ReadPicture
// may still refuse it.
QSize DecodedPictureSize(const QString& path, const QSize& fit = QSize());

// The picture (an animation's first frame) decoded within the budget, in 8 bits a channel and, when `fit` is valid
// and the picture is larger, scaled down to fit it, keeping its proportions (never scaled up). A null image unless
// InspectPicture says kDecodes, when the data does not hold what the header promised, or when the decode passed
// kDecodeCpuLimitMs.
QImage ReadPicture(const QString& path, const QSize& fit = QSize());
QImage ReadPicture(const QByteArray& bytes, const QSize& fit = QSize());

struct PictureFrames {
  std::vector<QImage> frames;  // one for a still picture; none when refused
  // How long each frame shows; the decoder gives a frame of under 20 ms 100 ms, as browsers do. 0 for a still.
  std::vector<int> delays_ms;
};

// Every frame of an animation fitted as ReadPicture fits one, within the animation's budget, or else its first
// frame alone; a still picture as ReadPicture reads it.
PictureFrames ReadPictureFrames(const QString& path, const QSize& fit = QSize());
PictureFrames ReadPictureFrames(const QByteArray& bytes, const QSize& fit = QSize());

// An animation's frame, fitted, told as soon as it is decoded, before the next one is.
using FrameReady = std::function<void(const QImage& frame, int delay_ms)>;

// The same from an open device that seeks (a file the decoder process was handed), read from its start; with
// `claimed`, what InspectPicture tells of it for the same fit. With `frame_ready`, each frame of an animation goes
// there as soon as it is decoded and is not kept: the frames returned are then none, their delays all of them,
// unless the animation shows as its first frame after all (a still picture is returned as without it).
QImage ReadPicture(QIODevice* device, const QSize& fit, PictureClaim* claimed);
PictureFrames ReadPictureFrames(QIODevice* device, const QSize& fit, PictureClaim* claimed,
                                const FrameReady& frame_ready = nullptr);

}  // namespace utility

#endif  // UTILITY_PICTURE_READER_H_
