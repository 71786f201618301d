// The runtime's value types: a tagged value, binary blobs, dictionaries and lists. Not thread-safe: one thread
// uses a value at a time.
//
// A typed read of another kind gives the default (false, 0, empty, null), except that a double read of an
// integer gives the integer. Storing a binary, dictionary or list stores a copy, so that the caller's object
// stays its own; reading one back gives the stored child itself, and changes to it show in its parent. A
// container's GetValue gives a new value of the entry's content (setting it leaves the entry alone), whose
// binary, dictionary or list is again the stored child.
#ifndef CEF_INCLUDE_CEF_VALUES_H_
#define CEF_INCLUDE_CEF_VALUES_H_

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "include/cef_base.h"

class CefBinaryValue;
class CefDictionaryValue;
class CefListValue;

typedef cef_value_type_t CefValueType;

class CefValue : public CefBaseRefCounted {
 public:
  // A null value.
  static CefRefPtr<CefValue> Create();

  bool IsValid() const { return true; }
  bool IsOwned() const { return false; }
  bool IsReadOnly() const { return false; }
  bool IsSame(CefRefPtr<CefValue> that) const { return that.get() == this; }
  // Same kind and same content, children compared deeply.
  bool IsEqual(CefRefPtr<CefValue> that) const;
  // A deep copy.
  CefRefPtr<CefValue> Copy() const;

  CefValueType GetType() const { return type_; }
  bool GetBool() const { return type_ == VTYPE_BOOL && bool_; }
  int GetInt() const { return type_ == VTYPE_INT ? int_ : 0; }
  double GetDouble() const;
  CefString GetString() const;
  CefRefPtr<CefBinaryValue> GetBinary() const;
  CefRefPtr<CefDictionaryValue> GetDictionary() const;
  CefRefPtr<CefListValue> GetList() const;

  bool SetNull();
  bool SetBool(bool value);
  bool SetInt(int value);
  bool SetDouble(double value);
  bool SetString(const CefString& value);
  // These keep a reference to `value` itself, as the runtime does; containers copy when they store a value.
  // False for a null pointer.
  bool SetBinary(CefRefPtr<CefBinaryValue> value);
  bool SetDictionary(CefRefPtr<CefDictionaryValue> value);
  bool SetList(CefRefPtr<CefListValue> value);

 private:
  friend class CefDictionaryValue;
  friend class CefListValue;

  CefValue() = default;
  void Reset();
  // A new value with this one's content, sharing its binary, dictionary or list.
  CefRefPtr<CefValue> View() const;

  CefValueType type_ = VTYPE_NULL;
  bool bool_ = false;
  int int_ = 0;
  double double_ = 0;
  CefString string_;
  CefRefPtr<CefBinaryValue> binary_;
  CefRefPtr<CefDictionaryValue> dictionary_;
  CefRefPtr<CefListValue> list_;

  IMPLEMENT_REFCOUNTING(CefValue);
};

class CefBinaryValue : public CefBaseRefCounted {
 public:
  // Copies `data_size` bytes; null when `data` is null or the size is 0.
  static CefRefPtr<CefBinaryValue> Create(const void* data, size_t data_size);

  bool IsValid() const { return true; }
  bool IsOwned() const { return false; }
  bool IsSame(CefRefPtr<CefBinaryValue> that) const { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefBinaryValue> that) const { return that && that->data_ == data_; }
  CefRefPtr<CefBinaryValue> Copy() const { return Create(data_.data(), data_.size()); }
  size_t GetSize() const { return data_.size(); }
  // Copies up to `buffer_size` bytes from `data_offset`; the number of bytes copied.
  size_t GetData(void* buffer, size_t buffer_size, size_t data_offset) const;

 private:
  CefBinaryValue() = default;

  std::string data_;

  IMPLEMENT_REFCOUNTING(CefBinaryValue);
};

// Keys are kept in the order of their UTF-8 bytes, as the runtime keeps them.
class CefDictionaryValue : public CefBaseRefCounted {
 public:
  typedef std::vector<CefString> KeyList;

  static CefRefPtr<CefDictionaryValue> Create();

  bool IsValid() const { return true; }
  bool IsOwned() const { return false; }
  bool IsReadOnly() const { return false; }
  bool IsSame(CefRefPtr<CefDictionaryValue> that) const { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefDictionaryValue> that) const;
  // A deep copy; with `exclude_empty_children`, empty dictionaries and lists are left out, at every depth.
  CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children) const;

  size_t GetSize() const { return entries_.size(); }
  bool Clear();
  bool HasKey(const CefString& key) const;
  // Appends the keys to `keys`.
  bool GetKeys(KeyList& keys) const;
  bool Remove(const CefString& key);

  // VTYPE_INVALID for a missing key.
  CefValueType GetType(const CefString& key) const;
  // The entry's value (null for a missing key): setting it changes nothing here, but a binary, dictionary or list
  // in it is the stored child.
  CefRefPtr<CefValue> GetValue(const CefString& key) const;
  bool GetBool(const CefString& key) const;
  int GetInt(const CefString& key) const;
  double GetDouble(const CefString& key) const;
  CefString GetString(const CefString& key) const;
  CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) const;
  CefRefPtr<CefListValue> GetList(const CefString& key) const;

  // Setters replace whatever the key held. Storing a value, binary, dictionary or list stores a deep copy;
  // false for a null pointer.
  bool SetValue(const CefString& key, CefRefPtr<CefValue> value);
  bool SetNull(const CefString& key);
  bool SetBool(const CefString& key, bool value);
  bool SetInt(const CefString& key, int value);
  bool SetDouble(const CefString& key, double value);
  bool SetString(const CefString& key, const CefString& value);
  bool SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value);
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value);
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value);

 private:
  CefDictionaryValue() = default;
  const CefValue* Find(const CefString& key) const;
  CefValue& Slot(const CefString& key);

  std::map<std::string, CefRefPtr<CefValue>> entries_;

  IMPLEMENT_REFCOUNTING(CefDictionaryValue);
};

class CefListValue : public CefBaseRefCounted {
 public:
  static CefRefPtr<CefListValue> Create();

  bool IsValid() const { return true; }
  bool IsOwned() const { return false; }
  bool IsReadOnly() const { return false; }
  bool IsSame(CefRefPtr<CefListValue> that) const { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefListValue> that) const;
  CefRefPtr<CefListValue> Copy() const;

  // Growing adds nulls; shrinking drops the tail.
  bool SetSize(size_t size);
  size_t GetSize() const { return items_.size(); }
  bool Clear();
  // False past the end; the entries after it move up.
  bool Remove(size_t index);

  // VTYPE_INVALID past the end.
  CefValueType GetType(size_t index) const;
  CefRefPtr<CefValue> GetValue(size_t index) const;
  bool GetBool(size_t index) const;
  int GetInt(size_t index) const;
  double GetDouble(size_t index) const;
  CefString GetString(size_t index) const;
  CefRefPtr<CefBinaryValue> GetBinary(size_t index) const;
  CefRefPtr<CefDictionaryValue> GetDictionary(size_t index) const;
  CefRefPtr<CefListValue> GetList(size_t index) const;

  // Setting past the end first grows the list with nulls. Storing a value, binary, dictionary or list stores a
  // deep copy; false for a null pointer.
  bool SetValue(size_t index, CefRefPtr<CefValue> value);
  bool SetNull(size_t index);
  bool SetBool(size_t index, bool value);
  bool SetInt(size_t index, int value);
  bool SetDouble(size_t index, double value);
  bool SetString(size_t index, const CefString& value);
  bool SetBinary(size_t index, CefRefPtr<CefBinaryValue> value);
  bool SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value);
  bool SetList(size_t index, CefRefPtr<CefListValue> value);

 private:
  CefListValue() = default;
  const CefValue* Find(size_t index) const;
  CefValue& Slot(size_t index);

  std::vector<CefRefPtr<CefValue>> items_;

  IMPLEMENT_REFCOUNTING(CefListValue);
};

#endif  // CEF_INCLUDE_CEF_VALUES_H_
