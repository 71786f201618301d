// Callbacks that screens register under a token of their own (a view-model passes its address), called
// together when the event they wait for happens.
#ifndef BIZ_IM_IM_CALLBACK_REGISTRY_H_
#define BIZ_IM_IM_CALLBACK_REGISTRY_H_

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace biz {

template <typename Callback>
class IMCallbackRegistry {
 public:
  // The first registration of a token stays; a later one is dropped. False when it was dropped.
  bool Add(uint64_t token, Callback callback) {
    std::lock_guard<std::mutex> lock(lock_);
    return callbacks_.emplace(token, std::make_shared<const Callback>(std::move(callback))).second;
  }

  // Unknown tokens are ignored. Once this returns, the token's callback does not run again, even when a
  // dispatch is going on on another thread (this waits for the dispatches begun before it). A callback may
  // remove entries itself: the dispatch it runs in does not wait for itself.
  void Remove(uint64_t token) {
    std::unique_lock<std::mutex> lock(lock_);
    callbacks_.erase(token);
    const uint64_t last_begun = next_dispatch_ - 1;
    const std::thread::id self = std::this_thread::get_id();
    dispatch_ended_.wait(lock, [&] {
      for (const auto& running : running_) {
        if (running.first <= last_begun && running.second != self)
          return false;
      }
      return true;
    });
  }

  // Calls every non-empty callback with `args`, without holding the registry's lock, so that a callback may
  // take locks of its own or add and remove entries of this registry (its own too). An entry removed during
  // the walk is not called afterwards; one added during the walk waits for the next dispatch.
  template <typename... Args>
  void Dispatch(const Args&... args) {
    std::vector<std::pair<uint64_t, std::shared_ptr<const Callback>>> snapshot;
    uint64_t id = 0;
    {
      std::lock_guard<std::mutex> lock(lock_);
      id = next_dispatch_++;
      running_.emplace(id, std::this_thread::get_id());
      snapshot.assign(callbacks_.begin(), callbacks_.end());
    }
    for (const auto& entry : snapshot) {
      if (!*entry.second || !Current(entry.first, entry.second))
        continue;
      (*entry.second)(args...);
    }
    {
      std::lock_guard<std::mutex> lock(lock_);
      running_.erase(id);
    }
    dispatch_ended_.notify_all();
  }

  bool Contains(uint64_t token) {
    std::lock_guard<std::mutex> lock(lock_);
    return callbacks_.count(token) != 0;
  }

 private:
  // Still registered, and not replaced by a later registration of the same token.
  bool Current(uint64_t token, const std::shared_ptr<const Callback>& callback) {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = callbacks_.find(token);
    return it != callbacks_.end() && it->second == callback;
  }

  // Guards the entries and the running dispatches only; never held while a callback runs.
  std::mutex lock_;
  std::condition_variable dispatch_ended_;
  std::unordered_map<uint64_t, std::shared_ptr<const Callback>> callbacks_;
  // Dispatches under way, by the order they began in, with their threads.
  std::map<uint64_t, std::thread::id> running_;
  uint64_t next_dispatch_ = 1;
};

}  // namespace biz

#endif  // BIZ_IM_IM_CALLBACK_REGISTRY_H_
