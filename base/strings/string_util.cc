#include "base/strings/string_util.h"

namespace base {
namespace {

char ToLowerASCIIChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

char ToUpperASCIIChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}

bool EqualsCaseInsensitiveASCII(StringPiece a, StringPiece b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerASCIIChar(a[i]) != ToLowerASCIIChar(b[i]))
      return false;
  }
  return true;
}

bool EqualsWithCase(StringPiece a, StringPiece b, CompareCase case_sensitivity) {
  return case_sensitivity == CompareCase::SENSITIVE ? a == b : EqualsCaseInsensitiveASCII(a, b);
}

}  // namespace

const char kWhitespaceASCII[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0};

bool StartsWith(StringPiece str, StringPiece search_for, CompareCase case_sensitivity) {
  return search_for.size() <= str.size() &&
         EqualsWithCase(str.substr(0, search_for.size()), search_for, case_sensitivity);
}

bool EndsWith(StringPiece str, StringPiece search_for, CompareCase case_sensitivity) {
  return search_for.size() <= str.size() &&
         EqualsWithCase(str.substr(str.size() - search_for.size()), search_for, case_sensitivity);
}

std::string ToLowerASCII(StringPiece str) {
  std::string result(str);
  for (char& c : result)
    c = ToLowerASCIIChar(c);
  return result;
}

std::string ToUpperASCII(StringPiece str) {
  std::string result(str);
  for (char& c : result)
    c = ToUpperASCIIChar(c);
  return result;
}

void ReplaceSubstringsAfterOffset(std::string* str, size_t start_offset, StringPiece find_this,
                                  StringPiece replace_with) {
  if (find_this.empty() || start_offset > str->size())
    return;
  std::string result(*str, 0, start_offset);
  size_t pos = start_offset;
  for (size_t found; (found = str->find(find_this.data(), pos, find_this.size())) != std::string::npos;
       pos = found + find_this.size()) {
    result.append(*str, pos, found - pos);
    result.append(replace_with.data(), replace_with.size());
  }
  result.append(*str, pos, std::string::npos);
  str->swap(result);
}

StringPiece TrimWhitespaceASCII(StringPiece input, TrimPositions positions) {
  size_t begin = (positions & TRIM_LEADING) ? input.find_first_not_of(kWhitespaceASCII) : 0;
  if (begin == StringPiece::npos)
    return StringPiece();
  size_t end = (positions & TRIM_TRAILING) ? input.find_last_not_of(kWhitespaceASCII) + 1 : input.size();
  return input.substr(begin, end - begin);
}

}  // namespace base
