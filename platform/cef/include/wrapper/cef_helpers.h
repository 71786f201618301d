// Thread checks of the runtime's wrapper: a method that must run on one thread says so at its first line,
//   void Store::Save(const Record& record) {
//     CEF_REQUIRE_FILE_BACKGROUND_THREAD();
//     ...
#ifndef CEF_INCLUDE_WRAPPER_CEF_HELPERS_H_
#define CEF_INCLUDE_WRAPPER_CEF_HELPERS_H_

#include <cstdio>
#include <cstdlib>

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

// Checks run where assertions do (no NDEBUG) and where CEF_THREAD_CHECKS_ALWAYS_ON is defined: the build
// defines it for RelWithDebInfo, the build the tests run in, so that a method called on the wrong thread
// fails there. Switched off, the condition still compiles but is not evaluated.
#if !defined(NDEBUG) || defined(CEF_THREAD_CHECKS_ALWAYS_ON)
#define CEF_THREAD_CHECKS_ON 1
#else
#define CEF_THREAD_CHECKS_ON 0
#endif

namespace cef_helpers_internal {

// Reported as a failed check is reported, then the process stops: continuing off-thread corrupts state.
[[noreturn]] inline void ThreadCheckFailed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "[FATAL:%s(%d)] Check failed: %s. \n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace cef_helpers_internal

#define CEF_REQUIRE_THREAD_INTERNAL(thread_id)          \
  ((!CEF_THREAD_CHECKS_ON || CefCurrentlyOn(thread_id)) \
       ? (void)0                                        \
       : ::cef_helpers_internal::ThreadCheckFailed(__FILE__, __LINE__, "CefCurrentlyOn(" #thread_id ")"))

#define CEF_REQUIRE_UI_THREAD() CEF_REQUIRE_THREAD_INTERNAL(TID_UI)
#define CEF_REQUIRE_IO_THREAD() CEF_REQUIRE_THREAD_INTERNAL(TID_IO)
#define CEF_REQUIRE_FILE_BACKGROUND_THREAD() CEF_REQUIRE_THREAD_INTERNAL(TID_FILE_BACKGROUND)
#define CEF_REQUIRE_RENDERER_THREAD() CEF_REQUIRE_THREAD_INTERNAL(TID_RENDERER)
// The old name of the file-background check, as TID_FILE is of the thread.
#define CEF_REQUIRE_FILE_THREAD() CEF_REQUIRE_FILE_BACKGROUND_THREAD()

// Deletion traits that delete a reference-counted object on one thread, whichever thread released it last:
//   class Window : public cef_base::RefCountedThreadSafe<Window, CefDeleteOnUIThread> { ... };
// The deletion is posted when the release happens elsewhere; after shutdown the object is left undeleted.
template <CefThreadId thread>
struct CefDeleteOnThread {
  template <typename T>
  static void Destruct(const T* x) {
    if (CefCurrentlyOn(thread))
      delete x;
    else
      CefPostTask(thread, cef_base::Closure([x] { delete x; }));
  }
};

struct CefDeleteOnUIThread : public CefDeleteOnThread<TID_UI> {};
struct CefDeleteOnIOThread : public CefDeleteOnThread<TID_IO> {};
struct CefDeleteOnFileThread : public CefDeleteOnThread<TID_FILE_BACKGROUND> {};

#endif  // CEF_INCLUDE_WRAPPER_CEF_HELPERS_H_
