#include "base/strings/string_number_conversions.h"

#include <locale.h>

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace base {
namespace {

template <typename T>
std::string IntToText(T value) {
  return std::to_string(value);
}

bool IsAsciiSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

template <int kBase>
bool CharToDigit(char c, unsigned* digit) {
  if (c >= '0' && c <= '9') {
    *digit = static_cast<unsigned>(c - '0');
  } else if (kBase == 16 && c >= 'a' && c <= 'f') {
    *digit = static_cast<unsigned>(c - 'a' + 10);
  } else if (kBase == 16 && c >= 'A' && c <= 'F') {
    *digit = static_cast<unsigned>(c - 'A' + 10);
  } else {
    return false;
  }
  return true;
}

// Accumulates digits towards +inf (negative == false) or -inf, clamping at the type's limit.
template <typename T, int kBase>
bool ParseDigits(const char* begin, const char* end, bool negative, T* output) {
  *output = 0;
  if (begin == end)
    return false;
  if (kBase == 16 && end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X'))
    begin += 2;
  const T max = std::numeric_limits<T>::max();
  const T min = std::numeric_limits<T>::min();
  for (const char* current = begin; current != end; ++current) {
    unsigned digit = 0;
    if (!CharToDigit<kBase>(*current, &digit))
      return false;
    if (!negative) {
      if (*output > max / kBase || (*output == max / kBase && digit > static_cast<unsigned>(max % kBase))) {
        *output = max;
        return false;
      }
      *output = static_cast<T>(*output * kBase + static_cast<T>(digit));
    } else {
      if (*output < min / kBase || (*output == min / kBase && digit > static_cast<unsigned>(-(min % kBase)))) {
        *output = min;
        return false;
      }
      *output = static_cast<T>(*output * kBase - static_cast<T>(digit));
    }
  }
  return true;
}

template <typename T, int kBase = 10>
bool StringToNumber(StringPiece input, T* output) {
  const char* begin = input.data();
  const char* end = begin + input.size();
  bool valid = true;
  while (begin != end && IsAsciiSpace(*begin)) {
    valid = false;
    ++begin;
  }
  if (begin != end && *begin == '-') {
    if (!std::is_signed<T>::value) {
      *output = 0;
      return false;
    }
    return ParseDigits<T, kBase>(begin + 1, end, true, output) && valid;
  }
  if (begin != end && *begin == '+')
    ++begin;
  return ParseDigits<T, kBase>(begin, end, false, output) && valid;
}

locale_t CLocale() {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c_locale;
}

// Length of the longest prefix of [p, end) that is a decimal floating-point number.
size_t DecimalPrefixLength(const char* p, const char* end) {
  const char* start = p;
  if (p != end && (*p == '+' || *p == '-'))
    ++p;
  const char* digits_start = p;
  while (p != end && std::isdigit(static_cast<unsigned char>(*p)))
    ++p;
  bool any_digits = p != digits_start;
  if (p != end && *p == '.') {
    const char* fraction_start = ++p;
    while (p != end && std::isdigit(static_cast<unsigned char>(*p)))
      ++p;
    any_digits = any_digits || p != fraction_start;
  }
  if (!any_digits)
    return 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != end && (*q == '+' || *q == '-'))
      ++q;
    const char* exponent_start = q;
    while (q != end && std::isdigit(static_cast<unsigned char>(*q)))
      ++q;
    if (q != exponent_start)
      p = q;
  }
  return static_cast<size_t>(p - start);
}

}  // namespace

std::string NumberToString(int value) {
  return IntToText(value);
}
std::string NumberToString(unsigned int value) {
  return IntToText(value);
}
std::string NumberToString(long value) {
  return IntToText(value);
}
std::string NumberToString(unsigned long value) {
  return IntToText(value);
}
std::string NumberToString(long long value) {
  return IntToText(value);
}
std::string NumberToString(unsigned long long value) {
  return IntToText(value);
}

std::string NumberToString(double value) {
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0)
    return "0";

  // Shortest text that round-trips, then laid out as ECMAScript's Number.prototype.toString does.
  char buffer[40];
  auto converted = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
  std::string text(buffer, converted.ptr);
  std::string result;
  size_t pos = 0;
  if (text[0] == '-') {
    result.push_back('-');
    pos = 1;
  }
  size_t e = text.find('e');
  std::string digits;
  for (size_t i = pos; i < e; ++i) {
    if (text[i] != '.')
      digits.push_back(text[i]);
  }
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  const int k = static_cast<int>(digits.size());
  const int n = std::atoi(text.c_str() + e + 1) + 1;  // position of the decimal point

  if (k <= n && n <= 21) {
    result += digits + std::string(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    result += digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    result += "0." + std::string(static_cast<size_t>(-n), '0') + digits;
  } else {
    result += digits.substr(0, 1);
    if (k > 1)
      result += "." + digits.substr(1);
    result += n - 1 >= 0 ? "e+" : "e-";
    result += std::to_string(std::abs(n - 1));
  }
  return result;
}

bool StringToInt(StringPiece input, int* output) {
  return StringToNumber(input, output);
}
bool StringToUint(StringPiece input, unsigned* output) {
  return StringToNumber(input, output);
}
bool StringToInt64(StringPiece input, int64_t* output) {
  return StringToNumber(input, output);
}
bool StringToUint64(StringPiece input, uint64_t* output) {
  return StringToNumber(input, output);
}
bool StringToSizeT(StringPiece input, size_t* output) {
  return StringToNumber(input, output);
}

bool HexStringToUInt(StringPiece input, uint32_t* output) {
  return StringToNumber<uint32_t, 16>(input, output);
}

bool StringToDouble(StringPiece input, double* output) {
  const char* begin = input.data();
  const char* end = begin + input.size();
  const char* p = begin;
  while (p != end && IsAsciiSpace(*p))
    ++p;
  size_t length = DecimalPrefixLength(p, end);
  if (length == 0) {
    *output = 0;
    return false;
  }
  std::string number(p, length);
  *output = strtod_l(number.c_str(), nullptr, CLocale());
  return p == begin && p + length == end && std::isfinite(*output);
}

}  // namespace base
