#include "utility/thread_post.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_task.h"
#include "platform/cef/testing/cef_task_testing.h"

namespace {

// Where and with what each call ran; posted calls run on other threads.
class Recorder : public std::enable_shared_from_this<Recorder> {
 public:
  // Runs on the file-background thread, whatever thread it is called on.
  void Note(const std::string& text, int number) {
    if (utility::PostUnlessOn(TID_FILE_BACKGROUND, &Recorder::Note, shared_from_this(), text, number))
      return;
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(text + "/" + std::to_string(number));
    on_file_thread_.push_back(CefCurrentlyOn(TID_FILE_BACKGROUND));
  }
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::vector<bool> on_file_thread() {
    std::lock_guard<std::mutex> lock(mutex_);
    return on_file_thread_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<bool> on_file_thread_;
};

TEST(PostUnlessOnTest, OffTheThreadTheCallMovesThereWithCopiesOfItsArguments) {
  auto recorder = std::make_shared<Recorder>();
  std::string text = "first";
  recorder->Note(text, 1);
  text = "changed after the call";  // the posted call holds its own copy
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  EXPECT_EQ(std::vector<std::string>{"first/1"}, recorder->calls());
  EXPECT_EQ(std::vector<bool>{true}, recorder->on_file_thread());
}

TEST(PostUnlessOnTest, OnTheThreadTheCallGoesOnAtOnce) {
  auto recorder = std::make_shared<Recorder>();
  std::vector<std::string> seen_inside;
  CefPostTask(TID_FILE_BACKGROUND, [recorder, &seen_inside] {
    recorder->Note("inline", 2);
    seen_inside = recorder->calls();  // nothing was posted: the call has already run
  });
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
  EXPECT_EQ(std::vector<std::string>{"inline/2"}, seen_inside);
}

TEST(PostUnlessOnTest, FreeFunctionsAndOtherThreads) {
  static std::vector<std::string> ui_calls;
  struct Ui {
    static void Show(const std::string& text) {
      if (utility::PostUnlessOn(TID_UI, &Ui::Show, text))
        return;
      ui_calls.push_back(text);
    }
  };
  ui_calls.clear();  // a repeated run starts from nothing
  CefPostTask(TID_IO, [] { Ui::Show("from io"); });
  ASSERT_TRUE(cef_testing::FlushThread(TID_IO));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  EXPECT_EQ(std::vector<std::string>{"from io"}, ui_calls);
}

}  // namespace
