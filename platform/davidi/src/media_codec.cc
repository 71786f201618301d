/*
 * Builds media ids, maps file names to type numbers, and decodes and encodes the MessagePack
 * bodies of the metadata requests. Decoding runs through ReadRecord, which unpacks a body, walks
 * its top-level map and hands the usable entries to a lambda that picks fields by number and
 * refuses wrong types. Encoding packs into a growing msgpack_sbuffer, copies the result out and
 * frees the buffer. Apart from constant tables, nothing is kept between calls.
 */
#include "media_codec.h"

#include <msgpack.h>

#include <algorithm>
#include <cctype>
#include <functional>

namespace ostrel {
namespace yorb {
namespace impl {

namespace {

// Three bytes become four characters; a rest of one byte gives two and a rest of two gives three,
// with no '=' padding. The single byte 0xFF makes n 0xFF0000, whose top two six-bit groups are 63
// and 48, so the text is "_w".
std::string Base64Url(const char* data, size_t size) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  size_t i = 0;
  for (; i + 2 < size; i += 3) {
    // The casts keep bytes from 0x80 up from being sign-extended, which would overwrite the bits
    // of the bytes before them.
    uint32_t n = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                 static_cast<unsigned char>(data[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i < size) {
    uint32_t n = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < size)
      n |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    if (i + 1 < size)
      out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

std::string Text(const msgpack_object& object) {
  return std::string(object.via.str.ptr, object.via.str.size);
}

bool ReadTextMap(const msgpack_object& object, std::map<std::string, std::string>* out) {
  if (object.type != MSGPACK_OBJECT_MAP)
    return false;
  // A bad entry ends the walk, but the pairs read before it stay in `out`; a repeated key keeps
  // its last value.
  for (uint32_t i = 0; i < object.via.map.size; ++i) {
    const msgpack_object_kv& kv = object.via.map.ptr[i];
    if (kv.key.type != MSGPACK_OBJECT_STR || kv.val.type != MSGPACK_OBJECT_STR)
      return false;
    (*out)[Text(kv.key)] = Text(kv.val);
  }
  return true;
}

// Calls `field` with each entry of a map keyed by field number.
bool ReadRecord(const std::vector<unsigned char>& body,
                const std::function<bool(uint64_t, const msgpack_object&)>& field) {
  msgpack_unpacked unpacked;
  msgpack_unpacked_init(&unpacked);
  size_t offset = 0;
  // An empty or truncated body fails here; bytes after the first object are not looked at.
  bool ok = msgpack_unpack_next(&unpacked, reinterpret_cast<const char*>(body.data()), body.size(), &offset) ==
                MSGPACK_UNPACK_SUCCESS &&
            unpacked.data.type == MSGPACK_OBJECT_MAP;
  if (ok) {
    const msgpack_object_map& map = unpacked.data.via.map;
    for (uint32_t i = 0; ok && i < map.size; ++i) {
      if (map.ptr[i].key.type != MSGPACK_OBJECT_POSITIVE_INTEGER)
        continue;
      if (map.ptr[i].val.type == MSGPACK_OBJECT_NIL)
        continue;
      // The object's storage is freed below, so `field` must copy what it keeps, as Text does. Its
      // first false ends the walk and fails the record.
      ok = field(map.ptr[i].key.via.u64, map.ptr[i].val);
    }
  }
  msgpack_unpacked_destroy(&unpacked);
  return ok;
}

void PackText(msgpack_packer* packer, const std::string& text) {
  msgpack_pack_str(packer, text.size());
  msgpack_pack_str_body(packer, text.data(), text.size());
}

}  // namespace

std::string MakeMediaId(int32_t media_type, int64_t sequence) {
  msgpack_sbuffer buffer;
  msgpack_sbuffer_init(&buffer);
  msgpack_packer packer;
  msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
  msgpack_pack_array(&packer, 2);
  msgpack_pack_int32(&packer, media_type);
  msgpack_pack_int64(&packer, sequence);
  // For type 2 and sequence 5 the packed bytes are 92 02 05, and the id is "@kgIF".
  std::string id = "@" + Base64Url(buffer.data, buffer.size);
  msgpack_sbuffer_destroy(&buffer);
  return id;
}

int32_t MediaTypeForName(const std::string& name) {
  static const std::map<std::string, int32_t> kTypes = {
      {"jpg", 0},  {"jpeg", 0}, {"gif", 1},   {"png", 2},  {"bmp", 3},   {"amr", 4},   {"mp3", 5},   {"mp4", 6},
      {"wav", 7},  {"doc", 9},  {"docx", 10}, {"xls", 11}, {"xlsx", 12}, {"ppt", 13},  {"pptx", 14}, {"zip", 15},
      {"pdf", 16}, {"rar", 17}, {"psd", 18},  {"ai", 19},  {"txt", 20},  {"avi", 21},  {"rmvb", 22}, {"rm", 23},
      {"mpg", 24}, {"wmv", 25}, {"mkv", 26},  {"vob", 27}, {"webp", 29}, {"opus", 30}, {"ogg", 31},
  };
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a folder: "a.b/c" gets 8, the same number as an unknown
  // extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return 8;
  std::string extension = name.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = kTypes.find(extension);
  return it == kTypes.end() ? 8 : it->second;
}

bool DecodeGetMetaRequest(const std::vector<unsigned char>& body, std::string* media_id,
                          std::vector<std::string>* keys) {
  // Field numbers other than 1 and 2 are accepted and ignored. A missing field leaves its output
  // as the caller set it, and keys are appended.
  return ReadRecord(body, [&](uint64_t number, const msgpack_object& value) {
    if (number == 1) {
      if (value.type != MSGPACK_OBJECT_STR)
        return false;
      *media_id = Text(value);
    } else if (number == 2) {
      if (value.type != MSGPACK_OBJECT_ARRAY)
        return false;
      for (uint32_t i = 0; i < value.via.array.size; ++i) {
        if (value.via.array.ptr[i].type != MSGPACK_OBJECT_STR)
          return false;
        keys->push_back(Text(value.via.array.ptr[i]));
      }
    }
    return true;
  });
}

bool DecodeSetMetaRequest(const std::vector<unsigned char>& body, std::string* media_id,
                          std::map<std::string, std::string>* meta) {
  // The result is also true when the id or the map is missing, so a caller that needs them has to
  // look at the outputs.
  return ReadRecord(body, [&](uint64_t number, const msgpack_object& value) {
    if (number == 1)
      return ReadTextMap(value, meta);
    if (number == 2) {
      if (value.type != MSGPACK_OBJECT_STR)
        return false;
      *media_id = Text(value);
    }
    return true;
  });
}

std::vector<unsigned char> EncodeGetMetaResponse(const std::string& media_id,
                                                 const std::map<std::string, std::string>& meta) {
  msgpack_sbuffer buffer;
  msgpack_sbuffer_init(&buffer);
  msgpack_packer packer;
  msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
  // The count must equal the pairs packed after it, or a reader would misplace what follows; an
  // empty `meta` still packs an empty map.
  msgpack_pack_map(&packer, 2);
  msgpack_pack_uint8(&packer, 1);
  PackText(&packer, media_id);
  msgpack_pack_uint8(&packer, 2);
  msgpack_pack_map(&packer, meta.size());
  for (const auto& entry : meta) {
    PackText(&packer, entry.first);
    PackText(&packer, entry.second);
  }
  std::vector<unsigned char> out(buffer.data, buffer.data + buffer.size);
  msgpack_sbuffer_destroy(&buffer);
  return out;
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
