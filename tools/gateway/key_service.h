// The key server of the local run's encryption stand-in: it runs beside the key server folder (the socket
// "keys.sock" there, the owner's alone) and hands a conversation's key to the conversation's members only, as a
// deployment's key server does. A device first opens a channel with its user's access token (at negotiation);
// each key request then names the channel, which lasts as long as the session the token belongs to. The keys are
// derived from a root of the service's own that never leaves it. The line protocol is pylor's (key_client.h).
#ifndef TOOLS_GATEWAY_KEY_SERVICE_H_
#define TOOLS_GATEWAY_KEY_SERVICE_H_

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "tools/gateway/token_service.h"

namespace gateway {

class KeyService {
 public:
  // Whether `uid` is in the conversation `cid` now.
  using MemberCheck = std::function<bool(const std::string& cid, const std::string& uid)>;

  // `tokens` must outlive this object. The tenant whose users it serves is `tenant`.
  KeyService(TokenService& tokens, std::string tenant);
  ~KeyService();
  KeyService(const KeyService&) = delete;
  KeyService& operator=(const KeyService&) = delete;

  // Group members are asked of `check`; without one, only the two people of a one-to-one conversation get keys.
  void set_member_check(MemberCheck check);

  // Serves on "<folder>/keys.sock" on a thread of its own; false when the socket cannot be made.
  bool Start(const std::string& folder);
  void Stop();

  // The answer line (without its line end) to one request line.
  std::string Answer(const std::string& line);

 private:
  struct Channel {
    std::string session;
    std::string uid;
  };

  void Serve();
  std::string GroupKeyHex(const std::string& cid) const;

  TokenService& tokens_;
  const std::string tenant_;
  std::string root_;
  std::mutex mutex_;
  MemberCheck member_check_;
  std::map<std::string, Channel> channels_;
  std::string path_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace gateway

#endif  // TOOLS_GATEWAY_KEY_SERVICE_H_
