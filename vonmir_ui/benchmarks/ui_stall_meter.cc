#include "vonmir_ui/benchmarks/ui_stall_meter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <string>

#include "testing/peak_memory.h"

namespace vonmir_bench {

namespace {
constexpr int kTickMs = 10;
bool brief = false;
}  // namespace

bool Brief() {
  return brief;
}

void SetBrief(bool on) {
  brief = on;
}

double PeakRssMb() {
  return peak_memory::PeakRssMb();
}

void ResetPeakRss() {
  peak_memory::ResetPeakRss();
}

StepResult StallMeter::Measure(const std::string& step, const std::function<void()>& start,
                               const std::function<bool()>& done, int limit_ms) {
  if (Brief())
    limit_ms = std::min(limit_ms, kBriefLimitMs);
  // Settle what earlier steps left queued, so their work is not counted here.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  ResetPeakRss();
  const double start_rss_mb = PeakRssMb();

  QElapsedTimer since_tick;
  qint64 longest_gap = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(kTickMs);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest_gap = std::max(longest_gap, since_tick.elapsed());
    since_tick.restart();
  });

  QElapsedTimer total;
  total.start();
  since_tick.start();
  ticker.start();
  start();
  // The gap while `start` itself ran counts as a stall too.
  longest_gap = std::max(longest_gap, since_tick.elapsed());
  bool finished = true;
  // Sleeps until the next event (the ticker's at the latest), as the client's own loop does: QCoreApplication's
  // processEvents with a time drops the wait and spins, and a loaded machine keeps a spinning thread waiting
  // for the processor far longer than one that sleeps, which the ticker counted as the client's stall.
  QEventLoop loop;
  while (!done()) {
    if (total.elapsed() > limit_ms) {
      finished = false;
      break;
    }
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  longest_gap = std::max(longest_gap, since_tick.elapsed());
  ticker.stop();

  StepResult result;
  result.section = section_;
  result.step = step;
  result.total_ms = total.nsecsElapsed() / 1e6;
  // A tick is due every kTickMs; what goes beyond that is time the loop was kept away.
  result.longest_stall_ms = std::max<qint64>(0, longest_gap - kTickMs);
  result.peak_rss_mb = PeakRssMb();
  result.growth_mb = result.peak_rss_mb - start_rss_mb;
  result.finished = finished;
  results_.push_back(result);
  return result;
}

void StallMeter::Broken(const std::string& step) {
  StepResult result;
  result.section = section_;
  result.step = step;
  result.finished = false;
  results_.push_back(result);
}

StepResult StallMeter::Measure(const std::string& step, const std::function<void()>& start) {
  bool posted_done = false;
  return Measure(
      step,
      [&] {
        start();
        QTimer::singleShot(0, [&] { posted_done = true; });
      },
      [&] { return posted_done; });
}

}  // namespace vonmir_bench
