// Test hooks of the crypto service. Only tests include this header.
#ifndef BIZ_CRYPTO_CRYPTO_SERVICE_TESTING_H_
#define BIZ_CRYPTO_CRYPTO_SERVICE_TESTING_H_

#include <chrono>
#include <cstddef>
#include <string>

namespace crypto_testing {

// Pause between two looks of the negotiation thread at the negotiated flag (100 ms in the product).
void SetNegotiationPollInterval(std::chrono::milliseconds interval);
// Longest wait of the file functions for the SDK's report.
void SetFileWaitLimit(std::chrono::milliseconds limit);

bool IsCreated();
bool IsActivated();
bool IsNegotiated();

// Runs of the negotiation thread that ended after waiting, and the pauses the last of them made.
int FinishedNegotiationWaits();
int LastNegotiationPauses();

// Completion records the SDK has not reported on yet.
size_t PendingRequests();

// Not created, ACL caches empty, product intervals.
void Reset();

// From a reset: created over the SDK stand-in with its files in `sdk_dir` and the key server `host` (a
// "file://" folder shares the tenants' roots with other processes), activated for `uid` and waited for until
// negotiated (at most as long as the business layer's test waits). False when any step failed.
bool StartNegotiated(const std::string& sdk_dir, const std::string& uid,
                     const std::string& host = "https://127.0.0.1:9");

}  // namespace crypto_testing

#endif  // BIZ_CRYPTO_CRYPTO_SERVICE_TESTING_H_
