// The two lanes pictures are decoded in, with decodes the test holds until it lets them go: a decode the user
// opened runs while one in the background is held; each lane runs its decodes one at a time in the order given;
// the pool counts every decode given and not yet done. In the background lane a heavy picture, and a decode that
// turns slow while the places beside are taken, wait beside the quick place, not in it, each in its turn; ending
// the decodes drops them.
#include "utility/picture_decode_lanes.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cef/tests/test_gate.h"
#include "testing/claimed_pictures.h"
#include "testing/crafted_pictures.h"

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
  bool WaitFor(const std::string& step) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(60),
                             [&] { return std::find(steps_.begin(), steps_.end(), step) != steps_.end(); });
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

// A heavy picture's file (25 megapixels, a few kilobytes) and an ordinary one's.
class Pictures {
 public:
  Pictures() {
    heavy_ = dir_.filePath("heavy.png").toStdString();
    ordinary_ = dir_.filePath("ordinary.png").toStdString();
    written_ =
        picture_testing::WriteFile(QString::fromStdString(heavy_),
                                   picture_testing::PngOfZeros(5000, 5000, 8, picture_testing::PngColour::kRgb)) &&
        picture_testing::WriteFile(QString::fromStdString(ordinary_), picture_testing::Written(64, 64, "PNG"));
  }
  bool written() const { return written_; }
  const std::string& heavy() const { return heavy_; }
  const std::string& ordinary() const { return ordinary_; }

 private:
  QTemporaryDir dir_;
  std::string heavy_;
  std::string ordinary_;
  bool written_ = false;
};

// Decodes that turn slow in the quick place, one after the other, until every place beside it is taken: each
// holds its place until its gate opens.
bool HoldPlacesBeside(TestGate (&gates)[kMostBesideSlow], Record* record) {
  for (int i = 0; i < kMostBesideSlow; ++i) {
    StartPictureDecode(DecodeLane::kBackground, [&gates, record, i] {
      record->Add(MoveBesideSlow() ? "beside " + std::to_string(LaneDecoderSlot()) : "stopped");
      gates[i].Wait();
    });
    if (!record->WaitForSteps(i + 1))
      return false;
  }
  return true;
}

TEST(PictureDecodeLanesTest, HeavyPicturesWaitBesideTheQuickPlaceAndAllCome) {
  Pictures pictures;
  ASSERT_TRUE(pictures.written());
  constexpr int kHeavy = 20;
  TestGate heavy_held;
  Record record;
  std::mutex counting;
  int running = 0;
  int most = 0;
  std::vector<int> decoder_slots;
  for (int i = 0; i < kHeavy; ++i) {
    StartPictureDecode(
        DecodeLane::kBackground,
        [&, i] {
          {
            std::lock_guard<std::mutex> hold(counting);
            most = std::max(most, ++running);
            decoder_slots.push_back(LaneDecoderSlot());
          }
          record.Add("heavy " + std::to_string(i));
          heavy_held.Wait();
          std::lock_guard<std::mutex> hold(counting);
          --running;
        },
        pictures.heavy());
  }
  StartPictureDecode(
      DecodeLane::kBackground, [&] { record.Add("ordinary"); }, pictures.ordinary());
  ASSERT_TRUE(record.WaitFor("ordinary"));
  ASSERT_TRUE(record.WaitForSteps(kMostBesideSlow + 1));
  {
    // Two heavy pictures at once, each on a decoder of its own, the rest not started.
    std::lock_guard<std::mutex> hold(counting);
    EXPECT_EQ(kMostBesideSlow, running);
    ASSERT_EQ(static_cast<size_t>(kMostBesideSlow), decoder_slots.size());
    EXPECT_NE(decoder_slots[0], decoder_slots[1]);
  }
  EXPECT_EQ(static_cast<size_t>(kMostBesideSlow + 1), record.Steps().size());

  heavy_held.Open();
  ASSERT_TRUE(PictureDecodeThreads()->waitForDone(60000));
  std::vector<std::string> heavy_ran;
  for (const std::string& step : record.Steps()) {
    if (step != "ordinary")
      heavy_ran.push_back(step);
  }
  // Every one once, never more than the places beside at once.
  std::sort(heavy_ran.begin(), heavy_ran.end());
  EXPECT_EQ(std::unique(heavy_ran.begin(), heavy_ran.end()), heavy_ran.end());
  EXPECT_EQ(static_cast<size_t>(kHeavy), heavy_ran.size());
  EXPECT_EQ(kMostBesideSlow, most);
}

// Both places beside the quick one held by the test from the start, and let go at the end whatever happened.
class HeldBesideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pictures.written());
    ASSERT_TRUE(HoldPlacesBeside(beside, &record));
  }
  void TearDown() override {
    for (TestGate& gate : beside)
      gate.Open();
    EXPECT_TRUE(PictureDecodeThreads()->waitForDone(60000));
  }

  Pictures pictures;
  TestGate beside[kMostBesideSlow];
  Record record;
};

// Decodes that turn slow in the quick place, held by the test: two move beside it, the third finds no place and
// waits behind the heavy picture queued before it, and the ordinary decode after them all runs meanwhile.
TEST_F(HeldBesideTest, ADecodeTurnedSlowMovesBesideOrWaitsBehindTheHeavyOnes) {
  TestGate heavy_held;
  StartPictureDecode(
      DecodeLane::kBackground,
      [&] {
        record.Add("heavy " + std::to_string(LaneDecoderSlot()));
        heavy_held.Wait();
      },
      pictures.heavy());
  StartPictureDecode(DecodeLane::kBackground, [&] {
    if (MoveBesideSlow())
      return record.Add("moved beside");
    record.Add("stopped");
    LeaveLane();
    record.Add(WaitForLaneDecoder() ? "placed " + std::to_string(LaneDecoderSlot()) : "not placed");
  });
  StartPictureDecode(DecodeLane::kBackground, [&] { record.Add("ordinary"); });
  ASSERT_TRUE(record.WaitFor("ordinary"));
  // The first place beside that frees goes to the heavy picture, the next to the decode stopped after it.
  beside[0].Open();
  ASSERT_TRUE(record.WaitForSteps(5));
  beside[1].Open();
  ASSERT_TRUE(record.WaitForSteps(6));
  heavy_held.Open();
  ASSERT_TRUE(PictureDecodeThreads()->waitForDone(60000));
  EXPECT_EQ(record.Steps(),
            (std::vector<std::string>{"beside 0", "beside 1", "stopped", "ordinary", "heavy 0", "placed 1"}));
}

// Ended, the lanes drop the heavy pictures not yet started, and a decode waiting for a place asks nothing.
TEST_F(HeldBesideTest, EndingTheDecodesDropsThoseWaitingBeside) {
  StartPictureDecode(
      DecodeLane::kBackground, [&] { record.Add("heavy"); }, pictures.heavy());
  StartPictureDecode(DecodeLane::kBackground, [&] {
    MoveBesideSlow();
    record.Add("stopped");
    LeaveLane();
    record.Add(WaitForLaneDecoder() ? "placed" : "not placed");
  });
  ASSERT_TRUE(record.WaitFor("stopped"));
  std::thread ending([] { EndPictureDecodes(); });
  ASSERT_TRUE(record.WaitFor("not placed"));
  for (TestGate& gate : beside)
    gate.Open();
  ending.join();
  EXPECT_EQ(record.Steps(), (std::vector<std::string>{"beside 0", "beside 1", "stopped", "not placed"}));
  // The lanes take decodes again.
  StartPictureDecode(DecodeLane::kBackground, [&] { record.Add("after"); });
  ASSERT_TRUE(record.WaitFor("after"));
  ASSERT_TRUE(PictureDecodeThreads()->waitForDone(60000));
}

}  // namespace
}  // namespace utility
