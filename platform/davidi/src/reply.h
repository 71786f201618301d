#ifndef DAVIDI_SRC_REPLY_H_
#define DAVIDI_SRC_REPLY_H_

#include <atomic>
#include <functional>
#include <memory>

#include "davidi/ovx_error.h"

namespace ostrel {
namespace yorb {
namespace impl {

// The two answers of one asynchronous call. Whichever is given first wins; later answers are dropped, so a
// caller hears back exactly once. Copies share the state.
template <typename... Args>
class Reply {
 public:
  Reply() = default;
  Reply(std::function<void(Args...)> ok, std::function<void(const OVXError&)> fail)
      : state_(std::make_shared<State>()) {
    state_->ok = std::move(ok);
    state_->fail = std::move(fail);
  }

  void Ok(Args... args) const {
    if (!state_ || state_->done.exchange(true))
      return;
    if (state_->ok)
      state_->ok(args...);
  }
  void Fail(const OVXError& error) const {
    if (!state_ || state_->done.exchange(true))
      return;
    if (state_->fail)
      state_->fail(error);
  }
  bool answered() const { return !state_ || state_->done.load(); }

 private:
  struct State {
    std::atomic<bool> done{false};
    std::function<void(Args...)> ok;
    std::function<void(const OVXError&)> fail;
  };
  std::shared_ptr<State> state_;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_REPLY_H_
