/*
 * Forwards server calls over ZeroMQ as JSON frames, with links to the same address sharing one
 * State and its I/O thread. Callers register an id, then write to the wake_out socket; Run passes
 * the frame on to the dealer and hands each answer back by id, either to a thread blocked in
 * CallOnce or to a callback from CallAsync. Events go to the session of the link they name.
 * State::mutex guards the call and link tables, send_mutex the sending socket, and callbacks run
 * with neither held, since they may make calls themselves. A link must sign in through Connect
 * before Call can renew its sign-in.
 */
#include "remote_link.h"

#include <cstring>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <filesystem>
#include <fstream>

#include <pthread.h>

#include <zmq.hpp>

#include "controls.h"
#include "log.h"
#include "util.h"
#include "wire.h"

namespace ostrel {
namespace yorb {
namespace impl {

namespace {

// Long enough for a large upload on loopback; a server that is gone fails the call instead of holding the
// manager's thread.
constexpr std::chrono::seconds kAnswerLimit(20);

// The context is never deleted: ending one waits until its sockets are closed, which could hold up
// the exit of the process while a link is still open.
zmq::context_t& Context() {
  static zmq::context_t* context = new zmq::context_t(1);
  return *context;
}

// `object` must be a JSON object. A missing or mistyped member leaves `value` untouched, so
// callers set their defaults first.
template <typename T>
void ReadMember(const rapidjson::Value& object, const char* name, T* value) {
  FieldReader reader(object);
  reader(name, *value);
}

// An answer without "ok" counts as refused.
bool AnswerOk(const rapidjson::Document& answer, OVXError* error) {
  bool ok = false;
  ReadMember(answer, "ok", &ok);
  if (!ok && error)
    ReadMember(answer, "error", error);
  return ok;
}

}  // namespace

// What the links to one address share. The links and the I/O thread each hold a shared pointer to
// it, so it outlives whichever ends first.
struct RemoteLink::State {
  ~State() {
    // Joined already unless the last owner is the I/O thread itself, which is then at its end.
    if (thread.joinable())
      thread.detach();
  }

  std::string address;
  std::thread thread;                      // set before any link can end the connection
  std::unique_ptr<zmq::socket_t> dealer;   // I/O thread only
  std::unique_ptr<zmq::socket_t> wake_in;  // I/O thread only
  // The dealer's connects and disconnects, to learn that the server came back (I/O thread only).
  std::unique_ptr<zmq::socket_t> monitor;
  // Set by a disconnect, so that the first connect of all is not taken for a return of the server.
  bool lost = false;  // I/O thread only
  std::mutex send_mutex;
  std::unique_ptr<zmq::socket_t> wake_out;  // under send_mutex
  bool broken = false;

  std::mutex mutex;
  std::condition_variable answered;
  // One counter for all links of the connection, so an id names a single call whichever link made
  // it.
  int64_t next_id = 1;
  // Answers still as text, left by the I/O thread until the caller blocked on that id takes them.
  std::map<int64_t, std::string> answers;
  // Only the presence of an id matters, not the value. An answer whose id is neither here nor in
  // `pending` is dropped.
  std::map<int64_t, bool> waiting;
  // Calls answered on the I/O thread, by id: ids grow with time, so the first one expires first.
  struct Pending {
    std::chrono::steady_clock::time_point deadline;
    std::function<void(std::string)> done;
    // The link that made the call, so that Close can fail its calls and leave those of the others.
    int64_t link = 0;
  };
  std::map<int64_t, Pending> pending;
  // What each link of this connection signed in with, by link id.
  struct Link {
    // Weak, so the table does not keep a session alive; events for one that is gone are dropped.
    std::weak_ptr<ServerSession> session;
    bool signed_in = false;
    bool closed = false;
    OVXUserId user;
    OVXAuthToken token;
    std::vector<OVXSyncProtocolInfo> protocols;
  };
  int64_t next_link = 1;
  std::map<int64_t, Link> links;
};

namespace {

// The connections in use, by address, and the lock under which links join and leave them.
std::mutex& ConnectionsMutex() {
  // Where both are needed, this lock is taken before State::mutex, in ConnectionTo and in the
  // destructor. Taking them the other way round could deadlock.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::map<std::string, std::shared_ptr<RemoteLink::State>>& Connections() {
  static auto* connections = new std::map<std::string, std::shared_ptr<RemoteLink::State>>;
  return *connections;
}

}  // namespace

// The links of a process share one connection per server: what the server sends to several of its users
// arrives in the order it was sent, as it does from the server of this process. The connection lasts as long
// as its links: the last one to go ends its I/O thread.
std::shared_ptr<RemoteLink::State> RemoteLink::ConnectionTo(const std::string& address, int64_t* link_id) {
  // Held through the whole setup, so a second link to the same address waits and then joins the
  // finished connection instead of making another.
  std::lock_guard<std::mutex> lock(ConnectionsMutex());
  std::shared_ptr<State>& slot = Connections()[address];
  if (!slot) {
    slot = std::make_shared<State>();
    State& state = *slot;
    state.address = address;
    // A name of its own for each connection: ZeroMQ lets go of an ended connection's name only later, on a
    // thread of its own, and a name taken twice fails the bind.
    static std::atomic<uint64_t> connections_made{0};
    // With link_names_collide set, connections ask for the same name, so a second one fails to
    // bind while the first holds it, and setup ends in the catch block below.
    const std::string wake = "inproc://davidi-link-" +
                             (Controls::Get().link_names_collide ? "collided" : std::to_string(++connections_made));
    state.dealer = std::make_unique<zmq::socket_t>(Context(), zmq::socket_type::dealer);
    state.dealer->set(zmq::sockopt::maxmsgsize, kMaxFrameBytes);
    // Frames still unsent when the dealer closes get up to 500 milliseconds to leave.
    state.dealer->set(zmq::sockopt::linger, 500);
    state.dealer->set(zmq::sockopt::reconnect_ivl, 100);
    // Zero means no limit. With one, a full queue would block the I/O thread in send, and answers
    // and events would wait with it.
    state.dealer->set(zmq::sockopt::sndhwm, 0);
    state.dealer->set(zmq::sockopt::rcvhwm, 0);
    try {
      // This returns before the server is reached; ZeroMQ connects in the background. An exception
      // here means the address itself is unusable, not that the server is down.
      state.dealer->connect(address);
    } catch (const zmq::error_t&) {
      Log(OVX_LOG_ERROR, "the IM server address cannot be used");
      state.broken = true;
    }
    try {
      // A ZeroMQ socket must not be used by two threads at once, so callers never touch the
      // dealer. They write to wake_out under send_mutex, and the I/O thread, polling wake_in, does
      // the sending.
      state.wake_in = std::make_unique<zmq::socket_t>(Context(), zmq::socket_type::pair);
      state.wake_in->bind(wake);
      state.wake_out = std::make_unique<zmq::socket_t>(Context(), zmq::socket_type::pair);
      state.wake_out->connect(wake);
      if (state.dealer) {
        const std::string watch = wake + "-monitor";
        // ZeroMQ reports the dealer's state on an inproc socket of its own, here limited to the
        // two events that OnMonitorEvent handles.
        if (zmq_socket_monitor(state.dealer->handle(), watch.c_str(), ZMQ_EVENT_CONNECTED | ZMQ_EVENT_DISCONNECTED) !=
            0) {
          // A default-made error_t takes the current ZeroMQ error number, so the log line below
          // gives the reason.
          throw zmq::error_t();
        }
        state.monitor = std::make_unique<zmq::socket_t>(Context(), zmq::socket_type::pair);
        state.monitor->connect(watch);
      }
    } catch (const zmq::error_t& error) {
      // Without its I/O thread the connection fails every call, as one to an unusable address does.
      Log(OVX_LOG_ERROR, std::string("the connection to the IM server cannot start: ") + error.what());
      state.broken = true;
      // An empty wake_out is the sign of a connection without a thread: no thread is started for
      // it, SendFrames drops its frames and the destructor has nothing to join.
      state.monitor.reset();
      state.wake_out.reset();
      state.wake_in.reset();
      state.dealer.reset();
    }
    if (state.wake_out) {
      // The thread gets its own shared pointer, which keeps the state alive until Run returns even
      // if all links are gone.
      state.thread = std::thread(&RemoteLink::Run, slot);
      pthread_setname_np(state.thread.native_handle(), "ovx-link");
    }
  }
  // Needed even in this new connection: the I/O thread may already be running and reads the same
  // tables.
  std::lock_guard<std::mutex> state_lock(slot->mutex);
  *link_id = slot->next_link++;
  // Looking the id up creates the entry. It counts the link as a user of the connection, long
  // before it signs in.
  slot->links[*link_id];
  return slot;
}

RemoteLink::RemoteLink(const std::string& address) {
  // In the body, after the member initializer of `link_id_`, which would undo what ConnectionTo sets.
  state_ = ConnectionTo(address, &link_id_);
}

RemoteLink::~RemoteLink() {
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(ConnectionsMutex());
    // Both locks are held from the removal of this link to the removal of the connection, so no
    // new link can join a connection that is about to end.
    std::lock_guard<std::mutex> state_lock(state_->mutex);
    state_->links.erase(link_id_);
    last = state_->links.empty();
    auto it = Connections().find(state_->address);
    if (last && it != Connections().end() && it->second == state_)
      Connections().erase(it);
  }
  if (!last || !state_->wake_out)
    return;
  // An empty frame after what this link sent: the I/O thread passes everything on, then ends.
  {
    std::lock_guard<std::mutex> lock(state_->send_mutex);
    // Run takes a lone empty frame as the order to stop, so a call's own frame must never be
    // empty.
    state_->wake_out->send(zmq::message_t(), zmq::send_flags::none);
  }
  // The last link may end on the I/O thread itself (an event's session let go there): it ends after this.
  if (state_->thread.get_id() != std::this_thread::get_id())
    state_->thread.join();
}

// Fails the calls whose answer is overdue; returns how long the I/O thread may wait for the next frame.
std::chrono::milliseconds RemoteLink::ExpireAsyncCalls(State& state) {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::function<void(std::string)>> expired;
  // A negative wait lets poll sleep without a time limit, which fits when no asynchronous call is
  // pending.
  std::chrono::milliseconds wait(-1);
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // Looking only at the front is enough because CallAsync takes the id and the deadline under
    // one lock and adds the same limit each time, so later ids never expire earlier.
    while (!state.pending.empty() && state.pending.begin()->second.deadline <= now) {
      expired.push_back(std::move(state.pending.begin()->second.done));
      state.pending.erase(state.pending.begin());
    }
    if (!state.pending.empty()) {
      // The cast cuts off fractions: with 0.4 milliseconds left it gives 0, and poll would return
      // at once again and again until the deadline. The extra millisecond makes it 1.
      wait = std::chrono::duration_cast<std::chrono::milliseconds>(state.pending.begin()->second.deadline - now) +
             std::chrono::milliseconds(1);
    }
  }
  // Called after the lock is released, since a callback may start another call, which takes the
  // same mutex. The empty text stands for "no answer".
  for (auto& done : expired)
    done(std::string());
  return wait;
}

void RemoteLink::Run(std::shared_ptr<State> shared) {
  State& state = *shared;
  zmq::pollitem_t items[] = {{state.dealer->handle(), 0, ZMQ_POLLIN, 0},
                             {state.wake_in->handle(), 0, ZMQ_POLLIN, 0},
                             {state.monitor->handle(), 0, ZMQ_POLLIN, 0}};
  for (;;) {
    // A call started during a long sleep arrives through wake_in, which ends the poll, so the next
    // round reckons with its deadline.
    zmq::poll(items, 3, ExpireAsyncCalls(state));
    if (items[2].revents & ZMQ_POLLIN)
      OnMonitorEvent(state);
    if (items[1].revents & ZMQ_POLLIN) {
      // A message is read whole before any of it is passed on, so its parts reach the dealer
      // together and the stop frame can be told by its single empty part.
      std::vector<zmq::message_t> parts;
      do {
        parts.emplace_back();
        (void)state.wake_in->recv(parts.back(), zmq::recv_flags::none);
      } while (parts.back().more());
      if (parts.size() == 1 && parts[0].size() == 0)
        break;
      for (size_t i = 0; i < parts.size(); ++i) {
        // Each part but the last is marked as having a successor; a frame with attached bytes
        // stays one message of two parts.
        state.dealer->send(parts[i], i + 1 < parts.size() ? zmq::send_flags::sndmore : zmq::send_flags::none);
      }
    }
    if (items[0].revents & ZMQ_POLLIN) {
      zmq::message_t frame;
      // If nothing can be read after all, the loop goes back to poll instead of blocking here.
      if (!state.dealer->recv(frame, zmq::recv_flags::dontwait))
        continue;
      // Of a message in several parts the last one is kept as the frame; the parts before it are
      // read and dropped.
      while (frame.more()) {
        zmq::message_t extra;
        (void)state.dealer->recv(extra, zmq::recv_flags::none);
        frame.swap(extra);
        if (!extra.more())
          break;
      }
      rapidjson::Document doc;
      std::string text = frame.to_string();
      if (!DecodeFrame(text, &doc)) {
        Log(OVX_LOG_WARNING, "the IM server sent an unreadable frame");
        continue;
      }
      if (doc.HasMember("event")) {
        OnEvent(state, doc);
      } else if (doc.HasMember("id") && doc["id"].IsInt64()) {
        std::unique_lock<std::mutex> lock(state.mutex);
        int64_t id = doc["id"].GetInt64();
        // The blocked caller gets the raw text and decodes it on its own thread. An answer that
        // comes after the caller gave up matches neither table and goes nowhere.
        if (state.waiting.count(id)) {
          state.answers[id] = std::move(text);
          state.answered.notify_all();
        } else if (auto it = state.pending.find(id); it != state.pending.end()) {
          // The callback is moved out and its entry erased before the unlock, so Close or an
          // expiry cannot call it a second time.
          std::function<void(std::string)> done = std::move(it->second.done);
          state.pending.erase(it);
          lock.unlock();
          done(std::move(text));
        }
      } else if (doc.HasMember("closed")) {
        Log(OVX_LOG_WARNING, "the IM server closed the connection");
      }
    }
  }
  // No link is left: the calls still waiting for their answer fail here, as overdue ones do.
  std::map<int64_t, State::Pending> unanswered;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // Taken out under the lock and called after it, so each callback runs once and may use the
    // state.
    unanswered.swap(state.pending);
  }
  for (auto& call : unanswered)
    call.second.done(std::string());
  // Monitoring stops while the dealer is still open, then this thread closes the sockets it alone
  // has used. wake_out belongs to the senders and goes with the state.
  zmq_socket_monitor(state.dealer->handle(), nullptr, 0);
  state.monitor.reset();
  state.dealer.reset();
  state.wake_in.reset();
}

void RemoteLink::OnMonitorEvent(State& state) {
  zmq::message_t event;
  // Reads until nothing is left, since several events may have come by the time poll returns.
  while (state.monitor->recv(event, zmq::recv_flags::dontwait)) {
    uint16_t kind = 0;
    // A monitor message starts with a 16-bit event number; it is copied out because the message
    // data need not be aligned for a direct read.
    if (event.size() >= sizeof(kind))
      memcpy(&kind, event.data(), sizeof(kind));
    // The address part that follows is of no use here but must be read, or it would be taken for
    // the next event.
    while (event.more()) {
      zmq::message_t address;
      (void)state.monitor->recv(address, zmq::recv_flags::none);
      event.swap(address);
    }
    if (kind == ZMQ_EVENT_DISCONNECTED) {
      Log(OVX_LOG_WARNING, "the connection to the IM server was lost");
      state.lost = true;
      continue;
    }
    if (kind != ZMQ_EVENT_CONNECTED || !state.lost)
      continue;
    // Cleared before the sessions are told, so one loss leads to one notice however many connects
    // follow.
    state.lost = false;
    Log(OVX_LOG_INFO, "the connection to the IM server is back");
    // A user who only reads makes no call that would find her session gone: each signed-in link is told.
    std::vector<std::shared_ptr<ServerSession>> sessions;
    {
      // Strong pointers are collected under the lock and used after it: the sessions cannot vanish
      // in between, and Deliver runs without the mutex.
      std::lock_guard<std::mutex> lock(state.mutex);
      for (const auto& link : state.links) {
        if (std::shared_ptr<ServerSession> session = link.second.session.lock(); session && link.second.signed_in)
          sessions.push_back(session);
      }
    }
    for (const auto& session : sessions)
      session->Deliver([](ServerSession& s) { s.OnServerBack(); });
  }
}

// Runs on the I/O thread. Each branch reads the event's members into local values and captures
// copies of them, so the function handed to Deliver does not depend on `doc`.
void RemoteLink::OnEvent(State& state, const rapidjson::Document& doc) {
  int64_t link = 0;
  ReadMember(doc, "link", &link);
  std::shared_ptr<ServerSession> session;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // Link ids start at 1, so an event without a link keeps the 0 from above and finds no session.
    auto it = state.links.find(link);
    if (it != state.links.end())
      session = it->second.session.lock();
  }
  if (!session)
    return;
  std::string name;
  ReadMember(doc, "event", &name);
  FieldReader in(doc);
  if (name == "conv") {
    ConvEvent event;
    in("conv_event", event);
    session->Deliver([event](ServerSession& s) { s.OnServerConv(event); });
  } else if (name == "messages") {
    ConvView view;
    std::vector<OVXMessage> msgs;
    // Stays as set here when the event has no "type", because the reader skips missing members.
    OVXNewMessageType type = NEW_MESSAGE_TYPE_ONLINE;
    in("view", view);
    in("msgs", msgs);
    in("type", type);
    session->Deliver([view, msgs, type](ServerSession& s) { s.OnServerMessages(view, msgs, type); });
  } else if (name == "recall") {
    std::string cid, mid;
    in("cid", cid);
    in("mid", mid);
    session->Deliver([cid, mid](ServerSession& s) { s.OnServerRecall(cid, mid); });
  } else if (name == "receipt") {
    std::string cid, mid;
    int32_t unread = 0, total = 0;
    in("cid", cid);
    in("mid", mid);
    in("unread_count", unread);
    in("receiver_count", total);
    session->Deliver([cid, mid, unread, total](ServerSession& s) { s.OnServerReceipt(cid, mid, unread, total); });
  } else if (name == "user_extension") {
    OVXMessage msg;
    in("msg", msg);
    session->Deliver([msg](ServerSession& s) { s.OnServerUserExtension(msg); });
  } else if (name == "typing") {
    std::string cid;
    OVXConvTypingCommand command = CONV_TYPING_COMMAND_TYPING;
    OVXConvTypingMessageContent content = CONV_TYPING_MESSAGE_TYPE_UNKNOWN;
    in("cid", cid);
    in("command", command);
    in("content", content);
    session->Deliver([cid, command, content](ServerSession& s) { s.OnServerTyping(cid, command, content); });
  } else if (name == "kickout") {
    std::string message;
    in("message", message);
    {
      // Cleared before the session hears of the kickout, so that a call refused after it is not
      // followed by an automatic sign-in with the old token.
      std::lock_guard<std::mutex> lock(state.mutex);
      auto it = state.links.find(link);
      if (it != state.links.end())
        it->second.signed_in = false;
    }
    session->Deliver([message](ServerSession& s) { s.OnServerKickout(message); });
  } else if (name == "sync") {
    SyncPackage package;
    bool reliable = false;
    in("package", package);
    in("reliable", reliable);
    session->Deliver([package, reliable](ServerSession& s) { s.OnServerSync(package, reliable); });
  } else {
    Log(OVX_LOG_WARNING, "the IM server sent an unknown event");
  }
}

void RemoteLink::SendFrames(const std::string& frame, const std::string& bytes) {
  // Held across both sends: without it, another thread's frame could land between a call and its
  // bytes.
  std::lock_guard<std::mutex> lock(state_->send_mutex);
  if (!state_->wake_out)
    return;
  if (bytes.empty()) {
    state_->wake_out->send(zmq::buffer(frame), zmq::send_flags::none);
  } else {
    // The bytes travel as a second raw part instead of as JSON, which would spell them out as an
    // array of numbers or an escaped string.
    state_->wake_out->send(zmq::buffer(frame), zmq::send_flags::sndmore);
    state_->wake_out->send(zmq::buffer(bytes), zmq::send_flags::none);
  }
}

void RemoteLink::SendCall(int64_t id, const std::string& call, const Args& args, const std::string& bytes) {
  // `args` adds its members beside these three in the same object, so a call cannot have arguments
  // named "id", "link" or "call". It may be empty, and it runs before this returns.
  SendFrames(EncodeFrame([&](FieldWriter& out) {
               out("id", id);
               out("link", link_id_);
               out("call", call);
               if (args)
                 args(out);
             }),
             bytes);
}

// For calls whose answer nobody needs: the id is put in neither table, so Run drops whatever comes
// back.
void RemoteLink::Send(const std::string& call, const Args& args) {
  int64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    id = state_->next_id++;
  }
  SendCall(id, call, args, std::string());
}

// The caller must hold State::mutex. CallOnce uses this inside its wait condition and CallAsync
// before it registers a call, both under that lock.
bool RemoteLink::Closed() const {
  auto it = state_->links.find(link_id_);
  return it != state_->links.end() && it->second.closed;
}

// Sends one call and blocks until its answer, the time limit or Close. It must not run on the I/O
// thread, which is the one that would have to deliver the answer. The result is true only if the
// server answered with "ok".
bool RemoteLink::CallOnce(const std::string& call, const Args& args, const std::string& bytes,
                          rapidjson::Document* answer, OVXError* error) {
  if (state_->broken) {
    if (error)
      *error = ClientError(OVX_ERR_CODE_NOT_CONNECTED, "the IM server address cannot be used");
    // On failure the answer becomes an empty object, because Call goes on to read a member from it
    // and rapidjson needs an object for that.
    answer->SetObject();
    return false;
  }
  int64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    id = state_->next_id++;
    // Registered before the frame is sent: an answer that came back first would find no one
    // waiting and be dropped.
    state_->waiting[id] = true;
  }
  SendCall(id, call, args, bytes);
  std::string text;
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // notify_all wakes the callers of all links, and each looks for its own id or for the closing
    // of its own link before it goes on.
    state_->answered.wait_for(lock, kAnswerLimit, [&] { return state_->answers.count(id) > 0 || Closed(); });
    // Erased under the same lock that looks for the answer, so no late answer can be stored
    // afterwards and stay in the table.
    state_->waiting.erase(id);
    auto it = state_->answers.find(id);
    if (it != state_->answers.end()) {
      text = std::move(it->second);
      state_->answers.erase(it);
    }
  }
  if (text.empty() || !DecodeFrame(text, answer)) {
    Log(OVX_LOG_WARNING, call + " got no answer from the IM server");
    if (error)
      *error = ClientError(OVX_ERR_CODE_NOT_CONNECTED, "the IM server did not answer");
    answer->SetObject();
    return false;
  }
  return AnswerOk(*answer, error);
}

// `done` is called with the answer or with an empty object and false. That happens on the I/O
// thread for an answer or an expiry, on the caller's own thread if the connection is broken or the
// link closed, and on the thread that calls Close otherwise.
void RemoteLink::CallAsync(const std::string& call, const Args& args,
                           std::function<void(bool answered, const rapidjson::Document& answer)> done) {
  auto finish = [call, done = std::move(done)](std::string text) {
    rapidjson::Document answer;
    if (text.empty() || !DecodeFrame(text, &answer)) {
      Log(OVX_LOG_WARNING, call + " got no answer from the IM server");
      answer.SetObject();
      return done(false, answer);
    }
    done(true, answer);
  };
  if (state_->broken)
    return finish(std::string());
  int64_t id = 0;
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // Tested under the lock that also guards the insertion. Either this call sees the closed link,
    // or Close finds the call in `pending`; it cannot slip between the two.
    if (Closed()) {
      lock.unlock();
      return finish(std::string());
    }
    id = state_->next_id++;
    // Entered before the frame leaves, for the same reason as in CallOnce.
    state_->pending[id] = {std::chrono::steady_clock::now() + kAnswerLimit, std::move(finish), link_id_};
  }
  SendCall(id, call, args, std::string());
}

bool RemoteLink::Call(const std::string& call, const Args& args, rapidjson::Document* answer, OVXError* error,
                      const std::string& bytes) {
  if (CallOnce(call, args, bytes, answer, error))
    return true;
  bool resign = false;
  // A call that got no answer left an empty object, so `resign` stays false and the call is not
  // sent again; it might have taken effect on the server already.
  ReadMember(*answer, "resign", &resign);
  OVXUserId user;
  OVXAuthToken token;
  std::vector<OVXSyncProtocolInfo> protocols;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Copied out because signing in blocks on an answer, and the I/O thread needs this mutex to
    // deliver it.
    const State::Link& link = state_->links[link_id_];
    if (!resign || !link.signed_in)
      return false;
    user = link.user;
    token = link.token;
    protocols = link.protocols;
  }
  // The server restarted since this link signed in: sign in again as before, then send the call once more.
  if (!SignInAs(user, token, protocols, error))
    return false;
  // The outcome of the second try is final, even if it asks for a sign-in again, so there is no
  // endless loop.
  return CallOnce(call, args, bytes, answer, error);
}

bool RemoteLink::SignInAs(const OVXUserId& user, const OVXAuthToken& token,
                          const std::vector<OVXSyncProtocolInfo>& protocols, OVXError* error) {
  rapidjson::Document hello;
  OVXError hello_error;
  auto hello_args = [&](FieldWriter& out) {
    out("user", user);
    out("token", token);
    out("protocols", protocols);
  };
  // Goes through CallOnce and not Call, which would come back here if the server refused the
  // sign-in with "resign".
  if (!CallOnce("Connect", hello_args, std::string(), &hello, &hello_error)) {
    Log(OVX_LOG_WARNING, "signing in again to the IM server failed: " + std::to_string(hello_error.code));
    if (error)
      *error = hello_error;
    return false;
  }
  Log(OVX_LOG_INFO, "signed in again to the IM server");
  return true;
}

// Repeats the sign-in that Connect stored. After Disconnect or a kickout the link counts as signed
// out and this fails without asking the server. `error` must not be null.
bool RemoteLink::SignInAgain(OVXError* error) {
  OVXUserId user;
  OVXAuthToken token;
  std::vector<OVXSyncProtocolInfo> protocols;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const State::Link& link = state_->links[link_id_];
    if (!link.signed_in) {
      *error = ClientError(OVX_ERR_CODE_NOT_CONNECTED, "not signed in");
      return false;
    }
    user = link.user;
    token = link.token;
    protocols = link.protocols;
  }
  return SignInAs(user, token, protocols, error);
}

bool RemoteLink::Connect(const std::shared_ptr<ServerSession>& session, const OVXAuthToken& token,
                         const std::vector<OVXSyncProtocolInfo>& protocols, OVXError* error) {
  rapidjson::Document answer;
  const OVXUserId user = session->user();
  bool ok = CallOnce(
      "Connect",
      [&](FieldWriter& out) {
        out("user", user);
        out("token", token);
        out("protocols", protocols);
      },
      std::string(), &answer, error);
  if (!ok)
    return false;
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Stored only after the server accepted, so a failed sign-in leaves the earlier data in place.
  // Call and SignInAgain sign in with these copies.
  State::Link& link = state_->links[link_id_];
  link.session = session;
  link.signed_in = true;
  link.user = user;
  link.token = token;
  link.protocols = protocols;
  return true;
}

void RemoteLink::Disconnect(const ServerSession* session) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    State::Link& link = state_->links[link_id_];
    // A session that another one has replaced must not sign out its successor. If the stored
    // session is already gone, the sign-out goes ahead.
    std::shared_ptr<ServerSession> current = link.session.lock();
    if (current && current.get() != session)
      return;
    link.session.reset();
    // Cleared before the call is sent, so a refused call cannot sign the link in again from here
    // on.
    link.signed_in = false;
  }
  Send("Disconnect", nullptr);
}

// Ends the waiting of this link's calls at once; other links on the connection go on. Calls made
// afterwards fail too, because `closed` is not reset here.
void RemoteLink::Close() {
  std::vector<std::function<void(std::string)>> unanswered;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->links[link_id_].closed = true;
    for (auto it = state_->pending.begin(); it != state_->pending.end();) {
      if (it->second.link == link_id_) {
        unanswered.push_back(std::move(it->second.done));
        // erase returns the next entry, so the walk goes on without touching the removed one.
        it = state_->pending.erase(it);
      } else {
        ++it;
      }
    }
  }
  state_->answered.notify_all();
  // The callbacks run without the lock, as they may call back into this link.
  for (auto& done : unanswered)
    done(std::string());
}

// The user parameter is not sent, here or in the calls below: the frame carries the link id
// instead. A failed call gives a default Snapshot, which the caller cannot tell from an empty one.
Snapshot RemoteLink::TakeSnapshot(const std::string&) {
  rapidjson::Document answer;
  Snapshot snapshot;
  if (Call("TakeSnapshot", nullptr, &answer, nullptr))
    ReadMember(answer, "snapshot", &snapshot);
  return snapshot;
}

// On failure `view` stays as it was, and the reason is not passed on, since there is no error
// parameter.
bool RemoteLink::GetView(const std::string&, const std::string& cid, ConvView* view) {
  rapidjson::Document answer;
  if (!Call(
          "GetView", [&](FieldWriter& out) { out("cid", cid); }, &answer, nullptr))
    return false;
  ReadMember(answer, "view", view);
  return true;
}

bool RemoteLink::CreateSingle(const OVXUserId&, const std::vector<OVXUserId>& uids, const OVXStringMap& ext,
                              const std::string& biz_type, ConvView* view, OVXError* error) {
  rapidjson::Document answer;
  auto args = [&](FieldWriter& out) {
    out("uids", uids);
    out("ext", ext);
    out("biz_type", biz_type);
  };
  if (!Call("CreateSingle", args, &answer, error))
    return false;
  ReadMember(answer, "view", view);
  return true;
}

bool RemoteLink::CreateGroup(const OVXUserId&, const OVXGroupCreateGroupConvParam& param, ConvView* view,
                             OVXError* error) {
  rapidjson::Document answer;
  if (!Call(
          "CreateGroup", [&](FieldWriter& out) { out("param", param); }, &answer, error))
    return false;
  ReadMember(answer, "view", view);
  return true;
}

bool RemoteLink::ChangeGroup(const OVXUserId&, const GroupChange& change, std::vector<OVXGroupMember>* affected,
                             OVXError* error) {
  rapidjson::Document answer;
  if (!Call(
          "ChangeGroup", [&](FieldWriter& out) { out("change", change); }, &answer, error))
    return false;
  // The members are appended to `affected`, so it should come in empty; the same holds for the
  // other lists read from answers.
  ReadMember(answer, "affected", affected);
  return true;
}

bool RemoteLink::SilencedInfo(const std::string&, const std::string& cid, OVXGroupSilencedInfo* info, OVXError* error) {
  rapidjson::Document answer;
  if (!Call(
          "SilencedInfo", [&](FieldWriter& out) { out("cid", cid); }, &answer, error))
    return false;
  ReadMember(answer, "info", info);
  return true;
}

bool RemoteLink::Typing(const OVXUserId&, const std::string& cid, const OVXUserId& receiver,
                        OVXConvTypingCommand command, OVXConvTypingMessageContent content, OVXError* error) {
  rapidjson::Document answer;
  auto args = [&](FieldWriter& out) {
    out("cid", cid);
    out("receiver", receiver);
    out("command", command);
    out("content", content);
  };
  return Call("Typing", args, &answer, error);
}

bool RemoteLink::PostMessage(const ServerSession*, const OVXUserId&, const OVXMessage& msg,
                             const std::vector<OVXUserId>& receivers, const OVXMsgXpnPush& xpn_push, SentMessage* sent,
                             OVXError* error) {
  rapidjson::Document answer;
  auto args = [&](FieldWriter& out) {
    out("msg", msg);
    out("receivers", receivers);
    out("xpn_push", xpn_push);
  };
  if (!Call("PostMessage", args, &answer, error))
    return false;
  ReadMember(answer, "sent", sent);
  return true;
}

// The variant that does not block. `done` may run on the I/O thread, where waiting for a new
// sign-in would wait for this very thread, so the outcome only says that one is needed and the
// caller arranges it.
void RemoteLink::PostMessageAsync(const ServerSession*, const OVXUserId&, const OVXMessage& msg,
                                  const std::vector<OVXUserId>& receivers, const OVXMsgXpnPush& xpn_push,
                                  std::function<void(const PostOutcome&)> done) {
  // Capturing by reference is enough: the frame is encoded before CallAsync returns, and only
  // `done` lives longer.
  auto args = [&](FieldWriter& out) {
    out("msg", msg);
    out("receivers", receivers);
    out("xpn_push", xpn_push);
  };
  CallAsync("PostMessage", args, [done = std::move(done)](bool answered, const rapidjson::Document& answer) {
    PostOutcome outcome;
    if (!answered) {
      outcome.error = ClientError(OVX_ERR_CODE_NOT_CONNECTED, "the IM server did not answer");
    } else if (AnswerOk(answer, &outcome.error)) {
      outcome.ok = true;
      ReadMember(answer, "sent", &outcome.sent);
    } else {
      // Read only for a refusal; when no answer came, sign_in_again keeps its default.
      ReadMember(answer, "resign", &outcome.sign_in_again);
    }
    done(outcome);
  });
}

bool RemoteLink::FetchMessages(const std::string&, const std::string& cid, int64_t cursor, int32_t count, bool forward,
                               MessagePage* page, OVXError* error) {
  rapidjson::Document answer;
  auto args = [&](FieldWriter& out) {
    out("cid", cid);
    out("cursor", cursor);
    out("count", count);
    out("forward", forward);
  };
  if (!Call("FetchMessages", args, &answer, error))
    return false;
  ReadMember(answer, "page", page);
  return true;
}

// A message the server refuses to give and a server that does not answer look the same here:
// false, with `msg` unchanged.
bool RemoteLink::FetchMessage(const std::string&, const std::string& cid, const std::string& mid, OVXMessage* msg) {
  rapidjson::Document answer;
  auto args = [&](FieldWriter& out) {
    out("cid", cid);
    out("mid", mid);
  };
  if (!Call("FetchMessage", args, &answer, nullptr))
    return false;
  ReadMember(answer, "msg", msg);
  return true;
}

bool RemoteLink::Recall(const ServerSession*, const std::string&, const std::string& cid, const std::string& mid,
                        OVXError* error) {
  rapidjson::Document answer;
  auto args = [&](FieldWriter& out) {
    out("cid", cid);
    out("mid", mid);
  };
  return Call("Recall", args, &answer, error);
}

bool RemoteLink::DeleteForUser(const std::string&, const std::string& cid, const std::vector<std::string>& mids,
                               OVXError* error) {
  rapidjson::Document answer;
  auto args = [&](FieldWriter& out) {
    out("cid", cid);
    out("mids", mids);
  };
  return Call("DeleteForUser", args, &answer, error);
}

void RemoteLink::ClearForUser(const std::string&, const std::string& cid) {
  rapidjson::Document answer;
  // The result is ignored, but the call still blocks until the answer or the time limit. MarkRead
  // and RecordAck do the same.
  Call(
      "ClearForUser", [&](FieldWriter& out) { out("cid", cid); }, &answer, nullptr);
}

void RemoteLink::MarkRead(const std::string&, const std::string& cid, const std::vector<std::string>& mids) {
  rapidjson::Document answer;
  auto args = [&](FieldWriter& out) {
    out("cid", cid);
    out("mids", mids);
  };
  Call("MarkRead", args, &answer, nullptr);
}

bool RemoteLink::ReadStatus(const std::string&, const std::string& cid, const std::string& mid,
                            OVXMsgReadStatus* status, OVXError* error) {
  rapidjson::Document answer;
  auto args = [&](FieldWriter& out) {
    out("cid", cid);
    out("mid", mid);
  };
  if (!Call("ReadStatus", args, &answer, error))
    return false;
  ReadMember(answer, "status", status);
  return true;
}

bool RemoteLink::ParseUrl(const std::string& url, OVXShareLink* link, OVXError* error) {
  rapidjson::Document answer;
  if (!Call(
          "ParseUrl", [&](FieldWriter& out) { out("url", url); }, &answer, error))
    return false;
  ReadMember(answer, "link", link);
  return true;
}

bool RemoteLink::Rpc(const OVXUserId&, const std::string& path, const std::vector<unsigned char>& body,
                     OVXStringMap* kv_params, std::vector<unsigned char>* response, OVXError* error) {
  rapidjson::Document answer;
  auto args = [&](FieldWriter& out) {
    out("path", path);
    // The body becomes a JSON array with one number for each byte, several characters for one
    // byte. StoreMedia avoids this by sending its pieces as raw parts.
    out("body", body);
  };
  if (!Call("Rpc", args, &answer, error))
    return false;
  // kv_params is output only: what the caller put in is not sent, and entries from the answer are
  // added to it or replace equal keys.
  ReadMember(answer, "kv_params", kv_params);
  ReadMember(answer, "response", response);
  return true;
}

// Uploads in three steps that must keep their order: UploadBegin states the size, UploadChunk
// sends each piece with its offset, and StoreMedia names the file and brings back its id. `error`
// must not be null, while `progress` may be empty.
bool RemoteLink::StoreMedia(const OVXUserId&, const std::string& path, const std::string& name_hint,
                            std::string* media_id, const MediaProgress& progress, OVXError* error) {
  std::error_code ec;
  // On failure file_size returns the largest unsigned value, which the cast makes -1; `ec` is
  // tested before the number is used.
  const int64_t total = static_cast<int64_t>(std::filesystem::file_size(path, ec));
  std::ifstream in(path, std::ios::binary);
  if (!in || ec) {
    *error = ClientError(OVX_ERR_CODE_FILE, "the file cannot be read");
    return false;
  }
  if (total > kMaxUploadBytes) {
    *error = ClientError(OVX_ERR_CODE_FILE, "the file is larger than the server takes");
    return false;
  }
  // The file goes in pieces well under the frame limit, one at a time, so that neither side holds it whole;
  // progress counts what the server has taken, in a dozen or more steps for a file of some size.
  const int64_t piece = std::clamp(total / 16, kUploadMinChunkBytes, kUploadChunkBytes);
  rapidjson::Document answer;
  if (!Call(
          "UploadBegin", [&](FieldWriter& out) { out("size", total); }, &answer, error))
    return false;
  std::string chunk;
  // An empty file skips the loop, so StoreMedia follows UploadBegin directly.
  for (int64_t sent = 0; sent < total;) {
    // The last piece is whatever remains: with pieces of 100, a file of 250 goes as 100, 100 and
    // 50.
    const int64_t want = std::min(piece, total - sent);
    chunk.resize(static_cast<size_t>(want));
    in.read(&chunk[0], want);
    // Catches a file that became shorter after its size was taken; the server was told the old
    // total.
    if (in.gcount() != want) {
      *error = ClientError(OVX_ERR_CODE_FILE, "the file cannot be read");
      return false;
    }
    if (!Call(
            "UploadChunk", [&](FieldWriter& out) { out("offset", sent); }, &answer, error, chunk))
      return false;
    sent += want;
    // Asked after each piece the server took, the last one included, so a false at 100 percent
    // still cancels and nothing is stored.
    if (progress && !progress(sent, total)) {
      // The pieces the server holds go now rather than with the link's next upload or its end.
      Call(
          "UploadDiscard", [](FieldWriter&) {}, &answer, nullptr);
      *error = ClientError(OVX_ERR_CODE_CANCELLED, "the upload was cancelled");
      return false;
    }
  }
  // The file's name travels, not its folder: the server stores under names of its own.
  const std::string name = std::filesystem::path(name_hint).filename().string();
  if (!Call(
          "StoreMedia", [&](FieldWriter& out) { out("name_hint", name); }, &answer, error))
    return false;
  ReadMember(answer, "media_id", media_id);
  return true;
}

void RemoteLink::RecordAck(const SyncAckRecord& record, const SyncPackage& package, bool reliable) {
  rapidjson::Document answer;
  Call(
      "RecordAck",
      [&](FieldWriter& out) {
        out("record", record);
        out("package", package);
        out("reliable", reliable);
      },
      &answer, nullptr);
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
