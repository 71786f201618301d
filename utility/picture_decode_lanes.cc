#include "utility/picture_decode_lanes.h"

#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include <QThreadPool>

#include "utility/picture_decoders.h"

namespace utility {

namespace {

constexpr int kLanes = 2;

struct Lane {
  explicit Lane(int most) : most_under_way(most) {}

  // Decodes the lane may have under way at once, each with a decoder of its own: the one it waits for, and those
  // it let go on beside it.
  int most_under_way = 1;
  std::deque<std::function<void()>> waiting;
  // Whether a decode holds the lane: the next waits for it to end or to let the lane go on.
  bool running = false;
  unsigned used_slots = 0;
};

std::mutex lanes_lock;
Lane lanes[kLanes] = {Lane(1), Lane(1 + kMostBesideSlow)};

// The decode the calling thread runs, when it runs one of a lane's.
struct Current {
  Lane* lane = nullptr;
  int slot = 0;
  bool holds_lane = false;
};
thread_local Current current;

Lane& LaneOf(DecodeLane lane) {
  return lanes[lane == DecodeLane::kOpened ? 0 : 1];
}

void RunLane(Lane* lane, int slot, std::function<void()> decode);

// With lanes_lock held: hands the next waiting decode a free slot, unless a decode holds the lane.
void StartNext(Lane* lane) {
  if (lane->running || lane->waiting.empty())
    return;
  int slot = 0;
  while (slot < lane->most_under_way && (lane->used_slots & (1u << slot)))
    ++slot;
  if (slot == lane->most_under_way)
    return;
  lane->running = true;
  lane->used_slots |= 1u << slot;
  std::function<void()> next = std::move(lane->waiting.front());
  lane->waiting.pop_front();
  RunLane(lane, slot, std::move(next));
}

// Runs a decode on a pool thread; when it ends, the next is handed to the pool before this thread is, so that the
// pool never looks idle while a lane has work. Called with the slot marked used and the lane held.
void RunLane(Lane* lane, int slot, std::function<void()> decode) {
  PictureDecodeThreads()->start([lane, slot, decode = std::move(decode)] {
    // The lock its starter held, taken before anything the task holds is read: the hand-over through Qt's pool is
    // then one ThreadSanitizer sees, as the pool's own lock (a futex) is not.
    { std::lock_guard<std::mutex> handed_over(lanes_lock); }
    current = Current{lane, slot, true};
    decode();
    std::lock_guard<std::mutex> hold(lanes_lock);
    if (current.holds_lane)
      lane->running = false;
    lane->used_slots &= ~(1u << slot);
    current = Current();
    StartNext(lane);
  });
}

}  // namespace

QThreadPool* PictureDecodeThreads() {
  // Not the application's child: it outlives the application object, for the process's exit.
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool();
    made->setMaxThreadCount(lanes[0].most_under_way + lanes[1].most_under_way);
    std::atexit(EndPictureDecodes);
    return made;
  }();
  return pool;
}

void EndPictureDecodes() {
  {
    // Freed after the lock and before the wait: what a dropped decode holds may be what a running one waits on.
    std::deque<std::function<void()>> dropped[kLanes];
    std::lock_guard<std::mutex> hold(lanes_lock);
    for (int i = 0; i < kLanes; ++i)
      dropped[i].swap(lanes[i].waiting);
  }
  // The decoders are ended first: a decode under way fails at once instead of being waited for.
  EndPictureDecoders();
  PictureDecodeThreads()->waitForDone();
  ReopenPictureDecoders();
}

void StartPictureDecode(DecodeLane lane, std::function<void()> decode) {
  Lane& chosen = LaneOf(lane);
  std::lock_guard<std::mutex> hold(lanes_lock);
  chosen.waiting.push_back(std::move(decode));
  StartNext(&chosen);
}

void LetLaneGoOn() {
  if (!current.lane || !current.holds_lane)
    return;
  std::lock_guard<std::mutex> hold(lanes_lock);
  Lane* lane = current.lane;
  // Without a free slot for the next decode the lane waits for this one.
  if (lane->used_slots == (1u << lane->most_under_way) - 1)
    return;
  current.holds_lane = false;
  lane->running = false;
  StartNext(lane);
}

int LaneDecoderSlot() {
  return current.slot;
}

}  // namespace utility
