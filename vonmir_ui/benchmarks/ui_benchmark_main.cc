// The UI-thread benchmark: real view-models and screens under heavy data, each step measured for the longest
// stall of the UI thread, its total time and the peak resident memory. Not a test: run by hand,
//   build/bin/vonmir_ui_benchmark [section ...]
// with no section named, every section runs. Figures and goals in README.md of this folder.
#include <QApplication>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "vonmir_ui/benchmarks/ui_stall_meter.h"
#include "vonmir_ui/vonmir_application.h"

namespace vonmir_bench {

namespace {
std::vector<std::pair<std::string, Section>>& Sections() {
  static std::vector<std::pair<std::string, Section>> sections;
  return sections;
}
}  // namespace

bool RegisterSection(const char* name, Section section) {
  Sections().emplace_back(name, std::move(section));
  return true;
}

}  // namespace vonmir_bench

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The client's fonts, loaded as the client loads them before any of its windows.
  client_zell::VonmirApplication::Instance().InitFontsFrom(
      base::FilePath(VONMIR_SOURCE_DIR).Append("resources").Append("fonts"));
  std::vector<std::string> wanted(argv + 1, argv + argc);
  std::printf("%-10s %-60s %10s %10s %10s %10s\n", "section", "step", "stall ms", "total ms", "peak MiB", "growth");
  int unfinished = 0;
  for (auto& [name, section] : vonmir_bench::Sections()) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end())
      continue;
    vonmir_bench::StallMeter meter(name);
    section(meter);
    for (const auto& r : meter.results()) {
      std::printf("%-10s %-60s %10.1f %10.1f %10.1f %10.1f%s\n", r.section.c_str(), r.step.c_str(), r.longest_stall_ms,
                  r.total_ms, r.peak_rss_mb, r.growth_mb, r.finished ? "" : "  (did not finish)");
      unfinished += r.finished ? 0 : 1;
    }
    std::fflush(stdout);
  }
  return unfinished == 0 ? 0 : 1;
}
