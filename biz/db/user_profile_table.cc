/*
 * Builds the column and index lists that describe the user-profile tables, once, during static
 * initialisation. BuildColumns and BuildIndexes return the lists, and the two static members of
 * UserProfileTable keep them as constants from then on. The name constants are compile-time
 * values, so the builders can use them however early they run.
 */
#include "biz/db/user_profile_table.h"

namespace biz {

namespace {

using T = UserProfileTable;

// Columns other than the key and modifyTime are nullable and none is auto-increment.
TableColumn Nullable(int32_t index, const char* name, int32_t type, const char* default_value = "") {
  // The flags are positional: not the key, nullable, and last not auto-increment. Swapping two of
  // them would still compile.
  return TableColumn(index, name, type, false, true, default_value, false);
}

// The number in each entry is its place in the stored order, 1 to 33 without gaps. A new column
// goes last with the next number, 34; renumbering or inserting would break the stored format.
std::vector<TableColumn> BuildColumns() {
  // Columns 20 to 24 pass two quote characters as their default, which is the SQL literal for
  // empty text.
  return {
      TableColumn(1, T::NAME_UID, TableColumn::TYPE_INT64, true, false, "", false),
      Nullable(2, T::NAME_PROFILE_TYPE, TableColumn::TYPE_INTEGER),
      Nullable(3, T::NAME_TAG, TableColumn::TYPE_INTEGER),
      Nullable(4, T::NAME_ICONMEDIAID, TableColumn::TYPE_TEXT),
      Nullable(5, T::NAME_NICK, TableColumn::TYPE_TEXT),
      Nullable(6, T::NAME_NICKPINYIN, TableColumn::TYPE_TEXT),
      Nullable(7, T::NAME_GENDER, TableColumn::TYPE_TEXT),
      Nullable(8, T::NAME_CITY, TableColumn::TYPE_TEXT),
      Nullable(9, T::NAME_STATECODE, TableColumn::TYPE_TEXT),
      Nullable(10, T::NAME_MOBILE, TableColumn::TYPE_TEXT),
      TableColumn(11, T::NAME_MODIFYTIME, TableColumn::TYPE_INTEGER, false, false, "", false),
      Nullable(12, T::NAME_LABELS, TableColumn::TYPE_TEXT),
      Nullable(13, T::NAME_DATA_COMPLETE, TableColumn::TYPE_INTEGER),
      Nullable(14, T::NAME_IS_ACTIVE, TableColumn::TYPE_INTEGER),
      Nullable(15, T::NAME_REAL_NAME, TableColumn::TYPE_TEXT),
      Nullable(16, T::NAME_USER_TYPE, TableColumn::TYPE_INTEGER),
      Nullable(17, T::NAME_EXTENSION, TableColumn::TYPE_TEXT),
      Nullable(18, T::NAME_NICKALPHA, TableColumn::TYPE_TEXT),
      Nullable(19, T::NAME_IS_ORGUSER, TableColumn::TYPE_INTEGER),
      Nullable(20, T::NAME_ALIAS, TableColumn::TYPE_TEXT, "''"),
      Nullable(21, T::NAME_ALIASPINYIN, TableColumn::TYPE_TEXT, "''"),
      Nullable(22, T::NAME_VONMIR_ID, TableColumn::TYPE_TEXT, "''"),
      Nullable(23, T::NAME_EMAIL, TableColumn::TYPE_TEXT, "''"),
      Nullable(24, T::NAME_AUTH_ORG, TableColumn::TYPE_TEXT, "''"),
      Nullable(25, T::NAME_ACTIVE_TIME, TableColumn::TYPE_INTEGER),
      Nullable(26, T::NAME_STATUS, TableColumn::TYPE_INTEGER),
      Nullable(27, T::NAME_ORG_EMAIL, TableColumn::TYPE_TEXT),
      Nullable(28, T::NAME_ORG_INFO, TableColumn::TYPE_TEXT),
      Nullable(29, T::NAME_ORG_IDLIST, TableColumn::TYPE_TEXT),
      Nullable(30, T::NAME_SETTINGS, TableColumn::TYPE_TEXT),
      Nullable(31, T::NAME_ORG_INFO_STR, TableColumn::TYPE_TEXT),
      Nullable(32, T::NAME_DOMAIN_CODE, TableColumn::TYPE_TEXT),
      Nullable(33, T::NAME_DOMAIN_TAG, TableColumn::TYPE_TEXT),
  };
}

// Each index covers one column and names it through the same constant as the column list, so the
// two cannot drift apart.
std::vector<TableIndex> BuildIndexes() {
  return {
      TableIndex("idx_profile_uid", true, {T::NAME_UID}),
      TableIndex("idx_profile_email", false, {T::NAME_EMAIL}),
      TableIndex("idx_profile_mobile", false, {T::NAME_MOBILE}),
  };
}

}  // namespace

// Initialisation order between source files is unspecified in C++, so static initialisers
// elsewhere must not read these lists.
const std::vector<TableColumn> UserProfileTable::columns = BuildColumns();
const std::vector<TableIndex> UserProfileTable::indexs = BuildIndexes();

}  // namespace biz
