// Reading what a page, a host event or a view-model's record sent: the one set of readers every screen and
// view-model uses. A missing key, a value of another kind or no map at all reads as absent (the Read* forms answer
// false and leave `out` alone; the others give the fallback), so that no accessor throws out of a runtime task. A
// number is read as a whole 64-bit number only when it is one: NaN, an infinity and anything outside int64's range
// read as absent. Any thread.
#ifndef VONMIR_MVVM_UI_BASE_PAGE_ARGS_H_
#define VONMIR_MVVM_UI_BASE_PAGE_ARGS_H_

#include <cstdint>
#include <string>

#include "vonmir_mvvm/ui_base/base_variant.h"

namespace client_zell {
namespace page_args {

// The forms a whole number may take. A signed 64-bit integer always counts, and so does an unsigned one up to
// int64's largest.
enum NumberForms : unsigned {
  kIntegers = 0,
  // A finite double within int64's range, its fraction dropped: what a page's numbers arrive as.
  kDoubles = 1u << 0,
  // Decimal text as IntFromText reads it.
  kDecimalText = 1u << 1,
  kNumbers = kIntegers | kDoubles,
};

// The member `key` of a map; null when the value is no map (or null) or has no such member.
const Variant* Member(const Variant& value, const std::string& key);
const Variant* Member(const VariantPtr& value, const std::string& key);
bool Has(const VariantPtr& value, const std::string& key);

// The value itself as text; empty for another kind or null.
std::string AsText(const VariantPtr& value);
bool ReadText(const Variant& value, const std::string& key, std::string* out);
bool ReadText(const VariantPtr& value, const std::string& key, std::string* out);
std::string Text(const Variant& value, const std::string& key, const std::string& fallback = std::string());
std::string Text(const VariantPtr& value, const std::string& key, const std::string& fallback = std::string());

bool ReadBool(const Variant& value, const std::string& key, bool* out);
bool ReadBool(const VariantPtr& value, const std::string& key, bool* out);
bool Bool(const Variant& value, const std::string& key, bool fallback = false);
bool Bool(const VariantPtr& value, const std::string& key, bool fallback = false);

// The value itself as a whole number of the given forms.
bool AsInt(const Variant& number, int64_t* out, unsigned forms = kNumbers);
bool ReadInt(const Variant& value, const std::string& key, int64_t* out, unsigned forms = kNumbers);
bool ReadInt(const VariantPtr& value, const std::string& key, int64_t* out, unsigned forms = kNumbers);
int64_t Int(const Variant& value, const std::string& key, int64_t fallback = 0, unsigned forms = kNumbers);
int64_t Int(const VariantPtr& value, const std::string& key, int64_t fallback = 0, unsigned forms = kNumbers);

// A whole decimal number within int64: an optional "+" or "-" and at least one digit, nothing around them (no
// blanks). False, leaving `out` alone, for anything else.
bool IntFromText(const std::string& text, int64_t* out);

}  // namespace page_args
}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_BASE_PAGE_ARGS_H_
