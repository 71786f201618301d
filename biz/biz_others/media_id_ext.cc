/*
 * Converts the version-2 record to and from a MessagePack map. packb writes the fields through the
 * msgpack library, while unpackb walks the input with a cursor and hands each value to ReadInt or
 * ReadText by its key. The presence flags join the two directions: a field is written only when
 * its flag is set, and reading sets the flag only after a value was accepted.
 */
#include "biz/biz_others/media_id_ext.h"

#include <msgpack.h>

#include "biz/biz_others/msgpack_helper.h"

namespace mediaId {

namespace {

// Map keys as stored in the packed record; changing one makes records packed earlier lose that
// field on reading.
enum FieldKey : uint64_t {
  kIdc = 1,
  kType = 2,
  kAuthType = 3,
  kWidth = 4,
  kHeight = 5,
  kRandFactor = 6,
};

// Write callback of the packer: msgpack expects 0 for success, so a short write becomes -1 and
// surfaces as the result of the pack call.
int AppendToString(void* data, const char* buf, size_t len) {
  return msgpack_string_writer(static_cast<std::string*>(data), buf, len) == len ? 0 : -1;
}

int PackInt(msgpack_packer* pk, uint64_t key, int32_t value) {
  if (msgpack_pack_uint64(pk, key) != 0)
    return -1;
  return msgpack_pack_int32(pk, value);
}

// A string is packed as a header with its byte length and then the bytes, so both calls must use
// the same size.
int PackText(msgpack_packer* pk, uint64_t key, const std::string& value) {
  if (msgpack_pack_uint64(pk, key) != 0 || msgpack_pack_str(pk, value.size()) != 0)
    return -1;
  return msgpack_pack_str_body(pk, value.data(), value.size());
}

// A nil value leaves the field as it was.
bool ReadInt(biz::MsgpackCursor* cursor, bool* has, int32_t* field) {
  biz::MsgpackHeader header;
  if (!cursor->ReadHeader(&header))
    return false;
  if (header.kind == biz::MsgpackHeader::kNil)
    return true;
  // Read into a local first, so that a refused value leaves both the field and its flag alone.
  int32_t value = 0;
  if (!biz::ReadMsgpackInt32(header, &value))
    return false;
  *field = value;
  *has = true;
  return true;
}

bool ReadText(biz::MsgpackCursor* cursor, bool* has, std::string* field) {
  biz::MsgpackHeader header;
  if (!cursor->ReadHeader(&header))
    return false;
  if (header.kind == biz::MsgpackHeader::kNil)
    return true;
  std::string value;
  if (header.kind != biz::MsgpackHeader::kStr || !cursor->ReadPayload(header.size, &value))
    return false;
  field->swap(value);
  *has = true;
  return true;
}

}  // namespace

// The biz:: qualifier matters: without it the call would find this function itself and recurse.
size_t msgpack_string_writer(std::string* ctx, const void* data, size_t count) {
  return biz::msgpack_string_writer(ctx, data, count);
}

bool msgpack_string_reader(std::string* ctx, void* data, size_t limit) {
  return biz::msgpack_string_reader(ctx, data, limit);
}

// Call this before reusing a record for another unpackb, or fields absent from the new map keep
// their earlier values.
void MediaIdExt::clear() {
  clear_idc();
  clear_type();
  clear_authType();
  clear_width();
  clear_height();
  clear_randFactor();
}

bool MediaIdExt::packb(std::string* output) const {
  if (!output)
    return false;
  // Packing into a local string leaves `output` unchanged when a step fails.
  std::string packed;
  msgpack_packer pk;
  msgpack_packer_init(&pk, &packed, &AppendToString);
  // The map header must announce the exact number of pairs that follow. With only type and width
  // set the sum is 2, so a new field needs a term here as well as a write below.
  size_t count = has_idc_ + has_type_ + has_authType_ + has_width_ + has_height_ + has_randFactor_;
  if (msgpack_pack_map(&pk, count) != 0)
    return false;
  if (has_idc_ && PackInt(&pk, kIdc, idc_) != 0)
    return false;
  if (has_type_ && PackText(&pk, kType, type_) != 0)
    return false;
  if (has_authType_ && PackInt(&pk, kAuthType, authType_) != 0)
    return false;
  if (has_width_ && PackInt(&pk, kWidth, width_) != 0)
    return false;
  if (has_height_ && PackInt(&pk, kHeight, height_) != 0)
    return false;
  if (has_randFactor_ && PackText(&pk, kRandFactor, randFactor_) != 0)
    return false;
  output->append(packed);
  return true;
}

bool MediaIdExt::unpackb(std::string* input) {
  if (!input)
    return false;
  biz::MsgpackCursor cursor(*input);
  // The lambda gathers the early returns, so that the erase after it runs on failure too.
  bool complete = [&] {
    biz::MsgpackHeader header;
    if (!cursor.ReadHeader(&header))
      return false;
    if (header.kind == biz::MsgpackHeader::kNil)
      return true;
    if (header.kind != biz::MsgpackHeader::kMap)
      return false;
    for (uint32_t i = 0; i < header.size; ++i) {
      biz::MsgpackHeader key;
      if (!cursor.ReadHeader(&key))
        return false;
      if (key.kind != biz::MsgpackHeader::kUint && key.kind != biz::MsgpackHeader::kInt)
        return false;
      // A writer may put a small key in a signed form; only negative keys are unknown keys like any other.
      uint64_t number = key.uint_value;
      // UINT64_MAX matches no case below, so the value of a negative key is skipped.
      if (key.kind == biz::MsgpackHeader::kInt)
        number = key.int_value >= 0 ? static_cast<uint64_t>(key.int_value) : UINT64_MAX;
      bool read = true;
      switch (number) {
        case kIdc:
          read = ReadInt(&cursor, &has_idc_, &idc_);
          break;
        case kType:
          read = ReadText(&cursor, &has_type_, &type_);
          break;
        case kAuthType:
          read = ReadInt(&cursor, &has_authType_, &authType_);
          break;
        case kWidth:
          read = ReadInt(&cursor, &has_width_, &width_);
          break;
        case kHeight:
          read = ReadInt(&cursor, &has_height_, &height_);
          break;
        case kRandFactor:
          read = ReadText(&cursor, &has_randFactor_, &randFactor_);
          break;
        default:
          // The value has to be consumed even though its key is unknown, otherwise the next turn
          // would take it for a key.
          read = cursor.SkipObject();
          break;
      }
      if (!read)
        return false;
    }
    return true;
  }();
  // Whatever the cursor reports as consumed is removed, also after a failure; a caller that needs
  // the packed text again must keep a copy.
  input->erase(0, cursor.consumed());
  return complete;
}

}  // namespace mediaId
