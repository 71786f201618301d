// The one way text from outside becomes a RapidJSON document. The parse is iterative and nesting is capped,
// so that a reply of a few hundred kilobytes of "[" cannot exhaust the stack, here or in any later recursive
// walk of the document (writers, copies, comparisons).
#ifndef UTILITY_JSON_PARSE_H_
#define UTILITY_JSON_PARSE_H_

#include <string>

#include "rapidjson/document.h"

namespace utility {

// Deepest nesting of objects and arrays accepted; the same cap as the base layer's reader.
constexpr int kMaxJsonDepth = 200;

enum class JsonParseResult {
  kOk,
  kNotJson,  // not one JSON document
  kTooDeep,  // objects and arrays nested deeper than kMaxJsonDepth
};

// Parses all of `text` with RapidJSON's default grammar into `document`. On any result but kOk the document
// is null.
JsonParseResult ParseJson(const std::string& text, rapidjson::Document& document);

// A fixed English description of `result`, for logs and internal reasons.
const char* JsonParseResultText(JsonParseResult result);

}  // namespace utility

#endif  // UTILITY_JSON_PARSE_H_
