// The SDK's side of a key server that runs beside its folder (the socket "keys.sock" in the "file://" folder the
// host names): one request line, one answer line, on a connection of its own.
//   "channel <access token> <tid> <uid>"  ->  "ok <channel>"   the device's channel, opened at negotiation
//   "group <channel> <cid>"               ->  "ok <key hex>"   a conversation's key, for its members only
// Any refusal is "refused <reason>".
#ifndef PYLOR_SRC_KEY_CLIENT_H_
#define PYLOR_SRC_KEY_CLIENT_H_

#include <string>
#include <vector>

namespace sorrin {
namespace internal {

// The socket of a key server running in `folder`, or "" when none runs there.
std::string KeyServerSocket(const std::string& folder);

// Sends `words` as one line and reads the answer's words after "ok"; false for a refusal, an answer that does not
// come within a few seconds, or words that hold blanks or line ends.
bool AskKeyServer(const std::string& socket_path, const std::vector<std::string>& words,
                  std::vector<std::string>* answer);

}  // namespace internal
}  // namespace sorrin

#endif  // PYLOR_SRC_KEY_CLIENT_H_
