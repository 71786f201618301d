/*
 * Maps file extensions to MIME types and back through one static table, and turns JSON text into a
 * tree of CefValue objects. Both MIME lookups lower-case their input and scan the table from the
 * top, so the order of entries decides the results. JSON is first parsed whole by rapidjson and
 * then copied recursively by Convert, which enforces the nesting limit. A failure in either step
 * returns null with a message that carries a line and column.
 */
#include "include/cef_parser.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

// Both strings must be lower case, because lookups lower only the text they search for.
struct MimeEntry {
  const char* extension;
  const char* mime_type;
};

// Our own table: the types pages and the client's local content use. First entry of a type is its preferred
// extension.
const MimeEntry kMimeTypes[] = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"shtml", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"xml", "text/xml"},
    {"xhtml", "application/xhtml+xml"},
    {"txt", "text/plain"},
    {"text", "text/plain"},
    {"csv", "text/csv"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpe", "image/jpeg"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"svgz", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"oga", "audio/ogg"},
    {"amr", "audio/amr"},
    {"m4a", "audio/x-m4a"},
    {"aac", "audio/aac"},
    {"flac", "audio/flac"},
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"webm", "video/webm"},
    {"ogv", "video/ogg"},
    {"mov", "video/quicktime"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"tgz", "application/gzip"},
    {"wasm", "application/wasm"},
    {"swf", "application/x-shockwave-flash"},
    {"crx", "application/x-chrome-extension"},
    {"mhtml", "multipart/related"},
    {"mht", "multipart/related"},
};

std::string Lower(std::string text) {
  // Taking each byte as unsigned char matters: tolower is undefined for negative values, which
  // bytes above 0x7F could become.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The root counts as depth 1, so 200 nested containers are accepted and the 201st is refused.
constexpr int kMaxDepth = 200;

// Recurses once per nesting level. Past the limit it sets the shared flag and returns without
// descending. Siblings are still converted, so the caller must check the flag and drop the whole
// tree. Only containers are tested, so a plain number inside the 200th array is still fine.
CefRefPtr<CefValue> Convert(const rapidjson::Value& json, int depth, bool* too_deep) {
  CefRefPtr<CefValue> value = CefValue::Create();
  if ((json.IsArray() || json.IsObject()) && depth > kMaxDepth) {
    *too_deep = true;
    return value;
  }
  switch (json.GetType()) {
    case rapidjson::kNullType:
      break;
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
      value->SetBool(json.GetBool());
      break;
    case rapidjson::kNumberType:
      // Whole numbers that do not fit an int become doubles: 2147483647 stays an int, 2147483648
      // does not.
      if (json.IsInt())
        value->SetInt(json.GetInt());
      else
        value->SetDouble(json.GetDouble());
      break;
    case rapidjson::kStringType:
      value->SetString(std::string(json.GetString(), json.GetStringLength()));
      break;
    case rapidjson::kArrayType: {
      CefRefPtr<CefListValue> list = CefListValue::Create();
      // The current size is the next free index, so each item is appended in order.
      for (const auto& item : json.GetArray())
        list->SetValue(list->GetSize(), Convert(item, depth + 1, too_deep));
      value->SetList(list);
      break;
    }
    case rapidjson::kObjectType: {
      CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
      for (const auto& member : json.GetObject())
        dict->SetValue(std::string(member.name.GetString(), member.name.GetStringLength()),
                       Convert(member.value, depth + 1, too_deep));
      value->SetDictionary(dict);
      break;
    }
  }
  return value;
}

std::string Position(const std::string& text, size_t offset) {
  int line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "Line: " + std::to_string(line) + ", column: " + std::to_string(column) + ", ";
}

}  // namespace

// The extension is compared whole, so one with a leading dot finds nothing and gives an empty
// string.
CefString CefGetMimeType(const CefString& extension) {
  std::string wanted = Lower(extension.ToString());
  for (const MimeEntry& entry : kMimeTypes) {
    if (wanted == entry.extension)
      return entry.mime_type;
  }
  return CefString();
}

void CefGetExtensionsForMimeType(const CefString& mime_type, std::vector<CefString>& extensions) {
  std::string wanted = Lower(mime_type.ToString());
  bool any_subtype = wanted.size() > 2 && wanted.compare(wanted.size() - 2, 2, "/*") == 0;
  std::string prefix = any_subtype ? wanted.substr(0, wanted.size() - 1) : std::string();
  for (const MimeEntry& entry : kMimeTypes) {
    // Matches are appended in table order after whatever the caller's vector already holds, so a
    // type's preferred extension comes before its others.
    if (any_subtype ? std::strncmp(entry.mime_type, prefix.c_str(), prefix.size()) == 0 : wanted == entry.mime_type)
      extensions.push_back(entry.extension);
  }
}

CefRefPtr<CefValue> CefParseJSON(const CefString& json_string, cef_json_parser_options_t options) {
  CefString ignored;
  return CefParseJSONAndReturnError(json_string, options, ignored);
}

CefRefPtr<CefValue> CefParseJSONAndReturnError(const CefString& json_string, cef_json_parser_options_t options,
                                               CefString& error_msg_out) {
  std::string text = json_string.ToString();
  rapidjson::Document document;
  // Iterative, so that deep nesting cannot exhaust the stack before the depth check.
  constexpr unsigned kStrict = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;
  // The parse flags are template arguments, so a runtime option has to choose between two separate
  // instantiations.
  if (options & JSON_PARSER_ALLOW_TRAILING_COMMAS)
    document.Parse<kStrict | rapidjson::kParseTrailingCommasFlag>(text.c_str(), text.size());
  else
    document.Parse<kStrict>(text.c_str(), text.size());
  if (document.HasParseError()) {
    // The offset refers to the UTF-8 copy, so the position must be computed from that same text.
    error_msg_out = Position(text, document.GetErrorOffset()) + rapidjson::GetParseError_En(document.GetParseError());
    return nullptr;
  }
  bool too_deep = false;
  CefRefPtr<CefValue> value = Convert(document, 1, &too_deep);
  if (too_deep) {
    // The parsed document no longer knows where a value stood in the text, so this error carries a
    // fixed position.
    error_msg_out = "Line: 1, column: 1, Exceeded depth limit.";
    return nullptr;
  }
  // Clears any message left in a string the caller reuses.
  error_msg_out.clear();
  return value;
}
