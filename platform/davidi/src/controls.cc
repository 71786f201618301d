/*
 * Keeps the process-wide state through which tests steer the engine and look at what it was asked.
 * FailNext and HoldNext queue one-shot rules, and an operation calls Take to learn whether to run,
 * fail or be held. A held operation is parked as a closure until ReleaseHeld runs it or Reset
 * drops it. The Record overloads keep bounded logs of requests. One mutex guards the rules,
 * closures, logs and default address, while the public flags are atomics outside it.
 */
#include "controls.h"

namespace ostrel {
namespace yorb {
namespace impl {

// Never deleted, so threads still running at process exit can go on using it.
Controls& Controls::Get() {
  static Controls* controls = new Controls();
  return *controls;
}

// Rules are tried in the order they were added, and a match is used up. With a fail rule for user
// "7" followed by a hold rule for any user, a call by "8" takes the hold and leaves the fail
// waiting. A call made with an empty uid matches only rules whose uid is empty. No match gives the
// default action, kRun.
Controls::Action Controls::Take(const std::string& method, const std::string& uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (it->method == method && (it->uid.empty() || it->uid == uid)) {
      // Copied first, since erasing the rule destroys the action it holds.
      Action action = it->action;
      rules_.erase(it);
      return action;
    }
  }
  return Action();
}

void Controls::Park(const std::string& method, std::function<void()> resume) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.emplace_back(method, std::move(resume));
}

// Rules add up: calling this twice for a method fails its next two matching calls.
void Controls::FailNext(const std::string& method, const OVXError& error, const std::string& uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  Rule rule{method, uid, Action()};
  rule.action.kind = Action::kFail;
  rule.action.error = error;
  rules_.push_back(rule);
}

void Controls::HoldNext(const std::string& method, const std::string& uid) {
  std::lock_guard<std::mutex> lock(mutex_);
  Rule rule{method, uid, Action()};
  rule.action.kind = Action::kHold;
  rules_.push_back(rule);
}

// Counts parked calls, not HoldNext rules that no call has met yet.
size_t Controls::HeldCount(const std::string& method) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = 0;
  for (const auto& held : held_)
    count += held.first == method ? 1 : 0;
  return count;
}

void Controls::ReleaseHeld(const std::string& method) {
  // The closures are moved out under the lock and run after it is released, in the order they were
  // parked. The mutex is not recursive, so a closure that called back into Controls while it was
  // held would deadlock. A call parked meanwhile stays held until the next release.
  std::vector<std::function<void()>> resumes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = held_.begin(); it != held_.end();) {
      if (it->first == method) {
        resumes.push_back(std::move(it->second));
        it = held_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& resume : resumes)
    resume();
}

void Controls::Reset() {
  // Declared outside the locked block so that the dropped closures, and whatever they captured,
  // are destroyed after the mutex is released. They are never run. The default server address and
  // `transfers_running` keep their values.
  std::vector<std::pair<std::string, std::function<void()>>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.clear();
    requests_.clear();
    rpc_requests_.clear();
    upload_requests_.clear();
    search_requests_.clear();
    dropped.swap(held_);
  }
  create_engine_fails = false;
  setting_service_missing = false;
  link_names_collide = false;
}

void Controls::Record(const davidi_testing::ConvRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // At the limit the oldest entry makes room for the new one. The other logs use the same limit,
  // each counting its own entries.
  if (requests_.size() >= davidi_testing::kConvRequestLimit)
    requests_.erase(requests_.begin());
  requests_.push_back(request);
}

std::vector<davidi_testing::ConvRequest> Controls::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void Controls::Record(const davidi_testing::RpcRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (rpc_requests_.size() >= davidi_testing::kConvRequestLimit)
    rpc_requests_.erase(rpc_requests_.begin());
  rpc_requests_.push_back(request);
}

std::vector<davidi_testing::RpcRequest> Controls::RpcRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return rpc_requests_;
}

void Controls::Record(const davidi_testing::UploadRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (upload_requests_.size() >= davidi_testing::kConvRequestLimit)
    upload_requests_.erase(upload_requests_.begin());
  upload_requests_.push_back(request);
}

std::vector<davidi_testing::UploadRequest> Controls::UploadRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return upload_requests_;
}

void Controls::Record(const davidi_testing::SearchRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (search_requests_.size() >= davidi_testing::kConvRequestLimit)
    search_requests_.erase(search_requests_.begin());
  search_requests_.push_back(request);
}

std::vector<davidi_testing::SearchRequest> Controls::SearchRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return search_requests_;
}

// Affects links made afterwards; LinkFor in engine.cc reads the address when it makes one.
void Controls::SetDefaultServerAddress(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_server_address_ = address;
}

std::string Controls::DefaultServerAddress() {
  std::lock_guard<std::mutex> lock(mutex_);
  return default_server_address_;
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
