// The services of a manager: each call names itself, then runs on the manager's thread.

#include "services.h"

#include "controls.h"
#include "manager_core.h"

namespace ostrel {
namespace yorb {
namespace impl {

namespace {

using Core = std::shared_ptr<ManagerCore>;

// Starts the record of a conversation or group call that goes to Controls::Record. It fills in
// only what those calls have in common; users, title, icon, ext, permission and duration keep
// their defaults until the caller sets them. The uid is read from the core at the moment of the
// call, on the caller's thread, so the record shows who the manager belonged to then.
davidi_testing::ConvRequest Request(const Core& core, const std::string& method, const std::string& operator_nick,
                                    const std::string& cid) {
  davidi_testing::ConvRequest request;
  request.uid = core->uid();
  request.method = method;
  request.operator_nick = operator_nick;
  request.cid = cid;
  return request;
}

// Adapts a callback without arguments to the MembersReply that ManagerCore::ChangeGroup takes, so
// every group change can go through the one Run path. The wrapper drops the member list;
// AddMembers is the group change that keeps it and builds its MembersReply straight from the
// caller's callback.
MembersReply Done(const OVXSuccessCallback& ok, const OVXFailureCallback& fail) {
  // `ok` is captured by value because the reply outlives this call: Run moves on to a task that
  // answers later, when the caller's reference may be gone.
  return MembersReply(
      [ok](const std::vector<OVXGroupMember>&) {
        // The wrapping lambda is itself never empty, so a test for an empty callback made on the
        // reply would not notice a missing `ok`. It has to be made here, since calling an empty
        // std::function throws std::bad_function_call.
        if (ok)
          ok();
      },
      fail);
}

// Shows the pattern the other services follow. A service keeps no state but its share of the
// ManagerCore; listener calls and plain reads go straight to the core on the caller's thread and
// return their result, while requests are packed into a lambda and given to Invoke under their
// public name. Callers therefore get the outcome of a request through callbacks and not from the
// return.
class AuthService : public OVXAuthService {
 public:
  // The pointer is taken by value and then moved, so each service adds exactly one owner to the
  // core.
  explicit AuthService(Core core) : core_(std::move(core)) {}
  // Not passed through Invoke: the bool result must be ready when the call returns, so the
  // listener list is changed on the caller's thread. The listener calls of the other services work
  // the same way.
  bool AddListener(const std::shared_ptr<OVXAuthListener>& listener) override {
    return core_->auth_listeners_.Add(listener);
  }
  bool RemoveListener(const std::shared_ptr<OVXAuthListener>& listener) override {
    return core_->auth_listeners_.Remove(listener);
  }
  // There is no callback to answer, so Invoke gets nullptr as its failure callback. What becomes
  // of the login is not reported through this call.
  void Login() override {
    // The local copy is what the lambda captures. Naming core_ inside the lambda would capture
    // `this` instead, and the task could then run after the caller released the service. With the
    // copy, the task itself keeps the core alive until it has run. The same local appears before
    // each Invoke below for this reason.
    Core core = core_;
    core->Invoke("OVXAuthService::Login", nullptr, [core] { core->Login(); });
  }
  void Logout(const OVXSuccessCallback& ok, const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    // `fail` is given twice: inside the reply, for the core to answer with, and to Invoke by
    // itself, because the reply is hidden in the lambda where Invoke cannot reach it. Keep the two
    // the same when adding a call, or the caller hears of some failures and not of others.
    core->Invoke("OVXAuthService::Logout", fail, [core, reply] { core->Logout(reply); });
  }
  // Reads the status on the caller's thread, so it may already differ from what tasks waiting in
  // Invoke will find or bring about.
  OVXConnectionStatus GetConnectionStatus() override { return core_->status(); }

 private:
  Core core_;
};

// Conversation calls. Parameters arrive as references but are captured by value, since the
// caller's strings, vectors and maps may be gone by the time the task runs. Of these calls only
// CreateSingleConversation leaves a record with Controls.
class ConvService : public OVXConvService {
 public:
  explicit ConvService(Core core) : core_(std::move(core)) {}
  bool AddConvListListener(const std::shared_ptr<OVXConvListListener>& l) override {
    return core_->conv_list_listeners_.Add(l);
  }
  bool RemoveConvListListener(const std::shared_ptr<OVXConvListListener>& l) override {
    return core_->conv_list_listeners_.Remove(l);
  }
  bool AddConvChangeListener(const std::shared_ptr<OVXConvChangeListener>& l) override {
    return core_->conv_change_listeners_.Add(l);
  }
  bool RemoveConvChangeListener(const std::shared_ptr<OVXConvChangeListener>& l) override {
    return core_->conv_change_listeners_.Remove(l);
  }
  // Records the request first and then hands it to the core. The record is made on the caller's
  // thread before Invoke, so it exists whatever the outcome of the task, and records of calls from
  // one thread stand in the order of those calls. The trailing map is unnamed and plays no part.
  void CreateSingleConversation(const OVXConvCreateSingleConvParam& param, const OVXConversationCallback& ok,
                                const OVXFailureCallback& fail, const OVXStringMap&) override {
    davidi_testing::ConvRequest request = Request(core_, "OVXConvService::CreateSingleConversation", "", param.cid);
    // The parameter has user ids without nicknames, while the record keeps pairs, so the nickname
    // is left blank. Two uids give two entries in the same order.
    for (const OVXUserId& uid : param.uids)
      request.users.push_back(OVXGroupUserInfo{uid, ""});
    request.ext = param.ext;
    Controls::Get().Record(request);
    Core core = core_;
    ConvReply reply(ok, fail);
    core->Invoke("OVXConvService::CreateSingleConversation", fail,
                 [core, param, reply] { core->CreateSingle(param, reply); });
  }
  void GetConversation(const std::string& cid, const OVXConversationCallback& ok,
                       const OVXFailureCallback& fail) override {
    Core core = core_;
    ConvReply reply(ok, fail);
    core->Invoke("OVXConvService::GetConversation", fail, [core, cid, reply] { core->GetConversation(cid, reply); });
  }
  // Shares ManagerCore::GetConversations with GetLocalConversations; the flag is false here and
  // true there. A change to that core method touches both public calls.
  void GetConversations(const std::vector<std::string>& cids, const OVXConversationsCallback& ok,
                        const OVXFailureCallback& fail) override {
    Core core = core_;
    ConvsReply reply(ok, fail);
    core->Invoke("OVXConvService::GetConversations", fail,
                 [core, cids, reply] { core->GetConversations(cids, false, reply); });
  }
  void GetLocalConversations(const std::vector<std::string>& cids, const OVXConversationsCallback& ok,
                             const OVXFailureCallback& fail) override {
    Core core = core_;
    ConvsReply reply(ok, fail);
    core->Invoke("OVXConvService::GetLocalConversations", fail,
                 [core, cids, reply] { core->GetConversations(cids, true, reply); });
  }
  // Shares ManagerCore::ListConversations with ListAllStatusLocalConvs, which passes true where
  // this passes false. Offset and count go on unchecked, so the core method has to deal with
  // negative or too large values.
  void ListLocalConversationsWithOffset(int32_t offset, int32_t count, const OVXConversationsCallback& ok,
                                        const OVXFailureCallback& fail) override {
    Core core = core_;
    ConvsReply reply(ok, fail);
    core->Invoke("OVXConvService::ListLocalConversationsWithOffset", fail,
                 [core, offset, count, reply] { core->ListConversations(offset, count, false, reply); });
  }
  void ListAllStatusLocalConvs(int32_t offset, int32_t count, const OVXConversationsCallback& ok,
                               const OVXFailureCallback& fail) override {
    Core core = core_;
    ConvsReply reply(ok, fail);
    core->Invoke("OVXConvService::ListAllStatusLocalConvs", fail,
                 [core, offset, count, reply] { core->ListConversations(offset, count, true, reply); });
  }
  void Hide(const std::string& cid, const OVXSuccessCallback& ok, const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    core->Invoke("OVXConvService::Hide", fail, [core, cid, reply] { core->Hide(cid, reply); });
  }
  void Clear(const std::string& cid, const OVXSuccessCallback& ok, const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    core->Invoke("OVXConvService::Clear", fail, [core, cid, reply] { core->Clear(cid, reply); });
  }
  // Success carries an int64_t here, so the reply is a Reply<int64_t> and not the DoneReply that
  // Hide, Clear and Mute use.
  void SetTop(const std::string& cid, bool top, const std::function<void(int64_t)>& ok,
              const OVXFailureCallback& fail) override {
    Core core = core_;
    Reply<int64_t> reply(ok, fail);
    core->Invoke("OVXConvService::SetTop", fail, [core, cid, top, reply] { core->SetTop(cid, top, reply); });
  }
  void Mute(const std::string& cid, bool mute, const OVXSuccessCallback& ok, const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    core->Invoke("OVXConvService::Mute", fail, [core, cid, mute, reply] { core->Mute(cid, mute, reply); });
  }
  void ClearRedPoint(const std::string& cid, const std::string& mid, const OVXSuccessCallback& ok,
                     const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    core->Invoke("OVXConvService::ClearRedPoint", fail,
                 [core, cid, mid, reply] { core->ClearRedPoint(cid, mid, reply); });
  }
  void UpdateDraftMessage(const std::string& cid, const std::string& draft, const OVXSuccessCallback& ok,
                          const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    core->Invoke("OVXConvService::UpdateDraftMessage", fail,
                 [core, cid, draft, reply] { core->UpdateDraft(cid, draft, reply); });
  }
  void UpdateLocalExtension(const std::string& cid, const OVXStringMap& extension, const OVXSuccessCallback& ok,
                            const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    core->Invoke("OVXConvService::UpdateLocalExtension", fail,
                 [core, cid, extension, reply] { core->UpdateConvLocalExtension(cid, extension, reply); });
  }
  void UpdateLocalExtensionByKeys(const std::string& cid, const OVXStringMap& extension, const OVXSuccessCallback& ok,
                                  const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    core->Invoke("OVXConvService::UpdateLocalExtensionByKeys", fail,
                 [core, cid, extension, reply] { core->UpdateConvLocalExtension(cid, extension, reply); });
  }
  void UpdateTypingStatus(const std::string& cid, const OVXUserId& receiver, OVXConvTypingCommand command,
                          OVXConvTypingMessageContent content, const OVXSuccessCallback& ok,
                          const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    core->Invoke("OVXConvService::UpdateTypingStatus", fail, [core, cid, receiver, command, content, reply] {
      core->Typing(cid, receiver, command, content, reply);
    });
  }
  // Goes to the core directly, without Invoke and without a reply. It takes effect on the caller's
  // thread and may therefore overtake a request made just before it that still waits for the
  // manager's thread.
  void SetActiveCid(const std::string& cid) override { core_->SetActiveCid(cid); }

 private:
  Core core_;
};

// Holds the one query for the local children of a parent conversation; it answers with a
// conversation list, as the list calls of ConvService do.
class MultiConvService : public OVXMultiConvService {
 public:
  explicit MultiConvService(Core core) : core_(std::move(core)) {}
  void GetLocalChildConversation(const std::string& parent_cid, const OVXConversationsCallback& ok,
                                 const OVXFailureCallback& fail) override {
    Core core = core_;
    ConvsReply reply(ok, fail);
    core->Invoke("OVXMultiConvService::GetLocalChildConversation", fail,
                 [core, parent_cid, reply] { core->ListChildren(parent_cid, reply); });
  }

 private:
  Core core_;
};

// Group calls come in two kinds. A change of an existing group is described by Change and sent by
// Run, which records it and calls ManagerCore::ChangeGroup. Queries skip both steps and invoke
// their own core method without a record. A new kind of change needs a GroupChange::Kind, a public
// method built on Change and Run, and handling where the core carries it out.
class GroupService : public OVXGroupService {
 public:
  explicit GroupService(Core core) : core_(std::move(core)) {}
  bool AddGroupChangeListener(const std::shared_ptr<OVXGroupChangeListener>& l) override {
    return core_->group_listeners_.Add(l);
  }
  bool RemoveGroupChangeListener(const std::shared_ptr<OVXGroupChangeListener>& l) override {
    return core_->group_listeners_.Remove(l);
  }
  bool AddGroupMemberChangeListener(const std::shared_ptr<OVXGroupMemberChangeListener>& l) override {
    return core_->member_listeners_.Add(l);
  }
  bool RemoveGroupMemberChangeListener(const std::shared_ptr<OVXGroupMemberChangeListener>& l) override {
    return core_->member_listeners_.Remove(l);
  }
  // Does not use Run: there is no cid to name yet, and success must return the new conversation
  // through a ConvReply, not a member list. So it builds and files its own record, with an empty
  // cid and with the title, icon and ext that Run has no full counterpart for.
  void CreateGroupConversation(const OVXGroupCreateGroupConvParam& param, const OVXConversationCallback& ok,
                               const OVXFailureCallback& fail) override {
    davidi_testing::ConvRequest request =
        Request(core_, "OVXGroupService::CreateGroupConversation", param.operator_nick, std::string());
    for (const OVXUserId& uid : param.uids)
      request.users.push_back(OVXGroupUserInfo{uid, ""});
    request.title = param.title;
    request.icon = param.icon;
    request.ext = param.ext;
    Controls::Get().Record(request);
    Core core = core_;
    ConvReply reply(ok, fail);
    core->Invoke("OVXGroupService::CreateGroupConversation", fail,
                 [core, param, reply] { core->CreateGroup(param, reply); });
  }
  // The new title travels in `text`, the field UpdateIcon uses for the icon. The kind is what
  // tells the two apart, both for the record in Run and for whoever handles the change.
  void UpdateDefaultTitle(const OVXGroupUpdateTitle& param, const OVXSuccessCallback& ok,
                          const OVXFailureCallback& fail) override {
    GroupChange change = Change(GroupChange::kTitle, param.operator_nick, param.cid);
    change.text = param.title;
    Run("OVXGroupService::UpdateDefaultTitle", change, Done(ok, fail), fail);
  }
  void UpdateIcon(const OVXGroupUpdateIcon& param, const OVXSuccessCallback& ok,
                  const OVXFailureCallback& fail) override {
    GroupChange change = Change(GroupChange::kIcon, param.operator_nick, param.cid);
    change.text = param.icon;
    Run("OVXGroupService::UpdateIcon", change, Done(ok, fail), fail);
  }
  // Passes the caller's callback into the MembersReply as it is, because success here reports
  // members. The other changes wrap theirs in Done.
  void AddMembers(const OVXGroupJoin& param, const OVXMembersCallback& ok, const OVXFailureCallback& fail) override {
    Run("OVXGroupService::AddMembers", Change(GroupChange::kAddMembers, param.operator_nick, param.cid, param.users),
        MembersReply(ok, fail), fail);
  }
  void RemoveMembers(const OVXGroupKick& param, const OVXSuccessCallback& ok, const OVXFailureCallback& fail) override {
    Run("OVXGroupService::RemoveMembers",
        Change(GroupChange::kRemoveMembers, param.operator_nick, param.cid, param.users), Done(ok, fail), fail);
  }
  void ListLocalMembers(const std::string& cid, int32_t offset, int32_t count, const OVXMembersCallback& ok,
                        const OVXFailureCallback& fail) override {
    Core core = core_;
    MembersReply reply(ok, fail);
    core->Invoke("OVXGroupService::ListLocalMembers", fail,
                 [core, cid, offset, count, reply] { core->ListLocalMembers(cid, offset, count, reply); });
  }
  // Has two success callbacks. Only on_server is part of the reply, and so shares its failure
  // path; on_local goes to the core bare, without the handling a reply gives, and may be empty if
  // the caller passed nothing.
  void ListAllMembers(const std::string& cid, const OVXMembersCallback& on_local, const OVXMembersCallback& on_server,
                      const OVXFailureCallback& fail) override {
    Core core = core_;
    MembersReply reply(on_server, fail);
    core->Invoke("OVXGroupService::ListAllMembers", fail,
                 [core, cid, on_local, reply] { core->ListAllMembers(cid, on_local, reply); });
  }
  void ListAllAdmins(const std::string& cid, const OVXMembersCallback& ok, const OVXFailureCallback& fail) override {
    Core core = core_;
    MembersReply reply(ok, fail);
    core->Invoke("OVXGroupService::ListAllAdmins", fail, [core, cid, reply] { core->ListAdmins(cid, reply); });
  }
  // The public call has no operator nickname, so both the change and its record carry an empty
  // one.
  void Dismiss(const std::string& cid, const OVXSuccessCallback& ok, const OVXFailureCallback& fail) override {
    Run("OVXGroupService::Dismiss", Change(GroupChange::kDismiss, std::string(), cid), Done(ok, fail), fail);
  }
  void Leave(const OVXGroupLeave& param, const OVXSuccessCallback& ok, const OVXFailureCallback& fail) override {
    Run("OVXGroupService::Leave", Change(GroupChange::kLeave, param.operator_nick, param.cid), Done(ok, fail), fail);
  }
  // The braces turn the single owner into a list of one, so the new owner is users[0] with the
  // matching nickname in nicks[0].
  void SetOwner(const OVXGroupSetOwner& param, const OVXSuccessCallback& ok, const OVXFailureCallback& fail) override {
    Run("OVXGroupService::SetOwner", Change(GroupChange::kSetOwner, param.operator_nick, param.cid, {param.owner}),
        Done(ok, fail), fail);
  }
  void AddAdmins(const OVXGroupUpdateAdmins& param, const OVXSuccessCallback& ok,
                 const OVXFailureCallback& fail) override {
    Run("OVXGroupService::AddAdmins", Change(GroupChange::kAddAdmins, param.operator_nick, param.cid, param.members),
        Done(ok, fail), fail);
  }
  void RemoveAdmins(const OVXGroupUpdateAdmins& param, const OVXSuccessCallback& ok,
                    const OVXFailureCallback& fail) override {
    Run("OVXGroupService::RemoveAdmins",
        Change(GroupChange::kRemoveAdmins, param.operator_nick, param.cid, param.members), Done(ok, fail), fail);
  }
  // The permission has its own field in GroupChange. The change is therefore completed after
  // Change returns and before Run, which copies it into the record and the task; setting it later
  // would have no effect on either.
  void SetMemberPermission(const OVXGroupSetMemberPermission& param, const OVXSuccessCallback& ok,
                           const OVXFailureCallback& fail) override {
    GroupChange change = Change(GroupChange::kPermission, param.operator_nick, param.cid);
    change.permission = param.member_permission;
    Run("OVXGroupService::SetMemberPermission", change, Done(ok, fail), fail);
  }
  // Takes the same parameter type as CancelSilenceAll; the kind alone says whether silence is
  // switched on or off. No users are passed, so the list stays empty.
  void SilenceAll(const OVXGroupUpdateSilenceAll& param, const OVXSuccessCallback& ok,
                  const OVXFailureCallback& fail) override {
    Run("OVXGroupService::SilenceAll", Change(GroupChange::kSilenceAll, param.operator_nick, param.cid), Done(ok, fail),
        fail);
  }
  void CancelSilenceAll(const OVXGroupUpdateSilenceAll& param, const OVXSuccessCallback& ok,
                        const OVXFailureCallback& fail) override {
    Run("OVXGroupService::CancelSilenceAll", Change(GroupChange::kCancelSilenceAll, param.operator_nick, param.cid),
        Done(ok, fail), fail);
  }
  void GetSilencedInfo(const std::string& cid, const std::function<void(const OVXGroupSilencedInfo&)>& ok,
                       const OVXFailureCallback& fail) override {
    Core core = core_;
    Reply<const OVXGroupSilencedInfo&> reply(ok, fail);
    core->Invoke("OVXGroupService::GetSilencedInfo", fail, [core, cid, reply] { core->SilencedInfo(cid, reply); });
  }
  // Besides the members, this carries a duration, which is copied without checks or conversion.
  // The whitelist calls have none, so their changes keep the default of 0.
  void AddSilencedBlacklist(const OVXGroupUpdateSilencedBlackList& param, const OVXSuccessCallback& ok,
                            const OVXFailureCallback& fail) override {
    GroupChange change = Change(GroupChange::kAddBlacklist, param.operator_nick, param.cid, param.members);
    change.duration = param.duration;
    Run("OVXGroupService::AddSilencedBlacklist", change, Done(ok, fail), fail);
  }
  void RemoveSilencedBlacklist(const OVXGroupUpdateSilencedBlackList& param, const OVXSuccessCallback& ok,
                               const OVXFailureCallback& fail) override {
    GroupChange change = Change(GroupChange::kRemoveBlacklist, param.operator_nick, param.cid, param.members);
    change.duration = param.duration;
    Run("OVXGroupService::RemoveSilencedBlacklist", change, Done(ok, fail), fail);
  }
  void AddSilencedWhitelist(const OVXGroupUpdateSilencedWhiteList& param, const OVXSuccessCallback& ok,
                            const OVXFailureCallback& fail) override {
    Run("OVXGroupService::AddSilencedWhitelist",
        Change(GroupChange::kAddWhitelist, param.operator_nick, param.cid, param.members), Done(ok, fail), fail);
  }
  void RemoveSilencedWhitelist(const OVXGroupUpdateSilencedWhiteList& param, const OVXSuccessCallback& ok,
                               const OVXFailureCallback& fail) override {
    Run("OVXGroupService::RemoveSilencedWhitelist",
        Change(GroupChange::kRemoveWhitelist, param.operator_nick, param.cid, param.members), Done(ok, fail), fail);
  }

 private:
  // Builds the part that group changes share and leaves text, permission and duration at their
  // defaults for the caller to set. Kinds without users, such as kLeave, rely on the default empty
  // list.
  static GroupChange Change(GroupChange::Kind kind, const std::string& operator_nick, const std::string& cid,
                            const std::vector<OVXGroupUserInfo>& users = {}) {
    GroupChange change;
    change.kind = kind;
    change.operator_nick = operator_nick;
    change.cid = cid;
    // Splits each pair into two parallel lists: users[i] and nicks[i] belong to the same person.
    // Both are pushed in the same step, so they have equal length; a missing nickname must be
    // stored as an empty string and not left out, or later entries would shift to the wrong user.
    for (const OVXGroupUserInfo& user : users) {
      change.users.push_back(user.uid);
      change.nicks.push_back(user.nick_name);
    }
    return change;
  }
  // The single way out for group changes. It turns the change into a test record, files it, and
  // only then queues the work. `reply` must already fit the public callback (see Done), and `fail`
  // is the same callback the reply was built with, for Invoke's own use.
  void Run(const std::string& method, const GroupChange& change, MembersReply reply, const OVXFailureCallback& fail) {
    davidi_testing::ConvRequest request = Request(core_, method, change.operator_nick, change.cid);
    for (size_t i = 0; i < change.users.size(); ++i) {
      // Joins the parallel lists again. The bounds test keeps a change with fewer nicks than users
      // from reading past the end: with users {a, b} and nicks {"x"}, a is recorded with "x" and b
      // with an empty nickname. Changes built by Change have equal lengths and do not need the
      // fallback. On the next statement, both branches are strings of the record, so the choice
      // itself is assigned to; kinds without text simply set an empty title.
      request.users.push_back(OVXGroupUserInfo{change.users[i], i < change.nicks.size() ? change.nicks[i] : ""});
    }
    (change.kind == GroupChange::kIcon ? request.icon : request.title) = change.text;
    request.permission = change.permission;
    request.duration = change.duration;
    Controls::Get().Record(request);
    Core core = core_;
    // The task holds its own copy of the change, so the caller's object may go as soon as Run
    // returns.
    core->Invoke(method, fail, [core, change, reply] { core->ChangeGroup(change, reply); });
  }

  Core core_;
};

// Message calls. They leave no record with Controls. Ids come in two sorts that must not be mixed:
// `mid` for messages looked up, recalled or deleted by message id, and `localid` for
// GetLocalMessage and DeleteLocalMessage.
class MsgService : public OVXMsgService {
 public:
  explicit MsgService(Core core) : core_(std::move(core)) {}
  bool AddMsgListener(const std::shared_ptr<OVXMsgListener>& l) override { return core_->msg_listeners_.Add(l); }
  bool RemoveMsgListener(const std::shared_ptr<OVXMsgListener>& l) override { return core_->msg_listeners_.Remove(l); }
  bool AddMsgChangeListener(const std::shared_ptr<OVXMsgChangeListener>& l) override {
    return core_->msg_change_listeners_.Add(l);
  }
  bool RemoveMsgChangeListener(const std::shared_ptr<OVXMsgChangeListener>& l) override {
    return core_->msg_change_listeners_.Remove(l);
  }
  // The progress callback is not part of the reply, since it may be called any number of times
  // while the reply stands for the outcome. It goes to the core as given, possibly empty. The
  // trailing map is unnamed and plays no part.
  void SendMessage(const OVXMsgSendMessage& msg, const OVXProgressCallback& progress, const OVXMessageCallback& ok,
                   const OVXFailureCallback& fail, const OVXStringMap&) override {
    Core core = core_;
    MsgReply reply(ok, fail);
    core->Invoke("OVXMsgService::SendMessage", fail,
                 [core, msg, progress, reply] { core->Send(msg, progress, reply); });
  }
  void SendMessageTolocal(const OVXMsgSendMessage& msg, const OVXMessageCallback& ok,
                          const OVXFailureCallback& fail) override {
    Core core = core_;
    MsgReply reply(ok, fail);
    core->Invoke("OVXMsgService::SendMessageTolocal", fail, [core, msg, reply] { core->SendToLocal(msg, reply); });
  }
  void ResendMessage(const OVXMsgReSendMessage& msg, const OVXProgressCallback& progress, const OVXMessageCallback& ok,
                     const OVXFailureCallback& fail, const OVXStringMap&) override {
    Core core = core_;
    MsgReply reply(ok, fail);
    core->Invoke("OVXMsgService::ResendMessage", fail,
                 [core, msg, progress, reply] { core->Resend(msg, progress, reply); });
  }
  void GetMessage(const std::string& cid, const std::string& mid, const OVXMessageCallback& ok,
                  const OVXFailureCallback& fail) override {
    Core core = core_;
    MsgReply reply(ok, fail);
    core->Invoke("OVXMsgService::GetMessage", fail, [core, cid, mid, reply] { core->GetMessage(cid, mid, reply); });
  }
  // Takes the local id where GetMessage takes the message id. Both are plain strings, so the
  // compiler will not notice one passed for the other.
  void GetLocalMessage(const std::string& cid, const std::string& localid, const OVXMessageCallback& ok,
                       const OVXFailureCallback& fail) override {
    Core core = core_;
    MsgReply reply(ok, fail);
    core->Invoke("OVXMsgService::GetLocalMessage", fail,
                 [core, cid, localid, reply] { core->GetLocalMessage(cid, localid, reply); });
  }
  void GetLocalMessages(const std::string& cid, int64_t cursor, int32_t count, bool forward, const OVXMsgFilter& filter,
                        const OVXMessagesCallback& ok, const OVXFailureCallback& fail) override {
    Core core = core_;
    MsgsReply reply(ok, fail);
    core->Invoke("OVXMsgService::GetLocalMessages", fail, [core, cid, cursor, count, forward, filter, reply] {
      core->GetLocalMessages(cid, cursor, count, forward, filter, reply);
    });
  }
  void ListPreviousLocalMsgs(const std::string& cid, int64_t cursor, int32_t count, const OVXMessagePageCallback& ok,
                             const OVXFailureCallback& fail) override {
    Core core = core_;
    PageReply reply(ok, fail);
    core->Invoke("OVXMsgService::ListPreviousLocalMsgs", fail,
                 [core, cid, cursor, count, reply] { core->ListLocal(cid, cursor, count, false, reply); });
  }
  // Differs from ListPreviousMsgs in the method name and the `forward` flag, true here and false
  // there. Both use ListServer because their failure callback has another shape than that of the
  // local lists.
  void ListNextMsgs(const std::string& cid, int64_t cursor, int32_t count, const OVXMessagePageCallback& ok,
                    const OVXMessagePageFailureCallback& fail) override {
    ListServer("OVXMsgService::ListNextMsgs", cid, cursor, count, true, ok, fail);
  }
  void ListPreviousMsgs(const std::string& cid, int64_t cursor, int32_t count, const OVXMessagePageCallback& ok,
                        const OVXMessagePageFailureCallback& fail) override {
    ListServer("OVXMsgService::ListPreviousMsgs", cid, cursor, count, false, ok, fail);
  }
  void ListMessagesReadStatus(const std::string& cid, const std::string& mid,
                              const std::function<void(const OVXMsgReadStatus&)>& ok,
                              const OVXFailureCallback& fail) override {
    Core core = core_;
    Reply<const OVXMsgReadStatus&> reply(ok, fail);
    core->Invoke("OVXMsgService::ListMessagesReadStatus", fail,
                 [core, cid, mid, reply] { core->ReadStatus(cid, mid, reply); });
  }
  // Has no callbacks, so Invoke gets nullptr and the caller is not told whether the messages were
  // marked.
  void UpdateMessageToRead(const std::string& cid, const std::vector<std::string>& mids) override {
    Core core = core_;
    core->Invoke("OVXMsgService::UpdateMessageToRead", nullptr, [core, cid, mids] { core->MarkRead(cid, mids); });
  }
  void RecallMessage(const std::string& cid, const std::string& mid, const OVXSuccessCallback& ok,
                     const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    core->Invoke("OVXMsgService::RecallMessage", fail, [core, cid, mid, reply] { core->Recall(cid, mid, reply); });
  }
  void DeleteMessage(const std::string& cid, const std::vector<std::string>& mids, const OVXSuccessCallback& ok,
                     const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    core->Invoke("OVXMsgService::DeleteMessage", fail,
                 [core, cid, mids, reply] { core->DeleteMessages(cid, mids, reply); });
  }
  void DeleteLocalMessage(const std::string& cid, const std::vector<std::string>& localids,
                          const OVXSuccessCallback& ok, const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    core->Invoke("OVXMsgService::DeleteLocalMessage", fail,
                 [core, cid, localids, reply] { core->DeleteLocalMessages(cid, localids, reply); });
  }
  void UpdateLocalExtension(const std::vector<OVXMsgLocalExtensionUpdateInfo>& infos, const OVXSuccessCallback& ok,
                            const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    core->Invoke("OVXMsgService::UpdateLocalExtension", fail,
                 [core, infos, reply] { core->UpdateMsgLocalExtension(infos, reply); });
  }
  void UpdateLocalMessagesBizInfo(const std::vector<OVXMsgBizUpdateInfo>& infos, const OVXSuccessCallback& ok,
                                  const OVXFailureCallback& fail) override {
    Core core = core_;
    DoneReply reply(ok, fail);
    core->Invoke("OVXMsgService::UpdateLocalMessagesBizInfo", fail,
                 [core, infos, reply] { core->UpdateBizInfo(infos, reply); });
  }
  void ParseUrl(const std::string& url, const std::function<void(const OVXShareLink&)>& ok,
                const OVXFailureCallback& fail) override {
    Core core = core_;
    Reply<const OVXShareLink&> reply(ok, fail);
    core->Invoke("OVXMsgService::ParseUrl", fail, [core, url, reply] { core->ParseUrl(url, reply); });
  }

 private:
  // Shared body of the two page calls. `method` is passed in so that Invoke still sees the name of
  // the public call and not of this helper.
  void ListServer(const std::string& method, const std::string& cid, int64_t cursor, int32_t count, bool forward,
                  const OVXMessagePageCallback& ok, const OVXMessagePageFailureCallback& fail) {
    // Page failures are reported with a page argument before the error, while Reply and Invoke
    // expect a callback with the error alone. This adapter bridges the two and passes a default,
    // empty value for the page. It is never empty itself, so the test for a missing `fail` belongs
    // inside it, as in Done.
    OVXFailureCallback on_error = [fail](const OVXError& error) {
      if (fail)
        fail({}, error);
    };
    Core core = core_;
    PageReply reply(ok, on_error);
    core->Invoke(method, on_error,
                 [core, cid, cursor, count, forward, reply] { core->ListServer(cid, cursor, count, forward, reply); });
  }

  Core core_;
};

// Both searches record their parameters and then run a core search. The record has a separate
// field for each sort, `group` or `chat`; only the one that fits the method is filled, so a reader
// of the record should look at `method` first.
class SearchService : public OVXSearchService {
 public:
  explicit SearchService(Core core) : core_(std::move(core)) {}
  void SearchGroupByName(const OVXSearchGroupParams& params,
                         const std::function<void(const std::vector<OVXConversation>&, int32_t)>& ok,
                         const OVXFailureCallback& fail) override {
    davidi_testing::SearchRequest request;
    request.uid = core_->uid();
    request.method = "OVXSearchService::SearchGroupByName";
    request.group = params;
    Controls::Get().Record(request);
    Core core = core_;
    // The template arguments repeat the parameter list of `ok`, so a change of the public
    // callback's signature has to be made here too.
    Reply<const std::vector<OVXConversation>&, int32_t> reply(ok, fail);
    core->Invoke("OVXSearchService::SearchGroupByName", fail,
                 [core, params, reply] { core->SearchGroups(params, reply); });
  }
  void SearchChatContent(const OVXSearchChatContentParams& params,
                         const std::function<void(const std::vector<OVXSearchChatResult>&, int32_t)>& ok,
                         const OVXFailureCallback& fail) override {
    davidi_testing::SearchRequest request;
    request.uid = core_->uid();
    request.method = "OVXSearchService::SearchChatContent";
    request.chat = params;
    Controls::Get().Record(request);
    Core core = core_;
    Reply<const std::vector<OVXSearchChatResult>&, int32_t> reply(ok, fail);
    core->Invoke("OVXSearchService::SearchChatContent", fail,
                 [core, params, reply] { core->SearchMessages(params, reply); });
  }

 private:
  Core core_;
};

class MediaService : public OVXMediaService {
 public:
  explicit MediaService(Core core) : core_(std::move(core)) {}
  // Four callbacks follow an upload. Only `ok` and `fail` make up the reply; the creation, start
  // and progress callbacks go to the core as given, so whoever calls them has to allow for empty
  // ones.
  void UploadFile(const OVXUploadFileParam& param, const std::function<void(const std::string&)>& on_create,
                  const std::function<void()>& on_start, const std::function<void(int64_t, int64_t)>& on_progress,
                  const std::function<void(const std::string&)>& ok, const OVXFailureCallback& fail) override {
    // The record is built by position: the uid first, then the parameter. Reordering the fields of
    // UploadRequest would change what these values mean.
    Controls::Get().Record(davidi_testing::UploadRequest{core_->uid(), param});
    Core core = core_;
    Reply<const std::string&> reply(ok, fail);
    core->Invoke("OVXMediaService::UploadFile", fail, [core, param, on_create, on_start, on_progress, reply] {
      core->Upload(param, on_create, on_start, on_progress, reply);
    });
  }
  // Bypasses Invoke, so a cancel acts from the caller's thread and does not have to wait its turn
  // on the manager's thread.
  void CancelUpload(const std::string& task_id) override { core_->CancelUpload(task_id); }

 private:
  Core core_;
};

// Inside this class the name Request means the member function and hides the helper of that name
// above, which builds conversation records and is not used here.
class RpcService : public OVXRpcService {
 public:
  explicit RpcService(Core core) : core_(std::move(core)) {}
  // The header goes into the record only; the task carries the path and the body, which are what
  // ManagerCore::Rpc is given.
  void Request(const std::string& path, const std::vector<unsigned char>& body, const OVXRpcRequestHeader& header,
               const std::function<void(const OVXStringMap&, const std::vector<unsigned char>&)>& ok,
               const OVXFailureCallback& fail) override {
    Controls::Get().Record(davidi_testing::RpcRequest{core_->uid(), path, body, header});
    Core core = core_;
    Reply<const OVXStringMap&, const std::vector<unsigned char>&> reply(ok, fail);
    core->Invoke("OVXRpcService::Request", fail, [core, path, body, reply] { core->Rpc(path, body, reply); });
  }

 private:
  Core core_;
};

// Handlers are registered per biz_type directly on the core, and the bool is the core's own
// answer. Removal takes the biz_type as well as the handler, so a caller has to keep both.
class SyncService : public OVXSyncService {
 public:
  explicit SyncService(Core core) : core_(std::move(core)) {}
  bool AddSyncDataHandler(int32_t biz_type, const std::shared_ptr<OVXSyncPlusPackageDataHandler>& handler) override {
    return core_->AddSyncHandler(biz_type, handler);
  }
  bool RemoveSyncDataHandler(int32_t biz_type, const std::shared_ptr<OVXSyncPlusPackageDataHandler>& handler) override {
    return core_->RemoveSyncHandler(biz_type, handler);
  }

 private:
  Core core_;
};

}  // namespace

// Gives the manager and its nine services a share of one core, so they all act on the same user,
// listeners and connection. `core` is copied at each step on purpose: moving it into core_ would
// leave the services that are built afterwards with a null pointer.
Manager::Manager(std::shared_ptr<ManagerCore> core)
    : core_(core),
      auth_(std::make_shared<AuthService>(core)),
      conv_(std::make_shared<ConvService>(core)),
      multi_conv_(std::make_shared<MultiConvService>(core)),
      group_(std::make_shared<GroupService>(core)),
      msg_(std::make_shared<MsgService>(core)),
      search_(std::make_shared<SearchService>(core)),
      media_(std::make_shared<MediaService>(core)),
      rpc_(std::make_shared<RpcService>(core)),
      sync_(std::make_shared<SyncService>(core)) {}

OVXUserId Manager::GetUserId() {
  return core_->user();
}
// The getters return the objects made in the constructor, so repeated calls give the same service.
// Since a service owns a share of the core, one that a caller still holds keeps working on a live
// ManagerCore object even after this Manager is destroyed.
std::shared_ptr<OVXAuthService> Manager::GetAuthService() {
  return auth_;
}
std::shared_ptr<OVXConvService> Manager::GetConvService() {
  return conv_;
}
std::shared_ptr<OVXMultiConvService> Manager::GetMultiConvService() {
  return multi_conv_;
}
std::shared_ptr<OVXGroupService> Manager::GetGroupService() {
  return group_;
}
std::shared_ptr<OVXMsgService> Manager::GetMsgService() {
  return msg_;
}
std::shared_ptr<OVXSearchService> Manager::GetSearchService() {
  return search_;
}
std::shared_ptr<OVXMediaService> Manager::GetMediaService() {
  return media_;
}
std::shared_ptr<OVXRpcService> Manager::GetRpcService() {
  return rpc_;
}
std::shared_ptr<OVXSyncService> Manager::GetSyncService() {
  return sync_;
}
// Set on the core from the caller's thread, not through Invoke, so it is not ordered with requests
// that are still waiting there. Set the hook before the first message call if it has to see them
// all.
void Manager::SetMsgServiceHook(const std::shared_ptr<OVXMsgServiceHook>& hook) {
  core_->SetHook(hook);
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
