/*
 * Pins the text and the members of the error record that database calls fill in. The constructor
 * used decides which of two text forms Description gives: the short one shows the extended code,
 * the table one shows operation, table, row count and function instead. SetResult changes the
 * outcome but not the form, and GetOpsDesc supplies the letter printed for the operation.
 */
#include "biz/db/db_error_result.h"

#include "gtest/gtest.h"

namespace biz {
namespace {

TEST(DBErrorResultTest, DescriptionsWithAndWithoutATable) {
  struct Case {
    const char* name;
    DBErrorResult result;
    const char* expected;
  };
  // The default and three-argument results print extCode and end with a space after the last
  // bracket. The six-argument ones leave extCode out and have no trailing space, even when the row
  // count is 0 or -1.
  const Case cases[] = {
      {"default", DBErrorResult(), ": code[-1],extCode[-1],reason[] "},
      {"manager failure", DBErrorResult(306, "db or reader isn't opened!", -1),
       ": code[306],extCode[-1],reason[db or reader isn't opened!] "},
      {"sqlite failure", DBErrorResult(26, "file is encrypted or is not a database", 26),
       ": code[26],extCode[26],reason[file is encrypted or is not a database] "},
      {"time-out on a table", DBErrorResult(562, "timeout", DBOPS_SELECT, "tbuser_profile_v2", 1200, "operator()"),
       ": code[562],reason[timeout],ops[S],table[tbuser_profile_v2],row[1200],func[operator()]"},
      {"merge shows as unknown", DBErrorResult(19, "constraint", DBOPS_MERGE, "t", -1, "Merge"),
       ": code[19],reason[constraint],ops[un],table[t],row[-1],func[Merge]"},
      {"delete", DBErrorResult(1, "e", DBOPS_DELETE, "t", 0, "f"),
       ": code[1],reason[e],ops[D],table[t],row[0],func[f]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, c.result.Description()) << c.name;
  }
}

TEST(DBErrorResultTest, ConstructorsFillTheirMembersAndLeaveTheRestUnset) {
  DBErrorResult sqlite_error(5, "database is locked", 517);
  EXPECT_EQ(DBOPS_UNKNOWN, sqlite_error.ops_type());
  EXPECT_EQ(-1, sqlite_error.table_row_count());
  EXPECT_EQ("", sqlite_error.table_name());
  EXPECT_EQ("", sqlite_error.func());
  EXPECT_EQ(517, sqlite_error.extended_code());

  DBErrorResult table_error(562, "timeout", DBOPS_UPDATE, "t", 3, "Update");
  // The table constructor takes no extended code, so it stays at -1, just as the short constructor
  // leaves the row count at -1.
  EXPECT_EQ(-1, table_error.extended_code());
  EXPECT_EQ(DBOPS_UPDATE, table_error.ops_type());
  EXPECT_EQ(3, table_error.table_row_count());
}

TEST(DBErrorResultTest, SetResultKeepsTheTableAndItsForm) {
  DBErrorResult result(562, "timeout", DBOPS_INSERT, "tbuser_light_profile_v2", 7, "Insert");
  // Only code, reason and extended code are replaced. The table form survives, so the new text
  // still names the insert, its table and its 7 rows.
  result.SetResult(306, "db or reader isn't opened!", -1);
  EXPECT_EQ(": code[306],reason[db or reader isn't opened!],ops[I],table[tbuser_light_profile_v2],row[7],func[Insert]",
            result.Description());
  EXPECT_EQ(-1, result.extended_code());

  DBErrorResult copy = result;
  copy.setCode(11);
  EXPECT_EQ(306, result.code());
  EXPECT_EQ(11, copy.code());
}

TEST(DBErrorResultTest, OperationTexts) {
  // Merge has no letter of its own and shares "un" with the unknown operation and with values such
  // as 7 and -100.
  const std::pair<int32_t, const char*> cases[] = {
      {DBOPS_UNKNOWN, "un"}, {DBOPS_CREATE, "C"}, {DBOPS_ALERT, "A"},  {DBOPS_SELECT, "S"}, {DBOPS_INSERT, "I"},
      {DBOPS_UPDATE, "U"},   {DBOPS_MERGE, "un"}, {DBOPS_DELETE, "D"}, {7, "un"},           {-100, "un"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.second, GetOpsDesc(c.first)) << c.first;
}

}  // namespace
}  // namespace biz
