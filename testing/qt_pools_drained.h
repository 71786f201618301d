// For test programs with a Qt application: after each test and at the program's end, waits for the work of the
// thread pools the client keeps (the screens' picture decodes, the capture's writer under the application), so
// that no test's decode or write runs on into the next test or into the program's exit, where a thread still
// inside Qt meets the exit's destructors; then ends the picture decoder processes and counts that none is left.
#ifndef TESTING_QT_POOLS_DRAINED_H_
#define TESTING_QT_POOLS_DRAINED_H_

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "utility/picture_decode_lanes.h"

namespace testing_qt {

// This process's children that run a picture decoder program, reaped or not.
inline int PictureDecoderChildren() {
  int found = 0;
  DIR* processes = opendir("/proc");
  if (!processes)
    return 0;
  while (dirent* entry = readdir(processes)) {
    const std::string folder = std::string("/proc/") + entry->d_name;
    std::ifstream stat(folder + "/stat");
    std::string line;
    if (!std::getline(stat, line))
      continue;
    // "pid (name) state ppid ...": the name may hold anything, so it is read up to its last parenthesis.
    const size_t name_end = line.rfind(')');
    const size_t name_start = line.find('(');
    if (name_end == std::string::npos || name_start == std::string::npos)
      continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + name_end + 1, " %c %d", &state, &parent) != 2 || parent != getpid())
      continue;
    // The name is cut at 15 characters: the program's own, "vonmir_picture_decoder", is told by its file.
    char program[512] = {};
    const ssize_t length = readlink((folder + "/exe").c_str(), program, sizeof(program) - 1);
    const std::string name = line.substr(name_start + 1, name_end - name_start - 1);
    if ((length > 0 &&
         std::string(program, static_cast<size_t>(length)).find("picture_decoder") != std::string::npos) ||
        name.rfind("vonmir_picture", 0) == 0 || name.rfind("vonmir_rogue_pi", 0) == 0)
      ++found;
  }
  closedir(processes);
  return found;
}

class PoolsDrained : public ::testing::EmptyTestEventListener {
 public:
  // Far above what any decode or write takes on a loaded machine; past it the program stops, saying why.
  static constexpr int kLimitMs = 5 * 60 * 1000;

  static void Drain() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
      return;
    // The picture decodes' pool outlives the application, for the process's exit.
    QList<QThreadPool*> pools = app->findChildren<QThreadPool*>();
    pools.append(utility::PictureDecodeThreads());
    for (QThreadPool* pool : pools) {
      if (!pool->waitForDone(kLimitMs)) {
        std::fprintf(stderr, "a thread pool of the application still works after %d ms\n", kLimitMs);
        std::abort();
      }
    }
    // Nor is a picture decoder process left: the next test starts its own.
    utility::EndPictureDecodes();
    if (const int left = PictureDecoderChildren()) {
      std::fprintf(stderr, "%d picture decoder processes are left after the decodes ended\n", left);
      std::abort();
    }
  }

 private:
  void OnTestEnd(const ::testing::TestInfo&) override { Drain(); }
  void OnTestProgramEnd(const ::testing::UnitTest&) override { Drain(); }
};

// Call once the program's Qt application exists; later calls do nothing.
inline void DrainPoolsAfterEachTest() {
  static const bool added = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PoolsDrained);
    return true;
  }();
  (void)added;
}

}  // namespace testing_qt

#endif  // TESTING_QT_POOLS_DRAINED_H_
