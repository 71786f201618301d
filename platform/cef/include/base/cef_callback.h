// Copyable callbacks of the runtime's base types. Copies share one bound function; a default-constructed
// callback is null. Any function object of a matching signature, a lambda included, converts to one.
#ifndef CEF_INCLUDE_BASE_CEF_CALLBACK_H_
#define CEF_INCLUDE_BASE_CEF_CALLBACK_H_

#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace cef_base {

template <typename Signature>
class Callback;

template <typename R, typename... Args>
class Callback<R(Args...)> {
 public:
  Callback() = default;

  template <typename F, typename = std::enable_if_t<!std::is_same<std::decay_t<F>, Callback>::value &&
                                                    std::is_invocable_r<R, std::decay_t<F>&, Args...>::value>>
  Callback(F&& functor) : function_(std::make_shared<const std::function<R(Args...)>>(std::forward<F>(functor))) {}

  bool is_null() const { return !function_; }
  void Reset() { function_.reset(); }
  bool Equals(const Callback& other) const { return function_ == other.function_; }

  R Run(Args... args) const {
    if (!function_)
      std::abort();  // running a null callback is a programming error
    return (*function_)(std::forward<Args>(args)...);
  }

 private:
  std::shared_ptr<const std::function<R(Args...)>> function_;
};

typedef Callback<void()> Closure;

}  // namespace cef_base

#endif  // CEF_INCLUDE_BASE_CEF_CALLBACK_H_
