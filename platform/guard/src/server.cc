/*
 * Keeps one process-wide set of server settings and a log of SDK calls, both behind a single
 * mutex. Tests write the settings from their thread while the SDK's worker reads them during
 * activation and pulls. Getters return copies, so callers work on a snapshot without holding the
 * lock.
 */
#include "server.h"

#include <thread>
#include <utility>

namespace ZVGuard {
namespace internal {

Server& Server::Get() {
  static Server server;
  return server;
}

bool Server::available() {
  std::lock_guard<std::mutex> lock(mutex_);
  return available_;
}

void Server::set_available(bool available) {
  std::lock_guard<std::mutex> lock(mutex_);
  available_ = available;
}

int Server::activation_code() {
  std::lock_guard<std::mutex> lock(mutex_);
  return activation_code_;
}

void Server::set_activation_code(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  activation_code_ = code;
}

void Server::SetPolicy(const std::string& watermark_json, const std::vector<std::string>& words) {
  std::lock_guard<std::mutex> lock(mutex_);
  // RunPull detects new policies by this number alone, so setting identical content still counts
  // as an update.
  policy_.version += 1;
  policy_.watermark_json = watermark_json;
  policy_.sensitive_words = words;
}

Policy Server::policy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return policy_;
}

bool Server::pull_fails() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pull_fails_;
}

void Server::set_pull_fails(bool fails) {
  std::lock_guard<std::mutex> lock(mutex_);
  pull_fails_ = fails;
}

void Server::Record(const std::string& name, std::vector<std::string> args) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(testing::Call{name, std::move(args), std::this_thread::get_id()});
}

std::vector<testing::Call> Server::calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void Server::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  available_ = true;
  activation_code_ = kActivateSucceeded;
  // The version falls back to 0 and the next SetPolicy gives 1 again; an SDK object still holding
  // an older version 1 would take it for unchanged.
  policy_ = Policy();
  pull_fails_ = false;
  calls_.clear();
}

}  // namespace internal
}  // namespace ZVGuard
