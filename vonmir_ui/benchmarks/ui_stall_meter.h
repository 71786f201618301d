// Measures how long the UI thread stays away from its event loop while a step of real work runs: a 10 ms timer
// on the UI thread records the longest gap between its ticks, beside the step's total time and the process's
// peak resident memory during the step.
#ifndef VONMIR_UI_BENCHMARKS_UI_STALL_METER_H_
#define VONMIR_UI_BENCHMARKS_UI_STALL_METER_H_

#include <functional>
#include <string>
#include <vector>

namespace vonmir_bench {

struct StepResult {
  std::string section;
  std::string step;
  double longest_stall_ms = 0;
  double total_ms = 0;
  double peak_rss_mb = 0;
  // How far the peak rose above what the process held when the step started.
  double growth_mb = 0;
  bool finished = true;
};

class StallMeter {
 public:
  explicit StallMeter(std::string section) : section_(std::move(section)) {}

  // Runs `start` on the UI thread, then turns the event loop until `done` says the step has ended (checked after
  // every event batch) or `limit_ms` passes. A step whose work is synchronous shows its whole time as one stall.
  StepResult Measure(const std::string& step, const std::function<void()>& start, const std::function<bool()>& done,
                     int limit_ms = 600000);
  // A step that is finished once `start` returns and its posted work has run.
  StepResult Measure(const std::string& step, const std::function<void()>& start);
  // A step that could not be run at all: it counts as one that did not finish.
  void Broken(const std::string& step);

  const std::vector<StepResult>& results() const { return results_; }

 private:
  std::string section_;
  std::vector<StepResult> results_;
};

// A brief run (--brief, as the test command runs each section once) checks that every step still finishes rather
// than measuring it: the sections make their data small, and no step is waited for longer than kBriefLimitMs.
constexpr int kBriefLimitMs = 120000;
bool Brief();
void SetBrief(bool brief);
// `full` in a measuring run, `brief` in a brief one.
inline int BriefOr(int brief, int full) {
  return Brief() ? brief : full;
}

// The process's peak resident memory so far (VmHWM), in MiB; ResetPeakRss starts the peak again from now.
double PeakRssMb();
void ResetPeakRss();

// A section of the benchmark program: named on its command line, run in the order of registration.
using Section = std::function<void(StallMeter&)>;
bool RegisterSection(const char* name, Section section);

}  // namespace vonmir_bench

#endif  // VONMIR_UI_BENCHMARKS_UI_STALL_METER_H_
