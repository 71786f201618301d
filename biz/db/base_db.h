#ifndef BIZ_DB_BASE_DB_H_
#define BIZ_DB_BASE_DB_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SQLiteCpp/Statement.h"
#include "biz/db/content_values.h"
#include "biz/db/db_error_result.h"
#include "biz/db/db_manager.h"
#include "biz/db/db_sql_format.h"

namespace base {
class Value;
}

namespace biz {

// Base of the table objects: the objects that own the statements of a group of tables and run them
// through a database manager. Always owned by a shared pointer.
class BaseDB : public std::enable_shared_from_this<BaseDB> {
 public:
  using Columns = DBSQLFormat::Columns;
  using ColumnNames = DBSQLFormat::ColumnNames;
  using Variant = ContentValues::Variant;
  using DBManagerPtr = biz::DBManagerPtr;

  explicit BaseDB(DBManagerPtr db_manager);
  virtual ~BaseDB();

  // While closed, the table object behaves as if its manager were gone.
  void Open();
  void Close();

  std::shared_ptr<BaseDB> GetSharedPtr();

  // Empty text for an empty list, else a compact JSON array of the texts.
  static std::string VectorToJson(const std::vector<std::string>& valus);
  // Empty for text that is not a JSON array; elements that are not strings read as empty text.
  static std::vector<std::string> VectorFromJson(const std::string& json);

 protected:
  DBManagerPtr GetDBmanager() const;

  // Compact JSON text, object members in ascending name order.
  static std::string JsonText(const base::Value& value);

  // SQLite parameters count from 1. An empty value binds nothing, leaving the previous binding.
  void BindValue(SQLiteCpp::Statement& statement, int32_t index, const Variant& value);
  // Binds the values in the map's key order to offset + 1, offset + 2, ...
  void BindValue(SQLiteCpp::Statement& statement, const ContentValues& contents, int32_t offset);

  void GetTableColumnNames(Columns columns, ColumnNames& names, bool except_key);
  // -1 for an empty name, no manager, a manager that runs no query, or a database failure.
  int64_t GetTableRowCount(std::string table_name);

  // A key with dots makes nested objects; reading back takes top-level string members only.
  std::string ToJson(const std::map<std::string, std::string>& key_valus);
  std::map<std::string, std::string> FromJson(const std::string& json);
  std::string LongKeyMapToJson(const std::map<long, std::string>& key_valus);
  std::map<long, std::string> LongKeyMapFromJson(const std::string& json);

  void NotifyDBException(const DBErrorResult& error, const std::map<std::string, std::string>& args);
  void NotifyDBTimeoutException(const DBErrorResult& error);

 private:
  std::weak_ptr<DBManager> db_manager_;
  std::atomic<bool> is_close_{false};
};

}  // namespace biz

#endif  // BIZ_DB_BASE_DB_H_
