/*
 * Looks a key up in a map value and converts what it finds, testing the kind before each accessor
 * because the accessors throw on a wrong one. The keyed readers all end in the Member overload
 * that takes a reference; the VariantPtr overloads test for null and forward. The fallback forms
 * are built on the Read forms, and whole numbers pass through AsInt, which hands text to
 * IntFromText.
 */
#include "vonmir_mvvm/ui_base/page_args.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/strings/string_number_conversions.h"

namespace client_zell {
namespace page_args {

namespace {

// 2^63 exactly: a double below it (and not below -2^63) converts to int64 without overflow.
constexpr double kTwoTo63 = 9223372036854775808.0;

}  // namespace

// The result points into the map itself, so it dangles once the value is destroyed or the member
// erased. find() neither throws for a missing key, as at() does, nor inserts one, as operator[]
// does.
const Variant* Member(const Variant& value, const std::string& key) {
  if (!value.isMap())
    return nullptr;
  const Variant::Map& map = value.asConstMap();
  auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

const Variant* Member(const VariantPtr& value, const std::string& key) {
  return value ? Member(*value, key) : nullptr;
}

bool Has(const VariantPtr& value, const std::string& key) {
  return Member(value, key) != nullptr;
}

std::string AsText(const VariantPtr& value) {
  return value && value->isString() ? value->asConstString() : std::string();
}

bool ReadText(const Variant& value, const std::string& key, std::string* out) {
  const Variant* member = Member(value, key);
  if (!member || !member->isString())
    return false;
  *out = member->asConstString();
  return true;
}

bool ReadText(const VariantPtr& value, const std::string& key, std::string* out) {
  return value && ReadText(*value, key, out);
}

// A member that holds an empty string counts as present: the result is then empty, not the
// fallback.
std::string Text(const Variant& value, const std::string& key, const std::string& fallback) {
  std::string text;
  return ReadText(value, key, &text) ? text : fallback;
}

std::string Text(const VariantPtr& value, const std::string& key, const std::string& fallback) {
  return value ? Text(*value, key, fallback) : fallback;
}

bool ReadBool(const Variant& value, const std::string& key, bool* out) {
  const Variant* member = Member(value, key);
  if (!member || !member->isBool())
    return false;
  *out = member->asBool();
  return true;
}

bool ReadBool(const VariantPtr& value, const std::string& key, bool* out) {
  return value && ReadBool(*value, key, out);
}

bool Bool(const Variant& value, const std::string& key, bool fallback) {
  bool flag = fallback;
  // The result can be ignored because a failed read leaves flag at the fallback.
  ReadBool(value, key, &flag);
  return flag;
}

bool Bool(const VariantPtr& value, const std::string& key, bool fallback) {
  return value ? Bool(*value, key, fallback) : fallback;
}

bool AsInt(const Variant& number, int64_t* out, unsigned forms) {
  if (number.isInt64()) {
    *out = number.asInt64();
    return true;
  }
  if (number.isUint64()) {
    // Compared as unsigned: 2^63 - 1 passes, while 2^63 is refused instead of turning negative in
    // the cast.
    if (number.asUint64() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return false;
    *out = static_cast<int64_t>(number.asUint64());
    return true;
  }
  if (number.isDouble() && (forms & kDoubles)) {
    // NaN fails both comparisons.
    const double value = number.asDouble();
    // The lower bound is inclusive because -2^63 is itself an int64; the upper is strict because
    // 2^63 is one past the largest. The cast below drops the fraction towards zero, so 3.9 gives 3
    // and -3.9 gives -3.
    if (!(value >= -kTwoTo63 && value < kTwoTo63))
      return false;
    *out = static_cast<int64_t>(value);
    return true;
  }
  if (number.isString() && (forms & kDecimalText))
    return IntFromText(number.asConstString(), out);
  return false;
}

bool ReadInt(const Variant& value, const std::string& key, int64_t* out, unsigned forms) {
  const Variant* member = Member(value, key);
  return member && AsInt(*member, out, forms);
}

bool ReadInt(const VariantPtr& value, const std::string& key, int64_t* out, unsigned forms) {
  return value && ReadInt(*value, key, out, forms);
}

int64_t Int(const Variant& value, const std::string& key, int64_t fallback, unsigned forms) {
  int64_t number = fallback;
  return ReadInt(value, key, &number, forms) ? number : fallback;
}

int64_t Int(const VariantPtr& value, const std::string& key, int64_t fallback, unsigned forms) {
  return value ? Int(*value, key, fallback, forms) : fallback;
}

bool IntFromText(const std::string& text, int64_t* out) {
  // The base reader sets its output even when it fails.
  int64_t number = 0;
  // For "12px" the base reader fails with 12 already in the local, which is why the caller's
  // number is set only after success.
  if (!base::StringToInt64(text, &number))
    return false;
  *out = number;
  return true;
}

}  // namespace page_args
}  // namespace client_zell
