// The facade's six event registries: registration from any thread, dispatch on the file-background thread.
#include "biz/im/im_conversation.h"

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

using ostrel::yorb::OVXConversation;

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

void IMConversation::AddCallbackConvTopChanged(uint64_t token, IMConvTopChangedCallback conv_top_changed_callback) {
  conv_top_changed_callback_.Add(token, std::move(conv_top_changed_callback));
}

void IMConversation::AddCallbackConvMemberCountChanged(
    uint64_t token, IMConvMemberCountChangedCallback conv_member_count_changed_callback) {
  conv_member_count_changed_callback_.Add(token, std::move(conv_member_count_changed_callback));
}

void IMConversation::RemoveConvCallback(uint64_t token) {
  conv_add_callback_.Remove(token);
  conv_update_callback_.Remove(token);
  conv_remove_callback_.Remove(token);
  group_dissmiss_callback_.Remove(token);
  conv_top_changed_callback_.Remove(token);
}

void IMConversation::RemoveCallbackConvTopChanged(uint64_t token) {
  conv_top_changed_callback_.Remove(token);
}

void IMConversation::RemoveCallbackConvMemberCountChanged(uint64_t token) {
  conv_member_count_changed_callback_.Remove(token);
}

void IMConversation::OnAddConversation(const std::vector<OVXConversation>& convs) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    CefPostTask(TID_FILE_BACKGROUND, [convs] { IMConversation::Instance().OnAddConversation(convs); });
    return;
  }
  conv_add_callback_.Dispatch(convs);
}

void IMConversation::OnRefreshConversation(const std::vector<OVXConversation>& convs) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    CefPostTask(TID_FILE_BACKGROUND, [convs] { IMConversation::Instance().OnRefreshConversation(convs); });
    return;
  }
  conv_update_callback_.Dispatch(convs);
}

void IMConversation::OnRemoveConversation(const std::vector<std::string>& cids) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    CefPostTask(TID_FILE_BACKGROUND, [cids] { IMConversation::Instance().OnRemoveConversation(cids); });
    return;
  }
  conv_remove_callback_.Dispatch(cids);
}

void IMConversation::OnDismissGroup(const std::vector<std::string>& cids) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    CefPostTask(TID_FILE_BACKGROUND, [cids] { IMConversation::Instance().OnDismissGroup(cids); });
    return;
  }
  group_dissmiss_callback_.Dispatch(cids);
}

void IMConversation::OnConvTopChanged(const OVXConversation& conv) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    CefPostTask(TID_FILE_BACKGROUND, [conv] { IMConversation::Instance().OnConvTopChanged(conv); });
    return;
  }
  conv_top_changed_callback_.Dispatch(conv.cid, conv.top_rank);
}

void IMConversation::OnGroupMemberCountChanged(const std::string& cid, int64_t count) {
  if (!CefCurrentlyOn(TID_FILE_BACKGROUND)) {
    CefPostTask(TID_FILE_BACKGROUND,
                [cid, count] { IMConversation::Instance().OnGroupMemberCountChanged(cid, count); });
    return;
  }
  conv_member_count_changed_callback_.Dispatch(cid, count);
}

}  // namespace biz
