#include "biz/application/app_context.h"

#include <sys/stat.h>

#include "base/files/file_util.h"
#include "base/logging.h"
#include "utility/part_file.h"

namespace biz {

const char kResourcesDirName[] = "resources";
const char kWebContentDirName[] = "web_content";
const char kDumpDirName[] = "dump";
const char kUserDataDirName[] = "userdata";
const char kLogDirName[] = "log";
const char kTempDirName[] = "temp";
const char kPastedPicturesDirName[] = "vonmirgov_qt_pic";
const char kGuardDirName[] = "guard";
const char kUserDbDirName[] = "db";
const char kUserAvatarDirName[] = "avater";
const char kUserAudioDirName[] = "audio";
const char kUserGifEmotionDirName[] = "gif_emotion";

namespace {

// The IM engine's application name; the default of the imdomain key.
const char kImPassAppName[] = "rzrcfbpvrv";

// New directories are made 0700; one an older run left open to others is closed to them.
bool EnsureDirectory(const base::FilePath& path) {
  if (base::DirectoryExists(path)) {
    struct stat info;
    if (stat(path.value().c_str(), &info) == 0 && (info.st_mode & 077) != 0)
      chmod(path.value().c_str(), info.st_mode & 0700);
    return true;
  }
  if (base::CreateDirectory(path))
    return true;
  LOG(ERROR) << "CreateDirectory() failed. path = " << path.value();
  return false;
}

// The user id comes from the server and becomes a directory name.
bool IsPlainPathComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// A file being written beside its destination whose writer has not touched it for this long was left by a client
// that was killed or lost its power: no write of a running client pauses that long.
constexpr std::chrono::hours kStalePart{1};

bool EnsureSweptDirectory(const base::FilePath& dir) {
  if (!EnsureDirectory(dir))
    return false;
  if (const int removed = utility::SweepStaleParts(dir.value(), kStalePart))
    LOG(INFO) << "removed " << removed << " unfinished file(s) an earlier run left";
  return true;
}

}  // namespace

AppContext::AppContext() : im_pass_app_name_(kImPassAppName) {}

void AppContext::set_cef_user_agent(const std::string& user_agent) {
  cef_user_agent_ = user_agent;
  LOG(INFO) << "SetCef UA :" << user_agent;
}

bool AppContext::InitUserDataPaths(const base::FilePath& user_data_dir) {
  set_app_dump_path(user_data_dir.Append(kDumpDirName));
  set_app_data_path(user_data_dir.Append(kUserDataDirName));
  if (!EnsureDirectory(app_data_path_))
    return false;
  set_app_log_path(user_data_dir.Append(kLogDirName));
  if (!EnsureDirectory(app_log_path_))
    return false;
  set_tmp_files_dir(user_data_dir.Append(kTempDirName));
  return EnsureSweptDirectory(tmp_files_dir_);
}

bool AppContext::InitCurrentUserPaths(const std::string& user_id) {
  if (!IsPlainPathComponent(user_id)) {
    LOG(ERROR) << "InitCurrentUserPaths: user id is not a plain directory name";
    return false;
  }
  const base::FilePath user_dir = app_data_path_.Append(user_id);
  bool created = true;
  const base::FilePath paths[] = {user_dir, user_dir.Append(kUserDbDirName), user_dir.Append(kUserAvatarDirName),
                                  user_dir.Append(kUserAudioDirName), user_dir.Append(kUserGifEmotionDirName)};
  set_app_current_user_data_path(paths[0]);
  set_app_current_user_db_path(paths[1]);
  set_app_current_user_avatar_path(paths[2]);
  set_app_current_user_audio_path(paths[3]);
  set_app_current_user_gif_emotion_path(paths[4]);
  for (const base::FilePath& path : paths)
    created = EnsureSweptDirectory(path) && created;
  return created;
}

}  // namespace biz
