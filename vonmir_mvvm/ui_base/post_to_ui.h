// The one road back to a view or view-model from another thread, or from an answer that may come late: the
// step runs on the UI thread only if its receiver still lives then and, with a ticket, only if the request the
// ticket belongs to is still the latest one.
//
//   ticket = card_requests_.Next();                          // UI thread: a new question
//   controller->Ask(id, [weak, ticket](Answer a) {           // any thread
//     PostToUi(weak, ticket, [a](CardModel& model) { model.show(a); });
//   });
#ifndef VONMIR_MVVM_UI_BASE_POST_TO_UI_H_
#define VONMIR_MVVM_UI_BASE_POST_TO_UI_H_

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace client_zell {

// Numbers the requests of one kind. Next() makes every earlier ticket stale; Drop() too, without a new request
// (the receiver moved on: another conversation, a closed card). Next and Drop on the UI thread; a ticket can be
// checked on any thread.
class LatestRequest {
 public:
  class Ticket {
   public:
    Ticket() = default;
    // False for a default ticket, a stale one, and once its LatestRequest is gone.
    bool IsLatest() const {
      std::shared_ptr<const std::atomic<uint64_t>> latest = latest_.lock();
      return latest && number_ != 0 && latest->load() == number_;
    }
    uint64_t number() const { return number_; }

   private:
    friend class LatestRequest;
    Ticket(const std::shared_ptr<std::atomic<uint64_t>>& latest, uint64_t number) : latest_(latest), number_(number) {}
    std::weak_ptr<const std::atomic<uint64_t>> latest_;
    uint64_t number_ = 0;
  };

  Ticket Next() { return Ticket(latest_, ++*latest_); }
  // The ticket of the request now current (stale once Next or Drop is called).
  Ticket Current() const { return Ticket(latest_, latest_->load()); }
  void Drop() { ++*latest_; }

 private:
  std::shared_ptr<std::atomic<uint64_t>> latest_ = std::make_shared<std::atomic<uint64_t>>(0);
};

// Runs `step(receiver&)` on the UI thread if the receiver still lives there. Any thread.
template <typename T, typename Step>
void PostToUi(std::weak_ptr<T> receiver, Step step) {
  CefPostTask(TID_UI, [receiver = std::move(receiver), step = std::move(step)]() mutable {
    if (std::shared_ptr<T> alive = receiver.lock())
      step(*alive);
  });
}

// As above, and only while `ticket` is still the latest of its kind when the step runs.
template <typename T, typename Step>
void PostToUi(std::weak_ptr<T> receiver, LatestRequest::Ticket ticket, Step step) {
  PostToUi(std::move(receiver), [ticket = std::move(ticket), step = std::move(step)](T& alive) mutable {
    if (ticket.IsLatest())
      step(alive);
  });
}

// The same for a Qt object (a widget that is not a view): QPointer forgets it once Qt deletes it.
template <typename T, typename Step>
void PostToUi(QPointer<T> receiver, Step step) {
  CefPostTask(TID_UI, [receiver, step = std::move(step)]() mutable {
    if (T* alive = receiver.data())
      step(*alive);
  });
}

template <typename T, typename Step>
void PostToUi(QPointer<T> receiver, LatestRequest::Ticket ticket, Step step) {
  PostToUi(receiver, [ticket = std::move(ticket), step = std::move(step)](T& alive) mutable {
    if (ticket.IsLatest())
      step(alive);
  });
}

// A weak pointer to a view-model or view as its own class (they share their base's enable_shared_from_this).
// Empty inside a constructor, before a shared pointer owns the object.
template <typename T>
std::weak_ptr<T> WeakSelf(T* self) {
  return std::static_pointer_cast<T>(self->weak_from_this().lock());
}

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_BASE_POST_TO_UI_H_
