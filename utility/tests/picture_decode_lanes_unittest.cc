// The two lanes pictures are decoded in, with decodes the test holds until it lets them go: a decode the user
// opened runs while one in the background is held; each lane runs its decodes one at a time in the order given;
// the pool counts every decode given and not yet done.
#include "utility/picture_decode_lanes.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cef/tests/test_gate.h"

namespace utility {
namespace {

// What the decodes did, in order, and a wait for it.
class Record {
 public:
  void Add(const std::string& step) {
    std::lock_guard<std::mutex> hold(lock_);
    steps_.push_back(step);
    changed_.notify_all();
  }
  // Far above a loaded machine.
  bool WaitForSteps(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(60), [&] { return steps_.size() >= count; });
  }
  std::vector<std::string> Steps() {
    std::lock_guard<std::mutex> hold(lock_);
    return steps_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> steps_;
};

TEST(PictureDecodeLanesTest, AnOpenedDecodeRunsWhileTheBackgroundIsHeld) {
  TestGate background;
  Record record;
  StartPictureDecode(DecodeLane::kBackground, [&] {
    record.Add("background started");
    background.Wait();
    record.Add("background done");
  });
  StartPictureDecode(DecodeLane::kBackground, [&] { record.Add("second background"); });
  ASSERT_TRUE(record.WaitForSteps(1));
  StartPictureDecode(DecodeLane::kOpened, [&] { record.Add("opened"); });
  ASSERT_TRUE(record.WaitForSteps(2));
  EXPECT_EQ(record.Steps(), (std::vector<std::string>{"background started", "opened"}));
  // The held decode and the one behind it are counted, not done.
  EXPECT_GE(PictureDecodeThreads()->activeThreadCount(), 1);

  background.Open();
  ASSERT_TRUE(PictureDecodeThreads()->waitForDone(60000));
  EXPECT_EQ(record.Steps(),
            (std::vector<std::string>{"background started", "opened", "background done", "second background"}));
}

TEST(PictureDecodeLanesTest, EachLaneRunsOneDecodeAtATimeInTheOrderGiven) {
  for (DecodeLane lane : {DecodeLane::kOpened, DecodeLane::kBackground}) {
    TestGate first;
    Record record;
    std::mutex counting;
    int running = 0;
    int most = 0;
    for (int i = 0; i < 6; ++i) {
      StartPictureDecode(lane, [&, i] {
        {
          std::lock_guard<std::mutex> hold(counting);
          most = std::max(most, ++running);
        }
        if (i == 0)
          first.Wait();
        record.Add(std::to_string(i));
        std::lock_guard<std::mutex> hold(counting);
        --running;
      });
    }
    first.Open();
    // Waiting for the pool waits for the decodes still in the lane, not only for those started.
    ASSERT_TRUE(PictureDecodeThreads()->waitForDone(60000));
    EXPECT_EQ(record.Steps(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(most, 1);
  }
}

}  // namespace
}  // namespace utility
