/*
 * Converts text between UTF-8, UTF-16 and wide strings for CefStringUTF16, which stores UTF-16
 * units in str_. A wide character is taken as one whole code point. Malformed input does not fail
 * a conversion but becomes U+FFFD; only FromASCII refuses input. The UTF-16 pointer constructor
 * copies units unchecked, so a lone surrogate may stay in str_ until ToString or ToWString
 * replaces it.
 */
#include "include/internal/cef_string.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace cef_internal {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendCodePoint(uint32_t cp, std::u16string* out) {
  if (cp < 0x10000) {
    out->push_back(static_cast<char16_t>(cp));
  } else {
    // Above U+FFFF the value is split into two 10-bit halves. U+1F600 leaves 0xF600, whose halves
    // 0x3D and 0x200 give D83D DE00.
    cp -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Expects a code point up to U+10FFFF that is not a surrogate; the caller replaces those first.
// U+20AC, for example, becomes E2 82 AC.
void AppendUTF8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsSurrogate(uint32_t cp) {
  return cp >= 0xD800 && cp <= 0xDFFF;
}

std::u16string WideToUTF16(const wchar_t* data, size_t size) {
  std::u16string out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    uint32_t cp = static_cast<uint32_t>(data[i]);
    // The unsigned cast makes negative values huge, so the range test catches them too. Surrogates
    // are replaced one by one, even in a valid pair, since wide input is not read as UTF-16.
    AppendCodePoint(cp > 0x10FFFF || IsSurrogate(cp) ? kReplacement : cp, &out);
  }
  return out;
}

}  // namespace

std::u16string UTF8ToUTF16(const char* data, size_t size) {
  const auto* s = reinterpret_cast<const unsigned char*>(data);
  std::u16string out;
  // The byte count is enough room, since no sequence yields more units than it has bytes.
  out.reserve(size);
  size_t i = 0;
  while (i < size) {
    unsigned char lead = s[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // Well-formed sequences (the Unicode table of them): the second byte's range depends on the lead, which
    // rules out overlong forms, surrogates and code points past U+10FFFF.
    int extra = 0;
    // Leads 80 to C1 and F5 to FF match no branch below, so extra stays 0 and they are treated as
    // broken.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // Keeps the payload bits of the lead: the mask is 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes.
    uint32_t cp = lead & (0x3F >> extra);
    size_t j = i + 1;
    bool ok = extra > 0;
    for (int k = 0; ok && k < extra; ++k, ++j) {
      unsigned char lo = k == 0 ? low : 0x80, hi = k == 0 ? high : 0xBF;
      if (j >= size || s[j] < lo || s[j] > hi)
        ok = false;
      else
        cp = (cp << 6) | (s[j] & 0x3F);
    }
    if (!ok) {
      // One replacement for the longest valid prefix; the byte that broke it starts anew.
      out.push_back(kReplacement);
      // The loop advances j once more after a failure, so j - 1 is the byte that failed. For E2 82
      // 41, j ends at 3 and decoding resumes at 41, giving U+FFFD and then "A". If the input ends
      // early, this lands exactly on size. A bad lead skips just itself.
      i = extra > 0 ? j - 1 : i + 1;
      continue;
    }
    AppendCodePoint(cp, &out);
    i = j;
  }
  return out;
}

std::string UTF16ToUTF8(const char16* data, size_t size) {
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    uint32_t cp = data[i];
    // The bound on i + 1 keeps a high surrogate at the very end from reading past the data; it is
    // replaced instead.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < size && data[i + 1] >= 0xDC00 && data[i + 1] <= 0xDFFF) {
      // Reverses the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (data[i + 1] - 0xDC00);
      ++i;
    } else if (IsSurrogate(cp)) {
      cp = kReplacement;
    }
    AppendUTF8(cp, &out);
  }
  return out;
}

}  // namespace cef_internal

// Null gives an empty string. Input ends at the first NUL, whereas the std::string constructor
// uses the size and keeps embedded ones.
CefStringUTF16::CefStringUTF16(const char* utf8) {
  if (utf8)
    str_ = cef_internal::UTF8ToUTF16(utf8, std::strlen(utf8));
}

CefStringUTF16::CefStringUTF16(const std::string& utf8) : str_(cef_internal::UTF8ToUTF16(utf8.data(), utf8.size())) {}

CefStringUTF16::CefStringUTF16(const wchar_t* wide) {
  if (wide)
    str_ = cef_internal::WideToUTF16(wide, std::wcslen(wide));
}

CefStringUTF16::CefStringUTF16(const std::wstring& wide) : str_(cef_internal::WideToUTF16(wide.data(), wide.size())) {}

CefStringUTF16::CefStringUTF16(const char16* utf16) {
  if (utf16)
    str_ = utf16;
}

std::string CefStringUTF16::ToString() const {
  return cef_internal::UTF16ToUTF8(str_.data(), str_.size());
}

std::wstring CefStringUTF16::ToWString() const {
  std::wstring out;
  out.reserve(str_.size());
  for (size_t i = 0; i < str_.size(); ++i) {
    uint32_t cp = str_[i];
    // Pairs are joined as in UTF16ToUTF8, but the result holds one element per code point, so it
    // can be shorter than str_.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < str_.size() && str_[i + 1] >= 0xDC00 && str_[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (str_[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    out.push_back(static_cast<wchar_t>(cp));
  }
  return out;
}

// The result is always true, so it does not tell whether malformed bytes were replaced.
bool CefStringUTF16::FromString(const std::string& utf8) {
  str_ = cef_internal::UTF8ToUTF16(utf8.data(), utf8.size());
  return true;
}

bool CefStringUTF16::FromWString(const std::wstring& wide) {
  str_ = cef_internal::WideToUTF16(wide.data(), wide.size());
  return true;
}

// All or nothing: a byte above 0x7F empties the string and returns false. Null counts as empty
// text and succeeds.
bool CefStringUTF16::FromASCII(const char* ascii) {
  str_.clear();
  if (!ascii)
    return true;
  for (const char* p = ascii; *p; ++p) {
    if (static_cast<unsigned char>(*p) > 0x7F) {
      str_.clear();
      return false;
    }
    str_.push_back(static_cast<char16_t>(*p));
  }
  return true;
}
