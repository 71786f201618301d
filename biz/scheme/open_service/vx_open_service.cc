/*
 * Dispatches a page's named call to its handler after deciding whether the page may make it.
 * Initialize fills the name table and the lists behind that decision, partly from constants and
 * partly from configuration that can change later. InvokeAPI weighs the page's origin, the
 * exemptions and the grants kept per host and instance, then goes on to InvokeAPIDirect, which
 * runs the handler without any such check. AddAgentService stores the grants that VerifyAPIAuthed
 * looks up. One recursive lock guards these shared tables and stays held while a handler runs, and
 * no name is found before Initialize has run.
 */
#include "biz/scheme/open_service/vx_open_service.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"
#include "biz/biz_others/web_constants.h"
#include "biz/scheme/open_service/config_centre_manager.h"
#include "biz/scheme/open_service/open_file_service.h"
#include "biz/scheme/open_service/open_service_answer.h"
#include "include/wrapper/cef_helpers.h"
#include "rapidjson/document.h"
#include "utility/json_parse.h"
#include "utility/string_helper.h"
#include "utility/url_host.h"
#include "vonmir_jsapi_handlers/browser/fs_handler.h"
#include "vonmir_jsapi_handlers/browser/platform_handler.h"

namespace biz {

// Each of these keys is used twice, for the first load and for the change listener, so both must
// go by the same constant.
const char kJsapiAuthconfigWhitelistKey[] = "jsapi_authconfig_whitelist";
const char kOpenplatformApplicationJsapiListKey[] = "openplatform_application_jsapi_list";
const char kJsapiAuthRequiredKey[] = "jsapi_authRequired";

std::string VXOpenService::live_app_instance_id_;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The product's own domains; kept for reference, nothing consults them.
const char* const kTrustedDomains[] = {"vonmirgov.example", "vonmirapp.example", "partner.vonmirapp.example",
                                       "partner-pre.vonmirapp.example"};

const char* const kNoRPCVerifyMethods[] = {
    "biz.util.openModal",     "biz.util.openSlidePanel",   "biz.util.downloadFile",
    "biz.util.openLocalFile", "biz.util.isLocalFileExist", "biz.navigation.setTitle",
    "biz.navigation.quit",    "biz.navigation.setLeft",    "biz.navigation.close"};

// 41 entries, three names twice.
const char* const kNoConfigMethods[] = {"config",
                                        "SYS_openAPIContainerInitEvent",
                                        "biz.oauth.authorize",
                                        "device.notification.alert",
                                        "device.notification.confirm",
                                        "device.notification.prompt",
                                        "device.notification.toast",
                                        "device.notification.actionSheet",
                                        "device.notification.modal",
                                        "device.connection.getNetworkType",
                                        "device.base.getUUID",
                                        "biz.navigation.setLeft",
                                        "biz.navigation.setRight",
                                        "biz.navigation.setTitle",
                                        "biz.navigation.back",
                                        "biz.util.previewImage",
                                        "biz.util.zvUploadFile",
                                        "biz.util.zvChooseImage",
                                        "biz.util.chooseFile",
                                        "runtime.permission.requestAuthCode",
                                        "biz.util.openLink",
                                        "biz.util.share",
                                        "biz.util.openModal",
                                        "biz.util.openSlidePanel",
                                        "biz.util.downloadFile",
                                        "biz.util.openLocalFile",
                                        "biz.util.isLocalFileExist",
                                        "biz.navigation.setTitle",
                                        "biz.navigation.quit",
                                        "_private.event",
                                        "biz.contact.choose",
                                        "biz.contact.departmentsPicker",
                                        "biz.contact.complexPicker",
                                        "biz.chat.pickConversation",
                                        "startRequest",
                                        "getWaterMarkConfig",
                                        "getConfig",
                                        "startLocalRequest",
                                        "authConfig",
                                        "biz.util.zvChooseImage",
                                        "startRequest"};

// True only says that the text is JSON. A bare number or "true" passes as well, so each caller
// still has to test for the type it needs.
bool ParseConfigValue(const std::string& value, rapidjson::Document& document) {
  return utility::ParseJson(value, document) == utility::JsonParseResult::kOk;
}

}  // namespace

// Grants are looked up by the host in this form, so they match only when they were stored under a
// host reduced in the same way.
std::string OpenServiceUrlHost(const std::string& url) {
  return utility::UrlHostForTrust(url);
}

// Must run on the UI thread and may be called again: a second call returns true and changes
// nothing. The methods come first, then the lists, then the listeners for later changes.
bool VXOpenService::Initialize() {
  CEF_REQUIRE_UI_THREAD();
  // Held throughout, so that the configuration centre's immediate answers run under it too.
  Lock lock(lock_);
  if (is_initialized)
    return true;
  // Set before the tables are filled. Other threads wait at the lock, and a nested call on this
  // thread returns early instead of filling them twice.
  is_initialized = true;

  // The 34 names in table order, each with its handler.
  AddMethod("config", &VXOpenService::AuthConfig, "");
  // An empty third argument records no native name, so the gate tests the name as the page wrote
  // it.
  AddMethod("authConfig", &VXOpenService::AuthConfig, "");
  AddMethod("getConfig", &VXOpenService::GetConfig, "getConfig");
  AddMethod("getWaterMarkConfig", &VXOpenService::GetWaterMarkConfig, "getWaterMarkConfig");
  AddMethod("getLanguageSetting", &VXOpenService::GetLanguageSetting, "getLanguageSetting");
  AddMethod("startRequest", &VXOpenService::StartRequest, "startRequest");
  AddMethod("runtime.permission.requestAuthCode", &VXOpenService::RuntimePermissionRequestAuthCode, "getAuthCode");
  AddMethod("biz.contact.choose", &VXOpenService::BizContactChoose, "chooseContact");
  AddMethod("biz.contact.complexPicker", &VXOpenService::BizContactComplexPicker, "chooseContactWithComplexPicker");
  AddMethod("biz.contact.externalComplexPicker", &VXOpenService::BizContactExternalChoose, "");
  AddMethod("biz.contact.departmentsPicker", &VXOpenService::BizContactDepartmentsPicker, "chooseDepartments");
  AddMethod("biz.navigation.setTitle", &VXOpenService::BizNavigationSetTitle, "setTitle");
  AddMethod("biz.navigation.quit", &VXOpenService::BizNavigationQuit, "closePage");
  // Shares "closePage" with biz.navigation.quit, so one grant of that name covers both calls.
  AddMethod("biz.navigation.close", &VXOpenService::BizNavigationClose, "closePage");
  AddMethod("device.notification.confirm", &VXOpenService::DeviceNotificationConfirm, "confirm");
  AddMethod("device.notification.prompt", &VXOpenService::DeviceNotificationPrompt, "prompt");
  AddMethod("device.notification.toast", &VXOpenService::DeviceNotificationToast, "toast");
  AddMethod("device.notification.actionSheet", &VXOpenService::DeviceNotificationActionsheet, "showActionsheet");
  AddMethod("biz.util.open", &VXOpenService::BizUtilOpen, "openPage");
  AddMethod("biz.util.openModal", &VXOpenService::BizUtilOpenModal, "showModal");
  AddMethod("biz.util.openSlidePanel", &VXOpenService::BizUtilOpenSlidePanel, "openSlidePanel");
  AddMethod("biz.util.zvUploadFile", &VXOpenService::BizUtilZvUploadFile, "uploadFile");
  AddMethod("biz.util.chooseFile", &VXOpenService::BizUtilChooseFile, "chooseFile");
  AddMethod("biz.util.downloadFile", &VXOpenService::BizUtilDownloadFile, "downloadFile");
  AddMethod("biz.util.openLocalFile", &VXOpenService::BizUtilOpenLocalFile, "openDownloadFile");
  AddMethod("biz.util.isLocalFileExist", &VXOpenService::BizUtilIsLocalFileExist, "isDownloadFileExist");
  AddMethod("biz.util.zvChooseImage", &VXOpenService::BizUtilZvChooseImage, "chooseImage");
  AddMethod("biz.util.previewImage", &VXOpenService::BizUtilPreviewImage, "previewImage");
  AddMethod("biz.util.openLink", &VXOpenService::BizUtilOpenLink, "openLink");
  AddMethod("biz.util.share", &VXOpenService::BizUtilShare, "shareToMessage");
  AddMethod("biz.util.yq", &VXOpenService::BizYq, "yq");
  AddMethod("biz.zell.create", &VXOpenService::BizZellCreate, "createZell");
  AddMethod("shareFileToMessage", &VXOpenService::ShareFileToMessage, "shareFileToMessage");
  AddMethod("shareImageToMessage", &VXOpenService::ShareImageToMessage, "shareImageToMessage");

  // The platform family's calls come in here; a refusal reaches the page's listener as a failure event.
  client_zell::jsapi_handler::PlatformHandler::SetOpenServiceGate(
      {[this](const std::string& name, CefRefPtr<CefDictionaryValue> params,
              client_zell::jsapi_handler::PlatformHandler::OpenApiFailure failure) {
         // These calls bring no view and no success callback, so a handler reached this way has to
         // answer through the page's frame. They pass the same gate as any other call.
         InvokeAPI(nullptr, name, params, nullptr, failure);
       },
       [](CefRefPtr<CefDictionaryValue> params, const ErrorResult& error) {
         const OpenCallFrame frame = ReadCallFrame(params);
         PrivateFireJsEvent(frame.browser_id, frame.msg_id, MakeJsEventError(error), false, false);
       }});
  // Files a page had the user choose through its view are files that page may upload.
  client_zell::jsapi_handler::FSHandler::SetChosenFileSink(
      [](const std::string& path) { OpenFileService::Instance().AddChosenPath(path); });

  // Each of these takes the lock again while Initialize holds it, which works only because the
  // lock is recursive.
  InitWhiteDomainLocal();
  InitNeedConfigList();
  InitNeedAuthConfigFlag();
  InitNoConfigAPILocal();
  for (const char* domain : kTrustedDomains)
    trustedDomainList_.insert(domain);
  for (const char* name : kNoRPCVerifyMethods)
    noRPCVerifyMethodList_.push_back(name);

  // The service lives until exit, so the listener may keep it.
  for (const char* key : {kOpenplatformApplicationJsapiListKey, kJsapiAuthconfigWhitelistKey, kJsapiAuthRequiredKey}) {
    // The loads above fetch the current values; this brings later changes of the same three keys
    // to OnConfigurationChanged.
    ConfigCentreManager::Instance().RegisterNotifyConfigurationCB(
        key, [this](const std::string& changed, const std::string& value) { OnConfigurationChanged(changed, value); });
  }
  return true;
}

// Drops the handlers only. Grants, white domains and name lists stay, and a later Initialize adds
// to them.
void VXOpenService::UnInitialize() {
  CEF_REQUIRE_UI_THREAD();
  Lock lock(lock_);
  if (!is_initialized)
    return;
  // From here on InvokeAPIDirect reports every name as not existing.
  actions_.clear();
  is_initialized = false;
}

// `name` is what pages call and `nativeName` is what configuration and grants call it. Adding a
// name again replaces its handler, but an empty native name leaves an earlier one in place.
void VXOpenService::AddMethod(const std::string& name, VXOpenMethod method, const std::string& nativeName) {
  Lock lock(lock_);
  actions_[name] = std::move(method);
  if (!nativeName.empty())
    jsapiNativeToWeb_[name] = nativeName;
}

// The checked way in, for the UI thread only. Any one of these lets a call through: a white
// origin, the name "authConfig", the switch being off, a name that needs no grant, or a grant for
// this host and instance. The cheap tests come first and the grant lookup last.
void VXOpenService::InvokeAPI(CefRefPtr<client_zell::CefWidget> pageHost, const std::string& name,
                              CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                              const OpenFailureFunc& failure) {
  CEF_REQUIRE_UI_THREAD();
  LOG(INFO) << "------- invoke api method : " << name;
  // With an empty dictionary the origin reads as empty, so such a call is no white domain and has
  // no host a grant could belong to.
  if (!params)
    params = CefDictionaryValue::Create();
  const std::string instance_id = params->GetString("instanceId").ToString();
  const std::string origin = params->GetString("origin").ToString();
  // Grants and the configured list use native names: "biz.util.openLink" is tested as "openLink".
  // A name without an entry in the map is tested as it is.
  std::string gate_name = name;
  bool need_auth_config = true;
  {
    // The lock covers only these two reads; the tests below lock for themselves.
    Lock lock(lock_);
    auto native = jsapiNativeToWeb_.find(name);
    if (native != jsapiNativeToWeb_.end())
      gate_name = native->second;
    need_auth_config = is_needAuthConfig;
  }
  // Only "authConfig" is exempt by name: its alias "config" is gated like any other name.
  const bool passes = IsUrlInWhiteDomain(origin) || name == "authConfig" || !need_auth_config ||
                      !needConfig(gate_name) || VerifyAPIAuthed(OpenServiceUrlHost(origin), instance_id, gate_name);
  if (!passes) {
    if (failure) {
      ErrorResult error;
      error.setResult(7, "API not authed");
      failure(error);
    }
    return;
  }
  // The page's own name goes on, not `gate_name`, because the handlers are stored under page
  // names.
  InvokeAPIDirect(pageHost, name, params, std::move(success), failure);
}

// Does no permission test, so a caller that has not come through InvokeAPI must have settled that
// question itself.
void VXOpenService::InvokeAPIDirect(CefRefPtr<client_zell::CefWidget> pageHost, const std::string& name,
                                    CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                    const OpenFailureFunc& failure) {
  // Recursive: a handler may call back into the service on this thread.
  Lock lock(lock_);
  auto found = actions_.find(name);
  // The handler runs straight from its table entry and under the lock. It must therefore not
  // replace or clear that entry while running, and other threads wait for the service until it
  // returns.
  if (found != actions_.end() && found->second) {
    found->second(pageHost, params, std::move(success), failure);
    return;
  }
  LOG(ERROR) << "[open_service] method[" << name << "] doesn't exist.";
  if (failure) {
    ErrorResult error;
    error.setWideReason(L"API NOT EXIST");
    failure(error);
  }
}

// An address that cannot be parsed is never white. Scheme and host are passed on separately
// because one entry depends on the scheme.
bool VXOpenService::IsUrlInWhiteDomain(const std::string& url) {
  utility::UrlOrigin origin;
  if (!utility::ParseUrlOrigin(url, &origin))
    return false;
  Lock lock(lock_);
  return IsHostInWhiteDomainLocked(origin.scheme, origin.host);
}

// Reads the list without locking, so the caller must hold `lock_`.
bool VXOpenService::IsHostInWhiteDomainLocked(const std::string& scheme, const std::string& host) const {
  if (host.empty())
    return false;
  for (const std::string& entry : whiteDomainList_) {
    // The packed local content is served only under the app scheme; the same host elsewhere is nobody's.
    if (entry == DOMAIN_DESKTOP_VONMIR && scheme != SCHEME_APP)
      continue;
    // The first matching entry decides. An entry skipped above does not end the search, so another
    // one may still let the host in.
    if (utility::HostMatchesEntry(host, entry, utility::HostEntryReach::kHostAndBelow))
      return true;
  }
  return false;
}

// Tells whether a name needs a grant. Until the list has loaded every name does; afterwards only
// the listed ones do, so with the list ["openLink"] a call tested as "toast" passes without a
// grant.
bool VXOpenService::needConfig(const std::string& name) {
  Lock lock(lock_);
  if (!is_needConfigList_init)
    return true;
  return std::find(needConfigList_.begin(), needConfigList_.end(), name) != needConfigList_.end();
}

// Searches the built-in table, which holds page names such as "biz.util.openLink", whereas
// InvokeAPI asks needConfig with the native name.
bool VXOpenService::IsAPINoNeedConfig(const std::string& name) {
  Lock lock(lock_);
  return std::find(noConfigMethodList_.begin(), noConfigMethodList_.end(), name) != noConfigMethodList_.end();
}

// Host, instance id and name must all match exactly, so a grant for one instance says nothing
// about another on the same host.
bool VXOpenService::VerifyAPIAuthed(const std::string& host, const std::string& instanceId, const std::string& name) {
  // Origins that name no host must not share one set of grants.
  if (host.empty())
    return false;
  Lock lock(lock_);
  auto found = agentMap_.find(AgentKey(host, instanceId));
  if (found == agentMap_.end())
    return false;
  // A reference into the map, good only while the lock above is held.
  const std::vector<std::string>& granted = found->second.authorizedAPIList_;
  return std::find(granted.begin(), granted.end(), name) != granted.end();
}

// The first record for a host and instance is stored whole. Later ones add only their API names,
// and the other fields of the first record stay as they were.
void VXOpenService::AddAgentService(const std::string& host, const std::string& instanceId,
                                    const AgentService& record) {
  // The counterpart of the test in VerifyAPIAuthed: a grant without a host is not stored in the
  // first place.
  if (host.empty())
    return;
  Lock lock(lock_);
  auto found = agentMap_.find(AgentKey(host, instanceId));
  if (found == agentMap_.end()) {
    agentMap_.emplace(AgentKey(host, instanceId), record);
    return;
  }
  std::vector<std::string>& granted = found->second.authorizedAPIList_;
  // Duplicates are kept: "toast" followed by "toast" and "openLink" gives three entries. The
  // lookup stops at the first match, so this changes no result.
  granted.insert(granted.end(), record.authorizedAPIList_.begin(), record.authorizedAPIList_.end());
}

void VXOpenService::InitWhiteDomainLocal() {
  {
    Lock lock(lock_);
    // Added before the configuration is asked for, so the packed local pages are let in even when
    // that load fails.
    whiteDomainList_.insert(DOMAIN_DESKTOP_VONMIR);
  }
  LoadSetting(kJsapiAuthconfigWhitelistKey, "InitWhiteDomainLocal", [this](const std::string& value) {
    rapidjson::Document document;
    // A value of another kind leaves the list as it was.
    if (!ParseConfigValue(value, document) || !document.IsArray())
      return;
    Lock lock(lock_);
    // Entries are stored in lower case, so "A.Example" and "a.example" end as the same text; items
    // that are no strings are skipped.
    for (const rapidjson::Value& item : document.GetArray())
      if (item.IsString())
        whiteDomainList_.insert(utility::ToLowerASCII(item.GetString()));
  });
}

void VXOpenService::InitNeedConfigList() {
  LoadSetting(kOpenplatformApplicationJsapiListKey, "InitNeedConfigList", [this](const std::string& value) {
    rapidjson::Document document;
    // Names and flag change under one lock, so needConfig cannot see the flag set while the list
    // is still being filled.
    Lock lock(lock_);
    if (ParseConfigValue(value, document) && document.IsArray()) {
      for (const rapidjson::Value& item : document.GetArray())
        if (item.IsString())
          needConfigList_.push_back(item.GetString());
    }
    // Any code-0 answer loads the list, even one that is no array.
    is_needConfigList_init = true;
  });
}

void VXOpenService::InitNeedAuthConfigFlag() {
  LoadSetting(kJsapiAuthRequiredKey, "InitNeedAuthConfigFlag", [this](const std::string& value) {
    rapidjson::Document document;
    // Only a bare JSON true or false counts; the string "true" leaves the flag alone.
    if (!ParseConfigValue(value, document) || !document.IsBool())
      return;
    Lock lock(lock_);
    // With false, InvokeAPI lets every name through without asking for a grant.
    is_needAuthConfig = document.GetBool();
  });
}

// The shared path of the three loads: an answer with code 0 goes to `apply`, while any other code
// and the failure callback are only logged, which leaves the earlier state in force.
void VXOpenService::LoadSetting(const char* key, const char* loader, std::function<void(const std::string&)> apply) {
  // Copied into a string so that both callbacks own the text they log, however late they run.
  const std::string name = loader;
  ConfigCentreManager::Instance().GetAppConfigurationByKey(
      key,
      [name, apply](int code, const std::string& value) {
        LOG(INFO) << name << " -- " << value;
        if (code == 0)
          apply(value);
      },
      [name](const ErrorResult& error) {
        LOG(ERROR) << name << " failed code: " << error.code() << " reason: " << error.reasonA();
      },
      false);
}

// Copies the built-in table as it stands, repeated names included; the search stops at the first
// match, so they do no harm.
void VXOpenService::InitNoConfigAPILocal() {
  Lock lock(lock_);
  for (const char* name : kNoConfigMethods)
    noConfigMethodList_.push_back(name);
}

// Updates add and never take away: after ["a"] and then ["b"] both names are listed, and a name
// missing from the new value stays. A value that is not JSON, or not of the kind its key needs,
// changes nothing.
void VXOpenService::OnConfigurationChanged(const std::string& key, const std::string& value) {
  rapidjson::Document document;
  if (!ParseConfigValue(value, document))
    return;
  Lock lock(lock_);
  if (key == kOpenplatformApplicationJsapiListKey && document.IsArray()) {
    for (const rapidjson::Value& item : document.GetArray())
      if (item.IsString())
        needConfigList_.push_back(item.GetString());
    // Set here too, so a change notice can load the list after the first request for it failed.
    is_needConfigList_init = true;
  } else if (key == kJsapiAuthconfigWhitelistKey && document.IsArray() && !document.Empty()) {
    for (const rapidjson::Value& item : document.GetArray())
      if (item.IsString())
        whiteDomainList_.insert(utility::ToLowerASCII(item.GetString()));
  } else if (key == kJsapiAuthRequiredKey && document.IsBool()) {
    is_needAuthConfig = document.GetBool();
  }
}

void VXOpenService::BizZellCreate(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                  OpenSuccessFunc success, const OpenFailureFunc& failure) {}

// Goes further than UnInitialize by also dropping the grants, domains and name lists. The gate and
// the listeners that Initialize registered elsewhere are not withdrawn.
void VXOpenService::ResetForTesting() {
  Lock lock(lock_);
  is_initialized = false;
  is_needConfigList_init = false;
  // Back to the strict setting, so after a reset a grant is asked for until the configuration says
  // otherwise.
  is_needAuthConfig = true;
  actions_.clear();
  whiteDomainList_.clear();
  trustedDomainList_.clear();
  needConfigList_.clear();
  noRPCVerifyMethodList_.clear();
  noConfigMethodList_.clear();
  jsapiNativeToWeb_.clear();
  agentMap_.clear();
}

}  // namespace biz
