/*
 * Carries one packet at a time over a socket, together with the descriptors that travel beside its
 * bytes as SCM_RIGHTS control data. Sending refuses a bad descriptor count before anything leaves;
 * receiving collects what came, judges the packet as a whole, and hands descriptors over only if
 * it is sound. No state is kept between calls.
 */
#include "utility/picture_decoder_wire.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace picture_wire {

namespace {

constexpr int kMostFds = 2;

}  // namespace

bool SealedAgainstChange(int fd) {
  // F_GET_SEALS fails on a file that cannot be sealed: -1 holds every bit of the mask.
  const int seals = fcntl(fd, F_GET_SEALS);
  return seals >= 0 && (seals & kRequiredSeals) == kRequiredSeals;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0)
    close(fd_);
}

bool SendPacket(int socket, const void* bytes, size_t size, const int* fds, int fd_count) {
  if (fd_count < 0 || fd_count > kMostFds)
    return false;
  iovec part{const_cast<void*>(bytes), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostFds)] = {};
  if (fd_count > 0) {
    message.msg_control = control;
    // The length covers only the descriptors sent, not the whole buffer: on 64-bit Linux one takes
    // CMSG_SPACE 24, padding included, while cmsg_len below is 20.
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fd_count);
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * fd_count);
    std::memcpy(CMSG_DATA(header), fds, sizeof(int) * fd_count);
  }
  ssize_t sent;
  do {
    // MSG_NOSIGNAL turns a peer that has gone into an EPIPE error; otherwise SIGPIPE could end
    // this process.
    sent = sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(size);
}

ssize_t ReceivePacket(int socket, void* bytes, size_t capacity, int* fds, int most_fds, int* fd_count) {
  *fd_count = 0;
  iovec part{bytes, capacity};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // Room for more than allowed: a packet that brings more is told from one that brings what it may.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * (kMostFds + 1))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  ssize_t got;
  do {
    got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  int received[kMostFds + 1];
  int count = 0;
  bool broken = got < 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) {
      broken = true;
      continue;
    }
    // With two descriptors on 64-bit Linux, cmsg_len is 24 and the header 16, so 8 / 4 gives 2.
    const size_t carried = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < carried; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      if (count < kMostFds + 1)
        received[count++] = fd;
      else
        close(fd);
    }
  }
  if (count > most_fds)
    broken = true;
  // The kernel has already opened these descriptors here, so refusing the packet without closing
  // them would leak them.
  if (broken) {
    for (int i = 0; i < count; ++i)
      close(received[i]);
    return got == 0 ? 0 : -1;
  }
  // The caller's array needs room for most_fds entries, and the caller now owns those filled in.
  for (int i = 0; i < count; ++i)
    fds[i] = received[i];
  *fd_count = count;
  return got;
}

}  // namespace picture_wire
