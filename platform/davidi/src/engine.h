/*
 * Lets an application set a listener, start the engine and create a manager for a user, with
 * results given through success and failure callbacks. The mutable data sits in one State, and the
 * settings and the listener reach the managers through the EngineShared held there.
 */
#ifndef DAVIDI_SRC_ENGINE_H_
#define DAVIDI_SRC_ENGINE_H_

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "davidi/ovx_engine.h"
#include "engine_shared.h"
#include "services.h"
#include "task_runner.h"

namespace ostrel {
namespace yorb {
namespace impl {

class Engine : public OVXEngine {
 public:
  explicit Engine(const std::string& build_id);
  ~Engine() override;

  void SetListener(const std::shared_ptr<OVXEngineListener>& listener) override;
  std::shared_ptr<OVXSettingService> GetSettingService() override;
  void Start(const OVXSuccessCallback& on_success, const OVXFailureCallback& on_failure) override;
  void CreateIMManager(const OVXUserId& uid, const OVXStringMap& settings,
                       const std::function<void(const std::shared_ptr<OVXManager>& manager)>& on_success,
                       const OVXFailureCallback& on_failure) override;

  std::vector<std::string> SettingCalls();

 private:
  // Shared with the engine's tasks, which may outlive the engine object.
  struct State {
    std::mutex mutex;
    bool started = false;
    std::map<std::string, std::shared_ptr<Manager>> managers;
    std::shared_ptr<EngineShared> shared;
    std::shared_ptr<OVXSettingService> settings;
    std::unique_ptr<TaskRunner> runner;
  };

  void Invoke(const std::string& method, const OVXFailureCallback& fail, std::function<void()> work);

  // A task should capture a copy of this pointer rather than the engine itself, since the engine
  // may be gone by the time the task runs.
  std::shared_ptr<State> state_;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_ENGINE_H_
