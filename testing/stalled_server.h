// A server on 127.0.0.1 that takes every connection and never answers, for tests of what a stalled server
// must not hold: Close ends every connection (the client sees the server go); PassOnTo lets it answer at last,
// passing each connection, the held ones first, byte for byte to a real server on another port.
#ifndef TESTING_STALLED_SERVER_H_
#define TESTING_STALLED_SERVER_H_

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <vector>

namespace testing_net {

class StalledServer {
 public:
  StalledServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(listener_, 16) == 0 &&
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
    if (pipe2(stop_, O_CLOEXEC) != 0)
      port_ = 0;
    taker_ = std::thread([this] { Take(); });
  }
  ~StalledServer() { Close(); }
  StalledServer(const StalledServer&) = delete;
  StalledServer& operator=(const StalledServer&) = delete;

  // 0 when it could not listen.
  int port() const { return port_; }
  // Connections taken so far.
  size_t Taken() {
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_;
  }
  // Connections held that their client has not given up on.
  size_t Hanging() {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t hanging = 0;
    for (int held : held_) {
      pollfd end = {held, POLLRDHUP, 0};
      if (poll(&end, 1, 0) == 0)
        ++hanging;
    }
    return hanging;
  }
  // From now on each connection is passed on to `target_port` on 127.0.0.1, those held until now first.
  void PassOnTo(int target_port) {
    std::lock_guard<std::mutex> lock(mutex_);
    target_port_ = target_port;
    for (int held : held_)
      PassLocked(held);
    held_.clear();
  }
  // Every connection ends, passed on or not; nothing runs afterwards.
  void Close() {
    if (!taker_.joinable())
      return;
    if (write(stop_[1], "x", 1) != 1)
      return;
    taker_.join();
    std::vector<std::thread> pumps;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (int fd : open_)
        shutdown(fd, SHUT_RDWR);
      pumps.swap(pumps_);
    }
    for (std::thread& pump : pumps)
      pump.join();
    for (int fd : open_)
      close(fd);
    open_.clear();
    held_.clear();
    close(listener_);
    close(stop_[0]);
    close(stop_[1]);
  }

 private:
  void Take() {
    for (;;) {
      pollfd waits[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(waits, 2, -1) < 0 || waits[1].revents)
        return;
      const int taken = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (taken < 0)
        continue;
      std::lock_guard<std::mutex> lock(mutex_);
      ++taken_;
      open_.push_back(taken);
      if (target_port_ == 0)
        held_.push_back(taken);
      else
        PassLocked(taken);
    }
  }

  // A connection to the target for `client`, and a pump between the two until either side ends.
  void PassLocked(int client) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(target_port_));
    if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      if (server >= 0)
        close(server);
      shutdown(client, SHUT_RDWR);
      return;
    }
    open_.push_back(server);
    pumps_.emplace_back([client, server] { Pump(client, server); });
  }

  static void Pump(int a, int b) {
    char buffer[16384];
    pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    for (;;) {
      if (poll(ends, 2, -1) < 0)
        break;
      for (int i = 0; i < 2; ++i) {
        if (!ends[i].revents)
          continue;
        const ssize_t got = read(ends[i].fd, buffer, sizeof(buffer));
        if (got <= 0)
          return Hang(a, b);
        for (ssize_t sent = 0; sent < got;) {
          const ssize_t wrote = send(ends[1 - i].fd, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
          if (wrote <= 0)
            return Hang(a, b);
          sent += wrote;
        }
      }
    }
    Hang(a, b);
  }

  // Both ends see the connection go; the descriptors stay open until Close.
  static void Hang(int a, int b) {
    shutdown(a, SHUT_RDWR);
    shutdown(b, SHUT_RDWR);
  }

  int listener_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::thread taker_;
  std::mutex mutex_;
  size_t taken_ = 0;
  int target_port_ = 0;
  std::vector<int> held_;
  std::vector<int> open_;
  std::vector<std::thread> pumps_;
};

}  // namespace testing_net

#endif  // TESTING_STALLED_SERVER_H_
