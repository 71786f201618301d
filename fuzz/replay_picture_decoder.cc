// A decoder that says what its picture tells it to, for fuzz_decoder_answer: the client's side of the channel then
// reads any answer a decoder taken over by its picture could give. Each request's picture is
//   a byte of flags: bit 0 keeps the answer's magic and serial as given (else they are made right); bit 1 sends a
//     memory file of pixels, bit 2 seals it; bit 3 sends a second descriptor beside it; bit 4 sends a leading answer
//     before the answer, each with its own memory file;
//   the memory file's size, 3 bytes little-endian (at most 16 MiB of zeros);
//   with bit 4, the leading answer's size, 2 bytes little-endian, and its bytes;
//   the answer packet's bytes.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "utility/picture_decoder_wire.h"

namespace {

// Sends one answer as the flags say; false when the channel is gone.
bool Send(unsigned flags, off_t pixels_size, uint32_t serial, std::vector<char>* answer) {
  if (!(flags & 1) && answer->size() >= 2 * sizeof(uint32_t)) {
    std::memcpy(answer->data(), &picture_wire::kMagic, sizeof(uint32_t));
    std::memcpy(answer->data() + sizeof(uint32_t), &serial, sizeof(uint32_t));
  }
  int sent[2] = {-1, -1};
  int sent_count = 0;
  if (flags & 2) {
    const int pixels = memfd_create("replay", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (pixels < 0 || ftruncate(pixels, pixels_size) != 0)
      _exit(1);
    if (flags & 4)
      fcntl(pixels, F_ADD_SEALS, picture_wire::kRequiredSeals);
    sent[sent_count++] = pixels;
  }
  if (flags & 8)
    sent[sent_count++] = memfd_create("replay-more", MFD_CLOEXEC);
  const bool answered =
      picture_wire::SendPacket(picture_wire::kChannelDescriptor, answer->data(), answer->size(), sent, sent_count);
  for (int i = 0; i < sent_count; ++i)
    close(sent[i]);
  return answered;
}

}  // namespace

int main() {
  const int channel = picture_wire::kChannelDescriptor;
  for (;;) {
    picture_wire::Request request;
    int fds[2] = {-1, -1};
    int count = 0;
    if (picture_wire::ReceivePacket(channel, &request, sizeof(request), fds, 2, &count) != sizeof(request) || count < 1)
      return 0;
    std::vector<char> told(6 + 2 * picture_wire::kLargestAnswer + 64);
    const ssize_t got = pread(fds[0], told.data(), told.size(), 0);
    for (int i = 0; i < count; ++i)
      close(fds[i]);
    if (got < 4)
      return 0;
    const unsigned flags = static_cast<unsigned char>(told[0]);
    const off_t pixels_size = static_cast<unsigned char>(told[1]) | static_cast<unsigned char>(told[2]) << 8 |
                              static_cast<unsigned char>(told[3]) << 16;
    auto rest = told.begin() + 4;
    const auto end = told.begin() + got;
    std::vector<char> lead;
    if ((flags & 16) && end - rest >= 2) {
      const size_t lead_size = static_cast<unsigned char>(rest[0]) | static_cast<unsigned char>(rest[1]) << 8;
      rest += 2;
      const auto lead_end = rest + static_cast<std::ptrdiff_t>(std::min<size_t>(lead_size, end - rest));
      lead.assign(rest, lead_end);
      rest = lead_end;
      if (!Send(flags, pixels_size, request.serial, &lead))
        return 0;
    }
    std::vector<char> answer(rest, end);
    if (!Send(flags, pixels_size, request.serial, &answer))
      return 0;
  }
}
