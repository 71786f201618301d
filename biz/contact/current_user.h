// The signed-in user as the rest of the client sees it: ids from the token store's current login account,
// names from the employee profile it holds. Any thread.
#ifndef BIZ_CONTACT_CURRENT_USER_H_
#define BIZ_CONTACT_CURRENT_USER_H_

#include <cstdint>
#include <string>

#include "utility/singleton.h"

namespace biz {

class CurrentUser : public utility::Singleton<CurrentUser> {
 public:
  static int64_t GetOpenId();
  // The organisation the user signed in to.
  static int64_t GetTenantId();
  // Empty while the employee profile has not arrived.
  static std::string GetAccount();
  // The display name, UTF-8; the operator's nick of every group change. Empty while the profile has not
  // arrived.
  static std::string GetNick();
};

}  // namespace biz

#endif  // BIZ_CONTACT_CURRENT_USER_H_
