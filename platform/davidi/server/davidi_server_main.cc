// The IM server of the engine stand-in in a process of its own, for engines whose long-link address names it:
//   davidi_server --data DIR --token-key-file PATH [--port N] [--address-file PATH]
// It listens on 127.0.0.1 only (port 0 or none: one the system picks), keeps what it acknowledged in DIR, and
// accepts only the IM tokens the local gateway signed with the same key for the user signing in. Once it
// serves it prints "serving tcp://127.0.0.1:<port>" and writes that address to PATH.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "davidi/ovx_engine.h"
#include "server.h"
#include "socket_service.h"
#include "tools/gateway/im_token.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

void PrintLine(int, const char* line) {
  fputs(line, stderr);
}

// Written whole, then renamed, so that a reader never sees half an address.
bool WriteAddress(const std::string& path, const std::string& address) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << address << "\n";
    if (!out.flush())
      return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_dir;
  std::string key;
  std::string address_file;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--data" && has_value) {
      data_dir = argv[++i];
    } else if (arg == "--token-key-file" && has_value) {
      key = gateway::ReadKeyFile(argv[++i]);
    } else if (arg == "--port" && has_value) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--address-file" && has_value) {
      address_file = argv[++i];
    } else {
      fprintf(stderr, "usage: %s --data DIR --token-key-file PATH [--port N] [--address-file PATH]\n", argv[0]);
      return 2;
    }
  }
  if (data_dir.empty() || key.empty()) {
    fprintf(stderr, "davidi_server: a data folder and a readable, non-empty token key file are needed\n");
    return 2;
  }
  SetLogHandler(OVX_LOG_INFO, PrintLine);
  // A file that may grow no more (a size limit) is a failed write, answered as such, not the end of the server.
  std::signal(SIGXFSZ, SIG_IGN);
  using ostrel::yorb::impl::Server;
  Server::Get().SetTokenValidator([key](const ostrel::yorb::OVXUserId& user, const ostrel::yorb::OVXAuthToken& token) {
    return gateway::ImTokenValid(key, user.uid, token.access_token);
  });
  // A caller may call herself anything: the group's lines, read by every member, take no name from her.
  Server::Get().SetNamesFromCallers(false);
  ostrel::yorb::impl::SocketService service(Server::Get(), port, data_dir);
  std::string why;
  if (!service.Start(&why)) {
    fprintf(stderr, "davidi_server: cannot start: %s\n", why.c_str());
    return 1;
  }
  if (!address_file.empty() && !WriteAddress(address_file, service.endpoint())) {
    fprintf(stderr, "davidi_server: cannot write %s\n", address_file.c_str());
    return 1;
  }
  service.RunInBackground();
  printf("serving %s\n", service.endpoint().c_str());
  fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  sigset_t none;
  sigemptyset(&none);
  while (!g_stop)
    sigsuspend(&none);
  service.Stop();
  return 0;
}
