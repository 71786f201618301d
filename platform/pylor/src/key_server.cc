/*
 * Encrypts an organization's data from a key server's folder, without going through Core. The root
 * for `tid` is loaded, the key for `tag` is derived from it, and each secret is wiped as soon as
 * the next step no longer needs it.
 */
#include "pylor/pylor_key_server.h"

#include "core.h"

namespace sorrin {
namespace key_server {

using internal::Bytes;

int EncryptOrganization(const char* folder, const char* tid, const char* tag, const unsigned char* plain, int plain_len,
                        unsigned char* out, int* out_len) {
  // `*out_len` is read on entry, so the caller must set it before the call.
  if (!folder || !tid || !*tid || !tag || !*tag || internal::BadInput(plain, plain_len) || !out || !out_len ||
      *out_len < 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  Bytes root;
  int rc = internal::KeyServerRoot(folder, tid, &root);
  if (rc != RESULT_SUCCESS)
    return rc;
  Bytes key = internal::OrganizationKeyFromRoot(root, tag);
  internal::Wipe(&root);
  Bytes sealed;
  const bool ok = key.size() == internal::kKeySize &&
                  internal::SealOrganization(key, tid, plain, static_cast<size_t>(plain_len), &sealed);
  // Wiped before `ok` is looked at, so the failure path clears the key as well.
  internal::Wipe(&key);
  if (!ok)
    return RESULT_ERROR_INTERNAL;
  return internal::PutOutput(sealed, out, out_len, static_cast<size_t>(plain_len) + 64);
}

}  // namespace key_server
}  // namespace sorrin
