// Runs the local gateway until interrupted:
//   vonmir_gateway [--port N] [--ca-file PATH] [--api-key KEY] [--secret SECRET] [--plain]
// It prints the address it serves and the CA file that clients must trust.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/gateway/gateway_server.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  gateway::GatewayServer::Options options;
  std::string ca_file = "gateway-ca.pem";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--ca-file" && has_value) {
      ca_file = argv[++i];
    } else if (arg == "--api-key" && has_value) {
      options.api_key = argv[++i];
    } else if (arg == "--secret" && has_value) {
      options.secret = argv[++i];
    } else if (arg == "--plain") {
      options.tls = false;
    } else {
      fprintf(stderr, "usage: %s [--ca-file PATH] [--api-key KEY] [--secret SECRET] [--plain]\n", argv[0]);
      return 2;
    }
  }
  gateway::GatewayServer server(options);
  if (!server.Start(ca_file)) {
    fprintf(stderr, "vonmir_gateway: cannot start\n");
    return 1;
  }
  printf("serving %s\n", server.Url("/").c_str());
  if (options.tls) printf("trust %s\n", ca_file.c_str());
  fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  sigset_t none;
  sigemptyset(&none);
  while (!g_stop) sigsuspend(&none);
  server.Stop();
  return 0;
}
