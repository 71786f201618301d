#ifndef BIZ_DB_DB_SQL_FORMAT_H_
#define BIZ_DB_DB_SQL_FORMAT_H_

#include <string>
#include <vector>

#include "biz/db/table_schema.h"

namespace biz {

// Fixed fragments spliced into statements. The spacing is part of the stored schema text.
class SQL {
 public:
  SQL() = delete;

  static constexpr const char* CONFLICT_NONE = "";
  static constexpr const char* CONFLICT_ROLLBACK = " OR ROLLBACK ";
  static constexpr const char* CONFLICT_ABORT = " OR ABORT ";
  static constexpr const char* CONFLICT_FAIL = " OR FAIL ";
  static constexpr const char* CONFLICT_IGNORE = " OR IGNORE ";
  static constexpr const char* CONFLICT_REPLACE = " OR REPLACE ";
  static constexpr const char* CONFLICT_INSERT_IGNORE = " OR IGNORE ";

  static constexpr const char* ORDER_BY_ASC = " ASC ";
  static constexpr const char* ORDER_BY_DESC = " DESC ";

  static constexpr const char* WHERE_AND = " AND ";
  static constexpr const char* WHERE_OR = " OR ";
  static constexpr const char* WHERE_EQUAL = " = ? ";
  static constexpr const char* WHERE_NOT_EQUAL = " != ? ";
  static constexpr const char* WHERE_MORE = " > ? ";
  static constexpr const char* WHERE_MORE_EQUAL = " >= ? ";
  static constexpr const char* WHERE_LESS = " < ? ";
  static constexpr const char* WHERE_LESS_EQUAL = " <= ? ";
};

// Composes statement texts from schema records or name lists. Every value position is a `?` that the
// caller binds in the order of the names it passed. Names are neither checked nor quoted: they come from
// the schema definitions, never from outside input.
class DBSQLFormat {
 public:
  using Columns = std::vector<TableColumn>;
  using ColumnNames = std::vector<std::string>;

  DBSQLFormat() = delete;

  static void AppendColumn(const TableColumn& column, std::string& sub_string, bool composit_primary_key);

  static std::string BuildCreateTableSql(const std::string& table_name, const Columns& columns,
                                         bool composit_primary_key);
  static std::string BuildAddTableColumnSql(const std::string& table_name, const TableColumn& column);
  static std::string BuildCreateIndexSql(const std::string& table_name, const TableIndex& index);
  static std::string BuildDropTableSql(const std::string& table_name);
  static std::string BuildDropIndexSql(const std::string& index_name);
  static std::string BuildClearTableSql(const std::string& table_name);
  static std::string BuildDeleteTableSql(const std::string& table_name, const std::string& where);

  static std::string BuildInsertTableSql(const std::string& table_name, const Columns& columns,
                                         const std::string& conflict_algorithm);
  static std::string BuildInsertTableSql(const std::string& table_name, const Columns& columns);
  static std::string BuildInsertIgnoreTableSql(const std::string& table_name, const Columns& columns);
  static std::string BuildReplaceTableSql(const std::string& table_name, const Columns& columns);
  static std::string BuildReplaceTableSql(const std::string& table_name, const ColumnNames& column_names);

  static std::string BuildUpdateTableSql(const std::string& table_name, const ColumnNames& column_names,
                                         const std::string& where);

  static std::string BuildQueryTableSql(const std::string& table_name, const ColumnNames& columns,
                                        const std::string& where, const std::string& groupBy, const std::string& having,
                                        const std::string& order_by, const std::string& limit);
  static std::string BuildQueryTableSql(const std::string& table_name, const ColumnNames& columns,
                                        const std::string& where, const std::string& order_by,
                                        const std::string& limit);
  static std::string BuildQueryTableSql(const std::string& table_name, const Columns& columns, const std::string& where,
                                        const std::string& groupBy, const std::string& having,
                                        const std::string& order_by, const std::string& limit);
  static std::string BuildQueryTableSql(const std::string& table_name, const Columns& columns, const std::string& where,
                                        const std::string& order_by, const std::string& limit);

  // Conditions only; the caller passes them on as the `where` argument.
  static std::string BuildWhereEqlal(const ColumnNames& selection);
  // A count below 1 gives an empty list, which no caller asks for.
  static std::string BuildWhereIn(const std::string& key, int value_count);
};

// A name as an SQL identifier in double quotes, for the few statements (PRAGMA, count) that cannot bind a
// table name.
std::string QuoteSqlIdentifier(const std::string& name);

}  // namespace biz

#endif  // BIZ_DB_DB_SQL_FORMAT_H_
