#ifndef DAVIDI_SRC_SERVER_H_
#define DAVIDI_SRC_SERVER_H_

// The IM server, inside the process. Every engine of the process talks to this one instance, so that two
// signed-in users exchange messages, group events and read receipts as they would through a deployment.
// Calls are synchronous and thread-safe; what other users' engines learn is delivered to their sessions.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "davidi/ovx_types.h"
#include "server_link.h"

namespace ostrel {
namespace yorb {
namespace impl {

using RpcHandler = std::function<bool(const std::vector<unsigned char>& body, OVXStringMap* kv_params,
                                      std::vector<unsigned char>* response, OVXError* error)>;

class Server : public ServerLink {
 public:
  static Server& Get();

  // ServerLink: the calls of the managers, thread-safe.
  bool Connect(const std::shared_ptr<ServerSession>& session, const OVXAuthToken& token,
               const std::vector<OVXSyncProtocolInfo>& protocols, OVXError* error) override;
  void Disconnect(const ServerSession* session) override;
  Snapshot TakeSnapshot(const std::string& uid) override;
  bool GetView(const std::string& uid, const std::string& cid, ConvView* view) override;
  bool CreateSingle(const OVXUserId& actor, const std::vector<OVXUserId>& uids, const OVXStringMap& ext,
                    const std::string& biz_type, ConvView* view, OVXError* error) override;
  bool CreateGroup(const OVXUserId& actor, const OVXGroupCreateGroupConvParam& param, ConvView* view,
                   OVXError* error) override;
  bool ChangeGroup(const OVXUserId& actor, const GroupChange& change, std::vector<OVXGroupMember>* affected,
                   OVXError* error) override;
  bool SilencedInfo(const std::string& uid, const std::string& cid, OVXGroupSilencedInfo* info,
                    OVXError* error) override;
  bool Typing(const OVXUserId& actor, const std::string& cid, const OVXUserId& receiver, OVXConvTypingCommand command,
              OVXConvTypingMessageContent content, OVXError* error) override;
  bool PostMessage(const ServerSession* origin, const OVXUserId& sender, const OVXMessage& msg,
                   const std::vector<OVXUserId>& receivers, const OVXMsgXpnPush& xpn_push, SentMessage* sent,
                   OVXError* error) override;
  bool FetchMessages(const std::string& uid, const std::string& cid, int64_t cursor, int32_t count, bool forward,
                     MessagePage* page, OVXError* error) override;
  bool FetchMessage(const std::string& uid, const std::string& cid, const std::string& mid, OVXMessage* msg) override;
  bool Recall(const ServerSession* origin, const std::string& uid, const std::string& cid, const std::string& mid,
              OVXError* error) override;
  bool DeleteForUser(const std::string& uid, const std::string& cid, const std::vector<std::string>& mids,
                     OVXError* error) override;
  void ClearForUser(const std::string& uid, const std::string& cid) override;
  void MarkRead(const std::string& uid, const std::string& cid, const std::vector<std::string>& mids) override;
  bool ReadStatus(const std::string& uid, const std::string& cid, const std::string& mid, OVXMsgReadStatus* status,
                  OVXError* error) override;
  bool ParseUrl(const std::string& url, OVXShareLink* link, OVXError* error) override;
  bool Rpc(const OVXUserId& caller, const std::string& path, const std::vector<unsigned char>& body,
           OVXStringMap* kv_params, std::vector<unsigned char>* response, OVXError* error) override;
  bool StoreMedia(const OVXUserId& uploader, const std::string& path, const std::string& name_hint,
                  std::string* media_id, const MediaProgress& progress, OVXError* error) override;
  void RecordAck(const SyncAckRecord& record, const SyncPackage& package, bool reliable) override;

  // The server's own controls (test controls, the server program).
  void KickOut(const std::string& uid, const std::string& message);
  void SetTokenValidator(std::function<bool(const OVXUserId&, const OVXAuthToken&)> validator);
  // Whether a group change's caller names herself in the group's lines ("operator_nick"); without, they name
  // people by their ids alone and the clients name them.
  void SetNamesFromCallers(bool taken);
  // Refuses from now on every token whose text up to its first "." is one of `bases` (the tokens of a session
  // the login server ended); with `end_connections` the sessions signed in with one are kicked out.
  void RevokeTokens(const std::vector<std::string>& bases, bool end_connections);
  // Fixes the server's clock at `now_ms` until called with 0, so that a replayed call gives the times it gave.
  void SetFixedNow(int64_t now_ms);
  bool SetUserExtension(const std::string& cid, const std::string& mid, const std::string& uid,
                        const OVXStringMap& extension);
  // A message from a user without an engine in this process; a missing one-to-one conversation is created.
  std::string Inject(const OVXUserId& sender, const std::string& cid, const OVXMsgContent& content,
                     const OVXStringMap& extension);
  std::vector<OVXMessage> StoredMessages(const std::string& cid, std::vector<OVXMsgXpnPush>* pushes);
  void SetShareLink(const std::string& url, const OVXShareLink& link);
  void SetRpcHandler(const std::string& path, RpcHandler handler);
  std::string MediaPath(const std::string& media_id);
  void SetMediaDir(const std::string& dir);
  // Removes from the media store every file that no stored media id names (a copy cut short, or one whose
  // store never reached the journal); how many went. Before the server serves.
  size_t SweepMedia();
  // The suffix of a media file while it is being written.
  static constexpr char kPartSuffix[] = ".part";
  // A stored file the media store held before the server restarted, and who uploaded it.
  void RestoreMedia(int64_t sequence, const std::string& media_id, const std::string& uploader);
  // Whether `uid` is in the conversation now.
  bool IsMember(const std::string& uid, const std::string& cid);

  void PushSync(const std::string& uid, const SyncPackage& package);
  std::vector<SyncAckRecord> Acks();

  void Reset();

 private:
  struct Member {
    OVXUserId id;
    OVXGroupMemberRole role = GROUP_MEMBER_ROLE_NORMAL;
    int64_t joined_at = 0;
    std::string nick;
  };
  struct Stored {
    OVXMessage msg;  // as it travels: no device-local fields
    // The sender's device store key and local id the post carried: the sender's own copies name it.
    std::string post_key;
    std::vector<std::string> receivers;
    std::set<std::string> readers;
    OVXMsgXpnPush xpn_push;
    std::map<std::string, OVXStringMap> user_extensions;
  };
  struct Conv {
    std::string cid;
    OVXConvType type = CONV_TYPE_UNKNOW;
    std::string biz_type;
    std::string title;
    std::string icon;
    std::string parent_id;
    OVXStringMap extension;
    std::vector<Member> members;
    std::set<std::string> former;  // removed or left
    // What each former member saw of the group as they left it: all they see of it from then on.
    std::map<std::string, ConvView> left_views;
    bool dismissed = false;
    bool silence_all = false;
    std::map<std::string, OVXGroupSilencedBlackListMemberInfo> blacklist;
    std::map<std::string, OVXGroupSilencedWhiteListMemberInfo> whitelist;
    std::vector<OVXGroupPermission> permissions;
    int64_t created_at = 0;
    int64_t modify_time = 0;
    int32_t member_limit = 1000;
    std::vector<Stored> messages;
  };
  struct User {
    std::string domain;
    std::map<std::string, std::set<std::string>> deleted;
    std::map<std::string, int64_t> cleared_before;
    std::vector<SyncPackage> pending_sync;
    std::vector<OVXSyncProtocolInfo> protocols;
    std::string nick;  // the last name the user's group changes gave, for a change that gives none
  };
  // Work for the engines of other users, posted once the server's lock is released.
  // Events made under mutex_, handed out after it is released. The first one added (under mutex_) draws a
  // ticket, and a flush waits for its ticket's turn: events leave in the order the server made them, also when
  // several callers' threads flush at once.
  struct Outbox {
    ~Outbox() { Flush(); }
    void Add(std::weak_ptr<ServerSession> session, std::function<void(ServerSession&)> event);
    void Flush();

    std::vector<std::pair<std::weak_ptr<ServerSession>, std::function<void(ServerSession&)>>> items;
    bool has_ticket = false;
    uint64_t ticket = 0;
  };

  Server() = default;

  int64_t Now() const;
  int64_t NextTime();
  Conv* FindConv(const std::string& cid);
  Member* FindMember(Conv* conv, const std::string& uid);
  Stored* FindStored(Conv* conv, const std::string& mid);
  ConvView ViewFor(const Conv& conv, const std::string& uid);
  OVXMessage MessageFor(const Conv& conv, const Stored& stored, const std::string& uid);
  bool Visible(const Conv& conv, const Stored& stored, const std::string& uid);
  void Tell(Outbox* outbox, const std::string& uid, std::function<void(ServerSession&)> fn,
            const ServerSession* except = nullptr);
  void TellConv(Outbox* outbox, Conv* conv, ConvEvent::Kind kind, const std::vector<std::string>& uids,
                const std::vector<OVXGroupMember>& added = {}, const std::vector<OVXGroupMember>& removed = {},
                const std::vector<OVXGroupMember>& updated = {});
  std::vector<std::string> MemberUids(const Conv& conv);
  OVXGroupMember MemberRecord(const Conv& conv, const Member& member);
  bool ReliableFor(const std::string& uid, const SyncPackage& package);
  // Keeps `stored` as the conversation's newest message and hands it to every member who sees it, but `origin`.
  void Deliver(Outbox* outbox, Conv* conv, const Stored& stored, const ServerSession* origin);
  // The name a user last gave themselves in a group change, or "" for the client to name them.
  std::string KnownNick(const std::string& uid) const;
  // Holding mutex_: a member leaves `conv` (removed or of their own accord), keeping what they saw of it.
  void Depart(Conv* conv, const std::string& uid);
  // The group's line for members added, removed or leaving: "<actor>邀请<members>加入了群聊",
  // "<actor>将<members>移出了群聊", "<actor>退出了群聊".
  void NoteMembers(Outbox* outbox, Conv* conv, const OVXUserId& actor, const GroupChange& change,
                   const std::vector<OVXGroupMember>& members);
  // The group's own line "<actor><rest>" (also "创建了群聊", "将群名称修改为“<title>”", "将群主转让给<member>",
  // "解散了群聊"): a system message from the actor, named as their last change named them, to those in the
  // group, read by all of them.
  void NoteGroup(Outbox* outbox, Conv* conv, const OVXUserId& actor, std::vector<OVXMsgStructElement> rest);

  std::mutex mutex_;
  int64_t fixed_now_ = 0;
  int64_t last_time_ = 0;
  int64_t next_mid_ = 100001;
  int64_t next_group_ = 1;
  std::map<std::string, Conv> convs_;
  std::map<std::string, User> users_;
  std::multimap<std::string, std::weak_ptr<ServerSession>> sessions_;
  std::function<bool(const OVXUserId&, const OVXAuthToken&)> token_validator_;
  bool names_from_callers_ = true;
  std::set<std::string> revoked_tokens_;
  // The token each signed-in session gave.
  std::map<const ServerSession*, std::string> session_tokens_;
  std::map<std::string, OVXShareLink> links_;
  std::map<std::string, RpcHandler> rpc_handlers_;
  std::map<std::string, OVXStringMap> media_meta_;
  std::map<std::string, std::string> media_files_;
  std::map<std::string, std::string> media_uploaders_;
  std::set<int64_t> media_sequences_;
  std::string media_dir_;
  bool own_media_dir_ = false;  // made by the server in the temporary folder, not given
  std::vector<SyncAckRecord> acks_;
  // (sender uid, local id) of every post that gave one, with its answer.
  std::map<std::pair<std::string, std::string>, SentMessage> posted_;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_SERVER_H_
