#include "cefclient/browser/qt/cef_widget.h"

#include <string>

#include "utility/cef_and_base_value_transformation.h"

namespace client_zell {

namespace {

// The page form of one Variant, or null when it has none.
CefRefPtr<CefValue> ToPageValue(const Variant& vt) {
  if (vt.isFunction()) {
    return nullptr;
  }
  if (vt.isBool()) {
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetBool(vt.asBool());
    return value;
  }
  if (vt.isInt64()) {
    return utility::Int64ToPageValue(vt.asInt64());
  }
  if (vt.isUint64()) {
    return utility::Uint64ToPageValue(vt.asUint64());
  }
  CefRefPtr<CefValue> value = CefValue::Create();
  if (vt.isDouble()) {
    value->SetDouble(vt.asDouble());
  } else if (vt.isString()) {
    value->SetString(vt.asConstString());
  } else if (vt.isArray()) {
    value->SetList(VariantToList(vt));
  } else if (vt.isMap()) {
    value->SetDictionary(VariantToLDict(vt));
  } else {
    return nullptr;
  }
  return value;
}

std::string UntilNul(const CefString& text) {
  std::string utf8 = text.ToString();
  const std::string::size_type nul = utf8.find('\0');
  if (nul != std::string::npos) {
    utf8.resize(nul);
  }
  return utf8;
}

// False when the page value has no Variant form.
bool FromPageValue(CefRefPtr<CefValue> value, Variant* out) {
  switch (value->GetType()) {
    case VTYPE_BOOL:
      *out = Variant(value->GetBool());
      return true;
    case VTYPE_INT:
      *out = Variant(static_cast<long>(value->GetInt()));
      return true;
    case VTYPE_DOUBLE:
      *out = Variant(value->GetDouble());
      return true;
    case VTYPE_STRING:
      *out = Variant(UntilNul(value->GetString()));
      return true;
    case VTYPE_DICTIONARY:
      *out = *DictToVariant(value->GetDictionary());
      return true;
    case VTYPE_LIST:
      *out = *ListToVariant(value->GetList());
      return true;
    default:
      return false;
  }
}

}  // namespace

CefRefPtr<CefDictionaryValue> VariantToLDict(const Variant& vt) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  if (!vt.isMap()) {
    return dictionary;
  }
  for (const auto& entry : vt.asConstMap()) {
    CefRefPtr<CefValue> value = ToPageValue(entry.second);
    if (value) {
      dictionary->SetValue(entry.first, value);
    }
  }
  return dictionary;
}

CefRefPtr<CefListValue> VariantToList(const Variant& vt) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  if (!vt.isArray()) {
    return list;
  }
  const Variant::Array& array = vt.asConstArray();
  for (size_t i = 0; i < array.size(); ++i) {
    CefRefPtr<CefValue> value = ToPageValue(array[i]);
    if (value) {
      list->SetValue(i, value);
    }
  }
  return list;
}

VariantPtr DictToVariant(CefRefPtr<CefDictionaryValue> dictionary) {
  VariantPtr result = std::make_shared<Variant>(Variant::Map());
  CefDictionaryValue::KeyList keys;
  if (!dictionary || !dictionary->GetKeys(keys)) {
    return result;
  }
  for (const CefString& key : keys) {
    Variant converted;
    if (FromPageValue(dictionary->GetValue(key), &converted)) {
      (*result)[UntilNul(key)] = converted;
    }
  }
  return result;
}

VariantPtr ListToVariant(CefRefPtr<CefListValue> list) {
  VariantPtr result = std::make_shared<Variant>(Variant::Array());
  if (!list) {
    return result;
  }
  Variant::Array& array = result->asArray();
  for (size_t i = 0; i < list->GetSize(); ++i) {
    Variant converted;
    if (FromPageValue(list->GetValue(i), &converted)) {
      array.push_back(converted);
    }
  }
  return result;
}

}  // namespace client_zell
