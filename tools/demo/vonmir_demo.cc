// Stands in for the client shell until it exists: starts the business layer the way the shell does, then
// shuts it down. Each step's line goes to standard error and the log file.
//   vonmir_demo [-autostart] [--install DIR] [--ca-file PATH] [--peer-im-token-key-file PATH]
//               [--sign-in ACCOUNT PASSWORD [--peer-sends-media]]
//   vonmir_demo --set-last-user-auto-login GLOBAL_STORAGE on|off
// --install takes resources/ and the web-content index from DIR instead of beside the program; --ca-file makes
// every client request trust that CA; --sign-in then signs the account in, opens its stores and exchanges a
// message with a second demo user, telling each step on standard output; that user's IM token is signed with
// the key in --peer-im-token-key-file, the gateway's IM token key. With --peer-sends-media that user then sends
// a video, a voice message, a location and a link from another device (the files of demo_media/ beside the
// program).
// --set-last-user-auto-login opens a client's global store (its data folder's userdata/GlobalStorage, under the key
// every client on this machine derives) as anyone using the same desktop account can, turns the saved last user's
// automatic login on or off, and says whether the record holds tokens; nothing else starts. The client must not
// run.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <string>

#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/path_service.h"
#include "biz/application/app_context.h"
#include "biz/application/application.h"
#include "biz/db/key_value_store.h"
#include "biz/login/auth_persistence.h"
#include "biz/login/last_user.h"
#include "biz/pvnet/http_manager.h"
#include "tools/demo/local_walkthrough.h"
#include "tools/gateway/im_token.h"

namespace {

// A path given relative to the working folder, as a full path without "..": the business layer refuses to read a
// path that climbs to a parent, and it reads from other folders than the shell it was started from.
std::string Absolute(const char* path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
  return error ? std::string(path) : full.string();
}

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [-autostart] [--install DIR] [--ca-file PATH] [--peer-im-token-key-file PATH] "
               "[--sign-in ACCOUNT PASSWORD [--peer-sends-media]]\n"
               "       %s --set-last-user-auto-login GLOBAL_STORAGE on|off\n",
               program, program);
  return 2;
}

int SetLastUserAutoLogin(const std::string& file, bool auto_login) {
  biz::GlobalStorage& store = biz::GlobalStorage::Instance();
  if (!store.Init(base::FilePath(file))) {
    std::fprintf(stderr, "Cannot open the global store %s: %s\n", file.c_str(), store.GetInitErrorReason().c_str());
    return 1;
  }
  std::shared_ptr<biz::LastUser> last_user = biz::AuthPersistence::GetLastUser();
  if (!last_user) {
    std::fprintf(stderr, "The global store %s holds no last user.\n", file.c_str());
    return 1;
  }
  last_user->set_auto_login(auto_login);
  biz::AuthPersistence::SaveLastUser(last_user);
  const bool tokens = !last_user->access_token().empty() || !last_user->refresh_token().empty();
  std::printf("The last user %s (user %lld) now has automatic login %s; the record holds %s.\n",
              last_user->account().c_str(), static_cast<long long>(last_user->user_id()), auto_login ? "on" : "off",
              tokens ? "tokens" : "no token");
  store.Clear();  // closes the connection
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string install_dir;
  std::string ca_file;
  demo::WalkthroughOptions walkthrough;
  bool sign_in = false;
  bool peer_sends_media = false;
  if (argc == 4 && std::strcmp(argv[1], "--set-last-user-auto-login") == 0) {
    const std::string choice = argv[3];
    if (choice != "on" && choice != "off")
      return Usage(argv[0]);
    return SetLastUserAutoLogin(argv[2], choice == "on");
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == biz::kAutoStartSwitch) {
      continue;  // read by HasAutoStartSwitch
    } else if (arg == "--install" && i + 1 < argc) {
      install_dir = Absolute(argv[++i]);
    } else if (arg == "--ca-file" && i + 1 < argc) {
      ca_file = Absolute(argv[++i]);
    } else if (arg == "--peer-im-token-key-file" && i + 1 < argc) {
      walkthrough.peer_im_token_key = gateway::ReadKeyFile(Absolute(argv[++i]));
    } else if (arg == "--sign-in" && i + 2 < argc) {
      walkthrough.account = argv[++i];
      walkthrough.password = argv[++i];
      sign_in = true;
    } else if (arg == "--peer-sends-media") {
      peer_sends_media = true;
    } else {
      return Usage(argv[0]);
    }
  }
  if (peer_sends_media) {
    base::FilePath program_dir;
    if (!sign_in || !base::PathService::Get(base::DIR_EXE, &program_dir))
      return Usage(argv[0]);
    walkthrough.peer_media_dir = program_dir.Append("demo_media").value();
  }
  if (!install_dir.empty())
    base::PathService::Override(base::DIR_MODULE, base::FilePath(install_dir));
  // Before start-up, so that no request goes out without it.
  if (!ca_file.empty())
    biz::HttpManager::Instance().SetCarertPemFilePath(ca_file);

  biz::Application& application = biz::Application::Instance();
  if (!application.InitInstance(biz::Application::HasAutoStartSwitch(argc, argv))) {
    std::printf("Start-up failed; the lines above say which step and why.\n");
    return 1;
  }
  const biz::AppContext& context = biz::AppContext::Instance();
  std::printf("Started the business layer with %s.\n",
              context.app_resources_path().Append("general.ini").value().c_str());
  std::fflush(stdout);
  const bool walked = !sign_in || demo::RunLocalWalkthrough(walkthrough);
  application.ExitInstance();
  std::printf(
      "Stopped. The data went to %s (global store, the IM engine's store, each user's folder), the log to "
      "%s.\n",
      context.app_data_path().value().c_str(), context.log_app_path().value().c_str());
  return walked ? 0 : 1;
}
