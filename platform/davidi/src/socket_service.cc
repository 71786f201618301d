/*
 * Serves a Server to other processes over a ZeroMQ router socket on the loopback address. The loop
 * in Run reads requests, Handle runs them through the Calls table, and answers and events gather
 * in one queue, which Flush sends once the journal is synced. Calls marked as journaled are
 * appended to a file that Start replays before it binds the socket. Sessions and uploads are keyed
 * by connection identity and link and belong to the loop's thread; other threads may queue frames
 * and wake the loop. Start must succeed before Run or RunInBackground.
 */
#include "socket_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <zmq.hpp>

#include "log.h"
#include "platform/davidi/server/sync_push.h"
#include "server.h"
#include "util.h"
#include "wire.h"

namespace ostrel {
namespace yorb {
namespace impl {

// A connection's signed-in user on the server's side: its events become frames for that connection.
class RemoteSession : public ServerSession {
 public:
  // The service is held by a plain pointer and not owned, so it must outlive the session. The
  // identity and link are where this session's events go; they and the user stay fixed for its
  // life.
  RemoteSession(SocketService* service, std::string identity, int64_t link, const OVXUserId& user)
      : service_(service), identity_(std::move(identity)), link_(link), user_(user) {}

  const OVXUserId& user() const override { return user_; }
  // Runs the event at once on the calling thread. That works from any thread because the handlers
  // below just encode a frame and queue it, and Queue takes its own lock.
  void Deliver(std::function<void(ServerSession&)> event) override { event(*this); }

  void OnServerConv(const ConvEvent& event) override {
    Send("conv", [&](FieldWriter& out) { out("conv_event", event); });
  }
  void OnServerMessages(const ConvView& view, const std::vector<OVXMessage>& msgs, OVXNewMessageType type) override {
    Send("messages", [&](FieldWriter& out) {
      out("view", view);
      out("msgs", msgs);
      out("type", type);
    });
  }
  void OnServerRecall(const std::string& cid, const std::string& mid) override {
    Send("recall", [&](FieldWriter& out) {
      out("cid", cid);
      out("mid", mid);
    });
  }
  void OnServerReceipt(const std::string& cid, const std::string& mid, int32_t unread_count,
                       int32_t receiver_count) override {
    Send("receipt", [&](FieldWriter& out) {
      out("cid", cid);
      out("mid", mid);
      out("unread_count", unread_count);
      out("receiver_count", receiver_count);
    });
  }
  void OnServerUserExtension(const OVXMessage& msg) override {
    Send("user_extension", [&](FieldWriter& out) { out("msg", msg); });
  }
  void OnServerTyping(const std::string& cid, OVXConvTypingCommand command,
                      OVXConvTypingMessageContent content) override {
    Send("typing", [&](FieldWriter& out) {
      out("cid", cid);
      out("command", command);
      out("content", content);
    });
  }
  void OnServerKickout(const std::string& message) override {
    Send("kickout", [&](FieldWriter& out) { out("message", message); });
  }
  void OnServerSync(const SyncPackage& package, bool reliable) override {
    Send("sync", [&](FieldWriter& out) {
      out("package", package);
      out("reliable", reliable);
    });
  }

 private:
  // An event frame has no "id", which answers carry, so a client can tell the two apart. The link
  // says which session of the connection it is for: a recall on link 7 gives event "recall", link
  // 7, then cid and mid.
  template <typename F>
  void Send(const char* name, F fields) {
    service_->Queue(identity_, EncodeFrame([&](FieldWriter& out) {
                      out("event", std::string(name));
                      out("link", link_);
                      fields(out);
                    }));
  }

  SocketService* service_;
  std::string identity_;
  int64_t link_;
  OVXUserId user_;
};

// What one call runs with: the caller's user (its session while it is connected; none on replay).
struct SocketService::Context {
  Context(Server& server, const OVXUserId& user, std::shared_ptr<RemoteSession> session, const std::string* bytes)
      : server(server), user(user), session(std::move(session)), bytes(bytes) {}

  Server& server;
  // Handlers take the caller from here and not from the session, because replay fills this in from
  // the journal's line.
  OVXUserId user;
  std::shared_ptr<RemoteSession> session;
  // The request's binary part, empty if the message had none and null on replay. UploadChunk alone
  // reads it, and that call is not journaled. It points into the incoming message, so it must not
  // be kept after the call.
  const std::string* bytes;
  std::string upload_dir;
  // The caller's upload in progress (for the upload calls only).
  PartialUpload* upload = nullptr;
  // StoreMedia's result, which the journal keeps instead of the bytes.
  std::string media_id;
  // The number in the stored file's name, which RestoreMedia gets back on replay together with
  // media_id.
  int64_t media_sequence = 0;
};

// A removal error is ignored, since the file may already be gone. Afterwards the path is empty,
// which the upload handlers and Handle read as "no upload open", so a second call does nothing.
void SocketService::PartialUpload::Discard() {
  if (!path.empty()) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  *this = PartialUpload();
}

namespace {

using Handler = std::function<bool(SocketService::Context&, FieldReader&, FieldWriter&, OVXError*)>;

// One row of the call table. A new call that must survive a restart has to be marked as journaled,
// and its handler then has to work without a session. A handler that returns false fills in the
// error, which Handle puts into the answer.
struct CallEntry {
  bool journaled;
  Handler run;
};

// The value starts as zero or empty, so a field the reader leaves untouched never yields garbage.
// Fields are read by name, so several Arg calls may stand in one argument list, whose order of
// evaluation C++ leaves open.
template <typename T>
T Arg(FieldReader& in, const char* name) {
  T value{};
  in(name, value);
  return value;
}

// True for a call of the deployment's own services (a link signed in as the push service's user); otherwise
// refuses it with `why`.
bool FromServices(const SocketService::Context& c, const char* why, OVXError* error) {
  // The user is the one the link signed in as, since Handle runs calls just for sessions that the
  // server's Connect accepted. On replay it is the user in the journal's line.
  if (c.user.uid == davidi_server::kSyncPushUser)
    return true;
  *error = ServerError(OVX_ERR_CODE_FORBIDDEN, why);
  return false;
}

// Built on first use and never freed, so a thread still running while the process exits can't find
// it destroyed. Handlers capture nothing and get all they need through their arguments, which lets
// Replay run the same ones as Handle.
const std::map<std::string, CallEntry>& Calls() {
  using Ctx = SocketService::Context;
  static const std::map<std::string, CallEntry>* calls = new std::map<std::string, CallEntry>{
      {"TakeSnapshot",
       {false,
        [](Ctx& c, FieldReader&, FieldWriter& out, OVXError*) {
          out("snapshot", c.server.TakeSnapshot(c.user.uid));
          return true;
        }}},
      {"GetView",
       {false,
        [](Ctx& c, FieldReader& in, FieldWriter& out, OVXError* error) {
          ConvView view;
          // GetView tells just yes or no, so the error is made here.
          if (!c.server.GetView(c.user.uid, Arg<std::string>(in, "cid"), &view)) {
            *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "conversation not found");
            return false;
          }
          out("view", view);
          return true;
        }}},
      {"CreateSingle",
       {true,
        [](Ctx& c, FieldReader& in, FieldWriter& out, OVXError* error) {
          ConvView view;
          if (!c.server.CreateSingle(c.user, Arg<std::vector<OVXUserId>>(in, "uids"), Arg<OVXStringMap>(in, "ext"),
                                     Arg<std::string>(in, "biz_type"), &view, error)) {
            return false;
          }
          out("view", view);
          return true;
        }}},
      {"CreateGroup",
       {true,
        [](Ctx& c, FieldReader& in, FieldWriter& out, OVXError* error) {
          ConvView view;
          if (!c.server.CreateGroup(c.user, Arg<OVXGroupCreateGroupConvParam>(in, "param"), &view, error))
            return false;
          out("view", view);
          return true;
        }}},
      {"ChangeGroup",
       {true,
        [](Ctx& c, FieldReader& in, FieldWriter& out, OVXError* error) {
          std::vector<OVXGroupMember> affected;
          if (!c.server.ChangeGroup(c.user, Arg<GroupChange>(in, "change"), &affected, error))
            return false;
          out("affected", affected);
          return true;
        }}},
      {"SilencedInfo",
       {false,
        [](Ctx& c, FieldReader& in, FieldWriter& out, OVXError* error) {
          OVXGroupSilencedInfo info;
          if (!c.server.SilencedInfo(c.user.uid, Arg<std::string>(in, "cid"), &info, error))
            return false;
          out("info", info);
          return true;
        }}},
      {"Typing",
       {false,
        [](Ctx& c, FieldReader& in, FieldWriter&, OVXError* error) {
          return c.server.Typing(c.user, Arg<std::string>(in, "cid"), Arg<OVXUserId>(in, "receiver"),
                                 Arg<OVXConvTypingCommand>(in, "command"),
                                 Arg<OVXConvTypingMessageContent>(in, "content"), error);
        }}},
      {"PostMessage",
       {true,
        [](Ctx& c, FieldReader& in, FieldWriter& out, OVXError* error) {
          SentMessage sent;
          // The session is null on replay, here and in Recall, so the server has to take a call
          // that has no connection behind it.
          if (!c.server.PostMessage(c.session.get(), c.user, Arg<OVXMessage>(in, "msg"),
                                    Arg<std::vector<OVXUserId>>(in, "receivers"), Arg<OVXMsgXpnPush>(in, "xpn_push"),
                                    &sent, error)) {
            return false;
          }
          out("sent", sent);
          return true;
        }}},
      {"FetchMessages",
       {false,
        [](Ctx& c, FieldReader& in, FieldWriter& out, OVXError* error) {
          MessagePage page;
          if (!c.server.FetchMessages(c.user.uid, Arg<std::string>(in, "cid"), Arg<int64_t>(in, "cursor"),
                                      Arg<int32_t>(in, "count"), Arg<bool>(in, "forward"), &page, error)) {
            return false;
          }
          out("page", page);
          return true;
        }}},
      {"FetchMessage",
       {false,
        [](Ctx& c, FieldReader& in, FieldWriter& out, OVXError* error) {
          OVXMessage msg;
          if (!c.server.FetchMessage(c.user.uid, Arg<std::string>(in, "cid"), Arg<std::string>(in, "mid"), &msg)) {
            *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "message not found");
            return false;
          }
          out("msg", msg);
          return true;
        }}},
      {"Recall",
       {true,
        [](Ctx& c, FieldReader& in, FieldWriter&, OVXError* error) {
          return c.server.Recall(c.session.get(), c.user.uid, Arg<std::string>(in, "cid"),
                                 Arg<std::string>(in, "mid"), error);
        }}},
      {"DeleteForUser",
       {true,
        [](Ctx& c, FieldReader& in, FieldWriter&, OVXError* error) {
          return c.server.DeleteForUser(c.user.uid, Arg<std::string>(in, "cid"),
                                        Arg<std::vector<std::string>>(in, "mids"), error);
        }}},
      {"ClearForUser",
       {true,
        [](Ctx& c, FieldReader& in, FieldWriter&, OVXError*) {
          // This call and MarkRead report no failure, so they are answered with ok whatever cid
          // names, and their journal lines stay.
          c.server.ClearForUser(c.user.uid, Arg<std::string>(in, "cid"));
          return true;
        }}},
      {"MarkRead",
       {true,
        [](Ctx& c, FieldReader& in, FieldWriter&, OVXError*) {
          c.server.MarkRead(c.user.uid, Arg<std::string>(in, "cid"), Arg<std::vector<std::string>>(in, "mids"));
          return true;
        }}},
      {"ReadStatus",
       {false,
        [](Ctx& c, FieldReader& in, FieldWriter& out, OVXError* error) {
          OVXMsgReadStatus status;
          if (!c.server.ReadStatus(c.user.uid, Arg<std::string>(in, "cid"), Arg<std::string>(in, "mid"), &status,
                                   error)) {
            return false;
          }
          out("status", status);
          return true;
        }}},
      {"ParseUrl",
       {false,
        [](Ctx& c, FieldReader& in, FieldWriter& out, OVXError* error) {
          OVXShareLink link;
          if (!c.server.ParseUrl(Arg<std::string>(in, "url"), &link, error))
            return false;
          out("link", link);
          return true;
        }}},
      {"Rpc",
       {true,
        [](Ctx& c, FieldReader& in, FieldWriter& out, OVXError* error) {
          OVXStringMap kv_params;
          std::vector<unsigned char> response;
          // Journaled whatever the path is, so replay runs each successful Rpc again and drops its
          // response.
          if (!c.server.Rpc(c.user, Arg<std::string>(in, "path"), Arg<std::vector<unsigned char>>(in, "body"), &kv_params,
                            &response, error)) {
            return false;
          }
          out("kv_params", kv_params);
          out("response", response);
          return true;
        }}},
      {"UploadBegin",
       {false,
        [](Ctx& c, FieldReader& in, FieldWriter&, OVXError* error) {
          // A link uploads one file at a time: a new one replaces what an earlier one left.
          c.upload->Discard();
          // Zero is allowed: such an upload is complete at once, and StoreMedia may follow without
          // a chunk. A refused size leaves the upload blank, and Handle then drops its entry.
          const int64_t size = Arg<int64_t>(in, "size");
          if (size < 0 || size > kMaxUploadBytes) {
            *error = ServerError(OVX_ERR_CODE_FILE, "the file is larger than the server takes");
            return false;
          }
          // The bytes land in a file of the server's own, named by the server, never by the caller.
          MakePrivateDirectories(c.upload_dir);
          // The counter is shared by all services of the process, so no two uploads of one run get
          // the same name. It starts over with each process; Start clears the directory of a
          // service with a data directory, so old leftovers don't meet new names.
          static std::atomic<int64_t> uploads{0};
          const std::string path = c.upload_dir + "/upload-" + std::to_string(++uploads);
          if (!WritePrivateFile(path, nullptr, 0)) {
            *error = ServerError(OVX_ERR_CODE_INTERNAL, "the media store refused the file");
            return false;
          }
          // Set once the file exists, because a path that is not empty marks the upload as open.
          c.upload->path = path;
          c.upload->size = size;
          return true;
        }}},
      {"UploadChunk",
       {false,
        [](Ctx& c, FieldReader& in, FieldWriter&, OVXError* error) {
          SocketService::PartialUpload& upload = *c.upload;
          const int64_t bytes = static_cast<int64_t>(c.bytes->size());
          // Chunks must come in order and without gaps. With size 10 and 6 bytes received, offset
          // 6 with at most 4 bytes is taken; offset 4, or 5 bytes, is refused. Subtracting keeps
          // the sum from overflowing. A refusal discards the whole upload, so the client has to
          // begin again.
          if (upload.path.empty() || Arg<int64_t>(in, "offset") != upload.received ||
              bytes > upload.size - upload.received) {
            upload.Discard();
            *error = ServerError(OVX_ERR_CODE_INVALID_PARAM, "no upload takes these bytes");
            return false;
          }
          std::ofstream out(upload.path, std::ios::binary | std::ios::app);
          out.write(c.bytes->data(), static_cast<std::streamsize>(bytes));
          // Closing before the check matters: buffered bytes may reach the file at this point, so
          // a full disk can show up here and not in write. No file stays open between chunks.
          out.close();
          if (!out) {
            upload.Discard();
            *error = ServerError(OVX_ERR_CODE_INTERNAL, "the media store refused the file");
            return false;
          }
          upload.received += bytes;
          return true;
        }}},
      {"UploadDiscard",
       {false,
        [](Ctx& c, FieldReader&, FieldWriter&, OVXError*) {
          // Also ok with no upload open, because Handle supplies a blank one.
          c.upload->Discard();
          return true;
        }}},
      {"StoreMedia",
       {true,
        [](Ctx& c, FieldReader& in, FieldWriter& out, OVXError* error) {
          SocketService::PartialUpload& upload = *c.upload;
          // Every announced byte must be there: with size 10 and 6 received the call fails and the
          // upload is lost.
          if (upload.path.empty() || upload.received != upload.size) {
            upload.Discard();
            *error = ServerError(OVX_ERR_CODE_INVALID_PARAM, "the upload is not complete");
            return false;
          }
          std::string media_id;
          bool ok =
              c.server.StoreMedia(c.user, upload.path, Arg<std::string>(in, "name_hint"), &media_id, nullptr, error);
          // Before the result is looked at, so the upload's file goes whether or not the server
          // took it.
          upload.Discard();
          if (!ok)
            return false;
          // Set on success alone, since a media_id that is not empty makes Handle add the media
          // fields to the journal's line.
          c.media_id = media_id;
          // The stored file's name is read as a number: a path that ends in /12 gives 12.
          ParseInt64(std::filesystem::path(c.server.MediaPath(media_id)).filename().string(), &c.media_sequence);
          out("media_id", media_id);
          return true;
        }}},
      {"PushSync",
       {false,
        [](Ctx& c, FieldReader& in, FieldWriter&, OVXError* error) {
          // Notices come from the deployment's services, never from a user's engine.
          if (!FromServices(c, "only the push service pushes", error))
            return false;
          // The uid comes from the request, as the caller is a service acting for another user.
          // The call is not journaled, so a restart does not push again.
          c.server.PushSync(Arg<std::string>(in, "uid"), Arg<SyncPackage>(in, "package"));
          return true;
        }}},
      {"RevokeTokens",
       {true,
        [](Ctx& c, FieldReader& in, FieldWriter&, OVXError* error) {
          // Sessions end at the login server, never at a user's word.
          if (!FromServices(c, "only the login server ends sessions", error))
            return false;
          // Journaled, so tokens revoked before a restart are revoked again by the replay. No
          // client is connected at that time, because the socket is bound afterwards.
          c.server.RevokeTokens(Arg<std::vector<std::string>>(in, "bases"), Arg<bool>(in, "end_connections"));
          return true;
        }}},
      {"IsMember",
       {false,
        [](Ctx& c, FieldReader& in, FieldWriter&, OVXError* error) {
          // The deployment's key server asks before it hands out a conversation's key; users ask nothing here.
          if (!FromServices(c, "only the deployment's services ask", error))
            return false;
          // The ok flag is the whole answer: "not found" means no, while "forbidden" means the
          // caller may not ask.
          if (!c.server.IsMember(Arg<std::string>(in, "uid"), Arg<std::string>(in, "cid"))) {
            *error = ServerError(OVX_ERR_CODE_NOT_FOUND, "not a member");
            return false;
          }
          return true;
        }}},
      {"RecordAck",
       {false,
        [](Ctx& c, FieldReader& in, FieldWriter&, OVXError*) {
          SyncAckRecord record = Arg<SyncAckRecord>(in, "record");
          // Overwrites whatever uid the record carried, so a user can acknowledge in their own
          // name only.
          record.uid = c.user.uid;
          c.server.RecordAck(record, Arg<SyncPackage>(in, "package"), Arg<bool>(in, "reliable"));
          return true;
        }}},
  };
  return *calls;
}

// One context for all sockets, because inproc addresses connect only within a context. It is never
// destroyed: ending a context waits for its sockets to close and could hold up the process's exit.
zmq::context_t& ZmqContext() {
  static zmq::context_t* context = new zmq::context_t(1);
  return *context;
}

// The owner's address in the name keeps several services in one process apart, as two live objects
// never share one.
std::string Address(const char* kind, const void* owner) {
  std::ostringstream address;
  address << "inproc://davidi-" << kind << "-" << owner;
  return address.str();
}

}  // namespace

// Picks the upload directory and opens nothing. With data directory /srv/im it is
// /srv/im/incoming. With none, the first such service of process 4242 gets davidi-upload-4242-1 in
// the temporary directory, and there is no journal either.
SocketService::SocketService(Server& server, int port, const std::string& data_dir)
    : server_(server), port_(port), data_dir_(data_dir) {
  static std::atomic<int> services{0};
  upload_dir_ = data_dir_.empty() ? std::filesystem::temp_directory_path().string() + "/davidi-upload-" +
                                        std::to_string(getpid()) + "-" + std::to_string(++services)
                                  : data_dir_ + "/incoming";
  // Also when the service lasts as long as the process.
  if (data_dir_.empty())
    RemoveAtExit(upload_dir_);
}

// The loop's thread has to end before the journal is closed and the directory removed, since it
// uses both. If Run was called directly there is no thread to join, and the caller must see Run
// return first.
SocketService::~SocketService() {
  Stop();
  if (thread_.joinable())
    thread_.join();
  if (journal_fd_ >= 0)
    close(journal_fd_);
  if (data_dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(upload_dir_, ec);
  }
}

// Restores the state, then opens the journal, then binds the socket, so no client meets a
// half-restored server and replayed calls are not journaled again. On failure it returns false
// with a reason in why; what was opened by then is left to the destructor.
bool SocketService::Start(std::string* why) {
  if (!data_dir_.empty()) {
    MakePrivateDirectories(data_dir_);
    // Pieces of uploads that an earlier run was taking when it ended (killed, say) never complete.
    std::error_code ec;
    std::filesystem::remove_all(upload_dir_, ec);
    server_.SetMediaDir(data_dir_ + "/media");
    Replay();
    // Must follow Replay: until the journal's media are restored the server knows none of them,
    // and the sweep would remove files that are still named.
    const size_t swept = server_.SweepMedia();
    if (swept > 0)
      Log(OVX_LOG_INFO, "media files that no stored media names removed: " + std::to_string(swept));
    const std::string journal = data_dir_ + "/journal.jsonl";
    // O_APPEND makes each write go to the current end. Without it, a write after CutJournal would
    // land at the old offset and leave a gap of zero bytes.
    journal_fd_ = open(journal.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (journal_fd_ < 0) {
      *why = "the journal cannot be opened";
      return false;
    }
    journal_size_ = lseek(journal_fd_, 0, SEEK_END);
    // The journal's name lasts a crash of the machine too.
    const int dir_fd = open(data_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Syncing the directory stores the file's name, and syncing the file stores its length,
    // including a cut that Replay made.
    if (journal_size_ < 0 || dir_fd < 0 || fsync(dir_fd) != 0 || fsync(journal_fd_) != 0) {
      if (dir_fd >= 0)
        close(dir_fd);
      *why = "the journal cannot be synced";
      return false;
    }
    close(dir_fd);
  }
  try {
    router_ = std::make_unique<zmq::socket_t>(ZmqContext(), zmq::socket_type::router);
    // The socket refuses larger frames while reading their length, before it allocates them.
    router_->set(zmq::sockopt::maxmsgsize, kMaxFrameBytes);
    router_->set(zmq::sockopt::linger, 0);
    // Sending to a connection that is gone fails, which is how its sessions are found to end.
    router_->set(zmq::sockopt::router_mandatory, true);
    // Answers and events are never dropped for a busy connection: the send queue is not capped.
    router_->set(zmq::sockopt::sndhwm, 0);
    router_->set(zmq::sockopt::rcvhwm, 0);
    // With port 0 the system picks a free port, so the endpoint is read back from the socket and
    // not put together from port_.
    router_->bind("tcp://127.0.0.1:" + std::to_string(port_));
    endpoint_ = router_->get(zmq::sockopt::last_endpoint);
    monitor_address_ = Address("monitor", this);
    if (zmq_socket_monitor(router_->handle(), monitor_address_.c_str(), ZMQ_EVENT_DISCONNECTED) != 0) {
      *why = "the socket cannot be watched";
      return false;
    }
    monitor_ = std::make_unique<zmq::socket_t>(ZmqContext(), zmq::socket_type::pair);
    monitor_->connect(monitor_address_);
    wake_address_ = Address("service", this);
    // ZeroMQ sockets may not be used by several threads at once, so other threads can't touch the
    // router. They send to wake_out_ under a lock instead, which ends the loop's wait on wake_in_.
    wake_in_ = std::make_unique<zmq::socket_t>(ZmqContext(), zmq::socket_type::pair);
    wake_in_->bind(wake_address_);
    wake_out_ = std::make_unique<zmq::socket_t>(ZmqContext(), zmq::socket_type::pair);
    wake_out_->connect(wake_address_);
  } catch (const zmq::error_t& error) {
    *why = std::string("the socket cannot be bound: ") + error.what();
    return false;
  }
  return true;
}

// Call at most once: assigning to a thread that is still joinable ends the process.
void SocketService::RunInBackground() {
  thread_ = std::thread([this] { Run(); });
}

// Just asks the loop to end and does not wait for it. The flag is set before the wake, so the
// woken loop finds it.
void SocketService::Stop() {
  stop_ = true;
  Wake();
}

// The lock keeps two threads from using the socket at once and covers its reset at the end of Run,
// after which a wake does nothing. A send that would block is dropped without harm, because
// earlier wakes are then still waiting to be read.
void SocketService::Wake() {
  std::lock_guard<std::mutex> lock(wake_mutex_);
  if (wake_out_)
    wake_out_->send(zmq::message_t(), zmq::send_flags::dontwait);
}

// May be called from any thread; frames leave in the order they were queued. The loop's own thread
// needs no wake, since Run flushes at the end of each round.
void SocketService::Queue(const std::string& identity, std::string frame) {
  {
    std::lock_guard<std::mutex> lock(out_mutex_);
    out_.emplace_back(identity, std::move(frame));
  }
  if (std::this_thread::get_id() != loop_thread_)
    Wake();
}

void SocketService::Run() {
  loop_thread_ = std::this_thread::get_id();
  zmq::pollitem_t items[] = {{router_->handle(), 0, ZMQ_POLLIN, 0},
                             {wake_in_->handle(), 0, ZMQ_POLLIN, 0},
                             {monitor_->handle(), 0, ZMQ_POLLIN, 0}};
  while (!stop_) {
    // Waits without a time limit, so whatever needs the loop's attention has to arrive on one of
    // these sockets.
    zmq::poll(items, 3, std::chrono::milliseconds(-1));
    if (items[1].revents & ZMQ_POLLIN) {
      zmq::message_t wake;
      // Takes all pending wakes at once; one round is enough for them, as Flush empties the whole
      // queue.
      while (wake_in_->recv(wake, zmq::recv_flags::dontwait)) {
      }
    }
    if (items[2].revents & ZMQ_POLLIN) {
      zmq::message_t part;
      while (monitor_->recv(part, zmq::recv_flags::dontwait)) {
        // A monitor event has two parts, so logging at the last one gives one line per event. It
        // carries no router identity, so the sessions can't be ended here; Flush finds them when a
        // send fails.
        if (!part.more())
          Log(OVX_LOG_WARNING, "a connection to the IM server closed");
      }
    }
    // What arrived together is answered together, after one sync of the journal.
    for (int i = 0; i < 1000 && (items[0].revents & ZMQ_POLLIN); ++i) {
      std::vector<zmq::message_t> parts;
      zmq::message_t first;
      if (!router_->recv(first, zmq::recv_flags::dontwait))
        break;
      parts.push_back(std::move(first));
      // ZeroMQ delivers the parts of a message together, so this blocking read does not wait for
      // the client.
      while (parts.back().more()) {
        parts.emplace_back();
        (void)router_->recv(parts.back(), zmq::recv_flags::none);
      }
      Incoming incoming;
      incoming.identity = parts[0].to_string();
      // The router puts the sender's identity first: two parts are identity and frame, and a third
      // holds an upload's bytes.
      if (parts.size() < 2 || parts.size() > 3) {
        Close(incoming.identity, "a frame of the wrong shape");
        continue;
      }
      incoming.frame = parts[1].to_string();
      if (parts.size() == 3)
        incoming.bytes = parts[2].to_string();
      Handle(incoming);
    }
    Flush();
  }
  // The sockets are closed on the thread that used them. wake_out_ goes under its lock, as another
  // thread may be inside Wake.
  zmq_socket_monitor(router_->handle(), nullptr, 0);
  monitor_.reset();
  router_.reset();
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    wake_out_.reset();
  }
  wake_in_.reset();
}

void SocketService::Flush() {
  // Nothing leaves before the calls it answers or tells of are on the disk: one sync for all that arrived
  // together. A sync that fails leaves the journal's state unknown (the kernel may have dropped the pages), so
  // the server ends without a word, as a crash would, and its next start replays what the journal holds.
  if (journal_unsynced_) {
    if (fdatasync(journal_fd_) != 0) {
      Log(OVX_LOG_ERROR, "the IM server's journal cannot be synced; the server ends");
      std::_Exit(EXIT_FAILURE);
    }
    journal_unsynced_ = false;
  }
  std::vector<std::pair<std::string, std::string>> out;
  {
    std::lock_guard<std::mutex> lock(out_mutex_);
    // Swapped out so that the lock is not held while sending and other threads can go on queuing.
    out.swap(out_);
  }
  std::set<std::string> gone;
  for (auto& item : out) {
    if (gone.count(item.first))
      continue;
    try {
      router_->send(zmq::buffer(item.first), zmq::send_flags::sndmore | zmq::send_flags::dontwait);
      router_->send(zmq::buffer(item.second), zmq::send_flags::dontwait);
    } catch (const zmq::error_t& error) {
      // An identity the router no longer knows fails with EHOSTUNREACH. It is noted, its remaining
      // frames are skipped, and its sessions end after the loop; other errors are passed on.
      if (error.num() != EHOSTUNREACH)
        throw;
      gone.insert(item.first);
    }
  }
  // A client that ended without signing out (killed, say) leaves sessions nobody reads: they end here.
  for (const std::string& identity : gone) {
    size_t ended = EndSessions(identity);
    Log(OVX_LOG_INFO, "a connection to the IM server is gone: " + std::to_string(ended) + " sessions end");
  }
}

// Keys sort by identity and then by link, so the smallest possible link finds the connection's
// first entry and the walk stops at the next identity. With ("a", 1), ("a", 4) and ("b", 1),
// ending "a" visits the first two. The count covers sessions, not uploads.
size_t SocketService::EndSessions(const std::string& identity) {
  for (auto it = uploads_.lower_bound({identity, INT64_MIN}); it != uploads_.end() && it->first.first == identity;) {
    it->second.Discard();
    it = uploads_.erase(it);
  }
  size_t ended = 0;
  for (auto it = sessions_.lower_bound({identity, INT64_MIN}); it != sessions_.end() && it->first.first == identity;) {
    // Told before the entry is erased, because the map may hold the last reference to the session.
    server_.Disconnect(it->second.get());
    it = sessions_.erase(it);
    ++ended;
  }
  return ended;
}

// No socket is closed here: the identity is remembered so that Handle ignores its later frames,
// its sessions and uploads end, and a last frame tells the client why.
void SocketService::Close(const std::string& identity, const std::string& why) {
  Log(OVX_LOG_WARNING, "closing a connection to the IM server: " + why);
  closed_.insert(identity);
  EndSessions(identity);
  Queue(identity, EncodeFrame([&](FieldWriter& out) { out("closed", why); }));
}

// A frame that can't be understood closes the connection; a call that is understood but fails gets
// an answer with its id and an error, and the connection stays. Runs on the loop's thread, one
// request at a time.
void SocketService::Handle(const Incoming& incoming) {
  if (closed_.count(incoming.identity))
    return;
  rapidjson::Document doc;
  if (!DecodeFrame(incoming.frame, &doc))
    return Close(incoming.identity, "a malformed frame");
  auto id = doc.FindMember("id");
  auto call = doc.FindMember("call");
  if (id == doc.MemberEnd() || !id->value.IsInt64() || call == doc.MemberEnd() || !call->value.IsString())
    return Close(incoming.identity, "a frame without its call");
  const std::string name = call->value.GetString();
  const int64_t call_id = id->value.GetInt64();
  auto link_member = doc.FindMember("link");
  // A link that is missing or not an integer counts as 0.
  const int64_t link =
      link_member != doc.MemberEnd() && link_member->value.IsInt64() ? link_member->value.GetInt64() : 0;
  const std::pair<std::string, int64_t> key(incoming.identity, link);
  auto answer = [&](const std::function<void(FieldWriter&)>& fields) {
    Queue(incoming.identity, EncodeFrame([&](FieldWriter& out) {
            out("id", call_id);
            fields(out);
          }));
  };
  auto session = sessions_.find(key);

  if (name == "Connect" || name == "Disconnect") {
    // Connect and Disconnect both start by clearing the link, so a second Connect replaces the
    // earlier session and its unfinished upload. Disconnecting a link that was never signed in is
    // ok too.
    if (session != sessions_.end()) {
      server_.Disconnect(session->second.get());
      sessions_.erase(session);
    }
    auto upload = uploads_.find(key);
    if (upload != uploads_.end()) {
      upload->second.Discard();
      uploads_.erase(upload);
    }
    if (name == "Disconnect")
      return answer([](FieldWriter& out) { out("ok", true); });
    FieldReader in(doc);
    auto remote = std::make_shared<RemoteSession>(this, incoming.identity, link, Arg<OVXUserId>(in, "user"));
    OVXError error;
    bool ok = server_.Connect(remote, Arg<OVXAuthToken>(in, "token"),
                              Arg<std::vector<OVXSyncProtocolInfo>>(in, "protocols"), &error);
    // A refused link stays out of sessions_, so its later calls are answered with "not signed in".
    if (ok)
      sessions_[key] = remote;
    else
      Log(OVX_LOG_WARNING, "sign-in of " + remote->user().uid + " refused");
    return answer([&](FieldWriter& out) {
      out("ok", ok);
      if (!ok)
        out("error", error);
    });
  }

  // Looked up before the session is checked, so an unknown call closes the connection even when
  // the link is not signed in.
  auto entry = Calls().find(name);
  if (entry == Calls().end())
    return Close(incoming.identity, "an unknown call");
  if (session == sessions_.end()) {
    // After a restart of the server a connection is not signed in any more: the link signs in again.
    return answer([](FieldWriter& out) {
      out("ok", false);
      out("error", ServerError(OVX_ERR_CODE_NOT_CONNECTED, "not signed in"));
      out("resign", true);
    });
  }
  Context context(server_, session->second->user(), session->second, &incoming.bytes);
  context.upload_dir = upload_dir_;
  const bool uploading =
      name == "UploadBegin" || name == "UploadChunk" || name == "UploadDiscard" || name == "StoreMedia";
  // Makes a blank upload if the link has none. The pointer stays good while other entries come and
  // go, until the entry itself is erased below.
  if (uploading)
    context.upload = &uploads_[key];
  // One time serves the journal's line and the run. Replay sets the same value, so times the
  // server takes from it come out the same after a restart.
  const int64_t now = NowMs();
  const auto journal_line = [&] {
    return EncodeFrame([&](FieldWriter& out) {
      out("now", now);
      out("user", context.user);
      // The request is stored as its original text, a string inside the line, so Replay decodes
      // twice: first the line, then the request. Line and media fields are built when the lambda
      // is called, which for StoreMedia has to be after the run.
      out("request", incoming.frame);
      if (!context.media_id.empty()) {
        out("media_id", context.media_id);
        out("media_sequence", context.media_sequence);
      }
    });
  };
  const auto unstored = [&] {
    answer([](FieldWriter& out) {
      out("ok", false);
      out("error", ServerError(OVX_ERR_CODE_INTERNAL, "the IM server cannot store the call"));
    });
  };
  // A change is journaled before it runs, so that nothing it does is seen unless it is stored; a stored media's
  // line names what the run made, so it follows the run (its file unnamed, it is swept at the next start).
  const bool journaled = entry->second.journaled && journal_fd_ >= 0;
  const bool journaled_after = journaled && name == "StoreMedia";
  const off_t before = journal_size_;
  if (journaled && !journaled_after && !Journal(journal_line()))
    return unstored();
  server_.SetFixedNow(now);
  bool ok = false;
  // The answer is built while the handler runs but queued at the end, so a StoreMedia that can't
  // be journaled gets an error in its place. Events raised during the run are queued ahead of it.
  std::string frame = EncodeFrame([&](FieldWriter& out) {
    out("id", call_id);
    FieldReader in(doc);
    OVXError error;
    ok = entry->second.run(context, in, out, &error);
    out("ok", ok);
    if (!ok)
      out("error", error);
  });
  server_.SetFixedNow(0);
  // Drops entries left blank by a finished, refused or discarded upload; context.upload must not
  // be used after this.
  if (uploading && context.upload->path.empty())
    uploads_.erase(key);
  // A refused call must not be replayed, so its line is taken back. One call runs at a time, so
  // that line is the last: with 500 bytes before and a line of 80, the journal goes from 580 back
  // to 500.
  if (journaled && !journaled_after && !ok)
    CutJournal(before);
  if (journaled_after && ok && !Journal(journal_line()))
    return unstored();
  Queue(incoming.identity, std::move(frame));
}

// Appends one record and its newline, by which Replay splits the file. It does not sync; it marks
// the journal so that Flush syncs before any answer leaves.
bool SocketService::Journal(const std::string& line) {
  std::string text = line + "\n";
  const char* data = text.data();
  size_t left = text.size();
  const off_t before = journal_size_;
  // A write may take just part of the text: if 60 of 100 bytes went, the next round writes the
  // last 40.
  while (left > 0) {
    ssize_t written = write(journal_fd_, data, left);
    if (written < 0 && errno == EINTR)
      continue;
    // Zero counts as a failure too, as the loop would otherwise spin without progress.
    if (written <= 0) {
      Log(OVX_LOG_ERROR, "the IM server's journal cannot be written");
      // What part of the line went is cut, so that the next line starts on a line of its own.
      CutJournal(before);
      return false;
    }
    data += written;
    left -= static_cast<size_t>(written);
    journal_size_ += written;
  }
  journal_unsynced_ = true;
  return true;
}

// If the cut fails, the file may keep a refused call or half a line that the next one would join,
// so the process ends at once, without destructors. The cut is marked for syncing like a write.
void SocketService::CutJournal(off_t size) {
  if (ftruncate(journal_fd_, size) != 0) {
    Log(OVX_LOG_ERROR, "the IM server's journal cannot be cut back; the server ends");
    std::_Exit(EXIT_FAILURE);
  }
  journal_size_ = size;
  journal_unsynced_ = true;
}

// Runs each journaled call again, in order, with its recorded user and time. A missing file has no
// lines, so a first start replays nothing.
void SocketService::Replay() {
  const std::string path = data_dir_ + "/journal.jsonl";
  std::ifstream in(path, std::ios::binary);
  std::string line;
  int64_t replayed = 0;
  int64_t offset = 0;
  int64_t cut_at = -1;
  while (std::getline(in, line)) {
    const int64_t start = offset;
    const bool terminated = !in.eof();
    // Counts the newline when there was one, so that start is the line's exact place in the file.
    // After lines of 40 and 50 characters, a broken third starts at 41 + 51 = 92, and the file is
    // cut to 92 bytes.
    offset += static_cast<int64_t>(line.size()) + (terminated ? 1 : 0);
    const bool last = !terminated || in.peek() == std::char_traits<char>::eof();
    rapidjson::Document record;
    rapidjson::Document request;
    std::string text;
    // A line without its newline is not decoded, even if its text would parse; text stays empty
    // and the line counts as unreadable.
    if (terminated && DecodeFrame(line, &record)) {
      FieldReader fields(record);
      fields("request", text);
    }
    if (text.empty() || !DecodeFrame(text, &request) || !request.HasMember("call") || !request["call"].IsString()) {
      // A last line without its end is a write cut short: never acknowledged, it goes, so that the next line
      // does not join it. A bad line before others costs only itself.
      if (last) {
        Log(OVX_LOG_WARNING, "the IM server's journal ends in an unreadable line; it is cut off");
        cut_at = start;
        break;
      }
      Log(OVX_LOG_WARNING, "the IM server's journal holds an unreadable line; it is skipped");
      continue;
    }
    FieldReader fields(record);
    Context context(server_, Arg<OVXUserId>(fields, "user"), nullptr, nullptr);
    const std::string name = request["call"].GetString();
    if (name == "StoreMedia") {
      // The journal holds no bytes of the media and no upload is open during replay, so the
      // handler can't run; the recorded number and id are registered directly.
      server_.RestoreMedia(Arg<int64_t>(fields, "media_sequence"), Arg<std::string>(fields, "media_id"),
                           context.user.uid);
      ++replayed;
      continue;
    }
    // A call the table does not know is passed over and not counted.
    auto entry = Calls().find(name);
    if (entry == Calls().end())
      continue;
    server_.SetFixedNow(Arg<int64_t>(fields, "now"));
    // Handlers write their results as they go, so they get a writer whose output is thrown away.
    // The object is opened first because fields can be written only inside one.
    rapidjson::StringBuffer ignored_buffer;
    rapidjson::Writer<rapidjson::StringBuffer> ignored_json(ignored_buffer);
    FieldWriter ignored(&ignored_json);
    ignored_json.StartObject();
    FieldReader args(request);
    OVXError error;
    // The outcome is not looked at: a call that fails here is still counted, and its line stays.
    entry->second.run(context, args, ignored, &error);
    ignored_json.EndObject();
    server_.SetFixedNow(0);
    ++replayed;
  }
  // Closed before the file is cut by name; Start then opens the journal at its new length.
  in.close();
  if (cut_at >= 0 && truncate(path.c_str(), cut_at) != 0)
    Log(OVX_LOG_ERROR, "the IM server's journal cannot be cut");
  if (replayed > 0)
    Log(OVX_LOG_INFO, "the IM server replayed " + std::to_string(replayed) + " calls of its journal");
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
