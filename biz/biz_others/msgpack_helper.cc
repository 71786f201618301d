/*
 * Writes MessagePack through the msgpack library and reads it with a hand-written cursor. The
 * packb overloads all end in PackInto, which builds the object aside before it touches the
 * caller's string. On the reading side, ReadHeader turns the first byte into a kind with a value
 * or a size; the caller then fetches a string's bytes with ReadPayload, or reads the elements of
 * an array or map header by header. SkipObject makes the same walk without keeping anything.
 */
#include "biz/biz_others/msgpack_helper.h"

#include <msgpack.h>

#include <cstring>
#include <limits>

namespace biz {

namespace {

// The msgpack packer expects 0 for success from its write callback, so the byte count is
// translated here.
int AppendToString(void* data, const char* buf, size_t len) {
  std::string* output = static_cast<std::string*>(data);
  return msgpack_string_writer(output, buf, len) == len ? 0 : -1;
}

// Every writer packs into a scratch string first, so a failed write appends nothing.
template <typename PackFn>
bool PackInto(std::string* output, PackFn pack) {
  if (!output)
    return false;
  std::string packed;
  msgpack_packer packer;
  msgpack_packer_init(&packer, &packed, &AppendToString);
  if (pack(&packer) != 0)
    return false;
  output->append(packed);
  return true;
}

}  // namespace

size_t msgpack_string_writer(std::string* ctx, const void* data, size_t count) {
  ctx->append(static_cast<const char*>(data), count);
  return count;
}

bool msgpack_string_reader(std::string* ctx, void* data, size_t limit) {
  if (ctx->size() < limit)
    return false;
  // With a limit of zero, data may be null, which memcpy does not allow even for no bytes.
  if (limit)
    memcpy(data, ctx->data(), limit);
  ctx->erase(0, limit);
  return true;
}

bool packb(const std::string& value, std::string* output) {
  return PackInto(output, [&value](msgpack_packer* pk) {
    if (msgpack_pack_str(pk, value.size()) != 0)
      return -1;
    // The string header above already carries the length, so the body must be exactly that many
    // bytes, embedded zeros included.
    return msgpack_pack_str_body(pk, value.data(), value.size());
  });
}

bool packb(long long value, std::string* output) {
  return packbInt64(static_cast<long>(value), output);
}

bool packb(int value, std::string* output) {
  return packbInt64(value, output);
}

bool packb(long value, std::string* output) {
  return packbInt64(value, output);
}

bool packbInt64(long value, std::string* output) {
  // The library picks the shortest form for the value: 5 takes one byte, and 300 takes three as cd
  // 01 2c. A reader therefore has to accept several widths, and unsigned forms for positive
  // numbers.
  return PackInto(output, [value](msgpack_packer* pk) { return msgpack_pack_int64(pk, value); });
}

bool packb(bool value, std::string* output) {
  return PackInto(output,
                  [value](msgpack_packer* pk) { return value ? msgpack_pack_true(pk) : msgpack_pack_false(pk); });
}

bool packb(char value, std::string* output) {
  return packb(value != 0, output);
}

bool packb(float value, std::string* output) {
  return PackInto(output, [value](msgpack_packer* pk) { return msgpack_pack_float(pk, value); });
}

bool packb(double value, std::string* output) {
  return PackInto(output, [value](msgpack_packer* pk) { return msgpack_pack_double(pk, value); });
}

bool MsgpackCursor::ReadBigEndian(int bytes, uint64_t* value) {
  // pos_ stays within the string, so the subtraction cannot wrap, whereas pos_ + bytes might. A
  // failed read leaves the cursor where it was.
  if (bytes_.size() - pos_ < static_cast<size_t>(bytes))
    return false;
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v = (v << 8) | static_cast<unsigned char>(bytes_[pos_ + i]);
  pos_ += bytes;
  *value = v;
  return true;
}

// Reads the length only; whether that many payload bytes or elements follow shows when they are
// read. The callers pass at most 4 bytes, so the size fits 32 bits.
bool MsgpackCursor::ReadSized(MsgpackHeader* header, MsgpackHeader::Kind kind, int bytes) {
  uint64_t size = 0;
  if (!ReadBigEndian(bytes, &size))
    return false;
  header->kind = kind;
  header->size = static_cast<uint32_t>(size);
  return true;
}

bool MsgpackCursor::ReadUint(MsgpackHeader* header, int bytes) {
  uint64_t v = 0;
  if (!ReadBigEndian(bytes, &v))
    return false;
  header->kind = MsgpackHeader::kUint;
  header->uint_value = v;
  header->bits = bytes * 8;
  return true;
}

bool MsgpackCursor::ReadInt(MsgpackHeader* header, int bytes) {
  uint64_t v = 0;
  if (!ReadBigEndian(bytes, &v))
    return false;
  // Extends the sign by moving the value to the top of 64 bits and shifting it back: the single
  // byte 0xfe is shifted by 56 both ways and becomes -2.
  int shift = 64 - bytes * 8;
  header->kind = MsgpackHeader::kInt;
  header->int_value = static_cast<int64_t>(v << shift) >> shift;
  header->bits = bytes * 8;
  return true;
}

bool MsgpackCursor::ReadPayload(uint32_t size, std::string* payload) {
  // Checking before the assign means that a header claiming gigabytes over a short input fails
  // without allocating them. A null payload just skips the bytes.
  if (bytes_.size() - pos_ < size)
    return false;
  if (payload)
    payload->assign(bytes_, pos_, size);
  pos_ += size;
  return true;
}

// The ranges that hold their value or size in the first byte itself are tested first, then the
// remaining codes one by one: 0xa3 is a string of 3 bytes, 0x92 an array of 2 elements. The header
// is reset for each object, so no field survives from the previous one, but on empty input it is
// left as it was.
bool MsgpackCursor::ReadHeader(MsgpackHeader* header) {
  uint64_t first_value = 0;
  if (!ReadBigEndian(1, &first_value))
    return false;
  const unsigned first = static_cast<unsigned>(first_value);
  *header = MsgpackHeader();
  if (first <= 0x7f) {
    header->kind = MsgpackHeader::kUint;
    header->uint_value = first;
    header->bits = 7;
    return true;
  }
  if (first >= 0xe0) {
    header->kind = MsgpackHeader::kInt;
    // The cast to a signed byte gives the negative value directly: 0xe0 becomes -32 and 0xff
    // becomes -1.
    header->int_value = static_cast<int8_t>(first);
    header->bits = 7;
    return true;
  }
  if ((first & 0xf0) == 0x80) {
    header->kind = MsgpackHeader::kMap;
    header->size = first & 0x0f;
    return true;
  }
  if ((first & 0xf0) == 0x90) {
    header->kind = MsgpackHeader::kArray;
    header->size = first & 0x0f;
    return true;
  }
  if ((first & 0xe0) == 0xa0) {
    header->kind = MsgpackHeader::kStr;
    header->size = first & 0x1f;
    return true;
  }
  switch (first) {
    case 0xc0:
      header->kind = MsgpackHeader::kNil;
      return true;
    case 0xc2:
    case 0xc3:
      header->kind = MsgpackHeader::kBool;
      header->boolean = first == 0xc3;
      return true;
    case 0xc4:
      return ReadSized(header, MsgpackHeader::kBin, 1);
    case 0xc5:
      return ReadSized(header, MsgpackHeader::kBin, 2);
    case 0xc6:
      return ReadSized(header, MsgpackHeader::kBin, 4);
    // Extensions: the one-byte type stays in front of the payload; nothing here reads them.
    case 0xc7:
      return ReadSized(header, MsgpackHeader::kExt, 1);
    case 0xc8:
      return ReadSized(header, MsgpackHeader::kExt, 2);
    case 0xc9:
      return ReadSized(header, MsgpackHeader::kExt, 4);
    case 0xca: {
      uint64_t bits = 0;
      if (!ReadBigEndian(4, &bits))
        return false;
      // Narrowed to 32 bits before the copy, so that memcpy takes the right four bytes on any byte
      // order.
      uint32_t b32 = static_cast<uint32_t>(bits);
      float f;
      memcpy(&f, &b32, sizeof f);
      header->kind = MsgpackHeader::kFloat;
      header->real = f;
      return true;
    }
    case 0xcb: {
      uint64_t bits = 0;
      if (!ReadBigEndian(8, &bits))
        return false;
      double d;
      memcpy(&d, &bits, sizeof d);
      header->kind = MsgpackHeader::kDouble;
      header->real = d;
      return true;
    }
    case 0xcc:
      return ReadUint(header, 1);
    case 0xcd:
      return ReadUint(header, 2);
    case 0xce:
      return ReadUint(header, 4);
    case 0xcf:
      return ReadUint(header, 8);
    case 0xd0:
      return ReadInt(header, 1);
    case 0xd1:
      return ReadInt(header, 2);
    case 0xd2:
      return ReadInt(header, 4);
    case 0xd3:
      return ReadInt(header, 8);
    case 0xd4:
    case 0xd5:
    case 0xd6:
    case 0xd7:
    case 0xd8:
      header->kind = MsgpackHeader::kExt;
      // The five codes stand for 1, 2, 4, 8 and 16 bytes, so 0xd6 gives 4. The type byte is not
      // part of this size.
      header->size = 1u << (first - 0xd4);
      return true;
    case 0xd9:
      return ReadSized(header, MsgpackHeader::kStr, 1);
    case 0xda:
      return ReadSized(header, MsgpackHeader::kStr, 2);
    case 0xdb:
      return ReadSized(header, MsgpackHeader::kStr, 4);
    case 0xdc:
      return ReadSized(header, MsgpackHeader::kArray, 2);
    case 0xdd:
      return ReadSized(header, MsgpackHeader::kArray, 4);
    case 0xde:
      return ReadSized(header, MsgpackHeader::kMap, 2);
    case 0xdf:
      return ReadSized(header, MsgpackHeader::kMap, 4);
    default:  // 0xc1 is never used
      return false;
  }
}

bool MsgpackCursor::SkipObject() {
  // Counted rather than recursive: a nested record from the network must not exhaust the stack.
  uint64_t pending = 1;
  // pending counts the objects still to be read. For 92 01 a1 61, an array of 1 and "a", it goes
  // from 1 to 0, up to 2 for the elements, then to 1 and 0, which ends the loop.
  while (pending > 0) {
    MsgpackHeader header;
    if (!ReadHeader(&header))
      return false;
    --pending;
    switch (header.kind) {
      case MsgpackHeader::kExt:
        return false;
      case MsgpackHeader::kStr:
      case MsgpackHeader::kBin:
        if (!ReadPayload(header.size, nullptr))
          return false;
        break;
      case MsgpackHeader::kArray:
        pending += header.size;
        break;
      case MsgpackHeader::kMap:
        // Each entry is a key object and a value object. Widening first keeps the doubling of a
        // large 32-bit count from overflowing.
        pending += 2 * static_cast<uint64_t>(header.size);
        break;
      default:
        break;
    }
  }
  return true;
}

bool ReadMsgpackInt32(const MsgpackHeader& header, int32_t* value) {
  // The width of the form counts, not just the value: a 5 written in the 64-bit form is refused.
  // Kinds that are not integers have 0 bits and fall through to the final false.
  if (header.bits > 32)
    return false;
  if (header.kind == MsgpackHeader::kUint) {
    if (header.uint_value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      return false;
    *value = static_cast<int32_t>(header.uint_value);
    return true;
  }
  // A signed form of at most 32 bits fits by itself, so no range check is needed.
  if (header.kind == MsgpackHeader::kInt) {
    *value = static_cast<int32_t>(header.int_value);
    return true;
  }
  return false;
}

bool skipOneObject(std::string* input) {
  MsgpackCursor cursor(*input);
  bool complete = cursor.SkipObject();
  // The cursor refers to input rather than copying it, so the erase has to wait until the walk is
  // over. After a failure, the items already passed are removed too.
  input->erase(0, cursor.consumed());
  return complete;
}

}  // namespace biz
