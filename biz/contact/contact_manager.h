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

  // Into the full memory cache only, for profiles that are not to be stored; a later one of a user replaces it.
  void CacheUserProfiles(const std::vector<UserProfilePtr>& profiles);
  // At sign-out the next user starts with empty memory caches.
  void ClearCache();

  // At each sign-in, once the user's contact database is open: the profiles stored there fill the cache (a
  // database that cannot be read adds nothing). Always true.
  bool Initialize();
  bool IsInitialized() const { return is_initialized_; }
  // At sign-out: both memory caches emptied; the stored tables stay. Profile list look-ups asked for before it
  // (a screen's, posted just before) that run after it answer SignedOut() at once, asking neither the closed
  // store nor the server: they are no failure of the client.
  void UnInitialize();
  static ErrorResult SignedOut();
  static bool IsSignedOut(const ErrorResult& error);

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

  // The public lookups move to the file-background thread and ask in the signed-in user's tenant. An
  // answer that the store gives comes on that thread; one from the directory on the directory's thread.
  //   One full profile (GetUserProfileByIdInternal); a user the directory does not know is a failure.
  void GetUserProfileById(const int64_t& uid, const ProfileCallback& onSuccess, const FailureCallback& onFailure);
  //   Full profiles (GetUserProfileByIdsInternal).
  void GetUserProfileByIds(const std::vector<int64_t>& uIds, const ProfileListCallback& onSuccess,
                           const FailureCallback& onFailure);
  //   Light profiles (GetUserProfileLightByIdsInternal).
  void GetUserProfileLightByIds(const std::vector<int64_t>& uIds, const ProfileListCallback& onSuccess,
                                const FailureCallback& onFailure);
  // The nick of every full profile GetUserProfileByIds finds, by uid; users not found are absent and 0 and 10
  // are not special here.
  void GetNickByUids(const std::vector<int64_t>& uids, const RemarksCallback& onSuccess,
                     const FailureCallback& onFailure);
  void GetRemarkByUids(const std::vector<int64_t>& uids, const RemarksCallback& onSuccess,
                       const FailureCallback& onFailure);

  // On the caller's thread: a stored full profile answers at once (without the mobile step) unless
  // forceRemote; otherwise the directory's employee account (FetchUserProfileById).
  void GetUserProfileById2(int64_t uId, int64_t tenant_id, bool forceRemote, const ProfileCallback& onSuccess,
                           const FailureCallback& onFailure);
  // A stored profile goes to onFromeCache at once (when given); then GetUserProfileById in the signed-in
  // user's tenant (tenant_id is not used) stores and hands the fresh one to onUpdate. A failure reaches
  // onFailure only when no stored profile was handed out.
  void GetUserProfileById2(int64_t uId, int64_t tenant_id, const ProfileCallback& onFromeCache,
                           const ProfileCallback& onUpdate, const FailureCallback& onFailure);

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

  // One directory call each (contact_manager_fetch.cc); only records of ids asked for are kept, in the
  // answer's order. Full profiles are stored (memory at once, the database in the background) before
  // onSuccess; light ones are left for the caller to store. A failed call reaches onFailure unchanged.
  //   Full directory cards. Only the employee-account calls send the tenant.
  void BatchFetchGovUserProfileByIdsImpl(const std::vector<int64_t>& uIds, int64_t tenant_id,
                                         const ProfileListCallback& onSuccess, const FailureCallback& onFailure);
  //   Employee accounts.
  void BatchFetchUserProfileByIdsImpl(const std::vector<int64_t>& uIds, int64_t tenant_id,
                                      const ProfileListCallback& onSuccess, const FailureCallback& onFailure);
  void BatchFetchGovUserLightByIdsImpl(const std::vector<int64_t>& uIds, int64_t tenant_id,
                                       const ProfileListCallback& onSuccess, const FailureCallback& onFailure);
  //   Full cards of all `uIds` in one call, whatever their number, the store not read first.
  void FetchUserProfileByIds(const std::vector<int64_t>& uIds, const ProfileListCallback& onSuccess,
                             const FailureCallback& onFailure);
  //   One employee account; an answer for another user is a failure (-1).
  void FetchUserProfileById(int64_t uId, uint64_t tenant_id, const ProfileCallback& onSuccess,
                            const FailureCallback& onFailure);
  // Refetches and stores the light profiles of `uIds` in batches; stops at the first failed batch.
  void GetUserProfileLightByIdsInternalForUpdateCache(const std::vector<int64_t>& uIds, int64_t tenant_id);

  ContactCache& contact_cache() { return contact_cache_; }

 private:
  // On the file-background thread: the full or light profiles of `uIds`, unless a sign-out came after
  // `asked_before` (the count of sign-outs when the look-up was asked for).
  void LookUpProfiles(uint64_t asked_before, bool light, const std::vector<int64_t>& uIds,
                      const ProfileListCallback& onSuccess, const FailureCallback& onFailure);
  // Fills in the mobile and short numbers of a profile that lacks the mobile one, then onSuccess.
  void CompleteProfile(const UserProfilePtr& profile, int64_t tenant_id, const ProfileCallback& onSuccess);

  ContactCache contact_cache_;
  std::mutex lock_;
  // Users whose missing mobile number was asked of the directory already (and stays missing).
  std::set<int64_t> mobile_asked_;
  std::atomic<bool> is_initialized_{false};
  std::atomic<uint64_t> sign_outs_{0};
};

}  // namespace biz

#endif  // BIZ_CONTACT_CONTACT_MANAGER_H_
