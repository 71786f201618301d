// The UI application object of the browser process: it owns the application fonts and style and, with the
// client shell, starts and ends the UI. The font families it registered are read by the font getters of
// ui_base/base_view. UI thread only.
#ifndef VONMIR_UI_VONMIR_APPLICATION_H_
#define VONMIR_UI_VONMIR_APPLICATION_H_

#include <string>

#include "utility/singleton.h"

namespace client_zell {

class VonmirApplication : public utility::Singleton<VonmirApplication> {
 public:
  // Registers the six font files of the resources' "fonts" folder, keeps the family each registers (empty for a
  // file that cannot be opened) and makes the regular family the application font.
  void InitFonts();

  const std::string& family_icon_font() const { return family_icon_font_; }
  const std::string& family_pzicon_font() const { return family_pzicon_font_; }
  const std::string& family_kmrpicon_font() const { return family_kmrpicon_font_; }
  const std::string& family_newicon_font() const { return family_newicon_font_; }
  const std::string& family_regular_font() const { return family_regular_font_; }
  const std::string& family_publicicon_font() const { return family_public_icon_font_; }

 private:
  std::string family_icon_font_;
  std::string family_pzicon_font_;
  std::string family_kmrpicon_font_;
  std::string family_newicon_font_;
  std::string family_regular_font_;
  std::string family_public_icon_font_;
};

// The first family the font file at `path` (UTF-8) registers with the application font database, empty when
// it cannot be read or registers none. A path that gave a family is registered once; a failure is retried.
std::string LoadFontFamilyFromFiles(const std::string& path);

}  // namespace client_zell

#endif  // VONMIR_UI_VONMIR_APPLICATION_H_
