/*
 * Copies trees of base values into CEF values and places 64-bit integers in the kinds a page can
 * hold. The dictionary and list functions walk their members and hand each to FromBaseValue, which
 * calls them back for nested containers, so the recursion goes as deep as the source nests. The
 * 64-bit functions stand apart from that walk, since an integer in a base value has only 32 bits.
 */
#include "utility/cef_and_base_value_transformation.h"

#include <string>

#include "base/strings/string_number_conversions.h"
#include "base/values.h"

namespace utility {

namespace {

// 2^53: up to this size every integer has an exact double.
constexpr uint64_t kLargestExactDouble = uint64_t{1} << 53;

// The page value of a base value; null for a value that has none.
CefRefPtr<CefValue> FromBaseValue(const base::Value& source) {
  CefRefPtr<CefValue> value = CefValue::Create();
  bool flag = false;
  int integer = 0;
  double number = 0;
  std::string text;
  const base::DictionaryValue* dictionary = nullptr;
  const base::ListValue* list = nullptr;
  // Integer is tried before double because GetAsDouble also accepts an integer value; the other
  // way round, every integer would reach the page as a double.
  if (source.GetAsBoolean(&flag))
    value->SetBool(flag);
  else if (source.GetAsInteger(&integer))
    value->SetInt(integer);
  else if (source.GetAsDouble(&number))
    value->SetDouble(number);
  else if (source.GetAsString(&text))
    value->SetString(text);
  else if (source.GetAsDictionary(&dictionary))
    value->SetDictionary(FromeBaseDictionaryValue(*dictionary));
  else if (source.GetAsList(&list))
    value->SetList(FromeBaseListValue(*list));
  else
    return nullptr;
  return value;
}

}  // namespace

CefRefPtr<CefValue> Int64ToPageValue(int64_t value) {
  CefRefPtr<CefValue> result = CefValue::Create();
  // The size without overflow for the most negative value.
  const uint64_t size = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // 2147483647 stays an int, 2147483648 becomes a double, and 9007199254740993 (2^53 + 1) becomes
  // text.
  if (value >= INT32_MIN && value <= INT32_MAX)
    result->SetInt(static_cast<int>(value));
  else if (size <= kLargestExactDouble)
    result->SetDouble(static_cast<double>(value));
  else
    result->SetString(base::NumberToString(static_cast<long long>(value)));
  return result;
}

CefRefPtr<CefValue> Uint64ToPageValue(uint64_t value) {
  // The cast is exact up to INT64_MAX; anything above it is far beyond 2^53, so it goes straight
  // to text.
  if (value <= static_cast<uint64_t>(INT64_MAX))
    return Int64ToPageValue(static_cast<int64_t>(value));
  CefRefPtr<CefValue> result = CefValue::Create();
  result->SetString(base::NumberToString(static_cast<unsigned long long>(value)));
  return result;
}

CefRefPtr<CefDictionaryValue> FromeBaseDictionaryValue(const base::DictionaryValue& dictionary) {
  CefRefPtr<CefDictionaryValue> result = CefDictionaryValue::Create();
  for (base::DictionaryValue::Iterator it(dictionary); !it.IsAtEnd(); it.Advance()) {
    CefRefPtr<CefValue> value = FromBaseValue(it.value());
    if (value)
      result->SetValue(it.key(), value);
  }
  return result;
}

CefRefPtr<CefListValue> FromeBaseListValue(const base::ListValue& list) {
  CefRefPtr<CefListValue> result = CefListValue::Create();
  size_t index = 0;
  for (const auto& element : list) {
    CefRefPtr<CefValue> value = FromBaseValue(*element);
    if (value)
      result->SetValue(index, value);
    // Counts skipped elements too: in [1, null, 3] the 3 is set at index 2.
    ++index;
  }
  return result;
}

}  // namespace utility
