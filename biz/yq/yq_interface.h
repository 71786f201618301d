// The one door to the usage-tracking SDK: starts it, keeps the signed-in user's id and user type, and reports
// page, button, custom, raw, web-page, launch and crash events with their property texts.
#ifndef BIZ_YQ_YQ_INTERFACE_H_
#define BIZ_YQ_YQ_INTERFACE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "biz/biz_others/error_result.h"
#include "utility/singleton.h"

namespace biz {

class YqInterface : public utility::Singleton<YqInterface> {
 public:
  using Properties = std::map<std::string, std::string>;
  // Runs `task` once after `delay_ms`, on a thread of its own.
  using DelayedRunner = std::function<void(int64_t delay_ms, std::function<void()> task)>;
  using DumpUploaded = std::function<void(const std::string& media_id)>;
  using DumpUploadFailed = std::function<void(const ErrorResult& error)>;
  // Uploads a crash dump and answers with the stored file's media id, exactly once.
  using DumpUploader =
      std::function<void(const std::string& dump_path, DumpUploaded on_success, DumpUploadFailed on_failure)>;

  // Interval of the launch events.
  static constexpr int64_t kLaunchIntervalMs = 1800000;

  void init(const std::string& upload_url, const std::string& app_key, const std::string& app_version);
  void uninit();

  void set_user_type(const std::string& user_type);
  void set_tenant_id(const std::string& tenant_id);
  // The user name is not sent: the SDK gets the user id as account and as user id.
  void set_user_info(const std::string& user_name, const std::string& user_id);

  void commitPageAppear(const std::string& page, const std::string& arg);
  void commitPageButtonClicked(const std::string& page, const std::string& button, const Properties& properties);
  void commitCustomEvent(const std::string& page, const std::string& event, const Properties& properties);
  void commitOriginalEvent(const std::string& event_id, const std::string& page, const std::string& arg1,
                           const std::string& arg2, const std::string& arg3, const Properties& properties);
  void commitOriginalJsEvent(const std::string& name, const std::string& value);
  // Sends a launch event now and again every kLaunchIntervalMs, for the life of the process.
  void commitAppLanuchDetect();
  // Reports a crash; with a dump path the dump is uploaded first and the report names its media id. With
  // `remove_after_upload` the dump's folder goes after a successful upload, when it is the dump directory or
  // lies inside it.
  void commitCrashEvent(const std::string& description, const std::string& dump_path, bool remove_after_upload);
  void enableDebugConfig(const std::string& debug_value);

  // The launch events' timer; later::run unless replaced.
  void set_delayed_runner(DelayedRunner runner);
  // The crash dumps' upload, installed by the IM file services. Without one a dump counts as not uploaded.
  void set_dump_uploader(DumpUploader uploader);
  // The tenant's switch for the old crash report, set by the configuration centre when it reads it: that
  // layer sits above this one.
  void set_old_crash_report_disabled(bool disabled);

  // Back to construction: no user id, user type "common", later::run, no uploader, old crash report on.
  void ResetForTesting();

 private:
  friend class utility::Singleton<YqInterface>;
  YqInterface();

  // The event with "userType" put into a copy of the caller's properties.
  std::string PropertyTextWithUserType(const Properties& properties) const;
  void SendCrashReport(const std::string& dump_path, const std::string& media_id);
  std::string user_id() const;

  // The launch chain's threads read what the login thread writes.
  mutable std::mutex mutex_;
  std::string user_id_;
  std::string user_type_;
  DelayedRunner delayed_runner_;
  DumpUploader dump_uploader_;
  bool old_crash_report_disabled_ = false;
};

}  // namespace biz

#endif  // BIZ_YQ_YQ_INTERFACE_H_
