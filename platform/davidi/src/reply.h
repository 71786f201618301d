#ifndef DAVIDI_SRC_REPLY_H_
#define DAVIDI_SRC_REPLY_H_

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "davidi/ovx_error.h"

namespace ostrel {
namespace yorb {
namespace impl {

// While a manager's task runs on its thread: stores what the task changed so far, so that nothing answered is
// lost to a kill right after the answer. An answer of success whose changes cannot be stored (a full disk)
// becomes a failure.
class AnswerGate {
 public:
  explicit AnswerGate(std::function<bool(OVXError*)> store) : store_(std::move(store)), outer_(current_) {
    current_ = this;
  }
  ~AnswerGate() { current_ = outer_; }
  AnswerGate(const AnswerGate&) = delete;
  AnswerGate& operator=(const AnswerGate&) = delete;

  // True when there is nothing to store or it was stored.
  static bool StoreBeforeAnswer(OVXError* error) {
    AnswerGate* gate = current_;
    if (!gate)
      return true;
    // The answer's own code may call back into the engine: its tasks run later, under gates of their own.
    current_ = nullptr;
    const bool stored = gate->store_(error);
    current_ = gate;
    return stored;
  }

 private:
  std::function<bool(OVXError*)> store_;
  AnswerGate* outer_;
  static inline thread_local AnswerGate* current_ = nullptr;
};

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
    OVXError error;
    if (!AnswerGate::StoreBeforeAnswer(&error)) {
      if (state_->fail)
        state_->fail(error);
      return;
    }
    if (state_->ok)
      state_->ok(args...);
  }
  void Fail(const OVXError& error) const {
    if (!state_ || state_->done.exchange(true))
      return;
    OVXError ignored;
    AnswerGate::StoreBeforeAnswer(&ignored);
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
