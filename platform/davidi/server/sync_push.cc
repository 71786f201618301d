/*
 * Makes single calls to the IM server program over ZeroMQ. Each exported function supplies a call
 * name and a lambda that writes its fields; ServiceCall wraps that in a fresh socket with a
 * Connect before it and a Disconnect after it, and Call sends one frame and waits for the answer
 * with the same id. The functions block the calling thread. The calls share nothing but the ZeroMQ
 * context.
 */
#include "platform/davidi/server/sync_push.h"

#include <chrono>

#include <zmq.hpp>

#include "server_link.h"
#include "wire.h"

namespace davidi_server {

namespace {

using ostrel::yorb::impl::DecodeFrame;
using ostrel::yorb::impl::EncodeFrame;
using ostrel::yorb::impl::FieldWriter;

// Connect and the calls after it must name the same link, so the number is fixed.
constexpr int64_t kLink = 1;

// One call and its answer on `socket`; false with `why` when the answer is missing, malformed or a refusal.
template <typename F>
bool Call(zmq::socket_t& socket, int64_t id, const char* call, F fields, std::chrono::milliseconds answer_wait,
          std::string* why) {
  // The caller's fields join the same frame after these three, so they must not reuse the names
  // id, link or call.
  socket.send(zmq::buffer(EncodeFrame([&](FieldWriter& out) {
                out("id", id);
                out("link", kLink);
                out("call", std::string(call));
                fields(out);
              })),
              zmq::send_flags::none);
  // One deadline covers the whole wait, so a stream of unrelated frames cannot prolong it.
  const auto deadline = std::chrono::steady_clock::now() + answer_wait;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    zmq::pollitem_t item = {socket.handle(), 0, ZMQ_POLLIN, 0};
    // The check for zero or less must come before the poll, because ZeroMQ takes a timeout of -1
    // as waiting forever.
    if (left.count() <= 0 || zmq::poll(&item, 1, left) == 0) {
      *why = std::string("no answer to ") + call;
      return false;
    }
    zmq::message_t frame;
    if (!socket.recv(frame, zmq::recv_flags::none))
      continue;
    rapidjson::Document answer;
    if (!DecodeFrame(frame.to_string(), &answer)) {
      *why = std::string("an unreadable answer to ") + call;
      return false;
    }
    auto answered = answer.FindMember("id");
    // If PushSync (id 2) times out and its answer arrives during Disconnect (id 3), it is skipped
    // here rather than taken for the sign-out's.
    if (answered == answer.MemberEnd() || !answered->value.IsInt64() || answered->value.GetInt64() != id)
      continue;  // an event or a late answer: not this call's
    auto ok = answer.FindMember("ok");
    if (ok == answer.MemberEnd() || !ok->value.IsBool() || !ok->value.GetBool()) {
      *why = std::string(call) + " refused";
      return false;
    }
    return true;
  }
}

// Signs in as the push service on a connection of its own, makes the call `name` with `fields`, and signs out.
template <typename F>
bool ServiceCall(const std::string& address, const std::string& token, const char* name, F fields, std::string* why,
                 std::chrono::milliseconds answer_wait) {
  // Callers may pass a null `why`; pointing it at a local string lets the code below write to it
  // unconditionally.
  std::string ignored;
  if (!why)
    why = &ignored;
  // Created on first use and never deleted, so no destructor has to terminate it at process exit.
  static zmq::context_t* context = new zmq::context_t(1);
  try {
    zmq::socket_t socket(*context, zmq::socket_type::dealer);
    // Closing the socket drops unsent frames instead of waiting for a server that may be gone.
    socket.set(zmq::sockopt::linger, 0);
    socket.set(zmq::sockopt::maxmsgsize, ostrel::yorb::impl::kMaxFrameBytes);
    // Connecting does not wait for the server, so one that is not running shows up as "no answer
    // to Connect", not as an exception.
    socket.connect(address);
    const ostrel::yorb::OVXUserId pusher{kSyncPushUser, ""};
    const ostrel::yorb::OVXAuthToken signed_token{token, ""};
    if (!Call(
            socket, 1, "Connect",
            [&](FieldWriter& out) {
              out("user", pusher);
              out("token", signed_token);
              out("protocols", std::vector<ostrel::yorb::OVXSyncProtocolInfo>());
            },
            answer_wait, why)) {
      return false;
    }
    // `answer_wait` applies to each call separately: with 5000 ms, three slow calls can take
    // nearly 15 seconds together.
    const bool done = Call(socket, 2, name, fields, answer_wait, why);
    // Sign-out gets its own string, so that a missing or refused answer to it leaves the reason in
    // `why` intact.
    std::string ended;
    Call(
        socket, 3, "Disconnect", [](FieldWriter&) {}, answer_wait, &ended);
    return done;
  } catch (const zmq::error_t& error) {
    *why = std::string("the IM server cannot be reached: ") + error.what();
    return false;
  }
}

}  // namespace

bool PushSyncPackage(const std::string& address, const std::string& token, const std::string& uid,
                     const std::string& topic, int32_t biz_type, const std::vector<ostrel::yorb::OVXSyncData>& items,
                     std::string* why, std::chrono::milliseconds answer_wait) {
  ostrel::yorb::impl::SyncPackage package;
  package.topic = topic;
  package.biz_type = biz_type;
  package.datas = items;
  return ServiceCall(
      address, token, "PushSync",
      [&](FieldWriter& out) {
        out("uid", uid);
        out("package", package);
      },
      why, answer_wait);
}

bool RevokeTokens(const std::string& address, const std::string& token, const std::vector<std::string>& bases,
                  bool end_connections, std::string* why, std::chrono::milliseconds answer_wait) {
  return ServiceCall(
      address, token, "RevokeTokens",
      [&](FieldWriter& out) {
        out("bases", bases);
        out("end_connections", end_connections);
      },
      why, answer_wait);
}

// The result is the answer's "ok" flag, so a refusal and a failed sign-in both give false; `why`
// tells them apart, as in "IsMember refused" against "Connect refused".
bool IsMember(const std::string& address, const std::string& token, const std::string& cid, const std::string& uid,
              std::string* why, std::chrono::milliseconds answer_wait) {
  return ServiceCall(
      address, token, "IsMember",
      [&](FieldWriter& out) {
        out("cid", cid);
        out("uid", uid);
      },
      why, answer_wait);
}

}  // namespace davidi_server
