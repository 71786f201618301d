// Callbacks that screens register under a token of their own (a view-model passes its address), called
// together when the event they wait for happens.
#ifndef BIZ_IM_IM_CALLBACK_REGISTRY_H_
#define BIZ_IM_IM_CALLBACK_REGISTRY_H_

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace biz {

template <typename Callback>
class IMCallbackRegistry {
 public:
  // The first registration of a token stays; a later one is dropped. False when it was dropped.
  bool Add(uint64_t token, Callback callback) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return callbacks_.emplace(token, std::move(callback)).second;
  }

  // Unknown tokens are ignored. Once this returns, the token's callback does not run again, even when a
  // dispatch is going on on another thread (this waits for it).
  void Remove(uint64_t token) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    callbacks_.erase(token);
  }

  // Calls every non-empty callback with `args`. The walk goes over a copy, so that a callback may add or
  // remove entries of this registry (its own too) without deadlocking; an entry removed during the walk is
  // not called afterwards, one added during the walk waits for the next dispatch.
  template <typename... Args>
  void Dispatch(const Args&... args) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    const std::unordered_map<uint64_t, Callback> snapshot = callbacks_;
    for (const auto& entry : snapshot) {
      if (!entry.second || callbacks_.count(entry.first) == 0)
        continue;
      entry.second(args...);
    }
  }

  bool Contains(uint64_t token) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return callbacks_.count(token) != 0;
  }

 private:
  // Held while the callbacks run: registration from other threads waits for the dispatch, and the
  // dispatching thread itself may re-enter.
  std::recursive_mutex lock_;
  std::unordered_map<uint64_t, Callback> callbacks_;
};

}  // namespace biz

#endif  // BIZ_IM_IM_CALLBACK_REGISTRY_H_
