// Strict JSON (RFC 8259): no comments, no trailing commas, no NaN, and invalid UTF-8 is an error. Any value
// may stand at the top. Numbers without fraction or exponent that fit an int become integers; the rest
// become doubles. A repeated member name keeps its last value.
#ifndef BASE_JSON_JSON_READER_H_
#define BASE_JSON_JSON_READER_H_

#include <memory>

#include "base/strings/string_view_alias.h"

namespace base {

class Value;

enum JSONParserOptions {
  JSON_PARSE_RFC = 0,
};

class JSONReader {
 public:
  static const int kStackMaxDepth = 200;

  // Null when the text is not valid JSON or nests objects and arrays deeper than `max_depth`.
  static std::unique_ptr<Value> Read(StringPiece json, int options = JSON_PARSE_RFC, int max_depth = kStackMaxDepth);
};

}  // namespace base

#endif  // BASE_JSON_JSON_READER_H_
