// The SDK object: calls from any thread; activation and pulls run on the SDK's own thread, which also makes
// every delegate callback.
#ifndef ZVGUARD_SRC_EMM_SDK_IMPL_H_
#define ZVGUARD_SRC_EMM_SDK_IMPL_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "ZVGuard/EmmSdk.h"
#include "server.h"

namespace ZVGuard {
namespace internal {

// Two locks split the state: jobs_mutex_ covers the queue and its flags, state_mutex_ the host's
// settings and the policies. No method holds both at once, which rules out a deadlock between
// them.
class EmmSdkImpl : public EmmSdk {
 public:
  EmmSdkImpl();
  ~EmmSdkImpl() override;

  void init(const std::string& pkg_name, const std::string& version, const std::string& build_num,
            EmmSdkDelegate* delegate, const std::string& work_dir) override;
  void bindAccount(int64_t uid) override;
  std::string getKsid() override;
  void activate(const std::string& server, int port, const std::string& token, const std::string& ksid,
                const std::string& tenant_id) override;
  void processPushJson(const std::string& json) override;
  std::string getWatermarkConfig() override;
  bool containsSensitiveWords(const std::string& text) override;
  void logout() override;

  // True once the queue is empty and no job runs. Called from a callback it could only time out,
  // as that job is itself still running.
  bool WaitIdle(std::chrono::milliseconds timeout);
  std::thread::id thread_id() const { return thread_.get_id(); }

 private:
  // Queues a job for Run, or drops it silently once the destructor has set stopping_.
  void Post(std::function<void()> job);
  void Run();

  // On the SDK thread.
  void RunActivation(const std::string& server, const std::string& token, const std::string& ksid);
  void RunPull();
  void Deliver(const std::function<void(EmmSdkDelegate*)>& callback);

  std::string LoadOrCreateKsid(const std::string& work_dir);
  void LoadPolicy();
  void SavePolicy(const Policy& policy);

  std::mutex jobs_mutex_;
  std::condition_variable jobs_changed_;
  std::deque<std::function<void()>> jobs_;
  bool job_running_ = false;
  bool stopping_ = false;

  std::mutex state_mutex_;
  EmmSdkDelegate* delegate_ = nullptr;
  std::string work_dir_;
  // True only when init has read or stored a usable device identifier; bindAccount and activation
  // depend on it.
  bool initialised_ = false;
  int64_t account_ = 0;
  bool bound_ = false;
  std::string ksid_;
  bool activated_ = false;
  // Starts at version 0, equal to a server without policies, so a pull then reports no change.
  Policy held_;

  std::thread thread_;  // last: started once everything above exists
};

}  // namespace internal
}  // namespace ZVGuard

#endif  // ZVGUARD_SRC_EMM_SDK_IMPL_H_
