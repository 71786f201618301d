#include "cef_jsapi/render/v8value_to_cefvalue.h"

namespace client_zell {

namespace {

CefRefPtr<CefDictionaryValue> ToDictionary(CefRefPtr<CefV8Value> object, int depth);
CefRefPtr<CefListValue> ToList(CefRefPtr<CefV8Value> array, int depth);

// Null when the value is of no known kind; a container past the depth limit converts to a null value.
CefRefPtr<CefValue> Convert(CefRefPtr<CefV8Value> value, int depth) {
  CefRefPtr<CefValue> result = CefValue::Create();
  if (!value || value->IsUndefined() || value->IsNull() || value->IsFunction()) {
    result->SetNull();
  } else if (value->IsBool()) {
    result->SetBool(value->GetBoolValue());
  } else if (value->IsInt() || value->IsUInt()) {
    result->SetInt(value->GetIntValue());
  } else if (value->IsDouble()) {
    result->SetDouble(value->GetDoubleValue());
  } else if (value->IsString() || value->IsDate()) {
    result->SetString(value->GetStringValue());
  } else if (value->IsArray() || value->IsObject()) {
    if (depth >= kMaxScriptValueDepth)
      result->SetNull();
    else if (value->IsArray())
      result->SetList(ToList(value, depth + 1));
    else
      result->SetDictionary(ToDictionary(value, depth + 1));
  } else {
    return nullptr;
  }
  return result;
}

CefRefPtr<CefDictionaryValue> ToDictionary(CefRefPtr<CefV8Value> object, int depth) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  std::vector<CefString> keys;
  if (!object || !object->GetKeys(keys))
    return dictionary;
  for (const CefString& key : keys) {
    CefRefPtr<CefValue> member = Convert(object->GetValue(key), depth);
    if (member)
      dictionary->SetValue(key, member);
  }
  return dictionary;
}

CefRefPtr<CefListValue> ToList(CefRefPtr<CefV8Value> array, int depth) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  const int length = array ? array->GetArrayLength() : 0;
  if (length > 0)
    list->SetSize(length);
  for (int i = 0; i < length; ++i) {
    CefRefPtr<CefValue> item = Convert(array->GetValue(i), depth);
    if (item)
      list->SetValue(i, item);
  }
  return list;
}

}  // namespace

CefRefPtr<CefValue> CefV8ValueToCefValue(CefRefPtr<CefV8Value> value) {
  CefRefPtr<CefValue> result = Convert(value, 0);
  return result ? result : CefValue::Create();
}

CefRefPtr<CefDictionaryValue> CefV8DictToCefDictValue(CefRefPtr<CefV8Value> object) {
  return ToDictionary(object, 1);
}

CefRefPtr<CefListValue> CefV8ArrayToCefListValue(CefRefPtr<CefV8Value> array) {
  return ToList(array, 1);
}

}  // namespace client_zell
