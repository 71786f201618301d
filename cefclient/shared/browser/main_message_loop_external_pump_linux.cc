// The external pump over glib: a work source on the default main context, woken through a pipe.
#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "cefclient/shared/browser/main_message_loop_external_pump.h"
#include "include/cef_app.h"

namespace client {

namespace {

class MainMessageLoopExternalPumpLinux;

struct WorkSource {
  GSource source;
  MainMessageLoopExternalPumpLinux* pump;
};

gboolean WorkSourcePrepare(GSource* source, gint* timeout_ms);
gboolean WorkSourceCheck(GSource* source);
gboolean WorkSourceDispatch(GSource* source, GSourceFunc unused_func, gpointer unused_data);

GSourceFuncs WorkSourceFuncs = {WorkSourcePrepare, WorkSourceCheck, WorkSourceDispatch, nullptr, nullptr, nullptr};

double NowSeconds() {
  CefTime now;
  now.Now();
  return now.GetDoubleT();
}

class MainMessageLoopExternalPumpLinux : public MainMessageLoopExternalPump {
 public:
  MainMessageLoopExternalPumpLinux();
  ~MainMessageLoopExternalPumpLinux() override;

  // MainMessageLoopStd:
  int Run() override;
  void Quit() override;

  // MainMessageLoopExternalPump:
  void OnScheduleMessagePumpWork(int64_t delay_ms) override;

  int HandlePrepare();
  bool HandleCheck();
  void HandleDispatch();

 protected:
  void SetTimer(int64_t delay_ms) override;
  void KillTimer() override;
  bool IsTimerPending() override;

 private:
  int64_t GetTimeIntervalMilliseconds(const CefTime& from) const {
    return TimeIntervalMilliseconds(from.GetDoubleT(), NowSeconds());
  }

  bool should_quit_ = false;
  GMainContext* context_;
  GSource* work_source_;
  CefTime delayed_work_time_;
  int wakeup_pipe_read_ = -1;
  int wakeup_pipe_write_ = -1;
  std::unique_ptr<GPollFD> wakeup_gpollfd_;
};

MainMessageLoopExternalPumpLinux::MainMessageLoopExternalPumpLinux()
    : context_(g_main_context_default()), wakeup_gpollfd_(new GPollFD) {
  delayed_work_time_.SetDoubleT(0);  // the zero time: no timer

  int fds[2];
  // Not blocking: a full pipe wakes the source already, and a post goes on instead of waiting for the UI thread.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    fds[0] = fds[1] = -1;  // nothing wakes the source; the timer still pumps
  wakeup_pipe_read_ = fds[0];
  wakeup_pipe_write_ = fds[1];
  wakeup_gpollfd_->fd = wakeup_pipe_read_;
  wakeup_gpollfd_->events = G_IO_IN;
  wakeup_gpollfd_->revents = 0;

  work_source_ = g_source_new(&WorkSourceFuncs, sizeof(WorkSource));
  static_cast<WorkSource*>(static_cast<void*>(work_source_))->pump = this;
  g_source_add_poll(work_source_, wakeup_gpollfd_.get());
  // Other sources of the context go first.
  g_source_set_priority(work_source_, G_PRIORITY_DEFAULT_IDLE);
  // A nested loop may run from inside the dispatch.
  g_source_set_can_recurse(work_source_, TRUE);
  g_source_attach(work_source_, context_);
}

MainMessageLoopExternalPumpLinux::~MainMessageLoopExternalPumpLinux() {
  g_source_destroy(work_source_);
  g_source_unref(work_source_);
  if (wakeup_pipe_read_ >= 0)
    close(wakeup_pipe_read_);
  if (wakeup_pipe_write_ >= 0)
    close(wakeup_pipe_write_);
}

int MainMessageLoopExternalPumpLinux::Run() {
  // The first iteration never blocks; later ones block only when the previous one did nothing.
  bool more_work_is_plausible = true;
  for (;;) {
    bool block = !more_work_is_plausible;
    more_work_is_plausible = g_main_context_iteration(context_, block);
    if (should_quit_)
      break;
  }

  // Give the runtime about half a second to finish what is pending.
  for (int i = 0; i < 10; ++i) {
    CefDoMessageLoopWork();
    usleep(50000);
  }
  return 0;
}

void MainMessageLoopExternalPumpLinux::Quit() {
  should_quit_ = true;
}

void MainMessageLoopExternalPumpLinux::OnScheduleMessagePumpWork(int64_t delay_ms) {
  // One write and no other state: callable from any thread without a lock.
  if (wakeup_pipe_write_ < 0)
    return;
  ssize_t written;
  do {
    written = write(wakeup_pipe_write_, &delay_ms, sizeof(int64_t));
  } while (written < 0 && errno == EINTR);
}

int MainMessageLoopExternalPumpLinux::HandlePrepare() {
  return static_cast<int>(GetTimeIntervalMilliseconds(delayed_work_time_));
}

bool MainMessageLoopExternalPumpLinux::HandleCheck() {
  if (wakeup_gpollfd_->revents & G_IO_IN) {
    int64_t delay_ms[2];
    ssize_t bytes;
    do {
      bytes = read(wakeup_pipe_read_, delay_ms, sizeof(delay_ms));
    } while (bytes < 0 && errno == EINTR);
    // Two requests read at once: the later one stands.
    if (bytes == static_cast<ssize_t>(sizeof(int64_t)))
      OnScheduleWork(delay_ms[0]);
    else if (bytes == static_cast<ssize_t>(sizeof(delay_ms)))
      OnScheduleWork(delay_ms[1]);
  }
  return GetTimeIntervalMilliseconds(delayed_work_time_) == 0;
}

void MainMessageLoopExternalPumpLinux::HandleDispatch() {
  OnTimerTimeout();
}

void MainMessageLoopExternalPumpLinux::SetTimer(int64_t delay_ms) {
  delayed_work_time_.SetDoubleT(NowSeconds() + static_cast<double>(delay_ms) / 1000.0);
}

void MainMessageLoopExternalPumpLinux::KillTimer() {
  delayed_work_time_.SetDoubleT(0);
}

bool MainMessageLoopExternalPumpLinux::IsTimerPending() {
  return GetTimeIntervalMilliseconds(delayed_work_time_) > 0;
}

MainMessageLoopExternalPumpLinux* PumpOf(GSource* source) {
  return reinterpret_cast<WorkSource*>(source)->pump;
}

gboolean WorkSourcePrepare(GSource* source, gint* timeout_ms) {
  *timeout_ms = PumpOf(source)->HandlePrepare();
  return FALSE;
}

gboolean WorkSourceCheck(GSource* source) {
  return PumpOf(source)->HandleCheck();
}

gboolean WorkSourceDispatch(GSource* source, GSourceFunc unused_func, gpointer unused_data) {
  PumpOf(source)->HandleDispatch();
  return TRUE;
}

}  // namespace

// static
std::unique_ptr<MainMessageLoopExternalPump> MainMessageLoopExternalPump::Create() {
  return std::unique_ptr<MainMessageLoopExternalPump>(new MainMessageLoopExternalPumpLinux());
}

}  // namespace client
