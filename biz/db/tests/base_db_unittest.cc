#include "biz/db/base_db.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SQLiteCpp/SQLiteCpp.h"
#include "biz/db/tests/db_test_util.h"
#include "biz/db/user_profile_table.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

// Opens the protected helpers to the tests.
class TestTable : public BaseDB {
 public:
  using BaseDB::BaseDB;
  using BaseDB::BindValue;
  using BaseDB::FromJson;
  using BaseDB::GetDBmanager;
  using BaseDB::GetTableColumnNames;
  using BaseDB::GetTableRowCount;
  using BaseDB::LongKeyMapFromJson;
  using BaseDB::LongKeyMapToJson;
  using BaseDB::ToJson;
};

std::shared_ptr<DBManager> OpenManager(const base::FilePath& path) {
  auto manager = std::make_shared<DBManager>(1);
  DBErrorResult error;
  EXPECT_EQ(1, manager->Open(path, "key", error)) << error.Description();
  return manager;
}

TEST(BaseDBTest, ManagerIsReachableOnlyWhileOpenAndAlive) {
  db_test::TempDir dir;
  auto manager = OpenManager(dir.Path("db"));
  auto table = std::make_shared<TestTable>(manager);
  EXPECT_EQ(manager, table->GetDBmanager());
  EXPECT_EQ(table, table->GetSharedPtr());
  table->Close();
  EXPECT_FALSE(table->GetDBmanager());
  EXPECT_EQ(-1, table->GetTableRowCount("sqlite_master"));
  table->Open();
  EXPECT_EQ(manager, table->GetDBmanager());
  manager.reset();
  EXPECT_FALSE(table->GetDBmanager());
  EXPECT_EQ(-1, table->GetTableRowCount("sqlite_master"));
}

TEST(BaseDBTest, RowCountOfTablesAndFailures) {
  db_test::TempDir dir;
  auto manager = OpenManager(dir.Path("db"));
  db_test::Latch done;
  manager->ExecAsyncSql(
      "CREATE TABLE t(x); INSERT INTO t VALUES(1),(2),(3)", [&done] { done.Signal(); },
      [&done](const DBErrorResult&) { done.Signal(); });
  ASSERT_TRUE(done.WaitFor(1));
  auto table = std::make_shared<TestTable>(manager);
  EXPECT_EQ(3, table->GetTableRowCount("t"));
  EXPECT_EQ(-1, table->GetTableRowCount(""));
  EXPECT_EQ(-1, table->GetTableRowCount("missing"));
  manager->Close();
  EXPECT_EQ(-1, table->GetTableRowCount("t"));
}

TEST(BaseDBTest, BindsEachKindAndLeavesEmptyValuesUnbound) {
  SQLiteCpp::Database db(":memory:", SQLiteCpp::OPEN_READWRITE);
  TestTable table(nullptr);
  SQLiteCpp::Statement statement(db,
                                 "SELECT typeof(?1), ?1, typeof(?2), ?2, typeof(?3), ?3, typeof(?4), ?4, "
                                 "typeof(?5), ?5, typeof(?6)");
  table.BindValue(statement, 1, BaseDB::Variant(true));
  table.BindValue(statement, 2, BaseDB::Variant(2.5));
  table.BindValue(statement, 3, BaseDB::Variant(-3));
  table.BindValue(statement, 4, BaseDB::Variant(static_cast<long>(1) << 40));
  table.BindValue(statement, 5, BaseDB::Variant(std::string("text")));
  table.BindValue(statement, 6, BaseDB::Variant());
  ASSERT_TRUE(statement.executeStep());
  EXPECT_EQ("integer", statement.getColumn(0).getString());
  EXPECT_EQ(1, statement.getColumn(1).getInt());
  EXPECT_EQ("real", statement.getColumn(2).getString());
  EXPECT_EQ(2.5, statement.getColumn(3).getDouble());
  EXPECT_EQ(-3, statement.getColumn(5).getInt());
  EXPECT_EQ(int64_t{1} << 40, statement.getColumn(7).getInt64());
  EXPECT_EQ("text", statement.getColumn(8).getString());
  EXPECT_EQ("text", statement.getColumn(9).getString());
  EXPECT_EQ("null", statement.getColumn(10).getString());
}

TEST(BaseDBTest, BindsContentValuesInKeyOrderAfterTheOffset) {
  SQLiteCpp::Database db(":memory:", SQLiteCpp::OPEN_READWRITE);
  TestTable table(nullptr);
  ContentValues values;
  values.setAsString("nick", "N");
  values.setAsString("alias", "A");
  SQLiteCpp::Statement statement(db, "SELECT ?, ?, ?");
  table.BindValue(statement, values, 1);
  ASSERT_TRUE(statement.executeStep());
  EXPECT_TRUE(statement.getColumn(0).isNull());
  EXPECT_EQ("A", statement.getColumn(1).getString());
  EXPECT_EQ("N", statement.getColumn(2).getString());
}

TEST(BaseDBTest, ColumnNamesInSchemaOrderOptionallyWithoutKeys) {
  TestTable table(nullptr);
  BaseDB::ColumnNames names = {"before"};
  table.GetTableColumnNames(UserProfileTable::columns, names, true);
  ASSERT_EQ(33u, names.size());
  EXPECT_EQ("before", names[0]);
  EXPECT_EQ("profileType", names[1]);
  EXPECT_EQ("domainTag", names[32]);
  BaseDB::ColumnNames all;
  table.GetTableColumnNames(UserProfileTable::columns, all, false);
  EXPECT_EQ(33u, all.size());
  EXPECT_EQ("uid", all[0]);
}

TEST(BaseDBTest, JsonOfListsAndMaps) {
  TestTable table(nullptr);
  EXPECT_EQ("", BaseDB::VectorToJson({}));
  EXPECT_EQ("[\"a\",\"b\\\"\"]", BaseDB::VectorToJson({"a", "b\""}));
  struct ListCase {
    const char* json;
    std::vector<std::string> expected;
  } list_cases[] = {
      {"[\"a\",1,\"c\"]", {"a", "", "c"}},
      {"{\"a\":\"b\"}", {}},
      {"[", {}},
      {"", {}},
  };
  for (const ListCase& c : list_cases)
    EXPECT_EQ(c.expected, BaseDB::VectorFromJson(c.json)) << c.json;

  EXPECT_EQ("", table.ToJson({}));
  EXPECT_EQ("{\"a\":{\"b\":\"x\"},\"c\":\"\"}", table.ToJson({{"a.b", "x"}, {"c", ""}}));
  EXPECT_EQ((std::map<std::string, std::string>{{"a", ""}, {"c", ""}, {"d", "y"}}),
            table.FromJson("{\"a\":{\"b\":\"x\"},\"c\":\"\",\"d\":\"y\",\"\":\"z\"}"));
  EXPECT_TRUE(table.FromJson("[1]").empty());

  EXPECT_EQ("", table.LongKeyMapToJson({}));
  EXPECT_EQ("{\"-1\":\"m\",\"10\":\"t\",\"9\":\"n\"}", table.LongKeyMapToJson({{9, "n"}, {10, "t"}, {-1, "m"}}));
  EXPECT_EQ((std::map<long, std::string>{{12, "a"}, {0, "b"}}),
            table.LongKeyMapFromJson("{\"12x\":\"a\",\"x\":\"b\",\"7\":\"\",\"8\":5}"));
}

}  // namespace
}  // namespace biz
