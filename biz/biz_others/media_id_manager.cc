/*
 * Recognises identifier texts by their prefix and converts version-1 records in both directions.
 * TransferToObject drops the prefix, decodes the Base64url text and passes the bytes to UnPacker;
 * TransferToMediaId runs Packer, encodes the result and puts the prefix in front. Writing uses the
 * msgpack library but reading goes item by item through MediaIdStream and parseDigit, so both
 * sides must keep the same item order. Version-2 records are only written here. The functions are
 * static or free and touch none of the manager's shared state.
 */
#include "biz/biz_others/media_id_manager.h"

#include <msgpack.h>

#include <cstring>

#include "biz/biz_others/media_id_ext.h"
#include "biz/biz_others/media_id_stream.h"
#include "biz/biz_others/msgpack_helper.h"

namespace biz {

// Neither prefix character occurs in the Base64url alphabet, so a prefix cannot be mistaken for
// encoded text.
const char MEDIAID_V1_PREFIX[] = "@";
const char MEDIAID_V2_PREFIX[] = "$";
const char MEDIAID_IMAGE_JPG[] = "jpg";
const char MEDIAID_IMAGE_GIF[] = "gif";
const char MEDIAID_IMAGE_PNG[] = "png";
const char MEDIAID_IMAGE_BMP[] = "bmp";
const char MEDIAID_IMAGE_WEBP[] = "webp";

namespace {

const char kWhiteSpace[] = " \t\n\v\f\r";
// A character's position is its 6-bit value, for the encoder and the decoder alike, so the order
// must not change.
const char kBase64UrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

}  // namespace

bool MediaIdManager::Base64UrlDecode(const std::string& text, std::string* bytes) {
  size_t length = text.size();
  while (length > 0 && text[length - 1] == '=')
    --length;
  // One character left over from the groups of four holds 6 bits, too few for a byte. Padding,
  // when present, must fill the text to a multiple of four: "QQ" and "QQ==" both give "A", "QQ="
  // is refused.
  if (length % 4 == 1 || (length != text.size() && text.size() % 4 != 0))
    return false;
  std::string out;
  out.reserve(length * 3 / 4);
  uint32_t buffer = 0;
  int bits = 0;
  for (size_t i = 0; i < length; ++i) {
    const char* found = strchr(kBase64UrlAlphabet, text[i]);
    // strchr also finds the alphabet's terminating zero, so a zero byte in the text needs its own
    // test.
    if (!found || text[i] == '\0')
      return false;
    buffer = (buffer << 6) | static_cast<uint32_t>(found - kBase64UrlAlphabet);
    bits += 6;
    // A byte is taken out as soon as 8 bits are waiting. The 4 or 2 bits left after the last
    // character are dropped whatever their value.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  // Swapped in only at the end, so `bytes` is untouched when decoding fails.
  bytes->swap(out);
  return true;
}

namespace {

std::string Base64UrlEncode(const std::string& bytes) {
  std::string text;
  uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      text.push_back(kBase64UrlAlphabet[(buffer >> bits) & 0x3f]);
    }
  }
  // The last 2 or 4 bits are filled with zeros on the right and no padding is added: the single
  // byte 0x41 becomes "QQ".
  if (bits > 0)
    text.push_back(kBase64UrlAlphabet[(buffer << (6 - bits)) & 0x3f]);
  return text;
}

// Works on a trimmed copy, so white space in front does not hide the prefix and the caller's text
// stays as it is.
bool StartsWithPrefix(const std::string& uri, const char* prefix) {
  if (uri.empty())
    return false;
  std::string trimmed = uri;
  MediaIdManager::Trim(trimmed);
  return trimmed.compare(0, strlen(prefix), prefix) == 0;
}

int AppendToString(void* data, const char* buf, size_t len) {
  return msgpack_string_writer(static_cast<std::string*>(data), buf, len) == len ? 0 : -1;
}

}  // namespace

std::string& MediaIdManager::TrimRightWhiteSpace(std::string& text) {
  // For text of white space only the search gives npos, and npos + 1 wraps to 0, which erases
  // everything.
  text.erase(text.find_last_not_of(kWhiteSpace) + 1);
  return text;
}

std::string& MediaIdManager::TrimleftWhiteSpace(std::string& text) {
  text.erase(0, text.find_first_not_of(kWhiteSpace));
  return text;
}

std::string& MediaIdManager::Trim(std::string& text) {
  return TrimleftWhiteSpace(TrimRightWhiteSpace(text));
}

bool MediaIdManager::IsMediaIdUrl(const std::string& uri) {
  return StartsWithPrefix(uri, MEDIAID_V1_PREFIX);
}

bool MediaIdManager::IsAuthMediaIdUrl(const std::string& uri) {
  return StartsWithPrefix(uri, MEDIAID_V2_PREFIX);
}

std::string MediaIdManager::FilterMediaIdDomain(const std::string& media_id) {
  return FilterMediaIdDomain(media_id, MEDIAID_V1_PREFIX);
}

// With "@" as the piece, "@kgAF" gives "kgAF"; text without the piece, or with its last one
// further in, comes back whole.
std::string MediaIdManager::FilterMediaIdDomain(const std::string& media_id, const std::string& piece) {
  size_t position = media_id.rfind(piece);
  if (position != std::string::npos && position <= 5)
    return media_id.substr(1);
  return media_id;
}

// Reads one MessagePack integer whose first byte, `digit`, the caller has already taken from the
// stream. Negative values come back sign-extended to 64 bits, so the caller's cast to a signed
// type restores them.
uint64_t MediaIdManager::parseDigit(uint8_t digit, MediaIdStream& stream) {
  if (digit <= 0x7f)
    return digit;
  // Negative fixint: 0xff is -1 and 0xe0 is -32.
  if (digit >= 0xe0)
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(digit)));
  // Stands for an unsigned value cut short or a byte that starts no integer. After the caller's
  // cast it is -1, which for the media type equals DEFAULT_TYPE.
  const uint64_t kMissing = static_cast<uint64_t>(-1);
  switch (digit) {
    case 0xcc: {
      // Must be asked before the read, which uses up the bytes being counted.
      bool whole = stream.remaining() >= 1;
      uint8_t value = static_cast<uint8_t>(stream.ReadBytes());
      return whole ? value : kMissing;
    }
    case 0xcd: {
      bool whole = stream.remaining() >= 2;
      uint16_t value = static_cast<uint16_t>(stream.ReadShort());
      return whole ? value : kMissing;
    }
    case 0xce: {
      bool whole = stream.remaining() >= 4;
      uint32_t value = static_cast<uint32_t>(stream.ReadInt32());
      return whole ? value : kMissing;
    }
    case 0xcf:
    case 0xd3:
      return static_cast<uint64_t>(stream.ReadInt64());
    case 0xd0:
      return static_cast<uint64_t>(static_cast<int64_t>(stream.ReadBytes()));
    case 0xd1:
      return static_cast<uint64_t>(static_cast<int64_t>(stream.ReadShort()));
    case 0xd2:
      return static_cast<uint64_t>(static_cast<int64_t>(stream.ReadInt32()));
    default:
      return kMissing;
  }
}

// Takes the items in the order Packer writes them: type, sequence, burn flag if set, height,
// width, angle.
MediaId MediaIdManager::UnPacker(const void* data, size_t data_size) {
  MediaId media_id;
  MediaIdStream stream(data, data_size);
  uint8_t marker = static_cast<uint8_t>(stream.ReadBytes());
  uint8_t count = marker & 0x0f;
  // Only the short array form is accepted, with the item count in the low four bits: 0x92 holds
  // type and sequence, 0x95 adds the picture items and 0x96 the burn flag as well. Anything else,
  // or an empty array, gives the default record.
  if ((marker & 0xf0) != 0x90 || count == 0)
    return media_id;
  media_id.media_id_type = static_cast<MediaIdType>(static_cast<int32_t>(parseDigit(stream.ReadBytes(), stream)));
  media_id.sequence = static_cast<int64_t>(parseDigit(stream.ReadBytes(), stream));
  if (count > 2) {
    uint8_t next = static_cast<uint8_t>(stream.ReadBytes());
    // The burn flag is recognised by its own byte, MessagePack true, and not by the item count.
    // Any other byte already begins the height, which is why it is passed on and not read again.
    if (next == 0xc3) {
      media_id.burn = true;
      media_id.height = static_cast<int32_t>(parseDigit(stream.ReadBytes(), stream));
    } else if (next >= 0xe0) {
      // Without a burn flag in front, a negative fixint height counts as unsigned.
      media_id.height = next;
    } else {
      media_id.height = static_cast<int32_t>(parseDigit(next, stream));
    }
    media_id.width = static_cast<int32_t>(parseDigit(stream.ReadBytes(), stream));
    uint8_t angle = static_cast<uint8_t>(stream.ReadBytes());
    // Only a one-byte positive number is taken; otherwise the angle stays 0.
    if (angle <= 0x7f)
      media_id.angle = angle;
  }
  return media_id;
}

MediaId MediaIdManager::TransferToObject(const std::string& data) {
  if (!IsMediaIdUrl(data))
    return MediaId();
  std::string bytes;
  if (!Base64UrlDecode(FilterMediaIdDomain(data), &bytes))
    return MediaId();
  return UnPacker(bytes.data(), bytes.size());
}

std::string MediaIdManager::Packer(const MediaId& media_id) {
  std::string packed;
  msgpack_packer pk;
  msgpack_packer_init(&pk, &packed, &AppendToString);
  // Height, width and angle are told apart by position alone, so one nonzero value causes all
  // three to be written.
  bool has_picture = media_id.burn || media_id.height || media_id.width || media_id.angle;
  // The announced count has to match the pack calls below, or a reader would misjudge where the
  // array ends.
  msgpack_pack_array(&pk, has_picture ? (media_id.burn ? 6 : 5) : 2);
  msgpack_pack_int32(&pk, media_id.media_id_type);
  msgpack_pack_int64(&pk, media_id.sequence);
  if (has_picture) {
    if (media_id.burn)
      msgpack_pack_true(&pk);
    msgpack_pack_int32(&pk, media_id.height);
    msgpack_pack_int32(&pk, media_id.width);
    msgpack_pack_int32(&pk, media_id.angle);
  }
  return packed;
}

// Type 0 with sequence 5 and no picture data packs to 0x92 0x00 0x05 and becomes "@kgAF".
std::string MediaIdManager::TransferToMediaId(const MediaId& media_id) {
  return MEDIAID_V1_PREFIX + Base64UrlEncode(Packer(media_id));
}

std::string MediaIdManager::TransferToAuthMediaId(const mediaId::MediaIdExt& record) {
  std::string packed;
  if (!record.packb(&packed))
    return std::string();
  return MEDIAID_V2_PREFIX + Base64UrlEncode(packed);
}

}  // namespace biz
