// Every picture from outside is decoded here: not in the client's process, but in a decoder process of its own for
// each lane of utility/picture_decode_lanes.h (utility/picture_decoder_process.h), which the client hands the
// opened file (utility/picture_file.h) and which hands back only what was asked: pixels fitted into the asked box,
// at most the frames the reader keeps, never a picture's text or other data; or the bytes it wrote. A decoder that
// dies, or is killed at its time limit, costs only the picture it had: that one fails and is remembered
// (utility/fatal_pictures.h), the next starts another decoder. What the reader decides of a picture (decoded,
// unknown, refused) comes back as it decided it. A picture file asked for the same by several rows while it is
// decoded is decoded once and its answer shared, also with the rows queued behind that decode, however fast it was;
// a slow answer is kept for the sign-in, and a picture given up after a long
// wait is refused at once for the sign-in, whatever its name. A background decode stopped for its slowness
// (utility/picture_decode_lanes.h) is neither: it is asked again when its lane has a place for it.
//
// On a lane's thread, for that lane: the call waits for the decoder's answer.
#ifndef UTILITY_PICTURE_DECODERS_H_
#define UTILITY_PICTURE_DECODERS_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "utility/picture_decode_lanes.h"

namespace utility {

class PictureFile;

enum class DecodeOutcome {
  kDecoded,  // the pixels, or the bytes written
  kUnknown,  // the reader cannot tell the picture's sides, or there is no file to read
  kRefused,  // the reader refuses it (a format pictures do not come in, past its bounds), its data does not hold
             // what its header promised, or it is no regular file or too large
  kFailed,   // the decoder died or was killed with it, or it killed one before; or no decoder could be asked
};

struct DecodedPicture {
  DecodeOutcome outcome = DecodeOutcome::kFailed;
  QSize sides;  // what its header claims; invalid unless it read
  int claimed_frames = 0;
  // What it is decoded at for the fit (the first frame, the picture written, or for a claim what a decode would
  // give); invalid unless kDecoded.
  QSize decoded_sides;
  // Paint-ready (premultiplied or opaque 32-bit); one for a still picture; none unless kDecoded and asked for.
  std::vector<QImage> frames;
  std::vector<int> delays_ms;  // each frame's; 0 for a still picture
  int64_t written = 0;         // the bytes written, for a picture written
  // Not decoded after a long wait: the reader gave up on it at its time budget for a picture, or its decoder was
  // killed at its time limit; now, or before in this sign-in.
  bool given_up = false;

  bool decoded() const { return outcome == DecodeOutcome::kDecoded; }
};

enum class EncodedAs { kPng, kJpeg };

// An animation's first frame, decoded ahead of the rest: a still picture of that frame, fitted as the rest.
using FirstFrameDecoded = std::function<void(const DecodedPicture& first)>;

// An animation's frames within the reader's budget for them, else its first; each fitted into `fit`. With `first`,
// an animation's first frame is handed to it (on the calling thread) as soon as its decoder has decoded it, while
// the rest are decoded; handed again should the picture be tried once more on a fresh decoder. Should the decoder
// die with the rest, or the rest not be read, the answer is that frame as a still picture.
DecodedPicture DecodeFrames(DecodeLane lane, const PictureFile& file, const QSize& fit,
                            const FirstFrameDecoded& first = nullptr);
// The first frame fitted into `fit`.
DecodedPicture DecodeStill(DecodeLane lane, const PictureFile& file, const QSize& fit);
DecodedPicture DecodeStill(DecodeLane lane, const QString& path, const QSize& fit);
// The first frame fitted into `fit`, encoded by the decoder into `out_fd` (a PNG keeps transparency, a JPEG has
// it on white), from where `out_fd` stands.
DecodedPicture DecodeToFile(DecodeLane lane, const PictureFile& file, const QSize& fit, EncodedAs format, int out_fd);
// The same encoded into memory: the bytes, empty unless decoded; with `decoded`, what the decoder said.
QByteArray DecodeToBytes(DecodeLane lane, const PictureFile& file, const QSize& fit, EncodedAs format,
                         DecodedPicture* decoded = nullptr);
// What the reader makes of the picture from its header and blocks, without decoding its pixels: kDecoded when it
// decodes it at `fit`, with its sides and the frames a page's decoder would play.
DecodedPicture ClaimOf(DecodeLane lane, const PictureFile& file, const QSize& fit);

// The fit for a picture painted over `area` (logical pixels) at `pixel_ratio`: a square of twice the longer side,
// so that cutting it to cover the area or zooming into it keeps its detail.
QSize PaintedFit(const QSize& area, double pixel_ratio);

// Starts `lane`'s decoder if none runs, before its first picture: that picture then waits neither for the
// decoder's start nor for its loading of every image-format plugin. On the lane's thread.
void StartPictureDecoderAhead(DecodeLane lane);

// Kills the decoders and reaps them, and forgets the slow answers kept: a request under way fails at once, and until
// ReopenPictureDecoders none starts again. Any thread but a lane's.
void EndPictureDecoders();
void ReopenPictureDecoders();

// The first decoder process of `lane`, -1 when none runs: for the tests.
pid_t PictureDecoderPid(DecodeLane lane);
// How many requests went to decoders since the process started: for the tests.
int64_t PictureDecoderRequests();

}  // namespace utility

#endif  // UTILITY_PICTURE_DECODERS_H_
