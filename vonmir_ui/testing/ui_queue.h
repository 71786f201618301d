// For widget tests whose answers come back from worker threads: the client turns the runtime's UI queue from its Qt
// loop, and so does this wait.
#ifndef VONMIR_UI_TESTING_UI_QUEUE_H_
#define VONMIR_UI_TESTING_UI_QUEUE_H_

#include <functional>

#include "include/cef_app.h"
#include "vonmir_ui/testing/ui_test_app.h"

namespace ui_testing {

// WaitFor, the runtime's UI queue turned as well.
inline bool WaitForUiQueue(const std::function<bool()>& done) {
  return WaitFor([&done] {
    CefDoMessageLoopWork();
    return done();
  });
}

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_UI_QUEUE_H_
