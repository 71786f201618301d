// The client's hands on the desktop: notification sounds, the tray's balloon switch, the defaults of the four
// local switches and the pointer position for the tray. UI thread only; nothing here takes a lock.
#ifndef VONMIR_UI_SYSTEM_SYSTEM_MANAGER_H_
#define VONMIR_UI_SYSTEM_SYSTEM_MANAGER_H_

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "utility/singleton.h"

namespace client_zell {

class KeptSound;
class SoundPlayer;

struct sound_context {
  sound_context() = default;
  explicit sound_context(const std::string& file_name) : file(file_name), enable(true) {}

  std::string file;  // inside the "sound" folder of the resources directory
  bool enable = false;
};

// The tray view's notification codes.
namespace tray_view {
enum view_action {
  kViewActionShowMessage = 1016,        // {"title", "message"}
  kViewActionEnableShowMessage = 1017,  // bool
  kViewActionTwinkle = 1018,
  kViewActionTooltipEnable = 1019,
};
}  // namespace tray_view

class SystemManager : public utility::Singleton<SystemManager> {
 public:
  enum sound_type {
    notify_sound_message = 0,
    notify_sound_zell = 1,
  };

  SystemManager();
  // Sounds go to `player` instead of the sound card.
  explicit SystemManager(std::shared_ptr<SoundPlayer> player);
  ~SystemManager();

  // Fills the sound table and makes the local switches exist; once per sign-in, when the main window is made.
  bool init();
  void uninit();

  void playSound(sound_type kind);
  // Both kinds alike.
  void enablePlaySound(bool enable);
  void showDesktopMessage(const std::string& title, const std::string& message);
  void enableShowDesktopMessage(bool enable);
  // Writes (on) or removes (off) the user's desktop autostart entry, which starts this executable with
  // "-autostart"; failures are logged. The settings store the switch themselves.
  void setAutoStart(bool enable);
  // $XDG_CONFIG_HOME (else ~/.config) + "/autostart/<package name>.desktop"; empty without either variable.
  static std::string AutoStartEntryPath();
  // Whether that entry is there, so that the desktop starts the client.
  static bool AutoStartEntryExists();
  static double getDpiRatio(int, int);
  // (0, 0) when no screen of the default X display reports the pointer.
  std::pair<int, int> GetCurrentCursorPosition();

  const std::map<int, sound_context>& sound_map() const { return sound_map_; }

 protected:
  // The message sound: one kept player, and a request while it plays is dropped, so message sounds never pile up.
  void playSound();
  // Writes only the switches that are missing, then applies the sound and balloon switches.
  void EnsureLocalSettings();

 private:
  std::string SoundPath(const sound_context& sound) const;

  std::shared_ptr<SoundPlayer> player_;
  std::unique_ptr<KeptSound> message_player_;
  std::map<int, sound_context> sound_map_;
  bool enable_show_desktop_message_ = true;
};

}  // namespace client_zell

#endif  // VONMIR_UI_SYSTEM_SYSTEM_MANAGER_H_
