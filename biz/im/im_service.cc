/*
 * Runs the messaging engine for the client and gives access to the services of the signed-in
 * user's manager. Initialize creates and configures the engine, StartOVXEngine then starts it for
 * a user, and its success leads on to CreateOVXManager and SetOVXManager, after which the service
 * getters have something to return. The engine, the manager, the message hook and the chat view
 * flag are shared between threads under one recursive lock. Callers receive their own shared
 * pointers, so an object in use outlives its removal by UnInitialize.
 */
#include "biz/im/im_service.h"

#include <sys/utsname.h>

#include <vector>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/application/device_info.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/zzell_status_store.h"
#include "biz/im/im_file_downloader.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_hook.h"
#include "biz/im/im_sync_service.h"
#include "biz/im/im_testing.h"
#include "biz/im/imsdk_log_handler.h"
#include "biz/im/ovx_auth_token_callback.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

using ostrel::yorb::OVXError;
using ostrel::yorb::OVXManager;

namespace {

// The engine build this client was made against; the engine's business what it means.
const char kOVXEngineBuildId[] = "8e61a0c";

// The manager's service, outside the lock; empty with `failure` logged while there is no manager.
template <typename Service>
std::shared_ptr<Service> ServiceOf(const std::shared_ptr<OVXManager>& manager,
                                   std::shared_ptr<Service> (OVXManager::*getter)(), const char* failure) {
  // `Service` is deduced from the getter, so &OVXManager::GetConvService yields a conversation
  // service pointer. The callers pass the temporary returned by GetOVXManager, which lives until
  // the call ends and so keeps the manager alive throughout, even if another thread drops the
  // stored one.
  if (manager)
    return ((*manager).*getter)();
  LOG(ERROR) << failure;
  return nullptr;
}

std::string KernelVersion() {
  struct utsname name;
  if (uname(&name) != 0)
    return std::string();
  // On Linux this field is the kernel's build text, such as one starting with "#1 SMP", and not
  // the release number, which uname puts in `release`. ApplySettings sends it as the device name;
  // it is empty when uname fails.
  return name.version;
}

}  // namespace

IMService::IMService() = default;
IMService::~IMService() = default;

// Returns false only when no engine could be created. StartOVXEngine depends on the engine stored
// here.
bool IMService::Initialize() {
  SetLogHandler(0, ImsdkLogHandler);
  // Must exist before ApplySettings runs, which asks it for the sync protocols without a null
  // check.
  sync_service_ = std::make_shared<IMSyncService>();
  // The message facade saves media through the file downloader from the first sign-in on.
  IMFileDownloader::InstallMessageDownloads();
  // A sent urgent notice's new figures reach the chat views through its message.
  ZZellStatusStore::Instance().SetReadStatusChangeNotifier([](const ZellReadStatus& drs) {
    // The status identifies its message by `cid` and `mid`, so the message has to be looked up
    // before the views can be told. `drs` is captured by value because the notifier's reference
    // may no longer be valid when the lookup answers.
    IMMessage::Instance().GetMessageById(
        drs.cid, drs.mid,
        [drs](const ostrel::yorb::OVXMessage& message) {
          // The message handed in is const, so the figures go into a copy. With 3 unread and 7
          // read, the copy carries an unread count of 3 and a receiver count of 10.
          ostrel::yorb::OVXMessage counted = message;
          counted.unread_count = drs.unreadCount;
          counted.receiver_count = drs.unreadCount + drs.readCount;
          IMMessage::Instance().OnMessageUnreadCountChanged(counted);
        },
        [](const ErrorResult& error) { LOG(ERROR) << "GetMessageById Failed: " << error.reasonA(); });
  });

  std::shared_ptr<ostrel::yorb::OVXEngine> engine(CreateOVXEngine(kOVXEngineBuildId));
  if (!engine) {
    LOG(ERROR) << "[BIZ_IM]"
               << "create ovx engine fail.";
    return false;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    ovx_engine_ = engine;
  }
  // Kept in a member as well, so this object holds its own reference to the listener until
  // UnInitialize drops it.
  ovx_engine_listener_ = std::make_shared<IMEngineListener>();
  engine->SetListener(ovx_engine_listener_);

  const std::string data_path = AppContext::Instance().app_data_path().AsUTF8Unsafe();
  std::shared_ptr<ostrel::yorb::OVXSettingService> settings = engine->GetSettingService();
  // Without a setting service the settings step is skipped, and Initialize still reports success.
  if (!settings)
    return true;
  ApplySettings(*settings, data_path);
  return true;
}

// Called from Initialize, so the settings are in place before StartOVXEngine can start the engine
// on the usual path. The app and server values are read once here; a later change in AppContext
// does not reach the engine through this code.
void IMService::ApplySettings(ostrel::yorb::OVXSettingService& settings, const std::string& data_path) {
  AppContext& context = AppContext::Instance();
  const ServerInformation& server = context.server_information();
  settings.SetAppKey(server.GetImPassKey());
  settings.SetAppName(context.im_pass_app_name());
  settings.SetAppVersion("1.0.0.1");
  settings.SetAppLocale(context.locale());
  settings.SetOSName("linux");
  settings.SetOSVersion(CDeviceInfor::GetDeviceModel());
  settings.SetDeviceLocale(context.locale());
  settings.SetDeviceId(CDeviceInfor::GetDeviceHardID());
  settings.SetDeviceName(KernelVersion());
  // The server knows desktop clients by this type.
  settings.SetDeviceType("windows");
  settings.SetTimeZone("Asia/Shanghai");
  settings.SetLonglinkServerAddress(server.GetImSdkServerAddress());
  settings.SetFileUploadConnectionType(ostrel::yorb::CONNECTION_TYPE_VONMIR_FILE);
  settings.SetFileUploadServerAddress(server.GetFileUploadVkpUrl());
  settings.SetMultiConvSupport(true);
  // The CDN and the authenticated media host are both given the same address.
  settings.SetMediaHost({ostrel::yorb::OVXMediaHost{ostrel::yorb::MEDIA_HOST_TYPE_CDN, server.GetMediaHostVkp()},
                         ostrel::yorb::OVXMediaHost{ostrel::yorb::MEDIA_HOST_TYPE_AUTH, server.GetMediaHostVkp()}});
  settings.SetDataPath(data_path);
  auth_token_callback_ = std::make_shared<OvxSDKAuthTokenCallback>();
  // The member has the concrete type, so it is converted to the base pointer that the setting
  // takes. Both pointers share ownership, and UnInitialize gives up only the member's share.
  settings.SetAuthTokenCallback(std::shared_ptr<ostrel::yorb::OVXAuthTokenCallback>(auth_token_callback_));
  std::vector<ostrel::yorb::OVXSyncProtocolInfo> protocols;
  sync_service_->GetSyncProtocolInfos(protocols);
  settings.SetSyncProtocolSetting(protocols);
}

void IMService::UnInitialize() {
  SetLogHandler(0, nullptr);
  // The pointers are swapped into locals under the lock, so from then on the getters find nothing,
  // while the releases happen after the lock is gone. Destroying a manager or engine could take
  // long or wait on other threads, and neither should happen while those threads are blocked on
  // `lock_`.
  std::shared_ptr<OVXManager> manager;
  std::shared_ptr<ostrel::yorb::OVXEngine> engine;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    manager.swap(ovx_manager_);
    engine.swap(ovx_engine_);
  }
  // The manager is released before the engine that created it, with the callback and listener in
  // between. Each reset drops only this object's reference; a caller still holding a copy keeps
  // that object alive.
  manager.reset();
  auth_token_callback_.reset();
  ovx_engine_listener_.reset();
  engine.reset();
}

// Returns a copy made under the lock, so the caller can use the engine without holding the lock.
std::shared_ptr<ostrel::yorb::OVXEngine> IMService::engine() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return ovx_engine_;
}

void IMService::StartOVXEngine(const std::string& uid, const StartedCallback& onSuccess,
                               const EngineFailureCallback& onFail) {
  std::shared_ptr<ostrel::yorb::OVXEngine> engine = this->engine();
  if (!engine) {
    // Both callbacks are optional. Without an engine the failure callback gets a
    // default-constructed error and runs before this method returns.
    if (onFail)
      onFail(OVXError());
    return;
  }
  // A successful start is not yet success for the caller: `onSuccess` travels on to
  // CreateOVXManager and runs only once a manager has been stored.
  engine->Start(
      [uid, onSuccess, onFail] {
        LOG(INFO) << "[BIZ_IM]"
                  << "start ovx engine success.";
        // Manager creation is moved to CEF's background file thread instead of running inside the
        // engine's callback. The captures are copies because the arguments of StartOVXEngine may
        // be gone by then.
        CefPostTask(TID_FILE_BACKGROUND,
                    [uid, onSuccess, onFail] { IMService::Instance().CreateOVXManager(uid, onSuccess, onFail); });
      },
      [onFail](const OVXError& error) {
        LOG(ERROR) << "[BIZ_IM]"
                   << "start ovx engine fail:"
                   << " code:" << error.code << " reason:" << error.reason;
        if (onFail)
          onFail(error);
      });
}

void IMService::CreateOVXManager(const std::string& uid, const StartedCallback& onSuccess,
                                 const EngineFailureCallback& onFail) {
  // The user is identified by the uid together with the server's IM domain, not by the uid alone.
  ostrel::yorb::OVXUserId user_id{uid, AppContext::Instance().server_information().GetImDomain()};
  ostrel::yorb::OVXStringMap settings;
  // Fetched again instead of being passed along, because UnInitialize may have run between the
  // posting of this task and its execution.
  std::shared_ptr<ostrel::yorb::OVXEngine> engine = this->engine();
  if (!engine)
    return;
  engine->CreateIMManager(
      user_id, settings,
      [onSuccess](const std::shared_ptr<OVXManager>& manager) {
        LOG(INFO) << "[BIZ_IM]"
                  << "create im manager success.";
        // Stored before `onSuccess` runs, so that the callback can already use the service
        // getters.
        IMService::Instance().SetOVXManager(manager);
        if (onSuccess)
          onSuccess();
      },
      [onFail](const OVXError& error) {
        LOG(ERROR) << "[BIZ_IM]"
                   << "create im manager fail:"
                   << " code:" << error.code << " reason:" << error.reason;
        if (onFail)
          onFail(error);
      });
}

// A null manager just replaces the stored one. Any other gets a new hook, which GetMessageHook
// returns from then on. The hook is installed with the lock held; since the lock is recursive, a
// call back into this class on the same thread would not deadlock.
void IMService::SetOVXManager(std::shared_ptr<OVXManager> manager) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  ovx_manager_ = manager;
  if (!manager)
    return;
  ovx_msg_hooker_ = std::make_shared<IMMessageHook>();
  manager->SetMsgServiceHook(ovx_msg_hooker_);
}

std::shared_ptr<OVXManager> IMService::GetOVXManager() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return ovx_manager_;
}

// This getter and the ones like it below look the service up on each call and cache nothing, so
// after a new sign-in they follow the new manager. Callers must check for null, which is what they
// get before the first manager is stored and after UnInitialize.
std::shared_ptr<ostrel::yorb::OVXAuthService> IMService::GetOVXAuthService() {
  return ServiceOf(GetOVXManager(), &OVXManager::GetAuthService, "GetOVXManager failed.");
}

std::shared_ptr<ostrel::yorb::OVXConvService> IMService::GetOVXConvService() {
  return ServiceOf(GetOVXManager(), &OVXManager::GetConvService, "GetOVXConvService failed.");
}

std::shared_ptr<ostrel::yorb::OVXMultiConvService> IMService::GetMultiConvService() {
  return ServiceOf(GetOVXManager(), &OVXManager::GetMultiConvService, "GetMultiConvService failed.");
}

std::shared_ptr<ostrel::yorb::OVXGroupService> IMService::GetOVXGroupService() {
  return ServiceOf(GetOVXManager(), &OVXManager::GetGroupService, "GetOVXGroupService failed.");
}

std::shared_ptr<ostrel::yorb::OVXMsgService> IMService::GetOVXMsgService() {
  return ServiceOf(GetOVXManager(), &OVXManager::GetMsgService, "GetOVXMsgService failed.");
}

std::shared_ptr<ostrel::yorb::OVXSearchService> IMService::GetOVXSearchService() {
  return ServiceOf(GetOVXManager(), &OVXManager::GetSearchService, "GetOVXSearchService failed.");
}

std::shared_ptr<ostrel::yorb::OVXMediaService> IMService::GetOVXMediaService() {
  return ServiceOf(GetOVXManager(), &OVXManager::GetMediaService, "GetOVXMediaService failed.");
}

std::shared_ptr<ostrel::yorb::OVXSyncService> IMService::GetOVXSyncService() {
  return ServiceOf(GetOVXManager(), &OVXManager::GetSyncService, "GetOVXSyncService failed.");
}

// Null until SetOVXManager has received its first real manager.
std::shared_ptr<IMMessageHook> IMService::GetMessageHook() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return ovx_msg_hooker_;
}

// Takes the lock so that a change made on one thread is seen by IsChatViewActived on another.
void IMService::SetChatViewActived(bool actived) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  chat_view_is_actived_ = actived;
}

bool IMService::IsChatViewActived() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return chat_view_is_actived_;
}

namespace im_testing {

// The raw pointer carries no ownership: it is null without an engine, and otherwise valid only
// while the service or another holder keeps the engine alive.
ostrel::yorb::OVXEngine* CurrentEngine() {
  return IMService::Instance().engine().get();
}

}  // namespace im_testing

}  // namespace biz
