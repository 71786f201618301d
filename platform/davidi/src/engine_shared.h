/*
 * Holds the configuration and the listener that an engine shares with its managers, all behind one
 * mutex. Writers change the settings in place through Update, while readers get a copy, so a
 * manager works on a consistent set even while the application goes on configuring. A later change
 * is seen only by the next call of settings().
 */
#ifndef DAVIDI_SRC_ENGINE_SHARED_H_
#define DAVIDI_SRC_ENGINE_SHARED_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "davidi/ovx_listeners.h"
#include "davidi/ovx_services.h"
#include "davidi/ovx_types.h"

namespace ostrel {
namespace yorb {
namespace impl {

struct EngineSettings {
  std::string app_key;
  std::string app_name;
  std::string app_version;
  std::string app_locale;
  std::string os_name;
  std::string os_version;
  std::string device_locale;
  std::string device_id;
  std::string device_name;
  std::string device_type;
  std::string time_zone;
  std::string longlink_address;
  OVXConnectionType longlink_type = CONNECTION_TYPE_LONGLINK;
  OVXConnectionType upload_type = CONNECTION_TYPE_LONGLINK;
  std::string upload_address;
  bool multi_conv = false;
  std::vector<OVXMediaHost> media_hosts;
  std::string data_path;
  std::shared_ptr<OVXAuthTokenCallback> token_callback;
  OVXAuthTokenFunction token_function;
  std::vector<OVXSyncProtocolInfo> sync_protocols;
  int32_t first_login_conv_count = 0;
  std::function<void(double)> sampling_rate_callback;
};

// What an engine shares with its managers: its settings and its listener.
class EngineShared {
 public:
  EngineSettings settings() {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
  }
  // Applies one setting and records its name and value (tokens and keys are not recorded).
  template <typename F>
  void Update(const std::string& record, F change) {
    // The change and its record share one lock, so calls() lists the settings in the order they
    // took effect. The callable runs with the mutex held and must not call back into this object,
    // as std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    change(settings_);
    calls_.push_back(record);
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void set_listener(const std::shared_ptr<OVXEngineListener>& listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = listener;
  }
  // The shared pointer returned keeps the listener alive for the caller even if set_listener
  // replaces it meanwhile.
  std::shared_ptr<OVXEngineListener> listener() {
    std::lock_guard<std::mutex> lock(mutex_);
    return listener_;
  }

 private:
  std::mutex mutex_;
  EngineSettings settings_;
  std::vector<std::string> calls_;
  std::shared_ptr<OVXEngineListener> listener_;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_ENGINE_SHARED_H_
