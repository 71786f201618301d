// UTF-8 <-> wide (UTF-32 wchar_t) text. Invalid input is never dropped silently: each ill-formed UTF-8
// subsequence, each surrogate and each value above U+10FFFF becomes U+FFFD, and the bool forms return false.
#ifndef BASE_STRINGS_UTF_STRING_CONVERSIONS_H_
#define BASE_STRINGS_UTF_STRING_CONVERSIONS_H_

#include <string>

#include "base/strings/string_view_alias.h"

namespace base {

bool UTF8ToWide(const char* src, size_t src_len, std::wstring* output);
std::wstring UTF8ToWide(StringPiece utf8);
bool WideToUTF8(const wchar_t* src, size_t src_len, std::string* output);
std::string WideToUTF8(std::wstring_view wide);

}  // namespace base

#endif  // BASE_STRINGS_UTF_STRING_CONVERSIONS_H_
