// Downloads the package through the shared HTTP downloader: over verified TLS only, checked against the
// MD5 of the offer, and with 100 reported only for a complete and verified file.
#ifndef VONMIRGOV_EXE_UPDATER_PACKAGE_DOWNLOADER_H_
#define VONMIRGOV_EXE_UPDATER_PACKAGE_DOWNLOADER_H_

#include <cstdint>
#include <functional>
#include <string>

namespace client_updater {

// Percentages 0 to 99 while the body arrives; 100 once, for the finished and verified file.
using percent_callback = std::function<void(int)>;
// The download will not end with a usable file.
using failure_callback = std::function<void()>;

class PackageDownloader {
 public:
  PackageDownloader();

  // Starts one download and returns 0; the callbacks run on the downloader's thread. A URL that is not
  // https, an MD5 that is not 32 hexadecimal digits or a destination folder that cannot be made fail at
  // once, on the caller's thread, and download nothing.
  int DownloadPackage(const std::string& package_url, const std::string& dst_path, const std::string& package_md5,
                      percent_callback callback, failure_callback on_failure);

  // The longest wait for new bytes before the download fails.
  void set_stall_timeout_ms(int64_t ms) { stall_timeout_ms_ = ms; }

  // downloaded × 100 / total in 64 bits, held below 100 until the end; -1 without a total.
  static int ProgressPercent(int64_t downloaded, int64_t total);

 private:
  int64_t stall_timeout_ms_ = 30000;
};

}  // namespace client_updater

#endif  // VONMIRGOV_EXE_UPDATER_PACKAGE_DOWNLOADER_H_
