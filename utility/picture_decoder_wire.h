// What the client and its picture decoder (the program in picture_decoder/) say to each other over their channel,
// a socket pair of sequenced packets: one request, one answer, each a single packet; for kFramesLeading, an
// animation's first frame may come ahead of the answer, in a packet of its own. The picture travels as an open
// descriptor with the request (and, for a picture to be written, the descriptor to write it to); the pixels come
// back in a sealed memory file with the answer. Each side checks every field it reads of the other: the client
// trusts nothing the decoder says beyond what it asked for.
#ifndef UTILITY_PICTURE_DECODER_WIRE_H_
#define UTILITY_PICTURE_DECODER_WIRE_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace picture_wire {

constexpr uint32_t kMagic = 0x31445056;  // "VPD1"

// The channel's descriptor in the decoder: its only one besides the standard three, which lead to /dev/null.
constexpr int kChannelDescriptor = 3;
// The decoder's exit status when its box cannot be made where it runs (no system-call filter can be loaded).
constexpr int kNoBoxStatus = 4;

enum class Ask : uint32_t {
  kFrames = 1,  // an animation's frames within the reader's budget for them, else its first; each fitted
  kStill = 2,   // the first frame, fitted
  kPng = 3,     // the first frame, fitted, written as a PNG to the request's second descriptor
  kJpeg = 4,    // the same on white, written as a JPEG
  kClaim = 5,   // what the reader makes of the picture's header and blocks, without its pixels
  // As kFrames; an animation's first frame is answered as soon as it is decoded, in a leading answer (its one
  // frame, fitted as the rest), and the whole answer follows.
  kFramesLeading = 6,
};

struct Request {
  uint32_t magic = kMagic;
  // Told back in the answer: an answer to anything else is no answer.
  uint32_t serial = 0;
  uint32_t ask = 0;
  // The box the picture is fitted into, keeping its proportions; never grown.
  int32_t fit_width = 0;
  int32_t fit_height = 0;
};

enum class Outcome : int32_t {
  kDecoded = 0,  // pixels, or the bytes written; for a claim, that the reader decodes the picture at the fit
  kUnknown = 1,  // the reader cannot tell the picture's sides
  kRefused = 2,  // the reader refuses the picture
  kBroken = 3,   // its data did not hold what its header promised, or the decode was given up
};

struct AnswerHead {
  uint32_t magic = kMagic;
  uint32_t serial = 0;
  int32_t outcome = 0;
  // What the header claims, 0 x 0 when it did not read; the frames a page's decoder would play.
  int32_t sides_width = 0;
  int32_t sides_height = 0;
  int32_t claimed_frames = 0;
  // What the picture is decoded at for the fit: the first frame's sides, the picture written, or, for a claim,
  // what a decode would give; 0 x 0 for none.
  int32_t decoded_width = 0;
  int32_t decoded_height = 0;
  // The frames in the memory file, one after the other, each its width times its height of 32-bit pixels.
  int32_t frame_count = 0;
  // The bytes written to the second descriptor.
  int64_t written = 0;
  // 1: a leading answer, of the first frame alone; the whole answer to the same request follows. 0 otherwise.
  int32_t leads = 0;
  int32_t reserved = 0;
};

struct FrameHead {
  int32_t width = 0;
  int32_t height = 0;
  int32_t delay_ms = 0;  // 0 for a still picture
  int32_t opaque = 0;    // 1: opaque pixels (0xffRRGGBB); 0: premultiplied alpha
};

// An animation's frames at most, as the reader keeps them.
constexpr int kMostFrames = 1000;
constexpr size_t kLargestAnswer = sizeof(AnswerHead) + kMostFrames * sizeof(FrameHead);
// The memory file's seals a client requires: its pixels can then neither change nor shrink under its reads.
constexpr int kRequiredSeals =
    0x0001 /* F_SEAL_SEAL */ | 0x0002 /* F_SEAL_SHRINK */ | 0x0004 /* F_SEAL_GROW */ | 0x0008 /* F_SEAL_WRITE */;

// Whether `fd` is a memory file holding every one of kRequiredSeals. Any other file (one that cannot be sealed, or
// whose seals cannot be read) is not: its bytes may change under the reader.
bool SealedAgainstChange(int fd);

// A descriptor owned: closed with its holder.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Sends `size` bytes as one packet with `fd_count` descriptors (at most two). False when it could not be sent
// whole.
bool SendPacket(int socket, const void* bytes, size_t size, const int* fds, int fd_count);

// Receives one packet of at most `capacity` bytes with at most `most_fds` descriptors, received close-on-exec.
// Returns its size, 0 at the channel's end, -1 on an error, a packet larger than `capacity` or more descriptors
// than `most_fds` (any received are then closed). Blocks unless the socket does not.
ssize_t ReceivePacket(int socket, void* bytes, size_t capacity, int* fds, int most_fds, int* fd_count);

}  // namespace picture_wire

#endif  // UTILITY_PICTURE_DECODER_WIRE_H_
