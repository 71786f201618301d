/*
 * Implements a value that holds one kind of data at a time, with a callback kept in a member of
 * its own beside the payload. Constructors choose the kind, and the accessors for data demand
 * exactly that kind, throwing bad_variant_access instead of converting. The key and index
 * operations are built on the map and array accessors, so they throw in the same way on the wrong
 * kind. dump() walks nested arrays and maps recursively to produce readable text.
 */
#include "vonmir_mvvm/ui_base/base_variant.h"

#include <cinttypes>
#include <utility>

#include "base/strings/stringprintf.h"

namespace client_zell {

namespace {

// Tests by pointer, so a mismatch becomes this module's exception. Kinds must match exactly: a
// value stored as int64_t is refused by asUint64(), even when it is positive.
template <typename T, typename Payload>
T& Get(Payload& v) {
  T* value = std::get_if<T>(&v);
  if (!value)
    throw bad_variant_access();
  return *value;
}

template <typename T, typename Payload>
const T& GetConst(const Payload& v) {
  const T* value = std::get_if<T>(&v);
  if (!value)
    throw bad_variant_access();
  return *value;
}

}  // namespace

// A default value is a valid bool false, not an empty state; this is what operator[] on a map
// inserts for a new key.
Variant::Variant() : v(false), is_valid(true) {}
Variant::Variant(bool value) : v(value), is_valid(true) {}
Variant::Variant(double value) : v(value), is_valid(true) {}
Variant::Variant(unsigned long value) : v(static_cast<uint64_t>(value)), is_valid(true) {}
Variant::Variant(long value) : v(static_cast<int64_t>(value)), is_valid(true) {}
// `value` must point to terminated text: std::string cannot be built from null.
Variant::Variant(char* value) : v(std::string(value)), is_valid(true) {}
Variant::Variant(const char* value) : v(std::string(value)), is_valid(true) {}
Variant::Variant(std::string& value) : v(value), is_valid(true) {}
Variant::Variant(const std::string& value) : v(value), is_valid(true) {}
Variant::Variant(const Array& value) : v(value), is_valid(true) {}
Variant::Variant(const Map& value) : v(value), is_valid(true) {}
// Leaves the payload at its default; is_function is what marks the value as a callback.
Variant::Variant(const Function& value) : is_function(true), is_valid(true), function(value) {}

Variant::Variant(const Variant& other) = default;

Variant::Variant(Variant&& other) noexcept
    : v(std::move(other.v)),
      is_function(other.is_function),
      is_valid(other.is_valid),
      function(std::move(other.function)) {
  // A moved-from callable is left in an unspecified state, so it is cleared explicitly. The source
  // keeps its is_function flag and should be reassigned before further use.
  other.function = nullptr;
}

Variant& Variant::operator=(const Variant& other) = default;

Variant& Variant::operator=(Variant&& other) noexcept {
  // Without this test, moving a value onto itself would end by clearing its own callback.
  if (this == &other)
    return *this;
  v = std::move(other.v);
  is_function = other.is_function;
  is_valid = other.is_valid;
  function = std::move(other.function);
  other.function = nullptr;
  return *this;
}

// Members go in reverse order of declaration: the callback, then the payload.
Variant::~Variant() = default;

bool Variant::asBool() const {
  return GetConst<bool>(v);
}
double Variant::asDouble() const {
  return GetConst<double>(v);
}
uint64_t Variant::asUint64() const {
  return GetConst<uint64_t>(v);
}
int64_t Variant::asInt64() const {
  return GetConst<int64_t>(v);
}
std::string& Variant::asString() {
  return Get<std::string>(v);
}
const std::string& Variant::asConstString() const {
  return GetConst<std::string>(v);
}
Variant::Array& Variant::asArray() {
  return Get<Array>(v);
}
const Variant::Array& Variant::asConstArray() const {
  return GetConst<Array>(v);
}
Variant::Map& Variant::asMap() {
  return Get<Map>(v);
}
const Variant::Map& Variant::asConstMap() const {
  return GetConst<Map>(v);
}
Variant::Function& Variant::asFunction() {
  // Unlike the data accessors this checks no kind, so test isFunction() before calling the result.
  return function;
}
const Variant::Function& Variant::asConstFunction() {
  return function;
}

bool Variant::has(const std::string& key) const {
  // Throws when the value is not a map, so callers check isMap() first, as BaseQtView::toast does.
  const Map& map = asConstMap();
  return map.find(key) != map.end();
}

const Variant& Variant::at(const std::string& key) const {
  // Never inserts: a missing key throws, where operator[] would add it.
  return asConstMap().at(key);
}

Variant& Variant::operator[](const std::string& key) {
  // Inserts false under a missing key, so even a plain read through this operator can grow the
  // map.
  return asMap()[key];
}

bool Variant::has(const int& index) const {
  return hasIndex(index);
}
bool Variant::has(const long& index) const {
  return hasIndex(index);
}
const Variant& Variant::at(const int& index) const {
  return atIndex(index);
}
const Variant& Variant::at(const long& index) const {
  return atIndex(index);
}
Variant& Variant::operator[](const int& index) {
  // Unchecked and never grows the array: the index must already satisfy has(index). Use at() for a
  // checked read.
  return asArray()[index];
}
Variant& Variant::operator[](const long& index) {
  return asArray()[index];
}

bool Variant::hasIndex(long index) const {
  const Array& array = asConstArray();
  // An array of three accepts 0 to 2; -1 and 3 give false, while a value that is not an array
  // throws.
  return index >= 0 && static_cast<size_t>(index) < array.size();
}

const Variant& Variant::atIndex(long index) const {
  const Array& array = asConstArray();
  // A negative index reads as a huge unsigned one, as the standard library's check reports it.
  size_t position = static_cast<size_t>(index);
  // With three elements and a 64-bit size_t, index -1 becomes 18446744073709551615 and is rejected
  // by this single comparison.
  if (position >= array.size()) {
    throw std::out_of_range(base::StringPrintf(
        "vector::_M_range_check: __n (which is %zu) >= this->size() (which is %zu)", position, array.size()));
  }
  return array[position];
}

std::string Variant::dump() {
  std::string out;
  // Null stands for this value itself. A map holding the array 1, 2 under "a" comes out as {a:[1,
  // 2, ]; }, which is for reading and not parseable JSON.
  convertInnerToJson(out, nullptr);
  return out;
}

void Variant::convertInnerToJson(std::string& out, Variant* value) {
  Variant& target = value ? *value : *this;
  if (target.isArray()) {
    out.append("[");
    for (Variant& element : target.asArray()) {
      convertInnerToJson(out, &element);
      // Added after the last element too, hence the trailing separator.
      out.append(", ");
    }
    out.append("]");
    return;
  }
  if (target.isMap()) {
    out.append("{");
    for (auto& member : target.asMap()) {
      out.append(member.first);
      out.append(":");
      convertInnerToJson(out, &member.second);
      out.append("; ");
    }
    out.append("}");
    return;
  }
  if (target.isBool()) {
    out.append(target.asBool() ? "true" : "false");
  } else if (target.isInt64()) {
    base::StringAppendF(&out, "%" PRId64, target.asInt64());
  } else if (target.isUint64()) {
    base::StringAppendF(&out, "%" PRIu64, target.asUint64());
  } else if (target.isDouble()) {
    // Always six decimals: 0.5 prints as 0.500000, and 0.0000001 as 0.000000.
    base::StringAppendF(&out, "%f", target.asDouble());
  } else if (target.isFunction()) {
    out.append("function");
  } else if (target.isString()) {
    // Written without quotes or escaping, so text containing "; " looks the same as a member
    // boundary.
    out.append(target.asConstString());
  }
}

}  // namespace client_zell
