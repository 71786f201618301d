// For the screenshot tool's tests: a wait that also runs the runtime's UI tasks, by which a picture composed and
// written off the UI thread comes back (PostToUi).
#ifndef VONMIR_UI_UI_SCREENSHOT_TESTS_SCREENSHOT_TEST_SUPPORT_H_
#define VONMIR_UI_UI_SCREENSHOT_TESTS_SCREENSHOT_TEST_SUPPORT_H_

#include <functional>

#include "include/cef_app.h"
#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {

// As ui_testing::WaitFor, the runtime's UI queue turned with Qt's.
inline bool WaitWithPosts(const std::function<bool()>& done) {
  return ui_testing::WaitFor([&done] {
    CefDoMessageLoopWork();
    return done();
  });
}

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SCREENSHOT_TESTS_SCREENSHOT_TEST_SUPPORT_H_
