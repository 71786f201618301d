// The contact manager: profiles of the people the signed-in user deals with, kept in a memory cache and
// looked up in the organisation directory when the cache lacks them. Lookups run on the file-background
// thread; names are read from the cache on any thread.
#ifndef BIZ_CONTACT_CONTACT_MANAGER_H_
#define BIZ_CONTACT_CONTACT_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "biz/contact/contact_cache.h"
#include "utility/singleton.h"

namespace biz {

class AuthOrg;
class ErrorResult;
class UserProfile;
struct EmployeeAccountProperty;
struct EmployeePosition;
struct GovEmployeeAccount;
struct GovUserData;
struct GovUserDataPosition;
struct GovUserLightData;

class ContactManager : public utility::Singleton<ContactManager> {
 public:
  using UserProfilePtr = std::shared_ptr<UserProfile>;
  using FailureCallback = std::function<void(const ErrorResult& error)>;
  using ProfileCallback = std::function<void(const UserProfilePtr& profile)>;
  using ProfileListCallback = std::function<void(const std::list<UserProfilePtr>& profiles)>;
  using RemarksCallback = std::function<void(const std::map<int64_t, std::string>& names)>;
  using FoundCallback = std::function<void(const std::vector<UserProfilePtr>& profiles)>;
  // Asks the directory for the profiles of at most kDirectoryBatch users of a tenant; answers exactly once, on
  // any thread, with the profiles it found (users it does not know are left out).
  using DirectoryLookup = std::function<void(const std::vector<int64_t>& uids, int64_t tenant_id,
                                             const FoundCallback& onFound, const FailureCallback& onFailure)>;

  static constexpr size_t kDirectoryBatch = 100;
  // The pseudo user a mention of everybody stands for.
  static constexpr int64_t kEverybodyUid = 10;

  // The one place where directory records become profiles (contact_manager_trans.cc). Each returns a new
  // object; fields a conversion does not name keep the values of a new one. Any thread.
  //   An employee account: names, pinyin, mobile, gender ("M" only for code "1"), avatar, one organisation per
  //   position, the employee code and the account's visibility in the extension, and the organisation line of
  //   the first main-job position.
  static UserProfilePtr TransFrom(const GovEmployeeAccount& account);
  //   A full card: a card without a name label is named "delete"; status 3 for employment status "F", else 2;
  //   both organisation lines are the department of the last main position (else of the first position).
  static UserProfilePtr TransFrom(const GovUserData& card);
  //   A light record: a record without a name is named "delete".
  static UserProfilePtr TransFrom(const GovUserLightData& light);
  // The job title goes into corpId_ in both forms.
  static std::shared_ptr<AuthOrg> OrgFromEmployeePosition(const EmployeePosition& position);
  static std::shared_ptr<AuthOrg> OrgFromPosition(const GovUserDataPosition& position);
  // The member "employeeCode" of the profile's extension; empty when the extension has none or is not JSON.
  static std::string GetEmployeeCode(UserProfilePtr profile);
  // Sets "employeeCode" in place or after the other members; an extension that is not a JSON object becomes
  // one holding only the code. The caller must be the only one changing `profile` meanwhile.
  static void SetEmployeeCode(UserProfilePtr profile, const std::string& code);

  // The directory is reached through the lookup installed here (the sign-in installs LookupInDirectory);
  // without one, users missing from the cache are not found.
  void SetDirectoryLookup(DirectoryLookup lookup);
  // A DirectoryLookup over the contact controller's employee-account lookup: the accounts converted to
  // profiles, only those of the users asked for.
  static void LookupInDirectory(const std::vector<int64_t>& uids, int64_t tenant_id, const FoundCallback& onFound,
                                const FailureCallback& onFailure);
  // A later profile of a user replaces the cached one.
  void CacheUserProfiles(const std::vector<UserProfilePtr>& profiles);
  // At sign-out the next user starts with an empty cache.
  void ClearCache();

  // At each sign-in, once the user's contact database is open: the profiles stored there fill the cache (a
  // database that cannot be read adds nothing). Always true.
  bool Initialize();
  bool IsInitialized() const { return is_initialized_; }
  // At sign-out: both memory caches emptied; the stored tables stay.
  void UnInitialize();

  // The signed-in user (uid) sets the remark memoName on contactUserId in tenantId through the directory; the
  // cached profile keeps its names. Callbacks as the contact controller gives them.
  void UpdateUserAlias(int64_t tenantId, int64_t uid, int64_t contactUserId, std::string memoName,
                       std::function<void()> onSuccess, const FailureCallback& onFailure);
  // The plain mobile and short numbers of an employee; tenant 0 means the signed-in user's tenant.
  void FetchUserPropertyByEmployCode(const std::string& employeeCode, int64_t tenant_id,
                                     std::function<void(std::vector<EmployeeAccountProperty>&)> onSuccess,
                                     const FailureCallback& onFailure);
  void GetPositionPropertyValuesPlainText(const std::string& employeeCode, int64_t tenant_id,
                                          const std::string& organizationCode,
                                          std::function<void(std::vector<EmployeeAccountProperty>&)> onSuccess,
                                          const FailureCallback& onFailure);

  // The display name: the full profile's nick from the cache, else the light one's; uid 10 (everybody) gives
  // the localised "pc_im_atall", 0 and unknown users "". Never asks the directory.
  std::string GetNickByUid(int64_t uid);
  // The cached nick already carries the remark the user gave.
  std::string GetRemarkByUid(int64_t uid);
  // One entry per distinct uid, each as GetNickByUid gives it.
  std::map<int64_t, std::string> GetNickByUids(const std::vector<int64_t>& uids);
  std::map<int64_t, std::string> GetRemarkByUids(const std::vector<int64_t>& uids);
  // The avatar media id of the full profile from the cache; "" without one.
  std::string GetMediaIdByUid(int64_t uid);
  // Stored full profiles only; the directory is not asked.
  std::list<UserProfilePtr> GetUserProfilesLocal(const std::vector<int64_t>& uIds);
  UserProfilePtr GetUserProfilesLocal(int64_t uId);
  // The names of the users found, cached or looked up; answers on the file-background thread or the
  // directory's.
  void GetRemarkByUids(const std::vector<int64_t>& uids, const RemarksCallback& onSuccess,
                       const FailureCallback& onFailure);

  // One user of the signed-in user's tenant. An empty pointer means the directory does not know the user.
  void GetUserProfileById(const int64_t& uid, const ProfileCallback& onSuccess, const FailureCallback& onFailure);
  // A cached profile answers at once on the caller's thread unless `remote` asks for the directory; a user
  // found nowhere is a failure.
  void GetUserProfileById2(int64_t uid, int64_t tenant_id, bool remote, const ProfileCallback& onSuccess,
                           const FailureCallback& onFailure);
  // One profile per user found, cached users first; at once on the file-background thread when all are
  // cached. An empty id list is a failure.
  void GetUserProfileLightByIds(const std::vector<int64_t>& uIds, const ProfileListCallback& onSuccess,
                                const FailureCallback& onFailure);

  // Full profiles of `uIds`: the stored ones, then the others from the directory in batches of kDirectoryBatch
  // sent one after the other, each batch stored as it comes. A failed batch still answers what was gathered
  // ("Use cache only..."); only with nothing gathered does onFailure run. Answers on the directory's thread,
  // or at once when the store holds every id.
  void GetUserProfileByIdsInternal(const std::vector<int64_t>& uIds, int64_t tenant_id,
                                   const ProfileListCallback& onSuccess, const FailureCallback& onFailure,
                                   bool forceRemote);
  // Light profiles of `uIds`. All stored: answered at once and refreshed in the background. Otherwise every id
  // is fetched again, so the answer may hold a stored entry followed by the directory's entry of the same uid.
  void GetUserProfileLightByIdsInternal(const std::vector<int64_t>& uIds, int64_t tenant_id,
                                        const ProfileListCallback& onSuccess, const FailureCallback& onFailure,
                                        bool forceRemote);
  // One full profile; a stored one unless forceRemote. A profile without a mobile number gets it (and the short
  // number) from the employee's plain-text properties once; a number the directory lacks stays empty.
  void GetUserProfileByIdInternal(int64_t uId, int64_t tenant_id, const ProfileCallback& onSuccess,
                                  const FailureCallback& onFailure, bool forceRemote);

  // One directory call each; only records of ids asked for are kept, in the answer's order. The full cards
  // are stored before onSuccess; the light entries are left for the caller to store.
  void BatchFetchGovUserProfileByIdsImpl(const std::vector<int64_t>& uIds, int64_t tenant_id,
                                         const ProfileListCallback& onSuccess, const FailureCallback& onFailure);
  void BatchFetchGovUserLightByIdsImpl(const std::vector<int64_t>& uIds, int64_t tenant_id,
                                       const ProfileListCallback& onSuccess, const FailureCallback& onFailure);
  // Refetches and stores the light profiles of `uIds` in batches; stops at the first failed batch.
  void GetUserProfileLightByIdsInternalForUpdateCache(const std::vector<int64_t>& uIds, int64_t tenant_id);

  ContactCache& contact_cache() { return contact_cache_; }

 private:
  // Fills in the mobile and short numbers of a profile that lacks the mobile one, then onSuccess.
  void CompleteProfile(const UserProfilePtr& profile, int64_t tenant_id, const ProfileCallback& onSuccess);

  // Cached profiles of `uids` in their order; the others, without repeats, go to `missing`.
  std::vector<UserProfilePtr> FromCache(const std::vector<int64_t>& uids, std::vector<int64_t>* missing);
  // Looks `missing` up batch after batch, caching what comes back; `done` gets all found, or `onFailure` the
  // first failure.
  void Lookup(const std::vector<int64_t>& missing, int64_t tenant_id, const FoundCallback& done,
              const FailureCallback& onFailure);

  ContactCache contact_cache_;
  std::mutex lock_;
  // Users whose missing mobile number was asked of the directory already (and stays missing).
  std::set<int64_t> mobile_asked_;
  std::atomic<bool> is_initialized_{false};
  DirectoryLookup directory_lookup_;
};

}  // namespace biz

#endif  // BIZ_CONTACT_CONTACT_MANAGER_H_
