/*
 * Turns client events into sounds, tray notifications and an autostart entry, and reads the
 * pointer from X. init fills the sound table, then writes missing switches and applies the stored
 * ones, so sounds stay silent until it has run. Message sounds go through one kept player made on
 * first use; the other kind starts a fresh playback per request. Balloon texts pass a local flag
 * before they reach the tray view through the router. The autostart functions share one path
 * computation, in which an empty path means there is nowhere to write.
 */
#include "vonmir_ui/system/system_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <vector>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/application/general_config.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/db/key_value_store.h"
#include "utility/process_seam.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/system/sound_player.h"

// Last: its macros (None, Bool, Status) would rename words in the headers above.
#include <X11/Xlib.h>

namespace client_zell {

namespace {

constexpr char kSoundFolder[] = "sound";
// The package name general.ini gives by default, for an entry written before it was read.
constexpr char kDefaultPackageName[] = "com.vonmirgov";

// With no tray view the event is dropped, not queued for a later one.
void NotifyTrayView(int event, VariantPtr value) {
  ViewController* tray = ViewRouter::Instance().getObject("TrayView", true);
  if (tray)
    tray->notify(event, value);
}

// Quoted as the desktop entry format wants an Exec argument: inside double quotes, with ", `, $ and \ escaped.
QString QuotedExecArgument(const QString& argument) {
  QString quoted;
  for (const QChar c : argument) {
    // The escape goes in front and the character itself still follows: /opt/a$1 comes out as
    // "/opt/a\$1", with the outer quotes part of the result.
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  return '"' + quoted + '"';
}

}  // namespace

SystemManager::SystemManager() : SystemManager(MakeQSoundPlayer()) {}

SystemManager::SystemManager(std::shared_ptr<SoundPlayer> player) : player_(std::move(player)) {}

// Defined here because the header only forward-declares KeptSound, and deleting through the
// unique_ptr needs the complete type.
SystemManager::~SystemManager() = default;

bool SystemManager::init() {
  // The table must be filled before the settings are applied: a new entry starts enabled, and
  // enablePlaySound reaches only entries that already exist. In the other order a stored "off"
  // would be lost.
  sound_map_[notify_sound_message] = sound_context("message.wav");
  sound_map_[notify_sound_zell] = sound_context("zell.wav");
  EnsureLocalSettings();
  return true;
}

void SystemManager::uninit() {}

void SystemManager::EnsureLocalSettings() {
  biz::UserStorage& user = biz::UserStorage::Instance();
  biz::GlobalStorage& global = biz::GlobalStorage::Instance();
  if (!user.HasItem("message_voice"))
    user.SetBoolItem("message_voice", true);
  if (!user.HasItem("message_notify"))
    user.SetBoolItem("message_notify", true);
  // This switch lives in the global store, the other three in the user's store.
  if (!global.HasItem("auto_start"))
    global.SetBoolItem("auto_start", true);
  if (!user.HasItem("auto_update"))
    user.SetBoolItem("auto_update", true);
  // Read back after the defaults are written, so a fresh store gives true here and an older stored
  // choice wins over the default.
  enablePlaySound(user.GetBoolItem("message_voice", false));
  enableShowDesktopMessage(user.GetBoolItem("message_notify", false));
}

std::string SystemManager::SoundPath(const sound_context& sound) const {
  const base::FilePath path = biz::AppContext::Instance().app_resources_path().Append(kSoundFolder).Append(sound.file);
  return QDir::fromNativeSeparators(QString::fromStdString(path.value())).toStdString();
}

void SystemManager::playSound(sound_type kind) {
  if (kind == notify_sound_message) {
    playSound();
    return;
  }
  // A kind without an entry, such as any kind before init, is ignored without a log line.
  auto found = sound_map_.find(kind);
  if (found == sound_map_.end() || !found->second.enable)
    return;
  const std::string path = SoundPath(found->second);
  LOG(INFO) << "play sound : " << path;
  player_->playOnce(QString::fromStdString(path));
}

void SystemManager::playSound() {
  auto found = sound_map_.find(notify_sound_message);
  if (found == sound_map_.end() || !found->second.enable)
    return;
  // The switch is checked first, so no player is made while sounds are off. Once made, the player
  // keeps its file for the life of the manager.
  if (!message_player_)
    message_player_ = player_->makeKept(QString::fromStdString(SoundPath(found->second)));
  // A new player counts as finished, so the first request does play.
  if (message_player_->isFinished())
    message_player_->play();
}

void SystemManager::enablePlaySound(bool enable) {
  for (auto& entry : sound_map_)
    entry.second.enable = enable;
}

void SystemManager::showDesktopMessage(const std::string& title, const std::string& message) {
  // A message that arrives while balloons are off is lost; switching them on later does not show
  // it.
  if (!enable_show_desktop_message_)
    return;
  auto value = std::make_shared<Variant>(Variant::Map());
  (*value)["title"] = Variant(title);
  (*value)["message"] = Variant(message);
  NotifyTrayView(tray_view::kViewActionShowMessage, value);
}

// The tray is told on every call, even when the value has not changed.
void SystemManager::enableShowDesktopMessage(bool enable) {
  enable_show_desktop_message_ = enable;
  NotifyTrayView(tray_view::kViewActionEnableShowMessage, std::make_shared<Variant>(enable));
}

// static
std::string SystemManager::AutoStartEntryPath() {
  QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
  // The XDG base directory rules ignore a relative value as well as an empty one.
  if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    if (home.isEmpty())
      return std::string();
    config = home + "/.config";
  }
  std::string name = biz::GeneralConfig::Instance().package_name();
  if (name.empty())
    name = kDefaultPackageName;
  // With HOME=/home/u, no XDG_CONFIG_HOME and the default name this gives
  // /home/u/.config/autostart/com.vonmirgov.desktop.
  return (config + "/autostart/" + QString::fromStdString(name) + ".desktop").toStdString();
}

// static
bool SystemManager::AutoStartEntryExists() {
  const std::string path = AutoStartEntryPath();
  return !path.empty() && QFile::exists(QString::fromStdString(path));
}

void SystemManager::setAutoStart(bool enable) {
  const QString path = QString::fromStdString(AutoStartEntryPath());
  if (path.isEmpty()) {
    LOG(ERROR) << "setAutoStart: no configuration folder (neither XDG_CONFIG_HOME nor HOME)";
    return;
  }
  if (!enable) {
    // An entry that is already gone counts as success, so switching off twice logs nothing.
    if (QFile::exists(path) && !QFile::remove(path))
      LOG(ERROR) << "setAutoStart: cannot remove the autostart entry " << path.toStdString();
    return;
  }
  const std::string executable = utility::CurrentProcessSeam().ExecutablePath();
  if (executable.empty()) {
    LOG(ERROR) << "setAutoStart: the client's own path cannot be read";
    return;
  }
  // A result equal to the key is treated like a missing translation. The fallback drops only the
  // last suffix, so com.vonmirgov.desktop gives com.vonmirgov and not com.
  std::string name = biz::I18NManager::Instance().GetLocalizedString("pc_env_app_name");
  if (name.empty() || name == "pc_env_app_name")
    name = QFileInfo(path).completeBaseName().toStdString();
  // "-autostart" makes the start-up sequence honour the stored switch once more.
  const QString entry = QString(
                            "[Desktop Entry]\nType=Application\nName=%1\nExec=%2 -autostart\n"
                            "Terminal=false\nX-GNOME-Autostart-enabled=true\n")
                            .arg(QString::fromStdString(name), QuotedExecArgument(QString::fromStdString(executable)));
  // QSaveFile does not create folders. A failure here is not checked, as it shows up when the open
  // below fails.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // The text goes to a temporary file that replaces the entry on commit, so a failed write leaves
  // an earlier entry whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit())
    LOG(ERROR) << "setAutoStart: cannot write the autostart entry " << path.toStdString();
}

// static
double SystemManager::getDpiRatio(int, int) {
  return 2.0;
}

std::pair<int, int> SystemManager::GetCurrentCursorPosition() {
  // Opens its own connection for each call, to the display named by DISPLAY.
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return {0, 0};
  std::vector<Window> roots;
  for (int screen = 0; screen < XScreenCount(display); ++screen)
    roots.push_back(XRootWindow(display, screen));
  std::pair<int, int> position(0, 0);
  for (Window root : roots) {
    Window root_return = 0;
    Window child_return = 0;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    // XQueryPointer returns False for a root whose screen does not hold the pointer, hence the
    // walk over the roots. The coordinates are relative to the root that answers: (50, 60) on the
    // second screen is returned as (50, 60), with no screen number or offset.
    if (XQueryPointer(display, root, &root_return, &child_return, &root_x, &root_y, &win_x, &win_y, &mask)) {
      position = {root_x, root_y};
      break;
    }
  }
  XCloseDisplay(display);
  return position;
}

}  // namespace client_zell
