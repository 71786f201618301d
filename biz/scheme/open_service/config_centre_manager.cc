/*
 * Holds the configuration values of three scopes (app, tenant, user), each with a loaded flag, an
 * index id and a map from key to value and md5. Fetches run as token tasks, and their results are
 * posted to the UI thread, where the maps are changed without a lock. A lookup is answered from
 * the map once its scope is loaded, and by a fetch before that or when forced. Pushed data, and
 * fetched data for a loaded scope, is merged only if its index id is higher. A tenant key also
 * decides whether the newest crash dump is sent.
 */
#include "biz/scheme/open_service/config_centre_manager.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/scheme/open_service/conf_center_task.h"
#include "biz/yq/yq_interface.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/json_parse.h"

namespace biz {
namespace {

const char kOldCrashReportKey[] = "old_crash_report";

ConfigCentreManager::ArgsPtr_t MakeArgs(std::map<std::string, std::vector<std::string>> args) {
  return std::make_shared<std::map<std::string, std::vector<std::string>>>(std::move(args));
}

}  // namespace

// The tenant id must be stored before the fetches start, because they copy it into the tenant
// request's arguments.
void ConfigCentreManager::InitFirstGetConfiguration(const std::string& tenant_id) {
  tenant_id_ = tenant_id;
  firstGetConfiguration("1");
  scheduleGetConfiguration();
}

// The three scopes are fetched independently. One that fails or returns a non-zero code stays as
// it was, so if it is not yet loaded, the next lookup in it sends a request of its own.
void ConfigCentreManager::firstGetConfiguration(const std::string& l) {
  auto on_failure = [](const ErrorResult& error) {
    LOG(ERROR) << "firstGetConfiguration failed. " << error.debugString();
  };
  const struct {
    Scope scope;
    ArgsPtr_t args;
  } fetches[] = {
      {Scope::kApp, MakeArgs({{"ccIdx", {std::to_string(app_index_id_)}}, {"ccL", {l}}})},
      {Scope::kTenant,
       MakeArgs({{"tenantId", {tenant_id_}}, {"ccIdx", {std::to_string(tenant_index_id_)}}, {"ccL", {l}}})},
      {Scope::kUser, nullptr},
  };
  for (const auto& fetch : fetches) {
    const Scope scope = fetch.scope;
    FetchScope(
        scope, fetch.args,
        [scope](int code, const std::string& body) {
          if (code != 0)
            return;
          // The body is copied into the posted closure, since the reference is only good for the
          // length of this callback.
          CefPostTask(TID_UI, [scope, body] { ConfigCentreManager::Instance().OnFirstFetched(scope, body); });
        },
        on_failure);
  }
}

void ConfigCentreManager::FetchScope(Scope scope, ArgsPtr_t args, ResultFunc_t onResult, FailureFunc_t onFailure) {
  std::shared_ptr<CConfCenterTask> task;
  switch (scope) {
    case Scope::kApp:
      task = std::make_shared<CGetAppConfigTask>(std::move(args), std::move(onResult), std::move(onFailure));
      break;
    case Scope::kTenant:
      task = std::make_shared<CGetTenantConfigTask>(std::move(args), std::move(onResult), std::move(onFailure));
      break;
    case Scope::kUser:
      task = std::make_shared<CGetUserConfigTask>(std::move(args), std::move(onResult), std::move(onFailure));
      break;
  }
  CKPWTokenTaskMgr::Instance().AddTask(task);
}

// The pointers lead to the manager's own members, so writing through the returned struct changes
// the manager, although the struct itself is a copy.
ConfigCentreManager::ScopeState ConfigCentreManager::StateOf(Scope scope) {
  switch (scope) {
    case Scope::kApp:
      return {&b_app_init_, &app_index_id_, &app_conf_map_};
    case Scope::kTenant:
      return {&b_tenant_init_, &tenant_index_id_, &tenant_conf_map_};
    case Scope::kUser:
    default:
      return {&b_user_init_, &user_index_id_, &user_conf_map_};
  }
}

// The flag is set before parsing, so a listener that looks up a key of this scope during the merge
// is answered from the map instead of starting another fetch. It is set even if the body brings no
// values.
void ConfigCentreManager::OnFirstFetched(Scope scope, const std::string& body) {
  CEF_REQUIRE_UI_THREAD();
  *StateOf(scope).loaded = true;
  parseScopeConfiguration(scope, body);
}

void ConfigCentreManager::GetAppConfigurationByKey(const std::string& key, ConfigResultCallBack onResult,
                                                   FailureFunc_t onFailure, bool force) {
  GetConfigurationByKey(Scope::kApp, key, std::move(onResult), std::move(onFailure), force);
}

void ConfigCentreManager::GetTenantConfigurationByKey(const std::string& key, ConfigResultCallBack onResult,
                                                      FailureFunc_t onFailure, bool force) {
  GetConfigurationByKey(Scope::kTenant, key, std::move(onResult), std::move(onFailure), force);
}

void ConfigCentreManager::GetUserConfigurationByKey(const std::string& key, ConfigResultCallBack onResult,
                                                    FailureFunc_t onFailure, bool force) {
  LOG(INFO) << "ConfigCentreManager::GetUserConfigurationByKey] key:" << key;
  GetConfigurationByKey(Scope::kUser, key, std::move(onResult), std::move(onFailure), force);
}

// With a loaded scope and no force, onResult runs before this method returns, and an unknown key
// gives code 0 with an empty value. Otherwise it runs later on the UI thread. Callers must cope
// with both orders. onFailure goes straight to the task and is not posted to the UI thread here.
void ConfigCentreManager::GetConfigurationByKey(Scope scope, const std::string& key, ConfigResultCallBack onResult,
                                                FailureFunc_t onFailure, bool force) {
  ScopeState state = StateOf(scope);
  if (*state.loaded && !force) {
    auto it = state.map->find(key);
    if (onResult)
      onResult(0, it == state.map->end() ? std::string() : it->second.val);
    return;
  }
  if (scope == Scope::kUser)
    LOG(INFO) << "ConfigCentreManager::GetUserConfigurationByKey]  not init force from oss";
  // Lookups send index 0 rather than the stored index id that the first fetch sends. The user
  // scope needs no arguments, so its pointer stays null.
  ArgsPtr_t args;
  if (scope == Scope::kApp)
    args = MakeArgs({{"ccIdx", {"0"}}, {"ccL", {"0"}}});
  if (scope == Scope::kTenant)
    args = MakeArgs({{"tenantId", {tenant_id_}}, {"ccIdx", {"0"}}, {"ccL", {"0"}}});
  FetchScope(
      scope, args,
      [scope, key, onResult](int code, const std::string& body) {
        CefPostTask(TID_UI, [scope, code, body, key, onResult] {
          ConfigCentreManager::Instance().OnLookupFetched(scope, code, body, key, onResult);
        });
      },
      std::move(onFailure));
}

void ConfigCentreManager::OnLookupFetched(Scope scope, int code, const std::string& body, const std::string& key,
                                          const ConfigResultCallBack& onResult) {
  CEF_REQUIRE_UI_THREAD();
  // The loaded flag is read afresh, because another answer may have loaded the scope while this
  // request was under way. The value is then taken from the map, not from the body, so a body
  // skipped as old still yields the newer stored value.
  ScopeState state = StateOf(scope);
  std::string value;
  if (code == 0) {
    if (*state.loaded) {
      parseScopeConfiguration(scope, body);
    } else {
      // The first load of a scope tells no listener: nobody saw an earlier value.
      *state.loaded = true;
      *state.index_id = parseData(body, *state.map, false);
    }
    auto it = state.map->find(key);
    if (it != state.map->end())
      value = it->second.val;
  }
  if (onResult)
    onResult(code, value);
}

void ConfigCentreManager::parseScopeConfiguration(Scope scope, const std::string& body) {
  CEF_REQUIRE_UI_THREAD();
  ScopeState state = StateOf(scope);
  // With 7 stored, answers carrying 6 or 7 are skipped and 8 is merged. A body without a readable
  // index id counts as 0.
  if (*state.index_id >= parseDataIndex(body))
    return;
  *state.index_id = parseData(body, *state.map, true);
}

void ConfigCentreManager::UpdateAppConfiguration(const rapidjson::Value& data) {
  UpdateScope(Scope::kApp, data);
}

void ConfigCentreManager::UpdateTenantConfiguration(const rapidjson::Value& data) {
  UpdateScope(Scope::kTenant, data);
}

void ConfigCentreManager::UpdateUserConfiguration(const rapidjson::Value& data) {
  UpdateScope(Scope::kUser, data);
}

// Takes the data object itself, without the "content" wrapper of a fetched body. The loaded flag
// is left alone: a push into a scope not yet loaded fills its map, but lookups still fetch.
void ConfigCentreManager::UpdateScope(Scope scope, const rapidjson::Value& data) {
  CEF_REQUIRE_UI_THREAD();
  if (!data.IsObject() || !data.HasMember("indexId") || !data["indexId"].IsInt64())
    return;
  ScopeState state = StateOf(scope);
  if (data["indexId"].GetInt64() <= *state.index_id)
    return;
  *state.index_id = parseDataSecond(data, *state.map, true);
}

int64_t ConfigCentreManager::parseDataIndex(const std::string& body) {
  rapidjson::Document doc;
  // Each level is checked before it is indexed, because RapidJSON's operator[] requires an object
  // that has the member. The shape read is {"content":{"data":{"indexId":7}}}, and a gap at any
  // level gives 0.
  if (utility::ParseJson(body, doc) != utility::JsonParseResult::kOk || !doc.IsObject() || !doc.HasMember("content") ||
      !doc["content"].IsObject())
    return 0;
  const rapidjson::Value& content = doc["content"];
  if (!content.HasMember("data") || !content["data"].IsObject())
    return 0;
  const rapidjson::Value& data = content["data"];
  if (!data.HasMember("indexId") || !data["indexId"].IsInt64())
    return 0;
  return data["indexId"].GetInt64();
}

int64_t ConfigCentreManager::parseData(const std::string& body, CenterConfigMap& map, bool notify) {
  rapidjson::Document doc;
  if (utility::ParseJson(body, doc) != utility::JsonParseResult::kOk || !doc.IsObject() || !doc.HasMember("content") ||
      !doc["content"].IsObject() || !doc["content"].HasMember("data"))
    return 0;
  return parseDataSecond(doc["content"]["data"], map, notify);
}

// Adds and replaces entries but removes none: a key missing from the data keeps its old value.
// Namespaces are not part of the key, so the same key in two of them shares one entry, and the
// later item wins if its md5 differs. Returns the data's index id, or 0 without one.
int64_t ConfigCentreManager::parseDataSecond(const rapidjson::Value& data, CenterConfigMap& map, bool notify) {
  if (!data.IsObject())
    return 0;
  const int64_t index_id = data.HasMember("indexId") && data["indexId"].IsInt64() ? data["indexId"].GetInt64() : 0;
  if (!data.HasMember("namespaceList") || !data["namespaceList"].IsArray())
    return index_id;
  for (const auto& ns : data["namespaceList"].GetArray()) {
    if (!ns.IsObject() || !ns.HasMember("items") || !ns["items"].IsArray())
      continue;
    for (const auto& item : ns["items"].GetArray()) {
      // The md5 is what tells a change; an item without one cannot be compared and is skipped.
      if (!item.IsObject() || !item.HasMember("key") || !item["key"].IsString() || !item.HasMember("val") ||
          !item["val"].IsString() || !item.HasMember("md5") || !item["md5"].IsString())
        continue;
      // The explicit lengths keep any zero bytes inside the JSON strings.
      const std::string key(item["key"].GetString(), item["key"].GetStringLength());
      const std::string md5(item["md5"].GetString(), item["md5"].GetStringLength());
      auto it = map.find(key);
      // An unknown key compares as an empty md5. If the md5 is equal the item is skipped, even
      // when its value differs.
      if ((it == map.end() ? std::string() : it->second.md5) == md5)
        continue;
      const std::string val(item["val"].GetString(), item["val"].GetStringLength());
      // Stored before the listener is told, so a lookup from inside the listener sees the new
      // value. The scope's index id is still the old one then, as callers set it only after the
      // whole merge.
      map[key] = CenterConfig{val, md5};
      if (notify)
        NotifyConfigurationByKey(key, val);
    }
  }
  return index_id;
}

// One listener per key: registering again replaces the earlier one. A value already in the map is
// not reported at this point.
void ConfigCentreManager::RegisterNotifyConfigurationCB(const std::string& key, ConfigResultNotifyCallBack callback) {
  nofity_cb_map_[key] = std::move(callback);
}

void ConfigCentreManager::UnRegisterNotifyConfigurationCB(const std::string& key) {
  nofity_cb_map_.erase(key);
}

void ConfigCentreManager::NotifyConfigurationByKey(const std::string& key, const std::string& value) {
  auto it = nofity_cb_map_.find(key);
  if (it == nofity_cb_map_.end() || !it->second)
    return;
  // A copy: the listener may register or remove listeners.
  ConfigResultNotifyCallBack callback = it->second;
  callback(key, value);
}

// The result does not tell the outcome, which arrives through the callback: at once if the tenant
// scope is loaded, later if not. When the request fails, it is only logged and no dump is sent.
bool ConfigCentreManager::CheckOldCrashReportConfig() {
  LOG(INFO) << "Check Old crash report" << kOldCrashReportKey;
  GetTenantConfigurationByKey(
      kOldCrashReportKey,
      [](int code, const std::string& value) { ConfigCentreManager::Instance().OnOldCrashReportConfig(code, value); },
      [](const ErrorResult& error) { LOG(ERROR) << "Update:: GetTenantConfigurationByKey Failed " << error.code(); },
      false);
  return true;
}

void ConfigCentreManager::OnOldCrashReportConfig(int code, const std::string& value) {
  LOG(INFO) << "[base_update] GetTenantConfigurationByKey.code " << code << ", data:" << value;
  // Any non-empty value disables the report, even "0" or "false". A non-zero code keeps the
  // earlier setting, so the dump can still be sent in that case.
  if (code == 0) {
    disable_old_crash_report_ = !value.empty();
    YqInterface::Instance().set_old_crash_report_disabled(disable_old_crash_report_);
  }
  if (disable_old_crash_report_)
    return;
  const base::FilePath dump = getLatestCreatedFile(AppContext::Instance().app_dump_path());
  std::error_code error;
  if (dump.empty() || !std::filesystem::exists(dump.value(), error))
    return;
  YqInterface::Instance().commitCrashEvent("", dump.value(), true);
}

// Searches sub-folders too and goes by last write time. The result is empty if the folder is
// missing or holds no regular file.
base::FilePath ConfigCentreManager::getLatestCreatedFile(const base::FilePath& dir) {
  std::error_code error;
  if (dir.empty() || !std::filesystem::is_directory(dir.value(), error))
    return base::FilePath();
  std::filesystem::path latest;
  std::filesystem::file_time_type latest_time;
  // The walk ends early only when the folder cannot be opened or the step to the next entry fails.
  // An error left by the loop body is overwritten by increment, so a file whose time cannot be
  // read is merely passed over.
  for (auto it = std::filesystem::recursive_directory_iterator(dir.value(), error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error))
      continue;
    const auto time = it->last_write_time(error);
    if (error)
      continue;
    // Strictly newer wins, so of equal times the first one found stays.
    if (latest.empty() || time > latest_time) {
      // Path and time must change together, as the next comparison relies on both belonging to the
      // same file.
      latest = it->path();
      latest_time = time;
    }
  }
  // The file's own path: a dump in a sub-folder is named where it really lies.
  return latest.empty() ? base::FilePath() : base::FilePath(latest.string());
}

void ConfigCentreManager::ResetForTesting() {
  b_app_init_ = b_tenant_init_ = b_user_init_ = false;
  tenant_id_.clear();
  // Index ids go back to 0 along with the maps; a leftover higher id would make later data with a
  // lower one be skipped.
  app_index_id_ = tenant_index_id_ = user_index_id_ = 0;
  args_.reset();
  app_conf_map_.clear();
  tenant_conf_map_.clear();
  user_conf_map_.clear();
  nofity_cb_map_.clear();
  disable_old_crash_report_ = false;
  // YqInterface was given its own setting of this flag, so it has to be reset separately.
  YqInterface::Instance().set_old_crash_report_disabled(false);
}

}  // namespace biz
