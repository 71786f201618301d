// Statement texts are a stored format (SQLite keeps CREATE texts as written), so they are pinned here
// byte for byte, and each one is run against a real database to show it is valid SQL.
#include "biz/db/db_sql_format.h"

#include <string>
#include <vector>

#include "SQLiteCpp/SQLiteCpp.h"
#include "biz/db/user_profile_table.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

using Columns = DBSQLFormat::Columns;
using ColumnNames = DBSQLFormat::ColumnNames;

// The 33 clauses stand in the order of UserProfileTable::columns and are joined by " , ". SQLite
// allows NULL in a primary key whose type is not exactly INTEGER, so the INT64 uid needs its own
// NOT NULL.
const char kProfileClauses[] =
    "uid INT64 PRIMARY KEY   NOT NULL , profileType INTEGER , tag INTEGER , iconMediaId TEXT , nick TEXT , "
    "nickPinyin TEXT , gender TEXT , city TEXT , stateCode TEXT , mobile TEXT , modifyTime INTEGER  NOT NULL , "
    "labels TEXT , dataComplete INTEGER , isActive INTEGER , realName TEXT , userType INTEGER , extension TEXT , "
    "nickAlpha TEXT , isOrguser INTEGER , alias TEXT DEFAULT '' , aliasPinyin TEXT DEFAULT '' , "
    "vonmirId TEXT DEFAULT '' , email TEXT DEFAULT '' , authOrg TEXT DEFAULT '' , activeTime INTEGER , "
    "status INTEGER , orgEmail TEXT , orgInfo TEXT , orgIdList TEXT , settings TEXT , orgInfoStr TEXT , "
    "domainCode TEXT , domainTag TEXT";

// The same 33 columns by name only, in the same order. The insert and select texts share it, so
// parameter and result positions follow the schema order.
const char kProfileNames[] =
    "uid , profileType , tag , iconMediaId , nick , nickPinyin , gender , city , stateCode , mobile , "
    "modifyTime , labels , dataComplete , isActive , realName , userType , extension , nickAlpha , isOrguser , "
    "alias , aliasPinyin , vonmirId , email , authOrg , activeTime , status , orgEmail , orgInfo , orgIdList , "
    "settings , orgInfoStr , domainCode , domainTag";

// Gives the first TableColumn argument a fixed 0, as the clause texts checked here do not depend
// on it.
TableColumn Column(const char* name, int32_t type, bool is_key, bool nullable, const char* default_value = "",
                   bool auto_increment = false) {
  return TableColumn(0, name, type, is_key, nullable, default_value, auto_increment);
}

// Starts from an empty string because AppendColumn adds to its output argument and does not clear
// it.
std::string Clause(const TableColumn& column, bool composite) {
  std::string clause;
  DBSQLFormat::AppendColumn(column, clause, composite);
  return clause;
}

TEST(DBSQLFormatTest, ColumnClausesKeepTheirSpacing) {
  // With composite set, a key column loses its own PRIMARY KEY, since the table then declares the
  // key once for all its key columns. The spacing follows from fixed pieces: " PRIMARY KEY " and "
  // NOT NULL" together give three spaces, and without the key piece two remain. Types 7 and -1
  // have no name, so only the column name and a space are left.
  struct Case {
    TableColumn column;
    bool composite;
    const char* expected;
  } cases[] = {
      {UserProfileTable::columns[0], false, "uid INT64 PRIMARY KEY   NOT NULL"},
      {UserProfileTable::columns[0], true, "uid INT64  NOT NULL"},
      {UserProfileTable::columns[10], false, "modifyTime INTEGER  NOT NULL"},
      {UserProfileTable::columns[19], false, "alias TEXT DEFAULT ''"},
      {UserProfileTable::columns[4], false, "nick TEXT"},
      {Column("id", TableColumn::TYPE_INTEGER, true, true, "", true), false, "id INTEGER PRIMARY KEY  AUTOINCREMENT "},
      {Column("n", TableColumn::TYPE_REAL, false, false, "0"), false, "n REAL  NOT NULL DEFAULT 0"},
      {Column("odd", 7, false, true), false, "odd "},
      {Column("neg", -1, false, true), false, "neg "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.expected, Clause(c.column, c.composite));
  }
  // The "x" already in the string must survive, because callers build up a whole column list in
  // one string.
  std::string appended = "x";
  DBSQLFormat::AppendColumn(UserProfileTable::columns[4], appended, false);
  EXPECT_EQ("xnick TEXT", appended);
}

TEST(DBSQLFormatTest, UserProfileStatementsMatchTheStoredTexts) {
  const std::string table = UserProfileTable::TABLE_NAME;
  EXPECT_EQ("CREATE TABLE IF NOT EXISTS tbuser_profile_v2 ( " + std::string(kProfileClauses) + " ) ",
            DBSQLFormat::BuildCreateTableSql(table, UserProfileTable::columns, false));

  // The first mark is " ? " and the 32 that follow are " ,? ", which makes 33, one for each
  // column. The irregular spaces belong to the pinned text.
  std::string marks = " ? ";
  for (int i = 1; i < 33; ++i)
    marks += " ,? ";
  EXPECT_EQ(
      "INSERT OR REPLACE  INTO tbuser_profile_v2 ( " + std::string(kProfileNames) + " ) VALUES ( " + marks + " ) ",
      DBSQLFormat::BuildReplaceTableSql(table, UserProfileTable::columns));

  // Conditions and limits go in as given, with their own spaces: " 0, 1 " after "LIMIT " yields
  // the double space. In SQLite this limit means offset 0 and one row.
  EXPECT_EQ("SELECT " + std::string(kProfileNames) + " From tbuser_profile_v2 WHERE uid = ?  LIMIT  0, 1 ",
            DBSQLFormat::BuildQueryTableSql(table, UserProfileTable::columns, "uid = ? ", "", " 0, 1 "));

  // Only the uid index is unique, so different profiles may share an email or a mobile number. The
  // order is that of UserProfileTable::indexs.
  const char* index_texts[] = {
      "CREATE  UNIQUE  INDEX  IF NOT EXISTS idx_profile_uid on tbuser_profile_v2 ( uid ) ",
      "CREATE  INDEX  IF NOT EXISTS idx_profile_email on tbuser_profile_v2 ( email ) ",
      "CREATE  INDEX  IF NOT EXISTS idx_profile_mobile on tbuser_profile_v2 ( mobile ) ",
  };
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(index_texts[i], DBSQLFormat::BuildCreateIndexSql(table, UserProfileTable::indexs[i]));
}

TEST(DBSQLFormatTest, BuildersGiveTheirExactTexts) {
  // Two key columns and a plain one, so that the composite form has to pick out a and b for
  // PRIMARY KEY (a , b) and leave c alone.
  const Columns keyed = {Column("a", TableColumn::TYPE_TEXT, true, false),
                         Column("b", TableColumn::TYPE_INT, true, true),
                         Column("c", TableColumn::TYPE_BLOB, false, true)};
  // The insert builder skips an auto-increment column so that SQLite assigns it. The list without
  // id must therefore give the very same text, which one row below checks by comparing two built
  // strings.
  const Columns with_auto = {Column("id", TableColumn::TYPE_INTEGER, true, true, "", true),
                             Column("x", TableColumn::TYPE_TEXT, false, true)};
  const Columns without_auto = {Column("x", TableColumn::TYPE_TEXT, false, true)};
  // An empty argument removes its whole clause, keyword included, and an empty column list selects
  // *. A composite table without key columns gets no PRIMARY KEY part. BuildWhereIn writes one
  // mark per value, so a count of 3 gives three.
  struct Case {
    std::string built;
    std::string expected;
  } cases[] = {
      {DBSQLFormat::BuildCreateTableSql("t", keyed, true),
       "CREATE TABLE IF NOT EXISTS t ( a TEXT  NOT NULL , b INT , c BLOB , PRIMARY KEY (a , b) ) "},
      {DBSQLFormat::BuildCreateTableSql("t", without_auto, true), "CREATE TABLE IF NOT EXISTS t ( x TEXT ) "},
      {DBSQLFormat::BuildAddTableColumnSql("t", UserProfileTable::columns[32]), "ALTER TABLE t ADD domainTag TEXT"},
      {DBSQLFormat::BuildDropTableSql("t"), "DROP TABLE IF EXISTS t"},
      {DBSQLFormat::BuildDropIndexSql("i"), "DROP INDEX i"},
      {DBSQLFormat::BuildClearTableSql("t"), "DELETE FROM t"},
      {DBSQLFormat::BuildDeleteTableSql("t", ""), "DELETE  FROM t"},
      {DBSQLFormat::BuildDeleteTableSql("t", "uid = ? "), "DELETE  FROM t WHERE uid = ? "},
      {DBSQLFormat::BuildInsertTableSql("t", keyed), "INSERT INTO t ( a , b , c ) VALUES (  ?  ,?  ,?  ) "},
      {DBSQLFormat::BuildInsertTableSql("t", keyed, SQL::CONFLICT_ABORT),
       "INSERT OR ABORT  INTO t ( a , b , c ) VALUES (  ?  ,?  ,?  ) "},
      {DBSQLFormat::BuildInsertIgnoreTableSql("t", without_auto), "INSERT OR IGNORE  INTO t ( x ) VALUES (  ?  ) "},
      {DBSQLFormat::BuildInsertTableSql("t", with_auto), DBSQLFormat::BuildInsertTableSql("t", without_auto)},
      {DBSQLFormat::BuildReplaceTableSql("t", ColumnNames{"p", "q"}),
       "INSERT OR REPLACE  INTO t ( p , q ) VALUES (  ?  ,?  ) "},
      {DBSQLFormat::BuildUpdateTableSql("t", {"alias", "nick"}, "uid = ? "),
       "UPDATE t SET alias =?  , nick =?  WHERE uid = ? "},
      {DBSQLFormat::BuildUpdateTableSql("t", {"nick"}, ""), "UPDATE t SET nick =? "},
      {DBSQLFormat::BuildQueryTableSql("t", ColumnNames{}, "", "", "", "", ""), "SELECT  *  From t"},
      {DBSQLFormat::BuildQueryTableSql("t", ColumnNames{"a", "b"}, "a = ? ", "b", "count(*) > 1", "a ASC ", "10"),
       "SELECT a , b From t WHERE a = ?  GROUP BY b HAVING count(*) > 1 ORDER BY a ASC  LIMIT 10"},
      {DBSQLFormat::BuildQueryTableSql("t", keyed, "", "", "", "c DESC ", ""),
       "SELECT a , b , c From t ORDER BY c DESC "},
      {DBSQLFormat::BuildWhereEqlal({"uid", "email"}), "uid = ?  AND email = ? "},
      {DBSQLFormat::BuildWhereEqlal({}), ""},
      {DBSQLFormat::BuildWhereIn("uid", 1), "uid IN (  ?  ) "},
      {DBSQLFormat::BuildWhereIn("uid", 3), "uid IN (  ?  ,  ?  ,  ?  ) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.expected, c.built);
  }
}

TEST(DBSQLFormatTest, EveryBuiltStatementRunsInTheEngine) {
  SQLiteCpp::Database db(":memory:", SQLiteCpp::OPEN_READWRITE | SQLiteCpp::OPEN_CREATE);
  const std::string table = UserProfileTable::TABLE_NAME;
  const Columns& columns = UserProfileTable::columns;
  // The table is created with 30 columns and the other three are added by ALTER, so the schema
  // check below covers both ways a table can come about.
  const Columns first_thirty(columns.begin(), columns.begin() + 30);

  db.exec(DBSQLFormat::BuildCreateTableSql(table, first_thirty, false));
  for (size_t i = 30; i < columns.size(); ++i)
    db.exec(DBSQLFormat::BuildAddTableColumnSql(table, columns[i]));
  for (const TableIndex& index : UserProfileTable::indexs)
    db.exec(DBSQLFormat::BuildCreateIndexSql(table, index));

  // The table the texts made has the schema's types, constraints and defaults, in order.
  SQLiteCpp::Statement info(db, "PRAGMA table_info(tbuser_profile_v2)");
  size_t row = 0;
  while (info.executeStep()) {
    // Stops before columns[row] could run past the end if the table had too many columns; the
    // count after the loop catches too few.
    ASSERT_LT(row, columns.size());
    const TableColumn& column = columns[row];
    EXPECT_EQ(column.name(), info.getColumn(1).getString());
    EXPECT_EQ(column.type(), info.getColumn(2).getString());
    // Fields 3, 4 and 5 of table_info are the not-null flag, the default and the place in the
    // primary key. The flag is the reverse of nullable(). The default comes back as SQL text, so
    // that of alias is two quote characters and not an empty string, while NULL means no default.
    EXPECT_EQ(column.nullable() ? 0 : 1, info.getColumn(3).getInt());
    EXPECT_EQ(column.default_value(), info.getColumn(4).isNull() ? "" : info.getColumn(4).getString());
    EXPECT_EQ(column.is_key() ? 1 : 0, info.getColumn(5).getInt());
    ++row;
  }
  EXPECT_EQ(columns.size(), row);

  SQLiteCpp::Statement replace(db, DBSQLFormat::BuildReplaceTableSql(table, columns));
  EXPECT_EQ(33, replace.getBindParameterCount());
  // Parameters count from 1, so columns[10], modifyTime, is parameter 11. It and uid are the NOT
  // NULL columns and must be bound; the others stay unbound, which SQLite treats as NULL.
  replace.bind(1, static_cast<int64_t>(7));
  replace.bind(11, 0);
  EXPECT_EQ(1, replace.exec());

  const std::string statements[] = {
      DBSQLFormat::BuildQueryTableSql(table, columns, DBSQLFormat::BuildWhereIn("uid", 3), "nickPinyin ASC ", "0, 1"),
      DBSQLFormat::BuildUpdateTableSql(table, {"nick", "alias"}, DBSQLFormat::BuildWhereEqlal({"uid"})),
      DBSQLFormat::BuildDeleteTableSql(table, DBSQLFormat::BuildWhereEqlal({"uid", "email"})),
      DBSQLFormat::BuildInsertIgnoreTableSql(table, columns),
      DBSQLFormat::BuildQueryTableSql(table, ColumnNames{}, "", "uid", "count(*) > 0", "", ""),
  };
  // Preparing a statement makes SQLite parse it and look up its tables and columns without running
  // it. This has to happen while the table still exists.
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    EXPECT_NO_THROW(SQLiteCpp::Statement(db, sql));
  }
  db.exec(DBSQLFormat::BuildClearTableSql(table));
  // The index goes before its table: dropping a table also drops its indexes, and DROP INDEX
  // without IF EXISTS would then fail.
  db.exec(DBSQLFormat::BuildDropIndexSql("idx_profile_email"));
  db.exec(DBSQLFormat::BuildDropTableSql(table));
  EXPECT_FALSE(db.tableExists(table));

  const Columns keyed = {Column("a", TableColumn::TYPE_TEXT, true, false),
                         Column("b", TableColumn::TYPE_INT, true, true)};
  // The key covers the pair, so the second ('x', 1) is refused, which shows that the table-level
  // PRIMARY KEY text takes effect.
  db.exec(DBSQLFormat::BuildCreateTableSql("pair", keyed, true));
  db.exec("INSERT INTO pair VALUES ('x', 1)");
  EXPECT_THROW(db.exec("INSERT INTO pair VALUES ('x', 1)"), SQLiteCpp::Exception);
}

}  // namespace
}  // namespace biz
