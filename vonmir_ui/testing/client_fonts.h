// For widget tests that read more of the source tree's resources than the client's fonts (which App() loads): the
// application, with the resources folder the source tree's.
#ifndef VONMIR_UI_TESTING_CLIENT_FONTS_H_
#define VONMIR_UI_TESTING_CLIENT_FONTS_H_

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "vonmir_ui/testing/ui_test_app.h"

namespace ui_testing {

// Makes the application first; names the resources folder on the first call only. Needs VONMIR_SOURCE_DIR, which
// every test program gets.
inline void LoadFonts() {
  App();
  static const bool named = [] {
    biz::AppContext::Instance().set_app_resources_path(base::FilePath(VONMIR_SOURCE_DIR).Append("resources"));
    return true;
  }();
  (void)named;
}

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_CLIENT_FONTS_H_
