/*
 * Sends requests to the IM server program: window pushes to one user, revocations of sessions'
 * tokens, and membership questions. Each call asks the address callback afresh and gives up with
 * false when the answer is empty, so no address is kept between calls. It then signs a new token
 * for the push user and hands the request to davidi_server with answer_wait_. The one member that
 * changes after construction is the atomic counter behind the message ids.
 */
#include "tools/gateway/im_push.h"

#include <msgpack.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/davidi/server/sync_push.h"
#include "tools/gateway/im_token.h"

namespace gateway {

namespace {

constexpr char kTopic[] = "synca";
constexpr int32_t kBizType = 51;
constexpr int32_t kWindowPush = 51002;

int AppendTo(void* data, const char* buffer, size_t length) {
  // The packer hands its output here piece by piece; `data` is the string given to
  // msgpack_packer_init, and returning 0 tells msgpack the bytes were taken.
  static_cast<std::string*>(data)->append(buffer, length);
  return 0;
}

// Texts in the old raw form (no str8), as the server's peers expect.
void PackText(msgpack_packer* packer, const std::string& text) {
  msgpack_pack_v4raw(packer, text.size());
  msgpack_pack_v4raw_body(packer, text.data(), text.size());
}

// The window push's record, keyed by field number: 1 payload, 2 channel, 3 message id, 4 time (ms).
std::string WindowRecord(const std::string& channel, const std::string& payload, const std::string& msg_id,
                         int64_t msg_time) {
  std::string packed;
  msgpack_packer packer;
  msgpack_packer_init(&packer, &packed, &AppendTo);
  // The header promises exactly four key and value pairs, so this count must change with any field
  // added or dropped, or a reader would misread the record.
  msgpack_pack_map(&packer, 4);
  msgpack_pack_int(&packer, 1);
  PackText(&packer, payload);
  msgpack_pack_int(&packer, 2);
  PackText(&packer, channel);
  msgpack_pack_int(&packer, 3);
  PackText(&packer, msg_id);
  msgpack_pack_int(&packer, 4);
  msgpack_pack_int64(&packer, msg_time);
  return packed;
}

}  // namespace

// A wait of zero or less becomes kPushAnswerWait; 200 ms, say, is kept as given.
ImPush::ImPush(std::function<std::string()> address, std::string token_key, std::chrono::milliseconds answer_wait)
    : address_(std::move(address)),
      token_key_(std::move(token_key)),
      answer_wait_(answer_wait.count() > 0 ? answer_wait : davidi_server::kPushAnswerWait) {}

bool ImPush::SendWindowPush(int64_t uid, const std::string& channel, const std::string& payload) {
  // Calling an empty std::function would throw, so one that was never set counts as an unknown
  // address.
  const std::string address = address_ ? address_() : std::string();
  if (address.empty()) {
    fprintf(stderr, "vonmir_gateway: no IM server to push %s to\n", channel.c_str());
    return false;
  }
  const int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  ostrel::yorb::OVXSyncData item;
  item.object_type = kWindowPush;
  item.biz_type = kBizType;
  // The increment is atomic and comes before use, so pushes running at once get different ids,
  // starting with "gateway-1". They are distinct within one ImPush only.
  item.data = WindowRecord(channel, payload, "gateway-" + std::to_string(++sent_), now);
  const std::string token = SignedImToken(token_key_, "push", davidi_server::kSyncPushUser);
  std::string why;
  if (!davidi_server::PushSyncPackage(address, token, std::to_string(uid), kTopic, kBizType, {item}, &why,
                                      answer_wait_)) {
    fprintf(stderr, "vonmir_gateway: the %s push was not taken: %s\n", channel.c_str(), why.c_str());
    return false;
  }
  return true;
}

bool ImPush::RevokeImTokens(const std::vector<std::string>& bases, bool end_connections) {
  const std::string address = address_ ? address_() : std::string();
  if (address.empty()) {
    fprintf(stderr, "vonmir_gateway: no IM server to end %zu sessions on\n", bases.size());
    return false;
  }
  const std::string token = SignedImToken(token_key_, "push", davidi_server::kSyncPushUser);
  std::string why;
  if (!davidi_server::RevokeTokens(address, token, bases, end_connections, &why, answer_wait_)) {
    fprintf(stderr, "vonmir_gateway: the IM server did not end %zu sessions: %s\n", bases.size(), why.c_str());
    return false;
  }
  return true;
}

// Unlike the other calls this prints nothing, and `why` is dropped: a failed question looks the
// same as "not a member", so a caller granting access on true refuses when the server is away.
bool ImPush::IsMember(const std::string& cid, const std::string& uid) {
  const std::string address = address_ ? address_() : std::string();
  if (address.empty())
    return false;
  std::string why;
  return davidi_server::IsMember(address, SignedImToken(token_key_, "push", davidi_server::kSyncPushUser), cid, uid,
                                 &why, answer_wait_);
}

std::function<std::string()> ImPush::AddressFromFile(const std::string& path) {
  // The path is captured by value because the function outlives this call. A missing file leaves
  // the address empty, which the callers take as unknown.
  return [path] {
    std::string address;
    std::ifstream(path) >> address;
    return address;
  };
}

}  // namespace gateway
