// Recently used profiles of the signed-in user's contacts in memory, in front of the contact database's
// user-profile tables: one LRU cache of full profiles and one of light ones, 2000 each. Changes go to memory
// first and then to the database (a later database failure does not undo them); a lookup by one id falls back
// to the database and remembers what it finds. Cached profiles are shared with callers and never changed in
// place: an update stores a changed copy. Any thread.
#ifndef BIZ_CONTACT_CONTACT_CACHE_H_
#define BIZ_CONTACT_CONTACT_CACHE_H_

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "biz/biz_others/error_result.h"
#include "biz/contact/user_profile.h"
#include "biz/contact/vx_lru_cache.h"

namespace biz {

class DBErrorResult;
class UserProfileDB;

class ContactCache {
 public:
  using SuccessCallback = std::function<void()>;
  using FailureCallback = std::function<void(const ErrorResult&)>;

  static constexpr int kCapacity = 2000;

  ContactCache();
  ~ContactCache();

  // The stored full and light profiles into the two caches; false, logged, when the listing fails. True without
  // a database.
  bool Init();
  void Clear();
  // The full cache only.
  void ClearAll();

  // Memory first, then the table (a row found there is cached); empty when neither has it.
  UserProfilePtr GetUserProfileWithUid(UserId uid);
  UserProfilePtr GetUserProfileLightWithUid(UserId uid);
  // From the tables only, in their order; ids without a row are absent.
  std::list<UserProfilePtr> GetUserProfileWithUids(const std::vector<UserId>& uids);
  std::list<UserProfilePtr> GetUserProfileLightWithUids(const std::vector<UserId>& uids);
  // Nothing calls these: always empty.
  UserProfilePtr GetUserProfileWithEmail(const std::string& email);
  UserProfilePtr GetUserProfileWithMobile(const std::string& mobile);

  // True when the database write was started; the callbacks report its result. Empty callbacks are skipped.
  bool MergeUserProfile(const UserProfilePtr& profile, const SuccessCallback& onSuccess,
                        const FailureCallback& onFailure);
  bool BulkMergeUserProfile(const std::list<UserProfilePtr>& profiles, const SuccessCallback& onSuccess,
                            const FailureCallback& onFailure);
  bool BulkMergeUserProfileLight(const std::list<UserProfilePtr>& profiles, const SuccessCallback& onSuccess,
                                 const FailureCallback& onFailure);
  // Into the full memory cache only, for profiles that are not to be stored.
  void RememberUserProfiles(const std::vector<UserProfilePtr>& profiles);
  // The light cache keeps its entry.
  void RemoveUserProfileWithUid(UserId uid, const SuccessCallback& onSuccess, const FailureCallback& onFailure);
  // Only the stored rows; cached profiles stay until evicted or removed by uid.
  void RemoveUserProfileWithEmail(const std::string& email, const SuccessCallback& onSuccess,
                                  const FailureCallback& onFailure);
  // A cached profile is replaced by a copy with the new nick; holders of the old object keep it unchanged.
  void UpdateUserNick(UserId uid, const std::string& nick, const SuccessCallback& onSuccess,
                      const FailureCallback& onFailure);

  std::shared_ptr<UserProfileDB> GetDBInstance();
  // The database code negated and its reason.
  static ErrorResult ConvertError(const DBErrorResult& error);

 private:
  bool BulkMerge(const std::list<UserProfilePtr>& profiles, bool light, const SuccessCallback& onSuccess,
                 const FailureCallback& onFailure);

  std::recursive_mutex cache_mutex_;
  VXLRUCache<int64_t, UserProfilePtr> lru_cache_;
  VXLRUCache<int64_t, UserProfilePtr> lru_cache_light_;
};

}  // namespace biz

#endif  // BIZ_CONTACT_CONTACT_CACHE_H_
