// The chat page's cost of a burst of messages into the open chat, on the page bench (the packed page in the
// engine, the real families, A and B on the engine stand-in and the local gateway). Not a test: run by hand,
//   build/tests/vonmir_client_pages_benchmark [--brief]
// Figures and how they were taken in README.md of this folder. The burst comes in tenths; each tenth is a step,
// from its first event until the page shows its last row: the page's longest stall (a 10 ms timer in the page:
// what its longest gap exceeds 10 ms by), the step's total time, and the renderer's resident memory and its peak.
// --brief sends a tenth as many, to see that every step still finishes.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cef/webengine/tests/engine_processes.h"
// Last: it brings Xlib.
#include "platform/cef/webengine/tests/pages/client_pages_test_support.h"

namespace {

bool Brief() {
  for (const std::string& argument : testing::internal::GetArgvs()) {
    if (argument == "--brief")
      return true;
  }
  return false;
}

// A field of /proc/PID/status in MiB ("VmRSS", "VmHWM"), summed over the engine's renderers.
double RenderersMb(const std::string& field) {
  double kb = 0;
  webengine_testing::ForEachEngineProcess([&](const std::string& pid, int parent) {
    if (parent == getpid())
      return;  // a zygote
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(field + ":", 0) == 0)
        kb += std::stod(line.substr(field.size() + 1));
    }
  });
  return kb / 1024;
}

class ChatPageBurst : public pages_testing::ClientPagesTest {};

TEST_F(ChatPageBurst, TenthsOfABurstIntoTheOpenChat) {
  const int count = Brief() ? 100 : 1000;
  const int tenth = count / 10;
  // The chat opened on the user's one text, once it shows it: the burst comes into a list that has been loaded.
  const std::string first = user_a_->SendText(cid_, "开始")->ok.last().mid;
  CefRefPtr<CefBrowser> page = OpenReady("chat/index.html");
  ASSERT_TRUE(page);
  ShowConversation(page, cid_);
  ASSERT_EQ(WaitFor(page, "document.querySelector('#list [data-mid=\"" + first + "\"]') && 'opened'"), "opened");
  const std::vector<ostrel::yorb::OVXMessage> burst = TextsFromB(count, "连发 ");
  ASSERT_EQ(burst.size(), static_cast<size_t>(count));
  Run(page,
      "window.stall = 0; window.tick = performance.now(); setInterval(() => { const now = performance.now(); "
      "window.stall = Math.max(window.stall, now - window.tick - 10); window.tick = now; }, 10)");

  std::printf("%-44s %10s %10s %12s %12s\n", "step", "stall ms", "total ms", "renderer MiB", "its peak");
  for (int from = 0; from < count; from += tenth) {
    WaitFor(page, "(window.stall = 0, 'reset')");
    const auto start = std::chrono::steady_clock::now();
    for (int i = from; i < from + tenth; ++i)
      Received(page, burst[i]);
    const std::string shown = "document.querySelectorAll('#list [data-key]').length";
    const std::string all = std::to_string(from + tenth + 1);
    for (std::string now = "0"; now != all;) {
      now = WaitFor(page, "(" + shown + " === " + all + " || " + shown + " > " + now + ") && String(" + shown + ")");
      ASSERT_FALSE(now.empty()) << "the page stopped at " << now;
    }
    const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double stall = std::stod(WaitFor(page, "String(Math.round(window.stall))"));
    const std::string step = "messages " + std::to_string(from + 1) + "-" + std::to_string(from + tenth) +
                             " (list of " + std::to_string(from + 1) + ")";
    std::printf("%-44s %10.0f %10.0f %12.1f %12.1f\n", step.c_str(), stall, total, RenderersMb("VmRSS"),
                RenderersMb("VmHWM"));
    std::fflush(stdout);
  }
}

}  // namespace
