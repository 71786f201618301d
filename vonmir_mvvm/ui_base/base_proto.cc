/*
 * Builds a tree of Variant values from a Proto description and reads or writes its values by
 * dotted path. In ProtoFactory, create turns field descriptions into a map filled with defaults,
 * get_field walks the tree by name, and set_field walks it and stores a value of the declared
 * kind. The typed getters and setters go through those two, and ProtoReader and ProtoWriter
 * forward to them with the proto and tree given at construction. The tree is shared through
 * VariantPtr, so a reader and a writer built on the same pointer work on the same values.
 */
#include "vonmir_mvvm/ui_base/base_proto.h"

#include <utility>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace {

const char kPathDelimiter[] = ".";

// Tests a value against a field's declared type and converts nothing. A type without a case here
// gives false, so set_field refuses a value for such a field.
bool HoldsKind(const Variant& value, int32_t kind) {
  switch (kind) {
    case ProtoFieldType_Bool:
      return value.isBool();
    case ProtoFieldType_Str:
      return value.isString();
    case ProtoFieldType_Uint64:
      return value.isUint64();
    case ProtoFieldType_Int64:
      return value.isInt64();
    case ProtoFieldType_Double:
      return value.isDouble();
    case ProtoFieldType_Arr:
      return value.isArray();
    case ProtoFieldType_Map:
      return value.isMap();
    default:
      return false;
  }
}

}  // namespace

std::deque<std::string> splitString_(const std::string& s, const std::string& delim) {
  return splitString(s, delim);
}

VariantPtr ProtoFactory::create(const Proto& proto) {
  return create(proto.fields);
}

bool ProtoFactory::check(const Proto& proto, VariantPtr value) {
  return true;
}

// Works together with the overload for a single field, which calls back here for a map field, so
// nested descriptions become nested maps. An empty set of fields gives an empty map, not an empty
// Variant.
VariantPtr ProtoFactory::create(const ProtoFields& fields) {
  auto value = std::make_shared<Variant>(Variant::Map{});
  Variant::Map& map = value->asMap();
  // Each create call returns a new Variant that nothing else holds, so its content can be moved
  // into the map.
  for (const auto& field : fields)
    map[field.first] = std::move(*create(field.second));
  return value;
}

// The default is read with the accessor that belongs to field.type, so default_value has to be of
// the declared type. A type without a case gives an empty Variant.
VariantPtr ProtoFactory::create(const ProtoField& field) {
  const Variant& fallback = field.default_value;
  switch (field.type) {
    case ProtoFieldType_Bool:
      return std::make_shared<Variant>(fallback.asBool());
    case ProtoFieldType_Str:
      return std::make_shared<Variant>(fallback.asConstString());
    case ProtoFieldType_Uint64:
      // The cast gives the constructor a plain unsigned long, whichever built-in type uint64_t
      // stands for on the platform. The signed case does the same with long.
      return std::make_shared<Variant>(static_cast<unsigned long>(fallback.asUint64()));
    case ProtoFieldType_Int64:
      return std::make_shared<Variant>(static_cast<long>(fallback.asInt64()));
    case ProtoFieldType_Double:
      return std::make_shared<Variant>(fallback.asDouble());
    case ProtoFieldType_Arr:
      return std::make_shared<Variant>(fallback.asConstArray());
    case ProtoFieldType_Map:
      // The defaults of a map come from its own fields; the default_value of the map field itself
      // is not used.
      return create(field.fields);
    default:
      return std::make_shared<Variant>();
  }
}

bool ProtoFactory::check(const ProtoFields& fields, const Variant& value) {
  return true;
}

// Returns a reference into the tree, valid only while the tree lives and the node stays in place.
// The root must not be null. If the path splits into no names, the result is the root itself.
const Variant& ProtoFactory::get_field(const Proto& proto, const std::string& path, VariantPtr root) {
  Variant* current = root.get();
  for (const std::string& name : splitString_(path, kPathDelimiter)) {
    // An unknown name is no error: the walk ends and the caller gets the node reached so far. For
    // an unknown first name that is the root.
    if (proto.fields.find(name) == proto.fields.end())
      break;
    current = &(*current)[name];
  }
  return *current;
}

// Stores the value only after every name of the path was found and the value is of the kind
// declared for the last one; otherwise it returns false. The root must not be null.
bool ProtoFactory::set_field(const Proto& proto, const std::string& path, VariantPtr root, const Variant& value) {
  std::deque<std::string> names = splitString_(path, kPathDelimiter);
  // Without this test an empty path would leave last null, and it is dereferenced below.
  if (names.empty())
    return false;
  Variant* current = root.get();
  const ProtoField* last = nullptr;
  for (const std::string& name : names) {
    auto found = proto.fields.find(name);
    if (found == proto.fields.end())
      return false;
    last = &found->second;
    current = &(*current)[name];
  }
  if (!HoldsKind(value, last->type))
    return false;
  if (last->type == ProtoFieldType_Map && !check(last->fields, value))
    return false;
  *current = value;
  return true;
}

// The kind test also covers an unknown path. If the first name is unknown, get_field returns the
// root, and a root map is no bool, so the result is false. The other scalar getters give 0, 0.0 or
// an empty string in the same way.
bool ProtoFactory::get_field_bool(const Proto& proto, const std::string& path, VariantPtr root) {
  const Variant& value = get_field(proto, path, root);
  return value.isBool() ? value.asBool() : false;
}

int64_t ProtoFactory::get_field_int64(const Proto& proto, const std::string& path, VariantPtr root) {
  const Variant& value = get_field(proto, path, root);
  return value.isInt64() ? value.asInt64() : 0;
}

uint64_t ProtoFactory::get_field_uint64(const Proto& proto, const std::string& path, VariantPtr root) {
  const Variant& value = get_field(proto, path, root);
  return value.isUint64() ? value.asUint64() : 0;
}

double ProtoFactory::get_field_double(const Proto& proto, const std::string& path, VariantPtr root) {
  const Variant& value = get_field(proto, path, root);
  return value.isDouble() ? value.asDouble() : 0.0;
}

std::string ProtoFactory::get_field_string(const Proto& proto, const std::string& path, VariantPtr root) {
  const Variant& value = get_field(proto, path, root);
  return value.isString() ? value.asConstString() : std::string();
}

// No kind test is made here or in get_field_proto: the caller gets whatever node the walk reached,
// so it has to check the kind before use.
const Variant& ProtoFactory::get_field_arr(const Proto& proto, const std::string& path, VariantPtr root) {
  return get_field(proto, path, root);
}

const Variant& ProtoFactory::get_field_proto(const Proto& proto, const std::string& path, VariantPtr root) {
  return get_field(proto, path, root);
}

bool ProtoFactory::set_field_bool(const Proto& proto, const std::string& path, VariantPtr root, bool value) {
  return set_field(proto, path, root, Variant(value));
}

bool ProtoFactory::set_field_int64(const Proto& proto, const std::string& path, VariantPtr root, int64_t value) {
  return set_field(proto, path, root, Variant(static_cast<long>(value)));
}

bool ProtoFactory::set_field_uint64(const Proto& proto, const std::string& path, VariantPtr root, uint64_t value) {
  return set_field(proto, path, root, Variant(static_cast<unsigned long>(value)));
}

bool ProtoFactory::set_field_double(const Proto& proto, const std::string& path, VariantPtr root, double value) {
  return set_field(proto, path, root, Variant(value));
}

bool ProtoFactory::set_field_string(const Proto& proto, const std::string& path, VariantPtr root,
                                    const std::string& value) {
  return set_field(proto, path, root, Variant(value));
}

bool ProtoFactory::set_field_arr(const Proto& proto, const std::string& path, VariantPtr root, const Variant& value) {
  return set_field(proto, path, root, value);
}

bool ProtoFactory::set_field_proto(const Proto& proto, const std::string& path, VariantPtr root, const Variant& value) {
  return set_field(proto, path, root, value);
}

// The pointer is moved into the member, and the tree behind it is not copied: later changes
// through another holder of the same pointer are seen by this reader.
ProtoReader::ProtoReader(const Proto& proto, VariantPtr vt) : vt_(std::move(vt)), proto_(proto) {}

bool ProtoReader::get_bool(const std::string& path) const {
  return ProtoFactory::get_field_bool(proto_, path, vt_);
}

int64_t ProtoReader::get_int64(const std::string& path) const {
  return ProtoFactory::get_field_int64(proto_, path, vt_);
}

uint64_t ProtoReader::get_uint64(const std::string& path) const {
  return ProtoFactory::get_field_uint64(proto_, path, vt_);
}

double ProtoReader::get_double(const std::string& path) const {
  return ProtoFactory::get_field_double(proto_, path, vt_);
}

std::string ProtoReader::get_string(const std::string& path) const {
  return ProtoFactory::get_field_string(proto_, path, vt_);
}

// Returns by value, so the result does not depend on the life of the tree as the reference from
// get_field_arr does.
Variant ProtoReader::get_arr(const std::string& path) const {
  return ProtoFactory::get_field_arr(proto_, path, vt_);
}

Variant ProtoReader::get_proto(const std::string& path) const {
  return ProtoFactory::get_field_proto(proto_, path, vt_);
}

// Writes go into the tree the caller passed in, not into a private copy. Each setter returns the
// result of set_field, so a false means that the value was not stored.
ProtoWriter::ProtoWriter(const Proto& proto, VariantPtr vt) : vt_(std::move(vt)), proto_(proto) {}

bool ProtoWriter::set_bool(const std::string& path, bool value) {
  return ProtoFactory::set_field_bool(proto_, path, vt_, value);
}

bool ProtoWriter::set_int64(const std::string& path, int64_t value) {
  return ProtoFactory::set_field_int64(proto_, path, vt_, value);
}

bool ProtoWriter::set_uint64(const std::string& path, uint64_t value) {
  return ProtoFactory::set_field_uint64(proto_, path, vt_, value);
}

bool ProtoWriter::set_double(const std::string& path, double value) {
  return ProtoFactory::set_field_double(proto_, path, vt_, value);
}

bool ProtoWriter::set_string(const std::string& path, const std::string& value) {
  return ProtoFactory::set_field_string(proto_, path, vt_, value);
}

bool ProtoWriter::set_arr(const std::string& path, const Variant& value) {
  return ProtoFactory::set_field_arr(proto_, path, vt_, value);
}

bool ProtoWriter::set_proto(const std::string& path, const Variant& value) {
  return ProtoFactory::set_field_proto(proto_, path, vt_, value);
}

}  // namespace client_zell
