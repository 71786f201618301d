#ifndef BIZ_DB_USER_PROFILE_TABLE_H_
#define BIZ_DB_USER_PROFILE_TABLE_H_

#include <vector>

#include "biz/db/table_schema.h"

namespace biz {

// The definition shared by the full and the light user-profile tables of the contact database. It is a
// stored format: columns are only ever appended at the end, which the table upgrade relies on.
class UserProfileTable {
 public:
  UserProfileTable() = delete;

  static constexpr const char* TABLE_NAME = "tbuser_profile_v2";
  static constexpr const char* TABLE_LIGHT_NAME = "tbuser_light_profile_v2";

  static constexpr const char* NAME_UID = "uid";
  static constexpr const char* NAME_PROFILE_TYPE = "profileType";
  static constexpr const char* NAME_TAG = "tag";
  static constexpr const char* NAME_ICONMEDIAID = "iconMediaId";
  static constexpr const char* NAME_NICK = "nick";
  static constexpr const char* NAME_NICKPINYIN = "nickPinyin";
  static constexpr const char* NAME_NICKALPHA = "nickAlpha";
  static constexpr const char* NAME_GENDER = "gender";
  static constexpr const char* NAME_CITY = "city";
  static constexpr const char* NAME_STATECODE = "stateCode";
  static constexpr const char* NAME_MOBILE = "mobile";
  static constexpr const char* NAME_MODIFYTIME = "modifyTime";
  static constexpr const char* NAME_LABELS = "labels";
  static constexpr const char* NAME_DATA_COMPLETE = "dataComplete";
  static constexpr const char* NAME_IS_ORGUSER = "isOrguser";
  static constexpr const char* NAME_IS_ACTIVE = "isActive";
  static constexpr const char* NAME_REAL_NAME = "realName";
  static constexpr const char* NAME_USER_TYPE = "userType";
  static constexpr const char* NAME_EXTENSION = "extension";
  static constexpr const char* NAME_ALIAS = "alias";
  static constexpr const char* NAME_ALIASPINYIN = "aliasPinyin";
  static constexpr const char* NAME_VONMIR_ID = "vonmirId";
  static constexpr const char* NAME_EMAIL = "email";
  static constexpr const char* NAME_AUTH_ORG = "authOrg";
  static constexpr const char* NAME_ACTIVE_TIME = "activeTime";
  static constexpr const char* NAME_STATUS = "status";
  static constexpr const char* NAME_ORG_EMAIL = "orgEmail";
  static constexpr const char* NAME_ORG_INFO = "orgInfo";
  static constexpr const char* NAME_ORG_IDLIST = "orgIdList";
  static constexpr const char* NAME_SETTINGS = "settings";
  static constexpr const char* NAME_ORG_INFO_STR = "orgInfoStr";
  static constexpr const char* NAME_DOMAIN_CODE = "domainCode";
  static constexpr const char* NAME_DOMAIN_TAG = "domainTag";

  // The 33 columns in stored order (not the order of the name constants above).
  static const std::vector<TableColumn> columns;
  static const std::vector<TableIndex> indexs;
};

}  // namespace biz

#endif  // BIZ_DB_USER_PROFILE_TABLE_H_
