// A group's title and icon, its members and administrators, dissolving it and handing it to a new owner.
#include <algorithm>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_conversation_result.h"
#include "biz/im/im_group_request.h"
#include "biz/im/im_user_id.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXError;
using ostrel::yorb::OVXGroupMember;

namespace {

// Every member the engine keeps on this device; the page is cut here, after ordering by role.
constexpr int32_t kAllLocalMembers = 131071;

// Owner, administrators, ordinary members, then members of no known role; an unlisted role sorts with the
// owner.
int RoleRank(ostrel::yorb::OVXGroupMemberRole role) {
  // There is no default case, so a compiler that checks switches over enums can point out a role
  // added later. Values outside the list fall through to the final return.
  switch (role) {
    case ostrel::yorb::GROUP_MEMBER_ROLE_OWNER:
      return 0;
    case ostrel::yorb::GROUP_MEMBER_ROLE_ADMIN:
      return 1;
    case ostrel::yorb::GROUP_MEMBER_ROLE_NORMAL:
      return 2;
    case ostrel::yorb::GROUP_MEMBER_ROLE_UNKNOW:
      return 3;
  }
  return 0;
}

// Takes the list by value because it sorts its own copy. The sort is stable, so members of equal
// rank keep the engine's order and pages cut from the same list by separate calls neither overlap
// nor leave gaps. With A normal, B owner, C admin and D normal, the order becomes B, C, A, D, and
// offset 1 with size 2 yields C and A.
std::vector<OVXGroupMember> SortedPage(std::vector<OVXGroupMember> members, int64_t offset, int64_t size) {
  std::stable_sort(members.begin(), members.end(), [](const OVXGroupMember& a, const OVXGroupMember& b) {
    return RoleRank(a.role) < RoleRank(b.role);
  });
  std::vector<OVXGroupMember> page;
  // Widened, so that no offset and size add up beyond the range of int64_t.
  const __int128 end = static_cast<__int128>(offset) + size;
  // A negative offset starts at the first member but still shortens the page: offset -1 with size
  // 3 ends at 2 and gives two members, not three. An offset past the last member, or a size of 0
  // or less, gives an empty page.
  for (int64_t j = std::max<int64_t>(offset, 0); j < static_cast<int64_t>(members.size()) && j < end; ++j) {
    page.push_back(members[j]);
  }
  return page;
}

// Turns an engine error into an ErrorResult and logs it even when nobody listens. The reposted
// flag picks the thread: true posts onFailure to the file thread, false calls it at once on the
// engine's thread.
ostrel::yorb::OVXFailureCallback RenderedFailure(const std::string& tag, const IMFailureCallback& onFailure,
                                                 bool reposted) {
  return [tag, onFailure, reposted](const OVXError& error) {
    ErrorResult result(error);
    LOG(ERROR) << tag << result.debugString();
    if (!onFailure)
      return;
    if (!reposted)
      return onFailure(result);
    CefPostTask(TID_FILE_BACKGROUND, [onFailure, result] { onFailure(result); });
  };
}

}  // namespace

// The engine's success carries no data, so onSuccess gets back the cid and title that were sent.
void IMConversation::UpdateTitle(const std::string& title, const std::string& cId, const GroupTextCallback& onSuccess,
                                 const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateTitle, &IMConversation::Instance(), title, cId,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  // Both services have to be present, although the title goes through the group service alone.
  if (!conv_service() || !service)
    return AnswerServiceMissing(onFailure);
  ostrel::yorb::OVXGroupUpdateTitle param{CurrentUser::GetNick(), cId, title};
  service->UpdateDefaultTitle(
      param,
      [cId, title, onSuccess] {
        if (onSuccess)
          onSuccess(cId, title);
      },
      DirectFailure("UpdateTitle ", onFailure));
}

// An empty icon means a reset: the default is looked up and the method calls itself with it, so
// both cases end in the same engine call.
void IMConversation::UpdateIcon(const std::string& icon, const std::string& cId, const GroupTextCallback& onSuccess,
                                const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateIcon, &IMConversation::Instance(), icon, cId,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!conv_service() || !service)
    return AnswerServiceMissing(onFailure);
  if (icon.empty()) {
    // Back to the icon the group was created with, which the engine keeps in the group's extension.
    GetConversation(
        cId,
        [cId, onSuccess, onFailure](const OVXConversation& conv) {
          auto it = conv.extension.find("groupDefaultIcon");
          // An empty default has to stop here. Passed on, it would land in the reset branch again
          // and fetch the conversation over and over.
          if (it == conv.extension.end() || it->second.empty()) {
            if (onFailure)
              onFailure(GroupFailure(-1, "no default conversation icon"));
            return;
          }
          // The second run starts from the top, so it moves to the file thread by itself if this
          // callback runs elsewhere, and it checks the services again.
          IMConversation::Instance().UpdateIcon(it->second, cId, onSuccess, onFailure);
        },
        onFailure);
    return;
  }
  ostrel::yorb::OVXGroupUpdateIcon param{CurrentUser::GetNick(), cId, icon};
  service->UpdateIcon(
      param,
      [cId, icon, onSuccess] {
        // After a reset this reports the default icon that was actually set, not the empty string
        // the caller passed.
        if (onSuccess)
          onSuccess(cId, icon);
      },
      DirectFailure("UpdateIcon ", onFailure));
}

// Works in three steps: the uids are resolved to profiles, the profiles become the entries the
// engine needs, and the members the engine reports as added are matched back to those profiles for
// the caller.
void IMConversation::AddMembers(const std::string& cid, const std::vector<int64_t>& members,
                                const AddMembersCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::AddMembers, &IMConversation::Instance(), cid, members,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  GroupLookupFailure failure{"[pvxv_im_conversation] GetUserProfileByIds ",
                             "[pvxv_im_conversation] GetUserProfileByIds user_list.size() == 0", ErrorResult()};
  // The first failure handler posts to the file thread, while the second is the caller's callback
  // as it stands. RemoveMembers passes the plain callback for both.
  WithGroupProfiles(
      members, failure,
      [onFailure](const ErrorResult& error) {
        if (!onFailure)
          return;
        CefPostTask(TID_FILE_BACKGROUND, [onFailure, error] { onFailure(error); });
      },
      onFailure,
      [service, cid, onSuccess, onFailure](const GroupProfiles& profiles) {
        ostrel::yorb::OVXGroupJoin join{CurrentUser::GetNick(), cid,
                                        GroupUserEntries(profiles, GroupNickSource::kRealName)};
        // Kept for the answer, which names members by id only. A uid that occurs twice among the
        // profiles keeps the last one.
        std::map<int64_t, std::shared_ptr<UserProfile>> by_uid;
        for (const std::shared_ptr<UserProfile>& profile : profiles)
          by_uid[profile->uid()] = profile;
        service->AddMembers(
            join,
            [by_uid, onSuccess](const std::vector<OVXGroupMember>& added) {
              if (!onSuccess)
                return;
              // The map is copied into the task, but its shared pointers still refer to the same
              // profiles, so no second lookup is needed.
              CefPostTask(TID_FILE_BACKGROUND, [added, by_uid, onSuccess] {
                std::list<std::shared_ptr<UserProfile>> added_profiles;
                // Members whose id is not a number, or for whom no profile was looked up, are left
                // out of the profile list but stay in added. If 7 and 9 were asked for and the
                // engine reports 7 and 12, added holds two members and the profiles only that of
                // 7, so the two lists must not be paired by position.
                for (const OVXGroupMember& member : added) {
                  int64_t uid = 0;
                  if (!base::StringToInt64(member.uid.uid, &uid))
                    continue;
                  auto it = by_uid.find(uid);
                  if (it != by_uid.end())
                    added_profiles.push_back(it->second);
                }
                onSuccess(added, added_profiles);
              });
            },
            RenderedFailure("[pvxv_im_conversation] AddMembers ", onFailure, true));
      });
}

// Resolves profiles as AddMembers does, because the engine's kick request also takes entries with
// names. Success carries no list of who was removed.
void IMConversation::RemoveMembers(const std::string& cId, const std::vector<int64_t>& members,
                                   const DoneCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::RemoveMembers, &IMConversation::Instance(), cId,
                            members, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  // In contrast to AddMembers, which supplies a default ErrorResult here, this supplies code 3
  // with its own text.
  GroupLookupFailure failure{"[pvxv_im_conversation] GetUserProfileByIds ", "GetUserProfileByIds user_list.size() == 0",
                             GroupFailure(3, "GetUserProfileByIds user_list empty")};
  WithGroupProfiles(
      members, failure, onFailure, onFailure, [service, cId, onSuccess, onFailure](const GroupProfiles& profiles) {
        ostrel::yorb::OVXGroupKick kick{CurrentUser::GetNick(), cId,
                                        GroupUserEntries(profiles, GroupNickSource::kRealName)};
        service->RemoveMembers(kick, DirectSuccess<>(onSuccess), DirectFailure("RemoveMembers ", onFailure));
      });
}

// Whatever the offset, the page is cut from the full local list, since ordering by role needs
// every member: a page taken by the engine first could miss an owner who stands late in its order.
void IMConversation::ListMembers(const std::string& cid, int64_t offset, int64_t size, const MembersCallback& onSuccess,
                                 const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::ListMembers, &IMConversation::Instance(), cid, offset,
                            size, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  // Failures are delivered directly on the engine's thread, while a page is sorted and delivered
  // on the file thread.
  ostrel::yorb::OVXFailureCallback failed = RenderedFailure("[pvxv_im_conversation] ListMembers ", onFailure, false);
  ostrel::yorb::OVXMembersCallback page = [offset, size, onSuccess](const std::vector<OVXGroupMember>& members) {
    if (!onSuccess)
      return;
    CefPostTask(TID_FILE_BACKGROUND,
                [members, offset, size, onSuccess] { onSuccess(SortedPage(members, offset, size)); });
  };
  // Any offset other than 0, negative ones included, reads just what the device already holds. A
  // caller paging through a group should therefore begin at offset 0, which brings in the complete
  // list first.
  if (offset != 0) {
    service->ListLocalMembers(cid, 0, kAllLocalMembers, page, failed);
    return;
  }
  // The first page waits until the device holds the group's complete list, then reads it like any page.
  service->ListAllMembers(
      cid, nullptr,
      [service, cid, page, failed](const std::vector<OVXGroupMember>&) {
        service->ListLocalMembers(cid, 0, kAllLocalMembers, page, failed);
      },
      failed);
}

// Hands over the engine's answer whole, with neither the role ordering nor the paging of
// ListMembers.
void IMConversation::ListAdmins(const std::string& cid, const MembersCallback& onSuccess,
                                const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::ListAdmins, &IMConversation::Instance(), cid,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->ListAllAdmins(cid, DirectSuccess<std::vector<OVXGroupMember>>(onSuccess),
                         RenderedFailure("[pvxv_im_conversation] ListMembers ", onFailure, false));
}

// Only asks the engine. No conversation list is updated here, in contrast to creation, where
// OnCreated does so before the caller is told.
void IMConversation::DisbandGroup(const std::string& cId, const DoneCallback& onSuccess,
                                  const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::DisbandGroup, &IMConversation::Instance(), cId,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->Dismiss(cId, DirectSuccess<>(onSuccess), DirectFailure(" DisbandGroup ", onFailure));
}

// The engine wants the new owner's nick along with the id, so the profile is fetched first. That
// same nick is what onSuccess receives.
void IMConversation::TransferGroupOwnerWithUid(const std::string& cid, int64_t uid, const NickCallback& onSuccess,
                                               const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::TransferGroupOwnerWithUid,
                            &IMConversation::Instance(), cid, uid, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  ContactManager::Instance().GetUserProfileById(
      uid,
      [service, cid, onSuccess, onFailure](const ContactManager::UserProfilePtr& profile) {
        // The lookup can succeed and still bring a null profile. That counts as a failure,
        // reported with a default ErrorResult, and it must be caught before the profile is read
        // below.
        if (!profile) {
          LOG(ERROR) << "[pvxv_im_conversation] GetUserProfile user == nullptr";
          if (onFailure)
            onFailure(ErrorResult());
          return;
        }
        ostrel::yorb::OVXGroupSetOwner param{
            CurrentUser::GetNick(), cid, ostrel::yorb::OVXGroupUserInfo{UidToAuid(profile->uid()), profile->nick()}};
        // Copied out so that the callback holds just the string and not the profile. It is the
        // nick as it was at lookup time.
        std::string nick = profile->nick();
        service->SetOwner(
            param,
            [nick, onSuccess] {
              if (onSuccess)
                onSuccess(nick);
            },
            DirectFailure("SetOwner ", onFailure));
      },
      [onFailure](const ErrorResult& error) {
        // Logged before the callback is tested, so a failed lookup leaves a trace even when the
        // caller passed no onFailure.
        LOG(ERROR) << "[pvxv_im_conversation] GetUserProfile " << error.debugString();
        if (onFailure)
          onFailure(error);
      });
}

}  // namespace biz
