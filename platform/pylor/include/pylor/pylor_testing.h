// Test controls of the encryption SDK stand-in. Only tests include this header.
#ifndef PYLOR_PYLOR_TESTING_H_
#define PYLOR_PYLOR_TESTING_H_

#include "pylor/pylor.h"

namespace sorrin {
namespace testing {

// The key server refuses activation: GetStatus and ResourceActive answer -511, and so does every cipher.
PYLOR_EXPORT void SetActivationRefused(bool refused);
// The key server refuses negotiation: CheckNegotiationStatus answers -512, Negotiation reports -512, and every
// cipher answers -512.
PYLOR_EXPORT void SetNegotiationRefused(bool refused);
// The key server refuses the keys of ACLs (RequestKey and the ACL ciphers answer RESULT_ERROR_ACL_ACCESS_DENIED).
PYLOR_EXPORT void SetKeyRequestRefused(bool refused);
// Init throws, as when the SDK cannot prepare its store.
PYLOR_EXPORT void SetInitThrows(bool throws);
// While held, asynchronous outcomes wait on the SDK thread until released.
PYLOR_EXPORT void HoldCallbacks(bool held);
// The negotiated channel is lost; the host hears cipher state -512.
PYLOR_EXPORT void DropChannel();
// How often a request was made since the last Reset: "Init", "GetStatus", "ResourceActive",
// "CheckNegotiationStatus", "Negotiation", "GetGroupKey", "CreateAcl", "RequestKey".
PYLOR_EXPORT int CallCount(const char* request);
// The organisation server's side of DecryptOrganization: seals `plain` for the signed-in user's tenant under
// `tag`. Room of `out`: plain length + 64.
PYLOR_EXPORT int EncryptOrganization(const char* tid, const char* tag, const unsigned char* plain, int plain_len,
                                     unsigned char* out, int* out_len);
// Back to a fresh process: exits, forgets the memory-only store, the counters and the controls.
PYLOR_EXPORT void Reset();

}  // namespace testing
}  // namespace sorrin

#endif  // PYLOR_PYLOR_TESTING_H_
