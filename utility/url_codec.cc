#include "utility/url_codec.h"

namespace utility {

namespace {

bool IsKept(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_';
}

}  // namespace

namespace url_internal {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

void AppendPercentEscape(unsigned char c, std::string* out) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  out->push_back('%');
  out->push_back(kHexDigits[c >> 4]);
  out->push_back(kHexDigits[c & 0x0F]);
}

}  // namespace url_internal

std::string encodeUrl(const std::string& data) {
  std::string out;
  out.reserve(data.size() * 3);
  for (unsigned char c : data) {
    if (c == ' ') {
      out.push_back('+');
    } else if (IsKept(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      url_internal::AppendPercentEscape(c, &out);
    }
  }
  return out;
}

std::string decodeUrl(const std::string& data) {
  std::string out;
  out.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == '+') {
      out.push_back(' ');
      continue;
    }
    if (c == '%' && i + 2 < data.size()) {
      int high = url_internal::HexDigitValue(data[i + 1]);
      int low = url_internal::HexDigitValue(data[i + 2]);
      // A broken escape is kept as text rather than turned into an arbitrary byte.
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace utility
