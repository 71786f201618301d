// A program the process tests start, as the client starts programs of its own.
//   started_child descriptors LIST_FILE   writes the numbers of the descriptors it was started with into LIST_FILE
//   started_child tree PID_FILE           starts a child with two children of its own (as the page engine's zygote
//                                         forks its renderers), writes their three process ids into PID_FILE, then
//                                         ends through the process seam's own SIGKILL, as the client's exits do
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "utility/process_runner.h"
#include "utility/process_seam.h"

namespace {

// Written under another name first and renamed: a reader finds the whole list or none.
int ListDescriptors(const std::string& list_file) {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds)
    return 3;
  std::string numbers;
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.' || atoi(entry->d_name) == dirfd(fds))
      continue;
    numbers += std::string(entry->d_name) + "\n";
  }
  closedir(fds);
  std::ofstream(list_file + ".tmp") << numbers;
  return rename((list_file + ".tmp").c_str(), list_file.c_str()) == 0 ? 0 : 4;
}

int EndWithATree(const std::string& pid_file) {
  utility::ProcessOptions beside;
  beside.wait = false;
  const utility::ProcessOutcome shell = utility::RunProcess(
      {"sh", "-c", "sleep 120 & a=$!; sleep 120 & b=$!; echo $$ $a $b > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"; wait",
       pid_file},
      beside);
  if (!shell.started)
    return 3;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (access(pid_file.c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() > deadline)
      return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  utility::RealProcessSeam().KillSelf();
  return 5;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  const std::string mode = argv[1];
  if (mode == "descriptors")
    return ListDescriptors(argv[2]);
  if (mode == "tree")
    return EndWithATree(argv[2]);
  return 2;
}
