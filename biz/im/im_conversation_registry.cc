// The facade's six event registries: registration from any thread, dispatch on the file-background thread.
#include "biz/im/im_conversation.h"

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/thread_post.h"

namespace biz {

using ostrel::yorb::OVXConversation;

// Files five callbacks under one token, one in each registry, so that RemoveConvCallback can
// withdraw them together. Member-count changes are not among them and need their own registration.
// The callbacks are taken by value and moved, so the caller's copies are not shared.
void IMConversation::AddConvCallback(uint64_t token, IMConvAddCallback conv_add_callback,
                                     IMConvUpdateCallback conv_update_callback,
                                     IMConvRemoveCallback conv_remove_callback,
                                     IMGroupDismissCallback group_dissmiss_callback,
                                     IMConvTopChangedCallback conv_top_changed_callback) {
  conv_add_callback_.Add(token, std::move(conv_add_callback));
  conv_update_callback_.Add(token, std::move(conv_update_callback));
  conv_remove_callback_.Add(token, std::move(conv_remove_callback));
  group_dissmiss_callback_.Add(token, std::move(group_dissmiss_callback));
  conv_top_changed_callback_.Add(token, std::move(conv_top_changed_callback));
}

// Feeds the same registry as the last argument of AddConvCallback, so RemoveConvCallback with this
// token withdraws this registration too.
void IMConversation::AddCallbackConvTopChanged(uint64_t token, IMConvTopChangedCallback conv_top_changed_callback) {
  conv_top_changed_callback_.Add(token, std::move(conv_top_changed_callback));
}

void IMConversation::AddCallbackConvMemberCountChanged(
    uint64_t token, IMConvMemberCountChangedCallback conv_member_count_changed_callback) {
  conv_member_count_changed_callback_.Add(token, std::move(conv_member_count_changed_callback));
}

// Undoes AddConvCallback. A token also given to AddCallbackConvMemberCountChanged stays registered
// there until RemoveCallbackConvMemberCountChanged is called; an owner that used both must make
// both calls before it goes away.
void IMConversation::RemoveConvCallback(uint64_t token) {
  conv_add_callback_.Remove(token);
  conv_update_callback_.Remove(token);
  conv_remove_callback_.Remove(token);
  group_dissmiss_callback_.Remove(token);
  conv_top_changed_callback_.Remove(token);
}

// Acts on the shared top registry: for a token from AddConvCallback it drops only the top
// callback, and the other four keep receiving events.
void IMConversation::RemoveCallbackConvTopChanged(uint64_t token) {
  conv_top_changed_callback_.Remove(token);
}

void IMConversation::RemoveCallbackConvMemberCountChanged(uint64_t token) {
  conv_member_count_changed_callback_.Remove(token);
}

// Called from a listener's task, this is already on the right thread and dispatches before
// returning, which keeps the order of calls within that task. From another thread the vector is
// posted along and dispatch happens later.
void IMConversation::OnAddConversation(const std::vector<OVXConversation>& convs) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::OnAddConversation, &IMConversation::Instance(),
                            convs))
    return;
  conv_add_callback_.Dispatch(convs);
}

void IMConversation::OnRefreshConversation(const std::vector<OVXConversation>& convs) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::OnRefreshConversation, &IMConversation::Instance(),
                            convs))
    return;
  conv_update_callback_.Dispatch(convs);
}

void IMConversation::OnRemoveConversation(const std::vector<std::string>& cids) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::OnRemoveConversation, &IMConversation::Instance(),
                            cids))
    return;
  conv_remove_callback_.Dispatch(cids);
}

// Separate from OnRemoveConversation: a listener that wants to drop dismissed groups has to handle
// this event as well.
void IMConversation::OnDismissGroup(const std::vector<std::string>& cids) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::OnDismissGroup, &IMConversation::Instance(), cids))
    return;
  group_dissmiss_callback_.Dispatch(cids);
}

// Takes a whole conversation but passes on only its cid and top rank; a listener that needs other
// fields gets them from the update event.
void IMConversation::OnConvTopChanged(const OVXConversation& conv) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::OnConvTopChanged, &IMConversation::Instance(), conv))
    return;
  conv_top_changed_callback_.Dispatch(conv.cid, conv.top_rank);
}

void IMConversation::OnGroupMemberCountChanged(const std::string& cid, int64_t count) {
  if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &IMConversation::OnGroupMemberCountChanged,
                            &IMConversation::Instance(), cid, count))
    return;
  conv_member_count_changed_callback_.Dispatch(cid, count);
}

}  // namespace biz
