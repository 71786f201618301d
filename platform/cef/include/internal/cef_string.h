// The runtime's string: UTF-16 code units inside, as the runtime's C interface carries them. UTF-8 and wide
// strings convert in and out; invalid input becomes U+FFFD. Comparison is by code unit.
#ifndef CEF_INCLUDE_INTERNAL_CEF_STRING_H_
#define CEF_INCLUDE_INTERNAL_CEF_STRING_H_

#include <cstddef>
#include <string>

typedef char16_t char16;

class CefStringUTF16 {
 public:
  CefStringUTF16() = default;
  CefStringUTF16(const char* utf8);
  CefStringUTF16(const std::string& utf8);
  CefStringUTF16(const wchar_t* wide);
  CefStringUTF16(const std::wstring& wide);
  CefStringUTF16(const char16* utf16);
  CefStringUTF16(const std::u16string& utf16) : str_(utf16) {}
  CefStringUTF16(std::u16string&& utf16) : str_(std::move(utf16)) {}

  const char16* c_str() const { return str_.c_str(); }
  size_t length() const { return str_.length(); }
  size_t size() const { return str_.size(); }
  bool empty() const { return str_.empty(); }
  void clear() { str_.clear(); }
  int compare(const CefStringUTF16& other) const { return str_.compare(other.str_); }

  std::string ToString() const;
  std::wstring ToWString() const;
  const std::u16string& ToString16() const { return str_; }

  bool FromString(const std::string& utf8);
  bool FromWString(const std::wstring& wide);
  // False, leaving the string empty, when `ascii` holds a byte above 0x7F.
  bool FromASCII(const char* ascii);
  bool FromString16(const std::u16string& utf16) {
    str_ = utf16;
    return true;
  }

  operator std::string() const { return ToString(); }
  operator std::wstring() const { return ToWString(); }

  friend bool operator==(const CefStringUTF16& a, const CefStringUTF16& b) { return a.str_ == b.str_; }
  friend bool operator!=(const CefStringUTF16& a, const CefStringUTF16& b) { return a.str_ != b.str_; }
  friend bool operator<(const CefStringUTF16& a, const CefStringUTF16& b) { return a.str_ < b.str_; }
  friend bool operator>(const CefStringUTF16& a, const CefStringUTF16& b) { return a.str_ > b.str_; }
  friend bool operator<=(const CefStringUTF16& a, const CefStringUTF16& b) { return a.str_ <= b.str_; }
  friend bool operator>=(const CefStringUTF16& a, const CefStringUTF16& b) { return a.str_ >= b.str_; }

 private:
  std::u16string str_;
};

typedef CefStringUTF16 CefString;

namespace cef_internal {

// Invalid sequences (stray, overlong or surrogate encodings, truncated tails) each become one U+FFFD.
std::u16string UTF8ToUTF16(const char* data, size_t size);
// An unpaired surrogate becomes U+FFFD.
std::string UTF16ToUTF8(const char16* data, size_t size);

}  // namespace cef_internal

#endif  // CEF_INCLUDE_INTERNAL_CEF_STRING_H_
