// The client's side of the picture decoder's channel: any answer a decoder taken over by its picture could give,
// read by the client's own calls from a real decoder process that replays it (replay_picture_decoder.cc, beside
// this program). Whatever the answer, what the client takes from it keeps to what it asked: frames within the fit,
// as many as the ask allows, a delay per frame, bytes written only where a picture was to be written.
//
// The input: a byte choosing the ask (the sixth asks for an animation's first frame ahead), then the picture the
// replaying decoder reads its answer from.
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include <QByteArray>
#include <QImage>
#include <QSize>

#include "utility/fatal_pictures.h"
#include "utility/picture_decoder_process.h"
#include "utility/picture_decoders.h"
#include "utility/picture_file.h"

namespace {

const QSize kFit(64, 48);

void Check(bool holds) {
  if (!holds)
    __builtin_trap();
}

std::string Beside(const std::string& name) {
  char self[4096];
  const ssize_t got = readlink("/proc/self/exe", self, sizeof(self) - 1);
  Check(got > 0);
  const std::string path(self, static_cast<size_t>(got));
  return path.substr(0, path.rfind('/') + 1) + name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  utility::PictureDecoderProcess::SetProgramForTesting(Beside("replay_picture_decoder"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const QByteArray picture(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
  const utility::PictureFile file = utility::PictureFile::OfBytes(picture);
  // An answer the client refused marks its picture: the same input must be read again when it comes again.
  utility::ForgetFatalPicturesForTesting();
  const utility::DecodeLane lane = utility::DecodeLane::kOpened;
  utility::DecodedPicture decoded;
  int most_frames = 1;
  bool writes = false;
  switch (data[0] % 6) {
    case 0:
      decoded = utility::DecodeFrames(lane, file, kFit);
      most_frames = 1000;
      break;
    case 5: {
      // An animation asked with its first frame ahead: that one is a still picture within the fit, told once.
      int leads = 0;
      decoded = utility::DecodeFrames(lane, file, kFit, [&leads](const utility::DecodedPicture& first) {
        ++leads;
        Check(first.frames.size() == 1 && first.delays_ms.size() == 1);
        Check(first.frames[0].width() <= kFit.width() && first.frames[0].height() <= kFit.height());
      });
      Check(leads <= 1);
      most_frames = 1000;
      break;
    }
    case 1:
      decoded = utility::DecodeStill(lane, file, kFit);
      break;
    case 2:
    case 3: {
      const int out = memfd_create("fuzz-written", MFD_CLOEXEC);
      Check(out >= 0);
      writes = true;
      decoded = utility::DecodeToFile(lane, file, kFit,
                                      data[0] % 5 == 2 ? utility::EncodedAs::kPng : utility::EncodedAs::kJpeg, out);
      close(out);
      break;
    }
    default:
      decoded = utility::ClaimOf(lane, file, kFit);
      most_frames = 0;
      break;
  }
  Check(decoded.frames.size() == decoded.delays_ms.size());
  Check(static_cast<int>(decoded.frames.size()) <= (writes ? 0 : most_frames));
  for (const QImage& frame : decoded.frames)
    Check(!frame.isNull() && frame.width() <= kFit.width() && frame.height() <= kFit.height());
  for (int delay : decoded.delays_ms)
    Check(delay >= 0);
  Check(decoded.written >= 0 && (writes || decoded.written == 0));
  if (decoded.decoded_sides.isValid())
    Check(decoded.decoded_sides.width() <= kFit.width() && decoded.decoded_sides.height() <= kFit.height());
  if (!decoded.decoded())
    Check(decoded.frames.empty());
  return 0;
}
