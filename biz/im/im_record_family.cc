/*
 * Converts records between memory, MessagePack bytes and JSON by walking a list of field
 * references, each giving a number, a name, a kind and pointers to the record's own flag and
 * value. Writing goes from Pack or ToJson through the present fields, while reading goes from
 * Unpack or FromJson to the field that matches a key and then to a reader for its kind. No state
 * is kept between calls, because results land directly in the record through those pointers.
 * Reading adds to what the record already holds, so a caller that wants only the new content has
 * to call Clear first.
 */
#include "biz/im/im_record_family.h"

#include <msgpack.h>

#include <limits>

#include "base/logging.h"
#include "biz/biz_others/msgpack_helper.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "utility/json_helper.h"
#include "utility/json_parse.h"

namespace biz {
namespace record_family {

namespace {

using Map = std::map<std::string, std::string>;
using List = std::vector<std::string>;

int AppendToString(void* data, const char* buf, size_t len) {
  // msgpack-c expects 0 from its write callback on success and stops packing on anything else, so
  // a byte count short of `len` is turned into -1.
  return msgpack_string_writer(static_cast<std::string*>(data), buf, len) == len ? 0 : -1;
}

int PackText(msgpack_packer* pk, const std::string& text) {
  // The v4 raw form has no 8-bit length. A 5-byte text gets the single header byte 0xa5, while a
  // 40-byte text gets 0xda 0x00 0x28.
  if (msgpack_pack_v4raw(pk, text.size()) != 0)
    return -1;
  return msgpack_pack_v4raw_body(pk, text.data(), text.size());
}

// The casts rely on `kind` matching the real type behind `value`. The Field overloads guarantee
// this by choosing the kind from the pointer type, so a FieldRef filled in by hand must keep the
// same pairing.
int PackValue(msgpack_packer* pk, const FieldRef& field) {
  switch (field.kind) {
    case FieldKind::kText:
      return PackText(pk, *static_cast<const std::string*>(field.value));
    case FieldKind::kInteger:
      return msgpack_pack_int64(pk, *static_cast<const int64_t*>(field.value));
    case FieldKind::kTextList: {
      const List& list = *static_cast<const List*>(field.value);
      if (msgpack_pack_array(pk, list.size()) != 0)
        return -1;
      for (const std::string& text : list) {
        if (PackText(pk, text) != 0)
          return -1;
      }
      return 0;
    }
    case FieldKind::kTextMap: {
      const Map& map = *static_cast<const Map*>(field.value);
      if (msgpack_pack_map(pk, map.size()) != 0)
        return -1;
      for (const auto& entry : map) {
        if (PackText(pk, entry.first) != 0 || PackText(pk, entry.second) != 0)
          return -1;
      }
      return 0;
    }
  }
  // Reached only when `kind` holds none of the enumerators; the nonzero result makes Pack fail.
  return -1;
}

// Any integer form whose value fits int64_t.
bool AsInt64(const MsgpackHeader& header, int64_t* value) {
  if (header.kind == MsgpackHeader::kInt) {
    *value = header.int_value;
    return true;
  }
  // msgpack-c writes non-negative numbers in unsigned forms, so 200 goes out as a uint even from
  // msgpack_pack_int64, and both forms must be read back. 9223372036854775807 is still accepted,
  // while 9223372036854775808 is refused rather than wrapped to a negative number.
  if (header.kind == MsgpackHeader::kUint && header.uint_value <= static_cast<uint64_t>(INT64_MAX)) {
    *value = static_cast<int64_t>(header.uint_value);
    return true;
  }
  return false;
}

// A text item: false unless a str whose bytes are all there. `nil` tells a nil item apart.
bool ReadText(MsgpackCursor* cursor, std::string* text, bool* nil) {
  MsgpackHeader header;
  if (!cursor->ReadHeader(&header))
    return false;
  *nil = header.kind == MsgpackHeader::kNil;
  if (*nil)
    return true;
  return header.kind == MsgpackHeader::kStr && cursor->ReadPayload(header.size, text);
}

bool ReadList(MsgpackCursor* cursor, uint32_t count, const FieldRef& field) {
  List* list = static_cast<List*>(field.value);
  // After a nil element the rest is still read but kept out, and the list does not count as present.
  bool keep = true;
  for (uint32_t i = 0; i < count; ++i) {
    std::string text;
    bool nil = false;
    // An element that is neither text nor nil fails the whole read, not just this list.
    if (!ReadText(cursor, &text, &nil))
      return false;
    keep = keep && !nil;
    if (keep)
      list->push_back(text);
  }
  // An empty array counts as present. For ["a", nil, "b"] the list gains "a", the flag stays as it
  // was and the result is still true, because the cursor has passed the whole array and stands at
  // the next key.
  if (keep)
    *field.has = true;
  return true;
}

bool ReadMap(MsgpackCursor* cursor, uint32_t count, const FieldRef& field) {
  Map* map = static_cast<Map*>(field.value);
  bool keep = true;
  for (uint32_t i = 0; i < count; ++i) {
    std::string key, value;
    bool key_nil = false, value_nil = false;
    // The value is read even when the key was nil, which keeps the cursor aligned on pairs. As in
    // ReadList, a nil on either side stops further storing but not reading. A repeated key takes
    // its later value.
    if (!ReadText(cursor, &key, &key_nil) || !ReadText(cursor, &value, &value_nil))
      return false;
    keep = keep && !key_nil && !value_nil;
    if (keep)
      (*map)[key] = value;
  }
  if (keep)
    *field.has = true;
  return true;
}

bool ReadValue(MsgpackCursor* cursor, const FieldRef& field) {
  MsgpackHeader header;
  if (!cursor->ReadHeader(&header))
    return false;
  // A nil value leaves both the field and its flag untouched, so it neither sets nor clears
  // anything.
  if (header.kind == MsgpackHeader::kNil)
    return true;
  switch (field.kind) {
    case FieldKind::kText: {
      // Read into a local first, so that a truncated payload leaves the field's previous text
      // intact.
      std::string text;
      if (header.kind != MsgpackHeader::kStr || !cursor->ReadPayload(header.size, &text))
        return false;
      static_cast<std::string*>(field.value)->swap(text);
      *field.has = true;
      return true;
    }
    case FieldKind::kInteger: {
      int64_t number = 0;
      if (!AsInt64(header, &number))
        return false;
      *static_cast<int64_t*>(field.value) = number;
      *field.has = true;
      return true;
    }
    case FieldKind::kTextList:
      // Elements are appended to the existing list: a record already holding "a" that reads ["b"]
      // ends with "a", "b".
      return header.kind == MsgpackHeader::kArray && ReadList(cursor, header.size, field);
    case FieldKind::kTextMap:
      return header.kind == MsgpackHeader::kMap && ReadMap(cursor, header.size, field);
  }
  return false;
}

bool UnpackFrom(const Fields& fields, MsgpackCursor* cursor) {
  MsgpackHeader header;
  if (!cursor->ReadHeader(&header))
    return false;
  // A nil in place of the map is taken as a record with no fields, and succeeds.
  if (header.kind == MsgpackHeader::kNil)
    return true;
  if (header.kind != MsgpackHeader::kMap)
    return false;
  for (uint32_t i = 0; i < header.size; ++i) {
    MsgpackHeader key;
    int64_t number = 0;
    // Keys must be integers; a text key ends the read with failure.
    if (!cursor->ReadHeader(&key) || !AsInt64(key, &number))
      return false;
    const FieldRef* known = nullptr;
    for (const FieldRef& field : fields) {
      if (field.number == number)
        known = &field;
    }
    // An unknown number still has a value behind it, which must be skipped or the next key would
    // be read from the middle of it. This lets a sender add fields that this side does not list.
    if (!(known ? ReadValue(cursor, *known) : cursor->SkipObject()))
      return false;
  }
  return true;
}

// Texts go to JSON as C strings: up to their first zero byte.
rapidjson::Value JsonText(const std::string& text, rapidjson::Document::AllocatorType& allocator) {
  // The constructor taking an allocator copies the characters, so the JSON value does not depend
  // on the record's lifetime.
  return rapidjson::Value(text.c_str(), allocator);
}

// A JSON key may be the field's name or its number in plain decimal: field 3 answers to "3" but
// not to "03".
bool IsNamed(const FieldRef& field, const std::string& name) {
  return name == field.name || name == std::to_string(field.number);
}

bool ReadJsonValue(const FieldRef& field, const rapidjson::Value& value) {
  switch (field.kind) {
    case FieldKind::kText:
      if (!value.IsString())
        return false;
      *static_cast<std::string*>(field.value) = value.GetString();
      break;
    case FieldKind::kInteger: {
      // A number that is not an integer has no integer value to take.
      if (value.IsNumber() && !value.IsInt64())
        return false;
      long number = 0;
      if (!utility::JsonHelper::fromJson(value, &number))
        return false;
      *static_cast<int64_t*>(field.value) = number;
      break;
    }
    case FieldKind::kTextList: {
      if (!value.IsArray())
        return false;
      List* list = static_cast<List*>(field.value);
      for (const auto& element : value.GetArray()) {
        // A wrong element fails the call before the flag is set, but the elements before it have
        // already been added to the list.
        if (!element.IsString())
          return false;
        list->push_back(element.GetString());
      }
      break;
    }
    case FieldKind::kTextMap: {
      if (!value.IsObject())
        return false;
      Map* map = static_cast<Map*>(field.value);
      for (const auto& member : value.GetObject()) {
        if (!member.value.IsString())
          return false;
        (*map)[member.name.GetString()] = member.value.GetString();
      }
      break;
    }
  }
  *field.has = true;
  return true;
}

}  // namespace

// Values are reset along with the flags, because lists and maps are added to on reading and would
// otherwise carry old entries over.
void Clear(const Fields& fields) {
  for (const FieldRef& field : fields) {
    *field.has = false;
    switch (field.kind) {
      case FieldKind::kText:
        static_cast<std::string*>(field.value)->clear();
        break;
      case FieldKind::kInteger:
        *static_cast<int64_t*>(field.value) = 0;
        break;
      case FieldKind::kTextList:
        static_cast<List*>(field.value)->clear();
        break;
      case FieldKind::kTextMap:
        static_cast<Map*>(field.value)->clear();
        break;
    }
  }
}

bool Pack(const Fields& fields, std::string* out) {
  if (!out)
    return false;
  msgpack_packer pk;
  msgpack_packer_init(&pk, out, &AppendToString);
  // A MessagePack map states its entry count before its entries, so the present fields are counted
  // first. With two of three fields set, the output is 0x82 followed by two number and value
  // pairs; the absent field takes no bytes.
  size_t present = 0;
  for (const FieldRef& field : fields)
    present += *field.has ? 1 : 0;
  if (msgpack_pack_map(&pk, present) != 0)
    return false;
  for (const FieldRef& field : fields) {
    if (!*field.has)
      continue;
    if (msgpack_pack_int64(&pk, field.number) != 0 || PackValue(&pk, field) != 0)
      return false;
  }
  return true;
}

bool Unpack(const Fields& fields, std::string* in) {
  if (!in)
    return false;
  MsgpackCursor cursor(*in);
  const bool complete = UnpackFrom(fields, &cursor);
  // Done last because it shifts the bytes the cursor was built over. Removing just the consumed
  // part lets records packed back to back in one string be read by repeated calls.
  in->erase(0, cursor.consumed());
  return complete;
}

bool ToJson(const Fields& fields, rapidjson::Document* doc) {
  if (!doc)
    return false;
  // A fresh Document is null and becomes an object here. One that is already an object keeps its
  // members and gains the record's fields; any other type is refused.
  if (doc->IsNull())
    doc->SetObject();
  if (!doc->IsObject())
    return false;
  auto& allocator = doc->GetAllocator();
  for (const FieldRef& field : fields) {
    if (!*field.has)
      continue;
    rapidjson::Value value;
    switch (field.kind) {
      case FieldKind::kText:
        value = JsonText(*static_cast<const std::string*>(field.value), allocator);
        break;
      case FieldKind::kInteger:
        value.SetInt64(*static_cast<const int64_t*>(field.value));
        break;
      case FieldKind::kTextList:
        value.SetArray();
        for (const std::string& text : *static_cast<const List*>(field.value))
          value.PushBack(JsonText(text, allocator), allocator);
        break;
      case FieldKind::kTextMap:
        value.SetObject();
        for (const auto& entry : *static_cast<const Map*>(field.value))
          value.AddMember(JsonText(entry.first, allocator), JsonText(entry.second, allocator), allocator);
        break;
    }
    doc->AddMember(rapidjson::Value(field.name, allocator), value, allocator);
  }
  return true;
}

bool ToJson(const Fields& fields, std::string* out) {
  if (!out)
    return false;
  // Starting as an object makes a record with no present fields come out as {}.
  rapidjson::Document doc(rapidjson::kObjectType);
  ToJson(fields, &doc);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
  // A text that is not UTF-8 stops the writer; nothing half-written replaces the output.
  if (!doc.Accept(writer))
    return false;
  out->assign(buffer.GetString(), buffer.GetSize());
  return true;
}

bool FromJson(const Fields& fields, const rapidjson::Value& object) {
  if (!object.IsObject())
    return false;
  for (const auto& member : object.GetObject()) {
    const std::string name(member.name.GetString(), member.name.GetStringLength());
    const FieldRef* known = nullptr;
    for (const FieldRef& field : fields) {
      if (IsNamed(field, name))
        known = &field;
    }
    // Unknown names are logged and passed over, like unknown numbers in UnpackFrom, while a known
    // field with a value of the wrong type ends the call. Fields read before that point keep their
    // new values.
    if (!known) {
      LOG(ERROR) << "unknown json value. key=" << name << " value_type=" << member.value.GetType();
      continue;
    }
    // JSON null is treated like a MessagePack nil: the field stays as it is.
    if (member.value.IsNull())
      continue;
    if (!ReadJsonValue(*known, member.value))
      return false;
  }
  return true;
}

bool FromJson(const Fields& fields, const std::string& text) {
  rapidjson::Document doc;
  if (utility::ParseJson(text, doc) != utility::JsonParseResult::kOk || !doc.IsObject()) {
    LOG(ERROR) << "root IsObject false. data=" << text;
    return false;
  }
  return FromJson(fields, static_cast<const rapidjson::Value&>(doc));
}

}  // namespace record_family
}  // namespace biz
