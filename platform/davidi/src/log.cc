/*
 * Formats log lines with a local timestamp and hands them to one process-wide sink. SetLogSink and
 * Log share a mutex, so handler and level change together and lines reach the handler one at a
 * time.
 */
#include "log.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <mutex>

namespace ostrel {
namespace yorb {
namespace impl {

namespace {

std::mutex g_sink_mutex;
OVXLogHandler g_sink = nullptr;
int g_sink_level = OVX_LOG_INFO;

const char* LevelName(OVXLogLevel level) {
  switch (level) {
    case OVX_LOG_DEBUG:
      return "D";
    case OVX_LOG_INFO:
      return "I";
    case OVX_LOG_WARNING:
      return "W";
    case OVX_LOG_ERROR:
      return "E";
  }
  return "?";
}

}  // namespace

void SetLogSink(int level, OVXLogHandler handler) {
  std::lock_guard<std::mutex> lock(g_sink_mutex);
  g_sink = handler;
  g_sink_level = level;
}

void Log(OVXLogLevel level, const std::string& line) {
  std::lock_guard<std::mutex> lock(g_sink_mutex);
  if (!g_sink || level < g_sink_level)
    return;
  timeval now;
  gettimeofday(&now, nullptr);
  tm parts;
  localtime_r(&now.tv_sec, &parts);
  char stamp[40];
  // tm counts years from 1900 and months from 0. A tv_usec of 45678 is printed as 045
  // milliseconds.
  snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900, parts.tm_mon + 1,
           parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(now.tv_usec / 1000));
  std::string text = std::string("[") + stamp + "][" + LevelName(level) + "][davidi] " + line + "\n";
  // The handler runs with the mutex held, so it must not call Log or SetLogSink itself. The text
  // is valid only during the call.
  g_sink(level, text.c_str());
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
