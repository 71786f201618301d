/*
 * Turns the client's tracking calls into calls of the SDK's plain functions, flattening property
 * maps to text on the way. Events with a caller's map pass through PropertyTextWithUserType, and
 * crash reports take the same path by way of commitCustomEvent. One mutex guards the user id, user
 * type, timer, uploader and crash switch. It is held just long enough to copy or assign a value
 * and is free during calls to the SDK, the timer and the uploader, so their callbacks can enter
 * the facade again.
 */
#include "biz/yq/yq_interface.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "YQForPC.h"
#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/application/device_info.h"
#include "biz/yq/later.h"
#include "biz/yq/yq_helper.h"
#include "utility/os_shell.h"
#include "utility/path_helper.h"

namespace biz {
namespace {

const char kChannel[] = "channel";
const char kTenantProperty[] = "zell_tenantid";
const char kUserTypeProperty[] = "userType";
const char kDefaultUserType[] = "common";
const char kPageAppearEventId[] = "2001";
const char kLaunchEventId[] = "1012";
const char kJsEventId[] = "19999";
const char kActivePage[] = "active";
const char kCrashPage[] = "ApplicationDll";
const char kCrashEvent[] = "crashReport";
const char kMediaIdOldReportOff[] = "disable_old_crash_report";
const char kMediaIdNoDump[] = "RealTime YQ";

std::string PropertyText(const YqInterface::Properties& properties) {
  std::string text;
  YQ::Helper::YQ_Serializable(text, properties);
  return text;
}

// The dump's folder is removed with everything in it, so it must be the dump directory or lie inside it.
bool IsInsideDumpDirectory(const std::filesystem::path& folder) {
  const base::FilePath& dump_dir = AppContext::Instance().app_dump_path();
  // With no dump directory set, nothing counts as inside it and no folder is removed.
  if (dump_dir.empty() || folder.empty())
    return false;
  std::error_code error;
  // Resolves links and ".." first, so that a path like dump/../other is judged by where it really
  // leads. The weak form also accepts trailing parts that do not exist.
  const std::filesystem::path root = std::filesystem::weakly_canonical(dump_dir.value(), error);
  if (error)
    return false;
  const std::filesystem::path target = std::filesystem::weakly_canonical(folder, error);
  if (error)
    return false;
  auto r = root.begin(), t = target.begin();
  // Compares whole components: with root /t/dump, /t/dump/a passes, while /t/dump2 fails at its
  // last component, which a plain string prefix would let through. A trailing slash gives the root
  // an empty last component, which ends the comparison.
  for (; r != root.end() && !r->empty(); ++r, ++t)
    if (t == target.end() || *r != *t)
      return false;
  return true;
}

// For /t/dump/a/crash.dmp all of /t/dump/a goes, including files beside the dump.
void RemoveDumpFolder(const std::string& dump_path) {
  const std::filesystem::path folder = std::filesystem::path(dump_path).parent_path();
  if (!IsInsideDumpDirectory(folder)) {
    LOG(WARNING) << "commitCrashEvent: dump folder kept, it is not in the dump directory";
    return;
  }
  // The error_code overload keeps a file-system error from being thrown out of the upload
  // callback.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

YqInterface::YqInterface() : user_type_(kDefaultUserType), delayed_runner_(&later::run) {}

void YqInterface::init(const std::string& upload_url, const std::string& app_key, const std::string& app_version) {
  // The SDK is started first and given its upload address second; the tests hold this order fixed.
  crossinitYQPC(app_key.c_str(), "", app_version.c_str(), kChannel);
  setHttpUploadUrl(upload_url.c_str());
}

void YqInterface::uninit() {
  finiYQPC(0);
}

void YqInterface::set_user_type(const std::string& user_type) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_type_ = user_type;
}

void YqInterface::set_tenant_id(const std::string& tenant_id) {
  setGlobalProperty(kTenantProperty, tenant_id.c_str());
}

void YqInterface::set_user_info(const std::string& user_name, const std::string& user_id) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    user_id_ = user_id;
  }
  updateUserAccountAndUserID(user_id.c_str(), user_id.c_str());
}

void YqInterface::commitPageAppear(const std::string& page, const std::string& arg) {
  originalEvent(kPageAppearEventId, page.c_str(), arg.c_str(), "", "", "");
}

void YqInterface::commitPageButtonClicked(const std::string& page, const std::string& button,
                                          const Properties& properties) {
  pageButtonClicked(page.c_str(), button.c_str(), PropertyTextWithUserType(properties).c_str());
}

void YqInterface::commitCustomEvent(const std::string& page, const std::string& event, const Properties& properties) {
  customEvent(page.c_str(), event.c_str(), PropertyTextWithUserType(properties).c_str());
}

void YqInterface::commitOriginalEvent(const std::string& event_id, const std::string& page, const std::string& arg1,
                                      const std::string& arg2, const std::string& arg3, const Properties& properties) {
  originalEvent(event_id.c_str(), page.c_str(), arg1.c_str(), arg2.c_str(), arg3.c_str(),
                PropertyTextWithUserType(properties).c_str());
}

// `name` is not sent. The value travels as the property "key", and the user id, empty until
// set_user_info, fills both the second and the third argument.
void YqInterface::commitOriginalJsEvent(const std::string& name, const std::string& value) {
  const std::string id = user_id();
  commitOriginalEvent(kJsEventId, kActivePage, kActivePage, id, id, {{"key", value}});
}

// Each call sends one event and books one successor, so a second call from outside starts a second
// chain beside the first. User id and runner are read anew each turn, so changes to them take
// effect at the next event.
void YqInterface::commitAppLanuchDetect() {
  const std::string id = user_id();
  commitOriginalEvent(kLaunchEventId, kActivePage, kActivePage, id, id, {{"launch_status", "hot_launch"}});
  // Called through a copy with the mutex free: a runner that ran its task at once would come back
  // into this method and lock again.
  DelayedRunner runner;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    runner = delayed_runner_;
  }
  // The facade lives until the process ends, as does the chain.
  runner(kLaunchIntervalMs, [] { YqInterface::Instance().commitAppLanuchDetect(); });
}

// The checks run in order of precedence: the tenant's switch stops the upload even when there is a
// dump, then a missing dump, then a missing uploader. Each path sends a report, with a media id
// that tells which one was taken.
void YqInterface::commitCrashEvent(const std::string& description, const std::string& dump_path,
                                   bool remove_after_upload) {
  bool old_report_disabled;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old_report_disabled = old_crash_report_disabled_;
  }
  if (old_report_disabled) {
    LOG(INFO) << "DisableOldCrashReport, stop report";
    SendCrashReport(dump_path, kMediaIdOldReportOff);
    return;
  }
  if (dump_path.empty()) {
    SendCrashReport(dump_path, kMediaIdNoDump);
    return;
  }
  DumpUploader uploader;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    uploader = dump_uploader_;
  }
  if (!uploader) {
    LOG(WARNING) << "commitCrashEvent: no dump uploader, dump kept";
    SendCrashReport(dump_path, "");
    return;
  }
  // The callbacks hold their own copies of the path, because they may run on another thread after
  // this method has returned.
  uploader(
      dump_path,
      [dump_path, remove_after_upload](const std::string& media_id) {
        YqInterface::Instance().SendCrashReport(dump_path, media_id);
        if (remove_after_upload)
          RemoveDumpFolder(dump_path);
      },
      [dump_path](const ErrorResult& error) {
        LOG(ERROR) << "commitCrashEvent: dump upload failed. " << error.debugString();
        YqInterface::Instance().SendCrashReport(dump_path, "");
      });
}

void YqInterface::enableDebugConfig(const std::string& debug_value) {
  turnOnRealTimeDebug(PropertyText({{"debug_key", debug_value}}).c_str());
}

void YqInterface::set_delayed_runner(DelayedRunner runner) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty runner brings back later::run, since commitAppLanuchDetect calls the runner without
  // testing it.
  delayed_runner_ = runner ? std::move(runner) : DelayedRunner(&later::run);
}

void YqInterface::set_dump_uploader(DumpUploader uploader) {
  std::lock_guard<std::mutex> lock(mutex_);
  dump_uploader_ = std::move(uploader);
}

void YqInterface::set_old_crash_report_disabled(bool disabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  old_crash_report_disabled_ = disabled;
}

// Touches the facade's own state only; a started SDK stays started and keeps the user it was
// given.
void YqInterface::ResetForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  user_id_.clear();
  user_type_ = kDefaultUserType;
  delayed_runner_ = &later::run;
  dump_uploader_ = nullptr;
  old_crash_report_disabled_ = false;
}

std::string YqInterface::PropertyTextWithUserType(const Properties& properties) const {
  Properties with_type = properties;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Overwrites a "userType" from the caller: {a: 1, userType: vip} with the stored type "common"
    // gives "a*F*1#L#userType*F*common#L#".
    with_type[kUserTypeProperty] = user_type_;
  }
  return PropertyText(with_type);
}

void YqInterface::SendCrashReport(const std::string& dump_path, const std::string& media_id) {
  utility::OsInfo os;
  utility::OsShell::GetOsInfo(os);
  const Properties report = {
      {"os_name", os.name},
      {"os_version", os.version},
      {"os_arch", os.machine_code},
      {"app_version", utility::PathHelper::GetCurrentVersion()},
      {"device_id", CDeviceInfor::GetDeviceHardID()},
      {"dump_path", dump_path},
      {"media_id", media_id},
  };
  commitCustomEvent(kCrashPage, kCrashEvent, report);
}

// Returns a copy made under the lock; a reference would be read after the lock is gone.
std::string YqInterface::user_id() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_id_;
}

}  // namespace biz
