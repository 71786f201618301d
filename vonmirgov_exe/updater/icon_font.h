// The updater's icon font: the glyphs of its two title buttons.
#ifndef VONMIRGOV_EXE_UPDATER_ICON_FONT_H_
#define VONMIRGOV_EXE_UPDATER_ICON_FONT_H_

#include <string>

#include <QChar>

namespace client_updater {

// The character of an HTML reference such as "&#xe6ef;" (hex digits in either case); QChar(0) when there is
// no "x" or no hexadecimal number after it.
QChar IconFontText(const std::string& text);

// Registers a font file with the application once and returns its family name; "" when it cannot be read.
std::string LoadFontFamilyFromFiles(const std::string& fontFileName);

}  // namespace client_updater

#endif  // VONMIRGOV_EXE_UPDATER_ICON_FONT_H_
