// The process-wide SDK object and the test controls over it.
#include <mutex>

#include "ZVGuard/EmmSdk.h"
#include "ZVGuard/EmmSdkTesting.h"
#include "emm_sdk_impl.h"
#include "server.h"

namespace ZVGuard {
namespace {

// Guards the pointer only; the object has its own locks.
std::mutex g_instance_mutex;
internal::EmmSdkImpl* g_instance = nullptr;

}  // namespace

// Availability is checked on each call, so switching off yields null even while an object exists,
// and switching on again hands back that same object.
EmmSdk* EmmSdk::shareInstance() {
  std::lock_guard<std::mutex> lock(g_instance_mutex);
  if (!internal::Server::Get().available())
    return nullptr;
  if (!g_instance)
    g_instance = new internal::EmmSdkImpl();
  return g_instance;
}

void EmmSdk::freeInstance() {
  internal::EmmSdkImpl* instance = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_instance_mutex);
    instance = g_instance;
    g_instance = nullptr;
  }
  // Deleting waits for a running job, whose callback may itself call shareInstance; holding
  // g_instance_mutex here would leave both waiting for each other.
  delete instance;
}

namespace testing {

void SetAvailable(bool available) {
  internal::Server::Get().set_available(available);
}

void SetActivationCode(int code) {
  internal::Server::Get().set_activation_code(code);
}

void SetPolicy(const std::string& watermark_json, const std::vector<std::string>& sensitive_words) {
  internal::Server::Get().SetPolicy(watermark_json, sensitive_words);
}

void SetPullFails(bool fails) {
  internal::Server::Get().set_pull_fails(fails);
}

std::vector<Call> Calls() {
  return internal::Server::Get().calls();
}

int CallCount(const std::string& name) {
  int count = 0;
  for (const Call& call : Calls())
    if (call.name == name)
      ++count;
  return count;
}

std::thread::id CallbackThread() {
  std::lock_guard<std::mutex> lock(g_instance_mutex);
  return g_instance ? g_instance->thread_id() : std::thread::id();
}

bool WaitIdle(std::chrono::milliseconds timeout) {
  // The object lives until freeInstance, which tests do not race with this wait.
  internal::EmmSdkImpl* instance = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_instance_mutex);
    instance = g_instance;
  }
  // Waits without the instance lock, so callbacks can still reach shareInstance. With no object
  // there is nothing to wait for.
  return !instance || instance->WaitIdle(timeout);
}

void Reset() {
  // The object goes first: a job still running could otherwise record calls after the server's
  // list was cleared.
  EmmSdk::freeInstance();
  internal::Server::Get().Reset();
}

}  // namespace testing
}  // namespace ZVGuard
