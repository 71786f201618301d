// One picture decoder process of the client's (the program vonmir_picture_decoder, beside the client's executable)
// and the channel to it. Started at its first request, with the channel as its only descriptor besides
// /dev/null for the standard three (under a sanitizer, standard error is the client's: its reports show), and limits
// it sets itself before it reads a request: its address space and its processor time. Each request waits for its answer
// at most the wall-time limit; past it, or when the process dies, the process is killed and reaped, and the next
// request starts another. One that has used most of its processor time is ended before a request and another started,
// so that each request has the time the limit leaves it. Ask is called by one thread at a time (a lane's); Kill from
// any thread.
#ifndef UTILITY_PICTURE_DECODER_PROCESS_H_
#define UTILITY_PICTURE_DECODER_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "utility/picture_decoder_wire.h"

namespace utility {

// An answer that takes longer than this is slow: far above an ordinary picture's decode (a few milliseconds), below
// what a user notices waiting for an avatar.
constexpr std::chrono::milliseconds kSlowAnswer{500};

struct PictureDecoderLimits {
  // The address space: the reader's decodes stay under 300 MB, its libraries and every plugin it loads at its
  // start take about 130 MB of mappings, most of them never resident.
  int memory_mb = 512;
  // A decoder's processor time in all: one past half of it is ended between requests, so that a request has at
  // least the other half.
  int cpu_seconds = 120;
  // A request's wait for its answer: far above a large picture's decode on a loaded machine (a second or two).
  std::chrono::milliseconds wall{15000};
};

class PictureDecoderProcess {
 public:
  enum class Reply {
    kAnswered,
    kDied,        // the process ended or closed the channel while it held the request, or was stopped from outside
                  // at the time limit
    kTimedOut,    // killed at the wall-time limit
    kNotStarted,  // no process could be started (no program, no resources)
    kEnded,       // the decoders are being ended (End): nothing is asked, or what was under way is dropped
    kStopped,     // the caller stopped waiting when it was slow: the process was killed and reaped
    kNoBox,       // decoders cannot enter their box on this system: none is started again and nothing decoded
  };

  PictureDecoderProcess() = default;
  ~PictureDecoderProcess();
  PictureDecoderProcess(const PictureDecoderProcess&) = delete;
  PictureDecoderProcess& operator=(const PictureDecoderProcess&) = delete;

  // A leading answer's packet and the descriptor it brought (-1 for none; closed once the call returns).
  using LeadArrived = std::function<void(const std::vector<char>& lead, int lead_fd)>;

  // Sends `request` with `fds` and waits for the answer: its packet in `answer`, a descriptor it brought in
  // `answer_fd` (the caller's to close; -1 for none). `when_slow` is called once if the answer has not come within
  // kSlowAnswer of the process taking the request (not counting its start), while it is still waited for: false
  // stops the request (kStopped). With `on_lead`, one leading answer may come first: it is handed
  // to `on_lead` and the answer still waited for, within the same time limit. A leading answer not asked for, or a
  // second, is a broken answer (kDied).
  Reply Ask(const picture_wire::Request& request, const int* fds, int fd_count, std::vector<char>* answer,
            int* answer_fd, const std::function<bool()>& when_slow = nullptr, const LeadArrived& on_lead = nullptr);

  // Starts the process now when none runs and it is not closed, so that the first request does not wait for its
  // start and its loading of all it needs. Called as Ask is.
  void StartAhead();

  // Ends the process at once: a request under way gets kDied. Any thread.
  void Kill();
  // Kills the process (under a sanitizer, ends its channel); until Reopen, no request starts another, and one
  // under way gets kEnded. Any thread.
  void Close();
  // Closes, waits for a request under way to notice, then reaps the process: none is left. Under a sanitizer the
  // process ends by itself at its channel's end, so that its leak check runs, and one that reported ends the
  // client with it. Any thread but an asking one.
  void End();
  void Reopen();

  // The process's id, or -1 when none runs: for the tests.
  pid_t pid();
  // The processor time `pid` has used, in seconds; 0 when it cannot be read.
  static double ProcessorSeconds(pid_t pid);

  // Where the program is, and the limits it is started with: tests may point elsewhere. Any thread.
  static std::string Program();
  static void SetProgramForTesting(const std::string& program);
  static PictureDecoderLimits Limits();
  static void SetLimitsForTesting(const PictureDecoderLimits& limits);

 private:
  // With ask_lock_ held. False when none could be started, or when it was closed meanwhile (none is then left).
  bool Start();
  enum class How { kKilled, kByItsChannel };
  // With ask_lock_ held: ends the process (killed, or by its channel's end within a bound), waits for it and says
  // how it ended, for the log.
  std::string Reap(How how = How::kKilled);
  // Whether it has used most of its processor time.
  bool Spent();
  bool Closed();
  // With ask_lock_ held, after Reap: whether the process ended as it could not enter its box; says so once.
  bool FoundNoBox();

  // Held by the asking thread for a whole request.
  std::mutex ask_lock_;
  // Guards pid_, channel_ and closed_ against Kill and End.
  std::mutex state_lock_;
  pid_t pid_ = -1;
  int channel_ = -1;
  bool closed_ = false;
  uint32_t serial_ = 0;
  // How the last process reaped ended (waitpid's status).
  int reaped_status_ = 0;
};

}  // namespace utility

#endif  // UTILITY_PICTURE_DECODER_PROCESS_H_
