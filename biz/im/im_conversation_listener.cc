/*
 * Turns each engine event handled here into one file-background task that calls IMConversation's
 * dispatchers. Most changes to a conversation collapse into the same refresh; notification, top,
 * draft and member-count changes follow it with a further call for each conversation. Additions,
 * removals and dismissals go to dispatchers of their own, and a kick takes the removal route. The
 * listener classes add no fields, so everything a task needs travels in its shared copy.
 */
#include "biz/im/im_conversation_listener.h"

#include <memory>

#include "biz/im/im_conversation.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

using ostrel::yorb::OVXConversation;

namespace {

using Convs = std::vector<OVXConversation>;
using Cids = std::vector<std::string>;

// The engine's vectors live only during its call: the task owns a copy. Posted even from the
// file-background thread, so that events keep the order in which the engine reported them.
void PostRefresh(const Convs& convs) {
  // Held through a shared_ptr so that copying the closure copies a pointer, not the whole vector.
  auto copy = std::make_shared<const Convs>(convs);
  CefPostTask(TID_FILE_BACKGROUND, [copy] { IMConversation::Instance().OnRefreshConversation(*copy); });
}

void PostRefreshThenTop(const Convs& convs) {
  auto copy = std::make_shared<const Convs>(convs);
  CefPostTask(TID_FILE_BACKGROUND, [copy] {
    IMConversation& facade = IMConversation::Instance();
    // The refresh comes first so that update listeners have the new data before any top-rank call.
    // Both run within this task, already on the dispatch thread, so neither is posted again and no
    // other task there comes between them. Two conversations give one refresh with both, then two
    // top calls.
    facade.OnRefreshConversation(*copy);
    for (const OVXConversation& conv : *copy)
      facade.OnConvTopChanged(conv);
  });
}

void PostRemove(const Cids& cids) {
  auto copy = std::make_shared<const Cids>(cids);
  CefPostTask(TID_FILE_BACKGROUND, [copy] { IMConversation::Instance().OnRemoveConversation(*copy); });
}

}  // namespace

void IMConvListListener::OnAddedConversations(const Convs& convs) {
  auto copy = std::make_shared<const Convs>(convs);
  CefPostTask(TID_FILE_BACKGROUND, [copy] { IMConversation::Instance().OnAddConversation(*copy); });
}

void IMConvListListener::OnRemovedConversations(const Cids& cids) {
  PostRemove(cids);
}

void IMConvListListener::OnRefreshedConversations(const Convs& convs) {
  PostRefresh(convs);
}

void IMConvChangeListener::OnConvStatusChanged(const Convs& convs) {
  PostRefresh(convs);
}

void IMConvChangeListener::OnConvLastMessageChanged(const Convs& convs) {
  PostRefresh(convs);
}

void IMConvChangeListener::OnConvUnreadCountChanged(const Convs& convs) {
  PostRefresh(convs);
}

void IMConvChangeListener::OnConvExtensionChanged(const Convs& convs) {
  PostRefresh(convs);
}

void IMConvChangeListener::OnConvLocalExtensionChanged(const Convs& convs) {
  PostRefresh(convs);
}

void IMConvChangeListener::OnConvNotificationChanged(const Convs& convs) {
  PostRefreshThenTop(convs);
}

void IMConvChangeListener::OnConvTopChanged(const Convs& convs) {
  PostRefreshThenTop(convs);
}

// The top call is made whatever the rank did, so top listeners may receive a rank they already
// have.
void IMConvChangeListener::OnConvDraftChanged(const Convs& convs) {
  PostRefreshThenTop(convs);
}

void IMGroupChangeListener::OnGroupTitleChanged(const Convs& convs) {
  PostRefresh(convs);
}

void IMGroupChangeListener::OnGroupIconChanged(const Convs& convs) {
  PostRefresh(convs);
}

void IMGroupChangeListener::OnGroupOwnerChanged(const Convs& convs) {
  PostRefresh(convs);
}

void IMGroupChangeListener::OnGroupMemberCountChanged(const Convs& convs) {
  auto copy = std::make_shared<const Convs>(convs);
  CefPostTask(TID_FILE_BACKGROUND, [copy] {
    IMConversation& facade = IMConversation::Instance();
    facade.OnRefreshConversation(*copy);
    // Update listeners get the batch once, while count listeners get one call per group with only
    // its cid and new count.
    for (const OVXConversation& conv : *copy)
      facade.OnGroupMemberCountChanged(conv.cid, conv.member_count);
  });
}

// Goes to the dismissal registry alone; remove listeners are not told by this path.
void IMGroupChangeListener::OnGroupDismissed(const Cids& cids) {
  auto copy = std::make_shared<const Cids>(cids);
  CefPostTask(TID_FILE_BACKGROUND, [copy] { IMConversation::Instance().OnDismissGroup(*copy); });
}

void IMGroupChangeListener::OnGroupKicked(const Cids& cids) {
  PostRemove(cids);
}

}  // namespace biz
