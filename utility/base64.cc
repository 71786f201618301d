#include "utility/base64.h"

namespace utility {

namespace {

const std::string kBase64Chars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsBase64Char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

unsigned char Sextet(unsigned char c) {
  return static_cast<unsigned char>(kBase64Chars.find(static_cast<char>(c)));
}

}  // namespace

std::string base64_encode(const unsigned char* bytes, unsigned int length) {
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  unsigned int i = 0;
  for (; i + 2 < length; i += 3) {
    const unsigned int group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kBase64Chars[(group >> 18) & 0x3f];
    out += kBase64Chars[(group >> 12) & 0x3f];
    out += kBase64Chars[(group >> 6) & 0x3f];
    out += kBase64Chars[group & 0x3f];
  }
  const unsigned int left = length - i;
  if (left == 1) {
    out += kBase64Chars[(bytes[i] >> 2) & 0x3f];
    out += kBase64Chars[(bytes[i] & 0x03) << 4];
    out += "==";
  } else if (left == 2) {
    out += kBase64Chars[(bytes[i] >> 2) & 0x3f];
    out += kBase64Chars[((bytes[i] & 0x03) << 4) | (bytes[i + 1] >> 4)];
    out += kBase64Chars[(bytes[i + 1] & 0x0f) << 2];
    out += '=';
  }
  return out;
}

std::string base64_decode(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned char group[4];
  int count = 0;
  for (unsigned char c : text) {
    if (c == '=' || !IsBase64Char(c))
      break;
    group[count++] = Sextet(c);
    if (count == 4) {
      out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
      out += static_cast<char>(((group[1] & 0x0f) << 4) | (group[2] >> 2));
      out += static_cast<char>(((group[2] & 0x03) << 6) | group[3]);
      count = 0;
    }
  }
  if (count >= 2)
    out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
  if (count == 3)
    out += static_cast<char>(((group[1] & 0x0f) << 4) | (group[2] >> 2));
  return out;
}

}  // namespace utility
