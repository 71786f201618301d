/*
 * Holds the process's single set of download functions, created empty on first use and never
 * freed; setter and getter copy the whole set under one mutex, so no reader sees half a
 * replacement.
 */
#include "biz/im/im_message_downloads.h"

#include <mutex>

namespace biz {

namespace {

std::mutex& DownloadsLock() {
  static std::mutex lock;
  return lock;
}

IMMessageDownloads& Downloads() {
  static IMMessageDownloads* downloads = new IMMessageDownloads();
  return *downloads;
}

}  // namespace

void SetIMMessageDownloads(const IMMessageDownloads& downloads) {
  std::lock_guard<std::mutex> lock(DownloadsLock());
  Downloads() = downloads;
}

IMMessageDownloads GetIMMessageDownloads() {
  std::lock_guard<std::mutex> lock(DownloadsLock());
  return Downloads();
}

}  // namespace biz
