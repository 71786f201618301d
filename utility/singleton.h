#ifndef UTILITY_SINGLETON_H_
#define UTILITY_SINGLETON_H_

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
  static std::shared_ptr<T>& Instance() {
    std::call_once(once_, [] { m_pInstance = std::make_shared<T>(); });
    return m_pInstance;
  }

 private:
  static std::shared_ptr<T> m_pInstance;
  static std::once_flag once_;
};

template <typename T>
std::shared_ptr<T> SingletonPtr<T>::m_pInstance;

template <typename T>
std::once_flag SingletonPtr<T>::once_;

}  // namespace utility

#endif  // UTILITY_SINGLETON_H_
