#include "picture_decoder/decode_service.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QImage>
#include <QImageWriter>
#include <QtGlobal>
#include <QPainter>
#include <QSize>
#include <QThreadPool>

#include "picture_decoder/decoder_sandbox.h"
#include "picture_decoder/png_pixel_chunks.h"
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

// Frames made ready to paint, their pixels one after the other in a memory file, each written as it comes: an
// animation's frames are not all held in memory beside their file.
class FrameFile {
 public:
  FrameFile() = default;
  FrameFile(const FrameFile&) = delete;
  FrameFile& operator=(const FrameFile&) = delete;
  ~FrameFile() { Clear(); }

  void Clear() {
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
    heads_.clear();
    broken_ = false;
  }

  void Add(QImage frame, int delay_ms) {
    if (broken_)
      return;
    if (fd_ < 0)
      fd_ = memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    frame = PaintReady(std::move(frame));
    // 32-bit rows hold no padding: the frame's bytes are its rows, one after the other.
    if (fd_ < 0 || frame.isNull() || !WriteAll(fd_, frame.constBits(), static_cast<size_t>(frame.sizeInBytes()))) {
      broken_ = true;
      return;
    }
    FrameHead head;
    head.width = frame.width();
    head.height = frame.height();
    head.delay_ms = delay_ms;
    head.opaque = frame.hasAlphaChannel() ? 0 : 1;
    heads_.push_back(head);
  }

  // The frames' heads; none when a frame could not be written.
  std::vector<FrameHead> heads() const { return broken_ ? std::vector<FrameHead>() : heads_; }
  // The memory file sealed against any change, the caller's to close; -1 when there is none.
  int Sealed() {
    if (broken_ || heads_.empty() || fcntl(fd_, F_ADD_SEALS, picture_wire::kRequiredSeals) != 0)
      return -1;
    return std::exchange(fd_, -1);
  }

 private:
  int fd_ = -1;
  std::vector<FrameHead> heads_;
  bool broken_ = false;
};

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
  // The pixels alone, over the same bytes: the writers would carry the picture's colour profile and text along,
  // and a copy's size is to follow from its sides.
  const QImage bare(shown.constBits(), shown.width(), shown.height(), shown.bytesPerLine(), shown.format());
  QImageWriter writer(&out, ask == Ask::kJpeg ? "jpeg" : "png");
  if (!writer.write(bare) || !out.flush())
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

// The answer made of `frames` (for a write, `written` written to `output_fd`) in `answer`; the descriptor of its
// pixels it brings (the caller's), or -1.
int Answered(const Request& request, const utility::PictureClaim& claim, FrameFile* frames, const QImage& written,
             int output_fd, std::vector<char>* answer) {
  const auto ask = static_cast<Ask>(request.ask);
  const bool writes = ask == Ask::kPng || ask == Ask::kJpeg;
  AnswerHead head;
  head.serial = request.serial;
  if (writes && !written.isNull()) {
    head.written = std::max<int64_t>(Encoded(PaintReady(written), ask, output_fd), 0);
  }
  const int pixels = writes ? -1 : frames->Sealed();
  const std::vector<FrameHead> heads = pixels >= 0 ? frames->heads() : std::vector<FrameHead>();
  const bool made = ask == Ask::kClaim ? claim.decoded.isValid() : writes ? head.written > 0 : !heads.empty();
  head.outcome = static_cast<int32_t>(OutcomeOf(claim, made));
  head.sides_width = claim.sides.isValid() ? claim.sides.width() : 0;
  head.sides_height = claim.sides.isValid() ? claim.sides.height() : 0;
  head.claimed_frames = claim.frames;
  const QSize decoded = ask == Ask::kClaim ? claim.decoded
                        : writes           ? written.size()
                        : !heads.empty()   ? QSize(heads.front().width, heads.front().height)
                                           : QSize();
  head.decoded_width = made && decoded.isValid() ? decoded.width() : 0;
  head.decoded_height = made && decoded.isValid() ? decoded.height() : 0;
  head.frame_count = static_cast<int32_t>(heads.size());
  answer->assign(sizeof(AnswerHead), '\0');
  for (const FrameHead& frame : heads) {
    const auto* bytes = reinterpret_cast<const char*>(&frame);
    answer->insert(answer->end(), bytes, bytes + sizeof(frame));
  }
  std::copy_n(reinterpret_cast<const char*>(&head), sizeof(head), answer->begin());
  return pixels;
}

// A leading answer to send: its packet, and the descriptor of its pixels (the callee's to close).
using LeadReady = std::function<void(std::vector<char>* lead, int pixels_fd)>;

// The answer to one request in `answer`; the descriptor of its pixels it brings (the caller's), or -1. For
// kFramesLeading, an animation's first frame goes to `lead` as soon as it is decoded.
int Answer(const Request& request, int picture_fd, int output_fd, std::vector<char>* answer,
           const LeadReady& lead = nullptr) {
  const QSize fit(request.fit_width, request.fit_height);
  const auto ask = static_cast<Ask>(request.ask);
  FrameFile frames;
  QImage still;
  utility::PictureClaim claim;
  QFile picture;
  const bool fit_asked =
      fit.width() >= 1 && fit.height() >= 1 && fit.width() <= kLargestFitSide && fit.height() <= kLargestFitSide;
  const bool writes = ask == Ask::kPng || ask == Ask::kJpeg;
  const bool animates = ask == Ask::kFrames || ask == Ask::kFramesLeading;
  const bool known_ask = animates || ask == Ask::kStill || ask == Ask::kClaim || writes;
  QBuffer pixel_chunks;
  QIODevice* read = &picture;
  if (fit_asked && known_ask && (output_fd >= 0) == writes &&
      picture.open(picture_fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
    const QByteArray png = PngPixelChunks(&picture, utility::kLargestPictureFile);
    if (!png.isNull()) {
      pixel_chunks.setData(png);
      pixel_chunks.open(QIODevice::ReadOnly);
      read = &pixel_chunks;
    }
    if (ask == Ask::kClaim) {
      claim = utility::InspectPicture(read, fit);
    } else if (animates) {
      // Each frame goes to the memory file as it is decoded; the claim is read before the first is.
      bool leads = ask == Ask::kFramesLeading && lead;
      const utility::FrameReady frame_ready = [&](const QImage& frame, int delay_ms) {
        if (std::exchange(leads, false)) {
          FrameFile first;
          first.Add(frame, delay_ms);
          std::vector<char> leading;
          const int pixels = Answered(request, claim, &first, QImage(), -1, &leading);
          if (pixels >= 0) {
            AnswerHead head;
            std::memcpy(&head, leading.data(), sizeof(head));
            head.leads = 1;
            std::memcpy(leading.data(), &head, sizeof(head));
            lead(&leading, pixels);
          }
        }
        frames.Add(frame, delay_ms);
      };
      utility::PictureFrames read_frames = utility::ReadPictureFrames(read, fit, &claim, frame_ready);
      // An animation that shows as its first frame after all comes back as a still picture.
      if (!read_frames.frames.empty()) {
        frames.Clear();
        frames.Add(std::move(read_frames.frames.front()), read_frames.delays_ms.front());
      }
    } else {
      still = utility::ReadPicture(read, fit, &claim);
      if (!writes && !still.isNull())
        frames.Add(still, 0);
    }
  } else {
    claim.verdict = utility::PictureVerdict::kRefused;
  }
  return Answered(request, claim, &frames, still, output_fd, answer);
}

// A memory file holding `bytes`, read from its start; -1 when it cannot be made.
int MemoryFileOf(const QByteArray& bytes) {
  const int fd = memfd_create("sample", MFD_CLOEXEC);
  if (fd >= 0 && (!WriteAll(fd, reinterpret_cast<const uchar*>(bytes.constData()), static_cast<size_t>(bytes.size())) ||
                  lseek(fd, 0, SEEK_SET) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

QByteArray WrittenSample(const QImage& picture, const char* format, int quality = -1, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  writer.setProgressiveScanWrite(progressive);
  writer.write(picture);
  return bytes;
}

// A picture of each kind the reader takes, each road of its decoders: 8 and 16 bits, alpha, progressive, lossy
// and lossless, an animation.
std::vector<QByteArray> Samples() {
  QImage colour(64, 48, QImage::Format_ARGB32);
  colour.fill(QColor(200, 40, 90, 128));
  QImage deep = colour.convertToFormat(QImage::Format_RGBA64);
  QImage grey = colour.convertToFormat(QImage::Format_Grayscale8);
  QImage palette = colour.convertToFormat(QImage::Format_Indexed8);
  // Two frames of 1 x 1 that loop.
  static const char kGif[] =
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
      "\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
      "\x21\xf9\x04\x00\x0a\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00"
      "\x21\xf9\x04\x00\x0a\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00"
      "\x3b";
  return {WrittenSample(colour, "png"),      WrittenSample(deep, "png"),        WrittenSample(grey, "png"),
          WrittenSample(palette, "png"),     WrittenSample(colour, "jpeg"),     WrittenSample(grey, "jpeg", 90, true),
          WrittenSample(colour, "bmp"),      WrittenSample(colour, "webp", 50), WrittenSample(colour, "webp", 100),
          QByteArray(kGif, sizeof(kGif) - 1)};
}

void LoadEverythingNeeded() {
  // Qt reads its logging rules at its first message, and a broken picture's decoder warns.
  const QtMessageHandler own = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  qWarning("picture decoder starting");
  qInstallMessageHandler(own);
  // Every installed plugin's keys, as Qt looks them up at a reader's first use.
  QImageReader::supportedImageFormats();
  QImageWriter::supportedImageFormats();
  for (const QByteArray& sample : Samples()) {
    // kFramesLeading takes kFrames' road, its lead made and sent as an answer is.
    for (Ask ask : {Ask::kClaim, Ask::kFrames, Ask::kStill, Ask::kPng, Ask::kJpeg}) {
      for (const QSize& fit : {QSize(16, 16), QSize(kLargestFitSide, kLargestFitSide)}) {
        Descriptor picture(MemoryFileOf(sample));
        const bool writes = ask == Ask::kPng || ask == Ask::kJpeg;
        Descriptor output(writes ? memfd_create("written", MFD_CLOEXEC) : -1);
        Request request;
        request.ask = static_cast<uint32_t>(ask);
        request.fit_width = fit.width();
        request.fit_height = fit.height();
        std::vector<char> answer;
        Descriptor pixels(Answer(request, picture.get(), output.get(), &answer));
      }
    }
  }
  malloc_trim(0);
}

}  // namespace

void ServeDecodes(int channel) {
  for (;;) {
    std::vector<char> answer;
    int pixels_fd = -1;
    // A lead that could not be sent leaves the channel to the whole answer, which finds it broken as well.
    const LeadReady lead = [channel](std::vector<char>* leading, int lead_pixels) {
      const Descriptor pixels(lead_pixels);
      picture_wire::SendPacket(channel, leading->data(), leading->size(), &lead_pixels, 1);
    };
    {
      Request request;
      int fds[2] = {-1, -1};
      int fd_count = 0;
      const ssize_t got = picture_wire::ReceivePacket(channel, &request, sizeof(request), fds, 2, &fd_count);
      Descriptor picture(fd_count > 0 ? fds[0] : -1);
      Descriptor output(fd_count > 1 ? fds[1] : -1);
      if (got != static_cast<ssize_t>(sizeof(request)) || request.magic != picture_wire::kMagic || fd_count < 1)
        return;
      pixels_fd = Answer(request, picture.get(), output.get(), &answer, lead);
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

bool ServeInTheBox(int channel) {
  std::atomic<bool> boxed{false};
  // A mutex, not a QSemaphore: what the serving thread made and the process frees at its exit is handed over where
  // ThreadSanitizer sees it, as Qt's futex is not.
  std::mutex lock;
  std::condition_variable changed;
  bool ended = false;
  QThreadPool::globalInstance()->start([&] {
    LoadEverythingNeeded();
    boxed = EnterDecoderSandbox();
    if (boxed)
      ServeDecodes(channel);
    std::lock_guard<std::mutex> hold(lock);
    ended = true;
    changed.notify_one();
  });
  std::unique_lock<std::mutex> hold(lock);
  changed.wait(hold, [&ended] { return ended; });
  return boxed;
}

}  // namespace picture_decoder
