/*
 * Rebuilds a CefValue tree as V8 values by recursion, one call per node, so {"a":[1,2]} takes four
 * calls: the dictionary, the list and the two numbers.
 */
#include "cef_jsapi/render/cefvalue_to_v8value.h"

namespace client_zell {

CefRefPtr<CefV8Value> CefValueToCefV8Value(CefRefPtr<CefValue> value) {
  // Checked first because the recursive calls pass on whatever GetValue returns, and a null
  // reference must not be dereferenced.
  if (!value)
    return CefV8Value::CreateNull();
  switch (value->GetType()) {
    case VTYPE_BOOL:
      return CefV8Value::CreateBool(value->GetBool());
    case VTYPE_INT:
      return CefV8Value::CreateInt(value->GetInt());
    case VTYPE_DOUBLE:
      return CefV8Value::CreateDouble(value->GetDouble());
    case VTYPE_STRING:
      return CefV8Value::CreateString(value->GetString());
    case VTYPE_DICTIONARY: {
      CefRefPtr<CefDictionaryValue> dictionary = value->GetDictionary();
      CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr, nullptr);
      CefDictionaryValue::KeyList keys;
      dictionary->GetKeys(keys);
      for (const CefString& key : keys)
        object->SetValue(key, CefValueToCefV8Value(dictionary->GetValue(key)), V8_PROPERTY_ATTRIBUTE_NONE);
      return object;
    }
    case VTYPE_LIST: {
      CefRefPtr<CefListValue> list = value->GetList();
      // V8 array lengths and indexes are int in CEF, hence the cast; an empty list skips the loop
      // and yields an empty array.
      const int size = static_cast<int>(list->GetSize());
      CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(size);
      for (int i = 0; i < size; ++i)
        array->SetValue(i, CefValueToCefV8Value(list->GetValue(i)));
      return array;
    }
    default:
      return CefV8Value::CreateNull();
  }
}

}  // namespace client_zell
