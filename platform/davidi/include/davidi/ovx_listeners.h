#ifndef DAVIDI_OVX_LISTENERS_H_
#define DAVIDI_OVX_LISTENERS_H_

// Interfaces the application implements and the engine calls, always on one of the engine's own threads.
// Every operation has an empty default so that an implementation overrides only what it needs.

#include <memory>
#include <string>
#include <vector>

#include "davidi/ovx_types.h"

namespace ostrel {
namespace yorb {

class OVXEngineListener {
 public:
  virtual ~OVXEngineListener() = default;
  virtual void OnDBUpgradeStart(const OVXUserId& uid) {}
  virtual void OnDBUpgradeProgress(const OVXUserId& uid, double progress) {}
  virtual void OnDBError(const OVXUserId& uid, const OVXError& error) {}
};

// Engine side of one token request: answer it once, from any thread.
class OVXAuthTokenGotCallback {
 public:
  virtual ~OVXAuthTokenGotCallback() = default;
  virtual void OnSuccess(const OVXAuthToken& token) = 0;
  virtual void OnFailure(int32_t code, const std::string& message) = 0;
};

// Asked for the user's tokens whenever the engine authenticates its connection.
class OVXAuthTokenCallback {
 public:
  virtual ~OVXAuthTokenCallback() = default;
  virtual void OnCallback(const OVXUserId& user, const std::shared_ptr<OVXAuthTokenGotCallback>& got) = 0;
};

class OVXAuthListener {
 public:
  virtual ~OVXAuthListener() = default;
  virtual void OnConnectionStatusChanged(OVXConnectionStatus status) {}
  virtual void OnGetAuthCodeFailed(int32_t code, const std::string& message) {}
  virtual void OnLocalLogin() {}
  virtual void OnKickout(const std::string& message) {}
  virtual void OnDeviceStatus(int32_t device_type, int32_t status, int32_t data_version, int64_t login_time) {}
  virtual void OnMainServerCookieRefresh(const std::string& cookie) {}
};

class OVXConvListListener {
 public:
  virtual ~OVXConvListListener() = default;
  virtual void OnAddedConversations(const std::vector<OVXConversation>& convs) {}
  virtual void OnRemovedConversations(const std::vector<std::string>& cids) {}
  virtual void OnRefreshedConversations(const std::vector<OVXConversation>& convs) {}
};

class OVXConvChangeListener {
 public:
  virtual ~OVXConvChangeListener() = default;
  virtual void OnConvStatusChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnConvLastMessageChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnConvBizTypeChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnConvUnreadCountChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnConvExtensionChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnConvLocalExtensionChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnConvUserExtensionChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnConvNotificationChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnConvTopChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnConvDraftChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnConvTypingEvent(const std::string& cid, OVXConvTypingCommand command,
                                 OVXConvTypingMessageContent content) {}
  virtual void OnConvClearMessage(const std::vector<OVXConversation>& convs) {}
  virtual void OnConvUTagsChanged(const std::vector<OVXConversation>& convs) {}
};

class OVXGroupChangeListener {
 public:
  virtual ~OVXGroupChangeListener() = default;
  virtual void OnGroupTitleChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnGroupIconChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnGroupMemberCountChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnGroupOwnerChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnGroupSilenceAllChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnGroupSilencedStatusChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnGroupSilencedEndtimeChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnGroupAdminChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnGroupMemberRoleChanged(const OVXGroupRoleChangedNotify& notify) {}
  virtual void OnGroupMemberPermissionsChanged(const std::vector<OVXConversation>& convs) {}
  virtual void OnGroupDismissed(const std::vector<std::string>& cids) {}
  virtual void OnGroupKicked(const std::vector<std::string>& cids) {}
};

class OVXGroupMemberChangeListener {
 public:
  virtual ~OVXGroupMemberChangeListener() = default;
  virtual void OnAddedMembers(const std::vector<OVXGroupMember>& members) {}
  virtual void OnRemovedMembers(const std::vector<OVXGroupMember>& members) {}
  virtual void OnUpdatedMembers(const std::vector<OVXGroupMember>& members) {}
};

class OVXMsgListener {
 public:
  virtual ~OVXMsgListener() = default;
  virtual void OnAddedMessages(const std::vector<OVXNewMessage>& msgs) {}
  virtual void OnRemovedMessages(const std::vector<OVXMessage>& msgs) {}
  virtual void OnStoredMessages(const std::vector<OVXMessage>& msgs) {}
};

class OVXMsgChangeListener {
 public:
  virtual ~OVXMsgChangeListener() = default;
  virtual void OnMsgUnreadCountChanged(const std::vector<OVXMessage>& msgs) {}
  virtual void OnMsgReadStatusChanged(const std::vector<OVXMessage>& msgs) {}
  virtual void OnMsgExtensionChanged(const std::vector<OVXMessage>& msgs) {}
  virtual void OnMsgLocalExtensionChanged(const std::vector<OVXMessage>& msgs) {}
  virtual void OnMsgUserExtensionChanged(const std::vector<OVXMessage>& msgs) {}
  virtual void OnMsgRecalled(const std::vector<OVXMessage>& msgs) {}
  virtual void OnMsgStatusChanged(const std::vector<OVXMessage>& msgs) {}
  virtual void OnMsgSendMediaProgressChanged(const OVXMsgSendMediaProgress& progress) {}
};

// Engine side of one pre-send request. The send goes on once OnSuccess is called; OnFailure ends it.
class OVXMsgHookPreSendMsgListener {
 public:
  virtual ~OVXMsgHookPreSendMsgListener() = default;
  virtual void OnStart() = 0;
  virtual void OnProgress(double progress) = 0;
  virtual void OnSuccess(const OVXMsgHookPreSendMsgResult& result, bool is_changed) = 0;
  virtual void OnFailure(const OVXError& error) = 0;
};

// Installed per manager. PreSendMessage must return at once and answer through the listener later.
// The receive and query steps run synchronously on the engine's thread; the messages they return replace
// those of the input with the same local id (or server id); messages left out stay as they were.
class OVXMsgServiceHook {
 public:
  virtual ~OVXMsgServiceHook() = default;
  virtual void PreSendMessage(const OVXMessage& msg, const std::shared_ptr<OVXMsgHookPreSendMsgListener>& listener) = 0;
  virtual std::vector<OVXMessage> PreReceiveMessage(const std::vector<OVXMessage>& msgs) = 0;
  virtual std::vector<OVXMessage> PreQueryMessage(const std::vector<OVXMessage>& msgs) = 0;
};

// Acknowledgement of one sync package; a reliable package that is not acknowledged with Success comes again
// after the next authentication.
class OVXSyncPlusAck {
 public:
  virtual ~OVXSyncPlusAck() = default;
  virtual void Success() = 0;
  virtual void Failed(const std::string& reason) = 0;
};

class OVXSyncPlusPackageDataHandler {
 public:
  virtual ~OVXSyncPlusPackageDataHandler() = default;
  virtual std::vector<int32_t> SupportTypes() = 0;
  virtual std::string GetTag() = 0;
  virtual void OnReceived(const std::vector<OVXSyncData>& datas, const OVXSyncDataExtend& extend,
                          const std::shared_ptr<OVXSyncPlusAck>& ack) = 0;
};

}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_OVX_LISTENERS_H_
