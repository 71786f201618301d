// Creating conversations, typing notices, group search and the group list, and the ids and names of
// one-to-one conversations.
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_conversation_result.h"
#include "biz/im/im_service.h"
#include "biz/im/im_user_id.h"
#include "utility/json_helper.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXError;

namespace {

// The cast names one type outright, since int64_t is long on some platforms and long long on
// others.
std::string Decimal(int64_t value) {
  return base::NumberToString(static_cast<long long>(value));
}

// Code 1 with the generic localised text; pages tell bad arguments by the inner reason.
ErrorResult InvalidArguments() {
  ErrorResult result;
  result.setResult(BIZ_ERROR_INVALID_ARGUMENTS, I18NManager::Instance().GetLocalizedString("pc_unknown_error"));
  result.setInterReason("BIZ_ERROR_INVALID_ARGUMENTS");
  return result;
}

// A created conversation: its group key is asked for at once, then every conversation list hears of it
// before the creator does.
ostrel::yorb::OVXConversationCallback OnCreated(const IMConversation::ConversationCallback& onSuccess) {
  // The returned callback copies the conversation into the posted task, because the engine's
  // reference need not outlive the callback. An empty onSuccess only skips the last step: the key
  // is still registered and the lists are still told.
  return [onSuccess](const OVXConversation& conv) {
    regist_conv_key(conv.cid.c_str());
    CefPostTask(TID_FILE_BACKGROUND, [conv, onSuccess] {
      IMConversation::Instance().OnAddConversation({conv});
      if (onSuccess)
        onSuccess(conv);
    });
  };
}

}  // namespace

// The smaller id goes first by number, not by text, so both members arrive at the same cid whoever
// asks: 20 and 7 give "7:20" in either order. Equal ids give "7:7", the form GetPeerId recognises
// as a conversation with oneself.
std::string IMConversation::MakeSingleCid(int64_t uid1, int64_t uid2) {
  return uid1 < uid2 ? Decimal(uid1) + ":" + Decimal(uid2) : Decimal(uid2) + ":" + Decimal(uid1);
}

// Reads the peer out of the cid alone, without using the member list. For user 5, "5:9" and "9:5"
// both give 9, and "5:5" gives 5. A return of 0 means that no peer could be told, as with an empty
// cid or a lone "5".
int64_t IMConversation::GetPeerId(const OVXConversation& conversation) {
  std::vector<std::string> pieces =
      base::SplitString(conversation.cid, ":", base::KEEP_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  if (pieces.empty())
    return 0;
  const int64_t self = CurrentUser::GetOpenId();
  // The first piece that differs from the user's own id wins, so the order inside the cid does not
  // matter.
  for (const std::string& piece : pieces) {
    int64_t value = 0;
    base::StringToInt64(piece, &value);  // a piece that is not wholly a number counts as its leading number
    if (value != self)
      return value;
  }
  // Every piece is the user: a conversation with himself only when the cid names him twice.
  return pieces.size() == 2 && pieces[0] == pieces[1] ? self : 0;
}

// The name depends on the uid only; cid plays no part, so a person has the same name in every
// conversation.
std::string IMConversation::GetDisplayNameByUid(const std::string& cid, int64_t uid) {
  return ContactManager::Instance().GetRemarkByUid(uid);
}

// Looks the names up one by one through GetDisplayNameByUid. The result is ordered by uid rather
// than by the order of the request, and a uid given twice yields one entry.
std::map<int64_t, std::string> IMConversation::GetDisplayNameByUids(const std::string& cid,
                                                                    const std::vector<int64_t>& uids) {
  std::map<int64_t, std::string> names;
  for (int64_t uid : uids)
    names[uid] = GetDisplayNameByUid(cid, uid);
  return names;
}

// The callback form leaves the whole batch to the contact manager and does not hop threads itself,
// so the callbacks run wherever the contact manager calls them.
void IMConversation::GetDisplayNameByUids(const std::string& cid, const std::vector<int64_t>& uids,
                                          const NamesCallback& onSuccess, const FailureCallback& onFailure) {
  ContactManager::Instance().GetRemarkByUids(uids, onSuccess, onFailure);
}

// Runs in two steps: the contact lookup has to succeed before the engine is asked, and an engine
// success then goes through OnCreated, so the lists are updated before onSuccess runs.
void IMConversation::CreateSingleConversation(int64_t peer_uid, const ConversationCallback& onSuccess,
                                              const FailureCallback& onFailure) {
  // True means the call was posted to the file thread with the same arguments, so this run must
  // end here or the work would be done twice. The other methods that begin this way follow the
  // same rule.
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::CreateSingleConversation, &IMConversation::Instance(),
                            peer_uid, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  // Read once and captured, so the profile lookup and the new conversation's extension carry the
  // same tenant even though the lookup answers later.
  const int64_t tenant_id = CurrentUser::GetTenantId();
  // Only a person the directory knows gets a conversation; the profile itself is not needed here.
  ContactManager::Instance().GetUserProfileById2(
      peer_uid, tenant_id, false,
      [service, peer_uid, tenant_id, onSuccess, onFailure](const ContactManager::UserProfilePtr&) {
        ostrel::yorb::OVXConvCreateSingleConvParam param;
        param.uids = {UidToAuid(CurrentUser::GetOpenId()), UidToAuid(peer_uid)};
        param.ext = {{"tenantId", Decimal(tenant_id)}};
        service->CreateSingleConversation(param, OnCreated(onSuccess),
                                          RepostedFailure(" CreateSingleConversation failed.", onFailure), {});
      },
      [onFailure](const ErrorResult& error) {
        // Without a failure callback this error is dropped before the log line, so nothing is
        // written either.
        if (!onFailure)
          return;
        LOG(ERROR) << " GetUserProfileById2 failed. " << error.debugString();
        CefPostTask(TID_FILE_BACKGROUND, [onFailure, error] { onFailure(error); });
      });
}

// Creates a group from the uids exactly as given: the current user is not added here, and appears
// only as the operator's nick. A missing service is answered before the arguments are looked at.
void IMConversation::CreateGroupConversation(const std::vector<int64_t>& uids, const std::string& conv_name,
                                             const std::string& conv_icon_media_id,
                                             const ConversationCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::CreateGroupConversation, &IMConversation::Instance(),
                            uids, conv_name, conv_icon_media_id, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXGroupService> service = group_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  // The check counts entries, not distinct people, so {7, 7} passes and {7} does not. The icon may
  // be empty; it is only logged here.
  if (uids.size() < 2 || conv_name.empty()) {
    LOG(ERROR) << "CreateGroupConversation param error,"
               << ", uids.size() = " << uids.size() << ", group_name: " << conv_name
               << ", group_icon_medialid: " << conv_icon_media_id;
    if (!onFailure)
      return;
    LOG(ERROR) << "CreateGroupConversation failed. BIZ_ERROR_INVALID_ARGUMENTS";
    return onFailure(InvalidArguments());
  }
  LOG(INFO) << "[im_conversation]VxConversation::Create,"
            << " conv_name=" << conv_name << " conv_icon_media_id=" << conv_icon_media_id
            << " uids=" << utility::JsonHelper::IntVectorToJson(uids);
  ostrel::yorb::OVXGroupCreateGroupConvParam param;
  for (int64_t uid : uids)
    param.uids.push_back(UidToAuid(uid));
  param.title = conv_name;
  param.icon = conv_icon_media_id;
  param.operator_nick = CurrentUser::GetNick();
  param.ext = {{"tenantId", Decimal(CurrentUser::GetTenantId())}};
  service->CreateGroupConversation(param, OnCreated(onSuccess),
                                   RepostedFailure("CreateGroupConversation failed.", onFailure));
}

// The caller names just the conversation, while the engine wants a receiver, so the conversation
// is fetched first and the receiver is picked from its members. The captured service pointer keeps
// the service alive across both hops.
void IMConversation::UpdateTypingStatus(const std::string& cid, ostrel::yorb::OVXConvTypingMessageContent type,
                                        ostrel::yorb::OVXConvTypingCommand command, const DoneCallback& onSuccess,
                                        const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::UpdateTypingStatus, &IMConversation::Instance(), cid,
                            type, command, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  service->GetConversation(
      cid,
      [service, cid, type, command, onSuccess, onFailure](const OVXConversation& conv) {
        CefPostTask(TID_FILE_BACKGROUND, [service, conv, cid, type, command, onSuccess, onFailure] {
          // One member is allowed as well as two, because a conversation with oneself may list the
          // user once. An empty list has to be refused before front() is called below.
          if (conv.userids.empty() || conv.userids.size() > 2) {
            LOG(ERROR) << "UpdateTypingStatus error result.userids.size() = " << conv.userids.size();
            if (!onFailure)
              return;
            ErrorResult result;
            result.setResult(-1, "typing notices go to one-to-one conversations only");
            return onFailure(result);
          }
          // The notice goes to the other member; to oneself only in a conversation with oneself.
          ostrel::yorb::OVXUserId receiver = conv.userids.front();
          const std::string self = Decimal(CurrentUser::GetOpenId());
          // Ids are compared as decimal text, the form in which the engine holds them. For user 5,
          // {5, 9} and {9, 5} both pick 9, while {5} finds no other member and keeps the front
          // entry, 5.
          for (const ostrel::yorb::OVXUserId& member : conv.userids) {
            if (member.uid != self) {
              receiver = member;
              break;
            }
          }
          // The engine takes the command before the type, the reverse of this method's own
          // parameter order.
          service->UpdateTypingStatus(cid, receiver, command, type, RepostedSuccess<>(onSuccess),
                                      RepostedFailure("UpdateTypingStatus ", onFailure));
        });
      },
      RepostedFailure("GetConversation ", onFailure));
}

// Both callbacks run directly on the thread the engine answers on; unlike the creation methods,
// nothing is posted back to the file thread.
void IMConversation::SearchConversation(const ostrel::yorb::OVXSearchGroupParams& params,
                                        const ConversationsCallback& onSuccess, const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::SearchConversation, &IMConversation::Instance(),
                            params, onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXSearchService> service = IMService::Instance().GetOVXSearchService();
  if (!service) {
    LOG(ERROR) << "[BIZ_IM]"
               << "msg service is nullptr";
    return AnswerServiceMissing(onFailure);
  }
  service->SearchGroupByName(
      params,
      [onSuccess](const std::vector<OVXConversation>& convs, int32_t total) {
        // The engine's total is not passed on, so the caller sees just the conversations in this
        // answer.
        if (onSuccess)
          onSuccess(convs);
      },
      [onFailure](const OVXError& error) {
        LOG(ERROR) << "[BIZ_IM]"
                   << "SearchChatContent fail:"
                   << " code:" << error.code << " reason:" << error.reason;
        // The error has already been logged by now, whether or not anyone listens for it.
        if (onFailure)
          onFailure(ErrorResult(error));
      });
}

void IMConversation::GetGroups(int64_t cursor, int64_t count, const GroupListCallback& onSuccess,
                               const FailureCallback& onFailure) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::GetGroups, &IMConversation::Instance(), cursor, count,
                            onSuccess, onFailure))
    return;
  std::shared_ptr<ostrel::yorb::OVXConvService> service = conv_service();
  if (!service)
    return AnswerServiceMissing(onFailure);
  // A cursor of 0 is accepted but a count of 0 is not. The check comes after the service check, so
  // a missing service is reported first.
  if (cursor < 0 || count <= 0) {
    LOG(ERROR) << "GetGroups cursor = " << cursor << ", count = " << count;
    if (onFailure)
      onFailure(InvalidArguments());
    return;
  }
  // The engine is asked for conversations of every kind and groups are picked out of its answer,
  // so the limit of 1000 counts one-to-one conversations too.
  service->ListLocalConversationsWithOffset(
      0, 1000,
      [cursor, count, onSuccess](const std::vector<OVXConversation>& convs) {
        if (!onSuccess)
          return;
        CefPostTask(TID_FILE_BACKGROUND, [convs, cursor, count, onSuccess] {
          std::list<OVXConversation> groups;
          for (size_t position = 0; position < convs.size() && static_cast<int64_t>(groups.size()) < count;
               ++position) {
            if (static_cast<int64_t>(position) < cursor && convs[position].type == ostrel::yorb::CONV_TYPE_GROUP) {
              groups.push_back(convs[position]);
            }
          }
          onSuccess(groups);
        });
      },
      RepostedFailure(" GetConversations ", onFailure));
}

}  // namespace biz
