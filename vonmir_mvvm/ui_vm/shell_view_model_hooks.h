// What the shell's view-models hand on to the windows above them: the desktop switches of the settings dialog
// and the profile card of the navigation bar's avatar. Those windows link against this layer, so they register
// their functions here at start-up; a function that is not registered is skipped. UI thread only.
#ifndef VONMIR_MVVM_UI_VM_SHELL_VIEW_MODEL_HOOKS_H_
#define VONMIR_MVVM_UI_VM_SHELL_VIEW_MODEL_HOOKS_H_

#include <cstdint>
#include <functional>

namespace client_zell {

struct ShellViewModelHooks {
  // SystemManager::enablePlaySound, enableShowDesktopMessage and setAutoStart.
  std::function<void(bool enable)> enable_play_sound;
  std::function<void(bool enable)> enable_show_desktop_message;
  std::function<void(bool enable)> set_auto_start;
  // SystemManager::AutoStartEntryExists: whether the desktop will start the client at all.
  std::function<bool()> auto_start_entry_exists;
  // VonmirApplication::ShowProfilePopup.
  std::function<void(int64_t popup_px, int64_t popup_py, int64_t uid, int64_t tenant_id, int64_t apply_id,
                     bool is_from_contact)>
      show_profile_popup;
};

// Replaces every registered function at once.
void SetShellViewModelHooks(const ShellViewModelHooks& hooks);
// A copy, so that callers run the functions outside the lock.
ShellViewModelHooks GetShellViewModelHooks();

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_SHELL_VIEW_MODEL_HOOKS_H_
