#include "utility/picture_decoder_process.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/logging.h"
#include "utility/child_environment.h"
#include "utility/process_seam.h"
#include "utility/sanitized_build.h"

namespace utility {

namespace {

constexpr char kProgramName[] = "vonmir_picture_decoder";

std::mutex settings_lock;
std::string program_for_testing;
PictureDecoderLimits limits_in_use;
// Set once a decoder could not enter its box: no other could either, so none is started.
std::atomic<bool> no_box{false};

std::string HowItEnded(int status) {
  if (WIFSIGNALED(status))
    return "signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status))
    return "status " + std::to_string(WEXITSTATUS(status));
  return "unknown";
}

// Under a sanitizer, a decoder that ended otherwise than by its channel's end or the client's kill reported what
// it found (an abort, the leak check's status): the client ends with it, so that the test that asked fails where
// its output shows the report.
void EndWithASanitizerReport(int status) {
  if (!kSanitizedBuild)
    return;
  const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  const bool ended =
      WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == picture_wire::kNoBoxStatus);
  if (!killed && !ended)
    LOG(FATAL) << "picture decoder ended under a sanitizer (" << HowItEnded(status) << ")";
}

// How often a request not yet taken by its decoder is looked at: a decoder's start takes a few hundred ms.
constexpr std::chrono::milliseconds kTakenLook{10};

// Whether the decoder has read what was sent on `channel`: nothing of it is left queued. When that cannot be told,
// taken.
bool RequestTaken(int channel) {
  int queued = 0;
  return ioctl(channel, SIOCOUTQ, &queued) != 0 || queued == 0;
}

// How long a decoder is given to end by itself once its channel is closed: its leak check at exit under a
// sanitizer takes a second or two.
constexpr std::chrono::milliseconds kOwnEnd{60000};

}  // namespace

PictureDecoderProcess::~PictureDecoderProcess() {
  End();
}

std::string PictureDecoderProcess::Program() {
  {
    std::lock_guard<std::mutex> hold(settings_lock);
    if (!program_for_testing.empty())
      return program_for_testing;
  }
  // Beside the executable: the launcher in an installation, a test program among the tests. Not the seam's:
  // a test's seam stands in for the shell's exits, not for where the client's programs are.
  const std::string executable = RealProcessSeam().ExecutablePath();
  const size_t slash = executable.rfind('/');
  return slash == std::string::npos ? std::string() : executable.substr(0, slash + 1) + kProgramName;
}

void PictureDecoderProcess::SetProgramForTesting(const std::string& program) {
  std::lock_guard<std::mutex> hold(settings_lock);
  program_for_testing = program;
  no_box = false;
}

PictureDecoderLimits PictureDecoderProcess::Limits() {
  std::lock_guard<std::mutex> hold(settings_lock);
  return limits_in_use;
}

void PictureDecoderProcess::SetLimitsForTesting(const PictureDecoderLimits& limits) {
  std::lock_guard<std::mutex> hold(settings_lock);
  limits_in_use = limits;
}

namespace {

// The fields of /proc/PID/stat after the command name, the state first; empty when they cannot be read.
std::string StatFields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return std::string();
  // The command name in brackets may hold blanks: the fields are counted from its closing bracket on.
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 > line.size())
    return std::string();
  return line.substr(name_end + 2);
}

// Stopped by a signal or held by a tracer: whatever it was doing, it does nothing until someone outside lets it.
bool StoppedFromOutside(pid_t pid) {
  const std::string fields = StatFields(pid);
  return !fields.empty() && (fields[0] == 'T' || fields[0] == 't');
}

}  // namespace

double PictureDecoderProcess::ProcessorSeconds(pid_t pid) {
  std::istringstream fields(StatFields(pid));
  std::string field;
  // utime and stime are the 14th and 15th fields; the state, the 3rd, is the first after the name.
  for (int i = 3; i < 14 && fields >> field; ++i) {
  }
  long long user = 0;
  long long system = 0;
  if (!(fields >> user >> system))
    return 0;
  return double(user + system) / sysconf(_SC_CLK_TCK);
}

pid_t PictureDecoderProcess::pid() {
  std::lock_guard<std::mutex> hold(state_lock_);
  return pid_;
}

bool PictureDecoderProcess::Closed() {
  std::lock_guard<std::mutex> hold(state_lock_);
  return closed_;
}

bool PictureDecoderProcess::Start() {
  const std::string program = Program();
  const PictureDecoderLimits limits = Limits();
  if (program.empty())
    return false;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    return false;
  const std::vector<std::string> argv = {program, "--memory-mb=" + std::to_string(limits.memory_mb),
                                         "--cpu-seconds=" + std::to_string(limits.cpu_seconds)};
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // The standard three lead nowhere, the channel comes as its own descriptor, and every other descriptor of the
  // client's, close-on-exec or not, stays behind.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Under a sanitizer its reports go where the client's own go: the log, a test's output.
  if (!kSanitizedBuild)
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], picture_wire::kChannelDescriptor);
  posix_spawn_file_actions_addclosefrom_np(&actions, picture_wire::kChannelDescriptor + 1);
  // Signals as a new program has them, whatever the asking thread blocks or the client ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t every;
  sigfillset(&every);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &every);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  ChildEnvironment environment;
  pid_t pid = -1;
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environment.envp());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (error != 0) {
    close(pair[0]);
    LOG(ERROR) << "picture decoder cannot start, errno=" << error;
    return false;
  }
  {
    // A Close while it started found no process to kill: the one started is not kept past it.
    std::lock_guard<std::mutex> hold(state_lock_);
    if (!closed_) {
      pid_ = pid;
      channel_ = pair[0];
      return true;
    }
  }
  close(pair[0]);
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return false;
}

std::string PictureDecoderProcess::Reap(How how) {
  pid_t pid;
  int channel;
  {
    std::lock_guard<std::mutex> hold(state_lock_);
    pid = pid_;
    channel = channel_;
    pid_ = -1;
    channel_ = -1;
  }
  if (pid > 0 && channel >= 0 && how == How::kByItsChannel) {
    // It reads its channel's end, returns and exits as a program does; a decoder still at its picture is killed.
    shutdown(channel, SHUT_RDWR);
    const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd done{exited, POLLIN, 0};
    if (exited >= 0) {
      while (poll(&done, 1, static_cast<int>(kOwnEnd.count())) < 0 && errno == EINTR) {
      }
      close(exited);
    }
  }
  if (channel >= 0)
    close(channel);
  reaped_status_ = 0;
  if (pid <= 0)
    return std::string();
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_status_ = status;
  EndWithASanitizerReport(status);
  return HowItEnded(status);
}

bool PictureDecoderProcess::FoundNoBox() {
  if (!WIFEXITED(reaped_status_) || WEXITSTATUS(reaped_status_) != picture_wire::kNoBoxStatus)
    return false;
  // Decoding unboxed would run outside code's choice of calls in a process of the user's: no picture is decoded,
  // and none is blamed for it.
  if (!no_box.exchange(true))
    LOG(ERROR) << "picture decoder cannot enter its box here (no system-call filter can be loaded): pictures from "
                  "outside are not decoded";
  return true;
}

bool PictureDecoderProcess::Spent() {
  const pid_t running = pid();
  return running > 0 && ProcessorSeconds(running) > Limits().cpu_seconds / 2.0;
}

void PictureDecoderProcess::StartAhead() {
  std::lock_guard<std::mutex> asking(ask_lock_);
  if (!Closed() && pid() < 0)
    Start();
}

void PictureDecoderProcess::Kill() {
  std::lock_guard<std::mutex> hold(state_lock_);
  if (pid_ > 0)
    kill(pid_, SIGKILL);
}

void PictureDecoderProcess::Close() {
  std::lock_guard<std::mutex> hold(state_lock_);
  closed_ = true;
  // Under a sanitizer the channel's end ends it, so that its leak check runs; a request under way sees the end.
  if (kSanitizedBuild && channel_ >= 0)
    shutdown(channel_, SHUT_RDWR);
  else if (pid_ > 0)
    kill(pid_, SIGKILL);
}

void PictureDecoderProcess::End() {
  Close();
  std::lock_guard<std::mutex> asking(ask_lock_);
  Reap(kSanitizedBuild ? How::kByItsChannel : How::kKilled);
}

void PictureDecoderProcess::Reopen() {
  std::lock_guard<std::mutex> hold(state_lock_);
  closed_ = false;
}

PictureDecoderProcess::Reply PictureDecoderProcess::Ask(const picture_wire::Request& asked, const int* fds,
                                                        int fd_count, std::vector<char>* answer, int* answer_fd,
                                                        const std::function<bool()>& when_slow,
                                                        const LeadArrived& on_lead) {
  *answer_fd = -1;
  answer->clear();
  std::lock_guard<std::mutex> asking(ask_lock_);
  if (Closed())
    return Reply::kEnded;
  if (no_box)
    return Reply::kNoBox;
  if (Spent())
    Reap();
  picture_wire::Request request = asked;
  request.serial = ++serial_;
  // A decoder that ended while it had nothing to do (at its processor time, or killed from outside) is no fault
  // of this picture: the request goes to a new one.
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (pid() < 0 && !Start())
      return Closed() ? Reply::kEnded : Reply::kNotStarted;
    sent = picture_wire::SendPacket(channel_, &request, sizeof(request), fds, fd_count);
    if (!sent) {
      Reap();
      if (FoundNoBox())
        return Reply::kNoBox;
    }
  }
  if (!sent)
    return Reply::kNotStarted;

  const auto deadline = std::chrono::steady_clock::now() + Limits().wall;
  // A picture is slow from when its decoder took the request: one started for it loads all it needs first, which
  // is the start's cost, not the picture's.
  bool taken = false;
  auto slow_at = deadline;
  // At most one leading answer, then the answer: no decoder holds the client longer by sending more.
  bool led = false;
  for (;;) {
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      if (when_slow && !taken) {
        taken = RequestTaken(channel_);
        slow_at = taken ? now + kSlowAnswer : now + kTakenLook;
      }
      if (when_slow && taken && now >= slow_at) {
        slow_at = deadline;
        if (!when_slow()) {
          // The process is busy with the request: only its end frees it for the next.
          Reap();
          return Closed() ? Reply::kEnded : Reply::kStopped;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          (when_slow ? std::min(deadline, slow_at) : deadline) - now);
      if (now >= deadline) {
        // One stopped from outside did not spend the time on the picture: it is answered as one killed from outside.
        const bool stopped = StoppedFromOutside(pid());
        const std::string ended = Reap();
        if (Closed())
          return Reply::kEnded;
        if (stopped) {
          LOG(WARNING) << "picture decoder stopped from outside at its time limit (" << ended << ")";
          return Reply::kDied;
        }
        LOG(WARNING) << "picture decoder killed at its time limit (" << ended << ")";
        return Reply::kTimedOut;
      }
      pollfd ready{channel_, POLLIN, 0};
      const int polled = poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 1)));
      if (polled > 0 || (polled < 0 && errno != EINTR))
        break;
    }
    answer->resize(picture_wire::kLargestAnswer);
    int fd = -1;
    int fd_got = 0;
    const ssize_t got = picture_wire::ReceivePacket(channel_, answer->data(), answer->size(), &fd, 1, &fd_got);
    picture_wire::AnswerHead head;
    if (got >= static_cast<ssize_t>(sizeof(head)))
      std::memcpy(&head, answer->data(), sizeof(head));
    const bool ours = got >= static_cast<ssize_t>(sizeof(head)) && head.magic == picture_wire::kMagic &&
                      head.serial == request.serial;
    const bool leads = ours && head.leads != 0;
    if (!ours || (leads && (head.leads != 1 || !on_lead || led))) {
      if (fd_got > 0)
        close(fd);
      answer->clear();
      const std::string ended = Reap();
      if (Closed())
        return Reply::kEnded;
      if (FoundNoBox())
        return Reply::kNoBox;
      LOG(WARNING) << "picture decoder ended while decoding (" << (got > 0 ? "a broken answer" : ended) << ")";
      return Reply::kDied;
    }
    answer->resize(static_cast<size_t>(got));
    if (leads) {
      led = true;
      const picture_wire::Descriptor lead_fd(fd_got > 0 ? fd : -1);
      on_lead(*answer, lead_fd.get());
      answer->clear();
      continue;
    }
    *answer_fd = fd_got > 0 ? fd : -1;
    return Reply::kAnswered;
  }
}

}  // namespace utility
