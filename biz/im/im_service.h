// The owner of the IM engine for the whole process: creates and configures it at start-up, starts it and
// creates the signed-in user's IM manager (with a fresh message hook) at each IM sign-in, and hands the
// manager's services to the rest of the client.
#ifndef BIZ_IM_IM_SERVICE_H_
#define BIZ_IM_IM_SERVICE_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "davidi/davidi.h"
#include "utility/singleton.h"

namespace biz {

class IMMessageHook;
class IMSyncService;
class OvxSDKAuthTokenCallback;

namespace im_testing {
ostrel::yorb::OVXEngine* CurrentEngine();
}  // namespace im_testing

// The engine's database notices; the client has nothing to do with them.
class IMEngineListener : public ostrel::yorb::OVXEngineListener {
 public:
  void OnDBUpgradeStart(const ostrel::yorb::OVXUserId& uid) override {}
  void OnDBUpgradeProgress(const ostrel::yorb::OVXUserId& uid, double progress) override {}
  void OnDBError(const ostrel::yorb::OVXUserId& uid, const ostrel::yorb::OVXError& error) override {}
};

class IMService : public utility::Singleton<IMService> {
 public:
  using StartedCallback = std::function<void()>;
  using EngineFailureCallback = std::function<void(const ostrel::yorb::OVXError&)>;

  IMService();
  ~IMService();

  // Main thread, at start-up: hands the file downloader to the message facade, then creates and configures
  // the engine. False only when the engine cannot be created.
  bool Initialize();
  // Main thread, at exit: removes the log sink and lets go of manager, token provider, listener and engine.
  void UnInitialize();

  // File-background thread, at each IM sign-in: starts the engine, then creates the manager of `uid`.
  // `onSuccess` runs on the engine's thread once the manager is stored; `onFail` gets the engine's error on
  // the engine's thread, or at once on the calling thread when there is no engine.
  void StartOVXEngine(const std::string& uid, const StartedCallback& onSuccess, const EngineFailureCallback& onFail);
  // Without an engine nothing happens.
  void CreateOVXManager(const std::string& uid, const StartedCallback& onSuccess, const EngineFailureCallback& onFail);
  // Stores `manager`; a non-empty one gets a new message hook. An empty one keeps the previous hook.
  void SetOVXManager(std::shared_ptr<ostrel::yorb::OVXManager> manager);
  std::shared_ptr<ostrel::yorb::OVXManager> GetOVXManager();

  // Empty, after an ERROR line, while there is no manager.
  std::shared_ptr<ostrel::yorb::OVXAuthService> GetOVXAuthService();
  std::shared_ptr<ostrel::yorb::OVXConvService> GetOVXConvService();
  std::shared_ptr<ostrel::yorb::OVXMultiConvService> GetMultiConvService();
  std::shared_ptr<ostrel::yorb::OVXGroupService> GetOVXGroupService();
  std::shared_ptr<ostrel::yorb::OVXMsgService> GetOVXMsgService();
  std::shared_ptr<ostrel::yorb::OVXSearchService> GetOVXSearchService();
  std::shared_ptr<ostrel::yorb::OVXMediaService> GetOVXMediaService();
  std::shared_ptr<ostrel::yorb::OVXSyncService> GetOVXSyncService();

  // The hook installed with the current manager, empty before the first. Shared, so that a sign-in that
  // replaces the hook cannot free it under a caller that is binding a handler.
  std::shared_ptr<IMMessageHook> GetMessageHook();

  // Whether the chat view is the active window; read and written from any thread.
  void SetChatViewActived(bool actived);
  bool IsChatViewActived();

 private:
  friend ostrel::yorb::OVXEngine* im_testing::CurrentEngine();

  std::shared_ptr<ostrel::yorb::OVXEngine> engine();
  void ApplySettings(ostrel::yorb::OVXSettingService& settings, const std::string& data_path);

  std::shared_ptr<ostrel::yorb::OVXEngine> ovx_engine_;
  std::shared_ptr<IMEngineListener> ovx_engine_listener_;
  std::shared_ptr<ostrel::yorb::OVXManager> ovx_manager_;
  std::shared_ptr<OvxSDKAuthTokenCallback> auth_token_callback_;
  // Guards the manager with its hook, the chat-view flag, and the engine pointer against exit.
  std::recursive_mutex lock_;
  std::shared_ptr<IMSyncService> sync_service_;
  std::shared_ptr<IMMessageHook> ovx_msg_hooker_;
  bool chat_view_is_actived_ = false;
};

}  // namespace biz

#endif  // BIZ_IM_IM_SERVICE_H_
