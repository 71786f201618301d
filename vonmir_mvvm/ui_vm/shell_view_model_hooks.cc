/*
 * Keeps one process-wide set of hooks behind one lock and copies it in and out whole, so a reader
 * gets the old set or the new one, never a mix.
 */
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"

#include <mutex>

namespace client_zell {

namespace {

std::mutex& HooksLock() {
  static std::mutex lock;
  return lock;
}

ShellViewModelHooks& Hooks() {
  static ShellViewModelHooks* hooks = new ShellViewModelHooks();
  return *hooks;
}

}  // namespace

void SetShellViewModelHooks(const ShellViewModelHooks& hooks) {
  std::lock_guard<std::mutex> lock(HooksLock());
  Hooks() = hooks;
}

ShellViewModelHooks GetShellViewModelHooks() {
  std::lock_guard<std::mutex> lock(HooksLock());
  return Hooks();
}

}  // namespace client_zell
