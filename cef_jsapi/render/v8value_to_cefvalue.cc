#include "cef_jsapi/render/v8value_to_cefvalue.h"

#include <algorithm>
#include <vector>

namespace client_zell {

namespace {

// The top value of a conversion, stored through the same setters as a member under a key or index.
class TopSlot {
 public:
  CefRefPtr<CefValue> value() const { return value_; }

  bool SetNull(int) { return value_->SetNull(); }
  bool SetBool(int, bool b) { return value_->SetBool(b); }
  bool SetInt(int, int i) { return value_->SetInt(i); }
  bool SetDouble(int, double d) { return value_->SetDouble(d); }
  bool SetString(int, const CefString& s) { return value_->SetString(s); }
  bool SetList(int, CefRefPtr<CefListValue> list) { return value_->SetList(list); }
  bool SetDictionary(int, CefRefPtr<CefDictionaryValue> dictionary) { return value_->SetDictionary(dictionary); }
  CefRefPtr<CefListValue> GetList(int) { return value_->GetList(); }
  CefRefPtr<CefDictionaryValue> GetDictionary(int) { return value_->GetDictionary(); }

 private:
  CefRefPtr<CefValue> value_ = CefValue::Create();
};

// One conversion: the containers on the way down from its top, and how many values it has taken on. A
// container already on the way down is a cycle; one met again elsewhere is converted again there, which the
// count keeps from growing without bound (a shared sub-object doubles the work at every level that shares it).
// Containers are put in place before they are filled, so that no finished subtree is copied on the way up.
class ScriptValueReader {
 public:
  // `tops` values are taken on before the walk starts.
  explicit ScriptValueReader(size_t tops) : count_(tops) {}

  // Stores the conversion of `value` under `key` of `parent`; a value of no known kind is not stored.
  template <typename Parent, typename Key>
  void Store(CefRefPtr<CefV8Value> value, Parent parent, const Key& key) {
    if (!value || value->IsUndefined() || value->IsNull() || value->IsFunction()) {
      parent->SetNull(key);
    } else if (value->IsBool()) {
      parent->SetBool(key, value->GetBoolValue());
    } else if (value->IsInt() || value->IsUInt()) {
      parent->SetInt(key, value->GetIntValue());
    } else if (value->IsDouble()) {
      parent->SetDouble(key, value->GetDoubleValue());
    } else if (value->IsString() || value->IsDate()) {
      parent->SetString(key, value->GetStringValue());
    } else if (value->IsArray()) {
      const int length = value->GetArrayLength();
      if (!OpenArray(value, length)) {
        parent->SetNull(key);
        return;
      }
      parent->SetList(key, CefListValue::Create());
      FillList(value, length, parent->GetList(key));
      path_.pop_back();
    } else if (value->IsObject()) {
      std::vector<CefString> keys;
      if (!OpenObject(value, keys)) {
        parent->SetNull(key);
        return;
      }
      parent->SetDictionary(key, CefDictionaryValue::Create());
      FillDictionary(value, keys, parent->GetDictionary(key));
      path_.pop_back();
    }
  }

  // Puts the array on the way down when it may be entered; its slots are taken on before any is read, so
  // that a huge array is refused unread.
  bool OpenArray(const CefRefPtr<CefV8Value>& array, int length) {
    return Enterable(array) && Take(array, length > 0 ? static_cast<size_t>(length) : 0);
  }

  // Lists the object's keys, and puts it on the way down, only when it may be entered.
  bool OpenObject(const CefRefPtr<CefV8Value>& object, std::vector<CefString>& keys) {
    if (!Enterable(object))
      return false;
    object->GetKeys(keys);
    return Take(object, keys.size());
  }

  void FillDictionary(CefRefPtr<CefV8Value> object, const std::vector<CefString>& keys,
                      CefRefPtr<CefDictionaryValue> dictionary) {
    for (const CefString& key : keys)
      Store(object->GetValue(key), dictionary, key);
  }

  void FillList(CefRefPtr<CefV8Value> array, int length, CefRefPtr<CefListValue> list) {
    if (length <= 0)
      return;
    list->SetSize(length);
    for (int i = 0; i < length; ++i)
      Store(array->GetValue(i), list, static_cast<size_t>(i));
  }

 private:
  // Not past the depth limit, not on the way down already, and nothing refused for the count yet.
  bool Enterable(const CefRefPtr<CefV8Value>& container) const {
    if (spent_ || path_.size() >= static_cast<size_t>(kMaxScriptValueDepth))
      return false;
    for (const CefRefPtr<CefV8Value>& above : path_) {
      if (above->IsSame(container))
        return false;
    }
    return true;
  }

  // After one refusal no container is read: the same large object held many times would otherwise list its
  // keys each time.
  bool Take(const CefRefPtr<CefV8Value>& container, size_t members) {
    if (members > kMaxScriptValueNodes - count_) {
      spent_ = true;
      return false;
    }
    count_ += members;
    path_.push_back(container);
    return true;
  }

  std::vector<CefRefPtr<CefV8Value>> path_;
  size_t count_;
  bool spent_ = false;
};

}  // namespace

CefRefPtr<CefValue> CefV8ValueToCefValue(CefRefPtr<CefV8Value> value) {
  ScriptValueReader reader(1);
  TopSlot top;
  reader.Store(value, &top, 0);
  return top.value();
}

CefRefPtr<CefListValue> CefV8ValuesToCefListValue(const CefV8ValueList& values, size_t count) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  count = std::min(count, values.size());
  if (count == 0 || count > kMaxScriptValueNodes)
    return list;
  ScriptValueReader reader(count);
  list->SetSize(count);
  for (size_t i = 0; i < count; ++i)
    reader.Store(values[i], list, i);
  return list;
}

CefRefPtr<CefDictionaryValue> CefV8DictToCefDictValue(CefRefPtr<CefV8Value> object) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  std::vector<CefString> keys;
  ScriptValueReader reader(0);
  if (object && reader.OpenObject(object, keys))
    reader.FillDictionary(object, keys, dictionary);
  return dictionary;
}

CefRefPtr<CefListValue> CefV8ArrayToCefListValue(CefRefPtr<CefV8Value> array) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  const int length = array ? array->GetArrayLength() : 0;
  ScriptValueReader reader(0);
  if (array && reader.OpenArray(array, length))
    reader.FillList(array, length, list);
  return list;
}

}  // namespace client_zell
