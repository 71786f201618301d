/*
 * Gives out ascending place numbers and keeps each place's call in a map until all lower numbers
 * have been given, then runs the calls in number order, one after another, on the file-background
 * thread.
 */
#include "biz/im/im_message_send_line.h"

#include <utility>

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace biz {

SendLine& SendLine::Instance() {
  static SendLine* line = new SendLine();
  return *line;
}

uint64_t SendLine::Reserve() {
  std::lock_guard<std::mutex> hold(lock_);
  return next_++;
}

void SendLine::Fill(uint64_t place, std::function<void()> send) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A place given again (a failure reported after its call ran) changes nothing.
    if (place < front_ || given_.count(place))
      return;
    given_[place] = send ? std::move(send) : [] {};
  }
  if (CefCurrentlyOn(TID_FILE_BACKGROUND))
    RunReady();
  else
    CefPostTask(TID_FILE_BACKGROUND, [this] { RunReady(); });
}

void SendLine::RunReady() {
  for (;;) {
    std::function<void()> send;
    {
      std::lock_guard<std::mutex> hold(lock_);
      auto ready = given_.find(front_);
      if (ready == given_.end())
        return;
      send = std::move(ready->second);
      given_.erase(ready);
      ++front_;
    }
    // Called without the lock held, so that a call may itself reserve or fill a place: the mutex
    // is not recursive.
    send();
  }
}

}  // namespace biz
