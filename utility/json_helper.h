#ifndef UTILITY_JSON_HELPER_H_
#define UTILITY_JSON_HELPER_H_

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "rapidjson/document.h"

namespace utility {

// Readers of gateway replies and other JSON texts, writers of request bodies, and converters between
// string maps or integer lists and JSON text. Each reader accepts a fixed set of JSON kinds and tells
// by its result whether it produced a value; a refused kind leaves the output as it was.
class JsonHelper {
 public:
  typedef rapidjson::GenericValue<rapidjson::UTF8<char>, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>> Value;
  typedef rapidjson::GenericDocument<rapidjson::UTF8<char>, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>,
                                     rapidjson::CrtAllocator>
      Document;

  // Members of an object: false when v is not an object, the member is missing or of a refused kind.
  // string, number (as a 32-bit integer) or boolean ("true"/"false").
  static bool ParseString(const Value& v, const char* key, std::string& out);
  static bool ParseString(const Value& v, const char* key, std::wstring& out);
  // number, string (StringToInt: out gets its best effort, the result says whether the text was clean)
  // or boolean (1/0).
  static bool ParseInt(const Value& v, const char* key, int& out);
  static bool ParseUint(const Value& v, const char* key, unsigned& out);
  static bool ParseInt64(const Value& v, const char* key, int64_t& out);
  static bool ParseBool(const Value& v, const char* key, bool& out);

  // The value itself.
  static bool ParseIntValue(const Value& v, int& out);
  // string, number, boolean, object (compact JSON); an array only with array_string.
  static bool ParseStringValue(const Value& v, std::string& out, bool array_string);
  // value becomes the one compact JSON text of v.
  static bool ParseObjectValue(const Value& v, std::vector<std::string>& value);

  // Typed readers: false for a null out or a refused kind. Integers and floating point take a number
  // or a string (the base library's best effort, true even when the text is not a number).
  static bool fromJson(const Value& value, std::string* out);
  static bool fromJson(const Value& value, signed char* out);
  static bool fromJson(const Value& value, short* out);
  static bool fromJson(const Value& value, int* out);
  static bool fromJson(const Value& value, unsigned char* out);
  static bool fromJson(const Value& value, unsigned short* out);
  static bool fromJson(const Value& value, unsigned int* out);
  static bool fromJson(const Value& value, long* out);
  static bool fromJson(const Value& value, unsigned long* out);
  static bool fromJson(const Value& value, double* out);
  static bool fromJson(const Value& value, float* out);
  static bool fromJson(const Value& value, bool* out);
  // The bytes that toJsonBytes wrote: a string holding standard padded base64.
  static bool fromJsonBytes(const Value& value, std::string* out);

  // Writers: each appends one member to the object output (a repeated name gives a second member).
  // Names and texts are copied up to their first zero byte.
  static bool toJson(const std::string& key, const std::string& value, Document* output);
  // Not copied: value must stay alive and unchanged as long as output is used.
  static bool toJson(const std::string& key, const char* value, Document* output);
  static bool toJson(const std::string& key, int value, Document* output);
  static bool toJson(const std::string& key, long value, Document* output);
  static bool toJson(const std::string& key, long long value, Document* output);
  static bool toJson(const std::string& key, bool value, Document* output);
  static bool toJson(const std::string& key, float value, Document* output);
  static bool toJson(const std::string& key, double value, Document* output);
  static bool toJsonBytes(const std::string& key, const std::string& value, Document* output);

  // An array of the numbers as decimal strings; "" for an empty list.
  static std::string IntVectorToJson(const std::vector<int64_t>& valus);
  // An object of the pairs with non-empty key and value, dotted keys as paths; "" for an empty map.
  static std::string StringKeyMapToJson(const std::map<std::string, std::string>& key_valus);
  // Top-level string members, and objects and arrays as their compact JSON; other kinds left out.
  static std::map<std::string, std::string> StringKeyMapFromJson(const std::string& json);
};

}  // namespace utility

#endif  // UTILITY_JSON_HELPER_H_
