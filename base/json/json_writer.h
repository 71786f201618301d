// Compact JSON: no spaces or line breaks, object members in ascending byte order of their names, list items
// in order. Non-ASCII text is written as UTF-8; control characters, '"', '\\', '<', U+2028 and U+2029 are
// escaped, and invalid UTF-8 is written as U+FFFD. A double always shows a fraction or an exponent ("1.0").
#ifndef BASE_JSON_JSON_WRITER_H_
#define BASE_JSON_JSON_WRITER_H_

#include <string>

namespace base {

class Value;

class JSONWriter {
 public:
  static const int kMaxDepth = 200;

  // False (and `json` cleared) when objects and arrays nest deeper than kMaxDepth.
  static bool Write(const Value& node, std::string* json);
};

}  // namespace base

#endif  // BASE_JSON_JSON_WRITER_H_
