#ifndef BIZ_IM_IM_MESSAGE_SEND_LINE_H_
#define BIZ_IM_IM_MESSAGE_SEND_LINE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace biz {

// The user's sends reach the engine in the order the user made them, also those that first wait for a fetch (the
// quoted message of a reply, a forward's message and target, the message to send again): each takes its place in
// line when it is made, and the engine calls leave the file-background thread in the order of the places.
class SendLine {
 public:
  static SendLine& Instance();

  // The next place in line.
  uint64_t Reserve();
  // Gives `place` its engine call (empty: nothing to send, the send ended before); that call and the ready ones
  // after it run on the file-background thread once every earlier place has been given. A place given again is
  // left as it was.
  void Fill(uint64_t place, std::function<void()> send);
  // A send that waits for nothing: behind those made before it that still wait.
  void Run(std::function<void()> send) { Fill(Reserve(), std::move(send)); }

 private:
  // File-background thread.
  void RunReady();

  std::mutex lock_;
  uint64_t next_ = 0;
  uint64_t front_ = 0;  // the first place whose call has not run
  std::map<uint64_t, std::function<void()>> given_;
};

// `fail`, giving up `place` first: the send it belongs to ends without an engine call.
template <typename Error>
std::function<void(const Error&)> LeavingLine(uint64_t place, std::function<void(const Error&)> fail) {
  return [place, fail](const Error& error) {
    SendLine::Instance().Fill(place, nullptr);
    if (fail)
      fail(error);
  };
}

}  // namespace biz

#endif  // BIZ_IM_IM_MESSAGE_SEND_LINE_H_
