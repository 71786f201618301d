// A decoder taken over by the picture it reads, for the tests of the client's side of the channel: it answers each
// request with the lie its picture's bytes name, as a decoder running a picture's code could.
//   "larger"    a frame larger than the fit asked for
//   "frames"    two frames for a still picture
//   "unsealed"  the pixels in a memory file that can still change
//   "tmpfile"   the pixels in a temporary file, which cannot be sealed at all, changed after the answer
//   "short"     a memory file shorter than the frames it should hold
//   "serial"    the answer to another request
//   "written"   bytes written where pixels were asked for
//   "silent"    no answer at all
//   "lead"      its answer led by the same answer marked as leading, asked for or not
//   "leadtwice" led twice
//   "notjpeg"   a GIF written where a JPEG was asked for
//   "overlong"  a JPEG's start written, then 8 MiB more than the answer tells
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "utility/picture_decoder_wire.h"

namespace {

using picture_wire::AnswerHead;
using picture_wire::FrameHead;
using picture_wire::Request;

int Pixels(int64_t bytes, bool sealed) {
  const int fd = memfd_create("rogue", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0 || ftruncate(fd, bytes) != 0)
    return -1;
  if (sealed)
    fcntl(fd, F_ADD_SEALS, picture_wire::kRequiredSeals);
  return fd;
}

int TemporaryPixels(int64_t bytes) {
  const int fd = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 || ftruncate(fd, bytes) != 0)
    return -1;
  return fd;
}

}  // namespace

int main() {
  const int channel = picture_wire::kChannelDescriptor;
  for (;;) {
    Request request;
    int fds[2] = {-1, -1};
    int count = 0;
    if (picture_wire::ReceivePacket(channel, &request, sizeof(request), fds, 2, &count) != sizeof(request) || count < 1)
      return 0;
    char lie[16] = {};
    const ssize_t got = pread(fds[0], lie, sizeof(lie) - 1, 0);
    const std::string told(lie, got > 0 ? static_cast<size_t>(got) : 0);
    int64_t written = 0;
    if (count > 1 && (told == "notjpeg" || told == "overlong")) {
      std::string bytes = told == "notjpeg" ? std::string("GIF89a") : std::string("\xff\xd8\xff\xe0");
      bytes.resize(100, 'x');
      written = static_cast<int64_t>(bytes.size());
      if (told == "overlong")
        bytes.resize(bytes.size() + 8 * 1024 * 1024, 'y');
      if (write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return 0;
    }
    for (int i = 0; i < count; ++i)
      close(fds[i]);
    if (told == "silent") {
      pause();
      continue;
    }
    AnswerHead head;
    head.serial = told == "serial" ? request.serial + 1 : request.serial;
    head.outcome = 0;
    head.sides_width = request.fit_width;
    head.sides_height = request.fit_height;
    head.claimed_frames = 1;
    std::vector<FrameHead> frames(told == "frames" ? 2 : 1);
    for (FrameHead& frame : frames) {
      frame.width = request.fit_width + (told == "larger" ? 1 : 0);
      frame.height = request.fit_height;
      frame.opaque = 1;
    }
    if (told == "written")
      head.written = 100;
    if (written > 0) {
      // The picture written, as asked: no pixels.
      head.written = written;
      frames.clear();
    }
    head.frame_count = static_cast<int32_t>(frames.size());
    head.decoded_width = frames.empty() ? request.fit_width : frames.front().width;
    head.decoded_height = frames.empty() ? request.fit_height : frames.front().height;
    int64_t bytes = 0;
    for (const FrameHead& frame : frames)
      bytes += int64_t{frame.width} * frame.height * 4;
    const int pixels = frames.empty()      ? -1
                       : told == "tmpfile" ? TemporaryPixels(bytes)
                                           : Pixels(told == "short" ? bytes / 2 : bytes, told != "unsealed");
    std::vector<char> answer(sizeof(head) + frames.size() * sizeof(FrameHead));
    std::memcpy(answer.data(), &head, sizeof(head));
    std::memcpy(answer.data() + sizeof(head), frames.data(), frames.size() * sizeof(FrameHead));
    const int leads = told == "lead" ? 1 : told == "leadtwice" ? 2 : 0;
    for (int lead = 0; lead < leads; ++lead) {
      AnswerHead leading = head;
      leading.leads = 1;
      std::vector<char> packet = answer;
      std::memcpy(packet.data(), &leading, sizeof(leading));
      if (!picture_wire::SendPacket(channel, packet.data(), packet.size(), &pixels, 1))
        return 0;
    }
    if (!picture_wire::SendPacket(channel, answer.data(), answer.size(), &pixels, pixels >= 0 ? 1 : 0))
      return 0;
    if (told == "tmpfile") {
      // What the client reads now is no longer what was answered.
      const char changed[4] = {1, 2, 3, 4};
      pwrite(pixels, changed, sizeof(changed), 0);
    }
    if (pixels >= 0)
      close(pixels);
  }
}
