#include "biz/im/kpw_log_controller.h"

#include <dirent.h>

#include <string>

#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/application/device_info.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/kpw_contact_controller.h"
#include "biz/im/im_file_uploader.h"

namespace biz {

namespace {

const char kLogMark[] = ".log";

void UploadOne(const base::FilePath& file) {
  const std::string path = file.AsUTF8Unsafe();
  LOG(INFO) << "UploadLog list file path: " << path;
  if (path.find(kLogMark) == std::string::npos)
    return;
  IMFileUploader::Instance().UploadFile(
      path, IMFileUploader::CreateCallback(), IMFileUploader::ProgressCallback(),
      [path](const std::string& media_id) {
        LOG(INFO) << "UploadFile success path: " << path << " media_id : " << media_id;
        CKPWContactController::Instance().UploadLog(CDeviceInfor::GetDeviceHardID(), media_id);
      },
      [path](const ErrorResult&) { LOG(ERROR) << "UploadFile failed path: " << path; });
}

}  // namespace

void list_file(const char* basePath, bool recursive, const ListFileCallbck& callback) {
  if (!callback || !basePath)
    return;
  DIR* dir = opendir(basePath);
  if (!dir)
    return;
  const std::string base = basePath;
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    if (entry->d_type == DT_REG) {
      callback(base::FilePath(base).Append(name));
    } else if (entry->d_type == DT_DIR && recursive) {
      list_file((base + "/" + name).c_str(), true, callback);
    }
  }
  closedir(dir);
}

void CKPWLogController::UploadLog() {
  LOG(INFO) << "UploadLog";
  const base::FilePath log_dir = AppContext::Instance().log_app_path();
  if (log_dir.empty())
    return;
  // A directory that is missing or empty gives no entries.
  list_file(log_dir.AsUTF8Unsafe().c_str(), false, &UploadOne);
}

}  // namespace biz
