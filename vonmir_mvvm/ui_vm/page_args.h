// Reading what a page or a host event sent: a missing key, a value of another kind or no map at all reads as
// the kind's empty value (or the given fallback), so that no accessor throws out of a runtime task.
#ifndef VONMIR_MVVM_UI_VM_PAGE_ARGS_H_
#define VONMIR_MVVM_UI_VM_PAGE_ARGS_H_

#include <cstdint>
#include <string>

#include "vonmir_mvvm/ui_base/base_variant.h"

namespace client_zell {
namespace page_args {

inline bool Has(const VariantPtr& args, const char* key) {
  return args && args->isMap() && args->has(key);
}

inline std::string Text(const VariantPtr& args, const char* key) {
  if (!Has(args, key) || !args->at(key).isString())
    return std::string();
  return args->at(key).asConstString();
}

inline int64_t Int(const VariantPtr& args, const char* key, int64_t fallback = 0) {
  if (!Has(args, key))
    return fallback;
  const Variant& value = args->at(key);
  if (value.isInt64())
    return value.asInt64();
  if (value.isUint64())
    return static_cast<int64_t>(value.asUint64());
  if (value.isDouble())
    return static_cast<int64_t>(value.asDouble());
  return fallback;
}

inline bool Bool(const VariantPtr& args, const char* key, bool fallback = false) {
  if (!Has(args, key) || !args->at(key).isBool())
    return fallback;
  return args->at(key).asBool();
}

}  // namespace page_args
}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_PAGE_ARGS_H_
