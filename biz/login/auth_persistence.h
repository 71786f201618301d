// The last user and the last login form as JSON items of the global key-value store ("VXLastUserData",
// "VXLastLoginConfigData"). Stateless; any thread. A read-change-write of an item is not atomic here: the
// token store orders its own updates.
#ifndef BIZ_LOGIN_AUTH_PERSISTENCE_H_
#define BIZ_LOGIN_AUTH_PERSISTENCE_H_

#include <memory>

#include "biz/login/last_user.h"

namespace biz {

class AuthPersistence {
 public:
  // Replaces the stored item; a refused write is logged by the store and otherwise silent.
  static void SaveLastUser(const std::shared_ptr<LastUser>& last_user);
  // Empty when there is no item (or the store is not open); a record with its start values when the item
  // is not a JSON object.
  static std::shared_ptr<LastUser> GetLastUser();

  static void SaveLastLoginConfig(const std::shared_ptr<LastLoginConfig>& last_login_config);
  static std::shared_ptr<LastLoginConfig> GetLastLoginConfig();
};

}  // namespace biz

#endif  // BIZ_LOGIN_AUTH_PERSISTENCE_H_
