#include "biz/db/table_schema.h"

#include <utility>

namespace biz {

TableColumn::TableColumn(int32_t index, std::string name, int32_t type, bool is_key, bool nullable,
                         std::string default_value, bool auto_login_increment)
    : index_(index),
      name_(std::move(name)),
      type_(TypeWord(type)),
      default_value_(std::move(default_value)),
      nullable_(nullable),
      is_key_(is_key),
      auto_login_increment_(auto_login_increment) {}

std::string TableColumn::TypeWord(int32_t type) {
  switch (type) {
    case TYPE_TEXT:
      return "TEXT";
    case TYPE_INTEGER:
      return "INTEGER";
    case TYPE_INT64:
      return "INT64";
    case TYPE_INT:
      return "INT";
    case TYPE_REAL:
      return "REAL";
    case TYPE_BLOB:
      return "BLOB";
    case TYPE_NULL:
      return "NULL";
    default:
      return std::string();
  }
}

TableIndex::TableIndex(std::string name, bool is_unique, std::vector<std::string> column_names)
    : index_name_(std::move(name)), is_unique_(is_unique), column_names_(std::move(column_names)) {}

}  // namespace biz
