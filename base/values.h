// JSON-shaped values. A dictionary keeps its members sorted by the bytes of their names; the path forms of
// its setters and getters take "a.b" as member "b" of the dictionary "a".
#ifndef BASE_VALUES_H_
#define BASE_VALUES_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/strings/string_view_alias.h"

namespace base {

class DictionaryValue;
class ListValue;

class Value {
 public:
  enum class Type { NONE = 0, BOOLEAN, INTEGER, DOUBLE, STRING, DICTIONARY, LIST };

  Value();  // null
  explicit Value(bool in_bool);
  explicit Value(int in_int);
  // JSON has no NaN or infinity: those become 0.
  explicit Value(double in_double);
  explicit Value(const char* in_string);
  explicit Value(std::string in_string);
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  virtual ~Value();

  Type type() const { return type_; }
  bool is_none() const { return type_ == Type::NONE; }
  bool is_bool() const { return type_ == Type::BOOLEAN; }
  bool is_int() const { return type_ == Type::INTEGER; }
  bool is_double() const { return type_ == Type::DOUBLE; }
  bool is_string() const { return type_ == Type::STRING; }
  bool is_dict() const { return type_ == Type::DICTIONARY; }
  bool is_list() const { return type_ == Type::LIST; }

  // Each fails (false, output untouched) on another type; GetAsDouble also takes an integer.
  bool GetAsBoolean(bool* out_value) const;
  bool GetAsInteger(int* out_value) const;
  bool GetAsDouble(double* out_value) const;
  bool GetAsString(std::string* out_value) const;
  bool GetAsList(ListValue** out_value);
  bool GetAsList(const ListValue** out_value) const;
  bool GetAsDictionary(DictionaryValue** out_value);
  bool GetAsDictionary(const DictionaryValue** out_value) const;

  std::unique_ptr<Value> CreateDeepCopy() const;
  // Deep comparison; an integer never equals a double.
  bool Equals(const Value* other) const;

 protected:
  explicit Value(Type type) : type_(type) {}

 private:
  Type type_;
  bool bool_value_ = false;
  int int_value_ = 0;
  double double_value_ = 0;
  std::string string_value_;
};

class DictionaryValue : public Value {
 public:
  using Storage = std::map<std::string, std::unique_ptr<Value>>;

  // Null unless `value` is a dictionary.
  static std::unique_ptr<DictionaryValue> From(std::unique_ptr<Value> value);

  DictionaryValue();

  bool HasKey(StringPiece key) const;
  size_t size() const { return dictionary_.size(); }
  bool empty() const { return dictionary_.empty(); }
  void Clear() { dictionary_.clear(); }

  // Path setters create the missing dictionaries on the way and replace a non-dictionary member that stands
  // in the way. They return the stored value.
  Value* Set(StringPiece path, std::unique_ptr<Value> in_value);
  Value* SetBoolean(StringPiece path, bool in_value);
  Value* SetInteger(StringPiece path, int in_value);
  Value* SetDouble(StringPiece path, double in_value);
  Value* SetString(StringPiece path, StringPiece in_value);
  DictionaryValue* SetDictionary(StringPiece path, std::unique_ptr<DictionaryValue> in_value);
  ListValue* SetList(StringPiece path, std::unique_ptr<ListValue> in_value);
  Value* SetWithoutPathExpansion(StringPiece key, std::unique_ptr<Value> in_value);

  // Path getters fail (false, output untouched) when a step is missing or not a dictionary, or when the
  // member has another type.
  bool Get(StringPiece path, const Value** out_value) const;
  bool Get(StringPiece path, Value** out_value);
  bool GetBoolean(StringPiece path, bool* out_value) const;
  bool GetInteger(StringPiece path, int* out_value) const;
  bool GetDouble(StringPiece path, double* out_value) const;
  bool GetString(StringPiece path, std::string* out_value) const;
  bool GetDictionary(StringPiece path, const DictionaryValue** out_value) const;
  bool GetDictionary(StringPiece path, DictionaryValue** out_value);
  bool GetList(StringPiece path, const ListValue** out_value) const;
  bool GetList(StringPiece path, ListValue** out_value);
  bool GetWithoutPathExpansion(StringPiece key, const Value** out_value) const;
  bool GetWithoutPathExpansion(StringPiece key, Value** out_value);

  // `out_value` may be null.
  bool Remove(StringPiece path, std::unique_ptr<Value>* out_value);
  bool RemoveWithoutPathExpansion(StringPiece key, std::unique_ptr<Value>* out_value);

  void Swap(DictionaryValue* other) { dictionary_.swap(other->dictionary_); }
  std::unique_ptr<DictionaryValue> CreateDeepCopy() const;

  // Top-level members in name order.
  class Iterator {
   public:
    explicit Iterator(const DictionaryValue& target) : target_(target), it_(target.dictionary_.begin()) {}
    bool IsAtEnd() const { return it_ == target_.dictionary_.end(); }
    void Advance() { ++it_; }
    const std::string& key() const { return it_->first; }
    const Value& value() const { return *it_->second; }

   private:
    const DictionaryValue& target_;
    Storage::const_iterator it_;
  };

 private:
  friend class Value;

  Storage dictionary_;
};

class ListValue : public Value {
 public:
  using Storage = std::vector<std::unique_ptr<Value>>;
  using const_iterator = Storage::const_iterator;

  // Null unless `value` is a list.
  static std::unique_ptr<ListValue> From(std::unique_ptr<Value> value);

  ListValue();

  size_t GetSize() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  void Clear() { list_.clear(); }
  const_iterator begin() const { return list_.begin(); }
  const_iterator end() const { return list_.end(); }

  // Setting past the end pads with nulls.
  bool Set(size_t index, std::unique_ptr<Value> in_value);

  bool Get(size_t index, const Value** out_value) const;
  bool Get(size_t index, Value** out_value);
  bool GetBoolean(size_t index, bool* out_value) const;
  bool GetInteger(size_t index, int* out_value) const;
  bool GetDouble(size_t index, double* out_value) const;
  bool GetString(size_t index, std::string* out_value) const;
  bool GetDictionary(size_t index, const DictionaryValue** out_value) const;
  bool GetDictionary(size_t index, DictionaryValue** out_value);
  bool GetList(size_t index, const ListValue** out_value) const;
  bool GetList(size_t index, ListValue** out_value);

  // `out_value` may be null.
  bool Remove(size_t index, std::unique_ptr<Value>* out_value);

  void Append(std::unique_ptr<Value> in_value);
  void AppendBoolean(bool in_value);
  void AppendInteger(int in_value);
  void AppendDouble(double in_value);
  void AppendString(StringPiece in_value);
  void AppendStrings(const std::vector<std::string>& in_values);

  void Swap(ListValue* other) { list_.swap(other->list_); }
  std::unique_ptr<ListValue> CreateDeepCopy() const;

 private:
  friend class Value;

  Storage list_;
};

}  // namespace base

#endif  // BASE_VALUES_H_
