// What the group operations of the conversation facade share: the user entries of a group request, made from
// the profiles the contact manager has of the users named by id.
#ifndef BIZ_IM_IM_GROUP_REQUEST_H_
#define BIZ_IM_IM_GROUP_REQUEST_H_

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "biz/biz_others/error_result.h"
#include "davidi/ovx_types.h"

namespace biz {

class UserProfile;

using GroupProfiles = std::list<std::shared_ptr<UserProfile>>;

// Which of a profile's names the engine shows for the user in the group's notices.
enum class GroupNickSource { kRealName, kNick };

std::vector<ostrel::yorb::OVXGroupUserInfo> GroupUserEntries(const GroupProfiles& profiles, GroupNickSource source);

// How a lookup of the users' profiles ends short of the engine call.
struct GroupLookupFailure {
  std::string lookup_tag;  // logged before the contact manager's rendering when the lookup fails
  std::string empty_line;  // logged when the contact manager knows none of the users
  ErrorResult empty_result;
};

// Looks up the light profiles of `uids`. A failed lookup reaches `onLookupFailure` with the contact manager's
// result, an answer without profiles reaches `onEmpty` with `failure.empty_result`; otherwise `use` gets the
// profiles. Everything runs on the thread of the contact manager's answer.
void WithGroupProfiles(const std::vector<int64_t>& uids, const GroupLookupFailure& failure,
                       const std::function<void(const ErrorResult&)>& onLookupFailure,
                       const std::function<void(const ErrorResult&)>& onEmpty,
                       const std::function<void(const GroupProfiles&)>& use);

// A result with exactly this code (not negated, unlike the constructor's).
ErrorResult GroupFailure(int code, const std::string& reason);

}  // namespace biz

#endif  // BIZ_IM_IM_GROUP_REQUEST_H_
