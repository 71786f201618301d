#include "biz/im/imsdk_log_handler.h"

#include <cstdio>
#include <mutex>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/im/im_testing.h"

namespace biz {

namespace {

std::mutex imsdk_log_lock;
FILE* imsdk_log_file = nullptr;
bool imsdk_log_opened = false;  // tried once, whether or not it worked

}  // namespace

void ImsdkLogHandler(int level, const char* line) {
  if (!line)
    return;
  std::lock_guard<std::mutex> lock(imsdk_log_lock);
  if (!imsdk_log_opened) {
    imsdk_log_opened = true;
    const base::FilePath& log_dir = AppContext::Instance().log_app_path();
    // Without a log directory the file would land wherever the process happens to run.
    if (!log_dir.empty())
      imsdk_log_file = fopen(log_dir.Append("imsdk.log").value().c_str(), "w+e");
  }
  if (!imsdk_log_file)
    return;
  fputs(line, imsdk_log_file);
  fflush(imsdk_log_file);
}

namespace im_testing {

void ResetImsdkLog() {
  std::lock_guard<std::mutex> lock(imsdk_log_lock);
  if (imsdk_log_file)
    fclose(imsdk_log_file);
  imsdk_log_file = nullptr;
  imsdk_log_opened = false;
}

}  // namespace im_testing

}  // namespace biz
