// The CLIPBOARD selection of an X server, read over a connection of its own: Qt's clipboard fetches a whole offer on
// the UI thread, however large, before anyone can look at its size. Here an offer is read in pieces (a property at a
// time, an incremental transfer chunk by chunk) and given up past a bound, the property deleted and the window it
// was written to destroyed; an owner that stops answering is given up after a wait. Used by one thread at a time
// (the paste worker's); Stop from any thread.
#ifndef VONMIR_UI_UI_X11_SELECTION_H_
#define VONMIR_UI_UI_X11_SELECTION_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <QByteArray>
#include <QStringList>

struct xcb_connection_t;

namespace client_zell {

class X11Selection {
 public:
  enum class Outcome {
    kRead,
    kEmpty,     // no owner, or the owner has nothing of the target
    kTooLarge,  // past the bound: given up
    kNoAnswer,  // the owner did not answer within kAnswerWaitMs, or the connection broke
    kNoServer,  // no X server to connect to
    kStopped,   // Stop was called
  };
  struct Fetched {
    Outcome outcome = Outcome::kEmpty;
    QByteArray bytes;
  };

  // Far above what an owner on a loaded machine takes for one step of an answer.
  static constexpr int kAnswerWaitMs = 10000;
  // A whole read, however its owner paces it: past it the read is given up as unanswered, so that an owner trickling
  // a byte at a time holds no paste, nor what was typed after it, for long. Far above a large offer's read.
  static constexpr int kWholeWaitMs = 60000;
  // Another bound for a whole read; 0 restores kWholeWaitMs.
  static void SetWholeWaitForTesting(int ms);

  // `display` as the DISPLAY variable names it; connects at the first read.
  explicit X11Selection(std::string display);
  ~X11Selection();
  X11Selection(const X11Selection&) = delete;
  X11Selection& operator=(const X11Selection&) = delete;

  // The targets the owner of CLIPBOARD offers, by name, at most a few hundred; kEmpty when none owns it.
  Outcome Targets(QStringList* targets);
  // The owner's bytes of `target`, at most `most` of them.
  Fetched Fetch(const QString& target, int64_t most);
  // A read under way gives up at its next wait. Any thread.
  void Stop();

 private:
  bool Connect();
  uint32_t Atom(const std::string& name);
  // Converts CLIPBOARD to `target` into a property of a new window of ours and reads it; the window goes after.
  Fetched Convert(uint32_t target, int64_t most);
  // The property written to `window` read whole, `most` bytes at most, and deleted; with `type` its type.
  Fetched ReadProperty(uint32_t window, int64_t most, uint32_t* type);
  // Waits for an event `wanted` takes (given each event's bytes): false at the wait's end, a Stop or a broken
  // connection.
  bool WaitFor(const std::function<bool(const void*)>& wanted, Outcome* why);

  const std::string display_;
  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  std::map<std::string, uint32_t> atoms_;
  std::atomic<bool> stopped_{false};
  // The end of the read under way.
  std::chrono::steady_clock::time_point whole_deadline_ = std::chrono::steady_clock::time_point::max();
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_X11_SELECTION_H_
