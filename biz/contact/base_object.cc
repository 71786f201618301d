/*
 * Converts between a map of strings and JSON text. The two directions are not exact inverses: the
 * pairs a=1, b= (empty) and c.d=2 are written as {"a":"1","b":"","c":{"d":"2"}} and read back as
 * a=1 alone, because reading skips empty strings and nested objects.
 */
#include "biz/contact/base_object.h"

#include <memory>

#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/values.h"

namespace biz {

std::string BaseObject::ToJson(const std::map<std::string, std::string>& values) const {
  base::DictionaryValue object;
  for (const auto& pair : values)
    object.SetString(pair.first, pair.second);
  std::string json;
  base::JSONWriter::Write(object, &json);
  return json;
}

std::map<std::string, std::string> BaseObject::FromJson(const std::string& json) const {
  std::map<std::string, std::string> values;
  if (json.empty())
    return values;
  std::unique_ptr<base::DictionaryValue> object = base::DictionaryValue::From(base::JSONReader::Read(json));
  if (!object)
    return values;
  // The iterator gives each key as it stands, so a member literally named "a.b" comes back under
  // "a.b" without being split at the dot.
  for (base::DictionaryValue::Iterator it(*object); !it.IsAtEnd(); it.Advance()) {
    std::string text;
    if (!it.key().empty() && it.value().is_string() && it.value().GetAsString(&text) && !text.empty())
      values[it.key()] = text;
  }
  return values;
}

}  // namespace biz
