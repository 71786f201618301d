#ifndef BIZ_DB_TABLE_SCHEMA_H_
#define BIZ_DB_TABLE_SCHEMA_H_

#include <cstdint>
#include <string>
#include <vector>

namespace biz {

// One column of a table whose statements the storage code generates.
class TableColumn {
 public:
  enum {
    TYPE_TEXT = 0,
    TYPE_INTEGER = 1,
    TYPE_INT64 = 2,
    TYPE_INT = 3,
    TYPE_REAL = 4,
    TYPE_BLOB = 5,
    TYPE_NULL = 6,
  };

  // `is_key` comes before `nullable` here although the members are declared the other way round.
  TableColumn(int32_t index, std::string name, int32_t type, bool is_key, bool nullable, std::string default_value,
              bool auto_login_increment);

  int32_t index() const { return index_; }
  void set_index(int32_t index) { index_ = index; }
  const std::string& name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  const std::string& type() const { return type_; }
  void set_type(const std::string& type) { type_ = type; }
  const std::string& default_value() const { return default_value_; }
  void set_default_value(const std::string& default_value) { default_value_ = default_value; }
  bool nullable() const { return nullable_; }
  void set_nullable(bool nullable) { nullable_ = nullable; }
  bool is_key() const { return is_key_; }
  void set_is_key(bool is_key) { is_key_ = is_key; }
  bool auto_login_increment() const { return auto_login_increment_; }
  void set_auto_login_increment(bool auto_increment) { auto_login_increment_ = auto_increment; }

  // The SQL type word of a type code; empty for a code outside the enumeration.
  static std::string TypeWord(int32_t type);

 private:
  int32_t index_;
  std::string name_;
  std::string type_;
  // SQL text written verbatim after " DEFAULT "; empty means no default clause.
  std::string default_value_;
  bool nullable_;
  bool is_key_;
  bool auto_login_increment_;
};

// One index of such a table. Index names are unique in the whole database, not per table.
class TableIndex {
 public:
  TableIndex(std::string name, bool is_unique, std::vector<std::string> column_names);

  const std::string& index_name() const { return index_name_; }
  void set_index_name(const std::string& index_name) { index_name_ = index_name; }
  bool is_unique() const { return is_unique_; }
  void set_is_unique(bool is_unique) { is_unique_ = is_unique; }
  const std::vector<std::string>& column_names() const { return column_names_; }
  void set_column_names(const std::vector<std::string>& column_names) { column_names_ = column_names; }

 private:
  std::string index_name_;
  bool is_unique_;
  std::vector<std::string> column_names_;
};

}  // namespace biz

#endif  // BIZ_DB_TABLE_SCHEMA_H_
