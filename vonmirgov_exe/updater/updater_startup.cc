/*
 * Prepares the process-wide state the updater works with: paths, server configuration, logging and
 * texts. The steps hand results to one another through the AppContext singleton, so their order
 * matters. InitAppPaths() comes first; it sets the resources path, loads the configuration from
 * there through InitServerInformation(), and then creates the user's data and log directories.
 * InitLogging() and InitI18N() read the paths it stored. Failures are reported by a false result
 * and a log line.
 */
#include "vonmirgov_exe/updater/updater_startup.h"

#include <cstdlib>
#include <ctime>

#include <QByteArray>
#include <QString>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "biz/application/app_context.h"
#include "biz/application/general_config.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/pvnet/http_manager.h"

namespace client_updater {

namespace {

const char kGeneralIniFileName[] = "general.ini";
const char kI18NDirName[] = "i18n";

// Decoding replaces malformed bytes with U+FFFD, so the round trip changes them: a lone byte FF
// comes back as EF BF BD and the comparison fails.
bool IsUtf8(const char* text) {
  const QByteArray bytes(text);
  return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// A directory that already exists counts as success, so repeated starts pass.
bool EnsureDirectory(const base::FilePath& path) {
  if (base::DirectoryExists(path) || base::CreateDirectory(path))
    return true;
  LOG(ERROR) << "CreateDirectory() failed. path = " << path.value();
  return false;
}

}  // namespace

std::string LogFileName() {
  const time_t now = time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  char name[64];
  // tm_year counts from 1900 and tm_mon from 0: 5 March 2024 is held as 124, 2 and 5 and gives
  // "corvel_updater_2024_03_05.log".
  snprintf(name, sizeof(name), "corvel_updater_%4d_%02d_%02d.log", local.tm_year + 1900, local.tm_mon + 1,
           local.tm_mday);
  return name;
}

bool InitAppPaths() {
  biz::AppContext& context = biz::AppContext::Instance();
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
  // `path` now holds the module directory, not the executable's, so the folders below are looked
  // for beside the module.
  context.set_app_resources_path(path.Append(biz::kResourcesDirName));
  context.set_app_web_content_path(path.Append(biz::kWebContentDirName));
  // A provisional value, which stays in place if a later step fails; on success the log directory
  // under the user's folder replaces it.
  context.set_app_log_path(path.Append(biz::kLogDirName));

  // Needs the resources path set above, and precedes the user directory, whose name comes from
  // GeneralConfig.
  if (!InitServerInformation()) {
    LOG(ERROR) << "InitServerInformation() failed.";
    return false;
  }
  base::FilePath user_data_dir;
  if (!GetDefaultUserDataDirectory(&user_data_dir))
    return false;
  context.set_app_data_path(user_data_dir.Append(biz::kUserDataDirName));
  if (!EnsureDirectory(context.app_data_path()))
    return false;
  context.set_app_log_path(user_data_dir.Append(biz::kLogDirName));
  return EnsureDirectory(context.log_app_path());
}

bool InitServerInformation() {
  biz::AppContext& context = biz::AppContext::Instance();
  const std::string file = context.app_resources_path().Append(kGeneralIniFileName).value();
  biz::GeneralConfig& config = biz::GeneralConfig::Instance();
  // The environment type has to be stored before InitByConfigFile(), which receives it as an
  // argument.
  context.set_env_type(config.GetConfigEnvType(file));
  context.set_build_type_debug(config.GetConfigBuildType(file));
  const bool loaded = context.server_information().InitByConfigFile(file, context.env_type());
  if (!loaded) {
    LOG(ERROR) << "InitByConfigFile() failed.";
    return false;
  }
  // The package is checked against the same authorities as every other request of the product.
  const std::string& ca_bundle = context.server_information().GetCaBundlePath();
  // With no bundle configured, HttpManager keeps the setting it has.
  if (!ca_bundle.empty())
    biz::HttpManager::Instance().SetCarertPemFilePath(ca_bundle);
  return true;
}

bool GetDefaultUserDataDirectory(base::FilePath* path) {
  // Only absolute directories count: an empty or relative one would put the data wherever the updater was
  // started.
  auto absolute = [](const char* dir) { return dir && dir[0] == '/'; };
  std::string base_dir;
  const char* own = getenv("VONMIRGOV_CONFIG_HOME");
  const char* xdg = getenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  // A value that fails either test falls through to the next variable instead of ending the
  // search. With XDG_CONFIG_HOME "conf" and HOME "/home/u", the base becomes "/home/u/.config".
  if (absolute(own) && IsUtf8(own)) {
    base_dir = own;
  } else if (absolute(xdg)) {
    base_dir = xdg;
  } else if (absolute(home)) {
    base_dir = base::FilePath(home).Append(".config").value();
  } else {
    LOG(ERROR) << "GetDefaultUserDataDirectory: no absolute configuration or home directory";
    return false;
  }
  *path = base::FilePath(base_dir).Append(biz::GeneralConfig::Instance().package_name());
  return true;
}

bool InitLogging(std::string log_dir) {
  const std::string name = LogFileName();
  // The fallback relies on InitAppPaths() having set the log path.
  if (log_dir.empty())
    log_dir = biz::AppContext::Instance().log_app_path().value();
  const std::string log_file = base::FilePath(log_dir).Append(name).value();
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_ALL;
  // The settings hold a bare pointer into `log_file`, so that string must live until InitLogging()
  // has returned.
  settings.log_file = log_file.c_str();
  settings.lock_log = logging::LOCK_LOG_FILE;
  // Runs on the same day share a file name, so appending keeps the lines of the earlier ones.
  settings.delete_old = logging::APPEND_TO_OLD_LOG_FILE;
  logging::InitLogging(settings);
  logging::SetLogItems(true, true, true, false);
  LOG(INFO) << "LogingFile " << log_file;
  return true;
}

// Reads the resources path and locale from the context, so it must follow InitAppPaths(); the
// caller decides whether missing texts end the start-up.
bool InitI18N() {
  biz::AppContext& context = biz::AppContext::Instance();
  const bool loaded =
      biz::I18NManager::Instance().Initialize(context.app_resources_path().Append(kI18NDirName), context.locale());
  if (!loaded)
    LOG(ERROR) << "I18NManager::Instance().Initialize() failed";
  return loaded;
}

}  // namespace client_updater
