#ifndef UTILITY_RAPIDJSON_HELPER_H_
#define UTILITY_RAPIDJSON_HELPER_H_

#include <string>

#include "rapidjson/document.h"
#include "rapidjson/prettywriter.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "utility/json_parse.h"
#include "utility/srlz/archive_rapidjson.h"

namespace rapid_json {

// False only when json_str is not one standard JSON value; a root that is not an object, and
// members that are missing or of another kind, leave val (or those fields) as they were.
template <class T>
bool JsonStrToClass(const std::string& json_str, T& val) {
  rapidjson::Document doc;
  // The text ends at its first zero byte, as a C string does.
  if (utility::ParseJson(json_str.c_str(), doc) != utility::JsonParseResult::kOk)
    return false;
  if (doc.IsObject()) {
    srlz::iarchive_rapidjson ar(doc);
    srlz::serialize_load(ar, val);
  }
  return true;
}

// Every member is written, empty ones included; formated uses four-space indentation.
template <class T>
void JsonStrFromClass(std::string& json_str, const T& val, bool formated) {
  rapidjson::Document doc;
  doc.SetObject();
  srlz::oarchive_rapidjson ar(doc, doc.GetAllocator());
  srlz::serialize_save(ar, val);

  rapidjson::StringBuffer buffer;
  if (formated) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
  }
  json_str.assign(buffer.GetString(), buffer.GetSize());
}

}  // namespace rapid_json

#endif  // UTILITY_RAPIDJSON_HELPER_H_
