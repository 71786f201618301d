// The process's peak resident memory (VmHWM), or another's of its own, for tests and benchmarks that bound what a
// step may take.
#ifndef TESTING_PEAK_MEMORY_H_
#define TESTING_PEAK_MEMORY_H_

#include <fstream>
#include <functional>
#include <string>

namespace peak_memory {

// The peak so far of the process whose status is at `status_path`, in MiB; 0 when it cannot be read.
inline double PeakRssMbAt(const std::string& status_path) {
  std::ifstream status(status_path);
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The peak so far, in MiB.
inline double PeakRssMb() {
  return PeakRssMbAt("/proc/self/status");
}

// The peak so far of the process `pid` (a picture decoder, read by its client), in MiB; 0 when it is gone.
inline double PeakRssMbOf(int pid) {
  return PeakRssMbAt("/proc/" + std::to_string(pid) + "/status");
}

// Starts the peak again from what the process holds now ("5": Linux 4.0 and later).
inline void ResetPeakRss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// How far `step` raises the peak above what the process holds when it starts, in MiB.
inline double PeakGrowthMb(const std::function<void()>& step) {
  ResetPeakRss();
  const double before = PeakRssMb();
  step();
  return PeakRssMb() - before;
}

}  // namespace peak_memory

#endif  // TESTING_PEAK_MEMORY_H_
