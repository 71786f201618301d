/*
 * Brings the client from bare process to running services, passing results from step to step
 * through the AppContext singleton rather than through arguments. InitInstance first runs paths,
 * logging and the global store, because the autostart decision needs that store open; then it
 * walks a table of the remaining steps and stops at the first false. The configuration is read
 * inside the path step and again from the table, so InitServerInformation has to stay repeatable.
 * ExitInstance shuts down just the HTTP manager and the IM service.
 */
#include "biz/application/application.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/stringprintf.h"
#include "base/sys_info.h"
#include "base/time/time.h"
#include "biz/application/app_context.h"
#include "biz/application/device_info.h"
#include "biz/application/general_config.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/crypto/crypto_service.h"
#include "biz/db/key_value_store.h"
#include "biz/im/im_service.h"
#include "biz/pvnet/http_manager.h"
#include "biz/yq/yq_interface.h"
#include "utility/path_helper.h"

namespace biz {

const char kAutoStartSwitch[] = "-autostart";

namespace {

const char kGeneralIniFileName[] = "general.ini";
const char kI18NDirName[] = "i18n";
const char kGlobalStorageFileName[] = "GlobalStorage";
// Local year, month and day: 7 March 2024 gives vonmircore_2024_03_07.log, so runs on one day
// share a file.
const char kLogFileNameFormat[] = "vonmircore_%4d_%02d_%02d.log";
const char kLocale[] = "zh_CN";
const char kAutoStartSetting[] = "auto_start";

// Fixed figures: pages and servers recognise the client by them, not by the installed versions.
const char kUserAgentEngine[] = " AppleWebKit/537.36 (KHTML, like Gecko) ";
const char kUserAgentChrome[] = " Chrome/83.0.4103.106";
const char kUserAgentProduct[] = " VonmirGov(1.0.0-Release.1)";
const char kUserAgentApp[] = " LyrnApp(vonmir/1.3.0.148)";
const char kUserAgentTail[] = " LyrnLanguage/zh_CN Zire/1.0.0 Native AppType(release) vonmir-win (Linux)";

// Never null: it starts as std::exit and SetExitFunctionForTesting turns null back into that, so
// InitInstance calls it unchecked. It has no lock, so replace it before start-up runs.
Application::ExitFunction g_exit_function = &std::exit;

// One line of the start-up record per step that has an outcome.
bool Report(bool succeeded, const char* step) {
  // Hands the outcome back unchanged, which lets InitInstance chain steps with || and skip the
  // later ones once one has failed.
  if (succeeded)
    LOG(INFO) << step << " Success";
  else
    LOG(ERROR) << step << "() failed.";
  return succeeded;
}

}  // namespace

// static
Application& Application::Instance() {
  // Constructed on the first call, which the language makes safe between threads, and destroyed
  // during normal process exit.
  static Application application;
  return application;
}

// static
bool Application::HasAutoStartSwitch(int argc, const char* const* argv) {
  // Starts at 1 because argv[0] is the program name. The whole argument has to match: "-autostart"
  // counts, "-autostart=1" and "--autostart" do not.
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && std::strcmp(argv[i], kAutoStartSwitch) == 0)
      return true;
  }
  return false;
}

// static
void Application::SetExitFunctionForTesting(ExitFunction exit_function) {
  g_exit_function = exit_function ? exit_function : &std::exit;
}

// static
std::string Application::ComposeUserAgent() {
  // Only the system name and version are read at run time, so on Linux the text opens with
  // "Mozilla/5.0 (Linux " and the kernel release.
  return "Mozilla/5.0 (" + base::SysInfo::OperatingSystemName() + " " + base::SysInfo::OperatingSystemVersion() + ")" +
         kUserAgentEngine + kUserAgentChrome + kUserAgentProduct + kUserAgentApp + kUserAgentTail;
}

// The mask has to be set before InitAppPaths and InitLogging create anything, since it affects
// only files made afterwards: a file requested as 0666 becomes 0600, a directory requested as 0777
// becomes 0700.
bool Application::InitInstance(bool b_auto_start) {
  // Whatever the client and the libraries it loads write under home is their owner's alone.
  umask(077);
  InitUserAgent();
  if (!Report(InitAppPaths(), "InitAppPaths") || !Report(InitLogging(), "InitLogging") ||
      !Report(InitGlobalDB(), "InitGlobalDB"))
    return false;

  // Can't move ahead of InitGlobalDB, which opens the store holding this setting. A setting that
  // was never saved reads as false, so an autostarted client then exits before the IM engine or
  // HTTP manager is started.
  if (b_auto_start && !GlobalStorage::Instance().GetBoolItem(kAutoStartSetting, false)) {
    LOG(WARNING) << "b_auto_start no need";
    g_exit_function(0);
    return false;  // only an exit function of a test comes back
  }

  // The order matters: InitI18N needs the locale InitGlobalDB set, while InitHttpManager and
  // InitCrypto read the server information loaded here. A new step goes after whatever it reads
  // from AppContext.
  const struct {
    bool (Application::*run)();
    const char* name;
  } kSteps[] = {
      {&Application::InitI18N, "InitI18N"},
      {&Application::InitWebContent, "InitWebContent"},
      {&Application::InitServerInformation, "InitServerInformation"},
      {&Application::InitZVGard, "InitZVGard"},
      {&Application::InitIMSDK, "InitIMSDK"},
      {&Application::InitHttpManager, "InitHttpManager"},
      {&Application::InitCrypto, "InitCrypto"},
  };
  for (const auto& step : kSteps) {
    if (!Report((this->*step.run)(), step.name))
      return false;
  }
  LOG(INFO) << "Application::InitInstance() Success";
  return true;
}

// Stops the two in the reverse of their start order, HTTP manager before IM service.
void Application::ExitInstance() {
  HttpManager::Instance().Finalize();
  IMService::Instance().UnInitialize();
}

void Application::InitUserAgent() {
  AppContext::Instance().set_cef_user_agent(ComposeUserAgent());
}

bool Application::InitAppPaths() {
  AppContext& context = AppContext::Instance();
  base::FilePath path;
  if (!base::PathService::Get(base::DIR_EXE, &path)) {
    LOG(ERROR) << "Get(base::DIR_EXE, &path) failed.";
    return false;
  }
  context.set_app_exe_path(path);

  if (!base::PathService::Get(base::DIR_MODULE, &path)) {
    LOG(ERROR) << "Get(base::DIR_MODULE, &path) failed.";
    return false;
  }
  context.set_app_module_path(path);
  // Must be set before InitServerInformation below, which looks for general.ini in the resources
  // directory.
  context.set_app_resources_path(path.Append(kResourcesDirName));
  context.set_app_web_content_path(path.Append(kWebContentDirName));

  // The user data directory is named after the package name of general.ini.
  if (!InitServerInformation()) {
    LOG(ERROR) << "InitServerInformation() failed.";
    return false;
  }

  base::FilePath user_data_dir;
  if (!GetDefaultUserDataDirectory(&user_data_dir)) {
    LOG(ERROR) << "GetDefaultUserDataDirectory() failed.";
    return false;
  }
  if (!context.InitUserDataPaths(user_data_dir))
    return false;
  // What an earlier run left there was never sent: a sent picture went as an image, of which the engine keeps
  // its own copy. One client runs on a data folder at a time.
  std::error_code error;
  // Paths are collected first and removed afterwards, because whether a directory_iterator notices
  // entries deleted during the walk is unspecified. If the folder does not exist, the error_code
  // overload yields an empty range and nothing is removed.
  std::vector<std::filesystem::path> left;
  for (const auto& entry :
       std::filesystem::directory_iterator(context.tmp_files_dir().Append(kPastedPicturesDirName).value(), error)) {
    if (entry.is_regular_file(error))
      left.push_back(entry.path());
  }
  // A picture that can't be removed costs a warning, not the start-up.
  for (const std::filesystem::path& picture : left) {
    if (!std::filesystem::remove(picture, error))
      LOG(WARNING) << "a picture pasted in an earlier run stays, " << error.message();
  }
  return true;
}

bool Application::InitLogging() {
  base::Time::Exploded now;
  base::Time::Now().LocalExplode(&now);
  const std::string file_name = base::StringPrintf(kLogFileNameFormat, now.year, now.month, now.day_of_month);
  // Named rather than temporary: settings.log_file keeps only a pointer into this path's string,
  // which must stay alive until logging::InitLogging has returned.
  const base::FilePath log_file = AppContext::Instance().log_app_path().Append(file_name);

  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_ALL;
  settings.log_file = log_file.value().c_str();
  settings.lock_log = logging::LOCK_LOG_FILE;
  settings.delete_old = logging::APPEND_TO_OLD_LOG_FILE;
  // The other destinations still take every line, so start-up goes on without the file.
  if (!logging::InitLogging(settings))
    LOG(WARNING) << "InitLogging: cannot open " << log_file.value();
  // Each line carries process id, thread id and timestamp, but no tick count.
  logging::SetLogItems(true, true, true, false);
  return true;
}

bool Application::InitGlobalDB() {
  AppContext& context = AppContext::Instance();
  const base::FilePath& data_path = context.app_data_path();
  LOG(INFO) << "InitGlobalDB() " << data_path.value();
  // The file sits directly in "userdata", outside the per-user directories, so it can be opened
  // before anyone signs in. InitAppPaths must already have created that directory.
  if (!GlobalStorage::Instance().Init(data_path.Append(kGlobalStorageFileName))) {
    LOG(ERROR) << "InitGlobalDB() failed" << data_path.value();
    return false;
  }
  context.set_locale(kLocale);
  // Fills the device-id cache before anyone else asks for it.
  CDeviceInfor::GetDeviceHardID();
  return true;
}

bool Application::InitI18N() {
  AppContext& context = AppContext::Instance();
  const base::FilePath i18n_path = context.app_resources_path().Append(kI18NDirName);
  const bool loaded = I18NManager::Instance().Initialize(i18n_path, context.locale());
  if (!loaded)
    LOG(ERROR) << "I18NManager::Instance().Initialize() failed" << i18n_path.value();
  return loaded;
}

bool Application::InitWebContent() {
  // Initialize receives the module directory itself, not the "web_content" path below it.
  const base::FilePath& module_path = AppContext::Instance().app_module_path();
  const bool loaded = WebContentManager::Instance().Initialize(module_path);
  if (!loaded)
    LOG(ERROR) << "WebContentManager::Instance().Initialize() failed." << module_path.value();
  return loaded;
}

bool Application::InitServerInformation() {
  AppContext& context = AppContext::Instance();
  const std::string config_file = context.app_resources_path().Append(kGeneralIniFileName).value();
  GeneralConfig& config = GeneralConfig::Instance();
  // The environment type is stored first because InitByConfigFile takes it as an argument to load
  // the server entries.
  context.set_env_type(config.GetConfigEnvType(config_file));
  context.set_build_type_debug(config.GetConfigBuildType(config_file));
  const bool loaded = context.server_information().InitByConfigFile(config_file, context.env_type());
  if (!loaded) {
    LOG(ERROR) << "InitByConfigFile() failed." << config_file
               << ", env_type : " << static_cast<int>(context.env_type());
  }
  return loaded;
}

bool Application::InitZVGard() {
  // The device-management SDK is started by the login service.
  return true;
}

bool Application::InitIMSDK() {
  if (!IMService::Instance().Initialize()) {
    LOG(ERROR) << "InitIMSDK() failed.";
    return false;
  }
  return true;
}

bool Application::InitHttpManager() {
  // Neither the HTTP manager nor usage tracking holds start-up up when it fails.
  const ServerInformation& server = AppContext::Instance().server_information();
  // A bundle named in the configuration replaces the system store; without one, a bundle the embedding
  // program set before start-up stays.
  if (!server.GetCaBundlePath().empty())
    HttpManager::Instance().SetCarertPemFilePath(server.GetCaBundlePath());
  HttpManager::Instance().Initialize();
  const std::string version = utility::PathHelper::GetCurrentVersion();
  YqInterface::Instance().init(server.GetYqHost(), server.GetYqAppkey(), version);
  return true;
}

// Reports success only when create_crypto returns 0. The parameter block holds raw pointers and
// lengths into the two local strings, so both must outlive the call and stay unmodified once their
// addresses are taken. An empty string is passed as a null pointer with length 0.
bool Application::InitCrypto() {
  std::string host = AppContext::Instance().server_information().GetZVCryptoServer();
  std::string dir = AppContext::Instance().app_data_path().AsUTF8Unsafe();
  service_param param;
  param.host.p_str = host.empty() ? nullptr : &host[0];
  param.host.p_len = host.size();
  param.dir.p_str = dir.empty() ? nullptr : &dir[0];
  param.dir.p_len = dir.size();
  return create_crypto(service_type_zv, &param) == 0;
}

}  // namespace biz
