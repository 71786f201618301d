/*
 * Keeps one user's conversations, members and messages in step with the server and tells listeners
 * what changed. Calls and server events become tasks on the manager's own runner. Login asks for a
 * token, OnToken connects with it, SyncFromServer merges a snapshot, and only then is CS_AUTHED
 * reported; Deliver drops events that run in any other state. The conversation and message tables
 * are read without a lock and belong to the runner's thread, while mutex_ guards the status, login
 * attempt, hook, sync handlers and active conversation. Listeners and hooks are called with mutex_
 * released.
 */
#include "manager_core.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <sstream>

#include "controls.h"
#include "log.h"
#include "store.h"
#include "util.h"

namespace ostrel {
namespace yorb {
namespace impl {

// The engine's side of one token request.
class ManagerCore::TokenGot : public OVXAuthTokenGotCallback {
 public:
  // The weak pointer lets the application hold on to this callback without keeping the manager
  // alive. The attempt number lets OnToken recognise an answer to a sign-in that is over.
  TokenGot(std::weak_ptr<ManagerCore> core, uint64_t attempt) : core_(std::move(core)), attempt_(attempt) {}

  void OnSuccess(const OVXAuthToken& token) override { Answer(true, token, 0, std::string()); }
  void OnFailure(int32_t code, const std::string& message) override { Answer(false, OVXAuthToken(), code, message); }

 private:
  void Answer(bool ok, const OVXAuthToken& token, int32_t code, const std::string& message) {
    // Only the first answer counts, be it success or failure. The exchange tests and sets in one
    // step, so two threads answering together cannot both pass.
    if (answered_.exchange(true))
      return;
    std::shared_ptr<ManagerCore> core = core_.lock();
    if (!core)
      return;
    uint64_t attempt = attempt_;
    // The application may answer from whatever thread it likes, even within the request itself, so
    // the handling is moved to the manager's thread.
    core->PostTask([core, attempt, ok, token, code, message] { core->OnToken(attempt, ok, token, code, message); });
  }

  std::weak_ptr<ManagerCore> core_;
  uint64_t attempt_;
  std::atomic<bool> answered_{false};
};

// Acknowledgement of one sync package; an answer never given counts as a failure.
class ManagerCore::SyncAck : public OVXSyncPlusAck {
 public:
  SyncAck(std::shared_ptr<ServerLink> link, const std::string& uid, const SyncPackage& package, bool reliable)
      : link_(std::move(link)), uid_(uid), package_(package), reliable_(reliable) {}
  // Runs when the last holder lets go. After Success or Failed the flag is already set and this
  // records nothing, so a handler that wants to answer later has to keep its pointer.
  ~SyncAck() override { Record(false, "not acknowledged"); }

  void Success() override { Record(true, std::string()); }
  void Failed(const std::string& reason) override { Record(false, reason); }

 private:
  void Record(bool success, const std::string& reason) {
    if (answered_.exchange(true))
      return;
    link_->RecordAck(SyncAckRecord{uid_, package_.biz_type, success, reason}, package_, reliable_);
  }

  // The link is held directly rather than through the manager, so an answer given after Shutdown
  // has reset the manager's link_ still has somewhere to go.
  std::shared_ptr<ServerLink> link_;
  std::string uid_;
  SyncPackage package_;
  bool reliable_;
  std::atomic<bool> answered_{false};
};

ManagerCore::ManagerCore(std::shared_ptr<EngineShared> engine, const OVXUserId& user, std::shared_ptr<ServerLink> link)
    : engine_(std::move(engine)),
      user_(user),
      link_(std::move(link)),
      runner_("ovx-" + user.uid),
      uploads_("ovx-up-" + user.uid) {
  std::random_device random;
  std::ostringstream key;
  key << std::hex << random() << random();
  store_key_ = key.str();
}

ManagerCore::~ManagerCore() {
  // Signs the manager off if it is destroyed without Shutdown, which otherwise has done this and
  // reset link_.
  if (link_)
    link_->Disconnect(this);
}

void ManagerCore::Shutdown() {
  // What waits for the server fails at once rather than holding the end for the answer limit.
  if (link_)
    link_->Close();
  {
    // Set before the upload runner is stopped, so that code taking this lock from then on sees
    // that the uploads are ending.
    std::lock_guard<std::mutex> lock(uploads_lock_);
    ending_uploads_ = true;
  }
  // The transfers end first: what they report goes to the manager's thread, which runs it before it ends.
  uploads_.Stop();
  // Unless Stop reports success, the thread may still be using the store and the link, so both
  // stay in place.
  if (!runner_.Stop())
    return;
  // The thread is joined: nothing else reaches the store.
  store_.reset();
  if (!link_)
    return;
  // The reset drops only this manager's reference, and acknowledgements may still hold the link,
  // so the manager has to be signed off explicitly.
  link_->Disconnect(this);
  link_.reset();
}

// The task holds a shared pointer to the manager, which thus lives until the task has run. The
// manager must itself be owned by a shared pointer, so this cannot be called from its constructor
// or destructor.
void ManagerCore::PostTask(std::function<void()> task) {
  std::shared_ptr<ManagerCore> self = shared_from_this();
  runner_.PostTask([self, task = std::move(task)] {
    // The gate stands before the task starts and gets a Save of its own to call. The Save after
    // the task takes in what the task changed without giving an answer, or after its last one.
    AnswerGate gate([&self](OVXError* error) { return self->Save(error, false); });
    task();
    OVXError error;
    self->Save(&error, true);
  });
}

// Controls decides by method and user whether the work runs, fails or waits. Whichever it is, work
// and failure callback run as posted tasks, never inside the caller's own call.
void ManagerCore::Invoke(const std::string& method, const OVXFailureCallback& fail, std::function<void()> work) {
  Controls::Action action = Controls::Get().Take(method, user_.uid);
  if (action.kind == Controls::Action::kFail) {
    Log(OVX_LOG_WARNING, method + " fails on request: " + std::to_string(action.error.code));
    OVXError error = action.error;
    PostTask([fail, error] {
      if (fail)
        fail(error);
    });
    return;
  }
  if (action.kind == Controls::Action::kHold) {
    std::shared_ptr<ManagerCore> self = shared_from_this();
    // The parked function holds the manager, so it stays alive while the call waits. Once let go,
    // the work joins the end of the queue, behind calls made in the meantime.
    Controls::Get().Park(method, [self, work] { self->PostTask(work); });
    return;
  }
  PostTask(std::move(work));
}

void ManagerCore::Deliver(std::function<void(ServerSession&)> event) {
  std::shared_ptr<ManagerCore> self = shared_from_this();
  PostTask([self, event] {
    // The status is checked when the task runs, not when it is posted: an event queued just before
    // a sign-out is dropped.
    if (self->status() == CS_AUTHED)
      event(*self);
  });
}

void ManagerCore::RunOnThread(std::function<void(ManagerCore&)> fn) {
  std::shared_ptr<ManagerCore> self = shared_from_this();
  PostTask([self, fn] { fn(*self); });
}

void ManagerCore::SetHook(const std::shared_ptr<OVXMsgServiceHook>& hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = hook;
}

void ManagerCore::SetActiveCid(const std::string& cid) {
  std::lock_guard<std::mutex> lock(mutex_);
  // OnServerMessages reads this to leave the red point alone for the conversation on screen.
  active_cid_ = cid;
  active_cid_calls_.push_back(cid);
}

std::vector<std::string> ManagerCore::ActiveCidCallsForTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_cid_calls_;
}

// Takes mutex_, which is not recursive, so code already holding it must read status_ directly.
OVXConnectionStatus ManagerCore::status() {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

bool ManagerCore::AddSyncHandler(int32_t biz_type, const std::shared_ptr<OVXSyncPlusPackageDataHandler>& handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handler)
    return false;
  // As the real engine: every registration counts, so a handler added twice hears each package twice.
  sync_handlers_.emplace(biz_type, handler);
  return true;
}

bool ManagerCore::RemoveSyncHandler(int32_t biz_type, const std::shared_ptr<OVXSyncPlusPackageDataHandler>& handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto range = sync_handlers_.equal_range(biz_type);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == handler) {
      // Takes off one registration only: a handler added twice for this type still hears each
      // package once afterwards.
      sync_handlers_.erase(it);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Connection

void ManagerCore::Open() {
  // A second call does nothing, so Load cannot run again over tables already in use.
  if (opened_)
    return;
  opened_ = true;
  Load();
}

void ManagerCore::SetStatus(OVXConnectionStatus status) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A status set again is not reported again. The lock ends before the listeners are called,
    // since they may ask for status() themselves.
    if (status_ == status)
      return;
    status_ = status;
  }
  Log(OVX_LOG_INFO, "connection of " + user_.uid + ": " + std::to_string(status));
  auth_listeners_.Notify([status](OVXAuthListener& l) { l.OnConnectionStatusChanged(status); });
}

void ManagerCore::Login() {
  uint64_t attempt = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A sign-in under way or done makes this call do nothing. The check and the new attempt number
    // share one lock, so two callers cannot both start.
    if (status_ != CS_UNCONNECTED)
      return;
    attempt = ++login_attempt_;
  }
  auth_listeners_.Notify([](OVXAuthListener& l) { l.OnLocalLogin(); });
  // These states are only reported here, in their usual order. The link itself is first asked to
  // connect in OnToken, once there is a token.
  SetStatus(CS_CONNECTING);
  SetStatus(CS_CONNECTED);
  SetStatus(CS_AUTHING);
  EngineSettings settings = engine_->settings();
  auto got = std::make_shared<TokenGot>(weak_from_this(), attempt);
  Log(OVX_LOG_INFO, "asking for the tokens of " + user_.uid);
  // The callback object goes before the function if both are set. With neither, the failure takes
  // the same way as a refused token and so ends in CS_UNCONNECTED.
  if (settings.token_callback) {
    settings.token_callback->OnCallback(user_, got);
  } else if (settings.token_function) {
    settings.token_function(user_, got);
  } else {
    got->OnFailure(OVX_ERR_CODE_NOT_AUTHED, "no token callback");
  }
}

void ManagerCore::OnToken(uint64_t attempt, bool ok, const OVXAuthToken& token, int32_t code,
                          const std::string& message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logout, a kick-out and a newer Login each raise login_attempt_. If attempt 3 is answered
    // after a sign-out has made it 4, the token is dropped rather than signing the user in again.
    if (attempt != login_attempt_ || status_ != CS_AUTHING)
      return;
  }
  OVXError error;
  // A token the server refuses joins the path of a token never obtained. Only the refusal fills
  // error, so its reason is preferred below and the application's message is used otherwise.
  if (ok && !link_->Connect(shared_from_this(), token, engine_->settings().sync_protocols, &error)) {
    ok = false;
    code = error.code;
  }
  if (!ok) {
    Log(OVX_LOG_WARNING, "authentication of " + user_.uid + " failed: " + std::to_string(code));
    std::string reason = error.reason.empty() ? message : error.reason;
    auth_listeners_.Notify([code, reason](OVXAuthListener& l) { l.OnGetAuthCodeFailed(code, reason); });
    // Login starts only from this status, so without it no further attempt would be possible.
    SetStatus(CS_UNCONNECTED);
    return;
  }
  // The local store is brought up to date before the authenticated state is reported, so that whoever
  // starts working on that state finds every conversation and message in place.
  SyncFromServer();
  SetStatus(CS_AUTHED);
  for (const SyncPackage& package : pending_sync_)
    OnServerSync(package, true);
  pending_sync_.clear();
}

void ManagerCore::Logout(DoneReply reply) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Voids a token request still open, whose answer would otherwise complete the sign-in after
    // the user has left.
    ++login_attempt_;
  }
  link_->Disconnect(this);
  SetStatus(CS_UNCONNECTED);
  reply.Ok();
}

void ManagerCore::OnServerKickout(const std::string& message) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++login_attempt_;
  }
  link_->Disconnect(this);
  Log(OVX_LOG_WARNING, user_.uid + " was kicked out");
  // Listeners learn the cause before the status changes, so whoever reacts to CS_UNCONNECTED can
  // already know that it was a kick-out.
  auth_listeners_.Notify([message](OVXAuthListener& l) { l.OnKickout(message); });
  SetStatus(CS_UNCONNECTED);
}

void ManagerCore::OnServerBack() {
  OVXError error;
  if (!link_->SignInAgain(&error)) {
    // A server gone again is met by the next call or return; a token refused now (its session ended
    // meanwhile) is a kick-out: the user signs in anew.
    if (error.code != OVX_ERR_CODE_NOT_CONNECTED)
      OnServerKickout(error.reason);
    return;
  }
  // What came while the connection was down, the server's restart included, arrives as it does at sign-in.
  SyncFromServer();
  std::vector<SyncPackage> pending;
  // Moved out before any handler runs, so the member is already empty while the packages are being
  // handed out.
  pending.swap(pending_sync_);
  for (const SyncPackage& package : pending)
    OnServerSync(package, true);
}

// Merges the whole snapshot first, gathering what changed in separate lists, and calls the
// listeners only afterwards. A listener that looks at another conversation thus finds it up to
// date as well.
void ManagerCore::SyncFromServer() {
  Snapshot snapshot = link_->TakeSnapshot(user_.uid);
  std::vector<OVXConversation> added;
  std::vector<OVXConversation> refreshed;
  std::vector<std::string> kicked;
  std::vector<std::string> dismissed;
  std::vector<OVXMessage> fresh;
  std::vector<OVXMessage> recalled;
  std::vector<OVXMessage> recounted;
  std::vector<OVXMessage> adopted;
  for (const ConvView& view : snapshot.convs) {
    const std::string& cid = view.conv.cid;
    // Read before MergeView overwrites it. The comparison below reports a dismissal or removal
    // once, at the sync that brings it, and not again at each later one.
    OVXConvStatus before = FindConv(cid) ? FindConv(cid)->status : CONV_STATUS_UNKNOW;
    bool is_new = MergeView(view);
    OVXConversation& conv = convs_[cid];
    if (!is_new && before != conv.status && conv.status == CONV_STATUS_DISMISSED)
      dismissed.push_back(cid);
    if (!is_new && before != conv.status && conv.status == CONV_STATUS_KICKED)
      kicked.push_back(cid);
    bool unhide = false;
    for (const OVXMessage& msg : snapshot.messages[cid]) {
      // A message is looked for by mid first, then AdoptOwnCopy is tried. Only one that neither
      // finds gets a new local id, otherwise a message sent from here could appear twice.
      OVXMessage* local = FindByMid(cid, msg.mid);
      if (!local && (local = AdoptOwnCopy(msg)))
        adopted.push_back(*local);
      if (!local) {
        OVXMessage copy = msg;
        copy.localid = NewLocalId();
        copy.status = SEND_STATUS_SENT_SUCCESS;
        InsertMessage(copy);
        fresh.push_back(copy);
        // Only an unread message from someone else, not recalled, adds to the count and brings a
        // hidden conversation back. The user's own messages from elsewhere do neither.
        if (msg.sender.uid != user_.uid && !msg.is_read && !msg.is_recall) {
          conv.red_point += 1;
          unhide = true;
        }
        continue;
      }
      if (msg.is_recall && !local->is_recall) {
        local->is_recall = true;
        local->content = msg.content;
        // The message may have been counted when it came, so its recall has to take it off the red
        // point again.
        UncountRecalled(local);
        recalled.push_back(*local);
      }
      if (local->unread_count != msg.unread_count || local->receiver_count != msg.receiver_count) {
        local->unread_count = msg.unread_count;
        local->receiver_count = msg.receiver_count;
        recounted.push_back(*local);
      }
      local->user_extension = msg.user_extension;
    }
    if (unhide && conv.status == CONV_STATUS_HIDE)
      conv.status = CONV_STATUS_NORMAL;
    // Forced, because a recall or a new receipt count leaves the ids and status of the newest
    // message as they were, and the copy in last_msg would stay old.
    RefreshLastMessage(cid, true);
    (is_new ? added : refreshed).push_back(conv);
  }
  pending_sync_ = snapshot.pending_sync;
  MarkDirty();

  if (!added.empty())
    conv_list_listeners_.Notify([&](OVXConvListListener& l) { l.OnAddedConversations(added); });
  if (!refreshed.empty()) {
    conv_list_listeners_.Notify([&](OVXConvListListener& l) { l.OnRefreshedConversations(refreshed); });
  }
  if (!kicked.empty())
    group_listeners_.Notify([&](OVXGroupChangeListener& l) { l.OnGroupKicked(kicked); });
  if (!dismissed.empty())
    group_listeners_.Notify([&](OVXGroupChangeListener& l) { l.OnGroupDismissed(dismissed); });
  if (!fresh.empty()) {
    // The hook shapes what OnAddedMessages shows, while OnStoredMessages gets the messages as they
    // were stored.
    std::vector<OVXMessage> processed = ApplyHook(fresh, true);
    std::vector<OVXNewMessage> news;
    for (const OVXMessage& msg : processed)
      news.push_back(OVXNewMessage{msg, NEW_MESSAGE_TYPE_OFFLINE});
    msg_listeners_.Notify([&](OVXMsgListener& l) { l.OnAddedMessages(news); });
    msg_listeners_.Notify([&](OVXMsgListener& l) { l.OnStoredMessages(fresh); });
  }
  if (!recalled.empty())
    NotifyMsgChange(&OVXMsgChangeListener::OnMsgRecalled, ApplyHook(recalled, false));
  if (!recounted.empty())
    NotifyMsgChange(&OVXMsgChangeListener::OnMsgUnreadCountChanged, recounted);
  // Needs no check for an empty list, as NotifyMsgChange returns at once on one.
  NotifyMsgChange(&OVXMsgChangeListener::OnMsgStatusChanged, adopted);
  Log(OVX_LOG_INFO, "synced " + std::to_string(snapshot.convs.size()) + " conversations and " +
                        std::to_string(fresh.size()) + " new messages of " + user_.uid);
}

// ---------------------------------------------------------------------------------------------------------------
// Server events

void ManagerCore::OnServerConv(const ConvEvent& event) {
  const std::string cid = event.view.conv.cid;
  MergeView(event.view);
  // Copied after the merge, so the listeners get the server's new values together with what is
  // kept locally, such as the draft and the red point.
  std::vector<OVXConversation> one{convs_[cid]};
  using G = OVXGroupChangeListener;
  switch (event.kind) {
    case ConvEvent::kAdded:
      conv_list_listeners_.Notify([&](OVXConvListListener& l) { l.OnAddedConversations(one); });
      break;
    case ConvEvent::kRefreshed:
      conv_list_listeners_.Notify([&](OVXConvListListener& l) { l.OnRefreshedConversations(one); });
      break;
    case ConvEvent::kTitle:
      group_listeners_.Notify([&](G& l) { l.OnGroupTitleChanged(one); });
      break;
    case ConvEvent::kIcon:
      group_listeners_.Notify([&](G& l) { l.OnGroupIconChanged(one); });
      break;
    case ConvEvent::kMembers:
      group_listeners_.Notify([&](G& l) { l.OnGroupMemberCountChanged(one); });
      if (!event.added.empty())
        member_listeners_.Notify([&](OVXGroupMemberChangeListener& l) { l.OnAddedMembers(event.added); });
      if (!event.removed.empty()) {
        member_listeners_.Notify([&](OVXGroupMemberChangeListener& l) { l.OnRemovedMembers(event.removed); });
      }
      break;
    case ConvEvent::kOwner:
    // Both events share the role updates: each group listener first hears of the owner or the
    // admins, then gets one role notice per updated member.
    case ConvEvent::kAdmins:
      group_listeners_.Notify([&](G& l) {
        if (event.kind == ConvEvent::kOwner) {
          l.OnGroupOwnerChanged(one);
        } else {
          l.OnGroupAdminChanged(one);
        }
        for (const OVXGroupMember& member : event.updated) {
          l.OnGroupMemberRoleChanged(OVXGroupRoleChangedNotify{cid, member.uid, member.role});
        }
      });
      member_listeners_.Notify([&](OVXGroupMemberChangeListener& l) { l.OnUpdatedMembers(event.updated); });
      break;
    case ConvEvent::kPermissions:
      group_listeners_.Notify([&](G& l) { l.OnGroupMemberPermissionsChanged(one); });
      break;
    case ConvEvent::kSilenceAll:
      group_listeners_.Notify([&](G& l) { l.OnGroupSilenceAllChanged(one); });
      break;
    case ConvEvent::kSilenced:
      group_listeners_.Notify([&](G& l) {
        l.OnGroupSilencedStatusChanged(one);
        l.OnGroupSilencedEndtimeChanged(one);
      });
      break;
    case ConvEvent::kDismissed:
      group_listeners_.Notify([&](G& l) { l.OnGroupDismissed({cid}); });
      NotifyConvs(&OVXConvChangeListener::OnConvStatusChanged, {cid});
      break;
    case ConvEvent::kKicked:
      group_listeners_.Notify([&](G& l) { l.OnGroupKicked({cid}); });
      NotifyConvs(&OVXConvChangeListener::OnConvStatusChanged, {cid});
      break;
    // A user who leaves a group is neither kicked nor sees it dismissed, so only the status change
    // is reported.
    case ConvEvent::kLeft:
      NotifyConvs(&OVXConvChangeListener::OnConvStatusChanged, {cid});
      break;
  }
}

void ManagerCore::OnServerMessages(const ConvView& view, const std::vector<OVXMessage>& msgs, OVXNewMessageType type) {
  const std::string cid = view.conv.cid;
  bool is_new = MergeView(view);
  std::vector<OVXMessage> fresh;
  std::vector<OVXMessage> adopted;
  for (const OVXMessage& msg : msgs) {
    // A message delivered again is neither stored nor counted a second time.
    if (FindByMid(cid, msg.mid))
      continue;
    // A message of the user's own that is matched keeps its local entry. It is reported as a
    // status change, not as a new message.
    if (OVXMessage* own = AdoptOwnCopy(msg)) {
      adopted.push_back(*own);
      continue;
    }
    OVXMessage copy = msg;
    copy.localid = NewLocalId();
    copy.status = SEND_STATUS_SENT_SUCCESS;
    InsertMessage(copy);
    fresh.push_back(copy);
  }
  if (!adopted.empty() && RefreshLastMessage(cid, false))
    NotifyConvs(&OVXConvChangeListener::OnConvLastMessageChanged, {cid});
  NotifyMsgChange(&OVXMsgChangeListener::OnMsgStatusChanged, adopted);
  // From here on only messages new to this store matter. Without any, the count and a hidden
  // status stay as they are.
  if (fresh.empty())
    return;
  OVXConversation& conv = convs_[cid];
  bool unhidden = conv.status == CONV_STATUS_HIDE;
  if (unhidden)
    conv.status = CONV_STATUS_NORMAL;
  std::string active;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    active = active_cid_;
  }
  for (const OVXMessage& msg : fresh) {
    if (msg.sender.uid == user_.uid || msg.is_read)
      continue;
    // Three unread messages turn a red point of 2 into 5. If the conversation is the active one it
    // stays 2, and their ids go to uncounted_, so that reading them later takes nothing off.
    if (cid != active)
      conv.red_point += 1;
    else
      uncounted_.insert(msg.localid);
  }
  RefreshLastMessage(cid, false);
  MarkDirty();

  std::vector<OVXMessage> processed = ApplyHook(fresh, true);
  std::vector<OVXNewMessage> news;
  for (const OVXMessage& msg : processed)
    news.push_back(OVXNewMessage{msg, type});
  msg_listeners_.Notify([&](OVXMsgListener& l) { l.OnAddedMessages(news); });
  msg_listeners_.Notify([&](OVXMsgListener& l) { l.OnStoredMessages(fresh); });
  // A new conversation is reported once, with its last message and count already in place, so the
  // separate change notices below would only repeat it.
  if (is_new) {
    std::vector<OVXConversation> one{convs_[cid]};
    conv_list_listeners_.Notify([&](OVXConvListListener& l) { l.OnAddedConversations(one); });
    return;
  }
  if (unhidden)
    NotifyConvs(&OVXConvChangeListener::OnConvStatusChanged, {cid});
  NotifyConvs(&OVXConvChangeListener::OnConvLastMessageChanged, {cid});
  NotifyConvs(&OVXConvChangeListener::OnConvUnreadCountChanged, {cid});
}

void ManagerCore::OnServerRecall(const std::string& cid, const std::string& mid) {
  OVXMessage* local = FindByMid(cid, mid);
  // A recall that comes again, or one for a message not held here, changes nothing and notifies
  // nobody.
  if (!local || local->is_recall)
    return;
  local->is_recall = true;
  // Someone else's message loses its content and keeps only the type. The user's own keeps its
  // content.
  if (local->sender.uid != user_.uid) {
    OVXMsgContentType type = local->content.content_type;
    local->content = OVXMsgContent();
    local->content.content_type = type;
  }
  // Done before the last message is refreshed, since it marks the message as read and last_msg is
  // a copy that should show this.
  const bool uncounted = UncountRecalled(local);
  OVXMessage copy = *local;
  bool last_changed = convs_[cid].last_msg.localid == copy.localid && RefreshLastMessage(cid, true);
  MarkDirty();
  NotifyMsgChange(&OVXMsgChangeListener::OnMsgRecalled, {QueryOne(copy)});
  if (last_changed)
    NotifyConvs(&OVXConvChangeListener::OnConvLastMessageChanged, {cid});
  if (uncounted)
    NotifyConvs(&OVXConvChangeListener::OnConvUnreadCountChanged, {cid});
}

// Returns whether the red point went down, so that the caller can report the new count. The read
// mark is set in last_msg too, because that is a separate copy of the message.
bool ManagerCore::UncountRecalled(OVXMessage* local) {
  const bool counted = ReadOne(local);
  OVXConversation* conv = FindConv(local->cid);
  if (conv && conv->last_msg.localid == local->localid && local->is_read)
    conv->last_msg.is_read = true;
  return counted;
}

// Marks a message read and returns true only if it was part of the red point. One listed in
// uncounted_ becomes read and loses its entry, but returns false. The user's own messages and
// those already read are left alone.
bool ManagerCore::ReadOne(OVXMessage* local) {
  OVXConversation* conv = FindConv(local->cid);
  if (!conv || local->is_read || local->sender.uid == user_.uid)
    return false;
  local->is_read = true;
  if (uncounted_.erase(local->localid))
    return false;
  // The count never goes below 0, even if it was cleared while the message still looked counted.
  conv->red_point = std::max<int32_t>(0, conv->red_point - 1);
  return true;
}

void ManagerCore::OnServerReceipt(const std::string& cid, const std::string& mid, int32_t unread_count,
                                  int32_t receiver_count) {
  OVXMessage* local = FindByMid(cid, mid);
  if (!local)
    return;
  local->unread_count = unread_count;
  local->receiver_count = receiver_count;
  OVXMessage copy = *local;
  OVXConversation* conv = FindConv(cid);
  // The conversation holds its own copy of the last message, so the receipt numbers have to be set
  // there as well.
  if (conv && conv->last_msg.localid == copy.localid) {
    conv->last_msg.unread_count = unread_count;
    conv->last_msg.receiver_count = receiver_count;
  }
  MarkDirty();
  NotifyMsgChange(&OVXMsgChangeListener::OnMsgUnreadCountChanged, {copy});
}

void ManagerCore::OnServerUserExtension(const OVXMessage& msg) {
  OVXMessage* local = FindByMid(msg.cid, msg.mid);
  if (!local)
    return;
  local->user_extension = msg.user_extension;
  OVXMessage copy = *local;
  MarkDirty();
  NotifyMsgChange(&OVXMsgChangeListener::OnMsgUserExtensionChanged, {copy});
}

// Passed straight on: typing is momentary, so nothing is stored and the store is not marked dirty.
void ManagerCore::OnServerTyping(const std::string& cid, OVXConvTypingCommand command,
                                 OVXConvTypingMessageContent content) {
  conv_change_listeners_.Notify([&](OVXConvChangeListener& l) { l.OnConvTypingEvent(cid, command, content); });
}

void ManagerCore::OnServerSync(const SyncPackage& package, bool reliable) {
  std::vector<std::shared_ptr<OVXSyncPlusPackageDataHandler>> handlers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The handlers are copied under the lock and called without it, so that one may add or remove
    // handlers while it receives a package.
    auto range = sync_handlers_.equal_range(package.biz_type);
    for (auto it = range.first; it != range.second; ++it)
      handlers.push_back(it->second);
  }
  bool delivered = false;
  for (const auto& handler : handlers) {
    std::vector<int32_t> supported = handler->SupportTypes();
    std::vector<OVXSyncData> items;
    for (OVXSyncData item : package.datas) {
      // An empty list of types means the handler takes everything. Otherwise it sees only its own
      // types, and a handler left without items is not called.
      if (!supported.empty() && std::find(supported.begin(), supported.end(), item.object_type) == supported.end()) {
        continue;
      }
      item.biz_type = package.biz_type;
      items.push_back(item);
    }
    if (items.empty())
      continue;
    delivered = true;
    SyncPackage part = package;
    part.datas = items;
    std::shared_ptr<OVXSyncPlusAck> ack;
    // Each handler gets its own acknowledgement, covering just the items it was given. The pointer
    // stays null if the package asks for none.
    if (package.with_ack)
      ack = std::make_shared<SyncAck>(link_, user_.uid, part, reliable);
    handler->OnReceived(items, package.extend, ack);
  }
  // A package with items of types 1 and 2, met only by a handler for type 3, reaches nobody. That
  // is recorded as a failure whether or not the package asks for an acknowledgement.
  if (!delivered) {
    link_->RecordAck(SyncAckRecord{user_.uid, package.biz_type, false, "no handler"}, package, reliable);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Local store

OVXConversation* ManagerCore::FindConv(const std::string& cid) {
  // Gives null for an unknown id. The pointer leads to the stored conversation itself, so whoever
  // changes it has to call MarkDirty.
  auto it = convs_.find(cid);
  return it == convs_.end() ? nullptr : &it->second;
}

OVXConversation* ManagerCore::EnsureConv(const std::string& cid, OVXError* error) {
  // A conversation held here needs no connection. One fetched from the server is reported to the
  // listeners as added before it is returned, and error is set only when the result is null.
  if (OVXConversation* conv = FindConv(cid))
    return conv;
  if (status() != CS_AUTHED) {
    *error = ClientError(OVX_ERR_CODE_NOT_CONNECTED, "not connected");
    return nullptr;
  }
  ConvView view;
  if (!link_->GetView(user_.uid, cid, &view)) {
    *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "conversation not found");
    return nullptr;
  }
  MergeView(view);
  std::vector<OVXConversation> one{convs_[cid]};
  conv_list_listeners_.Notify([&](OVXConvListListener& l) { l.OnAddedConversations(one); });
  return FindConv(cid);
}

bool ManagerCore::MergeView(const ConvView& view) {
  const std::string& cid = view.conv.cid;
  auto it = convs_.find(cid);
  bool is_new = it == convs_.end();
  // Saved before the server's view overwrites the entry. The fields that are kept locally are then
  // put back one by one, so a new local field has to be added to that list or each merge will
  // reset it.
  OVXConversation kept = is_new ? OVXConversation() : it->second;
  OVXConversation& conv = convs_[cid];
  conv = view.conv;
  if (!is_new) {
    conv.top_rank = kept.top_rank;
    conv.mute_notification = kept.mute_notification;
    conv.draft = kept.draft;
    conv.local_extension = kept.local_extension;
    conv.user_extension = kept.user_extension;
    conv.red_point = kept.red_point;
    conv.last_msg = kept.last_msg;
    conv.utags = kept.utags;
    // The later time wins, so an older view cannot move the conversation down the list: 200 here
    // and 150 from the server stay 200.
    conv.modify_time = std::max(conv.modify_time, kept.modify_time);
    // What the user took off her list stays off it, a group she has left since as well: only a message shows it
    // again.
    if (kept.status == CONV_STATUS_HIDE && (conv.status == CONV_STATUS_NORMAL || conv.status == CONV_STATUS_KICKED))
      conv.status = CONV_STATUS_HIDE;
  }
  members_[cid] = view.members;
  touched_members_.insert(cid);
  MarkDirty();
  return is_new;
}

namespace {
// The two overloads let one comparison take a time and a message in either order, as equal_range
// compares both ways round.
int64_t CreatedAt(int64_t value) {
  return value;
}
int64_t CreatedAt(const std::unique_ptr<OVXMessage>& msg) {
  return msg->created_at;
}
}  // namespace

OVXMessage* ManagerCore::FindByLocalId(const std::string& cid, const std::string& localid, int64_t created_at) {
  auto it = msgs_.find(cid);
  if (it == msgs_.end() || localid.empty())
    return nullptr;
  if (created_at >= 0) {
    // The list is kept in created_at order: look where the message should be before reading the whole list.
    auto range = std::equal_range(it->second.begin(), it->second.end(), created_at,
                                  [](const auto& a, const auto& b) { return CreatedAt(a) < CreatedAt(b); });
    // Several messages can share one time, so the local id decides among them.
    for (auto msg = range.first; msg != range.second; ++msg) {
      if ((*msg)->localid == localid) {
        Touch(cid, localid);
        return msg->get();
      }
    }
  }
  // Reached without a time, given as a negative created_at, or if the time given is no longer that
  // of the message.
  for (const auto& msg : it->second) {
    if (msg->localid == localid) {
      Touch(cid, localid);
      return msg.get();
    }
  }
  return nullptr;
}

OVXMessage* ManagerCore::FindByMid(const std::string& cid, const std::string& mid) {
  auto it = msgs_.find(cid);
  // A message not yet accepted by the server can lack a mid, so an empty one must not match.
  if (it == msgs_.end() || mid.empty())
    return nullptr;
  for (const auto& msg : it->second) {
    if (msg->mid == mid) {
      Touch(cid, msg->localid);
      return msg.get();
    }
  }
  return nullptr;
}

void ManagerCore::InsertMessage(const OVXMessage& msg) {
  auto& list = msgs_[msg.cid];
  // The place is after messages of the same time, which keeps them in order of arrival: 20 put
  // into 10, 20, 20, 30 goes just before 30. The messages are boxed, so pointers to others stay
  // valid when the list shifts.
  auto at = std::upper_bound(list.begin(), list.end(), msg.created_at,
                             [](int64_t created_at, const auto& other) { return created_at < other->created_at; });
  list.insert(at, std::make_unique<OVXMessage>(msg));
  Touch(msg.cid, msg.localid);
  MarkDirty();
}

// Puts a message back in order after its created_at has changed. It must be in the list of cid,
// and the others must still be sorted. Only the boxes move, so the pointer stays valid.
OVXMessage* ManagerCore::RepositionMessage(const std::string& cid, OVXMessage* msg) {
  auto& list = msgs_[cid];
  auto from = std::find_if(list.begin(), list.end(), [msg](const auto& boxed) { return boxed.get() == msg; });
  const int64_t key = msg->created_at;
  auto earlier = [](const auto& m, int64_t k) { return m->created_at < k; };
  auto later = [](int64_t k, const auto& m) { return k < m->created_at; };
  // Equal times keep their order: earlier neighbours stay before, later ones after.
  auto to = std::upper_bound(list.begin(), from, key, later);
  // The message belongs further forward: in 10, 20, 30, 15 the last one moves to the second place
  // and the two it passes shift back by one.
  if (to != from) {
    std::rotate(to, from, from + 1);
    return msg;
  }
  // Otherwise it moves back, or stays if its place is right: in 40, 20, 30, 50 the first one ends
  // up just before 50.
  to = std::lower_bound(from + 1, list.end(), key, earlier);
  std::rotate(from, from + 1, to);
  return msg;
}

std::string ManagerCore::NewLocalId() {
  // The counter moves even if no message is stored under the new id, so the change is noted here
  // rather than left to InsertMessage.
  MarkDirty();
  return std::to_string(next_localid_++);
}

// Copies the newest message into the conversation and returns whether that changed anything. With
// force the copy is made even if ids and status match, which is needed after a change to the
// message's other fields.
bool ManagerCore::RefreshLastMessage(const std::string& cid, bool force) {
  OVXConversation* conv = FindConv(cid);
  if (!conv)
    return false;
  const auto& list = msgs_[cid];
  if (list.empty()) {
    bool had = !conv->last_msg.localid.empty() || !conv->last_msg.mid.empty();
    conv->last_msg = OVXMessage();
    return had;
  }
  const OVXMessage& newest = *list.back();
  const OVXMessage& last = conv->last_msg;
  if (!force && last.localid == newest.localid && last.mid == newest.mid && last.status == newest.status)
    return false;
  conv->modify_time = std::max(conv->modify_time, newest.created_at);
  // Goes through the query hook, so the conversation list shows the message as a query would.
  conv->last_msg = QueryOne(newest);
  MarkDirty();
  return true;
}

std::vector<OVXConversation> ManagerCore::SortedConversations(bool all_status) const {
  std::vector<OVXConversation> convs;
  for (const auto& entry : convs_) {
    if (all_status || entry.second.status != CONV_STATUS_HIDE)
      convs.push_back(entry.second);
  }
  std::stable_sort(convs.begin(), convs.end(), [](const OVXConversation& a, const OVXConversation& b) {
    // Pinned conversations come first, the latest pinned on top. Those of equal rank, the unpinned
    // with 0 among them, go by latest change, and the stable sort keeps remaining ties in their
    // stored order.
    if (a.top_rank != b.top_rank)
      return a.top_rank > b.top_rank;
    return a.modify_time > b.modify_time;
  });
  return convs;
}

std::vector<OVXMessage> ManagerCore::ApplyHook(const std::vector<OVXMessage>& msgs, bool receive) {
  std::shared_ptr<OVXMsgServiceHook> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hook = hook_;
  }
  if (!hook || msgs.empty())
    return msgs;
  // The hook is the application's code and runs without the lock, which it would need for a call
  // of SetHook.
  std::vector<OVXMessage> changed = receive ? hook->PreReceiveMessage(msgs) : hook->PreQueryMessage(msgs);
  std::vector<OVXMessage> out = msgs;
  // Replacements are matched by local id and conversation, or by mid if they have no local id. One
  // that matches nothing is ignored, and a message the hook leaves out stays as it was, so the
  // result has the size and order of the input.
  for (const OVXMessage& replacement : changed) {
    for (OVXMessage& original : out) {
      bool same = !replacement.localid.empty()
                      ? original.localid == replacement.localid && original.cid == replacement.cid
                      : !replacement.mid.empty() && original.mid == replacement.mid;
      if (same) {
        original = replacement;
        break;
      }
    }
  }
  return out;
}

OVXMessage ManagerCore::QueryOne(const OVXMessage& msg) {
  // The result has as many messages as went in, so there is a first one whatever the hook returns.
  return ApplyHook({msg}, false).front();
}

void ManagerCore::NotifyConvs(void (OVXConvChangeListener::*method)(const std::vector<OVXConversation>&),
                              const std::vector<std::string>& cids) {
  std::vector<OVXConversation> convs;
  for (const std::string& cid : cids) {
    // Ids not held here are skipped, and if none is left the listeners are not called. They get
    // copies, taken after the change they are told of.
    if (const OVXConversation* conv = FindConv(cid))
      convs.push_back(*conv);
  }
  if (convs.empty())
    return;
  conv_change_listeners_.Notify([&](OVXConvChangeListener& l) { (l.*method)(convs); });
}

void ManagerCore::NotifyMsgChange(void (OVXMsgChangeListener::*method)(const std::vector<OVXMessage>&),
                                  const std::vector<OVXMessage>& msgs) {
  if (msgs.empty())
    return;
  msg_change_listeners_.Notify([&](OVXMsgChangeListener& l) { (l.*method)(msgs); });
}

std::vector<OVXMessage> ManagerCore::LocalMessagesForTest(const std::string& cid) const {
  std::vector<OVXMessage> copy;
  auto it = msgs_.find(cid);
  if (it != msgs_.end()) {
    for (const auto& msg : it->second)
      copy.push_back(*msg);
  }
  return copy;
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
