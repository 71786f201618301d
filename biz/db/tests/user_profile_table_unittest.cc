/*
 * Pins the static description of the user-profile tables by comparing it with literal copies, so a
 * renamed, moved or re-keyed column fails here first. The order matters outside the tests, because
 * the profile merge binds its 33 values by position. The last two tests build TableColumn objects
 * directly to check the type words and the constructor's argument order.
 */
#include "biz/db/user_profile_table.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace biz {
namespace {

TEST(UserProfileTableTest, ColumnsAreTheStoredOrderWithOrdinalsKeyAndConstraints) {
  const std::vector<std::string> expected = {
      "uid",       "profileType", "tag",        "iconMediaId", "nick",      "nickPinyin",   "gender",
      "city",      "stateCode",   "mobile",     "modifyTime",  "labels",    "dataComplete", "isActive",
      "realName",  "userType",    "extension",  "nickAlpha",   "isOrguser", "alias",        "aliasPinyin",
      "vonmirId",  "email",       "authOrg",    "activeTime",  "status",    "orgEmail",     "orgInfo",
      "orgIdList", "settings",    "orgInfoStr", "domainCode",  "domainTag"};
  const auto& columns = UserProfileTable::columns;
  // Fatal on a mismatch, because the loop below indexes both lists with the same i.
  ASSERT_EQ(expected.size(), columns.size());
  std::vector<std::string> keys, not_null, with_default;
  for (size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(expected[i], columns[i].name());
    // Ordinals count from 1, like SQL parameter numbers: "uid" at i = 0 has index 1 and
    // "domainTag" at i = 32 has index 33.
    EXPECT_EQ(static_cast<int32_t>(i + 1), columns[i].index());
    EXPECT_FALSE(columns[i].auto_login_increment());
    if (columns[i].is_key())
      keys.push_back(columns[i].name());
    if (!columns[i].nullable())
      not_null.push_back(columns[i].name());
    if (!columns[i].default_value().empty()) {
      // A default is kept as SQL text, so an empty-string default is the two quote characters,
      // while an empty C++ string means no default.
      EXPECT_EQ("''", columns[i].default_value());
      with_default.push_back(columns[i].name());
    }
  }
  EXPECT_EQ(std::vector<std::string>({"uid"}), keys);
  EXPECT_EQ(std::vector<std::string>({"uid", "modifyTime"}), not_null);
  EXPECT_EQ(std::vector<std::string>({"alias", "aliasPinyin", "vonmirId", "email", "authOrg"}), with_default);
  EXPECT_EQ("INT64", columns[0].type());
  EXPECT_EQ("INTEGER", columns[1].type());
  EXPECT_EQ("TEXT", columns[32].type());
  EXPECT_EQ("tbuser_profile_v2", std::string(UserProfileTable::TABLE_NAME));
  EXPECT_EQ("tbuser_light_profile_v2", std::string(UserProfileTable::TABLE_LIGHT_NAME));
}

TEST(UserProfileTableTest, IndexesAreUidUniqueThenEmailAndMobile) {
  const auto& indexs = UserProfileTable::indexs;
  ASSERT_EQ(3u, indexs.size());
  struct Case {
    const char* name;
    bool unique;
    const char* column;
  } cases[] = {
      {"idx_profile_uid", true, "uid"}, {"idx_profile_email", false, "email"}, {"idx_profile_mobile", false, "mobile"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cases[i].name, indexs[i].index_name());
    EXPECT_EQ(cases[i].unique, indexs[i].is_unique());
    EXPECT_EQ(std::vector<std::string>({cases[i].column}), indexs[i].column_names());
  }
}

TEST(TableColumnTest, TypeCodesGiveTheirWordsAndOthersNone) {
  const char* words[] = {"TEXT", "INTEGER", "INT64", "INT", "REAL", "BLOB", "NULL"};
  for (int32_t code = 0; code < 7; ++code)
    EXPECT_EQ(words[code], TableColumn(1, "c", code, false, true, "", false).type());
  // The codes just outside the range 0 to 6, and one far from it, must give an empty word.
  for (int32_t code : {-1, 7, 100})
    EXPECT_EQ("", TableColumn(1, "c", code, false, true, "", false).type());
}

TEST(TableColumnTest, ArgumentOrderPutsKeyBeforeNullableAndCopiesKeepEveryMember) {
  // Key and nullable are neighbouring bools, so swapped arguments would still compile. Giving them
  // opposite values makes a swap fail both checks below.
  const TableColumn original(4, "id", TableColumn::TYPE_INTEGER, /*is_key=*/true, /*nullable=*/false, "",
                             /*auto_login_increment=*/true);
  const TableColumn copy = original;
  EXPECT_EQ(4, copy.index());
  EXPECT_EQ("id", copy.name());
  EXPECT_EQ("INTEGER", copy.type());
  EXPECT_EQ("", copy.default_value());
  EXPECT_TRUE(copy.is_key());
  EXPECT_FALSE(copy.nullable());
  EXPECT_TRUE(copy.auto_login_increment());
}

}  // namespace
}  // namespace biz
