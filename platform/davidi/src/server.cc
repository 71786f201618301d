/*
 * Keeps a chat server's state in memory for the whole process and answers the calls that read or
 * change it. Entry points such as PostMessage and ChangeGroup take mutex_, which is not recursive,
 * while helpers such as FindConv, ViewFor, Visible, TellConv and Deliver expect it to be held
 * already. A change collects its events in an Outbox while the lock is held and flushes them after
 * the lock is released, and a ticket keeps the events of successive changes in order. One copy of
 * each message is stored, and what a given user sees of it is worked out on reading by Visible and
 * MessageFor, beside ViewFor for the conversation.
 */
#include "server.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "controls.h"
#include "log.h"
#include "media_codec.h"
#include "util.h"

namespace ostrel {
namespace yorb {
namespace impl {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// What leaves the sender's device: paths are the sender's own, and a text with its encrypted form travels
// only as that form.
void StripForWire(OVXMessage* msg) {
  // The stored copy loses the sender's localid here, so PostMessage saves it in post_key first;
  // MessageFor later hands it back to the sender alone.
  msg->localid.clear();
  msg->local_extension.clear();
  msg->user_extension.clear();
  msg->biz_info = OVXMsgBizInfo();
  // Reading and deleting differ from user to user: MessageFor works out is_read for each viewer,
  // and a deletion is kept under the user, so the shared copy holds neither.
  msg->is_read = false;
  msg->is_delete = false;
  msg->status = SEND_STATUS_SENT_SUCCESS;
  OVXMsgContent& content = msg->content;
  if (!content.text_content.encrypted_text.empty())
    content.text_content.text.clear();
  // Structured messages carry text in each element, so the rule for encrypted text is applied
  // element by element; an element without an encrypted form keeps its plain text.
  for (OVXMsgStructElement& element : content.struct_content.elements) {
    if (!element.text_content.encrypted_text.empty())
      element.text_content.text.clear();
  }
  content.image_content.local_path.clear();
  content.image_content.upload_path.clear();
  content.audio_content.local_path.clear();
  content.video_content.local_path.clear();
  content.video_content.upload_path.clear();
  content.video_content.cover_local_path.clear();
  content.video_content.cover_upload_path.clear();
  content.geo_content.pic_local_path.clear();
}

// A token's text up to its first ".": what names the session it was issued to.
std::string TokenBase(const std::string& token) {
  // "abc.1.2" gives "abc". A token without a dot is returned whole, because find then gives npos
  // and substr runs to the end.
  return token.substr(0, token.find('.'));
}

OVXMsgStructElement Words(const std::string& words) {
  OVXMsgStructElement element;
  element.element_type = ELEMENT_TYPE_TEXT;
  element.text_content.text = words;
  return element;
}

// The nick may be empty, which is what KnownNick gives for a user who has not been named yet; the
// uid still says who is meant.
OVXMsgStructElement Person(const OVXUserId& id, const std::string& nick) {
  OVXMsgStructElement element;
  element.element_type = ELEMENT_TYPE_UID;
  element.uid_element.uid = id;
  element.uid_element.default_nick = nick;
  return element;
}

// The status of the group's member permission `name`, 0 when it has none.
int32_t PermissionStatus(const std::vector<OVXGroupPermission>& permissions, const std::string& name) {
  for (const OVXGroupPermission& permission : permissions) {
    if (permission.permission_group == name)
      return permission.status;
  }
  // A permission that was never set reads the same as one set to 0, so callers compare with 0 and
  // need no separate case for a missing entry.
  return 0;
}

// The mention of everybody as the client writes it: the at-all open id "10" in a user element, or an @ element
// for all.
bool MentionsEveryone(const OVXMsgContent& content) {
  for (const OVXMsgStructElement& element : content.struct_content.elements) {
    if ((element.element_type == ELEMENT_TYPE_UID && element.uid_element.uid.uid == "10") ||
        (element.element_type == ELEMENT_TYPE_AT && element.at_element.at_all))
      return true;
  }
  return false;
}

// A media sequence no one can guess or walk from another: 63 random bits from the system's source.
int64_t RandomSequence() {
  uint64_t value = 0;
  // Zero doubles as the sign to try again: a failed or short read sets it, and the mask can
  // produce it when only the top bit was set. The result therefore lies between 1 and INT64_MAX.
  while (value == 0) {
    if (getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value)))
      value = 0;
    // Clearing the top bit keeps the cast to a signed number from turning negative.
    value &= static_cast<uint64_t>(INT64_MAX);
  }
  return static_cast<int64_t>(value);
}

}  // namespace

namespace {

// A ticket queue shared by all outboxes. It has a mutex of its own, so waiting for a turn does not
// hold the server's state locked.
struct DeliveryOrder {
  std::mutex mutex;
  std::condition_variable turn;
  // Tickets are handed out from next_ticket, and serving is the one whose events may go out now.
  // With next_ticket 7 and serving 5, tickets 5 and 6 are taken and still to be delivered.
  uint64_t next_ticket = 0;
  uint64_t serving = 0;
};

// Made on first use and never destroyed, so a thread still delivering while the process exits does
// not meet a dead mutex.
DeliveryOrder& Order() {
  static DeliveryOrder* order = new DeliveryOrder;
  return *order;
}

}  // namespace

// The ticket is drawn at the first event, while the caller still holds the server's mutex_, so
// ticket order is the order of the changes themselves. An outbox that gets no event draws none and
// holds nobody up. The session is held weakly, so a queued event does not keep a closed one alive.
void Server::Outbox::Add(std::weak_ptr<ServerSession> session, std::function<void(ServerSession&)> event) {
  if (!has_ticket) {
    DeliveryOrder& order = Order();
    std::lock_guard<std::mutex> lock(order.mutex);
    ticket = order.next_ticket++;
    has_ticket = true;
  }
  items.emplace_back(std::move(session), std::move(event));
}

// Hands out the collected events once every earlier ticket has been served. Callers release mutex_
// first, so other calls can go on while this one waits. Each ticket has to be flushed: serving
// moves on only here, and a ticket left out would stop all later ones.
void Server::Outbox::Flush() {
  if (!has_ticket)
    return;
  // A test may hold the handing out here, to show that a later call's events wait for these.
  if (impl::Controls::Get().Take("IMServer::Deliver", std::string()).kind == impl::Controls::Action::kHold) {
    // The promise is shared with the parked function because that function is copied into a
    // std::function, which a promise alone, being movable only, does not allow.
    auto released = std::make_shared<std::promise<void>>();
    std::future<void> go_on = released->get_future();
    impl::Controls::Get().Park("IMServer::Deliver", [released] { released->set_value(); });
    go_on.wait();
  }
  DeliveryOrder& order = Order();
  {
    std::unique_lock<std::mutex> lock(order.mutex);
    // The predicate is checked again on each wake-up, so a spurious wake-up or the end of some
    // other ticket just leads back to waiting.
    order.turn.wait(lock, [&] { return order.serving == ticket; });
  }
  // Delivering only queues each event on its receiver's thread (or connection).
  for (auto& item : items) {
    // A session that has gone since Add is skipped, but the ticket is still served below, so later
    // outboxes are not held up by it.
    if (std::shared_ptr<ServerSession> session = item.first.lock())
      session->Deliver(std::move(item.second));
  }
  items.clear();
  // The outbox is empty again and may be reused: the next Add draws a new ticket.
  has_ticket = false;
  {
    std::lock_guard<std::mutex> lock(order.mutex);
    ++order.serving;
  }
  // All waiters are woken because each waits for a different number; waking a single one could
  // pick a thread whose turn has not come and leave the right one asleep.
  order.turn.notify_all();
}

// The one instance is never destroyed, so sessions and threads that outlive main can still call
// it.
Server& Server::Get() {
  static Server* server = new Server();
  return *server;
}

// A fixed time of 0 means the real clock, so SetFixedNow(0) turns the fixed time off.
int64_t Server::Now() const {
  return fixed_now_ ? fixed_now_ : NowMs();
}

void Server::SetFixedNow(int64_t now_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  fixed_now_ = now_ms;
}

// Gives times that strictly increase, even when the clock stands still or steps back. With the
// clock fixed at 5000 and last_time_ at 4000, three calls give 5000, 5001 and 5002. Message paging
// and ClearForUser compare with these times and count on no two being equal. The caller holds
// mutex_.
int64_t Server::NextTime() {
  last_time_ = std::max(Now(), last_time_ + 1);
  return last_time_;
}

Server::Conv* Server::FindConv(const std::string& cid) {
  auto it = convs_.find(cid);
  return it == convs_.end() ? nullptr : &it->second;
}

// Accepts a null conversation, so the result of FindConv can be passed straight in, and a non-null
// result proves that the conversation exists. The pointer leads into the conversation's own list
// and is to be used only while mutex_ is held.
Server::Stored* Server::FindStored(Conv* conv, const std::string& mid) {
  if (!conv || mid.empty())
    return nullptr;
  for (Stored& stored : conv->messages) {
    if (stored.msg.mid == mid)
      return &stored;
  }
  return nullptr;
}

// Unlike FindStored, this needs a conversation that is not null; callers test it first. The
// pointer stops being valid once members are added or removed.
Server::Member* Server::FindMember(Conv* conv, const std::string& uid) {
  for (Member& member : conv->members) {
    if (member.id.uid == uid)
      return &member;
  }
  return nullptr;
}

// Returns copies, so the list stays usable while the members themselves change, as ChangeGroup
// needs.
std::vector<std::string> Server::MemberUids(const Conv& conv) {
  std::vector<std::string> uids;
  for (const Member& member : conv.members)
    uids.push_back(member.id.uid);
  return uids;
}

OVXGroupMember Server::MemberRecord(const Conv& conv, const Member& member) {
  OVXGroupMember record;
  record.cid = conv.cid;
  record.uid = member.id;
  record.role = member.role;
  record.created_at = member.joined_at;
  record.group_nick = member.nick;
  return record;
}

// Builds the conversation as one user sees it. A current member gets the live state; someone who
// has left gets the view that Depart froze, so later titles and members do not show. Membership is
// checked first, so a frozen view is not used for someone who is back in the group.
ConvView Server::ViewFor(const Conv& conv, const std::string& uid) {
  const bool is_member =
      std::any_of(conv.members.begin(), conv.members.end(), [&](const Member& m) { return m.id.uid == uid; });
  auto left = conv.left_views.find(uid);
  if (!is_member && left != conv.left_views.end())
    return left->second;
  ConvView view;
  OVXConversation& c = view.conv;
  c.cid = conv.cid;
  c.type = conv.type;
  c.biz_type = conv.biz_type;
  c.title = conv.title;
  c.icon = conv.icon;
  c.parent_id = conv.parent_id;
  c.extension = conv.extension;
  c.created_at = conv.created_at;
  c.modify_time = conv.modify_time;
  c.member_limit = conv.member_limit;
  c.silence_all = conv.silence_all;
  c.member_permissions = conv.permissions;
  bool member = false;
  for (const Member& m : conv.members) {
    c.userids.push_back(m.id);
    if (m.role == GROUP_MEMBER_ROLE_OWNER)
      c.owner_uid = m.id;
    if (m.role == GROUP_MEMBER_ROLE_ADMIN)
      c.admins.push_back(m.id);
    member = member || m.id.uid == uid;
    view.members.push_back(MemberRecord(conv, m));
  }
  c.member_count = static_cast<int32_t>(conv.members.size());
  auto black = conv.blacklist.find(uid);
  // A mute whose end has passed counts as absent although the entry stays in the list. The mute is
  // tested before the whitelist, so a user on both lists is shown as muted until it runs out.
  if (black != conv.blacklist.end() && black->second.end_time > Now()) {
    c.silenced_status = GROUP_SILENCE_STATUS_IN_BLACKLIST;
    c.silenced_endtime = black->second.end_time;
  } else if (conv.whitelist.count(uid)) {
    c.silenced_status = GROUP_SILENCE_STATUS_IN_WHITELIST;
  }
  if (conv.dismissed) {
    c.status = CONV_STATUS_DISMISSED;
  } else if (member) {
    c.status = CONV_STATUS_NORMAL;
  } else {
    // former holds those who left by themselves as well as those removed, so both get the kicked
    // status here; the events kLeft and kKicked tell them apart.
    c.status = conv.former.count(uid) ? CONV_STATUS_KICKED : CONV_STATUS_UNKNOW;
  }
  return view;
}

// Decides whether a user may see a message, and each path that hands messages to a user goes
// through it. The order of the tests matters: the user's own deletions and clearing come first, so
// they hide her own messages too.
bool Server::Visible(const Conv& conv, const Stored& stored, const std::string& uid) {
  const OVXMessage& msg = stored.msg;
  auto user = users_.find(uid);
  if (user != users_.end()) {
    auto deleted = user->second.deleted.find(conv.cid);
    if (deleted != user->second.deleted.end() && deleted->second.count(msg.mid))
      return false;
    auto cleared = user->second.cleared_before.find(conv.cid);
    // The comparison includes equality, so all that was stored up to the moment of clearing is
    // hidden. ClearForUser takes a time of its own from NextTime, so a later message always has a
    // greater one.
    if (cleared != user->second.cleared_before.end() && msg.created_at <= cleared->second)
      return false;
  }
  if (msg.sender.uid == uid)
    return true;
  // The receivers were fixed when the message was posted, so someone who joins later, or was left
  // out of a chosen list, does not see it.
  if (!Contains(stored.receivers, uid))
    return false;
  for (const Member& member : conv.members) {
    // In a group only messages from the latest joining on are shown. Someone who was sent a
    // message at 200, left and was added again at 500 no longer sees it. Single conversations have
    // no such limit.
    if (member.id.uid == uid)
      return conv.type != CONV_TYPE_GROUP || msg.created_at >= member.joined_at;
  }
  // A former member still sees what was sent to her while she was in the conversation.
  return conv.former.count(uid) > 0;
}

// Turns the stored copy into the one a given user receives, with her read state, her extensions
// and, for the sender, the localid.
OVXMessage Server::MessageFor(const Conv& conv, const Stored& stored, const std::string& uid) {
  OVXMessage msg = stored.msg;
  msg.receiver_count = static_cast<int32_t>(stored.receivers.size());
  // readers must remain a subset of receivers for this difference to hold; MarkRead and NoteGroup
  // both keep to that. With 4 receivers and 1 reader the count is 3.
  msg.unread_count = static_cast<int32_t>(stored.receivers.size() - stored.readers.size());
  msg.is_read = msg.sender.uid == uid || stored.readers.count(uid) > 0;
  // The sender's device knows its own message by this, also when the post's answer never reached it.
  if (msg.sender.uid == uid)
    msg.localid = stored.post_key;
  auto extension = stored.user_extensions.find(uid);
  if (extension != stored.user_extensions.end())
    msg.user_extension = extension->second;
  // Recalled content stays in the store and is blanked on the way out, so the sender still gets
  // her text while the others get an empty message of the same content type.
  if (msg.is_recall && msg.sender.uid != uid) {
    OVXMsgContentType type = msg.content.content_type;
    msg.content = OVXMsgContent();
    msg.content.content_type = type;
  }
  return msg;
}

// One user may be signed in on several devices, hence the range of sessions. Each gets its own
// copy of the function; the one given as except is left out because it learns the result from the
// answer to its call.
void Server::Tell(Outbox* outbox, const std::string& uid, std::function<void(ServerSession&)> fn,
                  const ServerSession* except) {
  auto range = sessions_.equal_range(uid);
  for (auto it = range.first; it != range.second; ++it) {
    std::shared_ptr<ServerSession> session = it->second.lock();
    if (!session || session.get() == except)
      continue;
    outbox->Add(session, fn);
  }
}

// Tells each listed user of a change to the conversation. The view is taken here and not at
// delivery, so it shows the state at this call: the change must be made before calling. The three
// record lists are the same for every user, while the view is the user's own.
void Server::TellConv(Outbox* outbox, Conv* conv, ConvEvent::Kind kind, const std::vector<std::string>& uids,
                      const std::vector<OVXGroupMember>& added, const std::vector<OVXGroupMember>& removed,
                      const std::vector<OVXGroupMember>& updated) {
  for (const std::string& uid : uids) {
    // A member nobody is signed in as hears nothing: making each one a view of the whole group made a group of
    // 1,000 cost a million member records.
    if (sessions_.find(uid) == sessions_.end())
      continue;
    // Shared by all devices of one user, so the view is built and stored once however many there
    // are.
    auto event = std::make_shared<ConvEvent>();
    event->kind = kind;
    event->view = ViewFor(*conv, uid);
    event->added = added;
    event->removed = removed;
    event->updated = updated;
    Tell(outbox, uid, [event](ServerSession& core) { core.OnServerConv(*event); });
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Connection

bool Server::Connect(const std::shared_ptr<ServerSession>& session, const OVXAuthToken& token,
                     const std::vector<OVXSyncProtocolInfo>& protocols, OVXError* error) {
  std::function<bool(const OVXUserId&, const OVXAuthToken&)> validator;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    validator = token_validator_;
  }
  // Runs without mutex_, so a slow validator does not stop the server and one that calls back into
  // it does not deadlock. With none set, any token that is not empty passes.
  bool valid = validator ? validator(session->user(), token) : !token.access_token.empty();
  if (!valid) {
    *error = ServerError(OVX_ERR_CODE_NOT_AUTHED, "token rejected");
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Tested under the same lock that registers the session. A revocation at the same moment
  // therefore comes either before, and is seen here, or after, and finds the session in the list.
  if (revoked_tokens_.count(TokenBase(token.access_token))) {
    *error = ServerError(OVX_ERR_CODE_NOT_AUTHED, "token revoked");
    return false;
  }
  // Creates the user at the first connection. The domain fills in ids in ReadStatus and Inject,
  // and the protocols tell ReliableFor which packages must be kept; both are replaced by each new
  // connection.
  User& user = users_[session->user().uid];
  user.domain = session->user().domain;
  user.protocols = protocols;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    std::shared_ptr<ServerSession> existing = it->second.lock();
    // Drops sessions that have died and an earlier entry of this same session, so connecting twice
    // does not deliver each event twice. erase returns the next iterator, which keeps the loop
    // valid.
    it = (!existing || existing == session) ? sessions_.erase(it) : std::next(it);
  }
  sessions_.emplace(session->user().uid, session);
  session_tokens_[session.get()] = token.access_token;
  return true;
}

// Compares addresses only and does not use the session otherwise. Dead entries, whose weak
// pointers no longer lock, are removed in the same pass.
void Server::Disconnect(const ServerSession* session) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    std::shared_ptr<ServerSession> existing = it->second.lock();
    it = (!existing || existing.get() == session) ? sessions_.erase(it) : std::next(it);
  }
  session_tokens_.erase(session);
}

// Blocks new connections with tokens of these bases and, when end_connections is set, ends the
// running ones. The test below is against all revoked bases, not just those given: after a call
// for "a" without ending connections, a later call for "b" that ends them ends those of "a" too.
void Server::RevokeTokens(const std::vector<std::string>& bases, bool end_connections) {
  Outbox outbox;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& base : bases) {
      // An empty base would match every token that is empty or starts with a dot.
      if (!base.empty())
        revoked_tokens_.insert(base);
    }
    if (!end_connections)
      return;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
      std::shared_ptr<ServerSession> session = it->second.lock();
      // The end iterator stands both for a session that has died and for one without a recorded
      // token, so a single test below passes over both.
      auto token = session ? session_tokens_.find(session.get()) : session_tokens_.end();
      if (token == session_tokens_.end() || !revoked_tokens_.count(TokenBase(token->second))) {
        ++it;
        continue;
      }
      // The outbox keeps its own reference to the session, so the entry can be removed right
      // after.
      outbox.Add(session, [](ServerSession& core) { core.OnServerKickout("登录已失效，请重新登录"); });
      session_tokens_.erase(token);
      it = sessions_.erase(it);
    }
  }
  outbox.Flush();
}

void Server::KickOut(const std::string& uid, const std::string& message) {
  Outbox outbox;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Has to come before the sessions are erased, since Tell finds its receivers in that list. The
    // token itself is not revoked, so the user may connect again with it.
    Tell(&outbox, uid, [message](ServerSession& core) { core.OnServerKickout(message); });
    auto range = sessions_.equal_range(uid);
    for (auto it = range.first; it != range.second; ++it) {
      if (std::shared_ptr<ServerSession> session = it->second.lock())
        session_tokens_.erase(session.get());
    }
    sessions_.erase(uid);
  }
  outbox.Flush();
}

void Server::SetTokenValidator(std::function<bool(const OVXUserId&, const OVXAuthToken&)> validator) {
  std::lock_guard<std::mutex> lock(mutex_);
  token_validator_ = std::move(validator);
}

// When set, the operator_nick passed to CreateGroup and ChangeGroup is remembered as the user's
// nick and appears in the group's notices. When not set, that name is ignored.
void Server::SetNamesFromCallers(bool taken) {
  std::lock_guard<std::mutex> lock(mutex_);
  names_from_callers_ = taken;
}

// Collects all that a user may see: conversations she is in or has left, their visible messages
// and the waiting sync packages. It is taken under one lock, so the parts fit together.
Snapshot Server::TakeSnapshot(const std::string& uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  Snapshot snapshot;
  for (auto& entry : convs_) {
    Conv& conv = entry.second;
    if (!FindMember(&conv, uid) && !conv.former.count(uid))
      continue;
    snapshot.convs.push_back(ViewFor(conv, uid));
    // Creates the entry even when no message is visible, so each conversation in the snapshot has
    // a list, possibly empty.
    std::vector<OVXMessage>& msgs = snapshot.messages[conv.cid];
    for (const Stored& stored : conv.messages) {
      if (Visible(conv, stored, uid))
        msgs.push_back(MessageFor(conv, stored, uid));
    }
  }
  auto user = users_.find(uid);
  if (user != users_.end())
    snapshot.pending_sync.swap(user->second.pending_sync);
  return snapshot;
}

// ---------------------------------------------------------------------------------------------------------------
// Conversations and groups

bool Server::GetView(const std::string& uid, const std::string& cid, ConvView* view) {
  std::lock_guard<std::mutex> lock(mutex_);
  Conv* conv = FindConv(cid);
  if (!conv || (!FindMember(conv, uid) && !conv->former.count(uid)))
    return false;
  *view = ViewFor(*conv, uid);
  return true;
}

// Opens the conversation of the user and one peer, or returns the existing one. When it exists,
// ext and biz_type are not applied and no event goes out.
bool Server::CreateSingle(const OVXUserId& actor, const std::vector<OVXUserId>& uids, const OVXStringMap& ext,
                          const std::string& biz_type, ConvView* view, OVXError* error) {
  if (uids.empty() || uids.size() > 2 ||
      std::none_of(uids.begin(), uids.end(), [&](const OVXUserId& id) { return id.uid == actor.uid; })) {
    *error = ServerError(OVX_ERR_CODE_INVALID_PARAM, "a single conversation needs the user and one peer");
    return false;
  }
  // {actor, bob} gives uids[1] and {bob, actor} gives uids[0]. With {actor} alone the peer is the
  // actor, which makes a conversation with oneself that has a single member.
  OVXUserId peer = uids.size() == 2 && uids[0].uid == actor.uid ? uids[1] : uids[0];
  std::string cid = SingleCid(actor.uid, peer.uid);
  Outbox outbox;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Conv* conv = FindConv(cid);
    if (!conv) {
      conv = &convs_[cid];
      conv->cid = cid;
      conv->type = CONV_TYPE_SINGLE;
      conv->biz_type = biz_type;
      conv->extension = ext;
      conv->member_limit = 2;
      conv->created_at = conv->modify_time = NextTime();
      conv->members.push_back(Member{actor, GROUP_MEMBER_ROLE_NORMAL, conv->created_at, ""});
      if (peer.uid != actor.uid)
        conv->members.push_back(Member{peer, GROUP_MEMBER_ROLE_NORMAL, conv->created_at, ""});
      // Only the creator's devices are told. The peer learns of the conversation with the first
      // message, because Deliver sends the view along with it.
      TellConv(&outbox, conv, ConvEvent::kAdded, {actor.uid});
    }
    *view = ViewFor(*conv, actor.uid);
  }
  outbox.Flush();
  return true;
}

// Creates a group with the caller as its owner and tells every member. The number in its id is
// used up even when the request is then refused.
bool Server::CreateGroup(const OVXUserId& actor, const OVXGroupCreateGroupConvParam& param, ConvView* view,
                         OVXError* error) {
  Outbox outbox;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string cid = std::to_string(7000000000000000LL + next_group_++);
    if (names_from_callers_ && !param.operator_nick.empty())
      users_[actor.uid].nick = param.operator_nick;
    // Built aside and stored only once it has passed the check, so a refused request leaves no
    // half-made group in convs_.
    Conv conv;
    conv.cid = cid;
    conv.type = CONV_TYPE_GROUP;
    conv.biz_type = param.biz_type;
    conv.title = param.title;
    conv.icon = param.icon;
    conv.parent_id = param.parent_id;
    conv.extension = param.ext;
    if (!param.icon.empty())
      conv.extension["groupDefaultIcon"] = param.icon;
    conv.created_at = conv.modify_time = NextTime();
    conv.members.push_back(Member{actor, GROUP_MEMBER_ROLE_OWNER, conv.created_at, ""});
    for (const OVXUserId& id : param.uids) {
      // The list may name the owner or repeat someone: for owner A and {A, B, B} the group has A
      // and B. {A} alone leaves one member and is refused.
      if (!FindMember(&conv, id.uid))
        conv.members.push_back(Member{id, GROUP_MEMBER_ROLE_NORMAL, conv.created_at, ""});
    }
    if (conv.members.size() < 2) {
      *error = ServerError(OVX_ERR_CODE_INVALID_PARAM, "a group needs at least one member besides its owner");
      return false;
    }
    Conv& stored = convs_[cid] = conv;
    // The members hear of the group before its first notice. The notice takes a later time than
    // the joining time, so Visible lets them see it.
    TellConv(&outbox, &stored, ConvEvent::kAdded, MemberUids(stored));
    NoteGroup(&outbox, &stored, actor, {Words("创建了群聊")});
    *view = ViewFor(stored, actor.uid);
  }
  outbox.Flush();
  return true;
}

// Checks the caller's rights, applies one change and tells those concerned. Whoever adds a case
// should keep every refusal before the first event: an outbox that has drawn a ticket must reach
// Flush. On refusal affected is left untouched.
bool Server::ChangeGroup(const OVXUserId& actor, const GroupChange& change, std::vector<OVXGroupMember>* affected,
                         OVXError* error) {
  Outbox outbox;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Conv* conv = FindConv(change.cid);
    if (!conv || conv->type != CONV_TYPE_GROUP) {
      *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "群聊不存在");
      return false;
    }
    Member* me = FindMember(conv, actor.uid);
    if (conv->dismissed || !me) {
      *error = ServerError(OVX_ERR_CODE_FORBIDDEN, conv->dismissed ? "该群聊已解散" : "你不是该群成员");
      return false;
    }
    if (names_from_callers_ && !change.operator_nick.empty())
      users_[actor.uid].nick = change.operator_nick;
    // Copied into plain values because me points into the member list and is no longer valid after
    // members are added or removed.
    const bool owner = me->role == GROUP_MEMBER_ROLE_OWNER;
    const bool privileged = owner || me->role == GROUP_MEMBER_ROLE_ADMIN;
    // "groupAdminPermission" other than 0: only the owner and the administrators rename the group, change its
    // picture and invite members.
    const bool managed = PermissionStatus(conv->permissions, "groupAdminPermission") != 0;
    // The group settings page shows a reason as it stands: those its leaving, handing over and disbanding meet
    // are in the user's words.
    auto refuse = [&](const std::string& reason) {
      *error = ServerError(OVX_ERR_CODE_FORBIDDEN, reason);
      return false;
    };
    // Finds the member for each named user and fails on the first who is not one. The pointers
    // hold only until the list changes, so the cases take their records before they remove anyone.
    auto targets = [&](std::vector<Member*>* out) {
      for (const OVXUserId& id : change.users) {
        Member* member = FindMember(conv, id.uid);
        if (!member) {
          *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "该用户不是群成员");
          return false;
        }
        out->push_back(member);
      }
      return true;
    };
    // The members before the change. When C is added to A and B, C is told kAdded with the whole
    // group, while A and B are told kMembers with the new record.
    const std::vector<std::string> everyone = MemberUids(*conv);
    std::vector<Member*> members;
    std::vector<OVXGroupMember> records;
    const int64_t now = Now();
    switch (change.kind) {
      case GroupChange::kTitle:
      case GroupChange::kIcon: {
        if (managed && !privileged)
          return refuse("只有群主或管理员可以修改群信息");
        // Compared before the title is overwritten. Setting the same title again still sends the
        // event but writes no notice into the history.
        const bool renamed = change.kind == GroupChange::kTitle && conv->title != change.text;
        (change.kind == GroupChange::kTitle ? conv->title : conv->icon) = change.text;
        TellConv(&outbox, conv, change.kind == GroupChange::kTitle ? ConvEvent::kTitle : ConvEvent::kIcon, everyone);
        if (renamed)
          NoteGroup(&outbox, conv, actor, {Words("将群名称修改为“" + change.text + "”")});
        break;
      }
      case GroupChange::kAddMembers: {
        if (managed && !privileged)
          return refuse("只有群主或管理员可以邀请成员");
        if (conv->members.size() + change.users.size() > static_cast<size_t>(conv->member_limit)) {
          *error = ServerError(OVX_ERR_CODE_CONFLICT, "群成员已达上限");
          return false;
        }
        // One joining time for the whole batch, earlier than that of the notice written below, so
        // the newcomers see the line about their own joining.
        int64_t joined = NextTime();
        for (size_t i = 0; i < change.users.size(); ++i) {
          // Skips those already in the group and repeats within the list; when nobody is left, no
          // event goes out and no notice is written.
          if (FindMember(conv, change.users[i].uid))
            continue;
          conv->members.push_back(Member{change.users[i], GROUP_MEMBER_ROLE_NORMAL, joined, std::string()});
          // Someone who comes back is a member again in every respect, so the mark of a former
          // member and the frozen view both go.
          conv->former.erase(change.users[i].uid);
          conv->left_views.erase(change.users[i].uid);
          records.push_back(MemberRecord(*conv, conv->members.back()));
        }
        std::vector<std::string> newcomers;
        for (const OVXGroupMember& record : records)
          newcomers.push_back(record.uid.uid);
        if (!records.empty()) {
          TellConv(&outbox, conv, ConvEvent::kAdded, newcomers);
          TellConv(&outbox, conv, ConvEvent::kMembers, everyone, records);
          NoteMembers(&outbox, conv, actor, change, records);
        }
        break;
      }
      case GroupChange::kRemoveMembers:
        if (!privileged)
          return refuse("只有群主或管理员可以移除成员");
        if (!targets(&members))
          return false;
        // All targets are checked before anyone is removed, so a refusal leaves the membership as
        // it was. Nobody can remove the owner, and only the owner can remove an administrator.
        for (Member* member : members) {
          if (member->role == GROUP_MEMBER_ROLE_OWNER || (!owner && member->role == GROUP_MEMBER_ROLE_ADMIN)) {
            return refuse("不能移除该成员");
          }
        }
        // The records are taken first because removing a member shifts the others in the list, and
        // the pointers in members would then lead to the wrong person.
        for (Member* member : members)
          records.push_back(MemberRecord(*conv, *member));
        for (const OVXGroupMember& record : records) {
          Depart(conv, record.uid.uid);
          conv->blacklist.erase(record.uid.uid);
          conv->whitelist.erase(record.uid.uid);
          // Sent after Depart, so the removed user gets the view that was just frozen for her.
          // Those who remain are told below, from a list that no longer names her.
          TellConv(&outbox, conv, ConvEvent::kKicked, {record.uid.uid});
        }
        TellConv(&outbox, conv, ConvEvent::kMembers, MemberUids(*conv), {}, records);
        NoteMembers(&outbox, conv, actor, change, records);
        break;
      case GroupChange::kDismiss:
        if (!owner)
          return refuse("只有群主可以解散群聊");
        // The members keep the group, its history ending with this line, which names the owner as they last named
        // themselves: the engine's call gives no name.
        NoteGroup(&outbox, conv, actor, {Words("解散了群聊")});
        // Set after the notice, so the view sent with that line still shows a normal group, and
        // kDismissed is the event that brings the new status.
        conv->dismissed = true;
        TellConv(&outbox, conv, ConvEvent::kDismissed, everyone);
        break;
      case GroupChange::kLeave: {
        // An owner who is the last member may leave, since nobody is there to take over.
        if (owner && conv->members.size() > 1)
          return refuse("群主需先转让群主才能退出群聊");
        // Taken before Depart, after which me no longer points to this member. A mute is not
        // lifted by leaving: someone who is added again before it ends is still muted.
        records.push_back(MemberRecord(*conv, *me));
        std::string uid = actor.uid;
        Depart(conv, uid);
        TellConv(&outbox, conv, ConvEvent::kLeft, {uid});
        TellConv(&outbox, conv, ConvEvent::kMembers, MemberUids(*conv), {}, records);
        NoteMembers(&outbox, conv, actor, change, {});
        break;
      }
      case GroupChange::kSetOwner: {
        if (!owner)
          return refuse("只有群主可以转让群主");
        // The count is tested first, so members[0] exists below. targets has written its own error
        // when it fails, hence the inner condition.
        if (change.users.size() != 1 || !targets(&members)) {
          if (change.users.size() != 1)
            *error = ServerError(OVX_ERR_CODE_INVALID_PARAM, "只能转让给一位成员");
          return false;
        }
        if (members[0] == me)
          return refuse("该成员已是群主");
        // Both roles change under the same lock, so the group has one owner throughout. The former
        // owner becomes an ordinary member, not an administrator.
        members[0]->role = GROUP_MEMBER_ROLE_OWNER;
        me->role = GROUP_MEMBER_ROLE_NORMAL;
        records = {MemberRecord(*conv, *members[0]), MemberRecord(*conv, *me)};
        TellConv(&outbox, conv, ConvEvent::kOwner, everyone, {}, {}, records);
        NoteGroup(&outbox, conv, actor, {Words("将群主转让给"), Person(members[0]->id, KnownNick(members[0]->id.uid))});
        break;
      }
      case GroupChange::kAddAdmins:
      case GroupChange::kRemoveAdmins:
        if (!owner)
          return refuse("只有群主可以设置管理员");
        if (!targets(&members))
          return false;
        for (Member* member : members) {
          // The owner is passed over in silence, since making her an administrator would leave the
          // group without an owner. She does not appear in the records either.
          if (member->role == GROUP_MEMBER_ROLE_OWNER)
            continue;
          member->role = change.kind == GroupChange::kAddAdmins ? GROUP_MEMBER_ROLE_ADMIN : GROUP_MEMBER_ROLE_NORMAL;
          records.push_back(MemberRecord(*conv, *member));
        }
        TellConv(&outbox, conv, ConvEvent::kAdmins, everyone, {}, {}, records);
        break;
      case GroupChange::kPermission: {
        if (!privileged)
          return refuse("只有群主或管理员可以修改群权限");
        // Each permission has one entry, found by its group name: a known one gets the new status
        // and an unknown one is added.
        auto it = std::find_if(conv->permissions.begin(), conv->permissions.end(), [&](const OVXGroupPermission& p) {
          return p.permission_group == change.permission.permission_group;
        });
        if (it == conv->permissions.end()) {
          conv->permissions.push_back(change.permission);
        } else {
          it->status = change.permission.status;
        }
        TellConv(&outbox, conv, ConvEvent::kPermissions, everyone);
        break;
      }
      case GroupChange::kSilenceAll:
      case GroupChange::kCancelSilenceAll:
        if (!privileged)
          return refuse("只有群主或管理员可以设置全员禁言");
        conv->silence_all = change.kind == GroupChange::kSilenceAll;
        TellConv(&outbox, conv, ConvEvent::kSilenceAll, everyone);
        break;
      case GroupChange::kAddBlacklist:
      case GroupChange::kRemoveBlacklist:
      case GroupChange::kAddWhitelist:
      case GroupChange::kRemoveWhitelist:
        if (!privileged)
          return refuse("只有群主或管理员可以设置成员禁言");
        if (!targets(&members))
          return false;
        if (change.kind == GroupChange::kAddBlacklist && change.duration <= 0) {
          *error = ServerError(OVX_ERR_CODE_INVALID_PARAM, "禁言时长必须大于零");
          return false;
        }
        for (Member* member : members) {
          const std::string& uid = member->id.uid;
          if (change.kind == GroupChange::kAddBlacklist) {
            if (member->role == GROUP_MEMBER_ROLE_OWNER)
              return refuse("不能禁言群主");
            // The duration is in seconds and the clock in milliseconds. 600 at 1700000000000 ends
            // at 1700000600000. A duration too long for the sum to fit becomes INT64_MAX, which in
            // practice has no end; the test divides so that it cannot overflow itself.
            int64_t end = change.duration > (INT64_MAX - now) / 1000 ? INT64_MAX : now + change.duration * 1000;
            conv->blacklist[uid] = OVXGroupSilencedBlackListMemberInfo{member->id, end, now};
          } else if (change.kind == GroupChange::kRemoveBlacklist) {
            conv->blacklist.erase(uid);
          } else if (change.kind == GroupChange::kAddWhitelist) {
            conv->whitelist[uid] = OVXGroupSilencedWhiteListMemberInfo{member->id, now};
          } else {
            conv->whitelist.erase(uid);
          }
          records.push_back(MemberRecord(*conv, *member));
        }
        TellConv(&outbox, conv, ConvEvent::kSilenced, everyone, {}, {}, records);
        break;
    }
    conv->modify_time = NextTime();
    if (affected)
      *affected = records;
  }
  outbox.Flush();
  return true;
}

// Lists the mutes still running and the whole whitelist. Expired mutes are left out but not
// removed. The entries are appended, so info should come in empty.
bool Server::SilencedInfo(const std::string& uid, const std::string& cid, OVXGroupSilencedInfo* info, OVXError* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  Conv* conv = FindConv(cid);
  if (!conv || !FindMember(conv, uid)) {
    *error = ServerError(conv ? OVX_ERR_CODE_FORBIDDEN : OVX_ERR_CODE_NOT_FOUND, "group not found");
    return false;
  }
  info->cid = cid;
  const int64_t now = Now();
  for (const auto& entry : conv->blacklist) {
    if (entry.second.end_time > now)
      info->blacklistInfo.push_back(entry.second);
  }
  for (const auto& entry : conv->whitelist)
    info->whitelist.push_back(entry.second);
  return true;
}

// Passes a typing sign on and stores nothing, so it is lost when the receiver is not signed in.
// Typing to oneself succeeds without any event.
bool Server::Typing(const OVXUserId& actor, const std::string& cid, const OVXUserId& receiver,
                    OVXConvTypingCommand command, OVXConvTypingMessageContent content, OVXError* error) {
  Outbox outbox;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Conv* conv = FindConv(cid);
    if (!conv || !FindMember(conv, actor.uid) || !FindMember(conv, receiver.uid)) {
      *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "conversation or receiver not found");
      return false;
    }
    if (receiver.uid != actor.uid) {
      Tell(&outbox, receiver.uid,
           [cid, command, content](ServerSession& core) { core.OnServerTyping(cid, command, content); });
    }
  }
  outbox.Flush();
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Messages

bool Server::PostMessage(const ServerSession* origin, const OVXUserId& sender, const OVXMessage& msg,
                         const std::vector<OVXUserId>& receivers, const OVXMsgXpnPush& xpn_push, SentMessage* sent,
                         OVXError* error) {
  Outbox outbox;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Conv* conv = FindConv(msg.cid);
    if (!conv) {
      *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "conversation not found");
      return false;
    }
    Member* member = FindMember(conv, sender.uid);
    if (!member || conv->dismissed) {
      *error = ServerError(OVX_ERR_CODE_FORBIDDEN, conv->dismissed ? "group dismissed" : "not a member");
      return false;
    }
    if (conv->type == CONV_TYPE_GROUP) {
      auto black = conv->blacklist.find(sender.uid);
      // A personal mute holds for everyone, administrators and whitelisted members included. The
      // exemption below counts only against the silence of the whole group.
      bool muted = black != conv->blacklist.end() && black->second.end_time > Now();
      bool exempt = member->role != GROUP_MEMBER_ROLE_NORMAL || conv->whitelist.count(sender.uid);
      if (muted || (conv->silence_all && !exempt)) {
        *error = ServerError(OVX_ERR_CODE_SILENCED, "你在本群已被禁言");
        return false;
      }
      // "atAllPermission" other than 0 takes the mention of everybody from every member, the owner's too.
      if (PermissionStatus(conv->permissions, "atAllPermission") != 0 && MentionsEveryone(msg.content)) {
        *error = ServerError(OVX_ERR_CODE_FORBIDDEN, "本群不允许@所有人");
        return false;
      }
    }
    // Makes a repeated post harmless: a device that missed the answer sends the same localid and
    // gets the first answer again, with no second message and no events. The conversation is not
    // part of the key, so a sender's localids must differ across conversations. An empty localid
    // is not recognised as a repeat.
    const std::pair<std::string, std::string> post_key(sender.uid, msg.localid);
    auto posted = msg.localid.empty() ? posted_.end() : posted_.find(post_key);
    if (posted != posted_.end()) {
      *sent = posted->second;
      return true;
    }
    Stored stored;
    stored.msg = msg;
    // Must come before StripForWire, which clears the localid in the stored copy.
    stored.post_key = msg.localid;
    StripForWire(&stored.msg);
    stored.msg.mid = std::to_string(next_mid_++);
    stored.msg.sender = sender;
    // The group's own lines come from the server alone: whatever a user posts shows as that user's.
    stored.msg.display_style = DISPLAY_STYLE_USER;
    stored.msg.created_at = NextTime();
    stored.msg.is_recall = false;
    stored.xpn_push = xpn_push;
    for (const Member& m : conv->members) {
      if (m.id.uid == sender.uid)
        continue;
      // An empty list means everybody else in the conversation. Named users who are not members
      // are dropped, since only members are gone through.
      bool listed = receivers.empty() || std::any_of(receivers.begin(), receivers.end(),
                                                     [&](const OVXUserId& id) { return id.uid == m.id.uid; });
      if (listed)
        stored.receivers.push_back(m.id.uid);
    }
    sent->mid = stored.msg.mid;
    sent->created_at = stored.msg.created_at;
    sent->receiver_count = static_cast<int32_t>(stored.receivers.size());
    if (!msg.localid.empty())
      posted_[post_key] = *sent;
    Deliver(&outbox, conv, stored, origin);
  }
  outbox.Flush();
  return true;
}

// Appends the message and tells each member who may see it, the sender's other devices included.
// Messages must arrive with times from NextTime under the same lock, so the list stays in order of
// time, which paging needs.
void Server::Deliver(Outbox* outbox, Conv* conv, const Stored& stored, const ServerSession* origin) {
  conv->messages.push_back(stored);
  conv->modify_time = stored.msg.created_at;
  for (const std::string& uid : MemberUids(*conv)) {
    // As in TellConv: a view of the whole group for each member nobody is signed in as made every notice in a
    // group of 1,000 a million member records.
    if (sessions_.find(uid) == sessions_.end() || !Visible(*conv, stored, uid))
      continue;
    ConvView view = ViewFor(*conv, uid);
    std::vector<OVXMessage> delivered{MessageFor(*conv, stored, uid)};
    // The device that posted is left out because it gets the mid in its answer. Notices and
    // injected messages pass a null origin and so reach every device.
    Tell(
        outbox, uid,
        [view, delivered](ServerSession& core) { core.OnServerMessages(view, delivered, NEW_MESSAGE_TYPE_ONLINE); },
        origin);
  }
}

std::string Server::KnownNick(const std::string& uid) const {
  auto user = users_.find(uid);
  return user == users_.end() ? std::string() : user->second.nick;
}

// Takes a user out of the conversation and freezes what she sees of it. The order matters: she is
// removed and marked as former first, so the frozen view lacks her and carries the right status.
void Server::Depart(Conv* conv, const std::string& uid) {
  conv->members.erase(
      std::remove_if(conv->members.begin(), conv->members.end(), [&](const Member& m) { return m.id.uid == uid; }),
      conv->members.end());
  conv->former.insert(uid);
  // An old frozen view has to go first, because ViewFor would return it instead of building a new
  // one. The right side of the assignment runs before the left, so ViewFor does not find a newly
  // made empty entry either.
  conv->left_views.erase(uid);
  conv->left_views[uid] = ViewFor(*conv, uid);
}

bool Server::IsMember(const std::string& uid, const std::string& cid) {
  std::lock_guard<std::mutex> lock(mutex_);
  Conv* conv = FindConv(cid);
  return conv && FindMember(conv, uid);
}

// Words the notice for an addition, a removal or a leaving. For an addition the actor's name is
// followed by the verb, the names of the newcomers and the closing words; for a leaving only the
// closing words follow, so the member list is not used.
void Server::NoteMembers(Outbox* outbox, Conv* conv, const OVXUserId& actor, const GroupChange& change,
                         const std::vector<OVXGroupMember>& members) {
  std::vector<OVXMsgStructElement> rest;
  if (change.kind != GroupChange::kLeave) {
    rest.push_back(Words(change.kind == GroupChange::kAddMembers ? "邀请" : "将"));
    for (const OVXGroupMember& member : members)
      rest.push_back(Person(member.uid, KnownNick(member.uid.uid)));
  }
  rest.push_back(Words(change.kind == GroupChange::kAddMembers      ? "加入了群聊"
                       : change.kind == GroupChange::kRemoveMembers ? "移出了群聊"
                                                                    : "退出了群聊"));
  NoteGroup(outbox, conv, actor, std::move(rest));
}

// Writes a line of the group itself into its history. It goes straight to Deliver, since
// PostMessage would show it as a user's message and refuse it when the actor is muted. The caller
// holds mutex_.
void Server::NoteGroup(Outbox* outbox, Conv* conv, const OVXUserId& actor, std::vector<OVXMsgStructElement> rest) {
  std::vector<OVXMsgStructElement> elements{Person(actor, KnownNick(actor.uid))};
  elements.insert(elements.end(), rest.begin(), rest.end());
  Stored stored;
  stored.msg.cid = conv->cid;
  stored.msg.mid = std::to_string(next_mid_++);
  stored.msg.sender = actor;
  stored.msg.created_at = NextTime();
  stored.msg.display_style = DISPLAY_STYLE_SYSTEM;
  stored.msg.content.content_type = CONTENT_TYPE_STRUCT;
  stored.msg.content.struct_content.elements = std::move(elements);
  // A notice is nobody's to read: it never counts as unread.
  for (const Member& m : conv->members) {
    if (m.id.uid != actor.uid) {
      stored.receivers.push_back(m.id.uid);
      // Being a reader from the start also keeps MarkRead from sending the actor a receipt for it.
      stored.readers.insert(m.id.uid);
    }
  }
  Deliver(outbox, conv, stored, nullptr);
}

// Posts a message on behalf of a user without a device, and returns its mid or an empty string
// when refused. PostMessage applies the same checks as for any other post, so the sender has to be
// a member.
std::string Server::Inject(const OVXUserId& sender, const std::string& cid, const OVXMsgContent& content,
                           const OVXStringMap& extension) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Conv* conv = FindConv(cid);
    size_t colon = cid.find(':');
    // An id with a colon names a single conversation by its two users, so "a:b" that does not
    // exist yet is created here with a and b. Any other unknown id is left for PostMessage to
    // refuse.
    if (!conv && colon != std::string::npos) {
      Conv& created = convs_[cid];
      created.cid = cid;
      created.type = CONV_TYPE_SINGLE;
      created.member_limit = 2;
      created.created_at = created.modify_time = NextTime();
      for (const std::string& uid : {cid.substr(0, colon), cid.substr(colon + 1)}) {
        // For an id such as "a:a" the second half is the same user, so the conversation gets one
        // member.
        if (FindMember(&created, uid))
          continue;
        auto user = users_.find(uid);
        // The given sender's domain is used for the sender, and what the last connection brought
        // for the other; a user who has never connected gets an empty one.
        std::string domain = uid == sender.uid ? sender.domain : (user != users_.end() ? user->second.domain : "");
        created.members.push_back(Member{OVXUserId{uid, domain}, GROUP_MEMBER_ROLE_NORMAL, created.created_at, ""});
      }
    }
  }
  OVXMessage msg;
  msg.cid = cid;
  msg.content = content;
  msg.extension = extension;
  msg.display_style = DISPLAY_STYLE_USER;
  SentMessage sent;
  OVXError error;
  // Called after the block above has released mutex_, because PostMessage locks it again and a
  // std::mutex cannot be locked twice by one thread.
  if (!PostMessage(nullptr, sender, msg, {}, OVXMsgXpnPush(), &sent, &error)) {
    Log(OVX_LOG_WARNING, "inject into " + cid + " refused: " + error.reason);
    return std::string();
  }
  return sent.mid;
}

// Returns the stored copies as they are, without regard to who may see them, so recalled messages
// still have their content. When pushes is given, its entries are appended in the order of the
// messages.
std::vector<OVXMessage> Server::StoredMessages(const std::string& cid, std::vector<OVXMsgXpnPush>* pushes) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<OVXMessage> msgs;
  Conv* conv = FindConv(cid);
  if (!conv)
    return msgs;
  for (const Stored& stored : conv->messages) {
    msgs.push_back(stored.msg);
    if (pushes)
      pushes->push_back(stored.xpn_push);
  }
  return msgs;
}

// Returns one page of what the user may see, oldest first in both directions. Forward takes what
// comes after the cursor; backward takes what comes before it, and a negative cursor then means
// from the newest. Forward with a negative cursor gives an empty page.
bool Server::FetchMessages(const std::string& uid, const std::string& cid, int64_t cursor, int32_t count, bool forward,
                           MessagePage* page, OVXError* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  Conv* conv = FindConv(cid);
  if (!conv || (!FindMember(conv, uid) && !conv->former.count(uid))) {
    *error = ServerError(conv ? OVX_ERR_CODE_FORBIDDEN : OVX_ERR_CODE_NOT_FOUND, "conversation not found");
    return false;
  }
  std::vector<const Stored*> range;
  for (const Stored& stored : conv->messages) {
    if (!Visible(*conv, stored, uid))
      continue;
    // Both comparisons are strict, so the message at the cursor, which the caller already has, is
    // not sent again. Times do not repeat, so none is missed between two pages.
    bool in_range =
        forward ? (cursor >= 0 && stored.msg.created_at > cursor) : (cursor < 0 || stored.msg.created_at < cursor);
    if (in_range)
      range.push_back(&stored);
  }
  // For times 10 to 50 in steps of 10, backward from 50 with count 2, the range is 10, 20, 30 and
  // 40. take is 2 and first is 2, so the page holds 30 and 40 and has_more is true. A negative
  // count is treated as 0.
  size_t take = std::min(range.size(), static_cast<size_t>(std::max(count, 0)));
  size_t first = forward ? 0 : range.size() - take;
  for (size_t i = first; i < first + take; ++i)
    page->msgs.push_back(MessageFor(*conv, *range[i], uid));
  page->has_more = range.size() > take;
  return true;
}

// Membership needs no test of its own here, since Visible refuses those the message was not meant
// for.
bool Server::FetchMessage(const std::string& uid, const std::string& cid, const std::string& mid, OVXMessage* msg) {
  std::lock_guard<std::mutex> lock(mutex_);
  Conv* conv = FindConv(cid);
  if (!conv)
    return false;
  for (const Stored& stored : conv->messages) {
    if (stored.msg.mid == mid && Visible(*conv, stored, uid)) {
      *msg = MessageFor(*conv, stored, uid);
      return true;
    }
  }
  return false;
}

bool Server::Recall(const ServerSession* origin, const std::string& uid, const std::string& cid, const std::string& mid,
                    OVXError* error) {
  Outbox outbox;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Conv* conv = FindConv(cid);
    Stored* target = FindStored(conv, mid);
    if (!target) {
      *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "message not found");
      return false;
    }
    if (target->msg.sender.uid != uid) {
      *error = ServerError(OVX_ERR_CODE_FORBIDDEN, "只能撤回自己发送的消息");
      return false;
    }
    // A user acts in a conversation only while she is in it.
    if (!FindMember(conv, uid) || conv->dismissed) {
      *error = ServerError(OVX_ERR_CODE_FORBIDDEN, conv->dismissed ? "该群聊已解散" : "你不是该群成员");
      return false;
    }
    // Only the mark is set. The content stays in the store, and MessageFor withholds it from
    // everyone but the sender from now on.
    target->msg.is_recall = true;
    for (const std::string& member : MemberUids(*conv)) {
      // Members who never saw the message, or have deleted it, hear nothing of the recall.
      if (!Visible(*conv, *target, member))
        continue;
      Tell(
          &outbox, member, [cid, mid](ServerSession& core) { core.OnServerRecall(cid, mid); }, origin);
    }
  }
  outbox.Flush();
  return true;
}

// Hides messages for one user; the others keep them. It succeeds when at least one mid was found
// and passes over the rest. A message already deleted is no longer visible to her, so deleting it
// alone a second time reports that it was not found.
bool Server::DeleteForUser(const std::string& uid, const std::string& cid, const std::vector<std::string>& mids,
                           OVXError* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  Conv* conv = FindConv(cid);
  bool found = false;
  for (const std::string& mid : mids) {
    Stored* stored = FindStored(conv, mid);
    if (stored && Visible(*conv, *stored, uid)) {
      users_[uid].deleted[cid].insert(mid);
      found = true;
    }
  }
  if (!found)
    *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "message not found");
  return found;
}

void Server::ClearForUser(const std::string& uid, const std::string& cid) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The clearing takes a place in the sequence of times. With the last message at 100 it gets at
  // least 101 and the next message at least 102, so the one is hidden and the other is not.
  users_[uid].cleared_before[cid] = NextTime();
}

void Server::MarkRead(const std::string& uid, const std::string& cid, const std::vector<std::string>& mids) {
  Outbox outbox;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Conv* conv = FindConv(cid);
    if (!conv)
      return;
    for (Stored& stored : conv->messages) {
      if (!Contains(mids, stored.msg.mid) || !Contains(stored.receivers, uid))
        continue;
      // insert reports whether the user is new among the readers, so marking a message again sends
      // no second receipt.
      if (!stored.readers.insert(uid).second)
        continue;
      int32_t total = static_cast<int32_t>(stored.receivers.size());
      // Counted after the insertion, so it already includes this reader: with 3 receivers and the
      // first one reading, the sender is told 2 of 3.
      int32_t unread = static_cast<int32_t>(stored.receivers.size() - stored.readers.size());
      std::string mid = stored.msg.mid;
      Tell(&outbox, stored.msg.sender.uid,
           [cid, mid, unread, total](ServerSession& core) { core.OnServerReceipt(cid, mid, unread, total); });
    }
  }
  outbox.Flush();
}

// Splits the message's receivers into those who have read it and those who have not. Anyone who
// can see the message may ask. The sender is not a receiver and so is in neither list.
bool Server::ReadStatus(const std::string& uid, const std::string& cid, const std::string& mid,
                        OVXMsgReadStatus* status, OVXError* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  Conv* conv = FindConv(cid);
  const Stored* found = FindStored(conv, mid);
  if (found && Visible(*conv, *found, uid)) {
    const Stored& stored = *found;
    status->cid = cid;
    status->mid = mid;
    for (const std::string& receiver : stored.receivers) {
      auto user = users_.find(receiver);
      // A receiver the server knows nothing of still appears, with an empty domain.
      OVXUserId id{receiver, user != users_.end() ? user->second.domain : std::string()};
      (stored.readers.count(receiver) ? status->read_uids : status->unread_uids).push_back(id);
    }
    return true;
  }
  *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "message not found");
  return false;
}

bool Server::SetUserExtension(const std::string& cid, const std::string& mid, const std::string& uid,
                              const OVXStringMap& extension) {
  Outbox outbox;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Conv* conv = FindConv(cid);
    Stored* target = FindStored(conv, mid);
    if (!target || !Visible(*conv, *target, uid))
      return false;
    // Merged key by key: given keys replace their old values and the others stay. They are kept
    // per user, so nobody else sees them.
    for (const auto& entry : extension)
      target->user_extensions[uid][entry.first] = entry.second;
    OVXMessage msg = MessageFor(*conv, *target, uid);
    // Goes to all devices of the user, the calling one included, so each ends up with the same
    // merged set.
    Tell(&outbox, uid, [msg](ServerSession& core) { core.OnServerUserExtension(msg); });
  }
  outbox.Flush();
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Links, requests, media and sync

void Server::SetShareLink(const std::string& url, const OVXShareLink& link) {
  std::lock_guard<std::mutex> lock(mutex_);
  links_[url] = link;
}

bool Server::ParseUrl(const std::string& url, OVXShareLink* link, OVXError* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = links_.find(url);
  if (it == links_.end()) {
    *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "the page could not be read");
    return false;
  }
  *link = it->second;
  // A link stored without an address of its own gets the one that was asked for.
  if (link->url.empty())
    link->url = url;
  return true;
}

void Server::SetRpcHandler(const std::string& path, RpcHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty handler removes the entry, after which the built-in answer for that path, where Rpc
  // has one, applies again.
  if (handler) {
    rpc_handlers_[path] = std::move(handler);
  } else {
    rpc_handlers_.erase(path);
  }
}

bool Server::Rpc(const OVXUserId& caller, const std::string& path, const std::vector<unsigned char>& body,
                 OVXStringMap* kv_params, std::vector<unsigned char>* response, OVXError* error) {
  // Copied out under the lock and called without it, so a handler may call the server back and may
  // be replaced while it runs. A handler set for a path goes before the built-in answer.
  RpcHandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = rpc_handlers_.find(path);
    if (it != rpc_handlers_.end())
      handler = it->second;
  }
  if (handler)
    return handler(body, kv_params, response, error);

  std::lock_guard<std::mutex> lock(mutex_);
  std::string media_id;
  if (path == "/r/File/getMeta") {
    std::vector<std::string> keys;
    if (!DecodeGetMetaRequest(body, &media_id, &keys) || media_id.empty()) {
      *error = ServerError(OVX_ERR_CODE_INVALID_PARAM, "malformed getMeta request");
      return false;
    }
    // A file's keys go to those who hold its id, as the file itself: the id is handed to those who may see it
    // (in the messages, the to-do records and the pages that carry it) and cannot be guessed.
    if (!media_files_.count(media_id)) {
      *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "no such file");
      return false;
    }
    std::map<std::string, std::string> found;
    const OVXStringMap& meta = media_meta_[media_id];
    for (const std::string& key : keys) {
      // A key without a value is left out of the response and is not an error.
      auto entry = meta.find(key);
      if (entry != meta.end())
        found[key] = entry->second;
    }
    *response = EncodeGetMetaResponse(media_id, found);
    return true;
  }
  if (path == "/r/File/setMeta") {
    std::map<std::string, std::string> meta;
    if (!DecodeSetMetaRequest(body, &media_id, &meta) || media_id.empty()) {
      *error = ServerError(OVX_ERR_CODE_INVALID_PARAM, "malformed setMeta request");
      return false;
    }
    if (!media_files_.count(media_id)) {
      *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "no such file");
      return false;
    }
    // Only the uploader says what a file's keys are.
    auto uploader = media_uploaders_.find(media_id);
    if (uploader == media_uploaders_.end() || uploader->second != caller.uid) {
      *error = ServerError(OVX_ERR_CODE_FORBIDDEN, "only the file's uploader sets its metadata");
      return false;
    }
    // Keys are merged, so a later request can add or replace some without repeating the rest.
    for (const auto& entry : meta)
      media_meta_[media_id][entry.first] = entry.second;
    return true;
  }
  *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "no such request path");
  return false;
}

void Server::SetMediaDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(mutex_);
  media_dir_ = dir;
  // Marks the folder as belonging to the caller, so Reset leaves it on disk. Files stored earlier
  // keep their full paths and are still found in the old folder.
  own_media_dir_ = false;
}

// Works in three steps: it reserves a sequence under the lock, copies the file without it so that
// a long upload stops nobody, and enters the file in the lists under the lock again. Until that
// last step MediaPath does not know the file. Each failure gives the sequence back and leaves
// media_id untouched.
bool Server::StoreMedia(const OVXUserId& uploader, const std::string& path, const std::string& name_hint,
                        std::string* media_id, const MediaProgress& progress, OVXError* error) {
  std::string dir;
  int64_t sequence = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (media_dir_.empty()) {
      // Named by process id, so two servers on one machine do not share a folder. It is made once
      // and kept for later uploads until Reset or SetMediaDir.
      media_dir_ = (std::filesystem::temp_directory_path() / ("davidi-media-" + std::to_string(getpid()))).string();
      own_media_dir_ = true;
      RemoveAtExit(media_dir_);
    }
    dir = media_dir_;
    // Ids that count up would let anyone walk every file: each takes a random sequence of its own.
    do {
      sequence = RandomSequence();
    } while (!media_sequences_.insert(sequence).second);
  }
  std::error_code ec;
  MakePrivateDirectories(dir);
  std::ifstream in(path, std::ios::binary);
  const int64_t total = static_cast<int64_t>(std::filesystem::file_size(path, ec));
  if (!in || ec) {
    std::lock_guard<std::mutex> lock(mutex_);
    media_sequences_.erase(sequence);
    *error = ClientError(OVX_ERR_CODE_FILE, "the file cannot be read");
    return false;
  }
  // Written under a name of its own and renamed into place once whole: a server killed meanwhile leaves no file
  // under a media name, only one the next start sweeps.
  const std::string stored = dir + "/" + std::to_string(sequence);
  const std::string part = stored + kPartSuffix;
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  std::vector<char> chunk(64 * 1024);
  int64_t copied = 0;
  do {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    std::streamsize got = in.gcount();
    out.write(chunk.data(), got);
    copied += got;
    // Called after each chunk, and false cancels. For 150000 bytes it sees 65536, 131072 and
    // 150000. The loop runs at least once, so an empty file is stored too, with one call of 0 of
    // 0.
    if (progress && !progress(copied, total)) {
      out.close();
      std::filesystem::remove(part, ec);
      std::lock_guard<std::mutex> lock(mutex_);
      media_sequences_.erase(sequence);
      *error = ClientError(OVX_ERR_CODE_CANCELLED, "the upload was cancelled");
      return false;
    }
  } while (in && out);
  out.close();
  // Tested after close, because the last bytes may only be written then and a full disk shows up
  // there. Reaching the end of the input also stops the stream, so only bad() counts as a read
  // error.
  if (!out || in.bad() || rename(part.c_str(), stored.c_str()) != 0) {
    std::filesystem::remove(part, ec);
    std::lock_guard<std::mutex> lock(mutex_);
    media_sequences_.erase(sequence);
    *error = ServerError(OVX_ERR_CODE_INTERNAL, "the media store refused the file");
    return false;
  }
  *media_id = MakeMediaId(MediaTypeForName(name_hint), sequence);
  std::lock_guard<std::mutex> lock(mutex_);
  media_files_[*media_id] = stored;
  media_uploaders_[*media_id] = uploader.uid;
  return true;
}

// Enters a file from an earlier run without copying or checking it. The media folder must be set
// first, since the path is made from it, and the sequence is reserved so that StoreMedia does not
// draw it again.
void Server::RestoreMedia(int64_t sequence, const std::string& media_id, const std::string& uploader) {
  std::lock_guard<std::mutex> lock(mutex_);
  media_sequences_.insert(sequence);
  media_files_[media_id] = media_dir_ + "/" + std::to_string(sequence);
  media_uploaders_[media_id] = uploader;
}

// Removes every file in the media folder that no entry refers to and returns how many went.
// RestoreMedia has to run for all kept files first, or they are swept too. An upload still being
// copied has no entry either, so the sweep belongs before uploads begin.
size_t Server::SweepMedia() {
  std::set<std::string> kept;
  std::string dir;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dir = media_dir_;
    for (const auto& file : media_files_)
      kept.insert(file.second);
  }
  size_t swept = 0;
  std::error_code ec;
  if (dir.empty() || !std::filesystem::is_directory(dir, ec))
    return swept;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    // Put together the same way as in StoreMedia, because the paths are compared as text. With the
    // folder given as "/m/", both sides read "/m//7", while the iterator's own path would be
    // "/m/7" and match nothing.
    const std::string path = dir + "/" + entry.path().filename().string();
    if (kept.count(path))
      continue;
    std::error_code removed;
    if (std::filesystem::remove(entry.path(), removed))
      ++swept;
  }
  return swept;
}

std::string Server::MediaPath(const std::string& media_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = media_files_.find(media_id);
  return it == media_files_.end() ? std::string() : it->second;
}

// Says whether a package must be kept until the user has taken it. Reliable is the default: only a
// protocol the user declared as something else, matching in both topic and biz_type, makes it
// droppable.
bool Server::ReliableFor(const std::string& uid, const SyncPackage& package) {
  auto user = users_.find(uid);
  if (user == users_.end())
    return true;
  for (const OVXSyncProtocolInfo& protocol : user->second.protocols) {
    if (protocol.topic == package.topic && protocol.biz_type == package.biz_type) {
      return protocol.protocol_type == RELIABLE;
    }
  }
  return true;
}

void Server::PushSync(const std::string& uid, const SyncPackage& package) {
  Outbox outbox;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool reliable = ReliableFor(uid, package);
    // A signed-in user gets the package at once. For others a reliable one waits in pending_sync
    // for the next TakeSnapshot, and an unreliable one is dropped.
    if (sessions_.count(uid)) {
      Tell(&outbox, uid, [package, reliable](ServerSession& core) { core.OnServerSync(package, reliable); });
    } else if (reliable) {
      users_[uid].pending_sync.push_back(package);
    }
  }
  outbox.Flush();
}

void Server::RecordAck(const SyncAckRecord& record, const SyncPackage& package, bool reliable) {
  std::lock_guard<std::mutex> lock(mutex_);
  acks_.push_back(record);
  // A reliable package the device could not process goes back to the waiting ones and is handed
  // out again with the next snapshot.
  if (!record.success && reliable)
    users_[record.uid].pending_sync.push_back(package);
}

std::vector<SyncAckRecord> Server::Acks() {
  std::lock_guard<std::mutex> lock(mutex_);
  return acks_;
}

// Forgets all state without telling the sessions. The fixed time, the setting for callers' names
// and the counters for times, mids and groups stay, so ids given out after a reset do not repeat
// earlier ones.
void Server::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  convs_.clear();
  users_.clear();
  sessions_.clear();
  session_tokens_.clear();
  revoked_tokens_.clear();
  token_validator_ = nullptr;
  links_.clear();
  rpc_handlers_.clear();
  media_meta_.clear();
  media_files_.clear();
  media_uploaders_.clear();
  media_sequences_.clear();
  acks_.clear();
  posted_.clear();
  // The media are forgotten with their folder: the server's own goes, one given stays its giver's, and the next
  // media go where the next giver says, else into a folder of the server's own again.
  if (own_media_dir_) {
    std::error_code ec;
    std::filesystem::remove_all(media_dir_, ec);
  }
  media_dir_.clear();
  own_media_dir_ = false;
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
