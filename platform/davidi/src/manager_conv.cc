// Conversation and group operations of a manager.

#include <algorithm>

#include "log.h"
#include "manager_core.h"
#include "util.h"

namespace ostrel {
namespace yorb {
namespace impl {

namespace {

OVXError NotFound() {
  return ClientError(OVX_ERR_CODE_NOT_FOUND, "conversation not found");
}
OVXError NotConnected() {
  return ClientError(OVX_ERR_CODE_NOT_CONNECTED, "not connected");
}

// Copies up to count elements from offset on. A negative offset counts as 0, and an offset past
// the end or a count of 0 or less gives an empty page. With 5 elements, offset 3 and count 10 give
// the elements at 3 and 4.
template <typename T>
std::vector<T> Slice(const std::vector<T>& all, int64_t offset, int64_t count) {
  std::vector<T> page;
  for (int64_t i = std::max<int64_t>(offset, 0); i < static_cast<int64_t>(all.size()) && count > 0; ++i, --count) {
    page.push_back(all[i]);
  }
  return page;
}

}  // namespace

void ManagerCore::CreateSingle(const OVXConvCreateSingleConvParam& param, ConvReply reply) {
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  ConvView view;
  OVXError error;
  if (!link_->CreateSingle(user_, param.uids, param.ext, param.biz_type, &view, &error)) {
    return reply.Fail(error);
  }
  const std::string& cid = view.conv.cid;
  MergeView(view);
  OVXConversation& conv = convs_[cid];
  // MergeView keeps a hidden conversation hidden, so the status is lifted here: creating the
  // conversation again is a wish to see it. The listeners hear of it only after the caller has its
  // answer.
  bool unhidden = conv.status == CONV_STATUS_HIDE;
  if (unhidden)
    conv.status = CONV_STATUS_NORMAL;
  reply.Ok(conv);
  if (unhidden)
    NotifyConvs(&OVXConvChangeListener::OnConvStatusChanged, {cid});
}

void ManagerCore::GetConversation(const std::string& cid, ConvReply reply) {
  // The local copy answers first, so a known conversation is found without a connection too.
  // Offline, an unknown one is reported as not found rather than as not connected.
  if (OVXConversation* conv = FindConv(cid))
    return reply.Ok(*conv);
  ConvView view;
  if (status() != CS_AUTHED || !link_->GetView(user_.uid, cid, &view))
    return reply.Fail(NotFound());
  MergeView(view);
  reply.Ok(convs_[cid]);
}

// Answers in the order of the ids asked for. An id found neither here nor on the server is left
// out, so the result can be shorter than the request and the call itself does not fail.
void ManagerCore::GetConversations(const std::vector<std::string>& cids, bool local_only, ConvsReply reply) {
  std::vector<OVXConversation> found;
  for (const std::string& cid : cids) {
    ConvView view;
    if (OVXConversation* conv = FindConv(cid)) {
      found.push_back(*conv);
    } else if (!local_only && status() == CS_AUTHED && link_->GetView(user_.uid, cid, &view)) {
      MergeView(view);
      found.push_back(convs_[cid]);
    }
  }
  reply.Ok(found);
}

void ManagerCore::ListConversations(int32_t offset, int32_t count, bool all_status, ConvsReply reply) {
  // The page is cut after sorting, so a conversation that moves up between two calls shifts the
  // later pages.
  reply.Ok(Slice(SortedConversations(all_status), offset, count));
}

void ManagerCore::ListChildren(const std::string& parent_cid, ConvsReply reply) {
  std::vector<OVXConversation> children;
  for (const OVXConversation& conv : SortedConversations(true)) {
    // An empty parent id would match each conversation that has no parent, so it gives an empty
    // list instead.
    if (!parent_cid.empty() && conv.parent_id == parent_cid)
      children.push_back(conv);
  }
  reply.Ok(children);
}

void ManagerCore::Hide(const std::string& cid, DoneReply reply) {
  OVXConversation* conv = FindConv(cid);
  if (!conv)
    return reply.Fail(NotFound());
  // The change is local and nothing is sent to the server. MergeView carries the status over when
  // a newer view of the conversation arrives.
  conv->status = CONV_STATUS_HIDE;
  MarkDirty();
  reply.Ok();
  NotifyConvs(&OVXConvChangeListener::OnConvStatusChanged, {cid});
}

void ManagerCore::Clear(const std::string& cid, DoneReply reply) {
  OVXConversation* conv = FindConv(cid);
  if (!conv)
    return reply.Fail(NotFound());
  // The history is cleared on the server as well, so this is checked before any change: a failed
  // call leaves the local messages as they were.
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  link_->ClearForUser(user_.uid, cid);
  // A send the user already made is no part of the history cleared: it goes on and is kept.
  std::vector<std::unique_ptr<OVXMessage>> kept;
  for (auto& msg : msgs_[cid]) {
    if (sending_.count(msg->localid)) {
      kept.push_back(std::move(msg));
      continue;
    }
    // The side tables go by local id, so a dropped message is taken out of them too. Otherwise its
    // entries would outlive it.
    uncounted_.erase(msg->localid);
    send_params_.erase(msg->localid);
  }
  msgs_[cid] = std::move(kept);
  conv->red_point = 0;
  // Emptied first, then filled again by RefreshLastMessage if a send still under way was kept.
  conv->last_msg = OVXMessage();
  RefreshLastMessage(cid, true);
  MarkDirty();
  reply.Ok();
  NotifyConvs(&OVXConvChangeListener::OnConvClearMessage, {cid});
  // The conversation has no last message any more: a list showing it learns that as for any other change of it.
  NotifyConvs(&OVXConvChangeListener::OnConvLastMessageChanged, {cid});
}

void ManagerCore::SetTop(const std::string& cid, bool top, Reply<int64_t> reply) {
  OVXConversation* conv = FindConv(cid);
  if (!conv)
    return reply.Fail(NotFound());
  // SortedConversations puts higher ranks first, so the time of pinning places the latest pinned
  // conversation on top, and 0 means not pinned.
  conv->top_rank = top ? NowMs() : 0;
  MarkDirty();
  reply.Ok(conv->top_rank);
  NotifyConvs(&OVXConvChangeListener::OnConvTopChanged, {cid});
}

void ManagerCore::Mute(const std::string& cid, bool mute, DoneReply reply) {
  OVXConversation* conv = FindConv(cid);
  if (!conv)
    return reply.Fail(NotFound());
  conv->mute_notification = mute;
  MarkDirty();
  reply.Ok();
  NotifyConvs(&OVXConvChangeListener::OnConvNotificationChanged, {cid});
}

void ManagerCore::ClearRedPoint(const std::string& cid, const std::string& mid, DoneReply reply) {
  OVXConversation* conv = FindConv(cid);
  if (!conv)
    return reply.Fail(NotFound());
  // Up to the message the user was shown (all of them without one held here): what came after it still counts.
  // The messages cleared no longer count, so that their reading or recall takes nothing off a newer one's count;
  // they stay unread for their read receipts.
  const auto& list = msgs_[cid];
  size_t end = list.size();
  for (size_t i = 0; i < list.size() && !mid.empty(); ++i) {
    if (list[i]->mid == mid) {
      end = i + 1;
      break;
    }
  }
  int32_t still_counted = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const OVXMessage& msg = *list[i];
    // None of these is part of the red point: the user's own messages, read or recalled ones, and
    // those already taken out of the count.
    if (msg.sender.uid == user_.uid || msg.is_read || msg.is_recall || uncounted_.count(msg.localid))
      continue;
    if (i < end)
      uncounted_.insert(msg.localid);
    else
      ++still_counted;
  }
  // With a red point of 5 and 2 counted messages after the given one, 2 remain. The minimum keeps
  // a clearing from ever raising the count. If the given message is the newest, or is not held
  // here, the count drops to 0.
  conv->red_point = end == list.size() ? 0 : std::min(conv->red_point, still_counted);
  MarkDirty();
  reply.Ok();
  NotifyConvs(&OVXConvChangeListener::OnConvUnreadCountChanged, {cid});
}

void ManagerCore::UpdateDraft(const std::string& cid, const std::string& draft, DoneReply reply) {
  OVXConversation* conv = FindConv(cid);
  if (!conv)
    return reply.Fail(NotFound());
  conv->draft = draft;
  MarkDirty();
  reply.Ok();
  NotifyConvs(&OVXConvChangeListener::OnConvDraftChanged, {cid});
}

void ManagerCore::UpdateConvLocalExtension(const std::string& cid, const OVXStringMap& extension, DoneReply reply) {
  OVXConversation* conv = FindConv(cid);
  if (!conv)
    return reply.Fail(NotFound());
  // The entries are merged: a key given replaces its old value, and keys not given stay. No key
  // can be removed this way.
  for (const auto& entry : extension)
    conv->local_extension[entry.first] = entry.second;
  MarkDirty();
  reply.Ok();
  NotifyConvs(&OVXConvChangeListener::OnConvLocalExtensionChanged, {cid});
}

void ManagerCore::Typing(const std::string& cid, const OVXUserId& receiver, OVXConvTypingCommand command,
                         OVXConvTypingMessageContent content, DoneReply reply) {
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  OVXError error;
  if (!link_->Typing(user_, cid, receiver, command, content, &error))
    return reply.Fail(error);
  reply.Ok();
}

void ManagerCore::SearchGroups(const OVXSearchGroupParams& params,
                               Reply<const std::vector<OVXConversation>&, int32_t> reply) {
  std::vector<OVXConversation> hits;
  for (const auto& entry : convs_) {
    const OVXConversation& conv = entry.second;
    // Only groups can be hits, and a title in which FindMatches finds nothing is left out. Both
    // time bounds below are inclusive.
    if (conv.type != CONV_TYPE_GROUP || FindMatches(conv.title, params.keyword).empty())
      continue;
    if (conv.created_at < params.start_time || conv.created_at > params.end_time)
      continue;
    hits.push_back(conv);
  }
  // The sort is stable, so groups created at the same time keep their order in convs_ in either
  // direction, and pages of an unchanged store fit together.
  std::stable_sort(hits.begin(), hits.end(), [&](const OVXConversation& a, const OVXConversation& b) {
    return params.is_asc ? a.created_at < b.created_at : a.created_at > b.created_at;
  });
  // The second value counts the hits before paging: 25 hits with a max_num of 10 answer 10
  // conversations and 25.
  reply.Ok(Slice(hits, params.offset, params.max_num), static_cast<int32_t>(hits.size()));
}

// ---------------------------------------------------------------------------------------------------------------
// Groups

void ManagerCore::CreateGroup(const OVXGroupCreateGroupConvParam& param, ConvReply reply) {
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  ConvView view;
  OVXError error;
  if (!link_->CreateGroup(user_, param, &view, &error))
    return reply.Fail(error);
  MergeView(view);
  Log(OVX_LOG_INFO, "group " + view.conv.cid + " created by " + user_.uid);
  reply.Ok(convs_[view.conv.cid]);
}

void ManagerCore::ChangeGroup(const GroupChange& change, MembersReply reply) {
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  std::vector<OVXGroupMember> affected;
  OVXError error;
  // Only the server is asked here. The local conversation and member list stay as they are until a
  // new view is merged, as OnServerConv does.
  if (!link_->ChangeGroup(user_, change, &affected, &error))
    return reply.Fail(error);
  reply.Ok(affected);
}

void ManagerCore::ListLocalMembers(const std::string& cid, int32_t offset, int32_t count, MembersReply reply) {
  if (!FindConv(cid))
    return reply.Fail(NotFound());
  // Answers from the member list of the last merged view without asking the server, so it works
  // offline but can lag behind.
  reply.Ok(Slice(members_[cid], offset, count));
}

void ManagerCore::ListAllMembers(const std::string& cid, const OVXMembersCallback& on_local, MembersReply reply) {
  // A caller can hear twice: first the list held here, then the server's. The local list is given
  // even if the reply then fails for want of a connection.
  if (on_local && FindConv(cid) && !members_[cid].empty())
    on_local(members_[cid]);
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  ConvView view;
  if (!link_->GetView(user_.uid, cid, &view))
    return reply.Fail(NotFound());
  MergeView(view);
  reply.Ok(view.members);
}

void ManagerCore::ListAdmins(const std::string& cid, MembersReply reply) {
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  ConvView view;
  if (!link_->GetView(user_.uid, cid, &view))
    return reply.Fail(NotFound());
  MergeView(view);
  std::vector<OVXGroupMember> admins;
  for (const OVXGroupMember& member : view.members) {
    // Picked from a fresh view rather than from members_, so the roles are current. The price is
    // that the call fails offline.
    if (member.role == GROUP_MEMBER_ROLE_OWNER || member.role == GROUP_MEMBER_ROLE_ADMIN)
      admins.push_back(member);
  }
  reply.Ok(admins);
}

void ManagerCore::SilencedInfo(const std::string& cid, Reply<const OVXGroupSilencedInfo&> reply) {
  if (status() != CS_AUTHED)
    return reply.Fail(NotConnected());
  OVXGroupSilencedInfo info;
  OVXError error;
  if (!link_->SilencedInfo(user_.uid, cid, &info, &error))
    return reply.Fail(error);
  reply.Ok(info);
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
