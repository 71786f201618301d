// Log upload on the server's request: every log file directly in the client's log directory goes up through the
// IM media service, and the directory controller reports each media id with this device's id.
#ifndef BIZ_IM_KPW_LOG_CONTROLLER_H_
#define BIZ_IM_KPW_LOG_CONTROLLER_H_

#include <functional>

#include "base/files/file_path.h"
#include "utility/singleton.h"

namespace biz {

// One regular file of a directory walk.
using ListFileCallbck = std::function<void(const base::FilePath& path)>;

// Calls `callback` for each regular file in the directory `basePath` (UTF-8), in listing order, and with
// `recursive` for those of its subdirectories too. Links, devices and entries of unreported type are skipped;
// a directory that cannot be opened ends the walk quietly.
void list_file(const char* basePath, bool recursive, const ListFileCallbck& callback);

class CKPWLogController : public utility::Singleton<CKPWLogController> {
 public:
  // Starts one upload pass on the caller's thread: the uploads and reports run on and finish on the IM
  // uploader's threads. Every pass uploads every log file again.
  void UploadLog();
};

}  // namespace biz

#endif  // BIZ_IM_KPW_LOG_CONTROLLER_H_
