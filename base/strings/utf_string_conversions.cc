#include "base/strings/utf_string_conversions.h"

#include <cstdint>

namespace base {
namespace {

const uint32_t kReplacementCharacter = 0xFFFD;

bool IsValidCodepoint(uint32_t code_point) {
  return code_point < 0xD800 || (code_point >= 0xE000 && code_point <= 0x10FFFF);
}

// Reads one character at src[*i] and advances *i. An ill-formed sequence yields false and advances past its
// maximal well-formed prefix (at least one byte), so each broken piece becomes exactly one U+FFFD.
bool ReadUTF8(const unsigned char* src, size_t len, size_t* i, uint32_t* code_point) {
  unsigned char lead = src[(*i)++];
  if (lead < 0x80) {
    *code_point = lead;
    return true;
  }
  size_t trail_count;
  unsigned char lower = 0x80, upper = 0xBF;  // allowed range of the first trail byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail_count = 1;
    *code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail_count = 2;
    *code_point = lead & 0x0F;
    if (lead == 0xE0)
      lower = 0xA0;  // no overlong forms
    else if (lead == 0xED)
      upper = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail_count = 3;
    *code_point = lead & 0x07;
    if (lead == 0xF0)
      lower = 0x90;
    else if (lead == 0xF4)
      upper = 0x8F;  // nothing above U+10FFFF
  } else {
    return false;
  }
  for (size_t n = 0; n < trail_count; ++n) {
    if (*i >= len)
      return false;
    unsigned char trail = src[*i];
    if (trail < lower || trail > upper)
      return false;
    lower = 0x80;
    upper = 0xBF;
    *code_point = (*code_point << 6) | (trail & 0x3F);
    ++*i;
  }
  return true;
}

void AppendUTF8(uint32_t code_point, std::string* output) {
  if (code_point < 0x80) {
    output->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    output->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    output->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    output->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    output->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    output->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    output->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace

bool UTF8ToWide(const char* src, size_t src_len, std::wstring* output) {
  static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 here");
  output->clear();
  output->reserve(src_len);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(src);
  bool success = true;
  for (size_t i = 0; i < src_len;) {
    uint32_t code_point = 0;
    if (!ReadUTF8(bytes, src_len, &i, &code_point)) {
      code_point = kReplacementCharacter;
      success = false;
    }
    output->push_back(static_cast<wchar_t>(code_point));
  }
  return success;
}

std::wstring UTF8ToWide(StringPiece utf8) {
  std::wstring result;
  UTF8ToWide(utf8.data(), utf8.size(), &result);
  return result;
}

bool WideToUTF8(const wchar_t* src, size_t src_len, std::string* output) {
  output->clear();
  output->reserve(src_len);
  bool success = true;
  for (size_t i = 0; i < src_len; ++i) {
    uint32_t code_point = static_cast<uint32_t>(src[i]);
    if (!IsValidCodepoint(code_point)) {
      code_point = kReplacementCharacter;
      success = false;
    }
    AppendUTF8(code_point, output);
  }
  return success;
}

std::string WideToUTF8(std::wstring_view wide) {
  std::string result;
  WideToUTF8(wide.data(), wide.size(), &result);
  return result;
}

}  // namespace base
