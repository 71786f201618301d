/*
 * Moves C++ values into and out of rapidjson values, with one small archive object for each JSON
 * value. The overloads of serialize_load and serialize_save are picked by the field's type: plain
 * values are converted directly, while vectors and named members make a new archive for the inner
 * value and recurse. A type with no overload of its own is taken as a record and handed to its
 * serializer. Archives hold only pointers, so the document and its allocator must outlive them.
 */
#ifndef UTILITY_SRLZ_ARCHIVE_RAPIDJSON_H_
#define UTILITY_SRLZ_ARCHIVE_RAPIDJSON_H_

#include <cstdint>
#include <string>
#include <vector>

#include "rapidjson/document.h"
#include "utility/srlz/srlz_base.h"
#include "utility/srlz/srlz_member.h"
#include "utility/srlz/srlz_string_util.h"

namespace srlz {

// A read position on one JSON value. It does not own the value, and going deeper means making
// another archive on the inner value.
class iarchive_rapidjson : public iarchive_base<iarchive_rapidjson> {
 public:
  typedef rapidjson::Value JsonValue;

  explicit iarchive_rapidjson(const JsonValue& value) : jsonVal_(&value) {}
  const JsonValue& value() const { return *jsonVal_; }

 private:
  const JsonValue* jsonVal_;
};

// Writes into a value owned by a document; every string and member goes into that document's
// allocator, so the result lives as long as the document.
class oarchive_rapidjson : public oarchive_base<oarchive_rapidjson> {
 public:
  typedef rapidjson::Value JsonValue;
  typedef rapidjson::Value::AllocatorType Allocator;

  oarchive_rapidjson(JsonValue& value, Allocator& allocator) : jsonVal_(&value), allocator_(&allocator) {}
  JsonValue& value() const { return *jsonVal_; }
  Allocator& allocator() const { return *allocator_; }

 private:
  JsonValue* jsonVal_;
  Allocator* allocator_;
};

// Reading never fails as a whole: a value of the wrong kind leaves its field as it was.

template <class T>
void serialize_load(const iarchive_rapidjson& ar, T& t);
// The overloads are declared ahead of the helpers because those call srlz::serialize_load and
// srlz::serialize_save with the namespace written out, and such a call in a template finds only
// what is declared before it. An overload for a new type belongs in this list; otherwise vectors
// of that type would take the record path.
template <class CharType>
void serialize_load(const iarchive_rapidjson& ar, std::basic_string<CharType>& t);
inline void serialize_load(const iarchive_rapidjson& ar, int& t);
inline void serialize_load(const iarchive_rapidjson& ar, int64_t& t);
inline void serialize_load(const iarchive_rapidjson& ar, bool& t);
template <class T, class A>
void serialize_load(const iarchive_rapidjson& ar, std::vector<T, A>& t);
template <class O, size_t offset, class C, class V, class I>
void serialize_load(const iarchive_rapidjson& ar, member_nvio<O, offset, C, V, I>& t);

template <class T>
void serialize_save(oarchive_rapidjson& ar, const T& t);
template <class CharType>
void serialize_save(oarchive_rapidjson& ar, const std::basic_string<CharType>& t);
inline void serialize_save(oarchive_rapidjson& ar, const int& t);
inline void serialize_save(oarchive_rapidjson& ar, const int64_t& t);
inline void serialize_save(oarchive_rapidjson& ar, const bool& t);
template <class T, class A>
void serialize_save(oarchive_rapidjson& ar, const std::vector<T, A>& t);
template <class O, size_t offset, class C, class V, class I>
void serialize_save(oarchive_rapidjson& ar, const member_nvio<O, offset, C, V, I>& t);

namespace json_detail {

// Left undefined, so that a kind without a specialisation fails to compile.
template <int kind>
struct serialize_load_helper;

// Sequences: every array element yields one entry, a malformed element a default one.
template <>
struct serialize_load_helper<1> {
  template <class Container>
  static void serialize_load(const iarchive_rapidjson& ar, Container& c) {
    if (!ar.value().IsArray())
      return;
    // Cleared only once the value is known to be an array: [] empties the container, while a value
    // of another kind leaves its old entries.
    c.clear();
    for (const auto& element : ar.value().GetArray()) {
      // Value-initialised, so an element that cannot be read keeps its place: [1, "x", 3] read
      // into a vector of int gives 1, 0, 3.
      typename Container::value_type item{};
      iarchive_rapidjson element_ar(element);
      srlz::serialize_load(element_ar, item);
      c.push_back(item);
    }
  }
};

struct serialize_save_helper {
  template <class Container>
  static void serialize_save(oarchive_rapidjson& ar, const Container& c) {
    // Set before the loop so that an empty container is written as [] and not as null.
    ar.value().SetArray();
    for (const auto& item : c) {
      rapidjson::Value element;
      oarchive_rapidjson element_ar(element, ar.allocator());
      srlz::serialize_save(element_ar, item);
      // PushBack moves the element into the array and leaves null behind. This needs the element's
      // contents to come from the same allocator, which is why element_ar is given ar's.
      ar.value().PushBack(element, ar.allocator());
    }
  }
};

}  // namespace json_detail

// A record: its own bindings.
template <class T>
void serialize_load(const iarchive_rapidjson& ar, T& t) {
  // ar is const, so the binding gets a non-const archive on the same value.
  iarchive_rapidjson record_ar(ar.value());
  serializer<T>::serialize(record_ar, t);
}

template <class T>
void serialize_save(oarchive_rapidjson& ar, const T& t) {
  // One serialize function handles both directions and so gets a non-const object. While saving, a
  // binding must only read t, because callers pass objects they hold as const.
  serializer<T>::serialize(ar, const_cast<T&>(t));
}

// A text stops at its first zero byte when read, and is written with its full length.
template <>
inline void serialize_load<char>(const iarchive_rapidjson& ar, std::string& t) {
  if (ar.value().IsString())
    t = ar.value().GetString();
}

template <>
inline void serialize_save<char>(oarchive_rapidjson& ar, const std::string& t) {
  std::string text = internal::StringConvert<char>::invoke(t);
  // Passing the allocator makes rapidjson copy the bytes; without the copy the value would point
  // into text, which ends with this function.
  ar.value().SetString(text.data(), static_cast<rapidjson::SizeType>(text.size()), ar.allocator());
}

// Wide members are only ever written by the system; reading takes a string's UTF-8 text.
template <>
inline void serialize_load<wchar_t>(const iarchive_rapidjson& ar, std::wstring& t) {
  if (ar.value().IsString())
    t = base::UTF8ToWide(ar.value().GetString());
}

template <>
inline void serialize_save<wchar_t>(oarchive_rapidjson& ar, const std::wstring& t) {
  std::string text = internal::StringConvert<wchar_t>::invoke(t);
  ar.value().SetString(text.data(), static_cast<rapidjson::SizeType>(text.size()), ar.allocator());
}

inline void serialize_load(const iarchive_rapidjson& ar, int& t) {
  // IsInt holds only for whole numbers that fit in int: 3000000000, 2.5 and even 2.0 leave the
  // field as it was.
  if (ar.value().IsInt())
    t = ar.value().GetInt();
}

inline void serialize_save(oarchive_rapidjson& ar, const int& t) {
  ar.value().SetInt(t);
}

inline void serialize_load(const iarchive_rapidjson& ar, int64_t& t) {
  // Smaller integers pass as well, but 9223372036854775808, one above the largest int64_t, does
  // not and leaves the field alone.
  if (ar.value().IsInt64())
    t = ar.value().GetInt64();
}

inline void serialize_save(oarchive_rapidjson& ar, const int64_t& t) {
  ar.value().SetInt64(t);
}

// Only true and false: "true", 1 and the like leave the field as it was.
inline void serialize_load(const iarchive_rapidjson& ar, bool& t) {
  if (ar.value().IsBool())
    t = ar.value().GetBool();
}

inline void serialize_save(oarchive_rapidjson& ar, const bool& t) {
  ar.value().SetBool(t);
}

template <class T, class A>
void serialize_load(const iarchive_rapidjson& ar, std::vector<T, A>& t) {
  json_detail::serialize_load_helper<1>::serialize_load(ar, t);
}

template <class T, class A>
void serialize_save(oarchive_rapidjson& ar, const std::vector<T, A>& t) {
  json_detail::serialize_save_helper::serialize_save(ar, t);
}

// Reads one named member of the object that ar stands on. A missing member and an explicit null
// are treated alike and go through SetDefault with the binding's ival; a member that is present
// goes to the loader for its type, which decides what a wrong kind does.
template <class O, size_t offset, class C, class V, class I>
void serialize_load(const iarchive_rapidjson& ar, member_nvio<O, offset, C, V, I>& t) {
  if (!t.name || !ar.value().IsObject())
    return;
  std::string key = internal::StringNameConvert(t.name);
  // StringRef only points at key's characters, which is enough for the lookup because key lives to
  // the end of this function.
  auto member = ar.value().FindMember(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size())));
  if (member == ar.value().MemberEnd() || member->value.IsNull()) {
    json_internal::SetDefault<V, I>::set(*t.value, *t.ival);
    return;
  }
  iarchive_rapidjson member_ar(member->value);
  serialize_load(member_ar, *t.value);
}

template <class O, size_t offset, class C, class V, class I>
void serialize_save(oarchive_rapidjson& ar, const member_nvio<O, offset, C, V, I>& t) {
  // A new value starts as null, and the first member turns it into an object. Later members must
  // find it already an object, since calling SetObject again would drop those written before.
  if (!ar.value().IsObject())
    ar.value().SetObject();
  std::string key = internal::StringNameConvert(t.name);
  // The name is copied into the allocator because key is local, while the member lives on in the
  // document.
  rapidjson::Value name(key.data(), static_cast<rapidjson::SizeType>(key.size()), ar.allocator());
  rapidjson::Value value;
  oarchive_rapidjson member_ar(value, ar.allocator());
  serialize_save(member_ar, *t.value);
  // AddMember moves both values in and does not look for an equal name, so two bindings with one
  // name would write the member twice.
  ar.value().AddMember(name, value, ar.allocator());
}

}  // namespace srlz

#endif  // UTILITY_SRLZ_ARCHIVE_RAPIDJSON_H_
