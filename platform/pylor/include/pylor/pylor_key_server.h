// The key server's side of the SDK stand-in, for servers of a local run whose key server is a folder (the
// "file://" address given to SetHost).
#ifndef PYLOR_PYLOR_KEY_SERVER_H_
#define PYLOR_PYLOR_KEY_SERVER_H_

#include "pylor/pylor.h"

namespace sorrin {
namespace key_server {

// Seals `plain` for tenant `tid` under `tag` with the tenant's root kept in `folder`, as DecryptOrganization of a
// client of that key server opens it. `*out_len` above 0 on entry is the room of `out`, otherwise plain length +
// 64 is assumed; on success it is the sealed length.
PYLOR_EXPORT int EncryptOrganization(const char* folder, const char* tid, const char* tag, const unsigned char* plain,
                                     int plain_len, unsigned char* out, int* out_len);

}  // namespace key_server
}  // namespace sorrin

#endif  // PYLOR_PYLOR_KEY_SERVER_H_
