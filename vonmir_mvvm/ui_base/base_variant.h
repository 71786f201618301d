// The one value that views, view-models, dialogs, popups, the pivot and the page handlers hand each other: a
// boolean, double, 64-bit integer (unsigned or signed), string, array, map or callback. Shared values travel as
// VariantPtr. No lock: a value reached by several threads is not changed after it has been handed over.
#ifndef VONMIR_MVVM_UI_BASE_BASE_VARIANT_H_
#define VONMIR_MVVM_UI_BASE_BASE_VARIANT_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace client_zell {

class Variant;
using VariantPtr = std::shared_ptr<Variant>;

// Thrown by every accessor asked for a kind the value does not hold.
class bad_variant_access : public std::logic_error {
 public:
  bad_variant_access() : std::logic_error("bad_variant_access") {}
};

class Variant {
 public:
  using Array = std::vector<Variant>;
  // Keys in plain byte order.
  using Map = std::map<std::string, Variant>;
  using Function = std::function<void(VariantPtr)>;
  // Empty only for a callback value; the alternatives after it are in their declared order.
  using Value = std::variant<std::monostate, bool, double, uint64_t, int64_t, std::string, Array, Map>;

  // A default value is a valid boolean false. There is deliberately no int constructor: callers write 5L.
  Variant();
  Variant(bool value);
  Variant(double value);
  Variant(unsigned long value);
  Variant(long value);
  Variant(char* value);
  Variant(const char* value);
  Variant(std::string& value);
  Variant(const std::string& value);
  Variant(const Array& value);
  Variant(const Map& value);
  Variant(const Function& value);

  Variant(const Variant& other);
  // The source keeps its kind, with a moved-from payload and an empty callback.
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  bool valid() const { return is_valid; }
  bool isBool() const { return is_valid && std::holds_alternative<bool>(v); }
  bool isDouble() const { return std::holds_alternative<double>(v); }
  bool isUint64() const { return std::holds_alternative<uint64_t>(v); }
  bool isInt64() const { return std::holds_alternative<int64_t>(v); }
  bool isString() const { return std::holds_alternative<std::string>(v); }
  bool isArray() const { return std::holds_alternative<Array>(v); }
  bool isMap() const { return std::holds_alternative<Map>(v); }
  bool isFunction() const { return is_function; }

  // None converts: each throws bad_variant_access for any other kind.
  bool asBool() const;
  double asDouble() const;
  uint64_t asUint64() const;
  int64_t asInt64() const;
  std::string& asString();
  const std::string& asConstString() const;
  Array& asArray();
  const Array& asConstArray() const;
  Map& asMap();
  const Map& asConstMap() const;
  // The callback slot whatever the kind: empty for a value that is not a callback. Neither throws.
  Function& asFunction();
  const Function& asConstFunction();

  // Map members; bad_variant_access for any other kind. at() throws std::out_of_range for a missing key;
  // operator[] first inserts a missing key as Variant().
  bool has(const std::string& key) const;
  const Variant& at(const std::string& key) const;
  Variant& operator[](const std::string& key);

  // Array elements; bad_variant_access for any other kind. at() throws std::out_of_range outside
  // 0..size-1; operator[] is unchecked.
  bool has(const int& index) const;
  bool has(const long& index) const;
  const Variant& at(const int& index) const;
  const Variant& at(const long& index) const;
  Variant& operator[](const int& index);
  Variant& operator[](const long& index);

  // Text for log lines, not JSON: strings raw, ", " after every element and "; " after every member.
  std::string dump();
  // Appends the text of `value`, or of this value when it is null.
  void convertInnerToJson(std::string& out, Variant* value);

  Value v;
  bool is_function = false;
  bool is_valid = false;
  Function function;

 private:
  bool hasIndex(long index) const;
  const Variant& atIndex(long index) const;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_BASE_BASE_VARIANT_H_
