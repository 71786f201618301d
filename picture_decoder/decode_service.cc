#include "picture_decoder/decode_service.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSize>

#include "utility/picture_decoder_wire.h"
#include "utility/picture_reader.h"

namespace picture_decoder {

namespace {

using picture_wire::AnswerHead;
using picture_wire::Ask;
using picture_wire::Descriptor;
using picture_wire::FrameHead;
using picture_wire::Outcome;
using picture_wire::Request;

static_assert(picture_wire::kMostFrames == utility::kMostAnimationFrames,
              "an answer holds every frame the reader keeps");

// No screen is larger: a fit beyond it is no fit a client asks for.
constexpr int kLargestFitSide = 16384;

// 32-bit pixels painted without a conversion: premultiplied, or opaque.
QImage PaintReady(QImage picture) {
  if (!picture.isNull())
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  return picture;
}

bool WriteAll(int fd, const uchar* data, size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(fd, data, size);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      return false;
    data += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

// The frames one after the other in a memory file sealed against any change, or -1.
int SealedPixels(const std::vector<QImage>& frames) {
  const int fd = memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0)
    return -1;
  for (const QImage& frame : frames) {
    // 32-bit rows hold no padding: the frame's bytes are its rows, one after the other.
    if (!WriteAll(fd, frame.constBits(), static_cast<size_t>(frame.sizeInBytes()))) {
      close(fd);
      return -1;
    }
  }
  if (fcntl(fd, F_ADD_SEALS, picture_wire::kRequiredSeals) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// `picture` encoded into `fd`; the bytes written, or -1.
int64_t Encoded(const QImage& picture, Ask ask, int fd) {
  QFile out;
  if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
    return -1;
  QImage shown = picture;
  if (ask == Ask::kJpeg && picture.hasAlphaChannel()) {
    // JPEG has no transparency: what was transparent turns white, not black.
    shown = QImage(picture.size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    QPainter painter(&shown);
    painter.drawImage(0, 0, picture);
  }
  QImageWriter writer(&out, ask == Ask::kJpeg ? "jpeg" : "png");
  if (!writer.write(shown) || !out.flush())
    return -1;
  return out.pos();
}

Outcome OutcomeOf(const utility::PictureClaim& claim, bool decoded) {
  if (claim.verdict == utility::PictureVerdict::kUnknown)
    return Outcome::kUnknown;
  if (claim.verdict == utility::PictureVerdict::kRefused)
    return Outcome::kRefused;
  return decoded ? Outcome::kDecoded : Outcome::kBroken;
}

// The answer to one request in `answer`; the descriptor of its pixels it brings (the caller's), or -1.
int Answer(const Request& request, int picture_fd, int output_fd, std::vector<char>* answer) {
  const QSize fit(request.fit_width, request.fit_height);
  const auto ask = static_cast<Ask>(request.ask);
  AnswerHead head;
  head.serial = request.serial;
  std::vector<QImage> frames;
  std::vector<int> delays_ms;
  utility::PictureClaim claim;
  QFile picture;
  const bool fit_asked =
      fit.width() >= 1 && fit.height() >= 1 && fit.width() <= kLargestFitSide && fit.height() <= kLargestFitSide;
  const bool writes = ask == Ask::kPng || ask == Ask::kJpeg;
  const bool known_ask = ask == Ask::kFrames || ask == Ask::kStill || ask == Ask::kClaim || writes;
  if (fit_asked && known_ask && (output_fd >= 0) == writes &&
      picture.open(picture_fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
    if (ask == Ask::kClaim) {
      claim = utility::InspectPicture(&picture, fit);
    } else if (ask == Ask::kFrames) {
      utility::PictureFrames read = utility::ReadPictureFrames(&picture, fit, &claim);
      frames = std::move(read.frames);
      delays_ms = std::move(read.delays_ms);
    } else {
      QImage still = utility::ReadPicture(&picture, fit, &claim);
      if (!still.isNull()) {
        frames.push_back(std::move(still));
        delays_ms.push_back(0);
      }
    }
  } else {
    claim.verdict = utility::PictureVerdict::kRefused;
  }
  for (QImage& frame : frames)
    frame = PaintReady(std::move(frame));
  if (!frames.empty() && writes) {
    head.written = Encoded(frames.front(), ask, output_fd);
    if (head.written <= 0) {
      head.written = 0;
      frames.clear();
    }
  }
  const int pixels = !frames.empty() && !writes ? SealedPixels(frames) : -1;
  if (!writes && pixels < 0)
    frames.clear();
  const bool made = ask == Ask::kClaim ? claim.decoded.isValid() : !frames.empty();
  head.outcome = static_cast<int32_t>(OutcomeOf(claim, made));
  head.sides_width = claim.sides.isValid() ? claim.sides.width() : 0;
  head.sides_height = claim.sides.isValid() ? claim.sides.height() : 0;
  head.claimed_frames = claim.frames;
  const QSize decoded = ask == Ask::kClaim ? claim.decoded : !frames.empty() ? frames.front().size() : QSize();
  head.decoded_width = made && decoded.isValid() ? decoded.width() : 0;
  head.decoded_height = made && decoded.isValid() ? decoded.height() : 0;
  answer->assign(sizeof(AnswerHead), '\0');
  if (!writes) {
    head.frame_count = static_cast<int32_t>(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      FrameHead frame;
      frame.width = frames[i].width();
      frame.height = frames[i].height();
      frame.delay_ms = delays_ms[i];
      frame.opaque = frames[i].hasAlphaChannel() ? 0 : 1;
      const auto* bytes = reinterpret_cast<const char*>(&frame);
      answer->insert(answer->end(), bytes, bytes + sizeof(frame));
    }
  }
  std::copy_n(reinterpret_cast<const char*>(&head), sizeof(head), answer->begin());
  return pixels;
}

}  // namespace

void ServeDecodes(int channel) {
  for (;;) {
    std::vector<char> answer;
    int pixels_fd = -1;
    {
      Request request;
      int fds[2] = {-1, -1};
      int fd_count = 0;
      const ssize_t got = picture_wire::ReceivePacket(channel, &request, sizeof(request), fds, 2, &fd_count);
      Descriptor picture(fd_count > 0 ? fds[0] : -1);
      Descriptor output(fd_count > 1 ? fds[1] : -1);
      if (got != static_cast<ssize_t>(sizeof(request)) || request.magic != picture_wire::kMagic || fd_count < 1)
        return;
      pixels_fd = Answer(request, picture.get(), output.get(), &answer);
    }
    // The picture and the file written are let go before the answer, and the heap the decode freed goes back to
    // the system: a client that has its answer finds the decoder idle, holding nothing of that picture's but the
    // pixels on their way.
    malloc_trim(0);
    Descriptor pixels(pixels_fd);
    const int fd = pixels.get();
    if (!picture_wire::SendPacket(channel, answer.data(), answer.size(), &fd, fd >= 0 ? 1 : 0))
      return;
  }
}

}  // namespace picture_decoder
