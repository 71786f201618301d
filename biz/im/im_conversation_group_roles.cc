// Group administrators, the three group permissions, the group-wide silence and the silence lists.
#include "biz/biz_others/error_result.h"
#include "biz/contact/current_user.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_conversation_result.h"
#include "biz/im/im_group_request.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXError;

namespace {

// The permission operations write no log line of their own.
ostrel::yorb::OVXFailureCallback QuietFailure(const IMFailureCallback& onFailure) {
  // The callback is captured by value, since the engine may answer after the operation that built
  // this wrapper has returned.
  return [onFailure](const OVXError& error) {
    // Calling an empty std::function throws std::bad_function_call, so a caller that passed no
    // failure callback must be skipped here.
    if (onFailure)
      onFailure(ErrorResult(error));
  };
}

// Sends one request that sets one named permission of the group; the three permission operations
// differ only in the name and status they pass. The status goes out as given, so narrowing it to
// certain values is up to the caller, as UpdateConversationDisableRead does.
void SetPermission(const std::shared_ptr<ostrel::yorb::OVXGroupService>& service, const std::string& cid,
                   const std::string& name, int32_t status, const IMConversation::DoneCallback& onSuccess,
                   const IMFailureCallback& onFailure) {
  ostrel::yorb::OVXGroupSetMemberPermission param;
  param.cid = cid;
  // Read when the request is built, not when the operation was first called: after a hop to the
  // file-background thread it names whoever is the current user by then.
  param.operator_nick = CurrentUser::GetNick();
  param.member_permission.permission_group = name;
  param.member_permission.status = status;
  service->SetMemberPermission(param, DirectSuccess<>(onSuccess), QuietFailure(onFailure));
}

// Reason given with code -1 by both silence-list operations when silenceType is neither 1 nor 2.
const char kSelectorError[] = "silenceListType or silenceType err";

}  // namespace

// Works in two steps: the member ids are first resolved to profiles, then the callback sends a
// single request that adds or removes all of them as administrators. The role selects the
// direction, and only the admin and normal roles are accepted.
void IMConversation::UpdateRoles(const std::string& cid, int32_t role, const std::vector<int64_t>& members,
                                 const DoneCallback& onSuccess, const FailureCallback& onFailure) {
  // A true result means the same call was handed to the file-background thread, so this one has to
  // return at once; going on would run the operation twice. The other operations here open the
  // same way.
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateRoles, &IMConversation::Instance(), cid, role,
                            members, onSuccess, onFailure))
    return;
  // Kept in a local shared_ptr and later captured by the lambda, so the service object stays alive
  // until the profile lookup has answered.
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  GroupLookupFailure failure{"GetUserProfile ", "GetUserProfiles user_list.count() == 0", ErrorResult()};
  // The lambda captures by value because the arguments are references that may be gone when the
  // profiles arrive. onFailure goes in twice for the lookup's own failures and once more into the
  // lambda for the engine's.
  WithGroupProfiles(members, failure, onFailure, onFailure,
                    [service, cid, role, onSuccess, onFailure](const GroupProfiles& profiles) {
                      // Filled by position: operator, conversation, users. Entries here use kNick,
                      // while the silence lists below use kRealName, so the two calls are not
                      // interchangeable.
                      ostrel::yorb::OVXGroupUpdateAdmins param{CurrentUser::GetNick(), cid,
                                                               GroupUserEntries(profiles, GroupNickSource::kNick)};
                      ostrel::yorb::OVXFailureCallback failed =
                          DirectFailure("UpdateRoles role:" + std::to_string(role) + ", err:", onFailure);
                      // The role is examined only once profiles are available, so an unsupported
                      // role is reported after the lookup and a failed lookup is reported instead
                      // of it.
                      if (role == ostrel::yorb::GROUP_MEMBER_ROLE_ADMIN) {
                        service->AddAdmins(param, DirectSuccess<>(onSuccess), failed);
                      } else if (role == ostrel::yorb::GROUP_MEMBER_ROLE_NORMAL) {
                        service->RemoveAdmins(param, DirectSuccess<>(onSuccess), failed);
                      } else if (onFailure) {
                        // Any other role sends nothing to the engine and is answered with a
                        // default ErrorResult, without a log line, because `failed` is never
                        // invoked on this path.
                        onFailure(ErrorResult());
                      }
                    });
}

// Passes authority through unchanged as the status of "groupAdminPermission"; no range is checked
// on this side.
void IMConversation::UpdateAuthority(const std::string& cid, int32_t authority, const DoneCallback& onSuccess,
                                     const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateAuthority, &IMConversation::Instance(), cid,
                            authority, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  SetPermission(service, cid, "groupAdminPermission", authority, onSuccess, onFailure);
}

void IMConversation::UpdateConversationDisableRead(const std::string& cid, int32_t disableRead,
                                                   const DoneCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateConversationDisableRead,
                            &IMConversation::Instance(), cid, disableRead, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  // Only 1 switches the permission on; every other value is sent as 0. For example, disableRead 2
  // or -1 goes out as status 0 rather than being refused.
  SetPermission(service, cid, "disableRead", disableRead == 1 ? 1 : 0, onSuccess, onFailure);
}

// Unlike the disableRead operation, the type is not reduced to 0 or 1: a type of 2 reaches the
// engine as status 2.
void IMConversation::UpdateConversationAtAllType(const std::string& cid, int32_t type, const DoneCallback& onSuccess,
                                                 const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateConversationAtAllType,
                            &IMConversation::Instance(), cid, type, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  SetPermission(service, cid, "atAllPermission", type, onSuccess, onFailure);
}

// Needs no profile lookup, since it concerns the whole group. Here 1 silences and 0 lifts the
// silence, whereas the two list operations below use 1 to add and 2 to remove; the codes must not
// be carried from one to the other.
void IMConversation::UpdateConversationSilenceAll(const std::string& cid, int32_t type, const DoneCallback& onSuccess,
                                                  const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateConversationSilenceAll,
                            &IMConversation::Instance(), cid, type, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  ostrel::yorb::OVXGroupUpdateSilenceAll param{CurrentUser::GetNick(), cid};
  // The type is put into the tag now, so a failed call with type 1 logs "[pvxv_im_conversation]
  // UpdateConversationSilenceAll, type:1, err:" followed by the engine's reason.
  ostrel::yorb::OVXFailureCallback failed = DirectFailure(
      "[pvxv_im_conversation] UpdateConversationSilenceAll, type:" + std::to_string(type) + ", err:", onFailure);
  if (type == 1) {
    service->SilenceAll(param, DirectSuccess<>(onSuccess), failed);
  } else if (type == 0) {
    service->CancelSilenceAll(param, DirectSuccess<>(onSuccess), failed);
  } else if (onFailure) {
    // A type such as 2 ends here: no request is sent, and the caller gets the failure directly on
    // the file-background thread.
    onFailure(GroupFailure(-1, "type must be 0 or 1"));
  }
}

void IMConversation::GetSilencedInfo(const std::string& cid, const SilencedInfoCallback& onSuccess,
                                     const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::GetSilencedInfo, &IMConversation::Instance(), cid,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  // Both answers are direct, so the callbacks run on the thread the engine answers on, not
  // necessarily the one this method runs on.
  service->GetSilencedInfo(
      cid,
      [onSuccess](const ostrel::yorb::OVXGroupSilencedInfo& info) {
        // One engine answer is split into two arguments, blacklist first and whitelist second; the
        // order matters to callers.
        if (onSuccess)
          onSuccess(info.blacklistInfo, info.whitelist);
      },
      DirectFailure("[pvxv_im_conversation] GetSilencedInfo ", onFailure));
}

// Resolves the ids to profiles, then adds them to the blacklist (silenceType 1) or takes them off
// it (silenceType 2). The duration is sent in both cases exactly as received.
void IMConversation::UpdateSilencedBlacklist(const std::string& cid, const std::vector<int64_t>& members,
                                             int32_t silenceType, int64_t duration, const DoneCallback& onSuccess,
                                             const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateSilencedBlacklist, &IMConversation::Instance(),
                            cid, members, silenceType, duration, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  GroupLookupFailure failure{"UpdateSilencedBlacklist GetUserProfileByIds ",
                             "UpdateSilencedBlacklist GetUserProfiles user_list.count() == 0", ErrorResult()};
  WithGroupProfiles(
      members, failure, onFailure, onFailure,
      [service, cid, silenceType, duration, onSuccess, onFailure](const GroupProfiles& profiles) {
        // Positional again, with duration as the fourth value; the whitelist parameter below has
        // no such field.
        ostrel::yorb::OVXGroupUpdateSilencedBlackList param{
            CurrentUser::GetNick(), cid, GroupUserEntries(profiles, GroupNickSource::kRealName), duration};
        ostrel::yorb::OVXFailureCallback failed =
            DirectFailure("UpdateSilencedBlacklist silenceType:" + std::to_string(silenceType) + ", err:", onFailure);
        // The selector is checked after the lookup. With silenceType 0 the profiles are still
        // fetched, then the caller gets code -1 with kSelectorError and the list stays as it was.
        if (silenceType == 1) {
          service->AddSilencedBlacklist(param, DirectSuccess<>(onSuccess), failed);
        } else if (silenceType == 2) {
          service->RemoveSilencedBlacklist(param, DirectSuccess<>(onSuccess), failed);
        } else if (onFailure) {
          onFailure(GroupFailure(-1, kSelectorError));
        }
      });
}

// Same flow and same selector codes as UpdateSilencedBlacklist, but whitelist entries carry no
// duration, so this request sets no time limit.
void IMConversation::UpdateSilencedWhitelist(const std::string& cid, const std::vector<int64_t>& members,
                                             int32_t silenceType, const DoneCallback& onSuccess,
                                             const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateSilencedWhitelist, &IMConversation::Instance(),
                            cid, members, silenceType, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  GroupLookupFailure failure{"UpdateSilencedWhitelist GetUserProfileByIds ",
                             "UpdateSilencedWhitelist GetUserProfiles user_list.count() == 0", ErrorResult()};
  WithGroupProfiles(members, failure, onFailure, onFailure,
                    [service, cid, silenceType, onSuccess, onFailure](const GroupProfiles& profiles) {
                      ostrel::yorb::OVXGroupUpdateSilencedWhiteList param{
                          CurrentUser::GetNick(), cid, GroupUserEntries(profiles, GroupNickSource::kRealName)};
                      // Built before the branch so that adding and removing share one tag;
                      // silenceType in it tells them apart in the log, as in
                      // "UpdateSilencedWhitelist silenceType:2, err:".
                      ostrel::yorb::OVXFailureCallback failed = DirectFailure(
                          "UpdateSilencedWhitelist silenceType:" + std::to_string(silenceType) + ", err:", onFailure);
                      if (silenceType == 1) {
                        service->AddSilencedWhitelist(param, DirectSuccess<>(onSuccess), failed);
                      } else if (silenceType == 2) {
                        service->RemoveSilencedWhitelist(param, DirectSuccess<>(onSuccess), failed);
                      } else if (onFailure) {
                        onFailure(GroupFailure(-1, kSelectorError));
                      }
                    });
}

}  // namespace biz
