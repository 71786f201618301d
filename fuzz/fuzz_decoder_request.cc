// The picture decoder's side of its channel: any packet a client (or what took it over) could send, with none,
// one, two or three descriptors, served by the decoder's own loop on a real socket pair. Whatever comes in, the
// decoder either ends the channel or gives one answer per request that keeps to the channel's rules: the serial
// asked, frames within the fit, pixels in a sealed memory file exactly as long as the frames it tells.
//
// The input: a byte of flags (the descriptors sent, bits 0-1; the request's length, bits 2-6; bit 7 keeps the
// magic as given, else it is made right), the request's bytes, then the picture's.
#include <stdint.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "picture_decoder/decode_service.h"
#include "utility/picture_decoder_wire.h"

namespace {

using picture_wire::AnswerHead;
using picture_wire::FrameHead;
using picture_wire::Request;

int MemoryFile(const uint8_t* data, size_t size) {
  const int fd = memfd_create("fuzz-picture", MFD_CLOEXEC);
  if (fd < 0 || (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)))
    __builtin_trap();
  return fd;
}

void Check(bool holds) {
  if (!holds)
    __builtin_trap();
}

// The one answer to `request`, when the decoder gave one.
void CheckAnswer(const Request& request, const std::vector<char>& answer, int pixels) {
  AnswerHead head;
  Check(answer.size() >= sizeof(head));
  std::memcpy(&head, answer.data(), sizeof(head));
  Check(head.magic == picture_wire::kMagic && head.serial == request.serial);
  Check(head.outcome >= 0 && head.outcome <= static_cast<int32_t>(picture_wire::Outcome::kBroken));
  Check(head.frame_count >= 0 && head.frame_count <= picture_wire::kMostFrames);
  Check(answer.size() == sizeof(head) + static_cast<size_t>(head.frame_count) * sizeof(FrameHead));
  Check(head.decoded_width >= 0 && head.decoded_width <= std::max(request.fit_width, 0));
  Check(head.decoded_height >= 0 && head.decoded_height <= std::max(request.fit_height, 0));
  Check((pixels >= 0) == (head.frame_count > 0));
  int64_t total = 0;
  for (int32_t i = 0; i < head.frame_count; ++i) {
    FrameHead frame;
    std::memcpy(&frame, answer.data() + sizeof(head) + i * sizeof(frame), sizeof(frame));
    Check(frame.width >= 1 && frame.width <= request.fit_width && frame.height >= 1 &&
          frame.height <= request.fit_height && frame.delay_ms >= 0 && (frame.opaque == 0 || frame.opaque == 1));
    total += int64_t{frame.width} * frame.height * 4;
  }
  if (pixels >= 0) {
    struct stat info {};
    Check((fcntl(pixels, F_GET_SEALS) & picture_wire::kRequiredSeals) == picture_wire::kRequiredSeals);
    Check(fstat(pixels, &info) == 0 && info.st_size == total);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const int fd_count = data[0] & 3;
  const size_t request_size = std::min<size_t>((data[0] >> 2) & 31, size - 1);
  std::vector<char> packet(data + 1, data + 1 + request_size);
  if (!(data[0] & 0x80) && packet.size() >= sizeof(uint32_t))
    std::memcpy(packet.data(), &picture_wire::kMagic, sizeof(uint32_t));
  const uint8_t* picture = data + 1 + request_size;
  const size_t picture_size = size - 1 - request_size;

  int channel[2];
  Check(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) == 0);
  int fds[3] = {MemoryFile(picture, picture_size), MemoryFile(nullptr, 0), MemoryFile(nullptr, 0)};
  // Three descriptors are more than the sender allows: sent by hand, as a client taken over could.
  msghdr message{};
  iovec part{packet.data(), packet.size()};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(fds))] = {};
  if (fd_count > 0) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fd_count);
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * fd_count);
    std::memcpy(CMSG_DATA(header), fds, sizeof(int) * fd_count);
  }
  Check(sendmsg(channel[0], &message, MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size()));
  for (int fd : fds)
    close(fd);
  shutdown(channel[0], SHUT_WR);
  // The decoder serves until the channel ends: after the one request, at the shut-down side.
  picture_decoder::ServeDecodes(channel[1]);
  close(channel[1]);

  std::vector<char> answer(picture_wire::kLargestAnswer + 1);
  int pixels = -1;
  int pixel_count = 0;
  const ssize_t got = picture_wire::ReceivePacket(channel[0], answer.data(), answer.size(), &pixels, 1, &pixel_count);
  if (got > 0) {
    Request request;
    Check(packet.size() == sizeof(request) && fd_count >= 1);
    std::memcpy(&request, packet.data(), sizeof(request));
    answer.resize(static_cast<size_t>(got));
    CheckAnswer(request, answer, pixel_count > 0 ? pixels : -1);
    // One answer per request, then the channel's end.
    int more = -1;
    int more_count = 0;
    Check(picture_wire::ReceivePacket(channel[0], answer.data(), answer.size(), &more, 1, &more_count) == 0);
  }
  if (pixel_count > 0)
    close(pixels);
  close(channel[0]);
  return 0;
}
