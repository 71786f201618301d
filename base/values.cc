/*
 * Implements a tree of JSON-like values in which each container owns its children through
 * unique_ptr. Value carries a type tag that the typed getters, the deep copy and the comparison
 * test before they touch the payload or cast to a container. Dotted-path calls walk down one
 * dictionary per segment and finish in the WithoutPathExpansion calls, which do the real map work.
 * Containers hold no null pointers, because insertion replaces a missing value with a NONE value;
 * copying and comparing rely on that and dereference children unchecked.
 */
#include "base/values.h"

#include <cmath>

namespace base {
namespace {

// A missing value is stored as null rather than as an empty slot.
std::unique_ptr<Value> OrNull(std::unique_ptr<Value> value) {
  // Callers can pass nullptr to store a JSON null; the containers then never need a pointer check
  // when they visit children.
  return value ? std::move(value) : std::make_unique<Value>();
}

}  // namespace

Value::Value() : type_(Type::NONE) {}
Value::Value(bool in_bool) : type_(Type::BOOLEAN), bool_value_(in_bool) {}
Value::Value(int in_int) : type_(Type::INTEGER), int_value_(in_int) {}
// Keeping NaN out also means that a stored double compares equal to its own copy in Equals().
Value::Value(double in_double) : type_(Type::DOUBLE), double_value_(std::isfinite(in_double) ? in_double : 0.0) {}
// This overload is needed besides the std::string one: without it a string literal would convert
// to bool, a standard conversion that wins over building a std::string. A null pointer becomes the
// empty string, not a NONE value.
Value::Value(const char* in_string) : type_(Type::STRING), string_value_(in_string ? in_string : "") {}
Value::Value(std::string in_string) : type_(Type::STRING), string_value_(std::move(in_string)) {}
Value::~Value() = default;

// Passing a null out_value turns this and the other typed getters into a plain type test.
bool Value::GetAsBoolean(bool* out_value) const {
  if (!is_bool())
    return false;
  if (out_value)
    *out_value = bool_value_;
  return true;
}

bool Value::GetAsInteger(int* out_value) const {
  if (!is_int())
    return false;
  if (out_value)
    *out_value = int_value_;
  return true;
}

bool Value::GetAsDouble(double* out_value) const {
  // Widening an integer to a double is accepted here, but GetAsInteger() does not do the reverse,
  // so 2.0 stored as a double is not readable as an integer.
  if (!is_double() && !is_int())
    return false;
  if (out_value)
    *out_value = is_int() ? static_cast<double>(int_value_) : double_value_;
  return true;
}

bool Value::GetAsString(std::string* out_value) const {
  if (!is_string())
    return false;
  if (out_value)
    *out_value = string_value_;
  return true;
}

// Only DictionaryValue and ListValue objects carry those types, so the casts below are exact.
bool Value::GetAsList(ListValue** out_value) {
  if (!is_list())
    return false;
  // The caller gets a borrowed pointer to this same object; ownership does not move.
  if (out_value)
    *out_value = static_cast<ListValue*>(this);
  return true;
}

bool Value::GetAsList(const ListValue** out_value) const {
  if (!is_list())
    return false;
  if (out_value)
    *out_value = static_cast<const ListValue*>(this);
  return true;
}

bool Value::GetAsDictionary(DictionaryValue** out_value) {
  if (!is_dict())
    return false;
  if (out_value)
    *out_value = static_cast<DictionaryValue*>(this);
  return true;
}

bool Value::GetAsDictionary(const DictionaryValue** out_value) const {
  if (!is_dict())
    return false;
  if (out_value)
    *out_value = static_cast<const DictionaryValue*>(this);
  return true;
}

// Copies by type, since Value itself is not copyable. Containers recurse through their own
// CreateDeepCopy(), so the depth of the tree sets the depth of the call stack.
std::unique_ptr<Value> Value::CreateDeepCopy() const {
  switch (type_) {
    case Type::NONE:
      return std::make_unique<Value>();
    case Type::BOOLEAN:
      return std::make_unique<Value>(bool_value_);
    case Type::INTEGER:
      return std::make_unique<Value>(int_value_);
    case Type::DOUBLE:
      return std::make_unique<Value>(double_value_);
    case Type::STRING:
      return std::make_unique<Value>(string_value_);
    case Type::DICTIONARY:
      // CreateDeepCopy() is not virtual, so the cast is what selects the dictionary's version;
      // without it this call would re-enter the same function forever.
      return static_cast<const DictionaryValue*>(this)->CreateDeepCopy();
    case Type::LIST:
      return static_cast<const ListValue*>(this)->CreateDeepCopy();
  }
  return std::make_unique<Value>();
}

bool Value::Equals(const Value* other) const {
  // Once the tags match, the container casts below are valid for both sides.
  if (!other || other->type_ != type_)
    return false;
  switch (type_) {
    case Type::NONE:
      return true;
    case Type::BOOLEAN:
      return bool_value_ == other->bool_value_;
    case Type::INTEGER:
      return int_value_ == other->int_value_;
    case Type::DOUBLE:
      return double_value_ == other->double_value_;
    case Type::STRING:
      return string_value_ == other->string_value_;
    case Type::DICTIONARY: {
      const auto& a = static_cast<const DictionaryValue*>(this)->dictionary_;
      const auto& b = static_cast<const DictionaryValue*>(other)->dictionary_;
      // Equal sizes let the loop test only one iterator for the end.
      if (a.size() != b.size())
        return false;
      // Both maps are sorted by name, so equal dictionaries line up pair by pair, whatever order
      // the members were added in. With {a, b} against {a, c} the second step finds the names
      // different.
      for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || !i->second->Equals(j->second.get()))
          return false;
      }
      return true;
    }
    case Type::LIST: {
      const auto& a = static_cast<const ListValue*>(this)->list_;
      const auto& b = static_cast<const ListValue*>(other)->list_;
      if (a.size() != b.size())
        return false;
      // Items are compared by position, so the same items in another order are not equal.
      for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i]->Equals(b[i].get()))
          return false;
      }
      return true;
    }
  }
  return false;
}

// DictionaryValue

std::unique_ptr<DictionaryValue> DictionaryValue::From(std::unique_ptr<Value> value) {
  DictionaryValue* dict = nullptr;
  if (value && value->GetAsDictionary(&dict)) {
    // The object itself is handed over, not a copy. The old pointer must let go first, or two
    // owners would delete it.
    value.release();
    return std::unique_ptr<DictionaryValue>(dict);
  }
  // On a mismatch the argument still owns its object, which is destroyed when the call ends; the
  // caller does not get it back.
  return nullptr;
}

DictionaryValue::DictionaryValue() : Value(Type::DICTIONARY) {}

bool DictionaryValue::HasKey(StringPiece key) const {
  // The map's default comparison needs a std::string key, so the lookup copies the view first.
  return dictionary_.find(std::string(key)) != dictionary_.end();
}

// Walks to the parent dictionary, then stores under the last segment. For "a.c.d" the loop enters
// "a", then "c", and leaves "d" as the final key. A path without a dot skips the loop, and empty
// segments count as empty names.
Value* DictionaryValue::Set(StringPiece path, std::unique_ptr<Value> in_value) {
  DictionaryValue* current = this;
  for (size_t dot = path.find('.'); dot != StringPiece::npos; dot = path.find('.')) {
    StringPiece key = path.substr(0, dot);
    DictionaryValue* child = nullptr;
    Value* existing = nullptr;
    // The order of the two tests matters: existing is only set when the lookup succeeds.
    if (!current->GetWithoutPathExpansion(key, &existing) || !existing->GetAsDictionary(&child)) {
      // Storing under this key destroys any non-dictionary value that was there, along with
      // pointers to it. The cast holds because a dictionary was just stored.
      child = static_cast<DictionaryValue*>(current->SetWithoutPathExpansion(key, std::make_unique<DictionaryValue>()));
    }
    current = child;
    path = path.substr(dot + 1);
  }
  return current->SetWithoutPathExpansion(path, std::move(in_value));
}

Value* DictionaryValue::SetBoolean(StringPiece path, bool in_value) {
  return Set(path, std::make_unique<Value>(in_value));
}

Value* DictionaryValue::SetInteger(StringPiece path, int in_value) {
  return Set(path, std::make_unique<Value>(in_value));
}

Value* DictionaryValue::SetDouble(StringPiece path, double in_value) {
  return Set(path, std::make_unique<Value>(in_value));
}

Value* DictionaryValue::SetString(StringPiece path, StringPiece in_value) {
  // A view need not end in a NUL, so the text is copied by length; embedded NULs are kept as well.
  return Set(path, std::make_unique<Value>(std::string(in_value)));
}

DictionaryValue* DictionaryValue::SetDictionary(StringPiece path, std::unique_ptr<DictionaryValue> in_value) {
  // A null argument must become an empty dictionary here. Otherwise Set() would store a NONE value
  // and the cast below would be wrong.
  if (!in_value)
    in_value = std::make_unique<DictionaryValue>();
  return static_cast<DictionaryValue*>(Set(path, std::move(in_value)));
}

ListValue* DictionaryValue::SetList(StringPiece path, std::unique_ptr<ListValue> in_value) {
  // As in SetDictionary(), this keeps the cast of the stored value valid.
  if (!in_value)
    in_value = std::make_unique<ListValue>();
  return static_cast<ListValue*>(Set(path, std::move(in_value)));
}

// Stores under the literal name, dots included. The returned pointer is owned by the dictionary
// and is valid until this member is replaced, removed or cleared.
Value* DictionaryValue::SetWithoutPathExpansion(StringPiece key, std::unique_ptr<Value> in_value) {
  // A new name first gets an empty pointer, which the next line fills; an existing name reuses its
  // slot, and the old value is destroyed by the assignment.
  std::unique_ptr<Value>& slot = dictionary_[std::string(key)];
  slot = OrNull(std::move(in_value));
  return slot.get();
}

// Follows the same segments as Set() but creates nothing. For "a.b" it needs a dictionary at "a"
// and then looks up "b" there.
bool DictionaryValue::Get(StringPiece path, const Value** out_value) const {
  const DictionaryValue* current = this;
  for (size_t dot = path.find('.'); dot != StringPiece::npos; dot = path.find('.')) {
    const Value* child = nullptr;
    // On success this also moves current down into the child, ready for the next segment.
    if (!current->GetWithoutPathExpansion(path.substr(0, dot), &child) || !child->GetAsDictionary(&current))
      return false;
    path = path.substr(dot + 1);
  }
  return current->GetWithoutPathExpansion(path, out_value);
}

bool DictionaryValue::Get(StringPiece path, Value** out_value) {
  const Value* value = nullptr;
  // The cast picks the const overload, so the walk is written once; without it this would call
  // itself.
  if (!static_cast<const DictionaryValue*>(this)->Get(path, &value))
    return false;
  // Dropping const is allowed because this overload runs on a non-const dictionary, which owns the
  // value.
  if (out_value)
    *out_value = const_cast<Value*>(value);
  return true;
}

bool DictionaryValue::GetBoolean(StringPiece path, bool* out_value) const {
  const Value* value = nullptr;
  // The && keeps value from being dereferenced when the path is not found; the other typed getters
  // depend on the same order.
  return Get(path, &value) && value->GetAsBoolean(out_value);
}

bool DictionaryValue::GetInteger(StringPiece path, int* out_value) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsInteger(out_value);
}

bool DictionaryValue::GetDouble(StringPiece path, double* out_value) const {
  const Value* value = nullptr;
  // Integer members succeed too, through the widening in GetAsDouble().
  return Get(path, &value) && value->GetAsDouble(out_value);
}

bool DictionaryValue::GetString(StringPiece path, std::string* out_value) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsString(out_value);
}

bool DictionaryValue::GetDictionary(StringPiece path, const DictionaryValue** out_value) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsDictionary(out_value);
}

bool DictionaryValue::GetDictionary(StringPiece path, DictionaryValue** out_value) {
  Value* value = nullptr;
  return Get(path, &value) && value->GetAsDictionary(out_value);
}

bool DictionaryValue::GetList(StringPiece path, const ListValue** out_value) const {
  const Value* value = nullptr;
  return Get(path, &value) && value->GetAsList(out_value);
}

bool DictionaryValue::GetList(StringPiece path, ListValue** out_value) {
  Value* value = nullptr;
  return Get(path, &value) && value->GetAsList(out_value);
}

bool DictionaryValue::GetWithoutPathExpansion(StringPiece key, const Value** out_value) const {
  auto it = dictionary_.find(std::string(key));
  if (it == dictionary_.end())
    return false;
  if (out_value)
    *out_value = it->second.get();
  return true;
}

bool DictionaryValue::GetWithoutPathExpansion(StringPiece key, Value** out_value) {
  auto it = dictionary_.find(std::string(key));
  if (it == dictionary_.end())
    return false;
  if (out_value)
    *out_value = it->second.get();
  return true;
}

// Splits at the last dot, so "a.b.c" removes "c" from the dictionary at "a.b". Parents stay in
// place even when they end up empty.
bool DictionaryValue::Remove(StringPiece path, std::unique_ptr<Value>* out_value) {
  DictionaryValue* current = this;
  size_t dot = path.rfind('.');
  if (dot != StringPiece::npos) {
    // Uses the non-const overload, which redirects current to the parent; a missing or
    // non-dictionary parent ends the call with nothing changed.
    if (!GetDictionary(path.substr(0, dot), &current))
      return false;
    path = path.substr(dot + 1);
  }
  return current->RemoveWithoutPathExpansion(path, out_value);
}

bool DictionaryValue::RemoveWithoutPathExpansion(StringPiece key, std::unique_ptr<Value>* out_value) {
  auto it = dictionary_.find(std::string(key));
  if (it == dictionary_.end())
    return false;
  // The value has to be moved out before the erase, which destroys whatever the slot still owns.
  // With a null out_value the removed value is deleted there.
  if (out_value)
    *out_value = std::move(it->second);
  dictionary_.erase(it);
  return true;
}

std::unique_ptr<DictionaryValue> DictionaryValue::CreateDeepCopy() const {
  auto copy = std::make_unique<DictionaryValue>();
  // Every child is copied recursively, so later changes to either tree do not show in the other.
  for (const auto& member : dictionary_)
    copy->dictionary_[member.first] = member.second->CreateDeepCopy();
  return copy;
}

// ListValue

std::unique_ptr<ListValue> ListValue::From(std::unique_ptr<Value> value) {
  ListValue* list = nullptr;
  if (value && value->GetAsList(&list)) {
    // Ownership passes to the new pointer in the same way as in DictionaryValue::From().
    value.release();
    return std::unique_ptr<ListValue>(list);
  }
  return nullptr;
}

ListValue::ListValue() : Value(Type::LIST) {}

bool ListValue::Set(size_t index, std::unique_ptr<Value> in_value) {
  // Pads up to and including index, so the assignment below has a slot: with 5 items and index 7
  // it adds slots 5, 6 and 7, then replaces the last. An index already in range skips the loop.
  while (list_.size() <= index)
    list_.push_back(std::make_unique<Value>());
  list_[index] = OrNull(std::move(in_value));
  return true;
}

bool ListValue::Get(size_t index, const Value** out_value) const {
  if (index >= list_.size())
    return false;
  // The pointer stays owned by the list. Growing the list does not move the value itself, but
  // replacing or removing the item ends its life.
  if (out_value)
    *out_value = list_[index].get();
  return true;
}

bool ListValue::Get(size_t index, Value** out_value) {
  if (index >= list_.size())
    return false;
  if (out_value)
    *out_value = list_[index].get();
  return true;
}

bool ListValue::GetBoolean(size_t index, bool* out_value) const {
  const Value* value = nullptr;
  // An index past the end fails in Get(), so the type check runs only on a real item.
  return Get(index, &value) && value->GetAsBoolean(out_value);
}

bool ListValue::GetInteger(size_t index, int* out_value) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsInteger(out_value);
}

bool ListValue::GetDouble(size_t index, double* out_value) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsDouble(out_value);
}

bool ListValue::GetString(size_t index, std::string* out_value) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsString(out_value);
}

bool ListValue::GetDictionary(size_t index, const DictionaryValue** out_value) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsDictionary(out_value);
}

bool ListValue::GetDictionary(size_t index, DictionaryValue** out_value) {
  Value* value = nullptr;
  return Get(index, &value) && value->GetAsDictionary(out_value);
}

bool ListValue::GetList(size_t index, const ListValue** out_value) const {
  const Value* value = nullptr;
  return Get(index, &value) && value->GetAsList(out_value);
}

bool ListValue::GetList(size_t index, ListValue** out_value) {
  Value* value = nullptr;
  return Get(index, &value) && value->GetAsList(out_value);
}

// Later items move down by one, so a loop that removes while counting upward must not advance
// after a removal.
bool ListValue::Remove(size_t index, std::unique_ptr<Value>* out_value) {
  if (index >= list_.size())
    return false;
  // Taken out before the erase, for otherwise the item would be destroyed with its slot.
  if (out_value)
    *out_value = std::move(list_[index]);
  list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void ListValue::Append(std::unique_ptr<Value> in_value) {
  // A null argument is appended as a NONE value and still takes up an index.
  list_.push_back(OrNull(std::move(in_value)));
}

void ListValue::AppendBoolean(bool in_value) {
  list_.push_back(std::make_unique<Value>(in_value));
}

void ListValue::AppendInteger(int in_value) {
  list_.push_back(std::make_unique<Value>(in_value));
}

void ListValue::AppendDouble(double in_value) {
  list_.push_back(std::make_unique<Value>(in_value));
}

void ListValue::AppendString(StringPiece in_value) {
  list_.push_back(std::make_unique<Value>(std::string(in_value)));
}

void ListValue::AppendStrings(const std::vector<std::string>& in_values) {
  // Items are added one by one in the given order after the existing ones; an empty vector changes
  // nothing.
  for (const std::string& value : in_values)
    AppendString(value);
}

std::unique_ptr<ListValue> ListValue::CreateDeepCopy() const {
  auto copy = std::make_unique<ListValue>();
  // Order and padding nulls are kept, so the copy is equal to the source under Equals().
  for (const auto& item : list_)
    copy->list_.push_back(item->CreateDeepCopy());
  return copy;
}

}  // namespace base
