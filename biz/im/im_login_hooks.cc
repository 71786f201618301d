/*
 * Keeps one process-wide set of hooks behind a mutex: setting swaps the whole set and reading
 * copies it, so copies already taken keep the earlier functions.
 */
#include "biz/im/im_login_hooks.h"

#include <mutex>

namespace biz {

namespace {

std::mutex& HooksLock() {
  static std::mutex lock;
  return lock;
}

ImLoginHooks& Hooks() {
  static ImLoginHooks* hooks = new ImLoginHooks();
  return *hooks;
}

}  // namespace

void SetImLoginHooks(const ImLoginHooks& hooks) {
  std::lock_guard<std::mutex> lock(HooksLock());
  Hooks() = hooks;
}

ImLoginHooks GetImLoginHooks() {
  std::lock_guard<std::mutex> lock(HooksLock());
  return Hooks();
}

}  // namespace biz
