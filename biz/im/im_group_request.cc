/*
 * Turns user ids into the profiles and user entries that a group request needs. WithGroupProfiles
 * asks the contact manager, whose answer leads to one of three endings: lookup failed, nobody
 * found, or use, where the caller can build entries with GroupUserEntries.
 */
#include "biz/im/im_group_request.h"

#include "base/logging.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/im/im_user_id.h"

namespace biz {

std::vector<ostrel::yorb::OVXGroupUserInfo> GroupUserEntries(const GroupProfiles& profiles, GroupNickSource source) {
  std::vector<ostrel::yorb::OVXGroupUserInfo> entries;
  for (const std::shared_ptr<UserProfile>& profile : profiles) {
    // Null profiles are skipped, so there may be fewer entries than profiles, and positions need
    // not match.
    if (!profile)
      continue;
    entries.push_back(ostrel::yorb::OVXGroupUserInfo{
        UidToAuid(profile->uid()), source == GroupNickSource::kNick ? profile->nick() : profile->real_name()});
  }
  return entries;
}

void WithGroupProfiles(const std::vector<int64_t>& uids, const GroupLookupFailure& failure,
                       const std::function<void(const ErrorResult&)>& onLookupFailure,
                       const std::function<void(const ErrorResult&)>& onEmpty,
                       const std::function<void(const GroupProfiles&)>& use) {
  ContactManager::Instance().GetUserProfileLightByIds(
      uids,
      [failure, onEmpty, use](const GroupProfiles& profiles) {
        if (profiles.empty()) {
          LOG(ERROR) << failure.empty_line;
          if (onEmpty)
            onEmpty(failure.empty_result);
          return;
        }
        // use is called without a test, so it must not be empty. A list of nothing but null
        // pointers also gets here, and GroupUserEntries then returns no entries.
        use(profiles);
      },
      [failure, onLookupFailure](const ErrorResult& error) {
        LOG(ERROR) << failure.lookup_tag << error.debugString();
        if (onLookupFailure)
          onLookupFailure(error);
      });
}

// Goes through setResult because the constructor would negate: code 7 stays 7 here, where
// ErrorResult(7, reason) gives -7.
ErrorResult GroupFailure(int code, const std::string& reason) {
  ErrorResult result;
  result.setResult(code, reason);
  return result;
}

}  // namespace biz
