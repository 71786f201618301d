#include "utility/picture_decoders.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

#include "base/logging.h"
#include "utility/fatal_pictures.h"
#include "utility/picture_decoder_process.h"
#include "utility/picture_decoder_wire.h"
#include "utility/picture_file.h"

namespace utility {

namespace {

using picture_wire::Ask;
using picture_wire::Descriptor;
using Reply = PictureDecoderProcess::Reply;

// Pixels an answer may bring in all: an animation's frames hold at most half the reader's budget, a still picture
// its fit, which is at most the largest screen's.
constexpr int64_t kMostAnswerBytes = int64_t{256} * 1024 * 1024;
// A frame shown longer than this is a frame that stops the animation: no decoder gives one.
constexpr int kLongestDelayMs = 655350;

// Slow answers remembered for the rows that show the same picture: at most these, and these bytes of pixels.
constexpr size_t kMostSlowAnswers = 32;
constexpr int64_t kMostSlowAnswerBytes = int64_t{64} * 1024 * 1024;

// The opened lane's decoder, then the background lane's, one for each of its decodes under way.
constexpr int kDecoders = 1 + 1 + kMostBesideSlow;

PictureDecoderProcess* Decoders() {
  // Never destroyed: the lanes' pool outlives the statics of the process's exit.
  static PictureDecoderProcess* decoders = new PictureDecoderProcess[kDecoders];
  return decoders;
}

PictureDecoderProcess& DecoderOf(DecodeLane lane, int slot) {
  if (lane == DecodeLane::kOpened)
    return Decoders()[0];
  return Decoders()[1 + std::min(std::max(slot, 0), kMostBesideSlow)];
}

std::atomic<int64_t> requests_asked{0};

// One picture file asked for one thing: the same file, unchanged, asked for the same at the same fit.
struct Asked {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  Ask ask = Ask::kStill;
  int fit_width = 0;
  int fit_height = 0;

  bool operator<(const Asked& other) const {
    return std::tie(device, inode, size, modified_ns, ask, fit_width, fit_height) <
           std::tie(other.device, other.inode, other.size, other.modified_ns, other.ask, other.fit_width,
                    other.fit_height);
  }
};

bool AskedOf(const PictureFile& file, Ask ask, const QSize& fit, Asked* asked) {
  struct stat info {};
  if (fstat(file.fd(), &info) != 0)
    return false;
  *asked =
      Asked{info.st_dev, info.st_ino, info.st_size, int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec,
            ask,         fit.width(), fit.height()};
  return true;
}

int64_t PixelBytes(const DecodedPicture& decoded) {
  int64_t bytes = 0;
  for (const QImage& frame : decoded.frames)
    bytes += frame.sizeInBytes();
  return bytes;
}

// Answers kept, the oldest dropped first past a count and a size of pixels.
struct KeptAnswer {
  DecodedPicture decoded;
  // The last task asked for when it was decoded: the tasks asked for until then may share it.
  uint64_t until_asked = 0;
};
class KeptAnswers {
 public:
  const KeptAnswer* Find(const Asked& asked) const {
    const auto found = kept_.find(asked);
    return found == kept_.end() ? nullptr : &found->second;
  }
  void Keep(const Asked& asked, const DecodedPicture& decoded, uint64_t until_asked) {
    const int64_t bytes = PixelBytes(decoded);
    if (bytes > kMostSlowAnswerBytes || !kept_.emplace(asked, KeptAnswer{decoded, until_asked}).second)
      return;
    order_.push_back(asked);
    bytes_ += bytes;
    while (order_.size() > kMostSlowAnswers || bytes_ > kMostSlowAnswerBytes)
      Drop(order_.begin());
  }
  // Those no task may share any more: each task asked for until them has started.
  void DropBefore(uint64_t earliest_waiting) {
    for (auto it = order_.begin(); it != order_.end();) {
      if (kept_.at(*it).until_asked < earliest_waiting)
        it = Drop(it);
      else
        ++it;
    }
  }
  void Clear() {
    kept_.clear();
    order_.clear();
    bytes_ = 0;
  }

 private:
  std::deque<Asked>::iterator Drop(std::deque<Asked>::iterator which) {
    const auto found = kept_.find(*which);
    bytes_ -= PixelBytes(found->second.decoded);
    kept_.erase(found);
    return order_.erase(which);
  }

  std::map<Asked, KeptAnswer> kept_;
  std::deque<Asked> order_;
  int64_t bytes_ = 0;
};

// Decodes under way that others may share; slow answers kept for the sign-in; and the others' answers kept for the
// tasks asked for while they were decoded, which started only after them (rows of one picture queued together).
std::mutex shared_lock;
std::map<Asked, std::shared_future<DecodedPicture>> under_way;
KeptAnswers slow_answers;
KeptAnswers recent_answers;

bool ReadAt(int fd, uchar* into, int64_t size, int64_t offset) {
  while (size > 0) {
    const ssize_t got = pread(fd, into, static_cast<size_t>(size), offset);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    into += got;
    size -= got;
    offset += got;
  }
  return true;
}

// The sealed memory file of an answer, mapped once for all its frames: they show its pixels where the decoder
// wrote them, and the last of them to go unmaps it.
class PixelsMapping : public std::enable_shared_from_this<PixelsMapping> {
 public:
  // Null when the file cannot be mapped.
  static std::shared_ptr<const PixelsMapping> Map(int fd, int64_t size) {
    void* at = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED)
      return nullptr;
    return std::shared_ptr<const PixelsMapping>(new PixelsMapping(static_cast<const uchar*>(at), size));
  }
  ~PixelsMapping() { munmap(const_cast<uchar*>(bytes_), static_cast<size_t>(size_)); }
  PixelsMapping(const PixelsMapping&) = delete;
  PixelsMapping& operator=(const PixelsMapping&) = delete;

  // Read-only: QImage makes a frame a copy of its own before anything changes its pixels.
  QImage Frame(int64_t offset, int width, int height, QImage::Format format) const {
    auto* hold = new std::shared_ptr<const PixelsMapping>(shared_from_this());
    QImage frame(
        bytes_ + offset, width, height, width * 4, format,
        [](void* held) { delete static_cast<std::shared_ptr<const PixelsMapping>*>(held); }, hold);
    if (frame.isNull())
      delete hold;
    return frame;
  }

 private:
  PixelsMapping(const uchar* bytes, int64_t size) : bytes_(bytes), size_(size) {}

  const uchar* const bytes_;
  const int64_t size_;
};

enum class Read { kRead, kBroken, kNoMemory };

// The answer read into `decoded` as far as it keeps to what was asked: kBroken when it does not (a decoder that
// says more than it may is one whose picture took it over).
Read ReadAnswer(const std::vector<char>& answer, int pixels_fd, Ask ask, const QSize& fit, DecodedPicture* decoded) {
  picture_wire::AnswerHead head;
  if (answer.size() < sizeof(head))
    return Read::kBroken;
  std::memcpy(&head, answer.data(), sizeof(head));
  const bool writes = ask == Ask::kPng || ask == Ask::kJpeg;
  const bool claims = ask == Ask::kClaim;
  const int most_frames = ask == Ask::kFrames || ask == Ask::kFramesLeading ? picture_wire::kMostFrames
                          : writes || claims                                ? 0
                                                                            : 1;
  if (head.outcome < 0 || head.outcome > static_cast<int32_t>(picture_wire::Outcome::kBroken) || head.frame_count < 0 ||
      head.frame_count > most_frames || head.sides_width < 0 || head.sides_height < 0 || head.claimed_frames < 0 ||
      head.decoded_width < 0 || head.decoded_width > fit.width() || head.decoded_height < 0 ||
      head.decoded_height > fit.height() || (head.decoded_width > 0) != (head.decoded_height > 0) ||
      (head.decoded_width > 0) != (head.outcome == static_cast<int32_t>(picture_wire::Outcome::kDecoded)) ||
      answer.size() != sizeof(head) + static_cast<size_t>(head.frame_count) * sizeof(picture_wire::FrameHead))
    return Read::kBroken;
  const auto outcome = static_cast<picture_wire::Outcome>(head.outcome);
  const bool made = outcome == picture_wire::Outcome::kDecoded;
  if ((!claims && made != (writes ? head.written > 0 : head.frame_count > 0)) ||
      (pixels_fd >= 0) != (head.frame_count > 0) || head.written < 0 || head.written > kMostAnswerBytes ||
      ((!made || !writes) && head.written != 0))
    return Read::kBroken;
  std::vector<picture_wire::FrameHead> frames(static_cast<size_t>(head.frame_count));
  if (!frames.empty())
    std::memcpy(frames.data(), answer.data() + sizeof(head), frames.size() * sizeof(picture_wire::FrameHead));
  int64_t total = 0;
  for (const picture_wire::FrameHead& frame : frames) {
    if (frame.width < 1 || frame.height < 1 || frame.width > fit.width() || frame.height > fit.height() ||
        frame.delay_ms < 0 || frame.delay_ms > kLongestDelayMs || (frame.opaque != 0 && frame.opaque != 1))
      return Read::kBroken;
    total += int64_t{frame.width} * frame.height * 4;
    if (total > kMostAnswerBytes)
      return Read::kBroken;
  }
  if (pixels_fd >= 0) {
    // Sealed, the memory file's pixels can neither change nor shrink under its mapping while frames show them.
    struct stat info {};
    if (!picture_wire::SealedAgainstChange(pixels_fd) || fstat(pixels_fd, &info) != 0 || info.st_size != total)
      return Read::kBroken;
  }
  std::shared_ptr<const PixelsMapping> pixels;
  if (pixels_fd >= 0 && !(pixels = PixelsMapping::Map(pixels_fd, total)))
    return Read::kNoMemory;
  int64_t offset = 0;
  for (const picture_wire::FrameHead& frame : frames) {
    QImage image = pixels->Frame(offset, frame.width, frame.height,
                                 frame.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
      return Read::kNoMemory;
    offset += int64_t{frame.width} * frame.height * 4;
    decoded->frames.push_back(std::move(image));
    decoded->delays_ms.push_back(frame.delay_ms);
  }
  decoded->sides = head.sides_width > 0 && head.sides_height > 0 ? QSize(head.sides_width, head.sides_height) : QSize();
  decoded->claimed_frames = head.claimed_frames;
  if (head.decoded_width > 0)
    decoded->decoded_sides = QSize(head.decoded_width, head.decoded_height);
  decoded->written = head.written;
  switch (outcome) {
    case picture_wire::Outcome::kDecoded:
      decoded->outcome = DecodeOutcome::kDecoded;
      break;
    case picture_wire::Outcome::kUnknown:
      decoded->outcome = DecodeOutcome::kUnknown;
      break;
    case picture_wire::Outcome::kRefused:
    case picture_wire::Outcome::kBroken:
      decoded->outcome = DecodeOutcome::kRefused;
      break;
  }
  return Read::kRead;
}

// The leading answer of an animation's first frame: read as a still picture is, and decoded, or none.
bool ReadLead(const std::vector<char>& packet, int pixels_fd, const QSize& fit, DecodedPicture* lead) {
  DecodedPicture read;
  if (ReadAnswer(packet, pixels_fd, Ask::kStill, fit, &read) != Read::kRead || !read.decoded())
    return false;
  read.delays_ms.assign(read.frames.size(), 0);
  *lead = std::move(read);
  return true;
}

// Asks the lane's decoder, as the picture's first asker.
DecodedPicture AskDecoder(DecodeLane lane, const PictureFile& file, Ask ask, const QSize& fit, int out_fd,
                          const FirstFrameDecoded& first) {
  DecodedPicture decoded;
  switch (file.state()) {
    case PictureFile::State::kOpened:
      break;
    case PictureFile::State::kMissing:
      decoded.outcome = DecodeOutcome::kUnknown;
      return decoded;
    case PictureFile::State::kNotAFile:
    case PictureFile::State::kTooLarge:
      decoded.outcome = DecodeOutcome::kRefused;
      return decoded;
  }
  if (fit.width() < 1 || fit.height() < 1) {
    decoded.outcome = DecodeOutcome::kRefused;
    return decoded;
  }
  if (IsFatalPicture(file))
    return decoded;
  if (IsGivenUpPicture(file)) {
    decoded.outcome = DecodeOutcome::kRefused;
    decoded.given_up = true;
    return decoded;
  }
  picture_wire::Request request;
  request.ask = static_cast<uint32_t>(ask);
  request.fit_width = fit.width();
  request.fit_height = fit.height();
  const int fds[2] = {file.fd(), out_fd};
  std::vector<char> answer;
  int pixels_fd = -1;
  PictureDecoderProcess* decoder = nullptr;
  // An animation's first frame shown ahead of the rest stays shown, as a still picture, whatever becomes of them.
  DecodedPicture lead;
  bool broken_lead = false;
  PictureDecoderProcess::LeadArrived on_lead;
  if (first) {
    request.ask = static_cast<uint32_t>(Ask::kFramesLeading);
    on_lead = [&](const std::vector<char>& packet, int lead_fd) {
      if (!ReadLead(packet, lead_fd, fit, &lead)) {
        // The rest is not waited for from a decoder that says what the reader never does.
        broken_lead = true;
        decoder->Kill();
        return;
      }
      first(lead);
    };
  }
  // A request stopped for its slowness is asked again; what it wrote meanwhile goes first. One written where that
  // cannot be undone is not stopped.
  const off_t written_from = out_fd >= 0 ? lseek(out_fd, 0, SEEK_CUR) : 0;
  const auto when_slow = [restartable = written_from >= 0] { return MoveBesideSlow() || !restartable; };
  // Not told of a heavy picture, the lane learns it here: it waits for a place beside without holding the quick one.
  LeaveQuickPlaceIfHeavy(file);
  auto asked_at = std::chrono::steady_clock::now();
  const auto ask_decoder = [&](int fd_count) {
    for (;;) {
      if (!WaitForLaneDecoder())
        return Reply::kEnded;
      // A wait for a place is not the picture's time.
      asked_at = std::chrono::steady_clock::now();
      decoder = &DecoderOf(lane, LaneDecoderSlot());
      ++requests_asked;
      const Reply reply = decoder->Ask(request, fds, fd_count, &answer, &pixels_fd, when_slow, on_lead);
      if (reply != Reply::kStopped)
        return reply;
      // Not the picture's fault, nor given up: it waits behind the heavy pictures for a place beside the slow ones.
      LeaveLane();
      if (out_fd >= 0 &&
          (ftruncate(out_fd, written_from) != 0 || lseek(out_fd, written_from, SEEK_SET) != written_from))
        return Reply::kEnded;
    }
  };
  Reply reply = ask_decoder(out_fd >= 0 ? 2 : 1);
  // A death the client did not cause (killed or stopped from outside, the system short of memory) may not be the
  // picture's: it gets a fresh decoder once before it is condemned. Not for a picture being written, already partly
  // written.
  if (reply == Reply::kDied && out_fd < 0 && !broken_lead) {
    LOG(WARNING) << "picture decoder died with a picture, which is tried once more";
    reply = ask_decoder(1);
  }
  const bool slow = std::chrono::steady_clock::now() - asked_at >= kSlowAnswer;
  Descriptor pixels(pixels_fd);
  if (broken_lead) {
    RememberFatalPicture(file);
    return decoded;
  }
  if (reply == Reply::kDied || reply == Reply::kTimedOut) {
    RememberFatalPicture(file);
    if (lead.decoded())
      return lead;
    decoded.given_up = reply == Reply::kTimedOut;
    return decoded;
  }
  if (reply != Reply::kAnswered)
    return lead.decoded() ? lead : decoded;
  const Read read = ReadAnswer(answer, pixels.get(), ask, fit, &decoded);
  if (read == Read::kRead) {
    // A picture the reader gave up on at its time budget would cost that time again at each ask.
    if (slow && !decoded.decoded()) {
      RememberGivenUpPicture(file);
      decoded.given_up = true;
    }
    return decoded;
  }
  decoded = DecodedPicture();
  if (read == Read::kBroken) {
    // Its answer is not one the reader gives: the decoder is not trusted with another picture.
    decoder->Kill();
    RememberFatalPicture(file);
  }
  return lead.decoded() ? lead : decoded;
}

// The same file asked for the same by several rows is decoded once, however fast: those that come while it is
// under way wait for its answer outside the lane, those whose tasks were asked for while it was decoded share its
// answer when they start, and a slow answer is kept for those that come later.
DecodedPicture Decode(DecodeLane lane, const PictureFile& file, Ask ask, const QSize& fit, int out_fd,
                      const FirstFrameDecoded& first = nullptr) {
  Asked asked;
  if (out_fd >= 0 || !file.opened() || !AskedOf(file, ask, fit, &asked))
    return AskDecoder(lane, file, ask, fit, out_fd, first);
  const uint64_t task_asked = LaneTaskAsked();
  const uint64_t earliest_waiting = EarliestTaskWaiting();
  std::promise<DecodedPicture> answer;
  {
    std::unique_lock<std::mutex> hold(shared_lock);
    recent_answers.DropBefore(earliest_waiting);
    if (const KeptAnswer* kept = slow_answers.Find(asked))
      return kept->decoded;
    const KeptAnswer* recent = recent_answers.Find(asked);
    if (recent && task_asked > 0 && task_asked <= recent->until_asked)
      return recent->decoded;
    const auto going = under_way.find(asked);
    if (going != under_way.end()) {
      const std::shared_future<DecodedPicture> shared = going->second;
      hold.unlock();
      WaitOutsideLane([&shared] { shared.wait(); });
      return shared.get();
    }
    under_way.emplace(asked, answer.get_future().share());
  }
  const auto started = std::chrono::steady_clock::now();
  DecodedPicture decoded = AskDecoder(lane, file, ask, fit, out_fd, first);
  const uint64_t last_asked = LastTaskAsked();
  const uint64_t waiting_from = EarliestTaskWaiting();
  {
    std::lock_guard<std::mutex> hold(shared_lock);
    under_way.erase(asked);
    // Failed is not kept: a picture that killed its decoder is remembered as such, one that found none may find one.
    if (decoded.outcome != DecodeOutcome::kFailed) {
      if (std::chrono::steady_clock::now() - started >= kSlowAnswer)
        slow_answers.Keep(asked, decoded, last_asked);
      else if (waiting_from <= last_asked)
        recent_answers.Keep(asked, decoded, last_asked);
    }
  }
  answer.set_value(decoded);
  return decoded;
}

}  // namespace

DecodedPicture DecodeFrames(DecodeLane lane, const PictureFile& file, const QSize& fit,
                            const FirstFrameDecoded& first) {
  return Decode(lane, file, Ask::kFrames, fit, -1, first);
}

DecodedPicture DecodeStill(DecodeLane lane, const PictureFile& file, const QSize& fit) {
  return Decode(lane, file, Ask::kStill, fit, -1);
}

DecodedPicture DecodeStill(DecodeLane lane, const QString& path, const QSize& fit) {
  return DecodeStill(lane, PictureFile::Open(path.toStdString()), fit);
}

DecodedPicture DecodeToFile(DecodeLane lane, const PictureFile& file, const QSize& fit, EncodedAs format, int out_fd) {
  if (out_fd < 0)
    return DecodedPicture();
  return Decode(lane, file, format == EncodedAs::kPng ? Ask::kPng : Ask::kJpeg, fit, out_fd);
}

QByteArray DecodeToBytes(DecodeLane lane, const PictureFile& file, const QSize& fit, EncodedAs format,
                         DecodedPicture* decoded) {
  DecodedPicture written;
  QByteArray bytes;
  // A PNG of the fitted pixels stored without any compression, with its rows' and blocks' overhead: what an
  // encoder can write at the most.
  const int64_t most = int64_t{std::max(fit.width(), 0)} * std::max(fit.height(), 0) * 5 + 1024 * 1024;
  const Descriptor out(memfd_create("encoded-picture", MFD_CLOEXEC));
  if (out.get() >= 0)
    written = DecodeToFile(lane, file, fit, format, out.get());
  if (written.decoded() && written.written <= most) {
    bytes.resize(static_cast<int>(written.written));
    if (!ReadAt(out.get(), reinterpret_cast<uchar*>(bytes.data()), written.written, 0))
      bytes.clear();
  }
  // Only what the answer tells was read, and only a picture of the format asked for is taken: the decoder wrote it.
  static const QByteArray kPngStart("\x89PNG\r\n\x1a\n", 8);
  static const QByteArray kJpegStart("\xff\xd8\xff", 3);
  if (!bytes.startsWith(format == EncodedAs::kPng ? kPngStart : kJpegStart)) {
    if (!bytes.isEmpty())
      LOG(WARNING) << "the decoder wrote no picture of the format asked for";
    bytes.clear();
  }
  if (bytes.isEmpty() && written.decoded())
    written = DecodedPicture();
  if (decoded)
    *decoded = std::move(written);
  return bytes;
}

DecodedPicture ClaimOf(DecodeLane lane, const PictureFile& file, const QSize& fit) {
  return Decode(lane, file, Ask::kClaim, fit, -1);
}

QSize PaintedFit(const QSize& area, double pixel_ratio) {
  const int side = static_cast<int>(std::ceil(2 * std::max(area.width(), area.height()) * pixel_ratio));
  return QSize(std::max(side, 1), std::max(side, 1));
}

void StartPictureDecoderAhead(DecodeLane lane) {
  DecoderOf(lane, 0).StartAhead();
}

void EndPictureDecoders() {
  // All killed before any is waited for: no request under way outlasts another's end.
  for (int i = 0; i < kDecoders; ++i)
    Decoders()[i].Close();
  for (int i = 0; i < kDecoders; ++i)
    Decoders()[i].End();
  std::lock_guard<std::mutex> hold(shared_lock);
  slow_answers.Clear();
  recent_answers.Clear();
}

void ReopenPictureDecoders() {
  for (int i = 0; i < kDecoders; ++i)
    Decoders()[i].Reopen();
}

pid_t PictureDecoderPid(DecodeLane lane) {
  return DecoderOf(lane, 0).pid();
}

int64_t PictureDecoderRequests() {
  return requests_asked;
}

}  // namespace utility
