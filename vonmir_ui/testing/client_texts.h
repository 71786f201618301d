// For tests of screens and view-models: the shipped localisation table from the source tree, loaded once, so
// that a screen's texts are the ones users read.
#ifndef VONMIR_UI_TESTING_CLIENT_TEXTS_H_
#define VONMIR_UI_TESTING_CLIENT_TEXTS_H_

#include <string>

#include "base/files/file_path.h"
#include "biz/biz_others/i18n_manager.h"

namespace ui_testing {

// Needs VONMIR_SOURCE_DIR, which every test program gets. False when the table does not load.
inline bool LoadShippedTexts() {
  static const bool loaded = biz::I18NManager::Instance().Initialize(
      base::FilePath(std::string(VONMIR_SOURCE_DIR) + "/resources/i18n"), "zh_CN");
  return loaded;
}

}  // namespace ui_testing

#endif  // VONMIR_UI_TESTING_CLIENT_TEXTS_H_
