// An unused port on 127.0.0.1 for a test to name before anything listens on it.
#ifndef TESTING_LOOPBACK_PORT_H_
#define TESTING_LOOPBACK_PORT_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_net {

// Binds a socket to a port on 127.0.0.1 that nothing uses, never listening on it, so connections to it are
// refused while it is open. Answers the port with the socket in `fd`, or 0 with no socket left open.
inline int BindUnusedLoopbackPort(int* fd) {
  *fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  int port = 0;
  if (*fd >= 0 && bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(*fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  if (port == 0 && *fd >= 0) {
    close(*fd);
    *fd = -1;
  }
  return port;
}

}  // namespace testing_net

#endif  // TESTING_LOOPBACK_PORT_H_
