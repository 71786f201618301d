// The conversation facade's listeners on the engine's conversation and group services. IMConversation makes
// them and attaches them after IM sign-in; each event they pass on is copied and posted to the
// file-background thread, where it reaches the facade's dispatchers. Events no screen follows (typing, tags,
// silence, administrators, roles, permissions, member lists) are dropped here.
#ifndef BIZ_IM_IM_CONVERSATION_LISTENER_H_
#define BIZ_IM_IM_CONVERSATION_LISTENER_H_

#include <string>
#include <vector>

#include "davidi/ovx_listeners.h"

namespace biz {

class IMConvListListener : public ostrel::yorb::OVXConvListListener {
 public:
  void OnAddedConversations(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
  void OnRemovedConversations(const std::vector<std::string>& cids) override;
  void OnRefreshedConversations(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
};

class IMConvChangeListener : public ostrel::yorb::OVXConvChangeListener {
 public:
  void OnConvStatusChanged(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
  void OnConvLastMessageChanged(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
  void OnConvUnreadCountChanged(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
  void OnConvExtensionChanged(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
  void OnConvLocalExtensionChanged(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
  // These three change what the list shows beside the name, so the list re-sorts by top rank too.
  void OnConvNotificationChanged(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
  void OnConvTopChanged(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
  void OnConvDraftChanged(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
};

class IMGroupChangeListener : public ostrel::yorb::OVXGroupChangeListener {
 public:
  void OnGroupTitleChanged(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
  void OnGroupIconChanged(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
  void OnGroupOwnerChanged(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
  void OnGroupMemberCountChanged(const std::vector<ostrel::yorb::OVXConversation>& convs) override;
  void OnGroupDismissed(const std::vector<std::string>& cids) override;
  // A group the user was removed from leaves the list like a removed conversation.
  void OnGroupKicked(const std::vector<std::string>& cids) override;
};

class IMGroupMemberChangeListener : public ostrel::yorb::OVXGroupMemberChangeListener {};

}  // namespace biz

#endif  // BIZ_IM_IM_CONVERSATION_LISTENER_H_
