// The client's one entry into conversations and groups. Callers on any thread pass plain arguments and two
// callbacks; every operation moves itself to the file-background thread, calls the engine there and turns
// engine errors into ErrorResult. The engine's conversation and group events reach screens through the
// facade's callback registries.
//
// Each group of operations lives in a file of its own: the lifecycle in im_conversation.cc, the registries
// and dispatchers in im_conversation_registry.cc, queries in im_conversation_query.cc, state updates in
// im_conversation_state.cc, the active conversation in im_conversation_active.cc, creation, typing, search and
// names in im_conversation_create.cc, group profile and members in im_conversation_group.cc, and group roles,
// permissions and silence in im_conversation_group_roles.cc.
//
// Every asynchronous operation answers its caller once: with the success callback or with the failure
// callback. Before IM sign-in (no engine service) the failure is code -1, reason "nullptr".
#ifndef BIZ_IM_IM_CONVERSATION_H_
#define BIZ_IM_IM_CONVERSATION_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "biz/im/im_callback_registry.h"
#include "davidi/davidi.h"
#include "utility/singleton.h"

namespace biz {

class ErrorResult;
class UserProfile;
class IMConvListListener;
class IMConvChangeListener;
class IMGroupChangeListener;
class IMGroupMemberChangeListener;

using IMConvAddCallback = std::function<void(const std::vector<ostrel::yorb::OVXConversation>& convs)>;
using IMConvUpdateCallback = std::function<void(const std::vector<ostrel::yorb::OVXConversation>& convs)>;
using IMConvRemoveCallback = std::function<void(const std::vector<std::string>& cids)>;
using IMGroupDismissCallback = std::function<void(const std::vector<std::string>& cids)>;
using IMConvTopChangedCallback = std::function<void(const std::string& cid, int64_t top_rank)>;
using IMConvMemberCountChangedCallback = std::function<void(const std::string& cid, int64_t count)>;

class IMConversation : public utility::Singleton<IMConversation> {
 public:
  using FailureCallback = std::function<void(const ErrorResult& error)>;
  using DoneCallback = std::function<void()>;
  using ConversationCallback = std::function<void(const ostrel::yorb::OVXConversation& conv)>;
  using ConversationsCallback = std::function<void(const std::vector<ostrel::yorb::OVXConversation>& convs)>;
  using ConversationPageCallback =
      std::function<void(const std::vector<ostrel::yorb::OVXConversation>& convs, bool has_more)>;
  using GroupListCallback = std::function<void(const std::list<ostrel::yorb::OVXConversation>& groups)>;
  using TopChangedCallback = std::function<void(int64_t top_rank, int64_t update_at, int64_t sticky_on_top)>;
  using NamesCallback = std::function<void(const std::map<int64_t, std::string>& names)>;
  using GroupTextCallback = std::function<void(const std::string& cid, const std::string& text)>;
  using MembersCallback = std::function<void(const std::vector<ostrel::yorb::OVXGroupMember>& members)>;
  using AddMembersCallback = std::function<void(const std::vector<ostrel::yorb::OVXGroupMember>& members,
                                                const std::list<std::shared_ptr<UserProfile>>& profiles)>;
  using NickCallback = std::function<void(const std::string& nick)>;
  using SilencedInfoCallback =
      std::function<void(const std::vector<ostrel::yorb::OVXGroupSilencedBlackListMemberInfo>& blacklist,
                         const std::vector<ostrel::yorb::OVXGroupSilencedWhiteListMemberInfo>& whitelist)>;

  IMConversation();
  ~IMConversation();

  // Lifecycle. Attaches the listeners to the engine's services after IM sign-in; idempotent both ways.
  // UnInitialize also lets go of the services and forgets the active conversation.
  void Initialize();
  void UnInitialize();
  // The engine's own notices stop reaching the registries; the services stay (tests use it alone). File thread.
  void DetachEngineListeners();

  // Registration, synchronous, from any thread. A token already present keeps its callback.
  void AddConvCallback(uint64_t token, IMConvAddCallback conv_add_callback, IMConvUpdateCallback conv_update_callback,
                       IMConvRemoveCallback conv_remove_callback, IMGroupDismissCallback group_dissmiss_callback,
                       IMConvTopChangedCallback conv_top_changed_callback);
  void AddCallbackConvTopChanged(uint64_t token, IMConvTopChangedCallback conv_top_changed_callback);
  void AddCallbackConvMemberCountChanged(uint64_t token,
                                         IMConvMemberCountChangedCallback conv_member_count_changed_callback);
  // Removes the five callbacks of AddConvCallback; a member-count callback stays.
  void RemoveConvCallback(uint64_t token);
  void RemoveCallbackConvTopChanged(uint64_t token);
  void RemoveCallbackConvMemberCountChanged(uint64_t token);

  // Dispatchers: on the file-background thread (re-posted from elsewhere), every registered callback.
  void OnAddConversation(const std::vector<ostrel::yorb::OVXConversation>& convs);
  void OnRefreshConversation(const std::vector<ostrel::yorb::OVXConversation>& convs);
  void OnRemoveConversation(const std::vector<std::string>& cids);
  void OnDismissGroup(const std::vector<std::string>& cids);
  void OnConvTopChanged(const ostrel::yorb::OVXConversation& conv);
  void OnGroupMemberCountChanged(const std::string& cid, int64_t count);

  // Queries. Re-posted to the file-background thread unless noted; has-more is always false (one page from
  // offset 0 of `count`).
  void GetConversations(int count, const ConversationPageCallback& onSuccess, const FailureCallback& onFailure);
  // Hidden, kicked and dismissed conversations included.
  void GetAllConversations(int count, const ConversationPageCallback& onSuccess, const FailureCallback& onFailure);
  void GetConversationsById(const std::vector<std::string>& cids, const ConversationsCallback& onSuccess,
                            const FailureCallback& onFailure);
  void GetConversation(const std::string& cid, const ConversationCallback& onSuccess, const FailureCallback& onFailure);
  // This device's record only: a cid it does not hold fails with 564.
  void GetLocalConversation(const std::string& cid, const ConversationCallback& onSuccess,
                            const FailureCallback& onFailure);
  // Answers on the engine's thread.
  void GetSubConversationsById(const std::string& cid, const ConversationsCallback& onSuccess,
                               const FailureCallback& onFailure);

  // State updates. Re-posted unless noted.
  // Hides the conversation from the list; it shows again with its next message.
  void RemoveConversation(const std::string& cid, const DoneCallback& onSuccess, const FailureCallback& onFailure);
  // Removes every message of the conversation for this user.
  void ClearConversation(const std::string& cid, const DoneCallback& onSuccess, const FailureCallback& onFailure);
  // Leaves the group, which is then hidden too.
  void QuitConversation(const std::string& cid, const DoneCallback& onSuccess, const FailureCallback& onFailure);
  // Shows a hidden conversation again through a placeholder message stored on this device and deleted at once.
  void ShowConversation(const std::string& cid, const DoneCallback& onSuccess, const FailureCallback& onFailure);
  // Pins or unpins, and records the time of the change in the local extension "updateAt" (milliseconds).
  // Success: the engine's new top rank, that time, and 1 when pinned or 0.
  void SetTopConversation(const std::string& cid, bool stickyOnTop, const TopChangedCallback& onSuccess,
                          const FailureCallback& onFailure);
  // The engine keeps the list's order itself: a conversation it holds fails as not supported, one it does not
  // hold with 564.
  void MoveToHeadConversation(const std::string& cid, const std::function<void(int64_t)>& onSuccess,
                              const FailureCallback& onFailure);
  // The draft comes first here; answers on the engine's thread.
  void UpdateDraft(const std::string& draft, const std::string& cId, const DoneCallback& onSuccess,
                   const FailureCallback& onFailure);
  void UpdateDraftText(const std::string& cid, const std::string& strDraft, const DoneCallback& onSuccess,
                       const FailureCallback& onFailure);
  // Answers on the engine's thread.
  void ClearConversationRedPoint(const std::string& cId, const std::string& mid, const DoneCallback& onSuccess,
                                 const FailureCallback& onFailure);
  // Any non-zero status switches notifications off.
  void UpdateNotificationOffStatus(const std::string& cid, int status, const DoneCallback& onSuccess,
                                   const FailureCallback& onFailure);
  // Merges `local_ext` into the conversation's local extension; success on the engine's thread.
  void UpdateLocalExtension(const std::string& cid, const std::map<std::string, std::string>& local_ext,
                            const DoneCallback& onSuccess, const FailureCallback& onFailure);
  // One key; an empty cid, key or value fails with -1 "failed due to param empty".
  void UpdateConversationLocalExtensionField(const std::string& cid, const std::string& key, const std::string& value,
                                             const DoneCallback& onSuccess, const FailureCallback& onFailure);

  // Conversation ids and names. Synchronous, any thread.
  // The one-to-one cid of two users: both ids in decimal, the smaller first, joined by ":".
  static std::string MakeSingleCid(int64_t uid1, int64_t uid2);
  // The other user of a one-to-one cid; the user himself for a conversation with himself; 0 when the cid
  // names nobody else.
  int64_t GetPeerId(const ostrel::yorb::OVXConversation& conversation);
  // The contact manager's remark name; `cid` is not used.
  std::string GetDisplayNameByUid(const std::string& cid, int64_t uid);
  std::map<int64_t, std::string> GetDisplayNameByUids(const std::string& cid, const std::vector<int64_t>& uids);
  // Answered on the contact manager's terms.
  void GetDisplayNameByUids(const std::string& cid, const std::vector<int64_t>& uids, const NamesCallback& onSuccess,
                            const FailureCallback& onFailure);

  // Creation, typing, search and the group list.
  // Opens the one-to-one conversation with a person known to the contact manager. The added-conversation
  // registry hears of it before `onSuccess`, whether or not `onSuccess` is given.
  void CreateSingleConversation(int64_t peer_uid, const ConversationCallback& onSuccess,
                                const FailureCallback& onFailure);
  // Creates a group of `uids` (at least two) named `conv_name` (not empty); the icon may be empty. Bad
  // arguments fail with code 1 and inner reason "BIZ_ERROR_INVALID_ARGUMENTS". Announced as above.
  void CreateGroupConversation(const std::vector<int64_t>& uids, const std::string& conv_name,
                               const std::string& conv_icon_media_id, const ConversationCallback& onSuccess,
                               const FailureCallback& onFailure);
  // Tells the peer of a one-to-one conversation that the user is typing; other conversations fail.
  void UpdateTypingStatus(const std::string& cid, ostrel::yorb::OVXConvTypingMessageContent type,
                          ostrel::yorb::OVXConvTypingCommand command, const DoneCallback& onSuccess,
                          const FailureCallback& onFailure);
  // Groups whose title holds the keyword; answers on the engine's thread.
  void SearchConversation(const ostrel::yorb::OVXSearchGroupParams& params, const ConversationsCallback& onSuccess,
                          const FailureCallback& onFailure);
  // Up to `count` groups among the conversations at list positions below `cursor` (of the first 1000). A
  // negative cursor or a count below 1 fails as bad arguments.
  void GetGroups(int64_t cursor, int64_t count, const GroupListCallback& onSuccess, const FailureCallback& onFailure);

  // Group profile and members. Success on the engine's thread unless noted.
  void UpdateTitle(const std::string& title, const std::string& cId, const GroupTextCallback& onSuccess,
                   const FailureCallback& onFailure);
  // An empty icon restores the group's default icon; a group without one fails.
  void UpdateIcon(const std::string& icon, const std::string& cId, const GroupTextCallback& onSuccess,
                  const FailureCallback& onFailure);
  // Success on the file-background thread: the members the engine added and the profiles of those of them
  // the contact manager knows. Users the contact manager does not know at all fail without a request.
  void AddMembers(const std::string& cid, const std::vector<int64_t>& members, const AddMembersCallback& onSuccess,
                  const FailureCallback& onFailure);
  // Users the contact manager does not know at all fail with code 3.
  void RemoveMembers(const std::string& cId, const std::vector<int64_t>& members, const DoneCallback& onSuccess,
                     const FailureCallback& onFailure);
  // One page of the members kept on this device (all of them, up to 131071), owner first, then administrators,
  // then ordinary members. Offset 0 brings the device's list up to date first. Success on the file-background
  // thread.
  void ListMembers(const std::string& cid, int64_t offset, int64_t size, const MembersCallback& onSuccess,
                   const FailureCallback& onFailure);
  // The owner and the administrators, in the engine's order.
  void ListAdmins(const std::string& cid, const MembersCallback& onSuccess, const FailureCallback& onFailure);
  void DisbandGroup(const std::string& cId, const DoneCallback& onSuccess, const FailureCallback& onFailure);
  // Success: the new owner's nick.
  void TransferGroupOwnerWithUid(const std::string& cid, int64_t uid, const NickCallback& onSuccess,
                                 const FailureCallback& onFailure);

  // Group roles, permissions and silence. Success and engine failures on the engine's thread.
  // Role 2 makes the members administrators, 3 ordinary members again.
  void UpdateRoles(const std::string& cid, int32_t role, const std::vector<int64_t>& members,
                   const DoneCallback& onSuccess, const FailureCallback& onFailure);
  // The permissions "groupAdminPermission", "disableRead" (1 or 0) and "atAllPermission".
  void UpdateAuthority(const std::string& cid, int32_t authority, const DoneCallback& onSuccess,
                       const FailureCallback& onFailure);
  void UpdateConversationDisableRead(const std::string& cid, int32_t disableRead, const DoneCallback& onSuccess,
                                     const FailureCallback& onFailure);
  void UpdateConversationAtAllType(const std::string& cid, int32_t type, const DoneCallback& onSuccess,
                                   const FailureCallback& onFailure);
  // Type 1 silences the whole group, 0 ends it.
  void UpdateConversationSilenceAll(const std::string& cid, int32_t type, const DoneCallback& onSuccess,
                                    const FailureCallback& onFailure);
  // The members silenced for a time and those exempt from a group-wide silence.
  void GetSilencedInfo(const std::string& cid, const SilencedInfoCallback& onSuccess, const FailureCallback& onFailure);
  // Silence type 1 silences the members for `duration` seconds, 2 lifts it.
  void UpdateSilencedBlacklist(const std::string& cid, const std::vector<int64_t>& members, int32_t silenceType,
                               int64_t duration, const DoneCallback& onSuccess, const FailureCallback& onFailure);
  // Silence type 1 exempts the members from a group-wide silence, 2 ends the exemption.
  void UpdateSilencedWhitelist(const std::string& cid, const std::vector<int64_t>& members, int32_t silenceType,
                               const DoneCallback& onSuccess, const FailureCallback& onFailure);

  // Active conversation: the one the chat view shows. Runs on the caller's thread; showing a conversation
  // also clears its red point.
  void SetActiveCid(const std::string& cid, bool visible);
  std::string GetActiveCid();

  // Sorting is the engine's; this answers that it is not supported.
  void LocalSortConversation(const std::string& cid, int64_t value,
                             const std::function<void(int64_t, int64_t, int64_t)>& onSuccess,
                             const FailureCallback& onFailure);

 private:
  // The engine services taken by Initialize; empty before it, or when the engine offered none.
  std::shared_ptr<ostrel::yorb::OVXConvService> conv_service();
  std::shared_ptr<ostrel::yorb::OVXMultiConvService> multi_conv_service();
  std::shared_ptr<ostrel::yorb::OVXGroupService> group_service();
  std::shared_ptr<ostrel::yorb::OVXSearchService> search_service();

  bool initialize_ = false;
  std::shared_ptr<ostrel::yorb::OVXConvService> ovx_conv_service_;
  std::shared_ptr<ostrel::yorb::OVXMultiConvService> ovx_multi_conv_service_;
  std::shared_ptr<ostrel::yorb::OVXGroupService> ovx_group_service_;
  std::shared_ptr<ostrel::yorb::OVXSearchService> ovx_search_service_;
  // Guards the four services: the active conversation reads them off the file-background thread.
  std::mutex services_lock_;
  std::shared_ptr<IMConvListListener> conv_list_listener_;
  std::shared_ptr<IMConvChangeListener> conv_change_listener_;
  std::shared_ptr<IMGroupChangeListener> group_change_listener_;
  std::shared_ptr<IMGroupMemberChangeListener> group_member_change_listener_;
  IMCallbackRegistry<IMConvAddCallback> conv_add_callback_;
  IMCallbackRegistry<IMConvUpdateCallback> conv_update_callback_;
  IMCallbackRegistry<IMConvRemoveCallback> conv_remove_callback_;
  IMCallbackRegistry<IMGroupDismissCallback> group_dissmiss_callback_;
  IMCallbackRegistry<IMConvTopChangedCallback> conv_top_changed_callback_;
  IMCallbackRegistry<IMConvMemberCountChangedCallback> conv_member_count_changed_callback_;
  std::recursive_mutex active_cid_lock_;
  std::string active_cid_;
  // What the engine was last told, and which service was told: showing a conversation again after it was
  // hidden, or after a new sign-in, tells the engine anew.
  std::string engine_active_cid_;
  std::weak_ptr<ostrel::yorb::OVXConvService> engine_told_;
};

}  // namespace biz

#endif  // BIZ_IM_IM_CONVERSATION_H_
