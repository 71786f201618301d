// The contact manager's directory calls: one call each, records converted to profiles, full profiles stored.
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_define.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/contact/user_profile.h"

namespace biz {

namespace {

// One text per id in the same order, repetitions included.
std::vector<std::string> IdTexts(const std::vector<int64_t>& uids) {
  std::vector<std::string> texts;
  texts.reserve(uids.size());
  for (int64_t uid : uids)
    texts.push_back(base::NumberToString(static_cast<long long>(uid)));
  return texts;
}

// The directory's answer may hold records of users nobody asked about; stored, they would overwrite those
// users' profiles.
bool Asked(const std::set<int64_t>& asked, const UserProfilePtr& profile, const char* operation) {
  if (asked.count(profile->uid()))
    return true;
  LOG(WARNING) << operation << " dropped a record of an id not asked for";
  return false;
}

// The profiles of the records asked for, in the answer's order, each stored at once and then all in one
// transaction; a failed transaction is only logged: the profiles are in memory already.
template <typename Record>
std::list<UserProfilePtr> StoreFetched(ContactCache& cache, const std::vector<Record>& records,
                                       const std::set<int64_t>& asked, const char* operation) {
  // May end up shorter than the records, or empty when none of them was asked for.
  std::list<UserProfilePtr> profiles;
  for (const Record& record : records) {
    // Converted before the check because the uid is read from the finished profile.
    UserProfilePtr profile = ContactManager::TransFrom(record);
    if (!Asked(asked, profile, operation))
      continue;
    // Merged one by one ahead of the transaction, so readers of the cache find the profiles
    // without waiting for the database.
    cache.MergeUserProfile(profile, nullptr, nullptr);
    profiles.push_back(profile);
  }
  const std::string failure_log = std::string(operation) + " BulkMergeUserProfile failed, ";
  // The log text is built as a string and captured by value, because the callback may run after
  // this function has returned.
  cache.BulkMergeUserProfile(profiles, nullptr, [failure_log](const ErrorResult& error) {
    LOG(ERROR) << failure_log << base::WideToUTF8(error.reason());
  });
  return profiles;
}

}  // namespace

void ContactManager::BatchFetchGovUserProfileByIdsImpl(const std::vector<int64_t>& uIds, int64_t /*tenant_id*/,
                                                       const ProfileListCallback& onSuccess,
                                                       const FailureCallback& onFailure) {
  // The set is copied into the callback, as the caller's uIds may be gone when the answer comes.
  // It also drops repetitions that the request keeps: {7, 7} sends two texts but leaves one id to
  // check against.
  const std::set<int64_t> asked(uIds.begin(), uIds.end());
  CKPWContactController::Instance().GetGovUserProfileByIds(
      IdTexts(uIds),
      [this, asked, onSuccess](std::vector<GovUserData>& cards) {
        std::list<UserProfilePtr> profiles =
            StoreFetched(contact_cache_, cards, asked, "BatchFetchGovUserProfileByIdsImpl");
        // Ids the directory did not answer for are simply absent. That is still a success, so a
        // caller who needs every profile has to compare.
        if (onSuccess)
          onSuccess(profiles);
      },
      onFailure);
}

// The records are employee accounts instead of cards, but they pass through the same StoreFetched,
// so the filter and the order of storing are those of the card call. The tenant is sent as given,
// 0 included.
void ContactManager::BatchFetchUserProfileByIdsImpl(const std::vector<int64_t>& uIds, int64_t tenant_id,
                                                    const ProfileListCallback& onSuccess,
                                                    const FailureCallback& onFailure) {
  const std::set<int64_t> asked(uIds.begin(), uIds.end());
  CKPWContactController::Instance().GetUserProfileByIds(
      IdTexts(uIds), base::NumberToString(static_cast<long long>(tenant_id)),
      [this, asked, onSuccess](std::vector<GovEmployeeAccount>& accounts) {
        std::list<UserProfilePtr> profiles =
            StoreFetched(contact_cache_, accounts, asked, "BatchFetchUserProfileByIdsImpl");
        if (onSuccess)
          onSuccess(profiles);
      },
      onFailure);
}

void ContactManager::BatchFetchGovUserLightByIdsImpl(const std::vector<int64_t>& uIds, int64_t /*tenant_id*/,
                                                     const ProfileListCallback& onSuccess,
                                                     const FailureCallback& onFailure) {
  const std::set<int64_t> asked(uIds.begin(), uIds.end());
  // The callback does not capture the manager, since nothing is stored here: both light look-ups
  // in the manager merge the profiles themselves once they have them.
  CKPWContactController::Instance().GetGovUserLightByIds(
      IdTexts(uIds),
      [asked, onSuccess](std::vector<GovUserLightData>& lights) {
        std::list<UserProfilePtr> profiles;
        for (const GovUserLightData& light : lights) {
          UserProfilePtr profile = TransFrom(light);
          // The filter matters here too, as the callers merge whatever this list holds into the
          // light cache.
          if (Asked(asked, profile, "BatchFetchGovUserLightByIdsImpl"))
            profiles.push_back(profile);
        }
        if (onSuccess)
          onSuccess(profiles);
      },
      onFailure);
}

void ContactManager::FetchUserProfileByIds(const std::vector<int64_t>& uIds, const ProfileListCallback& onSuccess,
                                           const FailureCallback& onFailure) {
  // The tenant only completes the argument list: the card call does not send it. No batches are
  // made, so 250 ids go out in one request, where GetUserProfileByIdsInternal would make three.
  BatchFetchGovUserProfileByIdsImpl(uIds, CurrentUser::GetTenantId(), onSuccess, onFailure);
}

// GetUserProfileById2 comes here when it has no stored profile to give or must not use one. The
// mobile step of CompleteProfile is not part of this path.
void ContactManager::FetchUserProfileById(int64_t uId, uint64_t tenant_id, const ProfileCallback& onSuccess,
                                          const FailureCallback& onFailure) {
  CKPWContactController::Instance().GetEmployeeAccountById(
      base::NumberToString(static_cast<long long>(uId)),
      base::NumberToString(static_cast<unsigned long long>(tenant_id)),
      [this, uId, onSuccess, onFailure](GovEmployeeAccount& account) {
        UserProfilePtr profile = TransFrom(account);
        // Checked before the merge, so an answer for another user neither replaces that user's
        // cached profile nor reaches the caller as the one asked for.
        if (profile->uid() != uId) {
          LOG(ERROR) << "FetchUserProfileById answered for another user, uid " << uId;
          if (onFailure) {
            ErrorResult wrong;
            // The empty reason keeps this apart from a sign-out, which has the same code.
            wrong.setResult(-1, std::string());
            onFailure(wrong);
          }
          return;
        }
        // Merged before onSuccess, so a callback that reads the cache finds the new profile there.
        contact_cache_.MergeUserProfile(profile, nullptr, nullptr);
        if (onSuccess)
          onSuccess(profile);
      },
      onFailure);
}

}  // namespace biz
