#ifndef BIZ_DB_CONTENT_VALUES_H_
#define BIZ_DB_CONTENT_VALUES_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace biz {

// Column name to value, for the columns a write sets. Keys come back in byte-wise ascending order, so a
// statement built from getKeys and bound from the same map lines up without further work.
class ContentValues {
 public:
  // Kind index: 0 empty, 1 bool, 2 double, 3 int, 4 long, 5 text. No conversion between kinds.
  using Variant = std::variant<std::monostate, bool, double, int, long, std::string>;
  using Keys = std::vector<std::string>;
  using Values = std::vector<std::pair<std::string, Variant>>;

  ContentValues();
  ~ContentValues();

  int32_t Size() const;
  bool Empty() const;

  // An empty key is ignored. A key set again takes the new value and its kind.
  void setAsBool(const std::string& key, bool value);
  void setAsDouble(const std::string& key, double value);
  void setAsInt32(const std::string& key, int32_t value);
  void setAsInt64(const std::string& key, int64_t value);
  void setAsString(const std::string& key, const std::string& value);

  // The stored value when it is of the getter's kind, else the type's default.
  bool getAsBool(const std::string& key);
  double getAsDouble(const std::string& key);
  int32_t getAsInt32(const std::string& key);
  int64_t getAsInt64(const std::string& key);
  std::string getAsString(const std::string& key);

  Variant getValue(const std::string& key) const;
  // Both append, in key order, without clearing the output first.
  void getKeys(Keys& keys) const;
  void getValues(Values& values) const;

 private:
  template <typename T>
  void Set(const std::string& key, T value);
  template <typename T>
  T Get(const std::string& key) const;

  std::map<std::string, Variant> values_;
};

}  // namespace biz

#endif  // BIZ_DB_CONTENT_VALUES_H_
