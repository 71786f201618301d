#include "biz/contact/contact_manager.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "base/strings/string_number_conversions.h"
#include "biz/contact/contact_define.h"
#include "biz/contact/current_user.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/contact/user_profile.h"
#include "biz/db/contact_db_manager.h"
#include "biz/db/db_error_result.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/thread_post.h"

namespace biz {

namespace {

constexpr int64_t kEverybodyUid = 10;

ErrorResult Failure(const std::string& reason) {
  ErrorResult result;
  result.setResult(-1, reason);
  return result;
}

// One lookup of several batches: the batches run one after the other, so that the directory sees at most
// one request of this lookup at a time.
struct LookupRun {
  std::vector<int64_t> missing;
  size_t next = 0;
  int64_t tenant_id = 0;
  std::vector<ContactManager::UserProfilePtr> found;
  ContactManager::DirectoryLookup lookup;
  ContactManager::FoundCallback done;
  ContactManager::FailureCallback onFailure;
};

void RunNextBatch(const std::shared_ptr<LookupRun>& run) {
  if (run->next >= run->missing.size()) {
    run->done(run->found);
    return;
  }
  size_t end = std::min(run->next + ContactManager::kDirectoryBatch, run->missing.size());
  std::vector<int64_t> batch(run->missing.begin() + run->next, run->missing.begin() + end);
  run->next = end;
  run->lookup(
      batch, run->tenant_id,
      [run](const std::vector<ContactManager::UserProfilePtr>& profiles) {
        ContactManager::Instance().CacheUserProfiles(profiles);
        for (const ContactManager::UserProfilePtr& profile : profiles) {
          if (profile)
            run->found.push_back(profile);
        }
        RunNextBatch(run);
      },
      [run](const ErrorResult& error) {
        LOG(ERROR) << "Directory lookup failed. " << error.debugString();
        if (run->onFailure)
          run->onFailure(error);
      });
}

}  // namespace

void ContactManager::SetDirectoryLookup(DirectoryLookup lookup) {
  std::lock_guard<std::mutex> lock(lock_);
  directory_lookup_ = std::move(lookup);
}

// static
void ContactManager::LookupInDirectory(const std::vector<int64_t>& uids, int64_t tenant_id,
                                       const FoundCallback& onFound, const FailureCallback& onFailure) {
  std::vector<std::string> ids;
  for (int64_t uid : uids)
    ids.push_back(base::NumberToString(static_cast<long long>(uid)));
  const std::unordered_set<int64_t> asked(uids.begin(), uids.end());
  CKPWContactController::Instance().GetUserProfileByIds(
      ids, base::NumberToString(static_cast<long long>(tenant_id)),
      [asked, onFound](std::vector<GovEmployeeAccount>& accounts) {
        std::vector<UserProfilePtr> found;
        for (const GovEmployeeAccount& account : accounts) {
          UserProfilePtr profile = TransFrom(account);
          // The directory's answer may not overwrite the cached profile of somebody nobody asked about.
          if (asked.count(profile->uid()))
            found.push_back(profile);
          else
            LOG(WARNING) << "LookupInDirectory: answer for an id not asked for dropped";
        }
        if (onFound)
          onFound(found);
      },
      onFailure);
}

namespace {

std::string TenantText(int64_t tenant_id) {
  return base::NumberToString(static_cast<long long>(tenant_id ? tenant_id : CurrentUser::GetTenantId()));
}

}  // namespace

void ContactManager::UpdateUserAlias(int64_t tenantId, int64_t uid, int64_t contactUserId, std::string memoName,
                                     std::function<void()> onSuccess, const FailureCallback& onFailure) {
  CKPWContactController::Instance().UpdateUserAlias(
      base::NumberToString(static_cast<long long>(tenantId)), base::NumberToString(static_cast<long long>(uid)),
      base::NumberToString(static_cast<long long>(contactUserId)), memoName, std::move(onSuccess), onFailure);
}

void ContactManager::FetchUserPropertyByEmployCode(const std::string& employeeCode, int64_t tenant_id,
                                                   std::function<void(std::vector<EmployeeAccountProperty>&)> onSuccess,
                                                   const FailureCallback& onFailure) {
  CKPWContactController::Instance().GetPropertyValuesPlainText(employeeCode, TenantText(tenant_id),
                                                               std::move(onSuccess), onFailure);
}

void ContactManager::GetPositionPropertyValuesPlainText(
    const std::string& employeeCode, int64_t tenant_id, const std::string& organizationCode,
    std::function<void(std::vector<EmployeeAccountProperty>&)> onSuccess, const FailureCallback& onFailure) {
  CKPWContactController::Instance().GetPositionPropertyValuesPlainText(
      employeeCode, TenantText(tenant_id), organizationCode, std::move(onSuccess), onFailure);
}

void ContactManager::CacheUserProfiles(const std::vector<UserProfilePtr>& profiles) {
  std::lock_guard<std::mutex> lock(lock_);
  for (const UserProfilePtr& profile : profiles) {
    if (profile)
      profiles_[profile->uid()] = profile;
  }
}

void ContactManager::ClearCache() {
  std::lock_guard<std::mutex> lock(lock_);
  profiles_.clear();
}

bool ContactManager::Initialize() {
  std::list<UserProfilePtr> full;
  std::list<UserProfilePtr> light;
  DBErrorResult error;
  UserProfileDBPtr table = ContactDBManager::Instance()->user_profile_db();
  if (table && table->ListUser(full, light, error) == 1) {
    // A full profile says more than the light one of the same user, so it is cached last.
    CacheUserProfiles(std::vector<UserProfilePtr>(light.begin(), light.end()));
    CacheUserProfiles(std::vector<UserProfilePtr>(full.begin(), full.end()));
  } else {
    LOG(WARNING) << "ContactManager::Initialize: no stored profiles read" << error.Description();
  }
  is_initialized_ = true;
  return true;
}

std::string ContactManager::GetNickByUid(int64_t uid) {
  if (uid == kEverybodyUid)
    return I18NManager::Instance().GetLocalizedString("pc_im_atall");
  std::lock_guard<std::mutex> lock(lock_);
  auto it = profiles_.find(uid);
  return it == profiles_.end() ? std::string() : it->second->nick();
}

std::string ContactManager::GetRemarkByUid(int64_t uid) {
  return GetNickByUid(uid);
}

void ContactManager::GetRemarkByUids(const std::vector<int64_t>& uids, const RemarksCallback& onSuccess,
                                     const FailureCallback& onFailure) {
  GetUserProfileLightByIds(
      uids,
      [onSuccess](const std::list<UserProfilePtr>& profiles) {
        std::map<int64_t, std::string> names;
        for (const UserProfilePtr& profile : profiles)
          names[profile->uid()] = profile->nick();
        if (onSuccess)
          onSuccess(names);
      },
      onFailure);
}

void ContactManager::GetUserProfileById(const int64_t& uid, const ProfileCallback& onSuccess,
                                        const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &ContactManager::GetUserProfileById, &ContactManager::Instance(), uid,
                            onSuccess, onFailure))
    return;
  std::vector<int64_t> missing;
  std::vector<UserProfilePtr> cached = FromCache({uid}, &missing);
  if (!cached.empty()) {
    if (onSuccess)
      onSuccess(cached.front());
    return;
  }
  Lookup(
      missing, CurrentUser::GetTenantId(),
      [onSuccess](const std::vector<UserProfilePtr>& found) {
        if (onSuccess)
          onSuccess(found.empty() ? UserProfilePtr() : found.front());
      },
      onFailure);
}

void ContactManager::GetUserProfileById2(int64_t uid, int64_t tenant_id, bool remote, const ProfileCallback& onSuccess,
                                         const FailureCallback& onFailure) {
  std::vector<int64_t> missing;
  std::vector<UserProfilePtr> cached = FromCache({uid}, &missing);
  if (!cached.empty() && !remote) {
    if (onSuccess)
      onSuccess(cached.front());
    return;
  }
  Lookup(
      {uid}, tenant_id,
      [uid, onSuccess, onFailure](const std::vector<UserProfilePtr>& found) {
        if (!found.empty()) {
          if (onSuccess)
            onSuccess(found.front());
          return;
        }
        LOG(ERROR) << "GetUserProfileById2 user not found, uid = " << uid;
        if (onFailure)
          onFailure(Failure("user not found"));
      },
      onFailure);
}

void ContactManager::GetUserProfileLightByIds(const std::vector<int64_t>& uIds, const ProfileListCallback& onSuccess,
                                              const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &ContactManager::GetUserProfileLightByIds, &ContactManager::Instance(),
                            uIds, onSuccess, onFailure))
    return;
  if (uIds.empty()) {
    if (onFailure)
      onFailure(Failure("uid list empty"));
    return;
  }
  std::vector<int64_t> missing;
  std::vector<UserProfilePtr> cached = FromCache(uIds, &missing);
  std::list<UserProfilePtr> profiles(cached.begin(), cached.end());
  if (missing.empty()) {
    if (onSuccess)
      onSuccess(profiles);
    return;
  }
  Lookup(
      missing, CurrentUser::GetTenantId(),
      [profiles, onSuccess](const std::vector<UserProfilePtr>& found) {
        std::list<UserProfilePtr> all = profiles;
        all.insert(all.end(), found.begin(), found.end());
        if (onSuccess)
          onSuccess(all);
      },
      onFailure);
}

std::vector<ContactManager::UserProfilePtr> ContactManager::FromCache(const std::vector<int64_t>& uids,
                                                                      std::vector<int64_t>* missing) {
  std::vector<UserProfilePtr> cached;
  std::unordered_set<int64_t> seen;
  std::lock_guard<std::mutex> lock(lock_);
  for (int64_t uid : uids) {
    if (!seen.insert(uid).second)
      continue;
    auto it = profiles_.find(uid);
    if (it != profiles_.end()) {
      cached.push_back(it->second);
    } else {
      missing->push_back(uid);
    }
  }
  return cached;
}

void ContactManager::Lookup(const std::vector<int64_t>& missing, int64_t tenant_id, const FoundCallback& done,
                            const FailureCallback& onFailure) {
  auto run = std::make_shared<LookupRun>();
  {
    std::lock_guard<std::mutex> lock(lock_);
    run->lookup = directory_lookup_;
  }
  // Without a directory nobody beyond the cache is known.
  if (!run->lookup)
    return done(std::vector<UserProfilePtr>());
  run->missing = missing;
  run->tenant_id = tenant_id;
  run->done = done;
  run->onFailure = onFailure;
  RunNextBatch(run);
}

}  // namespace biz
