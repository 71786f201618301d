// The client's side of the device-management SDK: enrols the device and the signed-in account with the
// organisation's management server, hands it pushed commands and sensitive-word checks, and keeps the
// watermark settings it delivers for the screens. Every SDK call runs on the manager's own worker thread,
// one at a time, in the order asked.
#ifndef BIZ_LOGIN_GUARD_MANAGER_H_
#define BIZ_LOGIN_GUARD_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ZVGuard/EmmSdk.h"
#include "biz/login/guard_queue.h"
#include "biz/login/guard_work.h"
#include "biz/login/water_mark_config.h"
#include "utility/singleton.h"

namespace biz {

class GuardManager : public ZVGuard::EmmSdkDelegate, public utility::Singleton<GuardManager> {
 public:
  using WatermarkCallback = std::function<void(bool ready, const WaterMarkConfig& config)>;

  // After every sign-in, on the file-background thread: takes the SDK, starts the worker (once per process) and queues
  // the SDK's initialisation for the user. False when device management is not available; every later step
  // then completes without the SDK.
  bool Start(int64_t uid);
  // Queues the SDK's initialisation and the binding of `uid`.
  void Init(int64_t uid);
  // Queues the enrolment of the device; `finish` runs on the worker once `activate` was called.
  void Activate(const std::string& token, const std::string& tenant_id, std::function<void()> finish);
  // Calls back at once on the caller's thread; ready is false until the server's settings arrived.
  void GetWatermarkConfig(WatermarkCallback callback);
  // Hands a pushed command to the SDK when the device is active; `finish` runs on the worker either way.
  void ProcessPushJson(const std::string& json, std::function<void()> finish);
  void ContainsSensitiveWords(const std::string& text, std::function<void(bool)> callback);
  // `finish` may be empty.
  void Logout(std::function<void()> finish);
  std::string GetKsid() const;
  bool is_active() const { return is_active_; }
  // Stops the worker after the item it is running; queued items never run.
  void Shutdown();
  // Hands the manager's start and enrolment to the token store, which runs them after every sign-in. Done
  // when the manager is made.
  void InstallIntoTokenStore();

  // ZVGuard::EmmSdkDelegate, on the SDK's thread.
  void onActivateCompletion(int code, std::string msg) override;
  void onPullCompletion(int code, std::string msg) override;
  void onLogMessage(std::string msg) override;

  // The SDK steps of the work items; on the worker.
  void DoInit(int64_t uid, const std::string& server_id, int32_t port);
  void DoActivate(const std::string& token, const std::string& tenant_id);
  void DoProcessPushJson(const std::string& text);
  std::string DoGetWatermarkConfig();
  bool DoContainsSensitiveWords(const std::string& text);
  void DoLogout();
  // Replaces the settings with those of a text holding a "watermark" object; anything else is ignored.
  void ParseWaterMarkConfig(const std::string& text);

  // Forgets activation, device identifier, settings and SDK handle; the worker stays.
  void ResetForTesting();

 private:
  friend class utility::Singleton<GuardManager>;
  GuardManager();
  ~GuardManager() override;

  void PushWork(std::shared_ptr<GuardWork> work);
  void WorkLoop();

  GuardQueue<std::shared_ptr<GuardWork>> work_queue_;
  std::mutex start_mutex_;  // sign-ins may race: one worker whatever happens
  std::shared_ptr<std::thread> work_thread_;
  std::atomic<bool> shut_down_{false};
  std::atomic<ZVGuard::EmmSdk*> guard_sdk_ptr_{nullptr};
  mutable std::mutex ksid_mutex_;
  std::string ksid_;
  // Set once, before the worker starts.
  std::string client_pkg_name_;
  std::string client_version_;
  std::string client_build_num_;
  // Worker only.
  std::string server_id_;
  int32_t port_ = -1;
  std::atomic<bool> is_active_{false};
  // The worker writes the settings while screens read them.
  std::mutex watermark_mutex_;
  bool watermark_ready_ = false;
  WaterMarkConfig watermark_config_;
};

}  // namespace biz

#endif  // BIZ_LOGIN_GUARD_MANAGER_H_
