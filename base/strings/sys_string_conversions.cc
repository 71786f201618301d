#include "base/strings/sys_string_conversions.h"

#include "base/strings/utf_string_conversions.h"

namespace base {

std::wstring SysUTF8ToWide(StringPiece utf8) {
  return UTF8ToWide(utf8);
}

std::string SysWideToUTF8(std::wstring_view wide) {
  return WideToUTF8(wide);
}

}  // namespace base
