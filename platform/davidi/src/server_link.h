#ifndef DAVIDI_SRC_SERVER_LINK_H_
#define DAVIDI_SRC_SERVER_LINK_H_

// What a manager asks of the IM server, and where the server's events for a signed-in user go. The server of
// this process answers directly; a remote link carries the same calls over a socket to the server program.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "davidi/ovx_error.h"
#include "davidi/ovx_types.h"

namespace ostrel {
namespace yorb {
namespace impl {

// (bytes stored, bytes in all) of a file going into the media store; false stops it.
using MediaProgress = std::function<bool(int64_t, int64_t)>;

// A conversation as one user sees it, with its members.
struct ConvView {
  OVXConversation conv;
  std::vector<OVXGroupMember> members;
};

// A change of a conversation that a user's engines are told about.
struct ConvEvent {
  enum Kind {
    kAdded,
    kRefreshed,
    kTitle,
    kIcon,
    kMembers,
    kOwner,
    kAdmins,
    kPermissions,
    kSilenceAll,
    kSilenced,
    kDismissed,
    kKicked,
    kLeft,
  };
  Kind kind = kRefreshed;
  ConvView view;
  std::vector<OVXGroupMember> added;
  std::vector<OVXGroupMember> removed;
  std::vector<OVXGroupMember> updated;
};

// The result of a group change request.
struct GroupChange {
  enum Kind {
    kTitle,
    kIcon,
    kAddMembers,
    kRemoveMembers,
    kDismiss,
    kLeave,
    kSetOwner,
    kAddAdmins,
    kRemoveAdmins,
    kPermission,
    kSilenceAll,
    kCancelSilenceAll,
    kAddBlacklist,
    kRemoveBlacklist,
    kAddWhitelist,
    kRemoveWhitelist,
  };
  Kind kind = kTitle;
  std::string operator_nick;
  std::string cid;
  std::string text;  // title or icon
  std::vector<OVXUserId> users;
  std::vector<std::string> nicks;
  OVXGroupPermission permission;
  int64_t duration = 0;
};

struct SentMessage {
  std::string mid;
  int64_t created_at = 0;
  int32_t receiver_count = 0;
};

// How a post without waiting ended.
struct PostOutcome {
  bool ok = false;
  SentMessage sent;
  OVXError error;
  // The server lost this link's session (it restarted): PostMessage signs in again and posts once more.
  bool sign_in_again = false;
};

struct MessagePage {
  std::vector<OVXMessage> msgs;  // oldest first
  bool has_more = false;
};

struct SyncPackage {
  std::string topic;
  int32_t biz_type = 0;
  std::vector<OVXSyncData> datas;
  OVXSyncDataExtend extend;
  bool with_ack = true;  // false: the handler gets no acknowledgement handle, as with the engine's offline items
};

struct SyncAckRecord {
  std::string uid;
  int32_t biz_type = 0;
  bool success = false;
  std::string reason;
};

// Everything a user's engine needs after it authenticated: the conversations it belongs or belonged to and
// the messages it may see.
struct Snapshot {
  std::vector<ConvView> convs;
  std::map<std::string, std::vector<OVXMessage>> messages;
  std::vector<SyncPackage> pending_sync;
};

// A signed-in user's end of the server: the server calls `Deliver` with each event once its lock is released,
// and the session runs it where its events belong.
class ServerSession {
 public:
  virtual ~ServerSession() = default;

  virtual const OVXUserId& user() const = 0;
  virtual void Deliver(std::function<void(ServerSession&)> event) = 0;

  virtual void OnServerConv(const ConvEvent& event) = 0;
  virtual void OnServerMessages(const ConvView& view, const std::vector<OVXMessage>& msgs, OVXNewMessageType type) = 0;
  virtual void OnServerRecall(const std::string& cid, const std::string& mid) = 0;
  virtual void OnServerReceipt(const std::string& cid, const std::string& mid, int32_t unread_count,
                               int32_t receiver_count) = 0;
  virtual void OnServerUserExtension(const OVXMessage& msg) = 0;
  virtual void OnServerTyping(const std::string& cid, OVXConvTypingCommand command,
                              OVXConvTypingMessageContent content) = 0;
  virtual void OnServerKickout(const std::string& message) = 0;
  virtual void OnServerSync(const SyncPackage& package, bool reliable) = 0;
  // The connection to a server program came back after it was lost (the server may have restarted and know
  // the session no more): sign in again and fetch what was missed.
  virtual void OnServerBack() {}
};

class ServerLink {
 public:
  virtual ~ServerLink() = default;

  // Connection. A connected session receives the events of its user.
  virtual bool Connect(const std::shared_ptr<ServerSession>& session, const OVXAuthToken& token,
                       const std::vector<OVXSyncProtocolInfo>& protocols, OVXError* error) = 0;
  virtual void Disconnect(const ServerSession* session) = 0;
  // Signs the session in again with what it last signed in with (a server program that restarted knows it no
  // more); the server of this process never forgets it.
  virtual bool SignInAgain(OVXError* error) { return true; }
  // The manager is ending: calls waiting for the server fail at once, and so do later ones. The server of this
  // process answers every call at once and has nothing to do.
  virtual void Close() {}
  virtual Snapshot TakeSnapshot(const std::string& uid) = 0;

  // Conversations.
  virtual bool GetView(const std::string& uid, const std::string& cid, ConvView* view) = 0;
  virtual bool CreateSingle(const OVXUserId& actor, const std::vector<OVXUserId>& uids, const OVXStringMap& ext,
                            const std::string& biz_type, ConvView* view, OVXError* error) = 0;
  virtual bool CreateGroup(const OVXUserId& actor, const OVXGroupCreateGroupConvParam& param, ConvView* view,
                           OVXError* error) = 0;
  virtual bool ChangeGroup(const OVXUserId& actor, const GroupChange& change, std::vector<OVXGroupMember>* affected,
                           OVXError* error) = 0;
  virtual bool SilencedInfo(const std::string& uid, const std::string& cid, OVXGroupSilencedInfo* info,
                            OVXError* error) = 0;
  virtual bool Typing(const OVXUserId& actor, const std::string& cid, const OVXUserId& receiver,
                      OVXConvTypingCommand command, OVXConvTypingMessageContent content, OVXError* error) = 0;

  // Messages. `origin` is left out of the delivery (it reports its own send). A message whose local id the
  // sender already posted is stored once: the repeat gets the first post's answer.
  virtual bool PostMessage(const ServerSession* origin, const OVXUserId& sender, const OVXMessage& msg,
                           const std::vector<OVXUserId>& receivers, const OVXMsgXpnPush& xpn_push, SentMessage* sent,
                           OVXError* error) = 0;
  // PostMessage without waiting for the answer, so that a burst of sends does not pay one round trip each.
  // `done` runs once: before the call returns, or later on the link's own thread. Posts of one link reach the
  // server in the order they were made.
  virtual void PostMessageAsync(const ServerSession* origin, const OVXUserId& sender, const OVXMessage& msg,
                                const std::vector<OVXUserId>& receivers, const OVXMsgXpnPush& xpn_push,
                                std::function<void(const PostOutcome&)> done) {
    PostOutcome outcome;
    outcome.ok = PostMessage(origin, sender, msg, receivers, xpn_push, &outcome.sent, &outcome.error);
    done(outcome);
  }
  // Messages of `cid` that `uid` may see, before (or after, `forward`) the creation time `cursor`; -1 is the
  // newest end.
  virtual bool FetchMessages(const std::string& uid, const std::string& cid, int64_t cursor, int32_t count,
                             bool forward, MessagePage* page, OVXError* error) = 0;
  virtual bool FetchMessage(const std::string& uid, const std::string& cid, const std::string& mid,
                            OVXMessage* msg) = 0;
  virtual bool Recall(const ServerSession* origin, const std::string& uid, const std::string& cid,
                      const std::string& mid, OVXError* error) = 0;
  virtual bool DeleteForUser(const std::string& uid, const std::string& cid, const std::vector<std::string>& mids,
                             OVXError* error) = 0;
  virtual void ClearForUser(const std::string& uid, const std::string& cid) = 0;
  virtual void MarkRead(const std::string& uid, const std::string& cid, const std::vector<std::string>& mids) = 0;
  virtual bool ReadStatus(const std::string& uid, const std::string& cid, const std::string& mid,
                          OVXMsgReadStatus* status, OVXError* error) = 0;

  // Links, requests, media and sync.
  virtual bool ParseUrl(const std::string& url, OVXShareLink* link, OVXError* error) = 0;
  // A request of `caller`'s (a link signed in as a user makes it as that user, whatever `caller` says).
  virtual bool Rpc(const OVXUserId& caller, const std::string& path, const std::vector<unsigned char>& body,
                   OVXStringMap* kv_params, std::vector<unsigned char>* response, OVXError* error) = 0;
  // Copies the file into the media store as `uploader`'s, reporting (bytes copied, bytes in all) as it goes; a
  // report answered false stops it there, failing with OVX_ERR_CODE_CANCELLED and leaving none of the file on the
  // server.
  virtual bool StoreMedia(const OVXUserId& uploader, const std::string& path, const std::string& name_hint,
                          std::string* media_id, const MediaProgress& progress, OVXError* error) = 0;
  virtual void RecordAck(const SyncAckRecord& record, const SyncPackage& package, bool reliable) = 0;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_SERVER_LINK_H_
