#ifndef UTILITY_SRLZ_SRLZ_STRING_UTIL_H_
#define UTILITY_SRLZ_SRLZ_STRING_UTIL_H_

#include <string>

#include "base/strings/utf_string_conversions.h"

namespace srlz {
namespace internal {

// The JSON key of a member. A null name throws std::logic_error, as building any text from null does.
inline std::string StringNameConvert(const wchar_t* name) {
  return base::WideToUTF8(std::wstring(name));
}

template <class CharType>
struct StringConvert;

// Member texts are UTF-8 already.
template <>
struct StringConvert<char> {
  static std::string invoke(const std::string& text) { return text; }
};

template <>
struct StringConvert<wchar_t> {
  static std::string invoke(const std::wstring& text) { return base::WideToUTF8(text); }
};

}  // namespace internal
}  // namespace srlz

#endif  // UTILITY_SRLZ_SRLZ_STRING_UTIL_H_
