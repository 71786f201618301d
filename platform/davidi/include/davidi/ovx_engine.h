#ifndef DAVIDI_OVX_ENGINE_H_
#define DAVIDI_OVX_ENGINE_H_

// The IM engine: one per process, configured through its setting service, started once, and asked for one
// OVXManager per signed-in user. The manager hands out that user's services.

#include <functional>
#include <memory>
#include <string>

#include "davidi/ovx_listeners.h"
#include "davidi/ovx_services.h"
#include "davidi/ovx_types.h"

namespace ostrel {
namespace yorb {

class OVXManager {
 public:
  virtual ~OVXManager() = default;
  virtual OVXUserId GetUserId() = 0;
  virtual std::shared_ptr<OVXAuthService> GetAuthService() = 0;
  virtual std::shared_ptr<OVXConvService> GetConvService() = 0;
  virtual std::shared_ptr<OVXMultiConvService> GetMultiConvService() = 0;
  virtual std::shared_ptr<OVXGroupService> GetGroupService() = 0;
  virtual std::shared_ptr<OVXMsgService> GetMsgService() = 0;
  virtual std::shared_ptr<OVXSearchService> GetSearchService() = 0;
  virtual std::shared_ptr<OVXMediaService> GetMediaService() = 0;
  virtual std::shared_ptr<OVXRpcService> GetRpcService() = 0;
  virtual std::shared_ptr<OVXSyncService> GetSyncService() = 0;
  // Replaces the hook of this manager's message service; an empty pointer removes it.
  virtual void SetMsgServiceHook(const std::shared_ptr<OVXMsgServiceHook>& hook) = 0;
};

class OVXEngine {
 public:
  virtual ~OVXEngine() = default;
  virtual void SetListener(const std::shared_ptr<OVXEngineListener>& listener) = 0;
  virtual std::shared_ptr<OVXSettingService> GetSettingService() = 0;
  virtual void Start(const OVXSuccessCallback& on_success, const OVXFailureCallback& on_failure) = 0;
  // The manager of `uid`; asking again for the same user gives the same manager. Needs a started engine.
  virtual void CreateIMManager(const OVXUserId& uid, const OVXStringMap& settings,
                               const std::function<void(const std::shared_ptr<OVXManager>& manager)>& on_success,
                               const OVXFailureCallback& on_failure) = 0;
};

}  // namespace yorb
}  // namespace ostrel

extern "C" {

// Receives each line of the engine's log, newline included.
typedef void (*OVXLogHandler)(int level, const char* line);

// Levels of the engine's log lines; SetLogHandler's level is the lowest level passed on.
enum OVXLogLevel { OVX_LOG_DEBUG = 0, OVX_LOG_INFO = 1, OVX_LOG_WARNING = 2, OVX_LOG_ERROR = 3 };

// A new engine, owned by the caller (delete it, or hand it to a shared pointer); null on failure.
__attribute__((visibility("default"))) ostrel::yorb::OVXEngine* CreateOVXEngine(const char* build_id);

// Installs the process-wide log sink; a null handler removes it.
__attribute__((visibility("default"))) void SetLogHandler(int level, OVXLogHandler handler);

}  // extern "C"

#endif  // DAVIDI_OVX_ENGINE_H_
