/*
 * Reads general.ini into the process-wide configuration record and works out the user data
 * directory. Each reading method opens the file anew and leaves the record as it was when that
 * fails. The environment selects the section the server keys come from; LoadLocalConfig takes it
 * as an argument and does not store it, so only GetConfigEnvType changes the recorded one. The
 * data directory is named after the package name in the record, so a load has to come before it.
 */
#include "biz/application/general_config.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "utility/ini_file.h"

namespace biz {

namespace {

// Holds the keys that do not depend on the environment; the per-server keys are in svr0, svr1 or
// svr2.
const char kComSection[] = "com";

// Host defaults point at the daily-test deployment. Keys and secrets have no default here: they
// come from the shipped general.ini only.
const char kDefaultChannel[] = "600001";
const char kDefaultPackageName[] = "vonmirgov";
const char kPackagePrefix[] = "com.";
const char kDefaultOrvo[] = "orvo-daily.vonmirgov.example";
const char kDefaultGateway[] = "openapi-daily.vonmirgov.example";
const char kDefaultImgo[] = "improxy-daily.vonmirgov.example:8080";
const char kDefaultWebMeeting[] = "https://meeting.vonmirgov.example";
const char kDefaultHelpCenter[] = "";
const char kDefaultFileServer[] = "file-daily.vonmirgov.example";
const char kDefaultImDomain[] = "rzrcfbpvrv";
const char kDefaultYqHost[] = "https://127.0.0.1";
const char kDefaultZvGuardServer[] = "emm.vonmirgov.example";
const char kDefaultZvCryptoServer[] = "http://keysvr.vonmirgov.example";
const int kDefaultPort = 443;
const int kDefaultVkpPort = 5672;

// An environment number outside the enum falls to the default case and reads svr0, the production
// section.
const char* ServerSection(EnvType env_type) {
  switch (env_type) {
    case DAILY:
      return "svr1";
    case PRERELEASE:
      return "svr2";
    default:
      return "svr0";
  }
}

// On false nothing may be read from `ini`; the callers return at once.
bool OpenIni(const std::string& file_path, utility::IniFile* ini) {
  if (ini->OpenFile(file_path.c_str(), "r") != utility::INI_SUCCESS)
    return false;
  ini->CloseFile();  // everything is in memory now
  return true;
}

// HOME, else the password database's entry; false when neither knows a home.
bool HomeDirectory(std::string* home) {
  if (const char* variable = getenv("HOME")) {
    *home = variable;
    return true;
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system names no limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? size : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // A user without an entry gives return value 0 and a null `found`, so both have to be tested.
  // The strings of the entry live in `buffer`, which is why the directory is copied into *home
  // before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return false;
  // An entry without a directory gives the empty home.
  *home = found->pw_dir ? found->pw_dir : "";
  return true;
}

}  // namespace

EnvType GeneralConfig::GetConfigEnvType(const std::string& file_path) {
  utility::IniFile ini;
  if (!OpenIni(file_path, &ini))
    return env_type_;
  // A file without `env` counts as production. The enum has int32_t as its fixed underlying type,
  // so the cast is defined for numbers without an enumerator too.
  env_type_ = static_cast<EnvType>(ini.GetInt(kComSection, "env", DISTRIBUTION));
  return env_type_;
}

bool GeneralConfig::GetConfigBuildType(const std::string& file_path) {
  utility::IniFile ini;
  if (!OpenIni(file_path, &ini))
    return false;
  return ini.GetInt(kComSection, "dbg", 0) != 0;
}

bool GeneralConfig::LoadLocalConfig(const std::string& file_path, EnvType env_type) {
  const char* server = ServerSection(env_type);
  utility::IniFile ini;
  if (!OpenIni(file_path, &ini))
    return false;

  // The file has to spell this key "channe", as it is read here; under another spelling the
  // default channel applies.
  channel_ = ini.GetString(kComSection, "channe", kDefaultChannel);
  // A file without packageName gives "com." + "vonmirgov" = "com.vonmirgov". The same string names
  // the user data directory, so changing it moves the client to a different folder.
  package_name_ = kPackagePrefix + ini.GetString(kComSection, "packageName", kDefaultPackageName);

  orvo_ = ini.GetString(server, "orvo", kDefaultOrvo);
  gateway_ = ini.GetString(server, "gateway", kDefaultGateway);
  imgo_ = ini.GetString(server, "imgo", kDefaultImgo);
  webmeeting_ = ini.GetString(server, "webmeeting", kDefaultWebMeeting);
  helpcenter_ = ini.GetString(server, "helpcenter", kDefaultHelpCenter);
  filesvr_ = ini.GetString(server, "filesvr", kDefaultFileServer);
  // Shares its default host with filesvr; only the port differs, 5672 against 443.
  filesvrvkp_ = ini.GetString(server, "filesvrvkp", kDefaultFileServer);
  zvgardsvr_ = ini.GetString(server, "zvgardsvr", kDefaultZvGuardServer);
  zvcrypsvr_ = ini.GetString(server, "zvcrypsvr", kDefaultZvCryptoServer);

  cabundle_ = ini.GetString(kComSection, "cabundle", "");
  profile_key_ = ini.GetString(kComSection, "profilekey", "");
  mediahosts_ = ini.GetString(server, "mediahosts", "");

  dbg_flag_ = ini.GetInt(kComSection, "dbg", 0);
  // ServerInformation reads 0 here as "log in over plain http"; any other number, the default 443
  // included, means https.
  orvoprot_ = ini.GetInt(server, "orvoprot", kDefaultPort);
  zvgardport_ = ini.GetInt(server, "zvgardport", kDefaultPort);
  zvcrypport_ = ini.GetInt(server, "zvcrypport", kDefaultPort);
  fileport_ = ini.GetInt(server, "fileport", kDefaultPort);
  // The key in the file is "fileportvkp", although the field is called filesvrvkpport_.
  filesvrvkpport_ = ini.GetInt(server, "fileportvkp", kDefaultVkpPort);

  yq_host_ = ini.GetString(server, "yqsvr", kDefaultYqHost);
  yq_appkey_ = ini.GetString(server, "yqwp", nullptr);
  imdomain_ = ini.GetString(server, "imdomain", kDefaultImDomain);
  impasskey_ = ini.GetString(server, "impasskey", nullptr);
  gatewayak_ = ini.GetString(server, "gatewayak", nullptr);
  gatewaysk_ = ini.GetString(server, "gatewaysk", nullptr);

  // The values are references to the members, so the table makes no further copies of the secrets.
  // Only the key's name and the section go to the log, and a missing secret does not fail the
  // load.
  const struct {
    const char* key;
    const std::string& value;
  } secrets[] = {{"yqwp", yq_appkey_}, {"impasskey", impasskey_}, {"gatewayak", gatewayak_}, {"gatewaysk", gatewaysk_}};
  for (const auto& secret : secrets) {
    if (secret.value.empty())
      LOG(WARNING) << "LoadLocalConfig: no " << secret.key << " in section " << server;
  }
  return true;
}

// *result is written only when the function returns true.
bool GetDefaultUserDataDirectory(base::FilePath* result) {
  if (!result)
    return false;
  // Empty until a LoadLocalConfig has succeeded in this process.
  const std::string& package_name = GeneralConfig::Instance().package_name();
  std::string home;
  // Without any home the data would land wherever the process was started.
  if (!HomeDirectory(&home))
    return false;
  // A HOME set but empty keeps the package name alone, relative to the working directory.
  *result = home.empty() ? base::FilePath(package_name) : base::FilePath(home).Append(package_name);
  return true;
}

}  // namespace biz
