#include "base/strings/string_split.h"

#include "base/strings/string_util.h"

namespace base {

std::vector<std::string> SplitString(StringPiece input, StringPiece separators, WhitespaceHandling whitespace,
                                     SplitResult result_type) {
  std::vector<std::string> result;
  if (input.empty())
    return result;
  size_t start = 0;
  while (start != StringPiece::npos) {
    size_t end = input.find_first_of(separators, start);
    StringPiece piece = end == StringPiece::npos ? input.substr(start) : input.substr(start, end - start);
    start = end == StringPiece::npos ? StringPiece::npos : end + 1;
    if (whitespace == TRIM_WHITESPACE)
      piece = TrimWhitespaceASCII(piece, TRIM_ALL);
    if (result_type == SPLIT_WANT_ALL || !piece.empty())
      result.emplace_back(piece);
  }
  return result;
}

}  // namespace base
