// The parameters of a page's server query: one JSON object text becomes the request parameter map of the
// directory controller's gateway calls (name to list of texts). No state; runs on the caller's thread.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_PZ_PARSE_HELPER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_PZ_PARSE_HELPER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "include/cef_values.h"

namespace pvxv {

class CPZParseHelper {
 public:
  // The same map the directory controller sends: keys in byte order, each with its texts.
  using ArgsPtr_t = std::shared_ptr<std::map<std::string, std::vector<std::string>>>;

  // A query's argument list: exactly one item, read as text (another kind reads as empty text), then
  // ParseParamStr(text, ret, false). Any other count gives false with the map untouched.
  static bool ParseParam(CefRefPtr<CefListValue> arguments, ArgsPtr_t ret);

  // Adds one entry per member of the JSON object `data` that gives a value: a scalar or an object as one text
  // (an object as its compact JSON), an array as its compact JSON with `array_string`, else as the texts of
  // its elements (null and nested arrays skipped; an empty array adds nothing). Null adds nothing. An entry
  // already in the map, or a key seen before, stays as it was. False for empty text, text that is not one
  // JSON document, and a document that is not an object; the map is then untouched.
  static bool ParseParamStr(const std::string& data, ArgsPtr_t ret, bool array_string);
};

}  // namespace pvxv

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_PZ_PARSE_HELPER_H_
