// The signed-in user as the rest of the client sees it: ids from the token store's current login account,
// names from the employee profile it holds, each read under the store's account lock at the moment of the
// call. Any thread.
#ifndef BIZ_CONTACT_CURRENT_USER_H_
#define BIZ_CONTACT_CURRENT_USER_H_

#include <cstdint>
#include <mutex>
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
  // Empty until the login reply (or the saved last user) has given it.
  static std::string GetEmployeeCode();
  // The short organisation line of the first main-job position: the unit, then each organisation above it,
  // joined by "-"; empty without a main position or when the unit is not on its line.
  static std::string GetOrgLine();

  // The avatar's media id, set by whoever shows the user's own profile.
  void setAvatarMediaId(const std::string& media_id);
  std::string avatarMediaId();

 private:
  std::mutex avatar_mutex_;
  std::string avatar_media_id;
};

}  // namespace biz

#endif  // BIZ_CONTACT_CURRENT_USER_H_
