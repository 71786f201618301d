#ifndef DAVIDI_OVX_SERVICES_H_
#define DAVIDI_OVX_SERVICES_H_

// The services of one signed-in user (OVXManager), and the engine's setting service.
//
// Every asynchronous operation takes a success and a failure function; exactly one of them is called, once,
// on a thread of the engine and never inside the call itself. Either function may be empty.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "davidi/ovx_listeners.h"
#include "davidi/ovx_types.h"

namespace ostrel {
namespace yorb {

using OVXSuccessCallback = std::function<void()>;
using OVXFailureCallback = std::function<void(const OVXError& error)>;
using OVXConversationCallback = std::function<void(const OVXConversation& conv)>;
using OVXConversationsCallback = std::function<void(const std::vector<OVXConversation>& convs)>;
using OVXMembersCallback = std::function<void(const std::vector<OVXGroupMember>& members)>;
using OVXMessageCallback = std::function<void(const OVXMessage& msg)>;
using OVXMessagesCallback = std::function<void(const std::vector<OVXMessage>& msgs)>;
using OVXMessagePageCallback = std::function<void(const std::vector<OVXMessage>& msgs, bool has_more)>;
// Server listings report the pages they had already fetched along with the error.
using OVXMessagePageFailureCallback =
    std::function<void(const std::vector<std::vector<OVXMessage>>& fetched, const OVXError& error)>;
using OVXProgressCallback = std::function<void(double progress)>;
using OVXAuthTokenFunction =
    std::function<void(const OVXUserId& user, const std::shared_ptr<OVXAuthTokenGotCallback>& got)>;

// Settings apply to managers created after they are set; set them before OVXEngine::Start.
class OVXSettingService {
 public:
  virtual ~OVXSettingService() = default;
  virtual void SetAppKey(const std::string& app_key) = 0;
  virtual void SetAppName(const std::string& app_name) = 0;
  virtual void SetAppVersion(const std::string& app_version) = 0;
  virtual void SetAppLocale(const std::string& locale) = 0;
  virtual void SetOSName(const std::string& os_name) = 0;
  virtual void SetOSVersion(const std::string& os_version) = 0;
  virtual void SetDeviceLocale(const std::string& locale) = 0;
  virtual void SetDeviceId(const std::string& device_id) = 0;
  virtual void SetDeviceName(const std::string& device_name) = 0;
  virtual void SetDeviceType(const std::string& device_type) = 0;
  virtual void SetTimeZone(const std::string& time_zone) = 0;
  virtual void SetLonglinkServerAddress(const std::string& address) = 0;
  virtual void SetLonglinkConnectionType(OVXConnectionType type) = 0;
  virtual void SetFileUploadConnectionType(OVXConnectionType type) = 0;
  virtual void SetFileUploadServerAddress(const std::string& address) = 0;
  virtual void SetMultiConvSupport(bool support) = 0;
  virtual void SetMediaHost(const std::vector<OVXMediaHost>& hosts) = 0;
  // The local store of each user lives under this directory; without it the engine keeps data in memory only.
  virtual void SetDataPath(const std::string& path) = 0;
  virtual void SetAuthTokenCallback(const std::shared_ptr<OVXAuthTokenCallback>& callback) = 0;
  virtual void SetAuthTokenCallback(const OVXAuthTokenFunction& callback) = 0;
  virtual void SetSyncProtocolSetting(const std::vector<OVXSyncProtocolInfo>& protocols) = 0;
  virtual void SetFirstLoginConvCount(int32_t count) = 0;
  virtual void SetSamplingRateCallback(const std::function<void(double rate)>& callback) = 0;
};

class OVXAuthService {
 public:
  virtual ~OVXAuthService() = default;
  virtual bool AddListener(const std::shared_ptr<OVXAuthListener>& listener) = 0;
  virtual bool RemoveListener(const std::shared_ptr<OVXAuthListener>& listener) = 0;
  // Connects and authenticates: the listeners see CS_CONNECTING, CS_CONNECTED, CS_AUTHING, and CS_AUTHED once
  // the token callback's tokens are accepted (OnGetAuthCodeFailed and CS_UNCONNECTED when they are not).
  virtual void Login() = 0;
  virtual void Logout(const OVXSuccessCallback& on_success, const OVXFailureCallback& on_failure) = 0;
  virtual OVXConnectionStatus GetConnectionStatus() = 0;
};

class OVXConvService {
 public:
  virtual ~OVXConvService() = default;
  virtual bool AddConvListListener(const std::shared_ptr<OVXConvListListener>& listener) = 0;
  virtual bool RemoveConvListListener(const std::shared_ptr<OVXConvListListener>& listener) = 0;
  virtual bool AddConvChangeListener(const std::shared_ptr<OVXConvChangeListener>& listener) = 0;
  virtual bool RemoveConvChangeListener(const std::shared_ptr<OVXConvChangeListener>& listener) = 0;

  // The one-to-one conversation of the two users of `param.uids` (the signed-in user among them); an existing
  // one is returned as it is.
  virtual void CreateSingleConversation(const OVXConvCreateSingleConvParam& param,
                                        const OVXConversationCallback& on_success, const OVXFailureCallback& on_failure,
                                        const OVXStringMap& user_data) = 0;
  // Local store first, then the server.
  virtual void GetConversation(const std::string& cid, const OVXConversationCallback& on_success,
                               const OVXFailureCallback& on_failure) = 0;
  // The conversations found, local store first, then the server; unknown cids are left out.
  virtual void GetConversations(const std::vector<std::string>& cids, const OVXConversationsCallback& on_success,
                                const OVXFailureCallback& on_failure) = 0;
  // Local store only; unknown cids are left out (an empty list is no failure).
  virtual void GetLocalConversations(const std::vector<std::string>& cids, const OVXConversationsCallback& on_success,
                                     const OVXFailureCallback& on_failure) = 0;
  // Visible conversations, pinned first, then the most recently changed.
  virtual void ListLocalConversationsWithOffset(int32_t offset, int32_t count,
                                                const OVXConversationsCallback& on_success,
                                                const OVXFailureCallback& on_failure) = 0;
  // As above, hidden, kicked and dismissed conversations included.
  virtual void ListAllStatusLocalConvs(int32_t offset, int32_t count, const OVXConversationsCallback& on_success,
                                       const OVXFailureCallback& on_failure) = 0;
  virtual void Hide(const std::string& cid, const OVXSuccessCallback& on_success,
                    const OVXFailureCallback& on_failure) = 0;
  // Removes every message of the conversation for this user.
  virtual void Clear(const std::string& cid, const OVXSuccessCallback& on_success,
                     const OVXFailureCallback& on_failure) = 0;
  virtual void SetTop(const std::string& cid, bool top, const std::function<void(int64_t top_rank)>& on_success,
                      const OVXFailureCallback& on_failure) = 0;
  virtual void Mute(const std::string& cid, bool mute, const OVXSuccessCallback& on_success,
                    const OVXFailureCallback& on_failure) = 0;
  virtual void ClearRedPoint(const std::string& cid, const std::string& mid, const OVXSuccessCallback& on_success,
                             const OVXFailureCallback& on_failure) = 0;
  virtual void UpdateDraftMessage(const std::string& cid, const std::string& draft,
                                  const OVXSuccessCallback& on_success, const OVXFailureCallback& on_failure) = 0;
  // Both merge: keys absent from `extension` keep their values.
  virtual void UpdateLocalExtension(const std::string& cid, const OVXStringMap& extension,
                                    const OVXSuccessCallback& on_success, const OVXFailureCallback& on_failure) = 0;
  virtual void UpdateLocalExtensionByKeys(const std::string& cid, const OVXStringMap& extension,
                                          const OVXSuccessCallback& on_success,
                                          const OVXFailureCallback& on_failure) = 0;
  virtual void UpdateTypingStatus(const std::string& cid, const OVXUserId& receiver, OVXConvTypingCommand command,
                                  OVXConvTypingMessageContent content, const OVXSuccessCallback& on_success,
                                  const OVXFailureCallback& on_failure) = 0;
  // The conversation shown to the user: its new messages raise no red point. Empty: none.
  virtual void SetActiveCid(const std::string& cid) = 0;
};

class OVXMultiConvService {
 public:
  virtual ~OVXMultiConvService() = default;
  // Local conversations whose parent_id is `parent_cid`.
  virtual void GetLocalChildConversation(const std::string& parent_cid, const OVXConversationsCallback& on_success,
                                         const OVXFailureCallback& on_failure) = 0;
};

class OVXGroupService {
 public:
  virtual ~OVXGroupService() = default;
  virtual bool AddGroupChangeListener(const std::shared_ptr<OVXGroupChangeListener>& listener) = 0;
  virtual bool RemoveGroupChangeListener(const std::shared_ptr<OVXGroupChangeListener>& listener) = 0;
  virtual bool AddGroupMemberChangeListener(const std::shared_ptr<OVXGroupMemberChangeListener>& listener) = 0;
  virtual bool RemoveGroupMemberChangeListener(const std::shared_ptr<OVXGroupMemberChangeListener>& listener) = 0;

  virtual void CreateGroupConversation(const OVXGroupCreateGroupConvParam& param,
                                       const OVXConversationCallback& on_success,
                                       const OVXFailureCallback& on_failure) = 0;
  virtual void UpdateDefaultTitle(const OVXGroupUpdateTitle& param, const OVXSuccessCallback& on_success,
                                  const OVXFailureCallback& on_failure) = 0;
  virtual void UpdateIcon(const OVXGroupUpdateIcon& param, const OVXSuccessCallback& on_success,
                          const OVXFailureCallback& on_failure) = 0;
  // Reports the members that were added (users already in the group are left out).
  virtual void AddMembers(const OVXGroupJoin& param, const OVXMembersCallback& on_success,
                          const OVXFailureCallback& on_failure) = 0;
  virtual void RemoveMembers(const OVXGroupKick& param, const OVXSuccessCallback& on_success,
                             const OVXFailureCallback& on_failure) = 0;
  // Members kept on this device, in joining order.
  virtual void ListLocalMembers(const std::string& cid, int32_t offset, int32_t count,
                                const OVXMembersCallback& on_success, const OVXFailureCallback& on_failure) = 0;
  // `on_local` first gets what this device holds (when it holds any), then the complete list is fetched from
  // the server into the local store and reported through exactly one of `on_server` and `on_failure`.
  virtual void ListAllMembers(const std::string& cid, const OVXMembersCallback& on_local,
                              const OVXMembersCallback& on_server, const OVXFailureCallback& on_failure) = 0;
  // The owner and the administrators.
  virtual void ListAllAdmins(const std::string& cid, const OVXMembersCallback& on_success,
                             const OVXFailureCallback& on_failure) = 0;
  virtual void Dismiss(const std::string& cid, const OVXSuccessCallback& on_success,
                       const OVXFailureCallback& on_failure) = 0;
  virtual void Leave(const OVXGroupLeave& param, const OVXSuccessCallback& on_success,
                     const OVXFailureCallback& on_failure) = 0;
  virtual void SetOwner(const OVXGroupSetOwner& param, const OVXSuccessCallback& on_success,
                        const OVXFailureCallback& on_failure) = 0;
  virtual void AddAdmins(const OVXGroupUpdateAdmins& param, const OVXSuccessCallback& on_success,
                         const OVXFailureCallback& on_failure) = 0;
  virtual void RemoveAdmins(const OVXGroupUpdateAdmins& param, const OVXSuccessCallback& on_success,
                            const OVXFailureCallback& on_failure) = 0;
  virtual void SetMemberPermission(const OVXGroupSetMemberPermission& param, const OVXSuccessCallback& on_success,
                                   const OVXFailureCallback& on_failure) = 0;
  virtual void SilenceAll(const OVXGroupUpdateSilenceAll& param, const OVXSuccessCallback& on_success,
                          const OVXFailureCallback& on_failure) = 0;
  virtual void CancelSilenceAll(const OVXGroupUpdateSilenceAll& param, const OVXSuccessCallback& on_success,
                                const OVXFailureCallback& on_failure) = 0;
  virtual void GetSilencedInfo(const std::string& cid,
                               const std::function<void(const OVXGroupSilencedInfo& info)>& on_success,
                               const OVXFailureCallback& on_failure) = 0;
  virtual void AddSilencedBlacklist(const OVXGroupUpdateSilencedBlackList& param, const OVXSuccessCallback& on_success,
                                    const OVXFailureCallback& on_failure) = 0;
  virtual void RemoveSilencedBlacklist(const OVXGroupUpdateSilencedBlackList& param,
                                       const OVXSuccessCallback& on_success, const OVXFailureCallback& on_failure) = 0;
  virtual void AddSilencedWhitelist(const OVXGroupUpdateSilencedWhiteList& param, const OVXSuccessCallback& on_success,
                                    const OVXFailureCallback& on_failure) = 0;
  virtual void RemoveSilencedWhitelist(const OVXGroupUpdateSilencedWhiteList& param,
                                       const OVXSuccessCallback& on_success, const OVXFailureCallback& on_failure) = 0;
};

// Cursors are creation times in milliseconds; -1 stands for the newest end of the conversation. Pages come
// oldest first; `has_more` tells whether more messages lie beyond the page in the listing's direction.
class OVXMsgService {
 public:
  virtual ~OVXMsgService() = default;
  virtual bool AddMsgListener(const std::shared_ptr<OVXMsgListener>& listener) = 0;
  virtual bool RemoveMsgListener(const std::shared_ptr<OVXMsgListener>& listener) = 0;
  virtual bool AddMsgChangeListener(const std::shared_ptr<OVXMsgChangeListener>& listener) = 0;
  virtual bool RemoveMsgChangeListener(const std::shared_ptr<OVXMsgChangeListener>& listener) = 0;

  // Stores the message (status sending), runs the pre-send hook, uploads its media and hands it to the server.
  virtual void SendMessage(const OVXMsgSendMessage& msg, const OVXProgressCallback& on_progress,
                           const OVXMessageCallback& on_success, const OVXFailureCallback& on_failure,
                           const OVXStringMap& user_data) = 0;
  // Stores the message on this device only (a hidden conversation shows again); it is never sent.
  virtual void SendMessageTolocal(const OVXMsgSendMessage& msg, const OVXMessageCallback& on_success,
                                  const OVXFailureCallback& on_failure) = 0;
  // Sends again a stored message whose send failed.
  virtual void ResendMessage(const OVXMsgReSendMessage& msg, const OVXProgressCallback& on_progress,
                             const OVXMessageCallback& on_success, const OVXFailureCallback& on_failure,
                             const OVXStringMap& user_data) = 0;
  virtual void GetMessage(const std::string& cid, const std::string& mid, const OVXMessageCallback& on_success,
                          const OVXFailureCallback& on_failure) = 0;
  virtual void GetLocalMessage(const std::string& cid, const std::string& localid, const OVXMessageCallback& on_success,
                               const OVXFailureCallback& on_failure) = 0;
  // `forward` lists the messages after the cursor, otherwise those before it; the filter's order applies.
  virtual void GetLocalMessages(const std::string& cid, int64_t cursor, int32_t count, bool forward,
                                const OVXMsgFilter& filter, const OVXMessagesCallback& on_success,
                                const OVXFailureCallback& on_failure) = 0;
  virtual void ListPreviousLocalMsgs(const std::string& cid, int64_t cursor, int32_t count,
                                     const OVXMessagePageCallback& on_success,
                                     const OVXFailureCallback& on_failure) = 0;
  virtual void ListNextMsgs(const std::string& cid, int64_t cursor, int32_t count,
                            const OVXMessagePageCallback& on_success,
                            const OVXMessagePageFailureCallback& on_failure) = 0;
  virtual void ListPreviousMsgs(const std::string& cid, int64_t cursor, int32_t count,
                                const OVXMessagePageCallback& on_success,
                                const OVXMessagePageFailureCallback& on_failure) = 0;
  virtual void ListMessagesReadStatus(const std::string& cid, const std::string& mid,
                                      const std::function<void(const OVXMsgReadStatus& status)>& on_success,
                                      const OVXFailureCallback& on_failure) = 0;
  // Marks received messages read and sends their read receipts; there is no answer.
  virtual void UpdateMessageToRead(const std::string& cid, const std::vector<std::string>& mids) = 0;
  // Only the sender may recall; every member's engine reports OnMsgRecalled.
  virtual void RecallMessage(const std::string& cid, const std::string& mid, const OVXSuccessCallback& on_success,
                             const OVXFailureCallback& on_failure) = 0;
  // Deletes sent messages for this user, on every device.
  virtual void DeleteMessage(const std::string& cid, const std::vector<std::string>& mids,
                             const OVXSuccessCallback& on_success, const OVXFailureCallback& on_failure) = 0;
  virtual void DeleteLocalMessage(const std::string& cid, const std::vector<std::string>& localids,
                                  const OVXSuccessCallback& on_success, const OVXFailureCallback& on_failure) = 0;
  // Merges: keys absent from an update keep their values.
  virtual void UpdateLocalExtension(const std::vector<OVXMsgLocalExtensionUpdateInfo>& infos,
                                    const OVXSuccessCallback& on_success, const OVXFailureCallback& on_failure) = 0;
  virtual void UpdateLocalMessagesBizInfo(const std::vector<OVXMsgBizUpdateInfo>& infos,
                                          const OVXSuccessCallback& on_success,
                                          const OVXFailureCallback& on_failure) = 0;
  virtual void ParseUrl(const std::string& url, const std::function<void(const OVXShareLink& link)>& on_success,
                        const OVXFailureCallback& on_failure) = 0;
};

class OVXSearchService {
 public:
  virtual ~OVXSearchService() = default;
  // Group conversations of this device whose title holds the keyword.
  virtual void SearchGroupByName(
      const OVXSearchGroupParams& params,
      const std::function<void(const std::vector<OVXConversation>& convs, int32_t total)>& on_success,
      const OVXFailureCallback& on_failure) = 0;
  // Messages of this device whose text (or business text) holds the keyword, ASCII letters matched
  // case-insensitively; `total` counts every hit before the page is cut.
  virtual void SearchChatContent(
      const OVXSearchChatContentParams& params,
      const std::function<void(const std::vector<OVXSearchChatResult>& results, int32_t total)>& on_success,
      const OVXFailureCallback& on_failure) = 0;
};

class OVXMediaService {
 public:
  virtual ~OVXMediaService() = default;
  // Reports the task's id, the start, the progress of the transfer, then exactly one of success (with the new
  // media id) and failure.
  virtual void UploadFile(const OVXUploadFileParam& param,
                          const std::function<void(const std::string& task_id)>& on_create,
                          const std::function<void()>& on_start,
                          const std::function<void(int64_t current_size, int64_t total_size)>& on_progress,
                          const std::function<void(const std::string& media_id)>& on_success,
                          const OVXFailureCallback& on_failure) = 0;
  // Any thread, also while the upload runs: the task of `task_id` (as `on_create` gave it) stops before its
  // next piece and fails with OVX_ERR_CODE_CANCELLED, and none of its file stays on the server. A task that
  // has ended, or is unknown, is left alone.
  virtual void CancelUpload(const std::string& task_id) = 0;
};

class OVXRpcService {
 public:
  virtual ~OVXRpcService() = default;
  virtual void Request(const std::string& path, const std::vector<unsigned char>& body,
                       const OVXRpcRequestHeader& header,
                       const std::function<void(const OVXStringMap& kv_params,
                                                const std::vector<unsigned char>& response_body)>& on_success,
                       const OVXFailureCallback& on_failure) = 0;
};

// Packages of the business type a handler is registered for are delivered to it on an engine thread, with the
// items whose object type it supports.
class OVXSyncService {
 public:
  virtual ~OVXSyncService() = default;
  virtual bool AddSyncDataHandler(int32_t biz_type, const std::shared_ptr<OVXSyncPlusPackageDataHandler>& handler) = 0;
  virtual bool RemoveSyncDataHandler(int32_t biz_type,
                                     const std::shared_ptr<OVXSyncPlusPackageDataHandler>& handler) = 0;
};

}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_OVX_SERVICES_H_
