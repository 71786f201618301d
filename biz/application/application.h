// Starts and stops the business layer: directories, log file, global database, localisation, web
// content, server configuration, IM engine, HTTP manager, usage tracking and crypto service, in a
// fixed order in which each step relies on the ones before it.
#ifndef BIZ_APPLICATION_APPLICATION_H_
#define BIZ_APPLICATION_APPLICATION_H_

#include <string>

namespace biz {

// The switch the desktop's autostart passes to the client.
extern const char kAutoStartSwitch[];  // "-autostart"

class Application final {
 public:
  // Ends the process when an autostart is not wanted; std::exit unless a test replaced it.
  using ExitFunction = void (*)(int status);

  static Application& Instance();

  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // True when one argument after the program name is exactly kAutoStartSwitch.
  static bool HasAutoStartSwitch(int argc, const char* const* argv);

  // The main thread, once, before any window. The first failing step ends the sequence (false);
  // with `b_auto_start` while the setting "auto_start" is off the process exits with status 0 right
  // after the global database has opened.
  bool InitInstance(bool b_auto_start);
  // The main thread, once, after the main loop has returned. The databases stay open.
  void ExitInstance();

  // The user agent of the embedded browser on this system.
  static std::string ComposeUserAgent();

  // At each sign-in, from the IM login once the user's IM manager exists and before the engine's login: what
  // the previous user's sign-in set up is undone (OnSignOut), then the user's directories, key-value store and
  // contact database open. Never fails; what does not open is logged, and an id that cannot name a directory
  // leaves no user's store open.
  void OnIMWillLogin(const std::string& uid);
  // Closes the signed-in user's key-value store and contact database and forgets the cached contacts.
  // Harmless when nothing is open.
  void CloseUserStores();
  // File-background thread, once the engine has authenticated the user: the IM facades, the sync-push
  // handler, the urgent-notice figures and the message box's unread counts.
  void OnIMLoginSuccess();
  // At log-out, kick-out and before the next user's sign-in, on any thread: undoes OnIMLoginSuccess and
  // OnIMWillLogin. The IM facades and the sync-push handler let go of the user's engine services (on the
  // file-background thread, after what is queued there), the urgent-notice figures, the message box's counts,
  // the addresses of files shown to pages, the record of downloaded media and the user's avatar id are
  // forgotten, and the user's stores close. Harmless when nobody is signed in.
  void OnSignOut();

  const std::string& uid_current() const { return uid_current_; }

  // Lets a test see the autostart exit without ending its own process. Null puts std::exit back.
  static void SetExitFunctionForTesting(ExitFunction exit_function);

 private:
  Application() = default;
  ~Application() = default;

  void InitUserAgent();
  bool InitAppPaths();
  bool InitLogging();
  bool InitGlobalDB();
  bool InitI18N();
  bool InitWebContent();
  bool InitServerInformation();
  bool InitZVGard();
  bool InitIMSDK();
  bool InitHttpManager();
  bool InitCrypto();

  // Sets and creates the user's directory with "db", "avater", "audio" and "gif_emotion"; false when the id
  // cannot name a directory of its own.
  bool InitCurrentUserPath(const std::string& uid);

  std::string uid_current_;
};

}  // namespace biz

#endif  // BIZ_APPLICATION_APPLICATION_H_
