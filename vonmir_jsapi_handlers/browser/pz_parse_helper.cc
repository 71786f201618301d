#include "vonmir_jsapi_handlers/browser/pz_parse_helper.h"

#include <utility>

#include "base/logging.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "utility/json_helper.h"
#include "utility/json_parse.h"

namespace pvxv {

namespace {

using utility::JsonHelper;

// A value's text. Numbers outside the signed 64-bit integers (fractions, exponents, large unsigned values)
// keep their own decimal form: the shared converter would narrow them to a 32-bit integer.
bool ValueText(const JsonHelper::Value& value, std::string& text, bool array_string) {
  if (value.IsNumber() && !value.IsInt64()) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    if (!value.Accept(writer))
      return false;
    text.assign(buffer.GetString(), buffer.GetSize());
    return true;
  }
  return JsonHelper::ParseStringValue(value, text, array_string);
}

}  // namespace

// static
bool CPZParseHelper::ParseParam(CefRefPtr<CefListValue> arguments, ArgsPtr_t ret) {
  if (!arguments || arguments->GetSize() != 1)
    return false;
  return ParseParamStr(arguments->GetString(0).ToString(), std::move(ret), false);
}

// static
bool CPZParseHelper::ParseParamStr(const std::string& data, ArgsPtr_t ret, bool array_string) {
  LOG(INFO) << "[KPW - ParseParamStr] Output: " << data.size() << " bytes";
  if (data.empty() || !ret)
    return false;
  rapidjson::Document doc;
  if (utility::ParseJson(data, doc) != utility::JsonParseResult::kOk || !doc.IsObject())
    return false;

  for (auto member = doc.MemberBegin(); member != doc.MemberEnd(); ++member) {
    // The name up to its first NUL, as the gateway's form would carry it.
    const std::string key(member->name.GetString());
    const JsonHelper::Value& value = member->value;
    std::string text;
    if (ValueText(value, text, array_string)) {
      ret->emplace(key, std::vector<std::string>{text});
      continue;
    }
    if (!value.IsArray() || value.Empty())
      continue;
    std::vector<std::string> texts;
    for (const auto& element : value.GetArray()) {
      std::string element_text;
      if (ValueText(element, element_text, false))
        texts.push_back(std::move(element_text));
    }
    ret->emplace(key, std::move(texts));
  }
  return true;
}

}  // namespace pvxv
