/*
 * Checks on which thread a picture request is answered, how many fetches it causes and what stays
 * recorded afterwards, using the real media id manager. The fixture clears the manager's record
 * around each test and collects the log, so failed fetches can be counted by their messages. A
 * test that needs a request to stay in flight first blocks the file thread, then makes its
 * requests, sets the promise and runs the threads until the answers are in.
 */
#include "vonmir_ui/image/image_loader.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/logging.h"
#include "biz/biz_others/media_id_manager.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/testing/cef_task_testing.h"

namespace client_zell {
namespace {

std::mutex g_lines_lock;
// The log handler is a plain function without a test object, so it reaches the running test's
// lines_ through this pointer. While it is null, lines are dropped.
std::vector<std::string>* g_lines = nullptr;

// Keeps the message without its prefix. Returning true tells the logging library that the line has
// been dealt with, so it is not written out as well.
bool CaptureLine(int, const char*, int, size_t message_start, const std::string& line) {
  std::lock_guard<std::mutex> hold(g_lines_lock);
  if (g_lines)
    g_lines->push_back(line.substr(message_start));
  return true;
}

class ImageLoaderTest : public ::testing::Test {
 protected:
  // Each test starts and ends with the record as a sign-out leaves it.
  void SetUp() override {
    biz::MediaIdManager::Instance().ClearMediaFiles();
    g_lines = &lines_;
    logging::SetLogMessageHandler(CaptureLine);
  }
  void TearDown() override {
    // The handler goes first, then the pointer under the lock: a call still running on another
    // thread either finishes its push or finds null, before lines_ is destroyed.
    logging::SetLogMessageHandler(nullptr);
    biz::MediaIdManager::Instance().ClearMediaFiles();
    std::lock_guard<std::mutex> hold(g_lines_lock);
    g_lines = nullptr;
  }

  // Counts lines, not occurrences: a line holding the text twice still adds 1.
  int LinesNaming(const std::string& text) {
    std::lock_guard<std::mutex> hold(g_lines_lock);
    int count = 0;
    for (const std::string& line : lines_)
      count += line.find(text) != std::string::npos;
    return count;
  }

  // Holds the file thread, where the media id manager works, until the returned promise is set.
  std::promise<void> HoldFileThread() {
    std::promise<void> release;
    // The task keeps its own copy of the shared future, so the promise can move to the caller. A
    // test that ends early frees the thread too, because destroying an unset promise also ends the
    // wait.
    auto released = release.get_future().share();
    CefPostTask(TID_FILE_BACKGROUND, [released] { released.wait(); });
    return release;
  }

  ImageLoader& loader_ = ImageLoader::Instance();
  std::vector<std::string> lines_;
};

TEST_F(ImageLoaderTest, FirstCallSeedsTheBuiltInPicturesEvenForAnEmptyId) {
  // This is the entry the loader looks for before seeding, so its absence means the next call has
  // to seed.
  EXPECT_FALSE(loader_.hasImage("#atall_disable", "thumb"));
  bool called = false;
  loader_.loadImage(
      "", "thumb", [&](const std::string&) { called = true; }, [&] { called = true; });
  // A failure would travel from the file thread to the UI thread; flushing in that order lets a
  // wrong callback arrive before the check.
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_FALSE(called);
  // Repeats the loader's own table, which cannot be reached from here, so a change there has to be
  // made here as well.
  struct Case {
    const char* media_id;
    const char* mode;
    const char* file;
  } cases[] = {
      {"#group_avatar", "origin", ":/images/logo.png"},
      {"#group_avatar", "thumb", ":/images/logo.png"},
      {"#atall_enable", "origin", ":/images/chat_atalluser_enable.png"},
      {"#atall_enable", "thumb", ":/images/chat_atalluser_enable.png"},
      {"#atall_disable", "origin", ":/images/chat_atalluser_disable.png"},
      {"#atall_disable", "thumb", ":/images/chat_atalluser_disable.png"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(loader_.hasImage(c.media_id, c.mode)) << c.media_id << c.mode;
    EXPECT_EQ(loader_.getImage(c.media_id, c.mode), c.file);
  }
}

TEST_F(ImageLoaderTest, RecordedPictureAnswersBeforeTheCallReturns) {
  std::string answered;
  loader_.loadImage(
      "#group_avatar", "thumb", [&](const std::string& path) { answered = path; }, nullptr);
  EXPECT_EQ(answered, ":/images/logo.png");
  EXPECT_FALSE(loader_.IsAleadyRequest("#group_avatar", "thumb"));
}

TEST_F(ImageLoaderTest, FailureIsLoggedAndPostedToTheUiThread) {
  // Without the hold, the fetch could fail and drop its key before IsAleadyRequest looks for it.
  std::promise<void> release = HoldFileThread();
  int failures = 0;
  bool failed_on_ui = false;
  loader_.loadImage("@notamedia", "thumb", nullptr, [&] {
    ++failures;
    failed_on_ui = CefCurrentlyOn(TID_UI);
  });
  EXPECT_TRUE(loader_.IsAleadyRequest("@notamedia", "thumb"));
  release.set_value();
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return failures > 0; }));
  // The wait above stops at the first failure; this flush gives a second one the chance to show up
  // in the count.
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(failed_on_ui);
  EXPECT_EQ(LinesNaming("DownloadMedia failed, error="), 1);
  EXPECT_EQ(LinesNaming(",media_id=@notamedia, mode=thumb"), 1);
  // The key left the record, so the picture may be asked for again.
  EXPECT_FALSE(loader_.IsAleadyRequest("@notamedia", "thumb"));

  // With no failure callback nothing is called and nothing fails.
  loader_.loadImage("@notamedia", "thumb", nullptr, nullptr);
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  // The lines add up over the test: one from the first request and one from this, which shows that
  // a new fetch was started.
  EXPECT_EQ(LinesNaming(",media_id=@notamedia, mode=thumb"), 2);
}

TEST_F(ImageLoaderTest, RequestsForAPictureInFlightShareOneFetch) {
  std::promise<void> release = HoldFileThread();
  std::atomic<int> failures{0};
  for (int i = 0; i < 3; ++i)
    loader_.loadImage("@joined", "origin", nullptr, [&] { ++failures; });
  release.set_value();
  ASSERT_TRUE(cef_testing::RunUIUntil([&] { return failures == 3; }));
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  // The line is logged once for a fetch, before its waiters are answered, so three callbacks with
  // one line mean that the requests shared it.
  EXPECT_EQ(LinesNaming(",media_id=@joined, mode=origin"), 1);
}

TEST_F(ImageLoaderTest, FetchedPictureAnswersEveryWaiterOffTheUiThread) {
  std::promise<void> release = HoldFileThread();
  std::mutex answers_lock;
  std::vector<std::string> answers;
  std::atomic<int> on_ui{0};
  auto on_success = [&](const std::string& path) {
    on_ui += CefCurrentlyOn(TID_UI);
    std::lock_guard<std::mutex> hold(answers_lock);
    answers.push_back(path);
  };
  loader_.loadImage("@arrives", "thumb", on_success, nullptr);
  loader_.loadImage("@arrives", "thumb", on_success, nullptr);
  // The file lands in the record while the fetch waits its turn, so the manager answers from the record (a
  // recorded file must be there to be taken).
  char dir[] = "/tmp/image_loader_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string arrived = std::string(dir) + "/arrived.png";
  std::ofstream(arrived) << "picture";
  // Has to follow both loadImage calls: with the file already recorded, they would answer on this
  // thread and no fetch would be tested.
  loader_.setImage("@arrives", "thumb", arrived);
  release.set_value();
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  // The folder may go only after the flush, when the manager has taken the file.
  std::filesystem::remove_all(dir);
  std::lock_guard<std::mutex> hold(answers_lock);
  // The same path twice, one for each waiter.
  EXPECT_EQ(answers, (std::vector<std::string>{arrived, arrived}));
  EXPECT_EQ(on_ui, 0);
  EXPECT_FALSE(loader_.IsAleadyRequest("@arrives", "thumb"));
}

}  // namespace
}  // namespace client_zell
