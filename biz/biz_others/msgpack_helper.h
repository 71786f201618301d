// MessagePack helpers over byte strings, shared by the media identifiers and the file metadata records.
// Writers append to the caller's string; readers consume bytes from its front.
#ifndef BIZ_BIZ_OTHERS_MSGPACK_HELPER_H_
#define BIZ_BIZ_OTHERS_MSGPACK_HELPER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace biz {

// Appends `count` bytes to `ctx`; returns `count`.
size_t msgpack_string_writer(std::string* ctx, const void* data, size_t count);
// Fails (consuming nothing) when `ctx` holds fewer than `limit` bytes; otherwise moves the first
// `limit` bytes into `data`.
bool msgpack_string_reader(std::string* ctx, void* data, size_t limit);

inline size_t stringWriter(std::string* ctx, const void* data, size_t count) {
  return msgpack_string_writer(ctx, data, count);
}
inline bool stringReader(std::string* ctx, void* data, size_t limit) {
  return msgpack_string_reader(ctx, data, limit);
}

bool packb(const std::string& value, std::string* output);
bool packb(long long value, std::string* output);
bool packb(int value, std::string* output);
bool packb(long value, std::string* output);
bool packbInt64(long value, std::string* output);
bool packb(bool value, std::string* output);
// A character travels as a boolean: true when it is non-zero.
bool packb(char value, std::string* output);
bool packb(float value, std::string* output);
bool packb(double value, std::string* output);
// A C string would otherwise silently pick the bool overload.
bool packb(const char* value, std::string* output) = delete;

// Removes one complete object from the front of `input`. Extension objects are refused.
bool skipOneObject(std::string* input);

// The header of one MessagePack object, as read from the front of a byte string.
struct MsgpackHeader {
  enum Kind { kNil, kBool, kUint, kInt, kFloat, kDouble, kStr, kBin, kArray, kMap, kExt };
  Kind kind = kNil;
  bool boolean = false;
  uint64_t uint_value = 0;  // kUint
  int64_t int_value = 0;    // kInt (negative fixint and the signed forms)
  double real = 0;          // kFloat, kDouble
  uint32_t size = 0;        // byte count of kStr/kBin/kExt, element count of kArray, entry count of kMap
  int bits = 0;             // width of an integer's form: 7 for fixints, else 8, 16, 32 or 64
};

// A read cursor over MessagePack bytes, one item at a time; a cut-off input fails at the first item
// that is not whole, after the items before it were read.
class MsgpackCursor {
 public:
  explicit MsgpackCursor(const std::string& bytes) : bytes_(bytes) {}

  // Reads one object header (and a scalar's value). A string, binary or extension header leaves its
  // payload to ReadPayload.
  bool ReadHeader(MsgpackHeader* header);
  bool ReadPayload(uint32_t size, std::string* payload);
  // Skips one whole object; extension objects are refused.
  bool SkipObject();

  size_t consumed() const { return pos_; }

 private:
  bool ReadBigEndian(int bytes, uint64_t* value);
  bool ReadSized(MsgpackHeader* header, MsgpackHeader::Kind kind, int bytes);
  bool ReadUint(MsgpackHeader* header, int bytes);
  bool ReadInt(MsgpackHeader* header, int bytes);

  const std::string& bytes_;
  size_t pos_ = 0;
};

// Reads a 32-bit signed integer in any form of up to 32 bits whose value fits.
bool ReadMsgpackInt32(const MsgpackHeader& header, int32_t* value);

}  // namespace biz

#endif  // BIZ_BIZ_OTHERS_MSGPACK_HELPER_H_
