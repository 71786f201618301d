/*
 * Converts between raw bytes and Base64 text, three bytes or four characters at a time. Both
 * directions gather a group into one 24-bit number and split it by shifts: encoding looks up
 * six-bit pieces in the alphabet, decoding turns characters back into such pieces through
 * DecodeChar. The decoder works in a local string and hands it over only after the whole input has
 * passed.
 */
#include "base/base64.h"

#include <cstdint>

namespace base {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(StringPiece input) {
  std::string output;
  output.reserve((input.size() + 2) / 3 * 4);
  const unsigned char* in = reinterpret_cast<const unsigned char*>(input.data());
  size_t i = 0;
  for (; i + 3 <= input.size(); i += 3) {
    uint32_t triple = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    output.push_back(kAlphabet[(triple >> 18) & 0x3F]);
    output.push_back(kAlphabet[(triple >> 12) & 0x3F]);
    output.push_back(kAlphabet[(triple >> 6) & 0x3F]);
    output.push_back(kAlphabet[triple & 0x3F]);
  }
  size_t rest = input.size() - i;
  if (rest > 0) {
    // One or two bytes are left. A lone 'M' (0x4D) gives 0x4D0000, whose first two pieces are 19
    // and 16, so the output is "TQ==".
    uint32_t triple = in[i] << 16;
    if (rest == 2)
      triple |= in[i + 1] << 8;
    output.push_back(kAlphabet[(triple >> 18) & 0x3F]);
    output.push_back(kAlphabet[(triple >> 12) & 0x3F]);
    output.push_back(rest == 2 ? kAlphabet[(triple >> 6) & 0x3F] : '=');
    output.push_back('=');
  }
  return output;
}

void Base64Encode(StringPiece input, std::string* output) {
  *output = Base64Encode(input);
}

bool Base64Decode(StringPiece input, std::string* output) {
  if (input.size() % 4 != 0)
    return false;
  size_t padding = 0;
  if (!input.empty() && input.back() == '=')
    padding = input.size() >= 2 && input[input.size() - 2] == '=' ? 2 : 1;
  std::string decoded;
  decoded.reserve(input.size() / 4 * 3);
  for (size_t i = 0; i < input.size(); i += 4) {
    uint32_t quad = 0;
    size_t present = 4;
    for (size_t j = 0; j < 4; ++j) {
      // Stops where the padding starts: "TQ==" has padding 2, so present becomes 2 and one byte
      // comes out. An '=' any earlier reaches DecodeChar and fails as -1.
      if (i + j >= input.size() - padding) {
        present = j;
        break;
      }
      int value = DecodeChar(input[i + j]);
      if (value < 0)
        return false;
      quad |= static_cast<uint32_t>(value) << (18 - 6 * j);
    }
    decoded.push_back(static_cast<char>(quad >> 16));
    if (present > 2)
      decoded.push_back(static_cast<char>(quad >> 8));
    if (present > 3)
      decoded.push_back(static_cast<char>(quad));
  }
  output->swap(decoded);
  return true;
}

}  // namespace base
