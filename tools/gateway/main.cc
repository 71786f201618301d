// Runs the local gateway until interrupted:
//   vonmir_gateway [--ca-file PATH] [--api-key KEY] [--secret-file PATH] [--plain]
//                  [--demo-account NAME] [--demo-password TEXT] [--release-version VERSION]
//                  [--im-token-key-file PATH] [--media-dir PATH] [--key-server FOLDER]
//                  [--im-server-address-file PATH]
// It serves the token routes, one demo account (password, second factor, QR code, recovery), the directory with
// the demo account and two colleagues (who sign in by password too), their avatar pictures, the figures a client
// asks for after signing in, the release entry of the configuration centre (the version of ../version beside
// this program unless given), the conference endpoints with the web meeting page, and the policy pages, so
// that a client configured for it can sign in, and prints the address it serves and the CA file that clients
// must trust. With --media-dir it serves the IM server program's uploads kept there as the media server does; with
// --key-server the directory's property lookups answer values sealed with the clients' key server folder, and the
// key server of conversation keys runs there (key_service.h); with
// --im-server-address-file (where the IM server program writes its address) a meeting's invitations and their
// cancellations reach the members' clients through that server, signed in with the IM token key.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/gateway/account_service.h"
#include "tools/gateway/conference_service.h"
#include "tools/gateway/config_centre_service.h"
#include "tools/gateway/directory_service.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/reason_texts.h"
#include "tools/gateway/im_push.h"
#include "tools/gateway/im_token.h"
#include "tools/gateway/key_service.h"
#include "tools/gateway/media_service.h"
#include "tools/gateway/policy_pages.h"
#include "tools/gateway/token_service.h"
#include "tools/gateway/update_offer.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
  g_stop = 1;
}

// The first word of ../version beside this program, as the client reads its own; "1.0.0.1" without one.
std::string BuiltVersion() {
  char exe[4096];
  const ssize_t size = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  std::string version;
  if (size > 0) {
    std::string path(exe, static_cast<size_t>(size));
    path = path.substr(0, path.rfind('/') + 1) + "../version";
    std::ifstream(path) >> version;
  }
  return version.empty() ? "1.0.0.1" : version;
}

}  // namespace

int main(int argc, char** argv) {
  // The client names no language; the people it serves read Chinese.
  gateway::SetChineseByDefault(true);
  gateway::GatewayServer::Options options;
  gateway::DemoAccount demo;
  std::string ca_file = "gateway-ca.pem";
  std::string release_version;
  std::string im_token_key;
  std::string media_dir;
  std::string key_server;
  std::string im_server_address_file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--ca-file" && has_value) {
      ca_file = argv[++i];
    } else if (arg == "--api-key" && has_value) {
      options.api_key = argv[++i];
    } else if (arg == "--secret-file" && has_value) {
      // From a file of the owner's, as the IM token key: a secret on the command line shows in every process list.
      options.secret = gateway::ReadKeyFile(argv[++i]);
      if (options.secret.empty()) {
        fprintf(stderr, "vonmir_gateway: the secret file is empty or cannot be read\n");
        return 2;
      }
    } else if (arg == "--demo-account" && has_value) {
      demo.account = argv[++i];
    } else if (arg == "--demo-password" && has_value) {
      demo.password = argv[++i];
    } else if (arg == "--release-version" && has_value) {
      release_version = argv[++i];
    } else if (arg == "--media-dir" && has_value) {
      media_dir = argv[++i];
    } else if (arg == "--key-server" && has_value) {
      key_server = argv[++i];
    } else if (arg == "--im-server-address-file" && has_value) {
      im_server_address_file = argv[++i];
    } else if (arg == "--im-token-key-file" && has_value) {
      im_token_key = gateway::ReadKeyFile(argv[++i]);
      if (im_token_key.empty()) {
        fprintf(stderr, "vonmir_gateway: the IM token key file is empty or cannot be read\n");
        return 2;
      }
    } else if (arg == "--plain") {
      options.tls = false;
    } else {
      fprintf(stderr,
              "usage: %s [--ca-file PATH] [--api-key KEY] [--secret-file PATH] [--plain] [--demo-account NAME] "
              "[--demo-password TEXT] [--release-version VERSION] [--im-token-key-file PATH] [--media-dir PATH] "
              "[--key-server FOLDER] [--im-server-address-file PATH]\n",
              argv[0]);
      return 2;
    }
  }
  gateway::GatewayServer server(options);
  gateway::TokenService tokens(server);
  tokens.SetImTokenKey(im_token_key);
  gateway::AccountService accounts(server, tokens, demo);
  gateway::DirectoryService directory(server, tokens, demo);
  directory.SetKeyServer(key_server);
  // The avatar ids are not packed media ids, so the client asks for each under the id itself.
  gateway::MediaService media(server);
  media.Put(demo.avatar, gateway::MediaService::AvatarPng(96, 0x2f6fd6, 0xe8f0fc));
  media.Put(gateway::DirectoryService::kColleagueAvatar, gateway::MediaService::AvatarPng(96, 0x2e9d6a, 0xe6f5ee));
  // The third person of the run, in the directory beside the other two: a group needs three.
  const gateway::ColleagueAccount third = gateway::ThirdColleague();
  directory.SetPerson(gateway::DirectoryService::PersonOf(third));
  media.Put(third.avatar, gateway::MediaService::AvatarPng(96, 0xc2571a, 0xfbeee4));
  if (!media_dir.empty())
    media.ServeUploads(media_dir);
  // What a client asks for right after signing in: the message boxes' and urgent notices' figures, all zero.
  tokens.Protect("/notification/message/MessageQueryService/positionMessageBox/query",
                 "{\"messageWindow\":[],\"tabBar\":[],\"toolBar\":[]}");
  tokens.Protect("/notification/message/MessageQueryService/messageBoxApp/query", "[]");
  tokens.Protect("/gov/zell/detailList.json", "{\"unread\":0}");
  tokens.Protect("/gov/zell/batchLoad.json", "{\"data\":[]}");
  gateway::ServePolicyPages(server);
  // The update check of the about dialog finds this release: the version the client was built with is the latest.
  gateway::ConfigCentreService centre(server);
  centre.set_token_check([&tokens](const gateway::ReceivedRequest& request) { return tokens.Refusal(request); });
  // The conference endpoints, and the meeting page of the web meeting host, which the local set-up points here.
  gateway::ConferenceService conference(server);
  conference.set_token_check([&tokens](const gateway::ReceivedRequest& request) { return tokens.Refusal(request); });
  conference.set_account_of([&tokens](const gateway::ReceivedRequest& request) { return tokens.AccountOf(request); });
  gateway::ImPush im_push(gateway::ImPush::AddressFromFile(im_server_address_file), im_token_key);
  // The clients' key server runs in their key server folder: a conversation's key goes to its members only.
  gateway::KeyService keys(tokens, std::to_string(gateway::DirectoryPerson().tenant_id));
  if (!im_server_address_file.empty())
    keys.set_member_check(
        [&im_push](const std::string& cid, const std::string& uid) { return im_push.IsMember(cid, uid); });
  if (!im_server_address_file.empty()) {
    // Sessions that end here end on the IM server too.
    tokens.set_revoke_im_tokens([&im_push](const std::vector<std::string>& bases, bool end_connections) {
      im_push.RevokeImTokens(bases, end_connections);
    });
    conference.set_push([&im_push](int64_t uid, const std::string& channel, const std::string& payload) {
      return im_push.SendWindowPush(uid, channel, payload);
    });
  }
  if (!server.Start(ca_file)) {
    fprintf(stderr, "vonmir_gateway: cannot start\n");
    return 1;
  }
  if (!key_server.empty() && !keys.Start(key_server)) {
    fprintf(stderr, "vonmir_gateway: cannot serve keys in %s\n", key_server.c_str());
    return 1;
  }
  gateway::ConfigCentreService::Scope tenant;
  tenant.index_id = 1;
  tenant.items.push_back(
      {gateway::UpdateKey(),
       gateway::UpdateOfferJson(release_version.empty() ? BuiltVersion() : release_version, server.Url("/"))});
  centre.SetTenant(std::to_string(gateway::DirectoryPerson().tenant_id), tenant);
  printf("serving %s\n", server.Url("/").c_str());
  if (options.tls)
    printf("trust %s\n", ca_file.c_str());
  printf("demo account %s (phone +%s %s)\n", demo.account.c_str(), demo.area_code.c_str(), demo.phone.c_str());
  const char* const kOrdinals[] = {"second", "third"};
  const std::vector<gateway::ColleagueAccount> colleagues = gateway::DemoColleagues();
  for (size_t i = 0; i < colleagues.size() && i < sizeof(kOrdinals) / sizeof(kOrdinals[0]); ++i)
    printf("%s account %s (password %s)\n", kOrdinals[i], colleagues[i].account.c_str(),
           colleagues[i].password.c_str());
  fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  sigset_t none;
  sigemptyset(&none);
  while (!g_stop)
    sigsuspend(&none);
  keys.Stop();
  server.Stop();
  return 0;
}
