// Schemas of map-shaped values: how views and view-models agree on the shape of a request they hand each other.
// The sender makes a value with ProtoFactory::create and fills it through a ProtoWriter; the receiver reads it
// through a ProtoReader over the same schema. UI thread only.
//
// A field is named by a path of names joined by "."; each name is looked up in the schema's top-level table.
#ifndef VONMIR_MVVM_UI_BASE_BASE_PROTO_H_
#define VONMIR_MVVM_UI_BASE_BASE_PROTO_H_

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "vonmir_mvvm/ui_base/base_variant.h"

namespace client_zell {

// Field kinds.
constexpr int32_t ProtoFieldType_None = -1;
constexpr int32_t ProtoFieldType_Bool = 0;
constexpr int32_t ProtoFieldType_Str = 1;
constexpr int32_t ProtoFieldType_Uint64 = 2;
constexpr int32_t ProtoFieldType_Int64 = 3;
constexpr int32_t ProtoFieldType_Double = 4;
constexpr int32_t ProtoFieldType_Map = 5;
constexpr int32_t ProtoFieldType_Arr = 6;

struct ProtoField;
// Walked in byte order of the names.
using ProtoFields = std::map<std::string, ProtoField>;

struct ProtoField {
  int32_t type;
  // Must hold a value of the field's kind; unused for a map, which is made from `fields`.
  Variant default_value;
  ProtoFields fields;
};

struct Proto {
  ProtoFields fields;
};

class ProtoFactory {
 public:
  // A new map with every top-level field at its default.
  static VariantPtr create(const Proto& proto);
  // Accepts every value: nothing is validated against a schema.
  static bool check(const Proto& proto, VariantPtr value);

 protected:
  friend class ProtoReader;
  friend class ProtoWriter;

  static VariantPtr create(const ProtoFields& fields);
  static VariantPtr create(const ProtoField& field);
  static bool check(const ProtoFields& fields, const Variant& value);

  // The value at `path`. Each name the schema knows steps into the member of that name, which a missing one is
  // first inserted as (false); a step through a value that is not a map throws bad_variant_access. An unknown
  // name stops the walk where it is: an unknown first name, or an empty path, gives the root.
  static const Variant& get_field(const Proto& proto, const std::string& path, VariantPtr root);
  // Assigns `value` at `path` when every name is in the schema and `value` is of the last name's kind; false
  // otherwise, leaving the field as it was (members the walk inserted stay).
  static bool set_field(const Proto& proto, const std::string& path, VariantPtr root, const Variant& value);

  // A stored value of another kind reads as false, 0, 0.0 or "".
  static bool get_field_bool(const Proto& proto, const std::string& path, VariantPtr root);
  static int64_t get_field_int64(const Proto& proto, const std::string& path, VariantPtr root);
  static uint64_t get_field_uint64(const Proto& proto, const std::string& path, VariantPtr root);
  static double get_field_double(const Proto& proto, const std::string& path, VariantPtr root);
  static std::string get_field_string(const Proto& proto, const std::string& path, VariantPtr root);
  // Whatever is there, untested.
  static const Variant& get_field_arr(const Proto& proto, const std::string& path, VariantPtr root);
  static const Variant& get_field_proto(const Proto& proto, const std::string& path, VariantPtr root);

  static bool set_field_bool(const Proto& proto, const std::string& path, VariantPtr root, bool value);
  static bool set_field_int64(const Proto& proto, const std::string& path, VariantPtr root, int64_t value);
  static bool set_field_uint64(const Proto& proto, const std::string& path, VariantPtr root, uint64_t value);
  static bool set_field_double(const Proto& proto, const std::string& path, VariantPtr root, double value);
  static bool set_field_string(const Proto& proto, const std::string& path, VariantPtr root, const std::string& value);
  // The schema's kind of the field decides whether an array or a map is expected.
  static bool set_field_arr(const Proto& proto, const std::string& path, VariantPtr root, const Variant& value);
  static bool set_field_proto(const Proto& proto, const std::string& path, VariantPtr root, const Variant& value);
};

// Reads a value through a schema. The value is shared, not copied: a read may insert a missing member.
class ProtoReader {
 public:
  // `vt` must not be null.
  ProtoReader(const Proto& proto, VariantPtr vt);

  bool get_bool(const std::string& path) const;
  int64_t get_int64(const std::string& path) const;
  uint64_t get_uint64(const std::string& path) const;
  double get_double(const std::string& path) const;
  std::string get_string(const std::string& path) const;
  Variant get_arr(const std::string& path) const;
  Variant get_proto(const std::string& path) const;

 private:
  VariantPtr vt_;
  Proto proto_;
};

// Writes into a value through a schema; every holder of the same pointer sees the writes.
class ProtoWriter {
 public:
  // `vt` must not be null.
  ProtoWriter(const Proto& proto, VariantPtr vt);

  // True when the value was stored.
  bool set_bool(const std::string& path, bool value);
  bool set_int64(const std::string& path, int64_t value);
  bool set_uint64(const std::string& path, uint64_t value);
  bool set_double(const std::string& path, double value);
  bool set_string(const std::string& path, const std::string& value);
  bool set_arr(const std::string& path, const Variant& value);
  bool set_proto(const std::string& path, const Variant& value);

 private:
  VariantPtr vt_;
  Proto proto_;
};

// Cuts a path into names, by the rule of splitString (base_router.h).
std::deque<std::string> splitString_(const std::string& s, const std::string& delim);

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_BASE_BASE_PROTO_H_
