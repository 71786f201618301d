#include "utility/base64.h"

#include "base/base64.h"

namespace utility {

namespace {

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string base64_encode(const unsigned char* bytes, unsigned int length) {
  return base::Base64Encode(base::StringPiece(reinterpret_cast<const char*>(bytes), length));
}

std::string base64_decode(const std::string& text) {
  // The text up to the first "=" or foreign character, made whole for the strict decoder: a lone
  // left-over character carries no full byte and is dropped, a group of 2 or 3 is padded.
  size_t length = 0;
  while (length < text.size() && IsBase64Char(text[length]))
    ++length;
  if (length % 4 == 1)
    --length;
  std::string whole = text.substr(0, length);
  whole.append((4 - length % 4) % 4, '=');
  std::string bytes;
  base::Base64Decode(whole, &bytes);
  return bytes;
}

}  // namespace utility
