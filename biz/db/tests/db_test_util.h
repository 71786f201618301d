// Helpers of the storage tests: a scratch directory, a latch, and a hold on the file-background thread.
#ifndef BIZ_DB_TESTS_DB_TEST_UTIL_H_
#define BIZ_DB_TESTS_DB_TEST_UTIL_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "biz/db/db_error_result.h"
#include "biz/testing/wait.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {
namespace db_test {

constexpr std::chrono::seconds kGenerousWait(30);

// A new directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() { base::CreateNewTempDirectory("vonmir_db_tables", &path_); }
  ~TempDir() { base::DeleteFile(path_, true); }
  base::FilePath Path(const std::string& name) const { return path_.Append(name); }

 private:
  base::FilePath path_;
};

// Counts signals and lets a test wait for a number of them.
class Latch {
 public:
  void Signal() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGenerousWait, [this, count] { return count_ >= count; });
  }
  int count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Records the outcomes of one write, so that a test can tell that exactly one arrived.
struct Outcomes {
  Latch done;
  std::mutex mutex;
  int successes = 0;
  std::vector<DBErrorResult> failures;

  std::function<void()> OnSuccess() {
    return [this] {
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++successes;
      }
      done.Signal();
    };
  }
  std::function<void(const DBErrorResult&)> OnFailure() {
    return [this](const DBErrorResult& error) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        failures.push_back(error);
      }
      done.Signal();
    };
  }
  int total() {
    std::lock_guard<std::mutex> lock(mutex);
    return successes + static_cast<int>(failures.size());
  }
};

// Keeps the file-background thread busy until released, so that what is posted meanwhile waits.
class FileThreadHold {
 public:
  FileThreadHold() : started_(std::make_shared<Latch>()), release_(std::make_shared<Latch>()) {
    std::shared_ptr<Latch> started = started_;
    std::shared_ptr<Latch> release = release_;
    CefPostTask(TID_FILE_BACKGROUND, [started, release] {
      started->Signal();
      release->WaitFor(1);
    });
    started_->WaitFor(1);
  }
  ~FileThreadHold() { Release(); }
  void Release() {
    if (!released_) {
      released_ = true;
      release_->Signal();
    }
  }

 private:
  std::shared_ptr<Latch> started_;
  std::shared_ptr<Latch> release_;
  bool released_ = false;
};

// Returns once every write posted so far has run.
inline bool FlushWrites() {
  return biz_testing::FlushFileThread(kGenerousWait);
}

}  // namespace db_test
}  // namespace biz

#endif  // BIZ_DB_TESTS_DB_TEST_UTIL_H_
