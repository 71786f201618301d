// The system's multi-byte encoding is UTF-8 on Linux, so these are the UTF-8 conversions.
#ifndef BASE_STRINGS_SYS_STRING_CONVERSIONS_H_
#define BASE_STRINGS_SYS_STRING_CONVERSIONS_H_

#include <string>

#include "base/strings/string_view_alias.h"

namespace base {

std::wstring SysUTF8ToWide(StringPiece utf8);
std::string SysWideToUTF8(std::wstring_view wide);

}  // namespace base

#endif  // BASE_STRINGS_SYS_STRING_CONVERSIONS_H_
