// For test programs with a Qt application: after each test and at the program's end, waits for the work of the
// thread pools the client keeps (the screens' picture decodes, the capture's writer under the application), so
// that no test's decode or write runs on into the next test or into the program's exit, where a thread still
// inside Qt meets the exit's destructors; then ends the picture decoder processes.
#ifndef TESTING_QT_POOLS_DRAINED_H_
#define TESTING_QT_POOLS_DRAINED_H_

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "utility/picture_decode_lanes.h"

namespace testing_qt {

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
