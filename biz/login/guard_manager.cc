/*
 * Puts the device-management SDK behind a queue, so that its calls run on one worker thread and do
 * not hold up the caller. Public methods such as Activate and Logout push a work object, and
 * WorkLoop runs the works one at a time, handing them the manager. Start creates the worker and
 * queues the initialization; a successful activation then queues a policy request, and a completed
 * pull queues the reading of the watermark. The identifier and the watermark are shared between
 * threads and have a mutex each.
 */
#include "biz/login/guard_manager.h"

#include <utility>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/application/app_context.h"
#include "biz/login/kpw_auth_manager.h"
#include "rapidjson/document.h"
#include "utility/json_helper.h"
#include "utility/json_parse.h"

namespace biz {
namespace {

const char kClientPkgName[] = "VonmirGovPC";
const char kDefaultClientVersion[] = "1.0.0";
const char kDefaultClientBuildNum[] = "100";
const char kGuardDir[] = "../guard";

// The watermark shows the last four digits of the user id, or the id padded to four.
std::string AccountText(int64_t uid) {
  std::string text = std::to_string(uid);
  // 7 gives "0007", 1234 stays as it is and 123456 gives "3456".
  if (text.size() < 5)
    return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
  return text.substr(text.size() - 4);
}

}  // namespace

GuardManager::GuardManager() {
  InstallIntoTokenStore();
}

void GuardManager::InstallIntoTokenStore() {
  KPWAuthManager::Instance().SetGuard(
      [](int64_t uid) { GuardManager::Instance().Start(uid); },
      [](const std::string& token, const std::string& tenant_id, std::function<void()> finished) {
        GuardManager::Instance().Activate(token, tenant_id, std::move(finished));
      });
}

GuardManager::~GuardManager() {
  // The SDK instance may be freed only after the worker has ended, since a running work may still
  // be using it. Works left in the queue are not run.
  Shutdown();
  if (work_thread_ && work_thread_->joinable())
    work_thread_->join();
  guard_sdk_ptr_ = nullptr;
  ZVGuard::EmmSdk::freeInstance();
}

bool GuardManager::Start(int64_t uid) {
  ZVGuard::EmmSdk* sdk = ZVGuard::EmmSdk::shareInstance();
  guard_sdk_ptr_ = sdk;
  {
    std::lock_guard<std::mutex> lock(start_mutex_);
    // Start follows every sign-in; a second worker would replace a running thread, which ends the process.
    if (!work_thread_) {
      // These are set before the thread exists, so the worker sees them without a lock.
      client_pkg_name_ = kClientPkgName;
      if (client_version_.empty())
        client_version_ = kDefaultClientVersion;
      if (client_build_num_.empty())
        client_build_num_ = kDefaultClientBuildNum;
      work_thread_ = std::make_shared<std::thread>(&GuardManager::WorkLoop, this);
    }
  }
  // Without an SDK the worker still runs and takes up queued works; the SDK steps then do nothing.
  if (!sdk)
    return false;
  Init(uid);
  return true;
}

void GuardManager::Init(int64_t uid) {
  const ServerInformation& info = AppContext::Instance().server_information();
  PushWork(std::make_shared<GuardInitWork>(uid, info.GetVxGuardServer(), info.GetVxGuardPort()));
}

void GuardManager::Activate(const std::string& token, const std::string& tenant_id, std::function<void()> finish) {
  PushWork(std::make_shared<GuardActivateWork>(token, tenant_id, std::move(finish)));
}

void GuardManager::GetWatermarkConfig(WatermarkCallback callback) {
  const int64_t uid = KPWAuthManager::Instance().GetUid();
  const std::string user_name = base::WideToUTF8(KPWAuthManager::Instance().GetUserName());
  bool ready = false;
  WaterMarkConfig config;
  {
    std::lock_guard<std::mutex> lock(watermark_mutex_);
    // Until a policy supplies them, account and name come from the signed-in user.
    if (watermark_config_.account.empty())
      watermark_config_.account = AccountText(uid);
    if (watermark_config_.userName.empty())
      watermark_config_.userName = user_name;
    ready = watermark_ready_;
    config = watermark_config_;
  }
  // Called with a copy after the lock is released, so the callback may take its time or call back
  // into the manager.
  callback(ready, config);
}

// The active flag is read when the push is queued, not when it runs: a push queued before
// activation succeeds counts as inactive even if its turn comes afterwards.
void GuardManager::ProcessPushJson(const std::string& json, std::function<void()> finish) {
  LOG(INFO) << "ProcessPushJson " << json.size() << " bytes";
  // An inactive device drops the push, but its caller still hears that it is done.
  PushWork(std::make_shared<CProcessPushJsonWork>(json, is_active_.load(), std::move(finish)));
}

void GuardManager::ContainsSensitiveWords(const std::string& text, std::function<void(bool)> callback) {
  PushWork(std::make_shared<CContainsSensitiveWordsWork>(text, std::move(callback)));
}

void GuardManager::Logout(std::function<void()> finish) {
  PushWork(std::make_shared<GuardLogoutWork>(std::move(finish)));
}

// Returns a copy under the lock, since DoInit can replace the text on the worker thread; it is
// empty until then.
std::string GuardManager::GetKsid() const {
  std::lock_guard<std::mutex> lock(ksid_mutex_);
  return ksid_;
}

void GuardManager::Shutdown() {
  // The flag comes first: a worker woken before it is set could find it still false and go back to
  // waiting.
  shut_down_ = true;
  work_queue_.break_out();
}

void GuardManager::onActivateCompletion(int code, std::string msg) {
  LOG(INFO) << "onActivateCompletion code " << code << " msg " << msg;
  if (code != ZVGuard::kActivateSucceeded)
    return;
  is_active_ = true;
  // Asks the SDK for the current policies; queued, so that the SDK is only ever called from the worker.
  PushWork(std::make_shared<CProcessPushJsonWork>("", true, nullptr));
}

void GuardManager::onPullCompletion(int code, std::string msg) {
  LOG(INFO) << "onPullCompletion code " << code << " msg " << msg;
  // Unchanged policies are read as well, because the watermark held here starts out unset in a new
  // process and is filled only by parsing.
  if (code != ZVGuard::kPullUpdated && code != ZVGuard::kPullUnchanged)
    return;
  // The work runs on this manager's worker, which the destructor joins: `this` outlives it.
  PushWork(std::make_shared<CGetWatermarkConfigWork>([this](const std::string& text) {
    LOG(INFO) << "onWaterFinished: " << text.size() << " bytes";
    if (!text.empty())
      ParseWaterMarkConfig(text);
  }));
}

void GuardManager::onLogMessage(std::string msg) {}

void GuardManager::DoInit(int64_t uid, const std::string& server_id, int32_t port) {
  // DoActivate reads these two later without a lock, so both methods have to run on the worker,
  // and this one first.
  server_id_ = server_id;
  port_ = port;
  ZVGuard::EmmSdk* sdk = guard_sdk_ptr_;
  if (!sdk)
    return;
  const base::FilePath dir = AppContext::Instance().app_data_path().Append(kGuardDir);
  // Without the directory the SDK is not initialized and `ksid_` keeps its earlier value.
  if (!base::DirectoryExists(dir) && !base::CreateDirectory(dir)) {
    LOG(ERROR) << "CreateDirectory() failed. path = " << dir.value();
    return;
  }
  sdk->init(client_pkg_name_, client_version_, client_build_num_, this, dir.AsUTF8Unsafe());
  sdk->bindAccount(uid);
  // Fetched before the lock is taken, so that GetKsid does not have to wait for the SDK.
  const std::string ksid = sdk->getKsid();
  std::lock_guard<std::mutex> lock(ksid_mutex_);
  ksid_ = ksid;
}

void GuardManager::DoActivate(const std::string& token, const std::string& tenant_id) {
  ZVGuard::EmmSdk* sdk = guard_sdk_ptr_;
  if (!sdk)
    return;
  const std::string ksid = GetKsid();
  // The access token and the device identifier stay out of the log.
  LOG(INFO) << "server_id : " << server_id_ << "\nport_:" << port_ << "\ntoken:" << (token.empty() ? "" : "***")
            << "\nksid_:" << (ksid.empty() ? "" : "***") << "\ntenant_id:" << tenant_id;
  sdk->activate(server_id_, port_, token, ksid, tenant_id);
}

void GuardManager::DoProcessPushJson(const std::string& text) {
  if (ZVGuard::EmmSdk* sdk = guard_sdk_ptr_)
    sdk->processPushJson(text);
}

std::string GuardManager::DoGetWatermarkConfig() {
  ZVGuard::EmmSdk* sdk = guard_sdk_ptr_;
  // An empty text stands for no configuration, and onPullCompletion then keeps the current one.
  return sdk ? sdk->getWatermarkConfig() : std::string();
}

bool GuardManager::DoContainsSensitiveWords(const std::string& text) {
  ZVGuard::EmmSdk* sdk = guard_sdk_ptr_;
  return sdk ? sdk->containsSensitiveWords(std::string(text)) : false;
}

void GuardManager::DoLogout() {
  if (ZVGuard::EmmSdk* sdk = guard_sdk_ptr_)
    sdk->logout();
}

void GuardManager::ParseWaterMarkConfig(const std::string& text) {
  LOG(INFO) << "ParseWaterMarkConfig : " << text.size() << " bytes";
  utility::JsonHelper::Document doc;
  // A text that cannot be used leaves the earlier configuration and its ready flag untouched.
  if (utility::ParseJson(text, doc) != utility::JsonParseResult::kOk || !doc.IsObject() ||
      !doc.HasMember("watermark") || !doc["watermark"].IsObject())
    return;
  const utility::JsonHelper::Value& mark = doc["watermark"];

  std::lock_guard<std::mutex> lock(watermark_mutex_);
  // The arrays below are only appended to, so an earlier policy has to be cleared or its entries
  // would pile up. Before the first policy there is at most the account and name fallback from
  // GetWatermarkConfig, which is left in place for the policy to overwrite.
  if (watermark_ready_)
    watermark_config_.Clear();
  watermark_ready_ = true;
  WaterMarkConfig& config = watermark_config_;
  utility::JsonHelper::ParseInt(mark, "watermarkShowDensity", config.watermarkShowDensity);
  utility::JsonHelper::ParseString(mark, "fontDiaphaneity", config.fontDiaphaneity);
  utility::JsonHelper::ParseInt(mark, "fontSize", config.fontSize);
  utility::JsonHelper::ParseInt(mark, "fontStyle", config.fontStyle);
  utility::JsonHelper::ParseInt(mark, "fontColor", config.fontColor);
  utility::JsonHelper::ParseInt(mark, "watermarkStatus", config.watermarkStatus);
  utility::JsonHelper::ParseString(mark, "contentCustom", config.contentCustom);
  utility::JsonHelper::ParseString(mark, "account", config.account);
  utility::JsonHelper::ParseString(mark, "userName", config.userName);
  if (mark.HasMember("contentType") && mark["contentType"].IsArray()) {
    for (const auto& element : mark["contentType"].GetArray()) {
      // An element that is no integer in any accepted form names no content type.
      int value = 0;
      if (utility::JsonHelper::ParseIntValue(element, value))
        config.contentType.push_back(value);
    }
  }
  // Pages are added in the order of the array, even when an element has no name or value.
  if (mark.HasMember("targetPages") && mark["targetPages"].IsArray()) {
    for (const auto& element : mark["targetPages"].GetArray()) {
      TargetPageConfig page;
      utility::JsonHelper::ParseString(element, "name", page.name);
      utility::JsonHelper::ParseString(element, "value", page.value);
      config.targetPages.push_back(page);
    }
  }
}

void GuardManager::ResetForTesting() {
  // The worker and the queue are left alone, so works already queued can still run after the
  // reset.
  guard_sdk_ptr_ = nullptr;
  is_active_ = false;
  {
    std::lock_guard<std::mutex> lock(ksid_mutex_);
    ksid_.clear();
  }
  std::lock_guard<std::mutex> lock(watermark_mutex_);
  watermark_ready_ = false;
  watermark_config_ = WaterMarkConfig();
}

void GuardManager::PushWork(std::shared_ptr<GuardWork> work) {
  work_queue_.push(std::move(work));
}

void GuardManager::WorkLoop() {
  while (!shut_down_) {
    // Declared inside the loop so that the worker lets go of a finished work before it waits for
    // the next.
    std::shared_ptr<GuardWork> work;
    if (!work_queue_.pick(work))
      continue;
    work->DoWork(this);
  }
}

}  // namespace biz
