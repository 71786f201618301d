#ifndef BASE_STRINGS_STRING_UTIL_H_
#define BASE_STRINGS_STRING_UTIL_H_

#include <string>

#include "base/strings/string_view_alias.h"

namespace base {

enum class CompareCase {
  SENSITIVE,
  INSENSITIVE_ASCII,
};

enum TrimPositions {
  TRIM_NONE = 0,
  TRIM_LEADING = 1 << 0,
  TRIM_TRAILING = 1 << 1,
  TRIM_ALL = TRIM_LEADING | TRIM_TRAILING,
};

extern const char kWhitespaceASCII[];

bool StartsWith(StringPiece str, StringPiece search_for, CompareCase case_sensitivity);
bool EndsWith(StringPiece str, StringPiece search_for, CompareCase case_sensitivity);

// Only A-Z / a-z change; every other byte (UTF-8 included) is kept.
std::string ToLowerASCII(StringPiece str);
std::string ToUpperASCII(StringPiece str);

// Replaces every non-overlapping occurrence of find_this at or after start_offset, left to right.
void ReplaceSubstringsAfterOffset(std::string* str, size_t start_offset, StringPiece find_this,
                                  StringPiece replace_with);

StringPiece TrimWhitespaceASCII(StringPiece input, TrimPositions positions);

}  // namespace base

#endif  // BASE_STRINGS_STRING_UTIL_H_
