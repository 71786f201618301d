// For widget tests: the client's own fonts from the source tree's resources, registered once, so that glyph
// codes have ink.
#ifndef VONMIR_UI_TESTING_CLIENT_FONTS_H_
#define VONMIR_UI_TESTING_CLIENT_FONTS_H_

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/vonmir_application.h"

namespace ui_testing {

// Makes the application first. Needs VONMIR_SOURCE_DIR, which every test program gets.
inline void LoadFonts() {
  App();
  static bool loaded = false;
  if (loaded)
    return;
  biz::AppContext::Instance().set_app_resources_path(base::FilePath(VONMIR_SOURCE_DIR).Append("resources"));
  client_zell::VonmirApplication::Instance().InitFonts();
  loaded = true;
}

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_CLIENT_FONTS_H_
