// The process-wide context: server information, directories, user agent, debug flag, environment
// and locale, filled by start-up and the IM login and read by everyone else.
#ifndef BIZ_APPLICATION_APP_CONTEXT_H_
#define BIZ_APPLICATION_APP_CONTEXT_H_

#include <mutex>
#include <string>

#include "base/files/file_path.h"
#include "biz/application/general_config.h"
#include "biz/application/server_information.h"
#include "utility/singleton.h"

namespace biz {

// Names in the installation and in the user data tree.
extern const char kResourcesDirName[];   // "resources"
extern const char kWebContentDirName[];  // "web_content"
extern const char kDumpDirName[];        // "dump"
extern const char kUserDataDirName[];    // "userdata"
extern const char kLogDirName[];         // "log"
extern const char kTempDirName[];        // "temp"
// Pictures pasted into an input box, screen captures and cut avatars, under "temp", until sent.
extern const char kPastedPicturesDirName[];  // "vonmirgov_qt_pic"
extern const char kGuardDirName[];           // "guard"
extern const char kUserDbDirName[];          // "db"
extern const char kUserAvatarDirName[];      // "avater", spelled so on disk
extern const char kUserAudioDirName[];       // "audio"
extern const char kUserGifEmotionDirName[];  // "gif_emotion"

// Written during start-up on the main thread and at IM login. The signed-in user's folders are set at sign-in
// on another thread while the web runtime's IO thread serves from them, so those are locked and read as copies.
class AppContext : public utility::Singleton<AppContext> {
 public:
  AppContext();

  // Lays out the user data tree under `user_data_dir`: records "dump" and creates "userdata", "log"
  // and "temp" (with missing parents). False, after an ERROR line, when one cannot be created.
  bool InitUserDataPaths(const base::FilePath& user_data_dir);
  // Sets and creates the signed-in user's directory under "userdata" with its "db", "avater",
  // "audio" and "gif_emotion", trying each even after one failed. Refuses an id that is not a
  // single plain path component.
  bool InitCurrentUserPaths(const std::string& user_id);

  ServerInformation& server_information() { return server_information_; }
  const std::string& im_pass_app_name() const { return im_pass_app_name_; }

  const std::string& cef_user_agent() const { return cef_user_agent_; }
  void set_cef_user_agent(const std::string& user_agent);

  const base::FilePath& app_dump_path() const { return app_dump_path_; }
  void set_app_dump_path(const base::FilePath& path) { app_dump_path_ = path; }
  const base::FilePath& app_data_path() const { return app_data_path_; }
  void set_app_data_path(const base::FilePath& path) { app_data_path_ = path; }
  const base::FilePath& log_app_path() const { return app_log_path_; }
  void set_app_log_path(const base::FilePath& path) { app_log_path_ = path; }
  const base::FilePath& app_exe_path() const { return app_exe_path_; }
  void set_app_exe_path(const base::FilePath& path) { app_exe_path_ = path; }
  const base::FilePath& app_module_path() const { return app_module_path_; }
  void set_app_module_path(const base::FilePath& path) { app_module_path_ = path; }
  const base::FilePath& app_resources_path() const { return app_resources_path_; }
  void set_app_resources_path(const base::FilePath& path) { app_resources_path_ = path; }
  const base::FilePath& app_web_content_path() const { return app_web_content_path_; }
  void set_app_web_content_path(const base::FilePath& path) { app_web_content_path_ = path; }
  base::FilePath app_current_user_data_path() const {
    std::lock_guard<std::mutex> lock(user_paths_lock_);
    return app_current_user_data_path_;
  }
  void set_app_current_user_data_path(const base::FilePath& path) {
    std::lock_guard<std::mutex> lock(user_paths_lock_);
    app_current_user_data_path_ = path;
  }
  base::FilePath app_current_user_audio_path() const {
    std::lock_guard<std::mutex> lock(user_paths_lock_);
    return app_current_user_audio_path_;
  }
  void set_app_current_user_audio_path(const base::FilePath& path) {
    std::lock_guard<std::mutex> lock(user_paths_lock_);
    app_current_user_audio_path_ = path;
  }
  base::FilePath app_current_user_gif_emotion_path() const {
    std::lock_guard<std::mutex> lock(user_paths_lock_);
    return app_current_user_gif_emotion_path_;
  }
  void set_app_current_user_gif_emotion_path(const base::FilePath& path) {
    std::lock_guard<std::mutex> lock(user_paths_lock_);
    app_current_user_gif_emotion_path_ = path;
  }
  base::FilePath app_current_user_avatar_path() const {
    std::lock_guard<std::mutex> lock(user_paths_lock_);
    return app_current_user_avatar_path_;
  }
  void set_app_current_user_avatar_path(const base::FilePath& path) {
    std::lock_guard<std::mutex> lock(user_paths_lock_);
    app_current_user_avatar_path_ = path;
  }
  base::FilePath app_current_user_db_path() const {
    std::lock_guard<std::mutex> lock(user_paths_lock_);
    return app_current_user_db_path_;
  }
  void set_app_current_user_db_path(const base::FilePath& path) {
    std::lock_guard<std::mutex> lock(user_paths_lock_);
    app_current_user_db_path_ = path;
  }
  const base::FilePath& tmp_files_dir() const { return tmp_files_dir_; }
  void set_tmp_files_dir(const base::FilePath& path) { tmp_files_dir_ = path; }

  bool build_type_debug() const { return b_build_type_debug_; }
  void set_build_type_debug(bool debug) { b_build_type_debug_ = debug; }
  const EnvType& env_type() const { return env_type_; }
  void set_env_type(const EnvType& env_type) { env_type_ = env_type; }
  const std::string& locale() const { return locale_; }
  void set_locale(const std::string& locale) { locale_ = locale; }

 private:
  ServerInformation server_information_;
  const std::string im_pass_app_name_;
  std::string cef_user_agent_;
  base::FilePath app_dump_path_;
  base::FilePath app_data_path_;
  base::FilePath app_log_path_;
  base::FilePath app_exe_path_;
  base::FilePath app_module_path_;
  base::FilePath app_resources_path_;
  base::FilePath app_web_content_path_;
  mutable std::mutex user_paths_lock_;  // guards the five per-user folders below
  base::FilePath app_current_user_data_path_;
  base::FilePath app_current_user_audio_path_;
  base::FilePath app_current_user_gif_emotion_path_;
  base::FilePath app_current_user_avatar_path_;
  base::FilePath app_current_user_db_path_;
  base::FilePath tmp_files_dir_;
  bool b_build_type_debug_ = false;
  EnvType env_type_ = DISTRIBUTION;
  std::string locale_;
};

}  // namespace biz

#endif  // BIZ_APPLICATION_APP_CONTEXT_H_
