// The UI application object of the browser process: it starts the business layer and the UI, opens the first
// windows, answers the login service's window calls and the command lines of later starts, and ends the UI. It
// owns the application fonts and style; the font families it registered are read by the font getters of
// ui_base/base_view. UI thread only, except ShowToast and HandleCommandLine, which move to the UI thread.
#ifndef VONMIR_UI_VONMIR_APPLICATION_H_
#define VONMIR_UI_VONMIR_APPLICATION_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "utility/singleton.h"
#include "vonmir_mvvm/ui_base/base_variant.h"

class QDialog;

namespace base {
class FilePath;
}

namespace client_zell {

class VonmirApplication : public utility::Singleton<VonmirApplication> {
 public:
  // The modal remote sign-out notice, made without parent with its {"title", "content"} map already given;
  // null when it cannot be made. The login screens install the maker.
  using KickoutNoticeFactory = std::function<std::unique_ptr<QDialog>(VariantPtr title_content)>;
  // The deep links: `init` makes their handlers ready once the user is signed in; `handle` takes one link.
  struct DeepLinkHooks {
    std::function<void()> init;
    std::function<void(const std::string& url)> handle;
  };

  // The business layer, then Qt's translations, fonts, view registry and style; the terminal keeps to warnings
  // and errors once the log file is open. -1 when the business layer does not start.
  int InitInstance(bool b_auto_start);
  // Registers the six font files of the resources' "fonts" folder, keeps the family each registers (empty for a
  // file that cannot be opened) and makes the regular family the application font.
  void InitFonts();
  // The same from the font folder `dir`.
  void InitFontsFrom(const base::FilePath& dir);
  // Qt's own texts (file dialogs, standard buttons) in the UI's language, from Qt's translations of the system;
  // once per process. False when the system has none for the language.
  bool InitTranslations();
  // Qt's own messages go into the client's log at their levels (debug and info to the log file only); the sound
  // server's failure, which Qt repeats on every reconnection attempt, shows on the terminal once.
  static void RouteQtMessages();
  // Fills the view router, the popup container and the dialog container with their creators.
  void InitRouter();
  // No widget draws a focus frame.
  void InitStyle();
  // The settings switches and the bar's profile card reach the desktop integration and the profile popup.
  void InstallShellHooks();
  // Creates and shows the tray, then the login window. 0.
  int Run();
  // Stops the business layer, then disposes the login, main and tray windows. 0.
  int ExitInstance();

  // Signed in: the login window goes, the main window comes, the tray popup is made, links are handled.
  void ShowMainView();
  // Signed out: starts the client again at the login screen and ends this process. Does not return.
  void ShowLoginView();
  // Brings the main window forward, else the login window.
  void ShowView();
  // A later start's arguments: links go to the deep links (then the workbench shows), else ShowView. Any
  // thread; the work runs on the UI thread.
  void HandleCommandLine(const std::string& cmd);
  // Any thread: a toast on the main window, else on the login window, else nowhere.
  void ShowToast(const std::string& message, int type);
  // The modal remote sign-out notice; returns when it is closed.
  void ShowMessageBox(const std::string& title, const std::string& content);
  void ShowProfilePopup(int64_t popup_px, int64_t popup_py, int64_t uid, int64_t tenant_id, int64_t apply_id,
                        bool is_from_contact);
  // Asks the web runtime's host to end its message loop.
  void Quit();

  // A null factory puts back the login window's own sign-out notice.
  static void SetKickoutNoticeFactory(KickoutNoticeFactory factory);
  // An empty hook puts back the scheme manager's own.
  static void SetDeepLinkHooks(DeepLinkHooks hooks);

  const std::string& family_icon_font() const { return family_icon_font_; }
  const std::string& family_pzicon_font() const { return family_pzicon_font_; }
  const std::string& family_kmrpicon_font() const { return family_kmrpicon_font_; }
  const std::string& family_newicon_font() const { return family_newicon_font_; }
  const std::string& family_regular_font() const { return family_regular_font_; }
  const std::string& family_publicicon_font() const { return family_public_icon_font_; }

 private:
  class LoginObserver;

  void HandleCommandLineOnUI(const std::string& cmd);

  std::string family_icon_font_;
  std::string family_pzicon_font_;
  std::string family_kmrpicon_font_;
  std::string family_newicon_font_;
  std::string family_regular_font_;
  std::string family_public_icon_font_;

  std::shared_ptr<LoginObserver> login_observer_;
};

// The first family the font file at `path` (UTF-8) registers with the application font database, empty when
// it cannot be read or registers none. A path that gave a family is registered once; a failure is retried.
std::string LoadFontFamilyFromFiles(const std::string& path);

// The names InitRouter registers, in its order, by registry.
struct ViewRegistryNames {
  std::vector<std::string> controllers;
  std::vector<std::string> popups;
  std::vector<std::string> dialogs;
  std::vector<std::string> views;
};
ViewRegistryNames GetViewRegistryNames();

}  // namespace client_zell

#endif  // VONMIR_UI_VONMIR_APPLICATION_H_
