// The tests' picture decoder that answers late where a test says so (stalled_pictures.h): a slow decode made slow by
// a stall the test controls, never by a picture that happens to be slow on one machine. It starts the real decoder
// (vonmir_picture_decoder, beside the program it runs) with its own arguments and passes every request and answer
// through. Started by the name of a link in a test's folder, it holds a request of a picture for which the test put
// "<key>.stall" there, the key the picture's bytes' (PictureKey), as that file says:
//   (empty)    the request, until the file is removed
//   "<ms>"     the request, that many milliseconds
//   "rest"     what follows the leading answer of an animation's first frame, until the file is removed
//   "pixels"   a request for its pixels, written or not (anything but its claim), until the file is removed
// and adds a line to "<key>.held" each time it starts holding one. It reads the client's first request only once the
// real decoder serves: its start is a decoder's start, not a picture's time.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "utility/picture_decoder_wire.h"

namespace {

using picture_wire::AnswerHead;
using picture_wire::Request;

constexpr int kClient = picture_wire::kChannelDescriptor;
constexpr int kLook = 2;  // ms between looks at a stall's file

pid_t decoder_pid = -1;

// The real decoder on a channel of its own, killed with this process.
int StartDecoder(char** argv) {
  const std::string self = [] {
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return std::string(path, length > 0 ? static_cast<size_t>(length) : 0);
  }();
  const std::string program = self.substr(0, self.rfind('/') + 1) + "vonmir_picture_decoder";
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    return -1;
  const pid_t parent = getpid();
  decoder_pid = fork();
  if (decoder_pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
      _exit(1);
    dup2(pair[1], kClient);
    argv[0] = const_cast<char*>(program.c_str());
    execv(program.c_str(), argv);
    _exit(127);
  }
  close(pair[1]);
  return decoder_pid > 0 ? pair[0] : -1;
}

// One packet from `from` to `to`, with its descriptors. False at either channel's end.
bool PassOn(int from, int to, AnswerHead* head = nullptr) {
  std::vector<char> packet(picture_wire::kLargestAnswer);
  int fds[2] = {-1, -1};
  int count = 0;
  const ssize_t got = picture_wire::ReceivePacket(from, packet.data(), packet.size(), fds, 2, &count);
  const bool passed = got > 0 && picture_wire::SendPacket(to, packet.data(), static_cast<size_t>(got), fds, count);
  if (head && got >= static_cast<ssize_t>(sizeof(*head)))
    std::memcpy(head, packet.data(), sizeof(*head));
  for (int i = 0; i < count; ++i)
    close(fds[i]);
  return passed;
}

// Waits until the decoder has answered a request of its own: it then serves.
bool DecoderServes(int decoder) {
  const int empty = memfd_create("probe", MFD_CLOEXEC);
  Request probe;
  probe.ask = static_cast<uint32_t>(picture_wire::Ask::kClaim);
  probe.fit_width = 1;
  probe.fit_height = 1;
  const bool sent = empty >= 0 && picture_wire::SendPacket(decoder, &probe, sizeof(probe), &empty, 1);
  close(empty);
  std::vector<char> answer(picture_wire::kLargestAnswer);
  int fd = -1;
  int count = 0;
  const bool answered = sent && picture_wire::ReceivePacket(decoder, answer.data(), answer.size(), &fd, 1, &count) > 0;
  if (count > 0)
    close(fd);
  return answered;
}

// The picture's bytes hashed (64-bit FNV-1a), as stalled_pictures.h keys them; empty when they cannot be read.
std::string PictureKey(int fd) {
  uint64_t hash = 14695981039346656037ull;
  char block[65536];
  off_t at = 0;
  for (;;) {
    const ssize_t got = pread(fd, block, sizeof(block), at);
    if (got < 0)
      return std::string();
    if (got == 0)
      break;
    for (ssize_t i = 0; i < got; ++i)
      hash = (hash ^ static_cast<unsigned char>(block[i])) * 1099511628211ull;
    at += got;
  }
  char key[17];
  std::snprintf(key, sizeof(key), "%016llx", static_cast<unsigned long long>(hash));
  return key;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Holds while `stall` exists; false when the client's channel ended meanwhile.
bool HoldWhile(const std::string& stall, int ms = -1) {
  for (int waited = 0; ms < 0 ? Exists(stall) : waited < ms; waited += kLook) {
    pollfd client{kClient, POLLIN | POLLRDHUP, 0};
    if (poll(&client, 1, kLook) > 0)
      return false;
  }
  return true;
}

void NoteHeld(const std::string& stall) {
  std::ofstream(stall.substr(0, stall.size() - std::strlen(".stall")) + ".held", std::ios::app) << "held\n";
}

// Passes the decoder's answer to the client, holding what follows a leading answer while `rest_stall` exists.
// False at either channel's end.
bool Answered(int decoder, const std::string& rest_stall) {
  for (;;) {
    pollfd both[2] = {{decoder, POLLIN, 0}, {kClient, POLLIN | POLLRDHUP, 0}};
    while (poll(both, 2, -1) < 0) {
    }
    if (!(both[0].revents & POLLIN))
      return false;
    AnswerHead head;
    head.magic = 0;
    if (!PassOn(decoder, kClient, &head) || head.magic != picture_wire::kMagic)
      return false;
    if (head.leads == 0)
      return true;
    if (!rest_stall.empty()) {
      NoteHeld(rest_stall);
      if (!HoldWhile(rest_stall))
        return false;
    }
  }
}

}  // namespace

int main(int, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::string called = argv[0];
  const std::string stalls = called.substr(0, called.rfind('/') + 1);
  const int decoder = StartDecoder(argv);
  if (decoder < 0 || !DecoderServes(decoder))
    return 1;
  for (;;) {
    Request request;
    int fds[2] = {-1, -1};
    int count = 0;
    if (picture_wire::ReceivePacket(kClient, &request, sizeof(request), fds, 2, &count) != sizeof(request) || count < 1)
      break;
    const std::string key = PictureKey(fds[0]);
    const std::string stall = stalls + key + ".stall";
    std::string how;
    bool stalled = !key.empty() && Exists(stall);
    if (stalled)
      std::getline(std::ifstream(stall), how);
    if (how == "pixels")
      stalled = stalled && request.ask != static_cast<uint32_t>(picture_wire::Ask::kClaim);
    if (stalled && how != "rest") {
      NoteHeld(stall);
      if (!HoldWhile(stall, how.empty() || how == "pixels" ? -1 : std::atoi(how.c_str())))
        break;
    }
    const bool sent = picture_wire::SendPacket(decoder, &request, sizeof(request), fds, count);
    for (int i = 0; i < count; ++i)
      close(fds[i]);
    if (!sent)
      break;
    if (!Answered(decoder, stalled && how == "rest" ? stall : std::string()))
      break;
  }
  close(decoder);
  kill(decoder_pid, SIGKILL);
  waitpid(decoder_pid, nullptr, 0);
  return 0;
}
