#ifndef UTILITY_SINGLETON_H_
#define UTILITY_SINGLETON_H_

#include <atomic>
#include <memory>
#include <mutex>

namespace utility {

// The one object of T per process, in static storage. Every compilation unit that calls Instance()
// also carries `create_object_`, whose initialiser calls Instance(): so each singleton in use is
// built while the library's static initialisers run, before RunMain, and destroyed at exit in the
// reverse order of construction. Constructors must therefore need nothing that start-up sets up
// later; that belongs in the class's own initialisation method.
template <typename T>
class Singleton {
 public:
  using ObjectType = T;

  // The function-local static lets one thread construct while concurrent first callers wait; a
  // constructor that throws leaves the object unbuilt for the next call to try again.
  static ObjectType& Instance() {
    static ObjectType obj;
    create_object_.DoNothing();
    return obj;
  }

 private:
  struct ObjectCreator {
    ObjectCreator() { Singleton<T>::Instance(); }
    void DoNothing() const {}
  };
  static ObjectCreator create_object_;
};

template <typename T>
typename Singleton<T>::ObjectCreator Singleton<T>::create_object_;

// The one object of T per process on the heap, made on first use with std::make_shared (so a T
// deriving from std::enable_shared_from_this can hand out pointers to itself). Lives until exit.
template <typename T>
class SingletonPtr {
 public:
  // Callers use the object through the returned reference without copying the pointer.
  // A lock rather than std::call_once: a constructor that throws must leave the next call free to retry, and
  // call_once over pthread_once hangs that next call where unwinding through it is not supported.
  static std::shared_ptr<T>& Instance() {
    if (!created_.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!m_pInstance) {
        m_pInstance = std::make_shared<T>();
        created_.store(true, std::memory_order_release);
      }
    }
    return m_pInstance;
  }

 private:
  static std::shared_ptr<T> m_pInstance;
  static std::mutex mutex_;
  static std::atomic<bool> created_;
};

template <typename T>
std::shared_ptr<T> SingletonPtr<T>::m_pInstance;

template <typename T>
std::mutex SingletonPtr<T>::mutex_;

template <typename T>
std::atomic<bool> SingletonPtr<T>::created_{false};

}  // namespace utility

#endif  // UTILITY_SINGLETON_H_
