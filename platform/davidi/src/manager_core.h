#ifndef DAVIDI_SRC_MANAGER_CORE_H_
#define DAVIDI_SRC_MANAGER_CORE_H_

// The engine of one signed-in user: its connection, its local store of conversations, members and messages,
// and every operation its services offer. Operations and server events run on the manager's own thread; the
// local store is touched nowhere else.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "davidi/ovx_listeners.h"
#include "davidi/ovx_services.h"
#include "davidi/ovx_types.h"
#include "engine_shared.h"
#include "reply.h"
#include "server_link.h"
#include "task_runner.h"

namespace ostrel {
namespace yorb {
namespace impl {

class LocalStore;

template <typename L>
class ListenerList {
 public:
  bool Add(const std::shared_ptr<L>& listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!listener)
      return false;
    for (const auto& existing : list_) {
      if (existing == listener)
        return false;
    }
    list_.push_back(listener);
    return true;
  }
  bool Remove(const std::shared_ptr<L>& listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = list_.begin(); it != list_.end(); ++it) {
      if (*it == listener) {
        list_.erase(it);
        return true;
      }
    }
    return false;
  }
  // Calls `fn` on a copy of the list, outside the lock.
  template <typename F>
  void Notify(F fn) const {
    std::vector<std::shared_ptr<L>> copy;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      copy = list_;
    }
    for (const auto& listener : copy)
      fn(*listener);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<L>> list_;
};

using ConvReply = Reply<const OVXConversation&>;
using ConvsReply = Reply<const std::vector<OVXConversation>&>;
using MembersReply = Reply<const std::vector<OVXGroupMember>&>;
using MsgReply = Reply<const OVXMessage&>;
using MsgsReply = Reply<const std::vector<OVXMessage>&>;
using PageReply = Reply<const std::vector<OVXMessage>&, bool>;
using DoneReply = Reply<>;

class ManagerCore : public ServerSession, public std::enable_shared_from_this<ManagerCore> {
 public:
  // `link` is the server this manager talks to, the one of this process or a remote one.
  ManagerCore(std::shared_ptr<EngineShared> engine, const OVXUserId& user, std::shared_ptr<ServerLink> link);
  ~ManagerCore() override;
  // At the engine's end: runs what is queued, ends the manager's thread and lets go of the server link (a
  // remote link's connection ends with its last link). Calls made afterwards are dropped. Off the manager's
  // thread only; on it, the thread and the link end with the manager.
  void Shutdown();

  const OVXUserId& user() const override { return user_; }
  const std::string& uid() const { return user_.uid; }

  // Runs `work` on the manager's thread unless a test control fails the call (then `fail` gets its error
  // there) or holds it.
  void Invoke(const std::string& method, const OVXFailureCallback& fail, std::function<void()> work);
  // Runs a server event on the manager's thread while the manager is connected.
  void Deliver(std::function<void(ServerSession&)> event) override;
  // Runs `fn` on the manager's thread, for test controls that read the local store.
  void RunOnThread(std::function<void(ManagerCore&)> fn);

  ListenerList<OVXAuthListener> auth_listeners_;
  ListenerList<OVXConvListListener> conv_list_listeners_;
  ListenerList<OVXConvChangeListener> conv_change_listeners_;
  ListenerList<OVXGroupChangeListener> group_listeners_;
  ListenerList<OVXGroupMemberChangeListener> member_listeners_;
  ListenerList<OVXMsgListener> msg_listeners_;
  ListenerList<OVXMsgChangeListener> msg_change_listeners_;

  void SetHook(const std::shared_ptr<OVXMsgServiceHook>& hook);
  void SetActiveCid(const std::string& cid);
  // Every cid SetActiveCid was given, in order.
  std::vector<std::string> ActiveCidCallsForTest();
  OVXConnectionStatus status();
  bool AddSyncHandler(int32_t biz_type, const std::shared_ptr<OVXSyncPlusPackageDataHandler>& handler);
  bool RemoveSyncHandler(int32_t biz_type, const std::shared_ptr<OVXSyncPlusPackageDataHandler>& handler);

  // Connection (manager thread).
  void Open();
  void Login();
  void Logout(DoneReply reply);

  // Conversations (manager thread).
  void CreateSingle(const OVXConvCreateSingleConvParam& param, ConvReply reply);
  void GetConversation(const std::string& cid, ConvReply reply);
  void GetConversations(const std::vector<std::string>& cids, bool local_only, ConvsReply reply);
  void ListConversations(int32_t offset, int32_t count, bool all_status, ConvsReply reply);
  void ListChildren(const std::string& parent_cid, ConvsReply reply);
  void Hide(const std::string& cid, DoneReply reply);
  void Clear(const std::string& cid, DoneReply reply);
  void SetTop(const std::string& cid, bool top, Reply<int64_t> reply);
  void Mute(const std::string& cid, bool mute, DoneReply reply);
  void ClearRedPoint(const std::string& cid, const std::string& mid, DoneReply reply);
  void UpdateDraft(const std::string& cid, const std::string& draft, DoneReply reply);
  void UpdateConvLocalExtension(const std::string& cid, const OVXStringMap& extension, DoneReply reply);
  void Typing(const std::string& cid, const OVXUserId& receiver, OVXConvTypingCommand command,
              OVXConvTypingMessageContent content, DoneReply reply);
  void SearchGroups(const OVXSearchGroupParams& params, Reply<const std::vector<OVXConversation>&, int32_t> reply);

  // Groups (manager thread).
  void CreateGroup(const OVXGroupCreateGroupConvParam& param, ConvReply reply);
  void ChangeGroup(const GroupChange& change, MembersReply reply);
  void ListLocalMembers(const std::string& cid, int32_t offset, int32_t count, MembersReply reply);
  void ListAllMembers(const std::string& cid, const OVXMembersCallback& on_local, MembersReply reply);
  void ListAdmins(const std::string& cid, MembersReply reply);
  void SilencedInfo(const std::string& cid, Reply<const OVXGroupSilencedInfo&> reply);

  // Messages (manager thread).
  void Send(const OVXMsgSendMessage& record, const OVXProgressCallback& progress, MsgReply reply);
  void SendToLocal(const OVXMsgSendMessage& record, MsgReply reply);
  void Resend(const OVXMsgReSendMessage& request, const OVXProgressCallback& progress, MsgReply reply);
  void GetMessage(const std::string& cid, const std::string& mid, MsgReply reply);
  void GetLocalMessage(const std::string& cid, const std::string& localid, MsgReply reply);
  void GetLocalMessages(const std::string& cid, int64_t cursor, int32_t count, bool forward, const OVXMsgFilter& filter,
                        MsgsReply reply);
  void ListLocal(const std::string& cid, int64_t cursor, int32_t count, bool forward, PageReply reply);
  void ListServer(const std::string& cid, int64_t cursor, int32_t count, bool forward, PageReply reply);
  void ReadStatus(const std::string& cid, const std::string& mid, Reply<const OVXMsgReadStatus&> reply);
  void MarkRead(const std::string& cid, const std::vector<std::string>& mids);
  void Recall(const std::string& cid, const std::string& mid, DoneReply reply);
  void DeleteMessages(const std::string& cid, const std::vector<std::string>& mids, DoneReply reply);
  void DeleteLocalMessages(const std::string& cid, const std::vector<std::string>& localids, DoneReply reply);
  void UpdateMsgLocalExtension(const std::vector<OVXMsgLocalExtensionUpdateInfo>& infos, DoneReply reply);
  void UpdateBizInfo(const std::vector<OVXMsgBizUpdateInfo>& infos, DoneReply reply);
  void ParseUrl(const std::string& url, Reply<const OVXShareLink&> reply);
  void SearchMessages(const OVXSearchChatContentParams& params,
                      Reply<const std::vector<OVXSearchChatResult>&, int32_t> reply);

  // Media, requests (manager thread).
  void Upload(const OVXUploadFileParam& param, const std::function<void(const std::string&)>& on_create,
              const std::function<void()>& on_start, const std::function<void(int64_t, int64_t)>& on_progress,
              Reply<const std::string&> reply);
  // Any thread: marks the upload of `task_id` for its next report to stop.
  void CancelUpload(const std::string& task_id);
  void Rpc(const std::string& path, const std::vector<unsigned char>& body,
           Reply<const OVXStringMap&, const std::vector<unsigned char>&> reply);

  // Server events (manager thread).
  void OnServerConv(const ConvEvent& event) override;
  void OnServerMessages(const ConvView& view, const std::vector<OVXMessage>& msgs, OVXNewMessageType type) override;
  void OnServerRecall(const std::string& cid, const std::string& mid) override;
  void OnServerReceipt(const std::string& cid, const std::string& mid, int32_t unread_count,
                       int32_t receiver_count) override;
  void OnServerUserExtension(const OVXMessage& msg) override;
  void OnServerTyping(const std::string& cid, OVXConvTypingCommand command,
                      OVXConvTypingMessageContent content) override;
  void OnServerKickout(const std::string& message) override;
  void OnServerSync(const SyncPackage& package, bool reliable) override;
  void OnServerBack() override;

  // Test controls (manager thread).
  std::vector<OVXMessage> LocalMessagesForTest(const std::string& cid) const;

 private:
  class TokenGot;
  class PreSendListener;
  class SyncAck;

  // Posts to the manager's thread; what the task changed is stored before each of its answers and after it.
  void PostTask(std::function<void()> task);
  void SetStatus(OVXConnectionStatus status);
  void OnToken(uint64_t attempt, bool ok, const OVXAuthToken& token, int32_t code, const std::string& message);
  void SyncFromServer();

  // Local store helpers.
  OVXConversation* FindConv(const std::string& cid);
  // The local conversation, fetched from the server when this device does not hold it yet; null when the
  // user is not in it.
  OVXConversation* EnsureConv(const std::string& cid, OVXError* error);
  // Stores the server's view, keeping what only this device knows; true when the conversation is new here.
  bool MergeView(const ConvView& view);
  // `created_at`, when known, finds the message without reading the whole conversation.
  OVXMessage* FindByLocalId(const std::string& cid, const std::string& localid, int64_t created_at = -1);
  OVXMessage* FindByMid(const std::string& cid, const std::string& mid);
  void InsertMessage(const OVXMessage& msg);
  // Moves the message whose created_at changed to its sorted place (as a stable sort would) and returns it.
  OVXMessage* RepositionMessage(const std::string& cid, OVXMessage* msg);
  std::string NewLocalId();
  // Updates last_msg (through the hook's query step) and modify_time from the newest message; true when
  // last_msg changed.
  bool RefreshLastMessage(const std::string& cid, bool force);
  // A recalled message waits for no reading: one of another user's still unread leaves its conversation's count
  // of unread messages, if it was in it. True when the count changed.
  bool UncountRecalled(OVXMessage* local);
  // Marks another user's unread message read; true when it leaves the conversation's count (it was counted).
  bool ReadOne(OVXMessage* local);
  std::vector<OVXConversation> SortedConversations(bool all_status) const;

  // The hook's receive or query step; messages it leaves out stay as they were.
  std::vector<OVXMessage> ApplyHook(const std::vector<OVXMessage>& msgs, bool receive);
  OVXMessage QueryOne(const OVXMessage& msg);

  // Sending.
  // Stores a new message of this user (status sending) and shows its conversation again.
  OVXMessage StoreOutgoing(const OVXMsgSendMessage& record, OVXConversation* conv, bool* unhidden);
  // The hook's step of a send answered (`error` null: `prepared` may leave); the conversation's sends leave
  // from the front of its line as far as they are ready.
  void SendPrepared(const std::string& cid, const std::string& localid, const OVXMessage& prepared,
                    const OVXMsgXpnPush& xpn_push, const OVXError* error);
  void PostReadySends(const std::string& cid);
  void ContinueSend(const std::string& cid, const std::string& localid, const OVXMessage& prepared,
                    const OVXMsgXpnPush& xpn_push, const std::vector<OVXUserId>& receivers,
                    const OVXProgressCallback& progress, MsgReply reply);
  // The rest of a send once the server answered the post, on the manager's thread.
  void FinishSend(const std::string& cid, const std::string& localid, const OVXMessage& outgoing,
                  const std::vector<OVXUserId>& receivers, const OVXMsgXpnPush& xpn_push,
                  const OVXProgressCallback& progress, MsgReply reply, PostOutcome outcome);
  void FailSend(const std::string& cid, const std::string& localid, const OVXError& error, MsgReply reply);
  void StartSend(OVXMessage msg, const OVXMsgXpnPush& xpn_push, const std::vector<OVXUserId>& receivers,
                 const OVXProgressCallback& progress, MsgReply reply);
  // A message from the server that this device sent, known by the local id the post carried, while it has
  // no server id here yet (still sending, or marked failed though the server stored it): it takes the
  // server's id and time and counts as sent. Null when `msg` is no such message.
  OVXMessage* AdoptOwnCopy(const OVXMessage& msg);
  // The (path, media id) pairs of a message's media that are not stored yet.
  static std::vector<std::pair<std::string*, std::string*>> MediaToUpload(OVXMessage* msg);
  // Upload thread: stores the message's media; its reports go to the manager's thread.
  bool UploadMedia(OVXMessage* msg, const OVXProgressCallback& progress, OVXError* error);
  // Runs a transfer of media on the upload thread, one after another.
  void RunUpload(std::function<void()> transfer);
  bool UploadCancelled(const std::string& task_id);
  void EndUpload(const std::string& task_id, bool stored, const std::string& media_id, const OVXError& error,
                 Reply<const std::string&> reply);
  void PostSend(const std::string& cid, const std::string& localid, OVXMessage outgoing, const OVXMsgXpnPush& xpn_push,
                const std::vector<OVXUserId>& receivers, const OVXProgressCallback& progress, MsgReply reply);
  bool UploadOne(const std::string& path, std::string* media_id, const std::function<void(double)>& progress,
                 OVXError* error);

  void NotifyConvs(void (OVXConvChangeListener::*method)(const std::vector<OVXConversation>&),
                   const std::vector<std::string>& cids);
  void NotifyMsgChange(void (OVXMsgChangeListener::*method)(const std::vector<OVXMessage>&),
                       const std::vector<OVXMessage>& msgs);

  // Persistence under the engine's data path (store.cc).
  void Load();
  // Writes what changed since the last save; false with `error` when it could not be stored. Until `task_done`
  // what the running task marked stays marked.
  bool Save(OVXError* error, bool task_done);
  void MarkDirty() { dirty_ = true; }
  // A message changed or removed: the next save writes it. Messages looked up through FindByLocalId or FindByMid
  // or inserted are marked by those; one changed through msgs_ directly needs this.
  void Touch(const std::string& cid, const std::string& localid) { touched_.emplace(cid, localid); }
  bool ReadStore();
  bool ReadJsonStore(const std::string& path);
  void ForgetStoreContents();
  void ReportStoreError(const std::string& what);

  std::shared_ptr<EngineShared> engine_;
  OVXUserId user_;
  std::shared_ptr<ServerLink> link_;
  TaskRunner runner_;

  std::mutex mutex_;  // guards the fields up to the local store
  OVXConnectionStatus status_ = CS_UNCONNECTED;
  uint64_t login_attempt_ = 0;
  std::string active_cid_;
  std::vector<std::string> active_cid_calls_;
  std::shared_ptr<OVXMsgServiceHook> hook_;
  std::multimap<int32_t, std::shared_ptr<OVXSyncPlusPackageDataHandler>> sync_handlers_;

  // Local store: manager thread only.
  bool opened_ = false;
  // Conversations or the store's own values may have changed since the last save.
  bool dirty_ = false;
  std::unique_ptr<LocalStore> store_;
  // What the store holds, so that a save writes only what changed.
  std::map<std::string, std::string> saved_values_;
  std::map<std::string, std::string> saved_convs_;
  std::map<std::string, std::string> saved_members_;
  // Each stored message's record, by its hash: a message looked up and left as it was is not written again.
  std::map<std::string, std::unordered_map<std::string, size_t>> saved_msgs_;
  // Messages (cid, local id) and members (cid) changed since the last save.
  std::set<std::pair<std::string, std::string>> touched_;
  std::set<std::string> touched_members_;
  int64_t next_localid_ = 1;
  // Names this store on the server: local ids alone repeat across a user's devices.
  std::string store_key_;
  std::map<std::string, OVXConversation> convs_;
  // Per cid, oldest first. Boxed, so that keeping a long conversation in order moves pointers, not messages.
  std::map<std::string, std::vector<std::unique_ptr<OVXMessage>>> msgs_;
  std::map<std::string, std::vector<OVXGroupMember>> members_;
  // Local ids of unread messages that arrived while their conversation was active, so were never counted: their
  // reading or recall takes nothing off the count.
  std::set<std::string> uncounted_;
  std::vector<SyncPackage> pending_sync_;
  // Local ids of the sends under way, from the call to the server's answer or the failure: a clear leaves them.
  std::set<std::string> sending_;
  // Per cid, the sends not posted yet, in the order they were made: one whose hook step has not answered holds
  // back those made after it.
  struct QueuedSend {
    std::string localid;
    bool answered = false;
    bool refused = false;
    OVXError error;
    OVXMessage prepared;
    OVXMsgXpnPush xpn_push;
    std::vector<OVXUserId> receivers;
    OVXProgressCallback progress;
    MsgReply reply;
  };
  std::map<std::string, std::deque<QueuedSend>> send_line_;
  // Conversations whose first send in the line has its media on their way.
  std::set<std::string> uploading_lines_;
  // Push parameters and receivers of sends that may be retried.
  std::map<std::string, std::pair<OVXMsgXpnPush, std::vector<OVXUserId>>> send_params_;
  int64_t next_task_ = 1;
  // Uploads running and those asked to stop: the cancel comes from other threads.
  std::mutex uploads_lock_;
  std::set<std::string> running_uploads_;
  std::set<std::string> cancelled_uploads_;
  // The manager is ending: every transfer stops at its next report.
  bool ending_uploads_ = false;
  // Transfers of media run here, so that the manager's thread goes on with every other call meanwhile. Last, so
  // that it ends first.
  TaskRunner uploads_;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_MANAGER_CORE_H_
