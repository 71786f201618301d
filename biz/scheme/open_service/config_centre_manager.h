// Client of the configuration centre: the application, tenant and user settings as key-value pairs, fetched
// once after sign-in, cached, updated by server pushes and handed to per-key change listeners.
//
// Threads: the caches are written only on the main thread (TID_UI), where every fetch result and every push
// is applied; cached lookups answer on the caller's thread and are meant to be made from the main thread.
#ifndef BIZ_SCHEME_OPEN_SERVICE_CONFIG_CENTRE_MANAGER_H_
#define BIZ_SCHEME_OPEN_SERVICE_CONFIG_CENTRE_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "biz/biz_others/error_result.h"
#include "rapidjson/document.h"
#include "utility/singleton.h"

namespace biz {

struct CenterConfig {
  std::string val;
  std::string md5;  // the server's digest of val
};
using CenterConfigMap = std::map<std::string, CenterConfig>;

class ConfigCentreManager : public utility::Singleton<ConfigCentreManager> {
 public:
  // Answer of a lookup; code 0 means success.
  using ConfigResultCallBack = std::function<void(int code, const std::string& value)>;
  using FailureFunc_t = std::function<void(const ErrorResult&)>;
  using ConfigResultNotifyCallBack = std::function<void(const std::string& key, const std::string& value)>;
  using ResultFunc_t = std::function<void(int code, const std::string& body)>;
  using ArgsPtr_t = std::shared_ptr<std::map<std::string, std::vector<std::string>>>;

  // Starts the first fetch of the three scopes; on the main thread after sign-in.
  void InitFirstGetConfiguration(const std::string& tenant_id);

  // From the cache when the scope is loaded and `force` is false (at once, on the caller's thread);
  // otherwise from the server, answered on the main thread. A transfer failure goes to `onFailure` on the
  // request's thread instead.
  void GetAppConfigurationByKey(const std::string& key, ConfigResultCallBack onResult, FailureFunc_t onFailure,
                                bool force);
  void GetTenantConfigurationByKey(const std::string& key, ConfigResultCallBack onResult, FailureFunc_t onFailure,
                                   bool force);
  void GetUserConfigurationByKey(const std::string& key, ConfigResultCallBack onResult, FailureFunc_t onFailure,
                                 bool force);

  // Pushed updates (the push's "data" object), on the main thread: applied only when its "indexId" is greater
  // than the scope's; every key whose md5 changed is stored and its listener called.
  void UpdateAppConfiguration(const rapidjson::Value& data);
  void UpdateTenantConfiguration(const rapidjson::Value& data);
  void UpdateUserConfiguration(const rapidjson::Value& data);

  // One listener per key; registering again replaces it.
  void RegisterNotifyConfigurationCB(const std::string& key, ConfigResultNotifyCallBack callback);
  void UnRegisterNotifyConfigurationCB(const std::string& key);
  void NotifyConfigurationByKey(const std::string& key, const std::string& value);

  // Reads the tenant key "old_crash_report"; unless it disables old crash reports, the newest dump is
  // reported and uploaded. Returns true.
  bool CheckOldCrashReportConfig();
  bool IsDisableOldCrashReport() const { return disable_old_crash_report_; }

  void scheduleGetConfiguration() {}
  void checkInitSuccess() {}
  void getNewAppConfiguration(const std::string&) {}
  void getNewTenantConfiguration(const std::string&) {}

  // The newest file under `dir` (searched recursively), by last modification; empty when there is none.
  static base::FilePath getLatestCreatedFile(const base::FilePath& dir);

  // Back to the state after construction: scopes not loaded, no listeners.
  void ResetForTesting();

  // Reply readers.
  static int64_t parseDataIndex(const std::string& body);
  // "content"."data" applied to `map`; the index id it carries, or 0.
  int64_t parseData(const std::string& body, CenterConfigMap& map, bool notify);
  int64_t parseDataSecond(const rapidjson::Value& data, CenterConfigMap& map, bool notify);

 private:
  friend class utility::Singleton<ConfigCentreManager>;
  ConfigCentreManager() = default;

  enum class Scope { kApp, kTenant, kUser };
  struct ScopeState {
    bool* loaded;
    int64_t* index_id;
    CenterConfigMap* map;
  };

  ScopeState StateOf(Scope scope);
  void firstGetConfiguration(const std::string& l);
  // Sends the scope's request as a token task.
  void FetchScope(Scope scope, ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure);
  void GetConfigurationByKey(Scope scope, const std::string& key, ConfigResultCallBack onResult,
                             FailureFunc_t onFailure, bool force);
  // Main-thread steps.
  void OnFirstFetched(Scope scope, const std::string& body);
  void OnLookupFetched(Scope scope, int code, const std::string& body, const std::string& key,
                       const ConfigResultCallBack& onResult);
  // The index gate: the reply is applied only when its index id is greater than the scope's.
  void parseScopeConfiguration(Scope scope, const std::string& body);
  void UpdateScope(Scope scope, const rapidjson::Value& data);
  void OnOldCrashReportConfig(int code, const std::string& value);

  bool b_app_init_ = false;
  bool b_tenant_init_ = false;
  bool b_user_init_ = false;
  std::string tenant_id_;
  int64_t app_index_id_ = 0;
  int64_t tenant_index_id_ = 0;
  int64_t user_index_id_ = 0;
  ArgsPtr_t args_;
  CenterConfigMap app_conf_map_;
  CenterConfigMap tenant_conf_map_;
  CenterConfigMap user_conf_map_;
  std::map<std::string, ConfigResultNotifyCallBack> nofity_cb_map_;
  // Read by crash reports on any thread.
  std::atomic<bool> disable_old_crash_report_{false};
};

}  // namespace biz

#endif  // BIZ_SCHEME_OPEN_SERVICE_CONFIG_CENTRE_MANAGER_H_
