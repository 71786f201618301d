/*
 * Holds typed values and the containers that nest them: a CefValue carries one payload selected by
 * type_, while dictionaries and lists store CefValue objects by reference. Writes into a container
 * store deep copies of binaries, dictionaries, lists and whole values, so the tree never shares
 * nodes with what the caller passed in. Reads go the other way and hand out the stored child
 * containers themselves, so edits made through them change the parent. Typed getters look an entry
 * up with Find and fall back to a default; typed setters replace the entry through Slot and then
 * fill the fresh value.
 */
#include "include/cef_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// CefValue

CefRefPtr<CefValue> CefValue::Create() {
  return new CefValue();
}

// Clears every payload, not just the active one, so that a value which changes type keeps no
// reference to an old container. The setters call this first and then set type_ and the one
// matching field.
void CefValue::Reset() {
  type_ = VTYPE_NULL;
  bool_ = false;
  int_ = 0;
  double_ = 0;
  string_.clear();
  binary_ = nullptr;
  dictionary_ = nullptr;
  list_ = nullptr;
}

// Types must match before payloads are compared, so int 1 and double 1.0 are unequal. Containers
// are compared by content, through their own IsEqual.
bool CefValue::IsEqual(CefRefPtr<CefValue> that) const {
  if (!that)
    return false;
  if (that.get() == this)
    return true;
  if (that->type_ != type_)
    return false;
  switch (type_) {
    case VTYPE_INVALID:
    case VTYPE_NULL:
      return true;
    case VTYPE_BOOL:
      return bool_ == that->bool_;
    case VTYPE_INT:
      return int_ == that->int_;
    case VTYPE_DOUBLE:
      // NaN never equals itself under ==, so two NaN values are matched explicitly; otherwise a
      // copy of a value holding NaN would differ from its source.
      return double_ == that->double_ || (std::isnan(double_) && std::isnan(that->double_));
    case VTYPE_STRING:
      return string_ == that->string_;
    case VTYPE_BINARY:
      // The container pointers are used unchecked here and below: the setters refuse null, so a
      // container type implies a non-null pointer. Keep that rule when adding a way to set type_.
      return binary_->IsEqual(that->binary_);
    case VTYPE_DICTIONARY:
      return dictionary_->IsEqual(that->dictionary_);
    case VTYPE_LIST:
      return list_->IsEqual(that->list_);
  }
  return false;
}

// A new CefValue with the same scalars but the same container objects. Setting another type or
// number on the view leaves the original alone, while adding a key to its dictionary shows up in
// the original too.
CefRefPtr<CefValue> CefValue::View() const {
  CefRefPtr<CefValue> view = Create();
  view->type_ = type_;
  view->bool_ = bool_;
  view->int_ = int_;
  view->double_ = double_;
  view->string_ = string_;
  view->binary_ = binary_;
  view->dictionary_ = dictionary_;
  view->list_ = list_;
  return view;
}

// Unlike View, this duplicates the containers as well, recursively, so nothing done to the copy
// reaches the source.
CefRefPtr<CefValue> CefValue::Copy() const {
  CefRefPtr<CefValue> copy = Create();
  copy->type_ = type_;
  copy->bool_ = bool_;
  copy->int_ = int_;
  copy->double_ = double_;
  copy->string_ = string_;
  if (binary_)
    copy->binary_ = binary_->Copy();
  // False keeps empty child dictionaries and lists, so the copy still compares equal to its
  // source.
  if (dictionary_)
    copy->dictionary_ = dictionary_->Copy(false);
  if (list_)
    copy->list_ = list_->Copy();
  return copy;
}

// An int is widened, so a stored 3 reads as 3.0; other types give 0.
double CefValue::GetDouble() const {
  if (type_ == VTYPE_DOUBLE)
    return double_;
  if (type_ == VTYPE_INT)
    return int_;
  return 0;
}

CefString CefValue::GetString() const {
  return type_ == VTYPE_STRING ? string_ : CefString();
}

CefRefPtr<CefBinaryValue> CefValue::GetBinary() const {
  return type_ == VTYPE_BINARY ? binary_ : nullptr;
}

CefRefPtr<CefDictionaryValue> CefValue::GetDictionary() const {
  return type_ == VTYPE_DICTIONARY ? dictionary_ : nullptr;
}

CefRefPtr<CefListValue> CefValue::GetList() const {
  return type_ == VTYPE_LIST ? list_ : nullptr;
}

bool CefValue::SetNull() {
  Reset();
  return true;
}

bool CefValue::SetBool(bool value) {
  Reset();
  type_ = VTYPE_BOOL;
  bool_ = value;
  return true;
}

bool CefValue::SetInt(int value) {
  Reset();
  type_ = VTYPE_INT;
  int_ = value;
  return true;
}

bool CefValue::SetDouble(double value) {
  Reset();
  type_ = VTYPE_DOUBLE;
  double_ = value;
  return true;
}

bool CefValue::SetString(const CefString& value) {
  Reset();
  type_ = VTYPE_STRING;
  string_ = value;
  return true;
}

// Keeps a reference to the caller's object, without copying; the copying is done by the container
// setters before they call this. Null is refused before Reset, so a failed call leaves the old
// content in place.
bool CefValue::SetBinary(CefRefPtr<CefBinaryValue> value) {
  if (!value)
    return false;
  Reset();
  type_ = VTYPE_BINARY;
  binary_ = value;
  return true;
}

// Shares the given dictionary, as SetBinary does: later edits by the caller are seen through this
// value.
bool CefValue::SetDictionary(CefRefPtr<CefDictionaryValue> value) {
  if (!value)
    return false;
  Reset();
  type_ = VTYPE_DICTIONARY;
  dictionary_ = value;
  return true;
}

bool CefValue::SetList(CefRefPtr<CefListValue> value) {
  if (!value)
    return false;
  Reset();
  type_ = VTYPE_LIST;
  list_ = value;
  return true;
}

// CefBinaryValue

CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, size_t data_size) {
  // Empty input gives null instead of an empty binary, so callers must check the result. Otherwise
  // the bytes are copied and the caller may free its buffer.
  if (!data || data_size == 0)
    return nullptr;
  CefRefPtr<CefBinaryValue> value = new CefBinaryValue();
  value->data_.assign(static_cast<const char*>(data), data_size);
  return value;
}

// Copies what fits and returns the count. With 10 bytes stored, offset 8 and a buffer of 4, the
// count is min(4, 2) = 2.
size_t CefBinaryValue::GetData(void* buffer, size_t buffer_size, size_t data_offset) const {
  // The offset test must come first: past the end, the unsigned subtraction below would wrap to a
  // huge count.
  if (!buffer || data_offset >= data_.size())
    return 0;
  size_t count = std::min(buffer_size, data_.size() - data_offset);
  std::memcpy(buffer, data_.data() + data_offset, count);
  return count;
}

// CefDictionaryValue

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() {
  return new CefDictionaryValue();
}

bool CefDictionaryValue::IsEqual(CefRefPtr<CefDictionaryValue> that) const {
  if (!that)
    return false;
  if (that.get() == this)
    return true;
  if (that->entries_.size() != entries_.size())
    return false;
  // Both maps are walked in step, which needs equal key sets to iterate in the same order, so
  // entries_ has to stay an ordered container. The size check above keeps b from running past its
  // end.
  for (auto a = entries_.cbegin(), b = that->entries_.cbegin(); a != entries_.cend(); ++a, ++b) {
    if (a->first != b->first || !a->second->IsEqual(b->second))
      return false;
  }
  return true;
}

// With exclude_empty_children, dictionaries are pruned from the inside out: in {a: {b: {}}} b is
// dropped first, which leaves a empty, so a goes too. The outermost dictionary is returned even
// when nothing is left in it.
CefRefPtr<CefDictionaryValue> CefDictionaryValue::Copy(bool exclude_empty_children) const {
  CefRefPtr<CefDictionaryValue> copy = Create();
  for (const auto& entry : entries_) {
    CefRefPtr<CefValue> child = entry.second->Copy();
    if (exclude_empty_children) {
      if (child->type_ == VTYPE_DICTIONARY) {
        // The child was copied whole by CefValue::Copy, which does not prune, hence this second,
        // pruning copy.
        child->dictionary_ = child->dictionary_->Copy(true);
        if (child->dictionary_->GetSize() == 0)
          continue;
      } else if (child->type_ == VTYPE_LIST && child->list_->GetSize() == 0) {
        continue;
      }
    }
    copy->entries_.emplace(entry.first, child);
  }
  return copy;
}

bool CefDictionaryValue::Clear() {
  entries_.clear();
  return true;
}

bool CefDictionaryValue::HasKey(const CefString& key) const {
  return entries_.count(key.ToString()) != 0;
}

// Appends to keys without clearing it, so a caller that reuses a list gets the old names as well.
bool CefDictionaryValue::GetKeys(KeyList& keys) const {
  for (const auto& entry : entries_)
    keys.push_back(CefString(entry.first));
  return true;
}

bool CefDictionaryValue::Remove(const CefString& key) {
  return entries_.erase(key.ToString()) != 0;
}

// Null for a missing key. The pointer is borrowed: it takes no reference, so use it before the
// entry is replaced or removed.
const CefValue* CefDictionaryValue::Find(const CefString& key) const {
  auto it = entries_.find(key.ToString());
  return it == entries_.end() ? nullptr : it->second.get();
}

// Adds the key if it is missing and discards the old value if it is not. Setters that can refuse
// their argument must do so before calling this, or a failed call would lose the entry.
CefValue& CefDictionaryValue::Slot(const CefString& key) {
  CefRefPtr<CefValue>& slot = entries_[key.ToString()];
  // A fresh value rather than the old one: a caller may still hold the old entry's value.
  slot = CefValue::Create();
  return *slot;
}

// A missing key gives VTYPE_INVALID, which tells it apart from a stored null, VTYPE_NULL.
CefValueType CefDictionaryValue::GetType(const CefString& key) const {
  const CefValue* value = Find(key);
  return value ? value->GetType() : VTYPE_INVALID;
}

// Returns a view, so calling SetInt on the result does not alter the entry; to change it, pass the
// value back through SetValue.
CefRefPtr<CefValue> CefDictionaryValue::GetValue(const CefString& key) const {
  auto it = entries_.find(key.ToString());
  return it == entries_.end() ? nullptr : it->second->View();
}

bool CefDictionaryValue::GetBool(const CefString& key) const {
  const CefValue* value = Find(key);
  return value && value->GetBool();
}

int CefDictionaryValue::GetInt(const CefString& key) const {
  const CefValue* value = Find(key);
  return value ? value->GetInt() : 0;
}

double CefDictionaryValue::GetDouble(const CefString& key) const {
  const CefValue* value = Find(key);
  return value ? value->GetDouble() : 0;
}

CefString CefDictionaryValue::GetString(const CefString& key) const {
  const CefValue* value = Find(key);
  return value ? value->GetString() : CefString();
}

CefRefPtr<CefBinaryValue> CefDictionaryValue::GetBinary(const CefString& key) const {
  const CefValue* value = Find(key);
  return value ? value->GetBinary() : nullptr;
}

// The stored dictionary itself, not a copy: edits to the result change this dictionary's content.
CefRefPtr<CefDictionaryValue> CefDictionaryValue::GetDictionary(const CefString& key) const {
  const CefValue* value = Find(key);
  return value ? value->GetDictionary() : nullptr;
}

CefRefPtr<CefListValue> CefDictionaryValue::GetList(const CefString& key) const {
  const CefValue* value = Find(key);
  return value ? value->GetList() : nullptr;
}

// Stores a deep copy, so the caller can go on changing its value without touching the entry.
bool CefDictionaryValue::SetValue(const CefString& key, CefRefPtr<CefValue> value) {
  if (!value)
    return false;
  entries_[key.ToString()] = value->Copy();
  return true;
}

bool CefDictionaryValue::SetNull(const CefString& key) {
  return Slot(key).SetNull();
}

bool CefDictionaryValue::SetBool(const CefString& key, bool value) {
  return Slot(key).SetBool(value);
}

bool CefDictionaryValue::SetInt(const CefString& key, int value) {
  return Slot(key).SetInt(value);
}

bool CefDictionaryValue::SetDouble(const CefString& key, double value) {
  return Slot(key).SetDouble(value);
}

bool CefDictionaryValue::SetString(const CefString& key, const CefString& value) {
  return Slot(key).SetString(value);
}

bool CefDictionaryValue::SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) {
  if (!value)
    return false;
  // Copied before the slot is replaced, so that storing a container into itself stores its old content.
  CefRefPtr<CefBinaryValue> copy = value->Copy();
  return Slot(key).SetBinary(copy);
}

bool CefDictionaryValue::SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) {
  if (!value)
    return false;
  // Copying first also prevents a cycle: storing d = {a: 1} into itself under "self" gives {a: 1,
  // self: {a: 1}}.
  CefRefPtr<CefDictionaryValue> copy = value->Copy(false);
  return Slot(key).SetDictionary(copy);
}

bool CefDictionaryValue::SetList(const CefString& key, CefRefPtr<CefListValue> value) {
  if (!value)
    return false;
  CefRefPtr<CefListValue> copy = value->Copy();
  return Slot(key).SetList(copy);
}

// CefListValue

CefRefPtr<CefListValue> CefListValue::Create() {
  return new CefListValue();
}

bool CefListValue::IsEqual(CefRefPtr<CefListValue> that) const {
  if (!that)
    return false;
  if (that.get() == this)
    return true;
  if (that->items_.size() != items_.size())
    return false;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i]->IsEqual(that->items_[i]))
      return false;
  }
  return true;
}

CefRefPtr<CefListValue> CefListValue::Copy() const {
  CefRefPtr<CefListValue> copy = Create();
  // Room for all items is taken at once, so the loop below does not reallocate.
  copy->items_.reserve(items_.size());
  for (const auto& item : items_)
    copy->items_.push_back(item->Copy());
  return copy;
}

// Shrinking drops the tail. Growing adds a separate CefValue for each new position, since Copy and
// IsEqual dereference every item; a plain resize would leave null references there.
bool CefListValue::SetSize(size_t size) {
  if (size < items_.size()) {
    items_.resize(size);
    return true;
  }
  while (items_.size() < size)
    items_.push_back(CefValue::Create());
  return true;
}

bool CefListValue::Clear() {
  items_.clear();
  return true;
}

// Later items move down by one, so a loop that removes while counting upwards skips items.
bool CefListValue::Remove(size_t index) {
  if (index >= items_.size())
    return false;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

const CefValue* CefListValue::Find(size_t index) const {
  return index < items_.size() ? items_[index].get() : nullptr;
}

// Writing past the end grows the list: index 4 in a list of 2 makes it 5 long, with fresh values
// at 2 and 3. As with dictionaries, arguments are checked before this is called.
CefValue& CefListValue::Slot(size_t index) {
  if (index >= items_.size())
    SetSize(index + 1);
  items_[index] = CefValue::Create();
  return *items_[index];
}

CefValueType CefListValue::GetType(size_t index) const {
  const CefValue* value = Find(index);
  return value ? value->GetType() : VTYPE_INVALID;
}

// A view, as in the dictionary: scalars are detached, containers are shared with the item.
CefRefPtr<CefValue> CefListValue::GetValue(size_t index) const {
  return index < items_.size() ? items_[index]->View() : nullptr;
}

bool CefListValue::GetBool(size_t index) const {
  const CefValue* value = Find(index);
  return value && value->GetBool();
}

int CefListValue::GetInt(size_t index) const {
  const CefValue* value = Find(index);
  return value ? value->GetInt() : 0;
}

double CefListValue::GetDouble(size_t index) const {
  const CefValue* value = Find(index);
  return value ? value->GetDouble() : 0;
}

CefString CefListValue::GetString(size_t index) const {
  const CefValue* value = Find(index);
  return value ? value->GetString() : CefString();
}

CefRefPtr<CefBinaryValue> CefListValue::GetBinary(size_t index) const {
  const CefValue* value = Find(index);
  return value ? value->GetBinary() : nullptr;
}

CefRefPtr<CefDictionaryValue> CefListValue::GetDictionary(size_t index) const {
  const CefValue* value = Find(index);
  return value ? value->GetDictionary() : nullptr;
}

CefRefPtr<CefListValue> CefListValue::GetList(size_t index) const {
  const CefValue* value = Find(index);
  return value ? value->GetList() : nullptr;
}

// Grows the list like Slot, but puts a copy of the whole value in place, whatever its type.
bool CefListValue::SetValue(size_t index, CefRefPtr<CefValue> value) {
  if (!value)
    return false;
  if (index >= items_.size())
    SetSize(index + 1);
  items_[index] = value->Copy();
  return true;
}

bool CefListValue::SetNull(size_t index) {
  return Slot(index).SetNull();
}

bool CefListValue::SetBool(size_t index, bool value) {
  return Slot(index).SetBool(value);
}

bool CefListValue::SetInt(size_t index, int value) {
  return Slot(index).SetInt(value);
}

bool CefListValue::SetDouble(size_t index, double value) {
  return Slot(index).SetDouble(value);
}

bool CefListValue::SetString(size_t index, const CefString& value) {
  return Slot(index).SetString(value);
}

bool CefListValue::SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) {
  // Refused before Slot runs, so a null neither grows the list nor discards the item.
  if (!value)
    return false;
  CefRefPtr<CefBinaryValue> copy = value->Copy();
  return Slot(index).SetBinary(copy);
}

bool CefListValue::SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value) {
  if (!value)
    return false;
  CefRefPtr<CefDictionaryValue> copy = value->Copy(false);
  return Slot(index).SetDictionary(copy);
}

bool CefListValue::SetList(size_t index, CefRefPtr<CefListValue> value) {
  if (!value)
    return false;
  // Taken before Slot can grow the list: appending [1] to itself at index 1 gives [1, [1]].
  CefRefPtr<CefListValue> copy = value->Copy();
  return Slot(index).SetList(copy);
}
