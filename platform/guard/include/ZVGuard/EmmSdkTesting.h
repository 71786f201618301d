// Test controls of the device-management SDK stand-in, which plays the management server too. Only tests
// include this header.
#ifndef ZVGUARD_EMMSDKTESTING_H_
#define ZVGUARD_EMMSDKTESTING_H_

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ZVGuard/EmmSdk.h"

namespace ZVGuard {
namespace testing {

// One SDK call as the SDK received it, in the order received.
struct Call {
  std::string name;  // "init", "bindAccount", "getKsid", "activate", "processPushJson", ...
  std::vector<std::string> args;
  std::thread::id thread;
};

// Device management switched off: shareInstance answers null.
ZVGUARD_EXPORT void SetAvailable(bool available);
// The server's verdict on a well-formed activation (kActivateSucceeded unless set).
ZVGUARD_EXPORT void SetActivationCode(int code);
// The policies the server hands out from now on: the watermark text as the SDK will give it back, and the
// sensitive words. Each call makes a new policy version.
ZVGUARD_EXPORT void SetPolicy(const std::string& watermark_json, const std::vector<std::string>& sensitive_words);
// The server cannot be reached for pulls.
ZVGUARD_EXPORT void SetPullFails(bool fails);

ZVGUARD_EXPORT std::vector<Call> Calls();
ZVGUARD_EXPORT int CallCount(const std::string& name);
// The thread the SDK calls its delegate on; a default id while no SDK object exists.
ZVGUARD_EXPORT std::thread::id CallbackThread();
// Waits until the SDK has no work queued or running; false on time-out.
ZVGUARD_EXPORT bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Back to a fresh process: frees the SDK object, forgets calls and server settings.
ZVGUARD_EXPORT void Reset();

}  // namespace testing
}  // namespace ZVGuard

#endif  // ZVGUARD_EMMSDKTESTING_H_
