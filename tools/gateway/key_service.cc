/*
 * Hands out conversation keys over a Unix socket, one request line per connection, served one
 * after another on a single thread. A "channel" request trades an access token for a random
 * channel name; a "group" request trades that name and a conversation id for the key, once the
 * session still lasts and the user proves to be a member. Keys are derived on demand and not
 * stored. mutex_ guards channels_ and member_check_, and Stop wakes and joins the thread before it
 * closes the descriptors.
 */
#include "tools/gateway/key_service.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "tools/gateway/gateway_signature.h"

namespace gateway {

namespace {

const char kSocketName[] = "keys.sock";
const size_t kMaxLine = 4096;
const int kReadWaitMs = 5000;
const size_t kKeptChannels = 256;

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// One line from `fd`, waiting a few seconds at most; false when none comes whole.
bool ReadLine(int fd, std::string* line) {
  while (line->find('\n') == std::string::npos) {
    // The limit is tested before each read of up to 512 bytes, so a line completed by the last
    // read may reach 4607 characters.
    if (line->size() > kMaxLine)
      return false;
    pollfd ready = {fd, POLLIN, 0};
    const int polled = poll(&ready, 1, kReadWaitMs);
    if (polled < 0 && errno == EINTR)
      continue;
    if (polled <= 0)
      return false;
    char buffer[512];
    const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    line->append(buffer, static_cast<size_t>(got));
  }
  // Anything after the first line end goes too, as a connection carries one request.
  line->erase(line->find('\n'));
  return true;
}

}  // namespace

KeyService::KeyService(TokenService& tokens, std::string tenant) : tokens_(tokens), tenant_(std::move(tenant)) {
  // Each object draws its own root, so a conversation's key changes when the service is made anew.
  // Start refuses to run with an empty root.
  root_ = RandomHex(32);
}

KeyService::~KeyService() {
  Stop();
}

void KeyService::set_member_check(MemberCheck check) {
  std::lock_guard<std::mutex> lock(mutex_);
  member_check_ = std::move(check);
}

bool KeyService::Start(const std::string& folder) {
  if (listener_ >= 0 || root_.empty())
    return false;
  mkdir(folder.c_str(), 0700);
  path_ = folder + "/" + kSocketName;
  sockaddr_un address;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  // The path must leave room for the closing zero that the memset put there: with Linux's 108-byte
  // sun_path, 107 characters fit and 108 do not.
  if (path_.size() >= sizeof(address.sun_path))
    return false;
  std::memcpy(address.sun_path, path_.data(), path_.size());
  // A socket file left by an earlier run would make bind fail with "address in use".
  unlink(path_.c_str());
  listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Made the owner's alone before anyone may connect.
  const mode_t before = umask(077);
  const bool bound =
      listener_ >= 0 && bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  // The umask belongs to the whole process, so it is put back as soon as bind has created the
  // file.
  umask(before);
  // Stop also clears up a half-made start, since it passes over descriptors still at -1 and a
  // thread that never ran.
  if (!bound || listen(listener_, 16) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    Stop();
    return false;
  }
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void KeyService::Stop() {
  // Serve polls without a time limit, so a byte in the pipe is what ends its wait. A second Stop
  // finds everything at -1 and the path empty and does nothing, which lets the destructor follow
  // an explicit call.
  if (wake_[1] >= 0) {
    const char stop = 0;
    (void)!write(wake_[1], &stop, 1);
  }
  if (thread_.joinable())
    thread_.join();
  for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0)
      close(*fd);
    *fd = -1;
  }
  if (!path_.empty())
    unlink(path_.c_str());
  path_.clear();
}

void KeyService::Serve() {
  for (;;) {
    pollfd ready[] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(ready, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    // Tested before the listener, so a connection waiting at the moment of stopping is not
    // accepted.
    if (ready[1].revents)
      return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      continue;
    std::string line;
    if (ReadLine(client, &line)) {
      const std::string answer = Answer(line) + "\n";
      (void)!send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
    close(client);
  }
}

std::string KeyService::GroupKeyHex(const std::string& cid) const {
  unsigned char key[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The line feed keeps the two parts apart: tenant "1" with "23" and tenant "12" with "3" give
  // different keys. The same pair gives the same key for as long as the root lives.
  const std::string info = tenant_ + "\n" + cid;
  if (!HMAC(EVP_sha256(), root_.data(), static_cast<int>(root_.size()),
            reinterpret_cast<const unsigned char*>(info.data()), info.size(), key, &size))
    return std::string();
  return Hex(std::string(reinterpret_cast<const char*>(key), size));
}

std::string KeyService::Answer(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  if (words.size() == 4 && words[0] == "channel") {
    // A channel for the user the token was granted to, in the tenant this service keeps.
    int64_t account = 0;
    const std::string session = tokens_.SessionOf(words[1], &account);
    if (session.empty())
      return "refused token";
    // Comparing as text demands the plain form: for account 7, "007" is all digits but still
    // refused.
    if (words[2] != tenant_ || !AllDigits(words[3]) || words[3] != std::to_string(account))
      return "refused user";
    const std::string channel = RandomHex(16);
    // SessionLasts runs under this lock in the loop below, so it must not lead back into Answer.
    // The loop stops once fewer than 256 channels remain and drops only ended sessions, so the map
    // can grow past 256 while all of them last.
    std::lock_guard<std::mutex> lock(mutex_);
    // Channels of sessions that have ended go as new ones come.
    for (auto it = channels_.begin(); channels_.size() >= kKeptChannels && it != channels_.end();)
      it = tokens_.SessionLasts(it->second.session) ? std::next(it) : channels_.erase(it);
    channels_[channel] = Channel{session, words[3]};
    return "ok " + channel;
  }
  if (words.size() == 3 && words[0] == "group") {
    Channel channel;
    MemberCheck check;
    {
      // The channel and the check are copied so that the lock is free during the member check,
      // which may wait on the IM server.
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = channels_.find(words[1]);
      if (found == channels_.end())
        return "refused channel";
      channel = found->second;
      check = member_check_;
    }
    // A channel ends with the session it was opened in (sign-out, a password reset, its end).
    if (!tokens_.SessionLasts(channel.session)) {
      std::lock_guard<std::mutex> lock(mutex_);
      channels_.erase(words[1]);
      return "refused channel";
    }
    const std::string& cid = words[2];
    const size_t colon = cid.find(':');
    bool member = false;
    if (colon != std::string::npos) {
      // A one-to-one conversation's members are the two its id names.
      const std::string first = cid.substr(0, colon);
      const std::string second = cid.substr(colon + 1);
      // For "12:34" users 12 and 34 pass; "12:34:5" leaves "34:5" as the second part and is
      // refused.
      member = AllDigits(first) && AllDigits(second) && (channel.uid == first || channel.uid == second);
    } else {
      // Without a check set, a group id has no members and the request is refused.
      member = check && check(cid, channel.uid);
    }
    if (!member)
      return "refused member";
    const std::string key = GroupKeyHex(cid);
    return key.empty() ? "refused key" : "ok " + key;
  }
  return "refused request";
}

}  // namespace gateway
