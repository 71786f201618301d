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
  std::deque<std::function<void()>> waiting;
  bool running = false;
};

std::mutex lanes_lock;
Lane lanes[kLanes];

Lane& LaneOf(DecodeLane lane) {
  return lanes[lane == DecodeLane::kOpened ? 0 : 1];
}

// Runs the lane's decodes one after another on a pool thread; the next is handed to the pool before this one
// ends, so that the pool never looks idle while a lane has work. Called with the lane marked running.
void RunLane(Lane* lane, std::function<void()> decode) {
  PictureDecodeThreads()->start([lane, decode = std::move(decode)] {
    decode();
    std::function<void()> next;
    {
      std::lock_guard<std::mutex> hold(lanes_lock);
      if (lane->waiting.empty()) {
        lane->running = false;
        return;
      }
      next = std::move(lane->waiting.front());
      lane->waiting.pop_front();
    }
    RunLane(lane, std::move(next));
  });
}

}  // namespace

QThreadPool* PictureDecodeThreads() {
  // Not the application's child: it outlives the application object, for the process's exit.
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool();
    made->setMaxThreadCount(kLanes);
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
  {
    std::lock_guard<std::mutex> hold(lanes_lock);
    if (chosen.running) {
      chosen.waiting.push_back(std::move(decode));
      return;
    }
    chosen.running = true;
  }
  RunLane(&chosen, std::move(decode));
}

}  // namespace utility
