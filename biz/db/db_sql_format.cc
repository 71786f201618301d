/*
 * Builds SQL text by joining names, types and conditions; nothing here touches a database. CREATE
 * and ALTER share AppendColumn, so a column reads the same whether it came with the table or was
 * added later. The insert and replace builders end in BuildInsertOverNames, and the query
 * overloads end in the one that takes names and all clauses. Results of the BuildWhere methods are
 * meant to be passed as `where`, and their marks come after those of a SET list when binding.
 */
#include "biz/db/db_sql_format.h"

namespace biz {

namespace {

// Puts the separator between items only, so one item comes back unchanged and an empty list gives
// an empty string.
std::string Join(const std::vector<std::string>& items, const char* separator) {
  std::string joined;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      joined += separator;
    joined += items[i];
  }
  return joined;
}

std::vector<std::string> NamesOf(const DBSQLFormat::Columns& columns) {
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const TableColumn& column : columns)
    names.push_back(column.name());
  return names;
}

// Insert and replace over plain names: one mark per name.
std::string BuildInsertOverNames(const std::string& table_name, const std::vector<std::string>& names,
                                 const std::string& conflict_algorithm) {
  // For the names a and b the marks are " ?  ,? ", and the statement reads INSERT INTO t ( a , b )
  // VALUES ( ? ,? ), spacing aside. Parameter 1 is a and parameter 2 is b.
  std::string marks;
  for (size_t i = 0; i < names.size(); ++i)
    marks += i == 0 ? " ? " : " ,? ";
  return "INSERT" + conflict_algorithm + " INTO " + table_name + " ( " + Join(names, " , ") + " ) VALUES ( " + marks +
         " ) ";
}

}  // namespace

// Appends to `sub_string` without clearing it. The order matters: SQLite accepts AUTOINCREMENT
// only right after PRIMARY KEY, as in id INTEGER PRIMARY KEY AUTOINCREMENT.
void DBSQLFormat::AppendColumn(const TableColumn& column, std::string& sub_string, bool composit_primary_key) {
  sub_string += column.name();
  sub_string += " ";
  sub_string += column.type();
  // With a composite key the column stays unmarked here, and BuildCreateTableSql names the key
  // columns in a clause of its own.
  if (column.is_key() && !composit_primary_key)
    sub_string += " PRIMARY KEY ";
  if (column.auto_login_increment())
    sub_string += " AUTOINCREMENT ";
  if (!column.nullable()) {
    sub_string += " ";
    sub_string += " NOT NULL";
  }
  // The default goes in as raw SQL, so a text default must bring its own quotes. An empty one
  // means no DEFAULT clause.
  if (!column.default_value().empty()) {
    sub_string += " DEFAULT ";
    sub_string += column.default_value();
  }
}

// The flag must be true when more than one column is a key; otherwise each gets its own PRIMARY
// KEY and SQLite rejects the table. An existing table is left as it is, even if it has fewer
// columns; DBManager::UpgradeTable adds those.
std::string DBSQLFormat::BuildCreateTableSql(const std::string& table_name, const Columns& columns,
                                             bool composit_primary_key) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table_name + " ( ";
  std::vector<std::string> keys;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0)
      sql += " , ";
    AppendColumn(columns[i], sql, composit_primary_key);
    if (columns[i].is_key())
      keys.push_back(columns[i].name());
  }
  // Key columns a and b give PRIMARY KEY (a , b), in schema order. Without a key column the clause
  // is dropped, as an empty list would be a syntax error.
  if (composit_primary_key && !keys.empty())
    sql += " , PRIMARY KEY (" + Join(keys, " , ") + ")";
  sql += " ) ";
  return sql;
}

// SQLite refuses to add a PRIMARY KEY column, and a NOT NULL column without a default once the
// table has rows. Columns appended to a schema have to respect both.
std::string DBSQLFormat::BuildAddTableColumnSql(const std::string& table_name, const TableColumn& column) {
  std::string sql = "ALTER TABLE " + table_name + " ADD ";
  AppendColumn(column, sql, false);
  return sql;
}

// IF NOT EXISTS goes by the index name alone: changing the columns under an old name leaves the
// old index in place.
std::string DBSQLFormat::BuildCreateIndexSql(const std::string& table_name, const TableIndex& index) {
  std::string sql = "CREATE ";
  if (index.is_unique())
    sql += " UNIQUE ";
  sql += " INDEX  IF NOT EXISTS " + index.index_name() + " on " + table_name + " ( " +
         Join(index.column_names(), " , ") + " ) ";
  return sql;
}

std::string DBSQLFormat::BuildDropTableSql(const std::string& table_name) {
  return "DROP TABLE IF EXISTS " + table_name;
}

// Without IF EXISTS, dropping an index that is not there is an SQLite error, unlike dropping a
// missing table above.
std::string DBSQLFormat::BuildDropIndexSql(const std::string& index_name) {
  return "DROP INDEX " + index_name;
}

std::string DBSQLFormat::BuildClearTableSql(const std::string& table_name) {
  return "DELETE FROM " + table_name;
}

// An empty `where` leaves the clause out, and the statement then deletes every row.
std::string DBSQLFormat::BuildDeleteTableSql(const std::string& table_name, const std::string& where) {
  std::string sql = "DELETE  FROM " + table_name;
  if (!where.empty())
    sql += " WHERE " + where;
  return sql;
}

std::string DBSQLFormat::BuildInsertTableSql(const std::string& table_name, const Columns& columns,
                                             const std::string& conflict_algorithm) {
  // Auto-increment columns are left out together with their separator and mark.
  std::vector<std::string> names;
  // For an auto-increment id followed by name and age, the list is name, age, so parameter 1 binds
  // name. SQLite assigns the id itself.
  for (const TableColumn& column : columns) {
    if (!column.auto_login_increment())
      names.push_back(column.name());
  }
  return BuildInsertOverNames(table_name, names, conflict_algorithm);
}

std::string DBSQLFormat::BuildInsertTableSql(const std::string& table_name, const Columns& columns) {
  return BuildInsertTableSql(table_name, columns, SQL::CONFLICT_NONE);
}

std::string DBSQLFormat::BuildInsertIgnoreTableSql(const std::string& table_name, const Columns& columns) {
  return BuildInsertTableSql(table_name, columns, SQL::CONFLICT_INSERT_IGNORE);
}

// REPLACE deletes the conflicting row and inserts a new one. As an auto-increment column is left
// out, the new row gets a fresh id.
std::string DBSQLFormat::BuildReplaceTableSql(const std::string& table_name, const Columns& columns) {
  return BuildInsertTableSql(table_name, columns, SQL::CONFLICT_REPLACE);
}

// Names are used as given, auto-increment ones included. Columns not named fall back to their
// defaults when an existing row is replaced.
std::string DBSQLFormat::BuildReplaceTableSql(const std::string& table_name, const ColumnNames& column_names) {
  return BuildInsertOverNames(table_name, column_names, SQL::CONFLICT_REPLACE);
}

// Marks in SET come first: with names a and b and the condition "id = ?", a is 1, b is 2 and id is
// 3. At least one name is needed for valid SQL, and an empty `where` updates every row.
std::string DBSQLFormat::BuildUpdateTableSql(const std::string& table_name, const ColumnNames& column_names,
                                             const std::string& where) {
  std::string sql = "UPDATE " + table_name + " SET ";
  for (size_t i = 0; i < column_names.size(); ++i) {
    if (i > 0)
      sql += " , ";
    sql += column_names[i] + " =? ";
  }
  if (!where.empty())
    sql += " WHERE " + where;
  return sql;
}

// The clauses are appended in the order SQL demands, and an empty argument leaves its clause out.
std::string DBSQLFormat::BuildQueryTableSql(const std::string& table_name, const ColumnNames& columns,
                                            const std::string& where, const std::string& groupBy,
                                            const std::string& having, const std::string& order_by,
                                            const std::string& limit) {
  std::string sql = "SELECT ";
  sql += columns.empty() ? " * " : Join(columns, " , ");
  sql += " From " + table_name;
  if (!where.empty())
    sql += " WHERE " + where;
  if (!groupBy.empty())
    sql += " GROUP BY " + groupBy;
  if (!having.empty())
    sql += " HAVING " + having;
  if (!order_by.empty())
    sql += " ORDER BY " + order_by;
  if (!limit.empty())
    sql += " LIMIT " + limit;
  return sql;
}

// Here the fourth argument is `order_by`, while in the longer overload it is `groupBy`. Both are
// strings, so the number of arguments alone decides.
std::string DBSQLFormat::BuildQueryTableSql(const std::string& table_name, const ColumnNames& columns,
                                            const std::string& where, const std::string& order_by,
                                            const std::string& limit) {
  return BuildQueryTableSql(table_name, columns, where, "", "", order_by, limit);
}

std::string DBSQLFormat::BuildQueryTableSql(const std::string& table_name, const Columns& columns,
                                            const std::string& where, const std::string& groupBy,
                                            const std::string& having, const std::string& order_by,
                                            const std::string& limit) {
  return BuildQueryTableSql(table_name, NamesOf(columns), where, groupBy, having, order_by, limit);
}

std::string DBSQLFormat::BuildQueryTableSql(const std::string& table_name, const Columns& columns,
                                            const std::string& where, const std::string& order_by,
                                            const std::string& limit) {
  return BuildQueryTableSql(table_name, NamesOf(columns), where, "", "", order_by, limit);
}

// The names id and type give "id = ?  AND type = ? ". An empty list gives an empty string, which
// the delete and update builders take as no condition at all.
std::string DBSQLFormat::BuildWhereEqlal(const ColumnNames& selection) {
  std::string where;
  for (size_t i = 0; i < selection.size(); ++i) {
    if (i > 0)
      where += SQL::WHERE_AND;
    where += selection[i] + SQL::WHERE_EQUAL;
  }
  return where;
}

std::string DBSQLFormat::BuildWhereIn(const std::string& key, int value_count) {
  std::string sql = key + " IN ( ";
  for (int i = 0; i < value_count; ++i) {
    if (i > 0)
      sql += " , ";
    sql += " ? ";
  }
  sql += " ) ";
  return sql;
}

// Doubling an inner quote keeps it part of the name: a"b becomes "a""b".
std::string QuoteSqlIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"')
      quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace biz
