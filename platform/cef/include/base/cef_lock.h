// The runtime wrapper's lock: a plain mutex with the names its callers use.
#ifndef CEF_INCLUDE_BASE_CEF_LOCK_H_
#define CEF_INCLUDE_BASE_CEF_LOCK_H_

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace cef_base {

class Lock {
 public:
  Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void Acquire() {
    mutex_.lock();
    owner_ = std::this_thread::get_id();
  }
  void Release() {
    owner_ = std::thread::id();
    mutex_.unlock();
  }
  bool Try() {
    if (!mutex_.try_lock())
      return false;
    owner_ = std::this_thread::get_id();
    return true;
  }
  // Stops the process when the calling thread does not hold the lock.
  void AssertAcquired() const {
    if (owner_.load() != std::this_thread::get_id())
      std::abort();
  }

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
};

class AutoLock {
 public:
  explicit AutoLock(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;
  ~AutoLock() { lock_.Release(); }

 private:
  Lock& lock_;
};

// Releases a held lock for a scope, taking it again at the end.
class AutoUnlock {
 public:
  explicit AutoUnlock(Lock& lock) : lock_(lock) { lock_.Release(); }
  AutoUnlock(const AutoUnlock&) = delete;
  AutoUnlock& operator=(const AutoUnlock&) = delete;
  ~AutoUnlock() { lock_.Acquire(); }

 private:
  Lock& lock_;
};

}  // namespace cef_base

#endif  // CEF_INCLUDE_BASE_CEF_LOCK_H_
