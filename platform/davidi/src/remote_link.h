#ifndef DAVIDI_SRC_REMOTE_LINK_H_
#define DAVIDI_SRC_REMOTE_LINK_H_

// One manager's link to the server program, over the process's ZeroMQ DEALER connection to it, which an I/O
// thread owns while any link uses it: the last link to go ends the thread and joins it. Calls wait for their answer on
// the caller's thread (posts may instead be answered on the I/O thread); events are handed to the signed-in session,
// which runs them on its manager's thread. After the server restarted, the first call that finds no session signs in
// again with the last accepted token and is sent once more; a repeated post is stored once (the server knows its local
// id).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "record_fields.h"
#include "server_link.h"

namespace ostrel {
namespace yorb {
namespace impl {

class RemoteLink : public ServerLink {
 public:
  // The connection the links to one server share, with the I/O thread (which may outlive the link when the
  // link ends on that thread). Opaque outside remote_link.cc.
  struct State;

  // `address` is a ZeroMQ TCP endpoint, "tcp://127.0.0.1:<port>".
  explicit RemoteLink(const std::string& address);
  ~RemoteLink() override;
  RemoteLink(const RemoteLink&) = delete;
  RemoteLink& operator=(const RemoteLink&) = delete;

  bool SignInAgain(OVXError* error) override;
  bool Connect(const std::shared_ptr<ServerSession>& session, const OVXAuthToken& token,
               const std::vector<OVXSyncProtocolInfo>& protocols, OVXError* error) override;
  void Disconnect(const ServerSession* session) override;
  void Close() override;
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
  void PostMessageAsync(const ServerSession* origin, const OVXUserId& sender, const OVXMessage& msg,
                        const std::vector<OVXUserId>& receivers, const OVXMsgXpnPush& xpn_push,
                        std::function<void(const PostOutcome&)> done) override;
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

 private:
  using Args = std::function<void(FieldWriter&)>;

  // Sends `call` and waits for its answer, signing in again once when the server lost the session. False when
  // the call failed; `answer` then holds what the server said, if it answered.
  bool Call(const std::string& call, const Args& args, rapidjson::Document* answer, OVXError* error,
            const std::string& bytes = std::string());
  // Under the state's mutex: Close was called.
  bool Closed() const;
  bool CallOnce(const std::string& call, const Args& args, const std::string& bytes, rapidjson::Document* answer,
                OVXError* error);
  // Sends `call`; `done` gets the decoded answer on the I/O thread, or an empty object with false when none
  // came in time (or, on the thread that closes the link, when it closes).
  void CallAsync(const std::string& call, const Args& args,
                 std::function<void(bool answered, const rapidjson::Document& answer)> done);
  // Sends without waiting for the answer.
  void Send(const std::string& call, const Args& args);
  void SendCall(int64_t id, const std::string& call, const Args& args, const std::string& bytes);
  void SendFrames(const std::string& frame, const std::string& bytes);
  // The connection to `address`, made when no link uses one; registers a new link there as `link_id`.
  static std::shared_ptr<State> ConnectionTo(const std::string& address, int64_t* link_id);
  static void Run(std::shared_ptr<State> state);
  static std::chrono::milliseconds ExpireAsyncCalls(State& state);
  static void OnEvent(State& state, const rapidjson::Document& event);
  static void OnMonitorEvent(State& state);
  bool SignInAs(const OVXUserId& user, const OVXAuthToken& token, const std::vector<OVXSyncProtocolInfo>& protocols,
                OVXError* error);

  std::shared_ptr<State> state_;
  int64_t link_id_ = 0;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_REMOTE_LINK_H_
