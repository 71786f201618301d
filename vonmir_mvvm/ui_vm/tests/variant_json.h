// Values as JSON text for comparing whole records in the view-models' tests, and map values made in one line.
// Only tests include this.
#ifndef VONMIR_MVVM_UI_VM_TESTS_VARIANT_JSON_H_
#define VONMIR_MVVM_UI_VM_TESTS_VARIANT_JSON_H_

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "vonmir_mvvm/ui_base/base_variant.h"

namespace client_zell {
namespace vm_test {

// A value as JSON text with its map keys in order, for comparing whole records; "<none>" for null.
inline std::string Json(const VariantPtr& value) {
  if (!value)
    return "<none>";
  if (value->isBool())
    return value->asBool() ? "true" : "false";
  if (value->isInt64())
    return std::to_string(value->asInt64());
  if (value->isUint64())
    return std::to_string(value->asUint64());
  if (value->isString())
    return "\"" + value->asConstString() + "\"";
  std::string text;
  if (value->isArray()) {
    for (const Variant& item : value->asConstArray())
      text += (text.empty() ? "" : ",") + Json(std::make_shared<Variant>(item));
    return "[" + text + "]";
  }
  if (value->isMap()) {
    for (const auto& entry : value->asConstMap())
      text += (text.empty() ? "\"" : ",\"") + entry.first + "\":" + Json(std::make_shared<Variant>(entry.second));
    return "{" + text + "}";
  }
  return "<other>";
}

// A map value of these entries.
inline VariantPtr MapOf(std::initializer_list<std::pair<const char*, Variant>> entries) {
  auto value = std::make_shared<Variant>(Variant::Map());
  for (const auto& entry : entries)
    (*value)[entry.first] = entry.second;
  return value;
}

}  // namespace vm_test
}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_TESTS_VARIANT_JSON_H_
