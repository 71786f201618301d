// MIME types and JSON of the runtime.
#ifndef CEF_INCLUDE_CEF_PARSER_H_
#define CEF_INCLUDE_CEF_PARSER_H_

#include <vector>

#include "include/cef_base.h"
#include "include/cef_values.h"

// The MIME type of a file extension without its dot, letter case ignored; empty when unknown.
CefString CefGetMimeType(const CefString& extension);
// Appends the extensions known for `mime_type` ("image/*" matches every image type).
void CefGetExtensionsForMimeType(const CefString& mime_type, std::vector<CefString>& extensions);

// Strict JSON (no comments, no NaN, valid UTF-8; trailing commas only with JSON_PARSER_ALLOW_TRAILING_COMMAS),
// nesting at most 200 deep. Whole numbers that fit an int become VTYPE_INT, other numbers VTYPE_DOUBLE; a
// repeated member keeps its last value. Null on error, with a message naming the line and column.
CefRefPtr<CefValue> CefParseJSON(const CefString& json_string, cef_json_parser_options_t options);
CefRefPtr<CefValue> CefParseJSONAndReturnError(const CefString& json_string, cef_json_parser_options_t options,
                                               CefString& error_msg_out);

#endif  // CEF_INCLUDE_CEF_PARSER_H_
