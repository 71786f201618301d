/*
 * Gives tests a way to steer Core: switches that make its requests fail, control over its worker
 * and channel, and a call count. The switches are stored in Core's controls and stay as set until
 * they are changed.
 */
#include "pylor/pylor_testing.h"

#include <cstring>

#include "core.h"

namespace sorrin {
namespace testing {

using internal::Bytes;
using internal::Core;

void SetActivationRefused(bool refused) {
  Core::Get().controls().refuse_activation = refused;
}

void SetNegotiationRefused(bool refused) {
  Core::Get().controls().refuse_negotiation = refused;
}

void SetKeyRequestRefused(bool refused) {
  Core::Get().controls().refuse_key_request = refused;
}

void SetInitThrows(bool throws) {
  Core::Get().controls().init_throws = throws;
}

void HoldCallbacks(bool held) {
  Core::Get().HoldWorker(held);
}

void DropChannel() {
  Core::Get().DropChannel();
}

int CallCount(const char* request) {
  // A null name counts as no calls.
  return request ? Core::Get().CallCount(request) : 0;
}

int EncryptOrganization(const char* tid, const char* tag, const unsigned char* plain, int plain_len, unsigned char* out,
                        int* out_len) {
  if (!tid || !tag || internal::BadInput(plain, plain_len) || !out || !out_len || *out_len < 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  // Core must be ready before it is asked for the organization's key, and its own result code is
  // returned if it is not.
  int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  Bytes key;
  rc = Core::Get().OrganizationKey(tid, tag, &key);
  if (rc != RESULT_SUCCESS)
    return rc;
  Bytes sealed;
  const bool ok = internal::SealOrganization(key, tid, plain, static_cast<size_t>(plain_len), &sealed);
  // Wiped on success and failure alike, before the result is examined.
  internal::Wipe(&key);
  if (!ok)
    return RESULT_ERROR_INTERNAL;
  return internal::PutOutput(sealed, out, out_len, static_cast<size_t>(plain_len) + 64);
}

void Reset() {
  Core::Get().ResetForTesting();
}

}  // namespace testing
}  // namespace sorrin
