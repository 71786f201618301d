// The UI-thread benchmark: real view-models and screens under heavy data, each step measured for the longest
// stall of the UI thread, its total time and the peak resident memory. Not a test: run by hand,
//   build/bin/vonmir_ui_benchmark [--brief] [section ...]
// with no section named, every section runs; with --brief, on small data, to see that each step still finishes
// (the test command runs each section so). Ends with 1 when a step did not finish. Figures and goals in README.md
// of this folder.
#include <QApplication>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "vonmir_ui/benchmarks/ui_stall_meter.h"
#include "vonmir_ui/testing/ui_queue_pump.h"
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
  // Its loop turns the runtime's UI queue as the client's does, each post waking it: the answers of workers (the
  // avatar painter's, the viewer's) come through that queue.
  ui_testing::UiQueuePump::Install();
  // The client's fonts, loaded as the client loads them before any of its windows.
  client_zell::VonmirApplication::Instance().InitFontsFrom(
      base::FilePath(VONMIR_SOURCE_DIR).Append("resources").Append("fonts"));
  std::vector<std::string> wanted;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--brief") == 0)
      vonmir_bench::SetBrief(true);
    else
      wanted.emplace_back(argv[i]);
  }
  std::printf("%-10s %-60s %10s %10s %10s %10s\n", "section", "step", "stall ms", "total ms", "peak MiB", "growth");
  int unfinished = 0;
  for (const std::string& name : wanted) {
    const auto& sections = vonmir_bench::Sections();
    if (std::none_of(sections.begin(), sections.end(), [&name](const auto& known) { return known.first == name; })) {
      std::fprintf(stderr, "no section %s\n", name.c_str());
      ++unfinished;
    }
  }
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
