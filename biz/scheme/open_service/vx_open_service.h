// The open-platform service: the native functions that embedded web applications reach through the platform
// family's invokeAPI, behind an authorisation gate (white domains, the configured need-config list, and the
// grants of an authConfig call). Handlers answer the page only through PrivateFireJsEvent.
//
// Files: the tables, the gate and the configuration in vx_open_service.cc; authConfig and the grants in
// open_service_auth_config.cc; the notifications in open_service_notification.cc; the settings and
// information in open_service_setting.cc; the window and page APIs in open_service_window.cc; file choice and
// local files in open_service_local_file.cc, over the downloads of open_file_service.h; the contact pickers in
// open_service_contact_picker.cc and the shares in open_service_share.cc, which both open the contact-picker
// dialog (open_service_picker.h); the gateway request, the authorisation code and usage tracking in
// open_service_request.cc, open_service_auth_code.cc and open_service_yq.cc; the answer helpers in
// open_service_answer.h.
//
// Threads: Initialize, UnInitialize, InvokeAPI and the handlers run on the UI thread. The tables are read and
// written under `lock_`: the configuration centre's change listener and the directory service's answers write
// them from other threads.
#ifndef BIZ_SCHEME_OPEN_SERVICE_VX_OPEN_SERVICE_H_
#define BIZ_SCHEME_OPEN_SERVICE_VX_OPEN_SERVICE_H_

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "biz/biz_others/error_result.h"
#include "biz/scheme/open_service/open_config_param.h"
#include "cefclient/browser/qt/cef_widget.h"
#include "include/cef_values.h"
#include "utility/singleton.h"

namespace biz {

using OpenSuccessFunc = std::function<void(CefRefPtr<CefDictionaryValue>)>;
using OpenFailureFunc = std::function<void(const ErrorResult&)>;
// One handler: (page host, parameters, success, failure). Page calls pass a null host and empty callbacks.
using VXOpenMethod = std::function<void(CefRefPtr<client_zell::CefWidget>, CefRefPtr<CefDictionaryValue>,
                                        OpenSuccessFunc, const OpenFailureFunc&)>;

// The configuration centre's keys of the service.
extern const char kJsapiAuthconfigWhitelistKey[];          // "jsapi_authconfig_whitelist"
extern const char kOpenplatformApplicationJsapiListKey[];  // "openplatform_application_jsapi_list"
extern const char kJsapiAuthRequiredKey[];                 // "jsapi_authRequired"

class VXOpenService : public utility::Singleton<VXOpenService> {
 public:
  // Builds the tables once and asks the configuration centre for the three settings; true, also when already
  // initialised.
  bool Initialize();
  // Empties the handler table only.
  void UnInitialize();

  // Stores `method` under `name` (replacing it); a non-empty `nativeName` becomes the name the gate tests.
  void AddMethod(const std::string& name, VXOpenMethod method, const std::string& nativeName);
  // The gate, then InvokeAPIDirect. A refusal reports code 7 "API not authed" to `failure` when it is set.
  void InvokeAPI(CefRefPtr<client_zell::CefWidget> pageHost, const std::string& name,
                 CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success, const OpenFailureFunc& failure);
  // Runs the handler of `name` under the lock; an unknown or unbound name reports -1 "API NOT EXIST".
  void InvokeAPIDirect(CefRefPtr<client_zell::CefWidget> pageHost, const std::string& name,
                       CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success, const OpenFailureFunc& failure);

  // Whether the host of `url` is a white domain or below one at a dot; the local-content host counts only
  // for the app scheme.
  bool IsUrlInWhiteDomain(const std::string& url);
  // True until the need-config list is loaded; then whether `name` is in it.
  bool needConfig(const std::string& name);
  bool IsAPINoNeedConfig(const std::string& name);

  // Grants are kept per page host (as the directory service validated it) and instance id, so that no other
  // host can use an instance's grants. A second grant for the same key widens the first.
  bool VerifyAPIAuthed(const std::string& host, const std::string& instanceId, const std::string& name);
  void AddAgentService(const std::string& host, const std::string& instanceId, const AgentService& record);

  // The loaders that Initialize runs.
  void InitWhiteDomainLocal();
  void InitNeedConfigList();
  void InitNeedAuthConfigFlag();
  void InitNoConfigAPILocal();

  // The handlers. Names without one yet are registered by name alone; each family's handlers live in
  // their own files.
  static void AuthConfig(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                         OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void DeviceNotificationToast(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                      OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void DeviceNotificationConfirm(CefRefPtr<client_zell::CefWidget> pageHost,
                                        CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                        const OpenFailureFunc& failure);
  static void DeviceNotificationPrompt(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                       OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void DeviceNotificationActionsheet(CefRefPtr<client_zell::CefWidget> pageHost,
                                            CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                            const OpenFailureFunc& failure);
  static void GetWaterMarkConfig(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                 OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void GetLanguageSetting(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                 OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void GetConfig(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                        OpenSuccessFunc success, const OpenFailureFunc& failure);
  // The gateway request (open_service_request.cc): always a success result carrying the reply's code as
  // "errorCode", unless the request itself fails.
  static void StartRequest(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                           OpenSuccessFunc success, const OpenFailureFunc& failure);
  // A one-time authorisation code (open_service_auth_code.cc); a failure answers code 9.
  static void RuntimePermissionRequestAuthCode(CefRefPtr<client_zell::CefWidget> pageHost,
                                               CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                               const OpenFailureFunc& failure);
  // A usage-tracking event (open_service_yq.cc); never answers.
  static void BizYq(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                    OpenSuccessFunc success, const OpenFailureFunc& failure);
  // The window and page APIs.
  static void BizNavigationSetTitle(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                    OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void BizNavigationQuit(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                OpenSuccessFunc success, const OpenFailureFunc& failure);
  // Does nothing and never answers.
  static void BizNavigationClose(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                 OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void BizUtilOpenModal(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                               OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void BizUtilOpenSlidePanel(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                    OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void BizUtilOpen(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                          OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void BizUtilOpenLink(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                              OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void BizUtilPreviewImage(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                  OpenSuccessFunc success, const OpenFailureFunc& failure);
  // The file choice and local file APIs.
  static void BizUtilChooseFile(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void BizUtilZvChooseImage(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                   OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void BizUtilOpenLocalFile(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                   OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void BizUtilIsLocalFileExist(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                      OpenSuccessFunc success, const OpenFailureFunc& failure);
  // The file download (open_service_download.cc) and upload (open_service_upload.cc).
  static void BizUtilDownloadFile(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                  OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void BizUtilZvUploadFile(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                  OpenSuccessFunc success, const OpenFailureFunc& failure);
  // The contact pickers (open_service_contact_picker.cc): each opens the contact-picker dialog with a web
  // picker page and answers with the picked people or departments.
  static void BizContactChoose(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                               OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void BizContactComplexPicker(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                      OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void BizContactDepartmentsPicker(CefRefPtr<client_zell::CefWidget> pageHost,
                                          CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                          const OpenFailureFunc& failure);
  static void BizContactExternalChoose(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                       OpenSuccessFunc success, const OpenFailureFunc& failure);
  // The shares (open_service_share.cc): a link card, a file or an image sent to the picked conversations.
  static void BizUtilShare(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                           OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void ShareFileToMessage(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                 OpenSuccessFunc success, const OpenFailureFunc& failure);
  static void ShareImageToMessage(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                  OpenSuccessFunc success, const OpenFailureFunc& failure);
  // Does nothing and never answers.
  static void BizZellCreate(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                            OpenSuccessFunc success, const OpenFailureFunc& failure);

  // Back to the state after construction, listeners of the configuration centre left alone.
  void ResetForTesting();

  static std::string live_app_instance_id_;

 private:
  friend class utility::Singleton<VXOpenService>;
  VXOpenService() = default;

  using AgentKey = std::pair<std::string, std::string>;  // (page host, instance id)

  // Asks the configuration centre for the application setting `key`; a code-0 answer goes to `apply`. Both
  // answers are logged under the loader's name.
  static void LoadSetting(const char* key, const char* loader, std::function<void(const std::string&)> apply);
  // The configuration centre's change listener for the three keys.
  void OnConfigurationChanged(const std::string& key, const std::string& value);
  // Under `lock_`.
  bool IsHostInWhiteDomainLocked(const std::string& scheme, const std::string& host) const;

  bool is_initialized = false;
  bool is_needConfigList_init = false;
  bool is_needAuthConfig = true;
  std::recursive_mutex lock_;
  std::map<std::string, VXOpenMethod> actions_;
  std::set<std::string> whiteDomainList_;
  std::set<std::string> trustedDomainList_;
  std::vector<std::string> needConfigList_;
  std::vector<std::string> noRPCVerifyMethodList_;
  std::vector<std::string> noConfigMethodList_;
  std::map<std::string, std::string> jsapiNativeToWeb_;
  std::map<AgentKey, AgentService> agentMap_;
};

// The host of `url` as every trust decision reads it (utility::UrlHostForTrust); empty when it names none.
std::string OpenServiceUrlHost(const std::string& url);

}  // namespace biz

#endif  // BIZ_SCHEME_OPEN_SERVICE_VX_OPEN_SERVICE_H_
