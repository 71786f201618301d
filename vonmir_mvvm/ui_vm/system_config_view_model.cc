#include "vonmir_mvvm/ui_vm/system_config_view_model.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "biz/application/general_config.h"
#include "biz/db/key_value_store.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/process_seam.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"

namespace client_zell {

namespace {

const char kMessageVoice[] = "message_voice";
const char kMessageNotify[] = "message_notify";
const char kAutoStart[] = "auto_start";
const char kAutoUpdate[] = "auto_update";
// The general configuration keeps the data directory's name, "com." and then the configured package name.
const char kDataDirectoryPrefix[] = "com.";
constexpr std::chrono::seconds kKillDelay{2};

VariantPtr Bool(bool value) {
  return std::make_shared<Variant>(value);
}

// The configured package name (the "packageName" of general.ini).
std::string PackageName() {
  const std::string& name = biz::GeneralConfig::Instance().package_name();
  const std::string prefix = kDataDirectoryPrefix;
  return name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
}

}  // namespace

SystemConfigViewModel::SystemConfigViewModel() {
  initModel();
}

SystemConfigViewModel::~SystemConfigViewModel() = default;

bool SystemConfigViewModel::actionImpl(int action, VariantPtr value) {
  CEF_REQUIRE_UI_THREAD();
  switch (action) {
    case system_config_view_mode::kActionMsgVoice:
      return setMsgVoiceEnable(value);
    case system_config_view_mode::kActionMsgNotify:
      return setMsgNotifyEnable(value);
    case system_config_view_mode::kActionAutoStart:
      return setAutoStartEnable(value);
    case system_config_view_mode::kActionAutoUpdate:
      return setAutoUpdateEnable(value);
    case system_config_view_mode::kActionClearCache:
      return clearCache(value);
    default:
      return false;
  }
}

void SystemConfigViewModel::activate() {
  ViewModel::activate();
}

void SystemConfigViewModel::inactivate() {
  ViewModel::inactivate();
}

bool SystemConfigViewModel::initModel() {
  biz::Storage& user = biz::UserStorage::Instance();
  setProperty(kMessageVoice, Bool(user.GetBoolItem(kMessageVoice, false)), false);
  setProperty(kMessageNotify, Bool(user.GetBoolItem(kMessageNotify, false)), false);
  // The stored switch alone is not the truth: without the desktop's entry nothing starts the client.
  const bool stored_auto_start = biz::GlobalStorage::Instance().GetBoolItem(kAutoStart, false);
  const auto entry_exists = GetShellViewModelHooks().auto_start_entry_exists;
  setProperty(kAutoStart, Bool(stored_auto_start && (!entry_exists || entry_exists())), false);
  setProperty(kAutoUpdate, Bool(user.GetBoolItem(kAutoUpdate, false)), false);
  return true;
}

namespace {

// Apply, property, store: the order every switch follows. A switch the store did not take goes back, applied
// and as a property, to what it was: the dialog then shows what a restart would find.
bool SetSwitch(ViewModel& model, const VariantPtr& value, const std::function<void(bool)>& apply, const char* key,
               biz::Storage& store) {
  if (!value || !value->isBool())
    return false;
  const bool enable = value->asBool();
  const VariantPtr before = model.getProperty(key);
  const bool was = before && before->isBool() && before->asBool();
  if (apply)
    apply(enable);
  model.setProperty(key, Bool(enable), false);
  if (store.SetBoolItem(key, enable))
    return true;
  LOG(ERROR) << "settings: " << key << " could not be stored, the switch goes back";
  if (apply)
    apply(was);
  model.setProperty(key, Bool(was), false);
  return false;
}

}  // namespace

bool SystemConfigViewModel::setMsgVoiceEnable(VariantPtr value) {
  return SetSwitch(*this, value, GetShellViewModelHooks().enable_play_sound, kMessageVoice,
                   biz::UserStorage::Instance());
}

bool SystemConfigViewModel::setMsgNotifyEnable(VariantPtr value) {
  return SetSwitch(*this, value, GetShellViewModelHooks().enable_show_desktop_message, kMessageNotify,
                   biz::UserStorage::Instance());
}

bool SystemConfigViewModel::setAutoStartEnable(VariantPtr value) {
  return SetSwitch(*this, value, GetShellViewModelHooks().set_auto_start, kAutoStart, biz::GlobalStorage::Instance());
}

bool SystemConfigViewModel::setAutoUpdateEnable(VariantPtr value) {
  return SetSwitch(*this, value, nullptr, kAutoUpdate, biz::UserStorage::Instance());
}

bool SystemConfigViewModel::clearCache(VariantPtr value) {
  utility::ProcessSeam& seam = utility::CurrentProcessSeam();
  // The whole path: a cut one could name another program. Arguments go as a vector, never through a shell.
  const std::string exe = seam.ExecutablePath();
  if (exe.empty()) {
    LOG(ERROR) << "clearCache: the executable path cannot be read, no restart";
  } else {
    const std::vector<std::string> argv = {exe, "--type=cleaner", "--clean-cache", "--dir=" + PackageName(),
                                           "--restart"};
    if (!seam.StartDetached(argv))
      LOG(ERROR) << "clearCache: the cleaner could not be started";
  }
  seam.Sleep(kKillDelay);
  seam.KillSelf();
  return true;
}

}  // namespace client_zell
