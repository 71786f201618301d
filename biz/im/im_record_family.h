// The generated record family of the media metadata and sync push records: a presence flag beside each field,
// a MessagePack form keyed by field number and a JSON form keyed by field name. A record lists its fields
// once (Fields()); the codecs here walk that list.
#ifndef BIZ_IM_IM_RECORD_FAMILY_H_
#define BIZ_IM_IM_RECORD_FAMILY_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rapidjson/document.h"

namespace biz {
namespace record_family {

enum class FieldKind { kText, kInteger, kTextList, kTextMap };

// One field of a record, pointing at the record's own flag and value.
struct FieldRef {
  int number;
  const char* name;
  FieldKind kind;
  bool* has;
  void* value;
};

using Fields = std::vector<FieldRef>;

inline FieldRef Field(int number, const char* name, bool* has, std::string* value) {
  return FieldRef{number, name, FieldKind::kText, has, value};
}
inline FieldRef Field(int number, const char* name, bool* has, int64_t* value) {
  return FieldRef{number, name, FieldKind::kInteger, has, value};
}
inline FieldRef Field(int number, const char* name, bool* has, std::vector<std::string>* value) {
  return FieldRef{number, name, FieldKind::kTextList, has, value};
}
inline FieldRef Field(int number, const char* name, bool* has, std::map<std::string, std::string>* value) {
  return FieldRef{number, name, FieldKind::kTextMap, has, value};
}

// Texts of 32 to 255 bytes take the 16-bit length form (never str8), as the server's peers expect.
bool Pack(const Fields& fields, std::string* out);
// Consumes what it reads from the front of `*in`, also on failure; never clears the record first.
bool Unpack(const Fields& fields, std::string* in);
bool ToJson(const Fields& fields, rapidjson::Document* doc);
bool ToJson(const Fields& fields, std::string* out);
bool FromJson(const Fields& fields, const rapidjson::Value& object);
bool FromJson(const Fields& fields, const std::string& text);
void Clear(const Fields& fields);

}  // namespace record_family
}  // namespace biz

// Accessors of one field, in the family's fixed pattern; the flag and value members follow in field order.
#define BIZ_RECORD_FIELD(Type, name)   \
 public:                               \
  bool has_##name() const {            \
    return has_##name##_;              \
  }                                    \
  const Type& name() const {           \
    return name##_;                    \
  }                                    \
  void set_##name(const Type& value) { \
    name##_ = value;                   \
    has_##name##_ = true;              \
  }                                    \
  Type* mutable_##name() {             \
    has_##name##_ = true;              \
    return &name##_;                   \
  }                                    \
  void clear_##name() {                \
    name##_ = Type();                  \
    has_##name##_ = false;             \
  }                                    \
                                       \
 private:                              \
  bool has_##name##_ = false;          \
  Type name##_ = Type();

// The whole-record operations every member of the family offers. Fields() lists the record's fields.
#define BIZ_RECORD_OPERATIONS(Record)                                                                 \
 public:                                                                                              \
  Record() {                                                                                          \
    clear();                                                                                          \
  }                                                                                                   \
  void clear() {                                                                                      \
    ::biz::record_family::Clear(Fields());                                                            \
  }                                                                                                   \
  bool isInitialized() const {                                                                        \
    return true;                                                                                      \
  }                                                                                                   \
  bool packb(std::string* out) const {                                                                \
    return ::biz::record_family::Pack(ConstFields(), out);                                            \
  }                                                                                                   \
  bool unpackb(std::string* in) {                                                                     \
    return ::biz::record_family::Unpack(Fields(), in);                                                \
  }                                                                                                   \
  bool toJson(rapidjson::Document* doc) const {                                                       \
    return ::biz::record_family::ToJson(ConstFields(), doc);                                          \
  }                                                                                                   \
  bool toJson(std::string* out) const {                                                               \
    return ::biz::record_family::ToJson(ConstFields(), out);                                          \
  }                                                                                                   \
  bool fromJson(const rapidjson::Value& object) {                                                     \
    return ::biz::record_family::FromJson(Fields(), object);                                          \
  }                                                                                                   \
  bool fromJson(const std::string& text) {                                                            \
    return ::biz::record_family::FromJson(Fields(), text);                                            \
  }                                                                                                   \
  /* Nothing calls these three; the copy leaves the record as it is and the debug texts are empty. */ \
  void copyFrom(const Record&) {}                                                                     \
  std::string debugString() const {                                                                   \
    return std::string();                                                                             \
  }                                                                                                   \
  std::string shortDebugString() const {                                                              \
    return std::string();                                                                             \
  }                                                                                                   \
                                                                                                      \
 private:                                                                                             \
  ::biz::record_family::Fields ConstFields() const {                                                  \
    return const_cast<Record*>(this)->Fields();                                                       \
  }

#endif  // BIZ_IM_IM_RECORD_FAMILY_H_
