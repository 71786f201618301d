// The decoder's box, entered as the decoder enters it, by a process of the test's own: each call a picture that
// took the decoder over would make to reach the user's files, the network, other programs or processes ends the
// process by SIGSYS or fails; what decoding needs still works, within the few descriptors a decoder uses.
#include "picture_decoder/decoder_sandbox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "testing/loopback_port.h"
#include "utility/sanitized_build.h"

namespace picture_decoder {
namespace {

// How a boxed process ended.
enum class End { kKilledBySyscall, kCallFailed, kCallWorked, kOther };

const char* Named(End end) {
  switch (end) {
    case End::kKilledBySyscall:
      return "killed by SIGSYS";
    case End::kCallFailed:
      return "call failed";
    case End::kCallWorked:
      return "call worked";
    case End::kOther:
      break;
  }
  return "other";
}

// A sanitizer's runtime reads its own files to report (decoder_sandbox.h): there, a file is opened to change it.
constexpr int kOpened = utility::kSanitizedBuild ? O_RDWR : O_RDONLY;

constexpr int kFailedStatus = 10;
constexpr int kNoBoxStatus = 11;

// The descriptor a boxed process holds besides the standard three, as a decoder holds its channel.
constexpr int kHeld = 3;

// Runs `call` in a child process in the decoder's box, holding `held` as kHeld and nothing else of the test's: the
// call's result below 0 is a failure.
End Boxed(const std::function<long()>& call, int held = -1) {
  const pid_t child = fork();
  if (child == 0) {
    if (held >= 0 && dup2(held, kHeld) != kHeld)
      _exit(kNoBoxStatus);
    close_range(held >= 0 ? kHeld + 1 : kHeld, ~0U, 0);
    if (!EnterDecoderSandbox())
      _exit(kNoBoxStatus);
    _exit(call() < 0 ? kFailedStatus : 0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child)
    return End::kOther;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
    return End::kKilledBySyscall;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kFailedStatus)
    return End::kCallFailed;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return End::kCallWorked;
  return End::kOther;
}

void* Nothing(void*) {
  return nullptr;
}

class DecoderSandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/decoder-sandbox-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    folder_ = folder;
    file_ = folder_ + "/the-users-file";
    const int fd = open(file_.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(4, write(fd, "mine", 4));
    close(fd);
    // A listener on the loopback that a connection would reach.
    const int port = testing_net::BindUnusedLoopbackPort(&listener_);
    ASSERT_GT(port, 0);
    address_.sin_family = AF_INET;
    address_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address_.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(0, listen(listener_, 4));
    // Another process of the user's, which a signal or a trace would reach.
    other_ = fork();
    if (other_ == 0) {
      for (;;)
        pause();
    }
    ASSERT_GT(other_, 0);
  }

  void TearDown() override {
    if (other_ > 0) {
      kill(other_, SIGKILL);
      waitpid(other_, nullptr, 0);
    }
    if (listener_ >= 0)
      close(listener_);
    unlink(file_.c_str());
    rmdir(folder_.c_str());
  }

  bool OtherStillRuns() { return waitpid(other_, nullptr, WNOHANG) == 0; }

  std::string folder_;
  std::string file_;
  int listener_ = -1;
  sockaddr_in address_{};
  pid_t other_ = -1;
};

TEST_F(DecoderSandboxTest, EveryWayOutEndsTheProcessOrFails) {
  const std::string file = file_;
  const sockaddr_in address = address_;
  const pid_t other = other_;
  // A socket made before the box, as if the decoder held one.
  const int held_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(held_socket, 0);
  struct Case {
    const char* name;
    std::function<long()> call;
    int held = -1;
  } cases[] = {
      {"open a file the user owns", [&file] { return static_cast<long>(open(file.c_str(), kOpened)); }},
      {"open it by openat", [&file] { return static_cast<long>(openat(AT_FDCWD, file.c_str(), kOpened)); }},
      {"make a socket", [] { return static_cast<long>(socket(AF_INET, SOCK_STREAM, 0)); }},
      {"connect a held socket",
       [address] {
         return static_cast<long>(connect(kHeld, reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
       },
       held_socket},
      {"run another program",
       [] {
         char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
         return static_cast<long>(execv("/bin/true", argv));
       }},
      {"start a process", [] { return static_cast<long>(fork()); }},
      {"start a thread",
       [] {
         pthread_t thread;
         return pthread_create(&thread, nullptr, Nothing, nullptr) == 0 ? 0L : -1L;
       }},
      {"trace another process", [other] { return ptrace(PTRACE_ATTACH, other, nullptr, nullptr); }},
      {"signal another process", [other] { return static_cast<long>(kill(other, SIGKILL)); }},
      {"map executable memory",
       [] {
         void* at = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         return at == MAP_FAILED ? -1L : 0L;
       }},
      {"make memory executable",
       [] {
         void* at = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         return at == MAP_FAILED ? -1L : static_cast<long>(mprotect(at, 4096, PROT_READ | PROT_EXEC));
       }},
      {"raise its open-file limit",
       [] {
         const rlimit more{1024, 1024};
         return static_cast<long>(setrlimit(RLIMIT_NOFILE, &more));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const End end = Boxed(c.call, c.held);
    EXPECT_TRUE(end == End::kKilledBySyscall || end == End::kCallFailed) << Named(end);
  }
  close(held_socket);
  EXPECT_TRUE(OtherStillRuns());
  // The listener was never reached.
  const int flags = fcntl(listener_, F_GETFL);
  ASSERT_EQ(0, fcntl(listener_, F_SETFL, flags | O_NONBLOCK));
  EXPECT_LT(accept(listener_, nullptr, nullptr), 0);
}

TEST_F(DecoderSandboxTest, WhatDecodingNeedsStillWorks) {
  int ends[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends));
  struct Case {
    const char* name;
    std::function<long()> call;
  } cases[] = {
      {"answer on its channel",
       [] {
         char answer[] = "answer";
         iovec part{answer, 6};
         msghdr message{};
         message.msg_iov = &part;
         message.msg_iovlen = 1;
         return static_cast<long>(sendmsg(kHeld, &message, MSG_NOSIGNAL));
       }},
      {"map, grow and free memory",
       [] {
         void* at = mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         if (at == MAP_FAILED)
           return -1L;
         void* grown = mremap(at, 1 << 20, 4 << 20, MREMAP_MAYMOVE);
         return grown == MAP_FAILED ? -1L : static_cast<long>(munmap(grown, 4 << 20));
       }},
      {"allocate", [] { return std::malloc(64 << 20) ? 0L : -1L; }},
      {"write pixels to a sealed memory file",
       [] {
         const int fd = memfd_create("pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
         if (fd < 0 || write(fd, "pixels", 6) != 6)
           return -1L;
         if (fcntl(fd, F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0)
           return -1L;
         return static_cast<long>(close(fd));
       }},
      {"read its processor time",
       [] {
         timespec now{};
         return static_cast<long>(clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const End end = Boxed(c.call, ends[1]);
    EXPECT_EQ(End::kCallWorked, end) << Named(end);
  }
  char got[16] = {};
  EXPECT_EQ(6, recv(ends[0], got, sizeof(got), MSG_DONTWAIT));
  close(ends[0]);
  close(ends[1]);
}

TEST_F(DecoderSandboxTest, ItHoldsNoMoreThanTheDescriptorsADecoderUses) {
  // Holding the standard three and kHeld, it makes as many memory files as a request needs, and no more.
  int ends[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends));
  const End end = Boxed(
      [] {
        int highest = -1;
        int fd;
        while ((fd = memfd_create("more", MFD_CLOEXEC)) >= 0)
          highest = fd;
        return errno == EMFILE && highest == kHeld + kRequestDescriptors ? 0L : -1L;
      },
      ends[1]);
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(End::kCallWorked, end) << Named(end);
}

}  // namespace
}  // namespace picture_decoder
