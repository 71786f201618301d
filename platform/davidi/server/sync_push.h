// How a service beside the IM server program (the local gateway) hands it a sync package for one user's
// engines, as a deployment's own services push their notices through the IM server. Each push signs in as the
// push service's user, with an IM token signed for that user, on a connection of its own: pushes are rare.
#ifndef DAVIDI_SERVER_SYNC_PUSH_H_
#define DAVIDI_SERVER_SYNC_PUSH_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "davidi/ovx_types.h"

namespace davidi_server {

// The only user the server takes pushes from. Not a number: no client signs in as it.
inline constexpr char kSyncPushUser[] = "sync-push";

// How long a push waits for each answer of the server.
inline constexpr std::chrono::milliseconds kPushAnswerWait{5000};

// Sends the package (`topic`, `biz_type`, `items`, acknowledged by the engine) for `uid` to the server program
// at `address` ("tcp://127.0.0.1:<port>") and waits for its answer, `answer_wait` at most (tests wait less).
// True once the server took it; otherwise `why` says what failed. A user without an engine online gets it at
// the next sign-in.
bool PushSyncPackage(const std::string& address, const std::string& token, const std::string& uid,
                     const std::string& topic, int32_t biz_type, const std::vector<ostrel::yorb::OVXSyncData>& items,
                     std::string* why, std::chrono::milliseconds answer_wait = kPushAnswerWait);

// Tells the server program at `address` that the IM tokens whose text begins with one of `bases` followed by "."
// are no longer valid (their session ended), as the login server tells a deployment's IM server; with
// `end_connections` the connections signed in with them end too. True once the server took it.
bool RevokeTokens(const std::string& address, const std::string& token, const std::vector<std::string>& bases,
                  bool end_connections, std::string* why, std::chrono::milliseconds answer_wait = kPushAnswerWait);

// Whether `uid` is a member of the conversation `cid` now, as the server program at `address` answers the
// deployment's key server. False also when the server could not be asked (`why` says so).
bool IsMember(const std::string& address, const std::string& token, const std::string& cid, const std::string& uid,
              std::string* why, std::chrono::milliseconds answer_wait = kPushAnswerWait);

}  // namespace davidi_server

#endif  // DAVIDI_SERVER_SYNC_PUSH_H_
