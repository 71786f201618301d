// The notices the gateway's services send to users' clients, as the deployment's servers push them: through the
// IM server program, as window pushes (object type 51002 under the client's reliable sync topic), each a packed
// record of its channel and JSON payload.
#ifndef TOOLS_GATEWAY_IM_PUSH_H_
#define TOOLS_GATEWAY_IM_PUSH_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gateway {

class ImPush {
 public:
  // `address` gives the IM server program's address when a push goes out (the server may start after the
  // gateway; empty while it is unknown). Pushes sign in with a token signed with `token_key` (im_token.h) and
  // wait `answer_wait` for each answer of the server (zero: the push's own wait; tests wait less).
  ImPush(std::function<std::string()> address, std::string token_key,
         std::chrono::milliseconds answer_wait = std::chrono::milliseconds(0));

  // Pushes `payload` on `channel` to `uid`'s clients. False, with one line on standard error, when the IM
  // server did not take it.
  bool SendWindowPush(int64_t uid, const std::string& channel, const std::string& payload);

  // Has the IM server refuse the IM tokens of ended sessions (token_service.h); false, with one line on standard
  // error, when the IM server did not take it.
  bool RevokeImTokens(const std::vector<std::string>& bases, bool end_connections);

  // Whether `uid` is in the conversation `cid` now, as the IM server says; false when it cannot be asked.
  bool IsMember(const std::string& cid, const std::string& uid);

  // The file the IM server program writes its address to, read at each push.
  static std::function<std::string()> AddressFromFile(const std::string& path);

 private:
  std::function<std::string()> address_;
  std::string token_key_;
  std::chrono::milliseconds answer_wait_;
  std::atomic<int64_t> sent_{0};
};

}  // namespace gateway

#endif  // TOOLS_GATEWAY_IM_PUSH_H_
