/*
 * Implements the engine object and the C entry points that create it. Start and CreateIMManager go
 * through Invoke, which first asks Controls whether a test wants the call failed or held, then
 * posts the work to the engine's task runner, where the reply callbacks run. Tasks capture the
 * shared State rather than the Engine, so they do not depend on the Engine object itself. Settings
 * travel from SettingService into an EngineShared that is also handed to each ManagerCore. A
 * manager can be created only after Start's task has run, and there is one per user id.
 */
#include "engine.h"

#include "controls.h"
#include "log.h"
#include "manager_core.h"
#include "remote_link.h"
#include "reply.h"
#include "server.h"
#include "util.h"

namespace ostrel {
namespace yorb {
namespace impl {

namespace {

// A long-link address "tcp://host:port" names a server program; anything else keeps the server of this process.
std::shared_ptr<ServerLink> LinkFor(const EngineSettings& settings) {
  std::string address = settings.longlink_address;
  if (address.rfind("tcp://", 0) != 0)
    address = Controls::Get().DefaultServerAddress();
  // The server is a process-wide object that no link owns, so the deleter does nothing; the
  // default one would delete it when the last link goes.
  if (address.empty())
    return std::shared_ptr<ServerLink>(&Server::Get(), [](ServerLink*) {});
  return std::make_shared<RemoteLink>(address);
}

// Two hosts of types 1 and 2 named "a" and "b" become "1:a,2:b"; an empty list gives an empty
// string.
std::string Describe(const std::vector<OVXMediaHost>& hosts) {
  std::string text;
  for (const OVXMediaHost& host : hosts)
    text += (text.empty() ? "" : ",") + std::to_string(host.type) + ":" + host.host;
  return text;
}

// A reliable protocol with topic "t", biz type 3 and name "n" becomes "t/3/n/reliable", with
// commas between entries.
std::string Describe(const std::vector<OVXSyncProtocolInfo>& protocols) {
  std::string text;
  for (const OVXSyncProtocolInfo& p : protocols) {
    text += (text.empty() ? "" : ",") + p.topic + "/" + std::to_string(p.biz_type) + "/" + p.biz_name + "/" +
            (p.protocol_type == RELIABLE ? "reliable" : "unreliable");
  }
  return text;
}

// Records each setting as "Name=value"; keys and callbacks are recorded by name only.
class SettingService : public OVXSettingService {
 public:
  explicit SettingService(std::shared_ptr<EngineShared> shared) : shared_(std::move(shared)) {}

  void SetAppKey(const std::string& v) override {
    Set("SetAppKey", [v](EngineSettings& s) { s.app_key = v; });
  }
  void SetAppName(const std::string& v) override {
    Set("SetAppName=" + v, [v](EngineSettings& s) { s.app_name = v; });
  }
  void SetAppVersion(const std::string& v) override {
    Set("SetAppVersion=" + v, [v](EngineSettings& s) { s.app_version = v; });
  }
  void SetAppLocale(const std::string& v) override {
    Set("SetAppLocale=" + v, [v](EngineSettings& s) { s.app_locale = v; });
  }
  void SetOSName(const std::string& v) override {
    Set("SetOSName=" + v, [v](EngineSettings& s) { s.os_name = v; });
  }
  void SetOSVersion(const std::string& v) override {
    Set("SetOSVersion=" + v, [v](EngineSettings& s) { s.os_version = v; });
  }
  void SetDeviceLocale(const std::string& v) override {
    Set("SetDeviceLocale=" + v, [v](EngineSettings& s) { s.device_locale = v; });
  }
  void SetDeviceId(const std::string& v) override {
    Set("SetDeviceId=" + v, [v](EngineSettings& s) { s.device_id = v; });
  }
  void SetDeviceName(const std::string& v) override {
    Set("SetDeviceName=" + v, [v](EngineSettings& s) { s.device_name = v; });
  }
  void SetDeviceType(const std::string& v) override {
    Set("SetDeviceType=" + v, [v](EngineSettings& s) { s.device_type = v; });
  }
  void SetTimeZone(const std::string& v) override {
    Set("SetTimeZone=" + v, [v](EngineSettings& s) { s.time_zone = v; });
  }
  void SetLonglinkServerAddress(const std::string& v) override {
    Set("SetLonglinkServerAddress=" + v, [v](EngineSettings& s) { s.longlink_address = v; });
  }
  void SetLonglinkConnectionType(OVXConnectionType v) override {
    Set("SetLonglinkConnectionType=" + std::to_string(v), [v](EngineSettings& s) { s.longlink_type = v; });
  }
  void SetFileUploadConnectionType(OVXConnectionType v) override {
    Set("SetFileUploadConnectionType=" + std::to_string(v), [v](EngineSettings& s) { s.upload_type = v; });
  }
  void SetFileUploadServerAddress(const std::string& v) override {
    Set("SetFileUploadServerAddress=" + v, [v](EngineSettings& s) { s.upload_address = v; });
  }
  void SetMultiConvSupport(bool v) override {
    Set(std::string("SetMultiConvSupport=") + (v ? "true" : "false"), [v](EngineSettings& s) { s.multi_conv = v; });
  }
  void SetMediaHost(const std::vector<OVXMediaHost>& v) override {
    Set("SetMediaHost=" + Describe(v), [v](EngineSettings& s) { s.media_hosts = v; });
  }
  void SetDataPath(const std::string& v) override {
    Set("SetDataPath=" + v, [v](EngineSettings& s) { s.data_path = v; });
  }
  // The object and function forms fill separate fields and leave different records, so setting one
  // here does not clear the other.
  void SetAuthTokenCallback(const std::shared_ptr<OVXAuthTokenCallback>& v) override {
    Set("SetAuthTokenCallback", [v](EngineSettings& s) { s.token_callback = v; });
  }
  void SetAuthTokenCallback(const OVXAuthTokenFunction& v) override {
    Set("SetAuthTokenCallback(function)", [v](EngineSettings& s) { s.token_function = v; });
  }
  void SetSyncProtocolSetting(const std::vector<OVXSyncProtocolInfo>& v) override {
    Set("SetSyncProtocolSetting=" + Describe(v), [v](EngineSettings& s) { s.sync_protocols = v; });
  }
  void SetFirstLoginConvCount(int32_t v) override {
    Set("SetFirstLoginConvCount=" + std::to_string(v), [v](EngineSettings& s) { s.first_login_conv_count = v; });
  }
  void SetSamplingRateCallback(const std::function<void(double)>& v) override {
    Set("SetSamplingRateCallback", [v](EngineSettings& s) { s.sampling_rate_callback = v; });
  }

 private:
  // Takes the record and the change together, so that a setter cannot do one without the other.
  // The setters capture their value by copy, so the change does not depend on the caller's
  // argument staying alive.
  template <typename F>
  void Set(const std::string& record, F change) {
    shared_->Update(record, change);
  }

  std::shared_ptr<EngineShared> shared_;
};

}  // namespace

// The shared settings must exist before the SettingService, which takes its own pointer to them.
// That pointer keeps them alive for a caller who holds the service longer than the engine.
Engine::Engine(const std::string& build_id) : state_(std::make_shared<State>()) {
  state_->runner = std::make_unique<TaskRunner>("ovx-engine");
  state_->shared = std::make_shared<EngineShared>();
  state_->settings = std::make_shared<SettingService>(state_->shared);
  Log(OVX_LOG_INFO, "engine created, build " + build_id);
}

// Nothing of the engine runs once it is gone: its thread first (a queued CreateIMManager may still add a
// manager), then each manager's thread and server link.
Engine::~Engine() {
  state_->runner->Stop();
  std::map<std::string, std::shared_ptr<Manager>> managers;
  {
    // The map is emptied under the lock, but the managers are shut down after it is released, so a
    // slow shutdown does not keep the mutex taken.
    std::lock_guard<std::mutex> lock(state_->mutex);
    managers.swap(state_->managers);
  }
  // Callers may still hold shared pointers to these managers, so emptying the map would not end
  // them; each core has to be shut down explicitly.
  for (const auto& entry : managers)
    entry.second->core()->Shutdown();
}

void Engine::SetListener(const std::shared_ptr<OVXEngineListener>& listener) {
  state_->shared->set_listener(listener);
}

// Returns null while a test has set `setting_service_missing`. The flag is read on each call, so
// clearing it brings the same service back.
std::shared_ptr<OVXSettingService> Engine::GetSettingService() {
  if (Controls::Get().setting_service_missing)
    return nullptr;
  return state_->settings;
}

// Takes the matching rule on the caller's thread, at the moment of the call, and not when the task
// runs. `fail` is used only for a failure that a test asked for; errors found by `work` are
// reported by `work` itself.
void Engine::Invoke(const std::string& method, const OVXFailureCallback& fail, std::function<void()> work) {
  std::shared_ptr<State> state = state_;
  // Engine operations pass no user, so a rule set for a particular uid does not match them.
  Controls::Action action = Controls::Get().Take(method, std::string());
  if (action.kind == Controls::Action::kFail) {
    OVXError error = action.error;
    // Posted rather than called directly, so an injected failure arrives on the runner like other
    // replies and not inside the caller's own call. `work` is never run in this case.
    state->runner->PostTask([state, fail, error] {
      if (fail)
        fail(error);
    });
  } else if (action.kind == Controls::Action::kHold) {
    // Releasing the call posts `work` straight to the runner without asking Controls again, so a
    // rule added in the meantime does not catch it. The captured state keeps the runner object in
    // existence while the call is parked.
    Controls::Get().Park(method, [state, work] { state->runner->PostTask([state, work] { work(); }); });
  } else {
    state->runner->PostTask([state, work = std::move(work)] { work(); });
  }
}

// Starting again is not an error: the flag is set once more and success is reported.
void Engine::Start(const OVXSuccessCallback& on_success, const OVXFailureCallback& on_failure) {
  std::shared_ptr<State> state = state_;
  Reply<> reply(on_success, on_failure);
  Invoke("OVXEngine::Start", on_failure, [state, reply] {
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->started = true;
    }
    Log(OVX_LOG_INFO, "engine started");
    reply.Ok();
  });
}

// The checks are made when the task runs, not when the method is called, so a held Start leaves
// this failing with OVX_ERR_CODE_NOT_STARTED. That error also comes before the one for an empty
// user id.
void Engine::CreateIMManager(const OVXUserId& uid, const OVXStringMap& settings,
                             const std::function<void(const std::shared_ptr<OVXManager>&)>& on_success,
                             const OVXFailureCallback& on_failure) {
  std::shared_ptr<State> state = state_;
  Reply<const std::shared_ptr<OVXManager>&> reply(on_success, on_failure);
  Invoke("OVXEngine::CreateIMManager", on_failure, [state, uid, reply] {
    std::shared_ptr<Manager> manager;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (!state->started)
        return reply.Fail(ClientError(OVX_ERR_CODE_NOT_STARTED, "engine not started"));
      if (uid.uid.empty())
        return reply.Fail(ClientError(OVX_ERR_CODE_INVALID_PARAM, "empty user id"));
      // Looking up a new id inserts an empty slot, which is why the empty id is turned away first.
      // Two requests for user "42" give the same manager: the first fills the slot, the second
      // finds it filled and opens nothing.
      std::shared_ptr<Manager>& slot = state->managers[uid.uid];
      if (!slot) {
        // The link is chosen from the settings as they stand now. A long-link address set later
        // does not move an existing manager to another server.
        auto core = std::make_shared<ManagerCore>(state->shared, uid, LinkFor(state->shared->settings()));
        // Open is handed to the core before the manager is given to anyone, so it is requested
        // ahead of any call a caller can make through the manager.
        core->RunOnThread([](ManagerCore& c) { c.Open(); });
        slot = std::make_shared<Manager>(core);
        Log(OVX_LOG_INFO, "manager created for " + uid.uid);
      }
      // Copied out of the map so that the success callback can run after the mutex is released.
      manager = slot;
    }
    reply.Ok(manager);
  });
}

std::vector<std::string> Engine::SettingCalls() {
  return state_->shared->calls();
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

extern "C" {

ostrel::yorb::OVXEngine* CreateOVXEngine(const char* build_id) {
  using ostrel::yorb::impl::Controls;
  // A null or empty build id is refused, as is any creation while a test has set
  // `create_engine_fails`. The result is then null, so callers must check it.
  if (!build_id || !*build_id || Controls::Get().create_engine_fails) {
    ostrel::yorb::impl::Log(OVX_LOG_ERROR, "engine creation refused");
    return nullptr;
  }
  // The caller gets a raw pointer and owns the engine; no other reference to it is kept here.
  return new ostrel::yorb::impl::Engine(build_id);
}

// Needs no engine, so a handler can be installed before the first one is created and receive its
// creation messages.
void SetLogHandler(int level, OVXLogHandler handler) {
  ostrel::yorb::impl::SetLogSink(level, handler);
}

}  // extern "C"
