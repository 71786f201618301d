#include "utility/picture_decode_lanes.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <QThreadPool>

#include <openssl/crypto.h>

#include "utility/picture_decoders.h"
#include "utility/picture_file.h"
#include "utility/picture_walk.h"

namespace utility {

namespace {

constexpr int kLanes = 2;

enum class Place {
  kNone,    // no place, no decoder: waiting on something else, or for a place beside
  kQuick,   // the place that takes the lane's decodes in the order given
  kBeside,  // beside the quick one, for a slow or heavy picture
};

// A decode stopped for its slowness, waiting on its thread for a place beside: the slot it is given, or none when
// the decodes are being ended.
struct Parked {
  int slot = -1;
  bool ended = false;
};

struct Task {
  std::function<void()> decode;
  std::string picture;
  uint64_t asked = 0;  // when it was asked for: LaneTaskAsked
};

// What waits for a place beside: a task not yet started, or a decode parked on its thread.
struct Heavy {
  std::function<void()> decode;
  std::shared_ptr<Parked> parked;
  uint64_t asked = 0;  // a task's, not yet started
};

struct Lane {
  explicit Lane(int decoders) : decoders(decoders) {}

  // Decodes the lane may have under way at once, each with a decoder of its own: the quick one and those beside it.
  const int decoders;
  std::deque<Task> waiting;
  std::deque<Heavy> heavy;
  bool quick_taken = false;
  int beside = 0;
  unsigned used_slots = 0;
};

std::mutex lanes_lock;
std::condition_variable parked_placed;
Lane lanes[kLanes] = {Lane(1), Lane(1 + kMostBesideSlow)};
// While the decodes are ended: no decode parks, and those parked go without asking.
bool ending = false;
// The last task asked for, in both lanes.
uint64_t last_asked = 0;

// The decode the calling thread runs, when it runs one of a lane's.
struct Current {
  Lane* lane = nullptr;
  int slot = 0;
  Place place = Place::kNone;
  uint64_t asked = 0;
  // Its picture's header was walked for its weight before it started.
  bool weighed = false;
};
thread_local Current current;

Lane& LaneOf(DecodeLane lane) {
  return lanes[lane == DecodeLane::kOpened ? 0 : 1];
}

// With lanes_lock held. There is always one while the quick place, or one beside, is free.
int TakeSlot(Lane* lane) {
  int slot = 0;
  while (lane->used_slots & (1u << slot))
    ++slot;
  lane->used_slots |= 1u << slot;
  return slot;
}

// With lanes_lock held: the calling decode's place and decoder go back to its lane.
void LeavePlace() {
  Lane* lane = current.lane;
  if (current.place == Place::kQuick)
    lane->quick_taken = false;
  else if (current.place == Place::kBeside)
    --lane->beside;
  if (current.place != Place::kNone)
    lane->used_slots &= ~(1u << current.slot);
  current.place = Place::kNone;
  current.slot = -1;
}

bool IsHeavy(const WalkedPicture& walked) {
  if (walked.sides.isEmpty())
    return false;
  const int64_t pixels = int64_t{walked.sides.width()} * walked.sides.height();
  return pixels > kHeavyPicturePixels || pixels * std::max(walked.frames, 1) > kHeavyPicturePixels;
}

bool Heavier(const std::string& picture) {
  const PictureFile file = PictureFile::Open(picture);
  return file.opened() && IsHeavy(WalkPicture(file));
}

void RunLane(Lane* lane, int slot, Place place, Task task);

// A decode waiting without a place holds its thread and no decoder, nor pixels: the pool may start another
// meanwhile, so that the decodes it waits for, and those that hold the places, never wait for a thread.
void WaitWithThreadAside(const std::function<void()>& wait) {
  PictureDecodeThreads()->releaseThread();
  wait();
  PictureDecodeThreads()->reserveThread();
}

// With lanes_lock held: fills the places beside from the heavy ones, then the quick place from those waiting.
void StartNext(Lane* lane) {
  while (lane->beside < lane->decoders - 1 && !lane->heavy.empty()) {
    Heavy next = std::move(lane->heavy.front());
    lane->heavy.pop_front();
    ++lane->beside;
    const int slot = TakeSlot(lane);
    if (next.parked) {
      next.parked->slot = slot;
      parked_placed.notify_all();
    } else {
      RunLane(lane, slot, Place::kBeside, Task{std::move(next.decode), std::string(), next.asked});
    }
  }
  if (lane->quick_taken || lane->waiting.empty())
    return;
  lane->quick_taken = true;
  Task next = std::move(lane->waiting.front());
  lane->waiting.pop_front();
  RunLane(lane, TakeSlot(lane), Place::kQuick, std::move(next));
}

// Frees what OpenSSL keeps for the thread (a picture's digest leaves its error queue) as a task ends. Qt's pool
// threads end detached, after the pool's wait has returned: one still ending when the process's exit has run
// OpenSSL's clean-up no longer frees it there.
struct OpenSslThreadStateFreed {
  ~OpenSslThreadStateFreed() { OPENSSL_thread_stop(); }
};

// Runs a decode on a pool thread; when it ends, the next is handed to the pool before this thread is, so that the
// pool never looks idle while a lane has work. Called with the slot and the place taken.
void RunLane(Lane* lane, int slot, Place place, Task task) {
  PictureDecodeThreads()->start([lane, slot, place, task = std::move(task)]() mutable {
    const OpenSslThreadStateFreed freed_at_end;
    // The lock its starter held, taken before anything the task holds is read: the hand-over through Qt's pool is
    // then one ThreadSanitizer sees, as the pool's own lock (a futex) is not.
    { std::lock_guard<std::mutex> handed_over(lanes_lock); }
    current = Current{lane, slot, place, task.asked, !task.picture.empty()};
    // A heavy picture waits for a place beside, not yet started, so that a task no longer wanted by then returns.
    if (place == Place::kQuick && lane->decoders > 1 && !task.picture.empty() && Heavier(task.picture)) {
      std::lock_guard<std::mutex> hold(lanes_lock);
      LeavePlace();
      lane->heavy.push_back(Heavy{std::move(task.decode), nullptr, task.asked});
      current = Current();
      StartNext(lane);
      return;
    }
    task.decode();
    std::lock_guard<std::mutex> hold(lanes_lock);
    LeavePlace();
    current = Current();
    StartNext(lane);
  });
}

}  // namespace

QThreadPool* PictureDecodeThreads() {
  // Not the application's child: it outlives the application object, for the process's exit.
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool();
    made->setMaxThreadCount(lanes[0].decoders + lanes[1].decoders);
    std::atexit(EndPictureDecodes);
    return made;
  }();
  return pool;
}

void EndPictureDecodes() {
  {
    // Freed after the lock and before the wait: what a dropped decode holds may be what a running one waits on.
    std::deque<Task> dropped[kLanes];
    std::deque<Heavy> dropped_heavy[kLanes];
    std::lock_guard<std::mutex> hold(lanes_lock);
    ending = true;
    for (int i = 0; i < kLanes; ++i) {
      dropped[i].swap(lanes[i].waiting);
      dropped_heavy[i].swap(lanes[i].heavy);
      for (Heavy& heavy : dropped_heavy[i]) {
        if (heavy.parked)
          heavy.parked->ended = true;
      }
    }
    parked_placed.notify_all();
  }
  // The decoders are ended first: a decode under way fails at once instead of being waited for.
  EndPictureDecoders();
  PictureDecodeThreads()->waitForDone();
  {
    std::lock_guard<std::mutex> hold(lanes_lock);
    ending = false;
  }
  ReopenPictureDecoders();
}

void StartPictureDecode(DecodeLane lane, std::function<void()> decode, const std::string& picture) {
  Lane& chosen = LaneOf(lane);
  std::lock_guard<std::mutex> hold(lanes_lock);
  chosen.waiting.push_back(Task{std::move(decode), picture, ++last_asked});
  StartNext(&chosen);
}

bool MoveBesideSlow() {
  Lane* lane = current.lane;
  if (!lane || current.place != Place::kQuick || lane->decoders == 1)
    return true;
  std::lock_guard<std::mutex> hold(lanes_lock);
  if (lane->beside == lane->decoders - 1)
    return false;
  lane->quick_taken = false;
  ++lane->beside;
  current.place = Place::kBeside;
  StartNext(lane);
  return true;
}

void LeaveLane() {
  Lane* lane = current.lane;
  if (!lane || lane->decoders == 1)
    return;
  std::lock_guard<std::mutex> hold(lanes_lock);
  LeavePlace();
  StartNext(lane);
}

void WaitOutsideLane(const std::function<void()>& wait) {
  LeaveLane();
  if (current.lane && current.place == Place::kNone)
    WaitWithThreadAside(wait);
  else
    wait();
}

bool WaitForLaneDecoder() {
  Lane* lane = current.lane;
  if (!lane || current.place != Place::kNone)
    return true;
  auto parked = std::make_shared<Parked>();
  {
    std::lock_guard<std::mutex> hold(lanes_lock);
    if (ending)
      return false;
    lane->heavy.push_back(Heavy{nullptr, parked});
    StartNext(lane);
  }
  WaitWithThreadAside([&parked] {
    std::unique_lock<std::mutex> hold(lanes_lock);
    parked_placed.wait(hold, [&] { return parked->slot >= 0 || parked->ended; });
  });
  std::lock_guard<std::mutex> hold(lanes_lock);
  if (parked->slot < 0)
    return false;
  current.slot = parked->slot;
  current.place = Place::kBeside;
  return true;
}

int LaneDecoderSlot() {
  return std::max(current.slot, 0);
}

bool LeaveQuickPlaceIfHeavy(const PictureFile& file) {
  Lane* lane = current.lane;
  if (!lane || current.place != Place::kQuick || lane->decoders == 1 || current.weighed)
    return false;
  current.weighed = true;
  const WalkedPicture walked = WalkPicture(file);
  if (!IsHeavy(walked))
    return false;
  LeaveLane();
  return true;
}

uint64_t LaneTaskAsked() {
  return current.asked;
}

uint64_t LastTaskAsked() {
  std::lock_guard<std::mutex> hold(lanes_lock);
  return last_asked;
}

uint64_t EarliestTaskWaiting() {
  std::lock_guard<std::mutex> hold(lanes_lock);
  uint64_t earliest = last_asked + 1;
  for (const Lane& lane : lanes) {
    if (!lane.waiting.empty())
      earliest = std::min(earliest, lane.waiting.front().asked);
    for (const Heavy& heavy : lane.heavy) {
      if (!heavy.parked)
        earliest = std::min(earliest, heavy.asked);
    }
  }
  return earliest;
}

}  // namespace utility
