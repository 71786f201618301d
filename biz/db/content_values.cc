/*
 * Holds the column values of a write, each with its exact kind, in one sorted map. The typed
 * setters and getters only fix the kind and pass on to Set and Get. BaseDB::BindValue later reads
 * the pairs from getValues and chooses the SQLite binding by kind.
 */
#include "biz/db/content_values.h"

namespace biz {

// setAsInt64 stores its value as long; a 4-byte long would cut off the upper half.
static_assert(sizeof(long) == 8, "the 64-bit kind of a content value is long");

ContentValues::ContentValues() = default;
ContentValues::~ContentValues() = default;

int32_t ContentValues::Size() const {
  return static_cast<int32_t>(values_.size());
}

bool ContentValues::Empty() const {
  return values_.empty();
}

template <typename T>
void ContentValues::Set(const std::string& key, T value) {
  if (key.empty())
    return;
  // The kind is named outright instead of being left to the variant's converting constructor.
  values_[key] = Variant(std::in_place_type<T>, std::move(value));
}

template <typename T>
T ContentValues::Get(const std::string& key) const {
  if (key.empty())
    return T();
  auto found = values_.find(key);
  if (found == values_.end())
    return T();
  // A different kind gives null here: after setAsInt32("n", 5), getAsInt64("n") returns 0, just as
  // for a missing key.
  const T* value = std::get_if<T>(&found->second);
  return value ? *value : T();
}

void ContentValues::setAsBool(const std::string& key, bool value) {
  Set<bool>(key, value);
}

void ContentValues::setAsDouble(const std::string& key, double value) {
  Set<double>(key, value);
}

void ContentValues::setAsInt32(const std::string& key, int32_t value) {
  Set<int>(key, value);
}

void ContentValues::setAsInt64(const std::string& key, int64_t value) {
  Set<long>(key, value);
}

void ContentValues::setAsString(const std::string& key, const std::string& value) {
  Set<std::string>(key, value);
}

bool ContentValues::getAsBool(const std::string& key) {
  return Get<bool>(key);
}

double ContentValues::getAsDouble(const std::string& key) {
  return Get<double>(key);
}

int32_t ContentValues::getAsInt32(const std::string& key) {
  return Get<int>(key);
}

int64_t ContentValues::getAsInt64(const std::string& key) {
  return Get<long>(key);
}

std::string ContentValues::getAsString(const std::string& key) {
  return Get<std::string>(key);
}

// Tells a missing key, which gives the empty kind, from a stored 0 or empty text.
ContentValues::Variant ContentValues::getValue(const std::string& key) const {
  auto found = values_.find(key);
  return found == values_.end() ? Variant() : found->second;
}

void ContentValues::getKeys(Keys& keys) const {
  for (const auto& entry : values_)
    keys.push_back(entry.first);
}

void ContentValues::getValues(Values& values) const {
  for (const auto& entry : values_)
    values.push_back(entry);
}

}  // namespace biz
