// Runs the local gateway until interrupted:
//   vonmir_gateway [--ca-file PATH] [--api-key KEY] [--secret SECRET] [--plain]
//                  [--demo-account NAME] [--demo-password TEXT]
// It serves the token routes, one demo account (password, second factor, QR code, recovery), the directory with
// the demo account and a colleague (who signs in by password too), their avatar pictures, and the figures a
// client asks for after signing in, so that a client configured for it can sign in, and prints the address it
// serves and the CA file that clients must trust.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/gateway/account_service.h"
#include "tools/gateway/directory_service.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/media_service.h"
#include "tools/gateway/token_service.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

}  // namespace

int main(int argc, char** argv) {
  gateway::GatewayServer::Options options;
  gateway::DemoAccount demo;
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
    } else if (arg == "--demo-account" && has_value) {
      demo.account = argv[++i];
    } else if (arg == "--demo-password" && has_value) {
      demo.password = argv[++i];
    } else if (arg == "--plain") {
      options.tls = false;
    } else {
      fprintf(stderr,
              "usage: %s [--ca-file PATH] [--api-key KEY] [--secret SECRET] [--plain] [--demo-account NAME] "
              "[--demo-password TEXT]\n",
              argv[0]);
      return 2;
    }
  }
  gateway::GatewayServer server(options);
  gateway::TokenService tokens(server);
  gateway::AccountService accounts(server, tokens, demo);
  gateway::DirectoryService directory(server, tokens, demo);
  // The avatar ids are not packed media ids, so the client asks for each under the id itself.
  gateway::MediaService media(server);
  media.Put(demo.avatar, gateway::MediaService::AvatarPng(96, 0x2f6fd6, 0xe8f0fc));
  media.Put(gateway::DirectoryService::kColleagueAvatar, gateway::MediaService::AvatarPng(96, 0x2e9d6a, 0xe6f5ee));
  // What a client asks for right after signing in: the message boxes' and urgent notices' figures, all zero.
  tokens.Protect("/notification/message/MessageQueryService/positionMessageBox/query",
                 "{\"messageWindow\":[],\"tabBar\":[],\"toolBar\":[]}");
  tokens.Protect("/notification/message/MessageQueryService/messageBoxApp/query", "[]");
  tokens.Protect("/gov/zell/detailList.json", "{\"unread\":0}");
  tokens.Protect("/gov/zell/batchLoad.json", "{\"data\":[]}");
  if (!server.Start(ca_file)) {
    fprintf(stderr, "vonmir_gateway: cannot start\n");
    return 1;
  }
  printf("serving %s\n", server.Url("/").c_str());
  if (options.tls)
    printf("trust %s\n", ca_file.c_str());
  printf("demo account %s (phone +%s %s)\n", demo.account.c_str(), demo.area_code.c_str(), demo.phone.c_str());
  const gateway::ColleagueAccount colleague;
  printf("second account %s (password %s)\n", colleague.account.c_str(), colleague.password.c_str());
  fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  sigset_t none;
  sigemptyset(&none);
  while (!g_stop)
    sigsuspend(&none);
  server.Stop();
  return 0;
}
