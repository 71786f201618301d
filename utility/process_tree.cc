#include "utility/process_tree.h"

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <thread>

namespace utility {

namespace {

constexpr int kStopRounds = 20;
constexpr std::chrono::milliseconds kEndPoll{5};

// The text of /proc/<pid>/stat from its state on ("S 1234 ..."): the command name before it may hold any
// character, and ends at the last ')'. Empty when the process is gone.
std::string StatAfterName(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* file = fopen(path.c_str(), "re");
  if (!file)
    return std::string();
  char buffer[1024];
  const size_t got = fread(buffer, 1, sizeof(buffer) - 1, file);
  fclose(file);
  const std::string text(buffer, got);
  const size_t end = text.rfind(')');
  return end == std::string::npos || end + 2 >= text.size() ? std::string() : text.substr(end + 2);
}

// Ended: gone, or a zombie that its parent has not reaped yet.
bool Ended(pid_t pid) {
  const std::string stat = StatAfterName(pid);
  return stat.empty() || stat[0] == 'Z' || stat[0] == 'X';
}

std::multimap<pid_t, pid_t> ChildrenByParent() {
  std::multimap<pid_t, pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc)
    return children;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0')
      continue;
    const std::string stat = StatAfterName(static_cast<pid_t>(pid));
    long parent = 0;
    if (!stat.empty() && sscanf(stat.c_str(), "%*c %ld", &parent) == 1)
      children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
  }
  closedir(proc);
  return children;
}

}  // namespace

std::vector<pid_t> DescendantsOf(pid_t root) {
  const std::multimap<pid_t, pid_t> children = ChildrenByParent();
  std::vector<pid_t> found;
  std::vector<pid_t> parents = {root};
  // Breadth first: each level after the one above it.
  while (!parents.empty()) {
    std::vector<pid_t> next;
    for (pid_t parent : parents) {
      auto range = children.equal_range(parent);
      for (auto it = range.first; it != range.second; ++it)
        next.push_back(it->second);
    }
    found.insert(found.end(), next.begin(), next.end());
    parents = std::move(next);
  }
  return found;
}

bool EndDescendants(std::chrono::milliseconds limit) {
  // A stopped process forks no more: once a look finds nothing new, the set is whole. A stopped parent keeps its
  // children, so none is lost to a reparenting meanwhile.
  std::set<pid_t> stopped;
  for (int round = 0; round < kStopRounds; ++round) {
    bool grew = false;
    for (pid_t pid : DescendantsOf(getpid())) {
      if (stopped.insert(pid).second) {
        kill(pid, SIGSTOP);
        grew = true;
      }
    }
    if (!grew)
      break;
  }
  for (pid_t pid : stopped)
    kill(pid, SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (pid_t pid : stopped) {
    while (!Ended(pid)) {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      std::this_thread::sleep_for(kEndPoll);
    }
  }
  return true;
}

}  // namespace utility
