/*
 * Answers profile lookups from two maps keyed by uid and passes changes on to the profile
 * database. One mutex guards both maps. Changes hold it only while they touch memory and release
 * it before calling the database, whereas lookups of a single id keep it over their read. Lookups
 * of several ids bypass the maps. Callers' callbacks are wrapped on the way to the database, so
 * that empty ones are skipped and storage errors arrive as ErrorResult.
 */
#include "biz/contact/contact_cache.h"

#include <utility>

#include "base/logging.h"
#include "biz/db/contact_db_manager.h"
#include "biz/db/content_values.h"
#include "biz/db/db_error_result.h"
#include "biz/db/user_profile_db.h"

namespace biz {

namespace {

// Built as the storage layer's refusals are: the code is stored negated (306 gives -306).
ErrorResult Refusal(int32_t code, const std::string& reason) {
  return ErrorResult(code, reason);
}

// The lambda holds its own copy of the callback, because the database may call it after the
// caller's reference is gone. The test inside is needed since calling an empty std::function
// throws.
UserProfileDB::SuccessCallback Succeeded(const ContactCache::SuccessCallback& onSuccess) {
  return [onSuccess] {
    if (onSuccess)
      onSuccess();
  };
}

// The log flag adds an error line before the callback runs; MergeUserProfile is the one caller
// that passes false. The test for an empty callback comes first, so an error nobody listens for is
// not logged either.
UserProfileDB::FailureCallback Failed(const ContactCache::FailureCallback& onFailure, bool log) {
  return [onFailure, log](const DBErrorResult& error) {
    if (!onFailure)
      return;
    if (log)
      LOG(ERROR) << "GetDBInstance Failed, " << error.reason();
    onFailure(ContactCache::ConvertError(error));
  };
}

}  // namespace

// The caches are separate objects with a capacity each, so filling one with light profiles never
// pushes out full ones.
ContactCache::ContactCache() : lru_cache_(kCapacity, nullptr), lru_cache_light_(kCapacity, nullptr) {}

ContactCache::~ContactCache() = default;

// Asked for anew on each operation and may be null, so callers test it. The shared pointer they
// hold keeps the database object alive until their call returns.
std::shared_ptr<UserProfileDB> ContactCache::GetDBInstance() {
  return ContactDBManager::Instance()->user_profile_db();
}

// static
ErrorResult ContactCache::ConvertError(const DBErrorResult& error) {
  ErrorResult result;
  // A database code of 5 is passed on as -5, the same sign that Refusal gives its codes.
  result.setResult(-error.code(), error.reason());
  return result;
}

// Adds to the caches without clearing them first; a stored profile replaces a cached one with the
// same uid.
bool ContactCache::Init() {
  auto db = GetDBInstance();
  if (!db)
    return true;
  std::list<UserProfilePtr> full;
  std::list<UserProfilePtr> light;
  DBErrorResult error;
  // The listing runs before the lock is taken, so other threads can use the caches meanwhile, and
  // a failed listing returns with both caches as they were. Only a status of 1 counts as success.
  if (db->ListUser(full, light, error) != 1) {
    LOG(ERROR) << "ContactCache Init : " << error.Description();
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(cache_mutex_);
  for (const UserProfilePtr& profile : full) {
    if (profile)
      lru_cache_.set(profile->uid(), profile);
  }
  for (const UserProfilePtr& profile : light) {
    if (profile)
      lru_cache_light_.set(profile->uid(), profile);
  }
  return true;
}

// Leaves the database alone, so a later lookup by one id can bring a stored profile back.
void ContactCache::Clear() {
  std::lock_guard<std::recursive_mutex> lock(cache_mutex_);
  lru_cache_.clear();
  lru_cache_light_.clear();
}

void ContactCache::ClearAll() {
  std::lock_guard<std::recursive_mutex> lock(cache_mutex_);
  lru_cache_.clear();
}

UserProfilePtr ContactCache::GetUserProfileWithUid(UserId uid) {
  // Held over the database read, so that concurrent misses of one id read it once each, in turn.
  std::lock_guard<std::recursive_mutex> lock(cache_mutex_);
  // A null entry counts as a miss.
  if (UserProfilePtr cached = lru_cache_.get(uid))
    return cached;
  auto db = GetDBInstance();
  UserProfilePtr stored;
  DBErrorResult error;
  // Only a row that was really found is remembered. An id without a row is not noted as absent, so
  // each further lookup of it reads the table again.
  if (db && db->QueryUser(uid, stored, error) == 1 && stored)
    lru_cache_.set(uid, stored);
  return stored;
}

// Works like the full lookup but on its own cache and table: a uid held only in the full cache is
// still a miss here.
UserProfilePtr ContactCache::GetUserProfileLightWithUid(UserId uid) {
  std::lock_guard<std::recursive_mutex> lock(cache_mutex_);
  if (UserProfilePtr cached = lru_cache_light_.get(uid))
    return cached;
  auto db = GetDBInstance();
  UserProfilePtr stored;
  DBErrorResult error;
  if (db && db->QueryUserLight(uid, stored, error) == 1 && stored)
    lru_cache_light_.set(uid, stored);
  return stored;
}

// Neither reads nor fills the cache, which is why no lock is taken. Profiles known only through
// RememberUserProfiles are therefore not in the result. An empty id list returns without a query.
std::list<UserProfilePtr> ContactCache::GetUserProfileWithUids(const std::vector<UserId>& uids) {
  std::list<UserProfilePtr> profiles;
  auto db = GetDBInstance();
  DBErrorResult error;
  if (!uids.empty() && db)
    db->QueryUser(uids, profiles, error);
  return profiles;
}

std::list<UserProfilePtr> ContactCache::GetUserProfileLightWithUids(const std::vector<UserId>& uids) {
  std::list<UserProfilePtr> profiles;
  auto db = GetDBInstance();
  DBErrorResult error;
  if (!uids.empty() && db)
    db->QueryUserLight(uids, profiles, error);
  return profiles;
}

UserProfilePtr ContactCache::GetUserProfileWithEmail(const std::string& email) {
  return nullptr;
}

UserProfilePtr ContactCache::GetUserProfileWithMobile(const std::string& mobile) {
  return nullptr;
}

// A null profile is refused before the lock, since its uid is needed as the cache key.
bool ContactCache::MergeUserProfile(const UserProfilePtr& profile, const SuccessCallback& onSuccess,
                                    const FailureCallback& onFailure) {
  if (!profile) {
    const ErrorResult result = Refusal(306, "user_profile is empty!");
    LOG(ERROR) << "MergeUserProfile " << result.debugString();
    if (onFailure)
      onFailure(result);
    return false;
  }
  {
    // The enclosing block ends the lock before the database call, so lookups on other threads do
    // not wait for the write.
    std::lock_guard<std::recursive_mutex> lock(cache_mutex_);
    lru_cache_.set(profile->uid(), profile);
  }
  auto db = GetDBInstance();
  // The profile is already in memory at this point and stays there. False here comes without a
  // call to onFailure, unlike the refusal above.
  if (!db) {
    LOG(ERROR) << "MergeUserProfile GetDBInstance " << Refusal(307, "db empty!").debugString();
    return false;
  }
  db->MergeUser(profile, Succeeded(onSuccess), Failed(onFailure, false));
  return true;
}

// These profiles have no stored copy from this call, so once evicted or cleared they cannot be
// read back from the table.
void ContactCache::RememberUserProfiles(const std::vector<UserProfilePtr>& profiles) {
  std::lock_guard<std::recursive_mutex> lock(cache_mutex_);
  for (const UserProfilePtr& profile : profiles) {
    if (profile)
      lru_cache_.set(profile->uid(), profile);
  }
}

bool ContactCache::BulkMergeUserProfile(const std::list<UserProfilePtr>& profiles, const SuccessCallback& onSuccess,
                                        const FailureCallback& onFailure) {
  return BulkMerge(profiles, false, onSuccess, onFailure);
}

bool ContactCache::BulkMergeUserProfileLight(const std::list<UserProfilePtr>& profiles,
                                             const SuccessCallback& onSuccess, const FailureCallback& onFailure) {
  return BulkMerge(profiles, true, onSuccess, onFailure);
}

// Shared body of both bulk merges. The light flag selects the cache here and the table further
// down; the two choices must agree, or light profiles would be served as full ones.
bool ContactCache::BulkMerge(const std::list<UserProfilePtr>& profiles, bool light, const SuccessCallback& onSuccess,
                             const FailureCallback& onFailure) {
  const char* const name = light ? "BulkMergeUserProfileLight " : "BulkMergeUserProfile ";
  if (profiles.empty()) {
    const ErrorResult result = Refusal(306, "user_profile_list is empty!");
    LOG(ERROR) << name << result.debugString();
    if (onFailure)
      onFailure(result);
    return false;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(cache_mutex_);
    VXLRUCache<int64_t, UserProfilePtr>& cache = light ? lru_cache_light_ : lru_cache_;
    for (const UserProfilePtr& profile : profiles) {
      // Null elements are skipped because they have no uid to be stored under.
      if (profile)
        cache.set(profile->uid(), profile);
    }
  }
  auto db = GetDBInstance();
  if (!db) {
    LOG(ERROR) << (light ? "" : name) << Refusal(307, "db empty!").debugString();
    return false;
  }
  if (light)
    db->BulkMergeUserLight(profiles, Succeeded(onSuccess), Failed(onFailure, true));
  else
    db->BulkMergeUser(profiles, Succeeded(onSuccess), Failed(onFailure, true));
  return true;
}

void ContactCache::RemoveUserProfileWithUid(UserId uid, const SuccessCallback& onSuccess,
                                            const FailureCallback& onFailure) {
  {
    std::lock_guard<std::recursive_mutex> lock(cache_mutex_);
    lru_cache_.remove(uid);
  }
  // Without a database only the memory entry goes, and neither callback runs.
  if (auto db = GetDBInstance())
    db->DeleteUser(uid, Succeeded(onSuccess), Failed(onFailure, true));
}

// The caches are keyed by uid, so an email cannot address an entry in them; only the database
// delete is started.
void ContactCache::RemoveUserProfileWithEmail(const std::string& email, const SuccessCallback& onSuccess,
                                              const FailureCallback& onFailure) {
  if (email.empty()) {
    LOG(ERROR) << "RemoveUserProfileWithEmail " << Refusal(306, "email is empty!").debugString();
    return;
  }
  if (auto db = GetDBInstance())
    db->DeleteUser(email, Succeeded(onSuccess), Failed(onFailure, true));
}

void ContactCache::UpdateUserNick(UserId uid, const std::string& nick, const SuccessCallback& onSuccess,
                                  const FailureCallback& onFailure) {
  // Only negative ids are refused; 0 goes on to the cache and the table.
  if (uid < 0) {
    const ErrorResult result = Refusal(306, "uid is empty");
    LOG(ERROR) << "UpdateUserNick " << result.debugString();
    if (onFailure)
      onFailure(result);
    return;
  }
  {
    // Other code reads profiles without this lock: the cached object is replaced, not changed.
    std::lock_guard<std::recursive_mutex> lock(cache_mutex_);
    // When the profile is not cached, nothing is loaded just to rename it: the column update below
    // is enough, and a later lookup reads the row.
    if (UserProfilePtr cached = lru_cache_.get(uid)) {
      auto renamed = std::make_shared<UserProfile>(*cached);
      renamed->set_nick(nick);
      lru_cache_.set(uid, renamed);
    }
  }
  auto db = GetDBInstance();
  if (!db)
    return;
  // Carries the nick column alone, so the update does not need the full profile.
  ContentValues columns;
  columns.setAsString("nick", nick);
  db->UpdateUser(uid, columns, Succeeded(onSuccess), Failed(onFailure, true));
}

}  // namespace biz
