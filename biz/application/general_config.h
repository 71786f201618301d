// The configuration file general.ini: the product's channel and package name, the debug flag, the
// server environment and, per environment, every server's address, port and key.
#ifndef BIZ_APPLICATION_GENERAL_CONFIG_H_
#define BIZ_APPLICATION_GENERAL_CONFIG_H_

#include <cstdint>
#include <string>

#include "utility/singleton.h"

namespace base {
class FilePath;
}

namespace biz {

enum EnvType : int32_t {
  DISTRIBUTION = 0,  // production
  DAILY = 1,         // daily test
  PRERELEASE = 2,
};

class ServerInformation;

class GeneralConfig : public utility::Singleton<GeneralConfig> {
 public:
  GeneralConfig() = default;

  // `env` of section com, stored and returned; the stored value when the file does not open.
  EnvType GetConfigEnvType(const std::string& file_path);
  // True when the file opens and `dbg` of section com is not 0. Stores nothing.
  bool GetConfigBuildType(const std::string& file_path);
  // Reads every key of section com and of the environment's server section; false, with the
  // record unchanged, when the file does not open.
  bool LoadLocalConfig(const std::string& file_path, EnvType env_type);

  const std::string& channel() const { return channel_; }
  EnvType env_type() const { return env_type_; }
  int32_t dbg_flag() const { return dbg_flag_; }
  const std::string& package_name() const { return package_name_; }
  int32_t zvgardport() const { return zvgardport_; }
  // The servers the network tester probes: empty hosts and ports -1 until a load.
  const std::string& orvo() const { return orvo_; }
  const std::string& gateway() const { return gateway_; }
  // Section com: the 16-character AES key under which the directory enciphers profile numbers.
  const std::string& profile_key() const { return profile_key_; }
  const std::string& filesvr() const { return filesvr_; }
  int32_t fileport() const { return fileport_; }
  const std::string& filesvrvkp() const { return filesvrvkp_; }
  int32_t filesvrvkpport() const { return filesvrvkpport_; }

 private:
  friend class ServerInformation;

  std::string channel_;
  EnvType env_type_ = DISTRIBUTION;
  int32_t dbg_flag_ = 0;
  std::string package_name_;  // "com." followed by packageName
  std::string orvo_;
  int32_t orvoprot_ = -1;
  std::string gateway_;
  std::string imgo_;
  std::string webmeeting_;
  std::string helpcenter_;
  std::string filesvr_;
  int32_t fileport_ = -1;
  std::string filesvrvkp_;
  int32_t filesvrvkpport_ = -1;
  std::string imdomain_;
  std::string impasskey_;
  std::string gatewayak_;
  std::string gatewaysk_;
  std::string yq_host_;
  std::string yq_appkey_;
  std::string zvgardsvr_;
  int32_t zvgardport_ = -1;
  std::string zvcrypsvr_;
  int32_t zvcrypport_ = -1;
  std::string cabundle_;    // section com: a PEM file of trusted authorities; empty for the system store
  std::string mediahosts_;  // the server section: further hosts media may come from, comma-separated
  std::string profile_key_;
};

// The user data directory: the home directory followed by the package name of the last load.
bool GetDefaultUserDataDirectory(base::FilePath* result);

}  // namespace biz

#endif  // BIZ_APPLICATION_GENERAL_CONFIG_H_
