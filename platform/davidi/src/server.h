#ifndef DAVIDI_SRC_SERVER_H_
#define DAVIDI_SRC_SERVER_H_

// The IM server, inside the process. Every engine of the process talks to this one instance, so that two
// signed-in users exchange messages, group events and read receipts as they would through a deployment.
// Calls are synchronous and thread-safe; what other users' engines learn is posted to their threads.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "davidi/ovx_types.h"

namespace ostrel {
namespace yorb {
namespace impl {

class ManagerCore;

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

using RpcHandler = std::function<bool(const std::vector<unsigned char>& body, OVXStringMap* kv_params,
                                      std::vector<unsigned char>* response, OVXError* error)>;

class Server {
 public:
  static Server& Get();

  // Connection. A connected engine receives the events of its user.
  bool Connect(const std::shared_ptr<ManagerCore>& session, const OVXAuthToken& token,
               const std::vector<OVXSyncProtocolInfo>& protocols, OVXError* error);
  void Disconnect(const ManagerCore* session);
  void KickOut(const std::string& uid, const std::string& message);
  void SetTokenValidator(std::function<bool(const OVXUserId&, const OVXAuthToken&)> validator);

  // Everything a user's engine needs after it authenticated: the conversations it belongs or belonged to and
  // the messages it may see.
  struct Snapshot {
    std::vector<ConvView> convs;
    std::map<std::string, std::vector<OVXMessage>> messages;
    std::vector<SyncPackage> pending_sync;
  };
  Snapshot TakeSnapshot(const std::string& uid);

  // Conversations.
  bool GetView(const std::string& uid, const std::string& cid, ConvView* view);
  bool CreateSingle(const OVXUserId& actor, const std::vector<OVXUserId>& uids, const OVXStringMap& ext,
                    const std::string& biz_type, ConvView* view, OVXError* error);
  bool CreateGroup(const OVXUserId& actor, const OVXGroupCreateGroupConvParam& param, ConvView* view, OVXError* error);
  bool ChangeGroup(const OVXUserId& actor, const GroupChange& change, std::vector<OVXGroupMember>* affected,
                   OVXError* error);
  bool SilencedInfo(const std::string& uid, const std::string& cid, OVXGroupSilencedInfo* info, OVXError* error);
  bool Typing(const OVXUserId& actor, const std::string& cid, const OVXUserId& receiver, OVXConvTypingCommand command,
              OVXConvTypingMessageContent content, OVXError* error);

  // Messages. `origin` is left out of the delivery (it reports its own send).
  bool PostMessage(const ManagerCore* origin, const OVXUserId& sender, const OVXMessage& msg,
                   const std::vector<OVXUserId>& receivers, const OVXMsgXpnPush& xpn_push, SentMessage* sent,
                   OVXError* error);
  // Messages of `cid` that `uid` may see, before (or after, `forward`) the creation time `cursor`; -1 is the
  // newest end.
  bool FetchMessages(const std::string& uid, const std::string& cid, int64_t cursor, int32_t count, bool forward,
                     MessagePage* page, OVXError* error);
  bool FetchMessage(const std::string& uid, const std::string& cid, const std::string& mid, OVXMessage* msg);
  bool Recall(const ManagerCore* origin, const std::string& uid, const std::string& cid, const std::string& mid,
              OVXError* error);
  bool DeleteForUser(const std::string& uid, const std::string& cid, const std::vector<std::string>& mids,
                     OVXError* error);
  void ClearForUser(const std::string& uid, const std::string& cid);
  void MarkRead(const std::string& uid, const std::string& cid, const std::vector<std::string>& mids);
  bool ReadStatus(const std::string& uid, const std::string& cid, const std::string& mid, OVXMsgReadStatus* status,
                  OVXError* error);
  bool SetUserExtension(const std::string& cid, const std::string& mid, const std::string& uid,
                        const OVXStringMap& extension);
  // A message from a user without an engine in this process; a missing one-to-one conversation is created.
  std::string Inject(const OVXUserId& sender, const std::string& cid, const OVXMsgContent& content,
                     const OVXStringMap& extension);
  std::vector<OVXMessage> StoredMessages(const std::string& cid, std::vector<OVXMsgXpnPush>* pushes);

  // Links, requests, media and sync.
  void SetShareLink(const std::string& url, const OVXShareLink& link);
  bool ParseUrl(const std::string& url, OVXShareLink* link, OVXError* error);
  void SetRpcHandler(const std::string& path, RpcHandler handler);
  bool Rpc(const std::string& path, const std::vector<unsigned char>& body, OVXStringMap* kv_params,
           std::vector<unsigned char>* response, OVXError* error);
  // Copies the file into the media store, reporting (bytes copied, bytes in all) as it goes.
  bool StoreMedia(const std::string& path, const std::string& name_hint, std::string* media_id,
                  const std::function<void(int64_t, int64_t)>& progress, OVXError* error);
  std::string MediaPath(const std::string& media_id);
  void SetMediaDir(const std::string& dir);
  void PushSync(const std::string& uid, const SyncPackage& package);
  void RecordAck(const SyncAckRecord& record, const SyncPackage& package, bool reliable);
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
  };
  // Work for the engines of other users, posted once the server's lock is released.
  struct Outbox {
    std::vector<std::pair<std::weak_ptr<ManagerCore>, std::function<void(ManagerCore&)>>> items;
    void Flush();
  };

  Server() = default;

  int64_t NextTime();
  Conv* FindConv(const std::string& cid);
  Member* FindMember(Conv* conv, const std::string& uid);
  Stored* FindStored(Conv* conv, const std::string& mid);
  ConvView ViewFor(const Conv& conv, const std::string& uid);
  OVXMessage MessageFor(const Conv& conv, const Stored& stored, const std::string& uid);
  bool Visible(const Conv& conv, const Stored& stored, const std::string& uid);
  void Tell(Outbox* outbox, const std::string& uid, std::function<void(ManagerCore&)> fn,
            const ManagerCore* except = nullptr);
  void TellConv(Outbox* outbox, Conv* conv, ConvEvent::Kind kind, const std::vector<std::string>& uids,
                const std::vector<OVXGroupMember>& added = {}, const std::vector<OVXGroupMember>& removed = {},
                const std::vector<OVXGroupMember>& updated = {});
  std::vector<std::string> MemberUids(const Conv& conv);
  OVXGroupMember MemberRecord(const Conv& conv, const Member& member);
  bool ReliableFor(const std::string& uid, const SyncPackage& package);

  std::mutex mutex_;
  int64_t last_time_ = 0;
  int64_t next_mid_ = 100001;
  int64_t next_group_ = 1;
  int64_t next_media_ = 1;
  std::map<std::string, Conv> convs_;
  std::map<std::string, User> users_;
  std::multimap<std::string, std::weak_ptr<ManagerCore>> sessions_;
  std::function<bool(const OVXUserId&, const OVXAuthToken&)> token_validator_;
  std::map<std::string, OVXShareLink> links_;
  std::map<std::string, RpcHandler> rpc_handlers_;
  std::map<std::string, OVXStringMap> media_meta_;
  std::map<std::string, std::string> media_files_;
  std::string media_dir_;
  std::vector<SyncAckRecord> acks_;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_SERVER_H_
