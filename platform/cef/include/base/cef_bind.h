// Binds a function (or a method with its object pointer first) to all its arguments, giving a Closure.
// Arguments are copied into the closure; a method's object may be held by a CefRefPtr to keep it alive.
#ifndef CEF_INCLUDE_BASE_CEF_BIND_H_
#define CEF_INCLUDE_BASE_CEF_BIND_H_

#include <functional>
#include <tuple>
#include <utility>

#include "include/base/cef_callback.h"

namespace cef_base {

template <typename Functor, typename... BoundArgs>
Closure Bind(Functor&& functor, BoundArgs&&... args) {
  return Closure(
      [functor = std::forward<Functor>(functor), bound = std::make_tuple(std::forward<BoundArgs>(args)...)]() mutable {
        std::apply([&functor](auto&... unpacked) { std::invoke(functor, unpacked...); }, bound);
      });
}

}  // namespace cef_base

#endif  // CEF_INCLUDE_BASE_CEF_BIND_H_
