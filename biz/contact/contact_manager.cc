/*
 * Answers questions about people from a memory cache first and asks the organisation directory for
 * what the cache lacks. Look-ups such as GetUserProfileByIds move to the file-background thread,
 * where an internal look-up cuts the ids into batches; the next batch is sent from the success
 * callback of the one before, and a shared ListRun holds what has been gathered. A single full
 * profile takes one more step that fills in a missing mobile number. List look-ups carry the value
 * of sign_outs_ from the moment they were asked for, which lets a sign-out in between cancel them.
 * lock_ guards mobile_asked_.
 */
#include "biz/contact/contact_manager.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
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

// Failures made on this side carry code -1; the reason is what tells them apart, and it may be
// empty.
ErrorResult Failure(const std::string& reason) {
  ErrorResult result;
  result.setResult(-1, reason);
  return result;
}

// IsSignedOut recognises a sign-out by this text, so no other failure with code -1 may use it.
const char kSignedOutReason[] = "signed out";

// Tenant 0 is replaced by the signed-in user's tenant at the moment of the call: with tenant 42
// signed in, 0 gives "42" while 7 stays "7".
std::string TenantText(int64_t tenant_id) {
  return base::NumberToString(static_cast<long long>(tenant_id ? tenant_id : CurrentUser::GetTenantId()));
}

}  // namespace

// The tenant is sent as given: a 0 goes out as "0" and is not replaced as TenantText would do. The
// cache is not touched here.
void ContactManager::UpdateUserAlias(int64_t tenantId, int64_t uid, int64_t contactUserId, std::string memoName,
                                     std::function<void()> onSuccess, const FailureCallback& onFailure) {
  CKPWContactController::Instance().UpdateUserAlias(
      base::NumberToString(static_cast<long long>(tenantId)), base::NumberToString(static_cast<long long>(uid)),
      base::NumberToString(static_cast<long long>(contactUserId)), memoName, std::move(onSuccess), onFailure);
}

// CompleteProfile takes its numbers from here. The tenant text is fixed before the request leaves,
// so a tenant of 0 means whoever is signed in at that moment.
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
  contact_cache_.RememberUserProfiles(profiles);
}

// The record of numbers already asked for goes together with the profiles. If it stayed, a profile
// fetched anew without a mobile number would never have it filled in, because CompleteProfile
// would take the user as already asked.
void ContactManager::ClearCache() {
  contact_cache_.Clear();
  std::lock_guard<std::mutex> lock(lock_);
  mobile_asked_.clear();
}

bool ContactManager::Initialize() {
  contact_cache_.Init();
  // Set after Init returns, so a thread that sees IsInitialized() true finds the cache's start-up
  // done.
  is_initialized_ = true;
  return true;
}

void ContactManager::UnInitialize() {
  // Raised before the caches are emptied: a list look-up still waiting in the queue then finds a
  // different count and does not fill them again for the next user.
  ++sign_outs_;
  ClearCache();
  is_initialized_ = false;
}

// static
ErrorResult ContactManager::SignedOut() {
  return Failure(kSignedOutReason);
}

// static
bool ContactManager::IsSignedOut(const ErrorResult& error) {
  // The code alone is not enough, since an unknown user or an empty id list also gives -1, with an
  // empty reason.
  return error.code() == -1 && error.reasonA() == kSignedOutReason;
}

std::string ContactManager::GetNickByUid(int64_t uid) {
  // The two special ids are settled before the cache is read, so neither of them logs an error as
  // an unknown user does.
  if (uid == kEverybodyUid)
    return I18NManager::Instance().GetLocalizedString("pc_im_atall");
  if (uid == 0)
    return std::string();
  // A full profile wins even when its nick is empty; the light one is read only when there is no
  // full profile.
  if (UserProfilePtr full = contact_cache_.GetUserProfileWithUid(uid))
    return full->nick();
  if (UserProfilePtr light = contact_cache_.GetUserProfileLightWithUid(uid))
    return light->nick();
  LOG(ERROR) << "GetNickByUid Failed, " << uid;
  return std::string();
}

std::string ContactManager::GetRemarkByUid(int64_t uid) {
  return GetNickByUid(uid);
}

std::map<int64_t, std::string> ContactManager::GetNickByUids(const std::vector<int64_t>& uids) {
  std::map<int64_t, std::string> names;
  for (int64_t uid : uids) {
    // A repeated uid is looked up once, which also keeps an unknown user to one log line. For {5,
    // 5, 0} the map has two entries, with "" under 0.
    if (!names.count(uid))
      names[uid] = GetNickByUid(uid);
  }
  return names;
}

std::map<int64_t, std::string> ContactManager::GetRemarkByUids(const std::vector<int64_t>& uids) {
  return GetNickByUids(uids);
}

std::string ContactManager::GetMediaIdByUid(int64_t uid) {
  // Unlike the nick, the avatar has no fallback to the light profile: a user known only by a light
  // one gives "" and a log line.
  if (UserProfilePtr full = contact_cache_.GetUserProfileWithUid(uid))
    return full->avatar_media_id();
  LOG(ERROR) << "GetMediaIdByUid Failed, " << uid;
  return std::string();
}

std::list<ContactManager::UserProfilePtr> ContactManager::GetUserProfilesLocal(const std::vector<int64_t>& uIds) {
  return contact_cache_.GetUserProfileWithUids(uIds);
}

ContactManager::UserProfilePtr ContactManager::GetUserProfilesLocal(int64_t uId) {
  return contact_cache_.GetUserProfileWithUid(uId);
}

namespace {

// The first kDirectoryBatch ids of `open`, taken out of it.
std::vector<int64_t> TakeBatch(std::vector<int64_t>* open) {
  // The last batch may be smaller: 250 ids leave in batches of 100, 100 and 50. An empty `open`
  // gives an empty batch.
  const size_t count = std::min(ContactManager::kDirectoryBatch, open->size());
  std::vector<int64_t> batch(open->begin(), open->begin() + count);
  open->erase(open->begin(), open->begin() + count);
  return batch;
}

// The state one list lookup shares between its batches.
struct ListRun {
  // Stored profiles come first, then each batch in the order it was answered. The callbacks share
  // ownership of the run because they are called after the look-up itself has returned.
  std::list<ContactManager::UserProfilePtr> gathered;
  // Ids not sent yet. TakeBatch shortens it before the request goes out, so a success callback
  // finds here just what is left for the next round.
  std::vector<int64_t> open;
};

// A failed batch: what was gathered is the answer; only with nothing gathered is it a failure.
ContactManager::FailureCallback AnswerGathered(const std::shared_ptr<ListRun>& run,
                                               const ContactManager::ProfileListCallback& onSuccess,
                                               const ContactManager::FailureCallback& onFailure,
                                               const char* failure_log) {
  return [run, onSuccess, onFailure, failure_log](const ErrorResult& error) {
    // With 250 ids, when the first batch brings 100 profiles and the second fails with nothing
    // gathered of its own, the failure climbs to the first run's handler, which answers those 100
    // as a success. The third batch is not sent, so a caller must expect fewer profiles than ids.
    if (!run->gathered.empty()) {
      LOG(WARNING) << "Use cache only, mark cache as response. count=" << run->gathered.size();
      if (onSuccess)
        onSuccess(run->gathered);
    } else if (onFailure) {
      LOG(ERROR) << failure_log << base::WideToUTF8(error.reason());
      onFailure(error);
    }
  };
}

// The answer of a continuation: the earlier batches' profiles, then its own.
ContactManager::ProfileListCallback AppendRest(const std::shared_ptr<ListRun>& run,
                                               const ContactManager::ProfileListCallback& onSuccess) {
  return [run, onSuccess](const std::list<ContactManager::UserProfilePtr>& rest) {
    // Each level adds its own part on the way back. For 250 new ids the innermost run hands up 50,
    // the middle one makes them 150 and the outermost gives the caller 250, still in batch order.
    run->gathered.insert(run->gathered.end(), rest.begin(), rest.end());
    if (onSuccess)
      onSuccess(run->gathered);
  };
}

}  // namespace

void ContactManager::GetUserProfileLightByIdsInternalForUpdateCache(const std::vector<int64_t>& uIds,
                                                                    int64_t tenant_id) {
  if (uIds.empty())
    return;
  // Held by a shared pointer because the success callback needs the remaining ids after this call
  // has returned.
  auto open = std::make_shared<std::vector<int64_t>>(uIds);
  const std::vector<int64_t> batch = TakeBatch(open.get());
  BatchFetchGovUserLightByIdsImpl(
      batch, tenant_id,
      [this, open, tenant_id](const std::list<UserProfilePtr>& profiles) {
        // Merged before the next batch is asked for, so what arrived stays in the cache when a
        // later batch fails.
        contact_cache_.BulkMergeUserProfileLight(profiles, nullptr, nullptr);
        if (!open->empty())
          GetUserProfileLightByIdsInternalForUpdateCache(*open, tenant_id);
      },
      [](const ErrorResult& error) { LOG(ERROR) << "BatchFetchGovUserLightByIdsImpl :" << error.debugString(); });
}

void ContactManager::GetUserProfileByIdsInternal(const std::vector<int64_t>& uIds, int64_t tenant_id,
                                                 const ProfileListCallback& onSuccess, const FailureCallback& onFailure,
                                                 bool forceRemote) {
  auto run = std::make_shared<ListRun>();
  // Stays empty with forceRemote, which sends every id to the directory.
  std::set<int64_t> stored;
  if (!forceRemote) {
    run->gathered = contact_cache_.GetUserProfileWithUids(uIds);
    for (const UserProfilePtr& profile : run->gathered) {
      if (profile)
        stored.insert(profile->uid());
    }
  }
  // The order of uIds is kept, and so are repetitions: an id that is not stored and is listed
  // twice is sent twice.
  for (int64_t uid : uIds) {
    if (!stored.count(uid))
      run->open.push_back(uid);
  }
  // An empty uIds ends here too and counts as a success.
  if (run->open.empty()) {
    if (onSuccess)
      onSuccess(run->gathered);
    return;
  }
  const std::vector<int64_t> batch = TakeBatch(&run->open);
  // Serves this batch and also the continuation below, so a failure further down still sees the
  // profiles gathered here.
  auto onRpcFailure = AnswerGathered(run, onSuccess, onFailure, "RPC Failed, ");
  auto onRpcSuccess = [this, run, tenant_id, forceRemote, onSuccess,
                       onRpcFailure](const std::list<UserProfilePtr>& fetched) {
    // No merge into the cache is needed here: BatchFetchGovUserProfileByIdsImpl has stored these
    // profiles before calling back.
    run->gathered.insert(run->gathered.end(), fetched.begin(), fetched.end());
    if (run->open.empty()) {
      if (onSuccess)
        onSuccess(run->gathered);
      return;
    }
    // The continuation starts its own run and, without forceRemote, reads the cache again, so ids
    // stored meanwhile by another look-up are not requested. Its answer comes back through
    // AppendRest.
    GetUserProfileByIdsInternal(run->open, tenant_id, AppendRest(run, onSuccess), onRpcFailure, forceRemote);
  };
  BatchFetchGovUserProfileByIdsImpl(batch, tenant_id, onRpcSuccess, onRpcFailure);
}

void ContactManager::GetUserProfileLightByIdsInternal(const std::vector<int64_t>& uIds, int64_t tenant_id,
                                                      const ProfileListCallback& onSuccess,
                                                      const FailureCallback& onFailure, bool forceRemote) {
  auto run = std::make_shared<ListRun>();
  if (!forceRemote) {
    run->gathered = contact_cache_.GetUserProfileLightWithUids(uIds);
    LOG(INFO) << "GetUserProfileLightByIdsInternal " << run->gathered.size();
    // Compared by number, not id by id, so it relies on the cache giving one entry for each id it
    // holds and none for those it lacks.
    if (run->gathered.size() == uIds.size()) {
      if (onSuccess)
        onSuccess(run->gathered);
      // The caller has its answer already; the refresh only updates the cache for later look-ups
      // and calls none of the caller's callbacks.
      GetUserProfileLightByIdsInternalForUpdateCache(uIds, tenant_id);
      return;
    }
  }
  // Reached with forceRemote. Without it, an empty cache answer to an empty list has matched 0 to
  // 0 above and was reported as a success.
  if (uIds.empty()) {
    if (onFailure) {
      LOG(ERROR) << "GetUserProfileLightByIdsInternal uids empty";
      onFailure(Failure(std::string()));
    }
    return;
  }
  // Once one id is missing every id is fetched again: the stored entries may be stale too.
  run->open = uIds;
  const std::vector<int64_t> batch = TakeBatch(&run->open);
  auto onRpcFailure = AnswerGathered(run, onSuccess, onFailure, "BatchFetchGovUserLightByIdsImpl failed, ");
  auto onRpcSuccess = [this, run, tenant_id, forceRemote, onSuccess,
                       onRpcFailure](const std::list<UserProfilePtr>& fetched) {
    // The light fetch stores nothing itself, so without this merge the next look-up would go to
    // the directory again.
    contact_cache_.BulkMergeUserProfileLight(fetched, nullptr, nullptr);
    run->gathered.insert(run->gathered.end(), fetched.begin(), fetched.end());
    if (run->open.empty()) {
      if (onSuccess)
        onSuccess(run->gathered);
      return;
    }
    // Without forceRemote the rest gets its own cache check. Of 150 ids with only the first one
    // missing, the first 100 are fetched, then the other 50 are answered from the cache and
    // refreshed in the background.
    GetUserProfileLightByIdsInternal(run->open, tenant_id, AppendRest(run, onSuccess), onRpcFailure, forceRemote);
  };
  BatchFetchGovUserLightByIdsImpl(batch, tenant_id, onRpcSuccess, onRpcFailure);
}

void ContactManager::CompleteProfile(const UserProfilePtr& profile, int64_t tenant_id,
                                     const ProfileCallback& onSuccess) {
  {
    // Testing and inserting under one lock lets a single look-up per user ask for the number when
    // two run at the same time.
    std::lock_guard<std::mutex> lock(lock_);
    // A number the directory lacks stays empty rather than becoming a made-up one; it is asked for once.
    if (!profile->mobile().empty() || !mobile_asked_.insert(profile->uid()).second) {
      if (onSuccess)
        onSuccess(profile);
      return;
    }
  }
  // The properties are found by employee code, not by uid; the code is read from the profile's
  // extension.
  FetchUserPropertyByEmployCode(
      GetEmployeeCode(profile), tenant_id,
      [this, profile, onSuccess](std::vector<EmployeeAccountProperty>& properties) {
        std::string phone;
        std::string short_number;
        // A property that is absent leaves its text empty, and of a repeated one the last value
        // counts.
        for (const EmployeeAccountProperty& property : properties) {
          if (property.propertyCode == "govEmpCellPhoneNo")
            phone = base::WideToUTF8(property.value);
          else if (property.propertyCode == "govEmpCellPhoneShortNo")
            short_number = base::WideToUTF8(property.value);
        }
        // The cached profile is shared with earlier callers: the numbers go into a copy that replaces it.
        auto completed = std::make_shared<UserProfile>(*profile);
        completed->set_mobile(phone);
        // A missing short number leaves the one in the extension as it was.
        if (completed->extend() && !short_number.empty())
          completed->extend()->set_short_number(short_number);
        // Stored before the answer, so the next look-up finds the number in the cache and skips
        // this step.
        contact_cache_.MergeUserProfile(completed, nullptr, nullptr);
        if (onSuccess)
          onSuccess(completed);
      },
      [profile, onSuccess](const ErrorResult& error) {
        // Lacking the number is no failure of the look-up: the caller still gets the profile. The
        // user stays in mobile_asked_, so the request is not repeated until ClearCache.
        LOG(ERROR) << "FetchUserPropertyByEmployCode failed, " << base::WideToUTF8(error.reason());
        if (onSuccess)
          onSuccess(profile);
      });
}

void ContactManager::GetUserProfileByIdInternal(int64_t uId, int64_t tenant_id, const ProfileCallback& onSuccess,
                                                const FailureCallback& onFailure, bool forceRemote) {
  if (!forceRemote) {
    if (UserProfilePtr stored = contact_cache_.GetUserProfileWithUid(uId)) {
      CompleteProfile(stored, tenant_id, onSuccess);
      return;
    }
  }
  // The list look-up brings batching, storing and failure handling along; without forceRemote it
  // also reads the cache once more.
  GetUserProfileByIdsInternal(
      {uId}, tenant_id,
      [this, uId, tenant_id, onSuccess, onFailure](const std::list<UserProfilePtr>& profiles) {
        // The directory can answer successfully without a record of this user. That becomes a
        // failure here, because a caller of a single look-up expects a profile.
        if (!profiles.empty()) {
          CompleteProfile(profiles.front(), tenant_id, onSuccess);
          return;
        }
        LOG(ERROR) << "GetUserProfileByIdsInternal Failed: uid " << uId << ", tenant_id " << tenant_id;
        if (onFailure)
          onFailure(Failure(std::string()));
      },
      onFailure, forceRemote);
}

void ContactManager::GetUserProfileById(const int64_t& uid, const ProfileCallback& onSuccess,
                                        const FailureCallback& onFailure) {
  // When the call is posted, this same method runs again on the file-background thread with the
  // same arguments and goes past this line. The tenant is therefore read there, not on the
  // caller's thread.
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &ContactManager::GetUserProfileById, &ContactManager::Instance(), uid,
                            onSuccess, onFailure))
    return;
  GetUserProfileByIdInternal(uid, CurrentUser::GetTenantId(), onSuccess, onFailure, false);
}

void ContactManager::GetUserProfileByIds(const std::vector<int64_t>& uIds, const ProfileListCallback& onSuccess,
                                         const FailureCallback& onFailure) {
  // sign_outs_ is read here, on the caller's thread, before the hop. Read after it, the count
  // would already include a sign-out that came in between.
  LookUpProfiles(sign_outs_, false, uIds, onSuccess, onFailure);
}

void ContactManager::GetUserProfileLightByIds(const std::vector<int64_t>& uIds, const ProfileListCallback& onSuccess,
                                              const FailureCallback& onFailure) {
  LookUpProfiles(sign_outs_, true, uIds, onSuccess, onFailure);
}

void ContactManager::LookUpProfiles(uint64_t asked_before, bool light, const std::vector<int64_t>& uIds,
                                    const ProfileListCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &ContactManager::LookUpProfiles, &ContactManager::Instance(),
                            asked_before, light, uIds, onSuccess, onFailure))
    return;
  // A look-up asked for at count 3 and run after a sign-out finds 4 and stops. The count only
  // grows, so this holds even when the next user has signed in by then.
  if (asked_before != sign_outs_) {
    LOG(INFO) << "a profile look-up asked for before the sign-out: " << uIds.size() << " ids not looked up";
    if (onFailure)
      onFailure(SignedOut());
    return;
  }
  if (light)
    GetUserProfileLightByIdsInternal(uIds, CurrentUser::GetTenantId(), onSuccess, onFailure, false);
  else
    GetUserProfileByIdsInternal(uIds, CurrentUser::GetTenantId(), onSuccess, onFailure, false);
}

void ContactManager::GetNickByUids(const std::vector<int64_t>& uids, const RemarksCallback& onSuccess,
                                   const FailureCallback& onFailure) {
  GetUserProfileByIds(
      uids,
      [onSuccess](const std::list<UserProfilePtr>& profiles) {
        // If the answer holds a user twice, the later profile gives the name. Users without a
        // profile have no entry, so an empty map can be a success.
        std::map<int64_t, std::string> names;
        for (const UserProfilePtr& profile : profiles) {
          if (profile)
            names[profile->uid()] = profile->nick();
        }
        if (onSuccess)
          onSuccess(names);
      },
      onFailure);
}

void ContactManager::GetRemarkByUids(const std::vector<int64_t>& uids, const RemarksCallback& onSuccess,
                                     const FailureCallback& onFailure) {
  GetNickByUids(uids, onSuccess, onFailure);
}

void ContactManager::GetUserProfileById2(int64_t uId, int64_t tenant_id, bool forceRemote,
                                         const ProfileCallback& onSuccess, const FailureCallback& onFailure) {
  if (!forceRemote) {
    if (UserProfilePtr stored = contact_cache_.GetUserProfileWithUid(uId)) {
      if (onSuccess)
        onSuccess(stored);
      return;
    }
  }
  // The tenant goes out as given, so a 0 is not replaced by the signed-in user's tenant.
  FetchUserProfileById(uId, static_cast<uint64_t>(tenant_id), onSuccess, onFailure);
}

void ContactManager::GetUserProfileById2(int64_t uId, int64_t /*tenant_id*/, const ProfileCallback& onFromeCache,
                                         const ProfileCallback& onUpdate, const FailureCallback& onFailure) {
  // Becomes true only when a profile was really handed out: a caller without onFromeCache still
  // hears of a failure, whatever the cache holds.
  bool has_cache = false;
  if (onFromeCache) {
    if (UserProfilePtr stored = contact_cache_.GetUserProfileWithUid(uId)) {
      onFromeCache(stored);
      has_cache = true;
    }
  }
  // onFromeCache has run on the caller's thread by now; the callbacks below may run on another
  // one.
  GetUserProfileById(
      uId,
      [this, onUpdate](const UserProfilePtr& profile) {
        contact_cache_.MergeUserProfile(profile, nullptr, nullptr);
        if (onUpdate)
          onUpdate(profile);
      },
      [has_cache, onFailure](const ErrorResult& error) {
        if (has_cache || !onFailure)
          return;
        LOG(ERROR) << "GetUserProfileById failed and has no cache";
        onFailure(error);
      });
}

}  // namespace biz
