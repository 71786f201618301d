/*
 * Finds a key server's socket in a folder and exchanges one text line with it over a Unix stream
 * socket. AskKeyServer builds and checks the request before it opens a connection, sends it whole,
 * then collects bytes until a line end, a closed connection, the size limit or the deadline. The
 * caller's answer is replaced only once the reply has proved to start with "ok".
 */
#include "key_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

namespace sorrin {
namespace internal {

namespace {

const char kSocketName[] = "keys.sock";
const size_t kMaxAnswer = 4096;
const int kAnswerWaitMs = 10000;

}  // namespace

std::string KeyServerSocket(const std::string& folder) {
  if (folder.empty())
    return std::string();
  const std::string path = folder + "/" + kSocketName;
  struct stat st;
  // Tests only that a socket file exists; whether a server listens on it shows when AskKeyServer
  // connects.
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) ? path : std::string();
}

bool AskKeyServer(const std::string& socket_path, const std::vector<std::string>& words,
                  std::vector<std::string>* answer) {
  std::string line;
  for (const std::string& word : words) {
    // A blank inside a word would shift the fields after it, and a line end would cut the request
    // in two.
    if (word.empty() || word.find_first_of(" \r\n") != std::string::npos)
      return false;
    line += (line.empty() ? "" : " ") + word;
  }
  line += "\n";
  sockaddr_un address;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  // Equality is refused too, because the zeroed byte after the path has to remain as its
  // terminator.
  if (socket_path.size() >= sizeof(address.sun_path))
    return false;
  std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  for (size_t sent = 0; ok && sent < line.size();) {
    // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the host
    // process.
    const ssize_t wrote = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (wrote < 0 && errno == EINTR)
      continue;
    ok = wrote > 0;
    if (ok)
      sent += static_cast<size_t>(wrote);
  }
  std::string reply;
  // One deadline covers the whole answer, so a server that sends a byte at a time cannot extend
  // the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  // The limit is tested before each read, so a reply can reach 4095 + 512 = 4607 bytes.
  while (ok && reply.find('\n') == std::string::npos && reply.size() < kMaxAnswer) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd ready = {fd, POLLIN, 0};
    // Time already used up counts as a timeout here, since poll would take a negative value as
    // "wait forever".
    const int polled = left > 0 ? poll(&ready, 1, static_cast<int>(left)) : 0;
    if (polled < 0 && errno == EINTR)
      continue;
    if (polled <= 0) {
      ok = false;
      break;
    }
    char buffer[512];
    const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
    if (got < 0 && errno == EINTR)
      continue;
    // Leaves `ok` as it is: a reply that already lacks its line end is turned down after the loop.
    if (got <= 0)
      break;
    reply.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  const size_t end = reply.find('\n');
  if (!ok || end == std::string::npos)
    return false;
  std::istringstream in(reply.substr(0, end));
  std::string word;
  in >> word;
  if (word != "ok")
    return false;
  // "ok a b" yields {"a", "b"}, and a bare "ok" yields an empty list with success.
  answer->clear();
  while (in >> word)
    answer->push_back(word);
  return true;
}

}  // namespace internal
}  // namespace sorrin
