/*
 * Builds log lines and delivers them to a handler, the terminal or a file. A LogMessage writes its
 * prefix into a stream when constructed, and its destructor sends the finished line. Prefix
 * switches, levels and the handler are atomics, so they can change while other threads log; the
 * destination and the file descriptor change together under the sink's mutex. A fatal message
 * aborts the process after delivery, also when the handler took it.
 */
#include "base/logging.h"
#include "base/logging_terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <mutex>

namespace logging {
namespace {

// Indexed by severity, so the order must follow the LOG_ constants.
const char* const kSeverityNames[] = {"INFO", "WARNING", "ERROR", "FATAL"};

std::atomic<bool> g_log_process_id{true};
std::atomic<bool> g_log_thread_id{true};
std::atomic<bool> g_log_timestamp{true};
std::atomic<bool> g_log_tickcount{false};
std::atomic<int> g_min_log_level{LOG_INFO};
std::atomic<int> g_terminal_min_log_level{LOG_INFO};
std::atomic<LogMessageHandlerFunction> g_log_message_handler{nullptr};

// Guards the destination and the file, whatever lock_log says; with O_APPEND and one write() per line,
// lines of several processes sharing the file do not interleave either.
struct Sink {
  std::mutex mutex;
  uint32_t destination = LOG_DEFAULT;
  int fd = -1;
};

Sink& GetSink() {
  static Sink* sink = new Sink;  // never destroyed: static destructors may still log
  return *sink;
}

// Repeats after partial writes and EINTR, and drops the rest of the line on other errors. It runs
// with the sink's mutex held, so logging a failure from here would lock that mutex twice.
void WriteAll(int fd, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

bool InitLogging(const LoggingSettings& settings) {
  Sink& sink = GetSink();
  std::lock_guard<std::mutex> lock(sink.mutex);
  sink.destination = settings.logging_dest;
  // A repeated call replaces the file. The lock keeps other threads from writing to a descriptor
  // that has just been closed.
  if (sink.fd >= 0) {
    close(sink.fd);
    sink.fd = -1;
  }
  if (!(settings.logging_dest & LOG_TO_FILE))
    return true;
  if (!settings.log_file || !*settings.log_file)
    return false;
  // Unlinking gives this run a new file, while a process that still has the old one open goes on
  // writing to the old one.
  if (settings.delete_old == DELETE_OLD_LOG_FILE)
    unlink(settings.log_file);
  // The log names users and servers: its owner's alone, also when an older run left it readable.
  sink.fd = open(settings.log_file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (sink.fd >= 0)
    fchmod(sink.fd, 0600);
  return sink.fd >= 0;
}

void SetLogItems(bool enable_process_id, bool enable_thread_id, bool enable_timestamp, bool enable_tickcount) {
  g_log_process_id = enable_process_id;
  g_log_thread_id = enable_thread_id;
  g_log_timestamp = enable_timestamp;
  g_log_tickcount = enable_tickcount;
}

void SetMinLogLevel(int level) {
  // Capped so that a fatal message always reaches the minimum. LogMessage does not check this
  // level itself.
  g_min_log_level = level < LOG_FATAL ? level : LOG_FATAL;
}

int GetMinLogLevel() {
  return g_min_log_level;
}

void SetTerminalMinLogLevel(int level) {
  // Needs no cap: errors and fatal messages go to stderr whatever this level is.
  g_terminal_min_log_level = level;
}

int GetTerminalMinLogLevel() {
  return g_terminal_min_log_level;
}

void SetLogMessageHandler(LogMessageHandlerFunction handler) {
  g_log_message_handler = handler;
}

LogMessageHandlerFunction GetLogMessageHandler() {
  return g_log_message_handler;
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : severity_(severity), file_(file), line_(line) {
  // "a/b/c.cc" is shown as "c.cc"; the handler still receives the full path.
  const char* base_name = std::strrchr(file, '/');
  base_name = base_name ? base_name + 1 : file;

  stream_ << '[';
  if (g_log_process_id)
    stream_ << getpid() << ':';
  if (g_log_thread_id)
    stream_ << static_cast<long>(syscall(SYS_gettid)) << ':';
  if (g_log_timestamp) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t seconds = tv.tv_sec;
    struct tm local;
    localtime_r(&seconds, &local);
    // Month 3, day 5 at 14:07:09 gives "0305/140709." and then six digits of microseconds. setw
    // lasts for one item and is repeated, while setfill persists and is set back to a space at the
    // end.
    stream_ << std::setfill('0') << std::setw(2) << 1 + local.tm_mon << std::setw(2) << local.tm_mday << '/'
            << std::setw(2) << local.tm_hour << std::setw(2) << local.tm_min << std::setw(2) << local.tm_sec << '.'
            << std::setw(6) << tv.tv_usec << ':' << std::setfill(' ');
  }
  if (g_log_tickcount) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds on a clock that does not jump when the time is set: 12 s and 345678901 ns give
    // 12345.
    stream_ << static_cast<unsigned long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 << ':';
  }
  // Severities below LOG_INFO are verbose levels, shown with the sign turned: -2 becomes
  // "VERBOSE2".
  if (severity >= LOG_INFO && severity <= LOG_FATAL)
    stream_ << kSeverityNames[severity];
  else
    stream_ << "VERBOSE" << -severity;
  stream_ << ':' << base_name << '(' << line << ")] ";
  // The length of the prefix, which lets a handler find where the caller's own text starts.
  message_start_ = static_cast<size_t>(stream_.tellp());
}

LogMessage::~LogMessage() {
  std::string text = stream_.str();
  if (text.empty() || text.back() != '\n')
    text.push_back('\n');
  // Loaded once, so the test and the call use the same pointer even if another thread replaces the
  // handler in between.
  LogMessageHandlerFunction handler = g_log_message_handler;
  if (handler && handler(severity_, file_, line_, message_start_, text)) {
    if (severity_ == LOG_FATAL)
      abort();
    return;
  }

  Sink& sink = GetSink();
  {
    std::lock_guard<std::mutex> lock(sink.mutex);
    // If the file could not be opened, to_file is false and an enabled terminal gets every line.
    // With both enabled, a file open and a terminal level of LOG_WARNING, an INFO line goes to the
    // file alone.
    const bool to_file = (sink.destination & LOG_TO_FILE) && sink.fd >= 0;
    // A file-only set-up still shows errors on the terminal; lines the terminal leaves out stay in the file.
    const bool to_terminal = (sink.destination & (LOG_TO_STDERR | LOG_TO_SYSTEM_DEBUG_LOG)) &&
                             (!to_file || severity_ >= g_terminal_min_log_level);
    if (to_terminal || severity_ >= LOG_ERROR)
      WriteAll(STDERR_FILENO, text);
    if (to_file)
      WriteAll(sink.fd, text);
  }
  // Aborts only after the line has been written.
  if (severity_ == LOG_FATAL)
    abort();
}

}  // namespace logging
