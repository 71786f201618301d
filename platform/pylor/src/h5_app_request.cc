// Web-application ciphers: temporary work keys and their re-wrapping, the general file ciphers, and the
// ACL-bound file and buffer ciphers; and the hash.
#include "cipher_header.h"
#include "core.h"
#include "pylor/pylor.h"
#include "stream_cipher.h"

namespace sorrin {

using internal::Acl;
using internal::BadInput;
using internal::Blob;
using internal::Bytes;
using internal::Core;
using internal::HeaderKind;
using internal::Text;

namespace {

// Wrapping and unwrapping must pass the same holder, so changing this text would make the
// temporary keys already handed out unreadable.
const char kDeviceHolder[] = "device";
const int kMaxAclIds = 1000;

int UnwrapTempKey(const Bytes& header, Bytes* work_key) {
  Bytes device_key;
  int rc = Core::Get().DeviceKey(&device_key);
  if (rc == RESULT_SUCCESS)
    rc = internal::UnwrapKey(HeaderKind::kTemporary, device_key, kDeviceHolder,
                             reinterpret_cast<const unsigned char*>(header.data()), header.size(), work_key);
  // Reached on failure too, so the device key does not stay in memory whichever step failed.
  internal::Wipe(&device_key);
  return rc;
}

int UnwrapAclKey(const std::string& acl_text, const Bytes& header, Bytes* work_key) {
  Acl acl;
  Bytes acl_key;
  // AclKey checks the MAC and the user's permission, so the header is looked at only for a user
  // the ACL admits.
  int rc = Core::Get().AclKey(acl_text, &acl, &acl_key);
  if (rc == RESULT_SUCCESS)
    rc = internal::UnwrapKey(HeaderKind::kAcl, acl_key, acl.id, reinterpret_cast<const unsigned char*>(header.data()),
                             header.size(), work_key);
  internal::Wipe(&acl_key);
  return rc;
}

// A fresh work key wrapped for the ACL.
int NewAclWorkKey(const std::string& acl_text, Bytes* work_key, Bytes* header) {
  Acl acl;
  Bytes acl_key;
  int rc = Core::Get().AclKey(acl_text, &acl, &acl_key);
  if (rc == RESULT_SUCCESS) {
    *work_key = internal::RandomBytes(internal::kKeySize);
    // An empty work key means that the random source failed. The holder is the ACL's id, which
    // UnwrapAclKey reads back from the same ACL text.
    if (work_key->empty() || !internal::WrapKey(HeaderKind::kAcl, acl_key, acl.id, *work_key, header))
      rc = RESULT_ERROR_INTERNAL;
  }
  internal::Wipe(&acl_key);
  return rc;
}

bool BadPaths(const char* in, int in_len, const char* out, int out_len) {
  // BadInput accepts a length of 0, which is no use as a path, so that case is refused separately.
  return BadInput(in, in_len) || BadInput(out, out_len) || in_len == 0 || out_len == 0;
}

}  // namespace

// The host gets the work key only in wrapped form and passes that back as `key` to the general
// file ciphers.
int Pylor::H5AppRequest::GenerateTempKey(unsigned char* out, int* out_len) {
  if (!out || !out_len || *out_len < 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  Bytes device_key, header, work_key = internal::RandomBytes(internal::kKeySize);
  rc = Core::Get().DeviceKey(&device_key);
  // The random source is checked here rather than where the key is drawn, so that both keys are
  // wiped on one path whatever failed.
  if (rc == RESULT_SUCCESS &&
      (work_key.empty() || !internal::WrapKey(HeaderKind::kTemporary, device_key, kDeviceHolder, work_key, &header)))
    rc = RESULT_ERROR_INTERNAL;
  internal::Wipe(&device_key);
  internal::Wipe(&work_key);
  if (rc != RESULT_SUCCESS)
    return rc;
  return internal::PutOutput(header, out, out_len, TEMP_KEY_MAX_LENGTH);
}

// Moves a work key from its present holder to a conversation by unwrapping and wrapping it again.
// The content sealed with it is not touched and needs no new encryption.
int Pylor::H5AppRequest::CipherHeaderTransformer(int target_type, const unsigned char* cipher_header,
                                                 int cipher_header_len, const unsigned char* verify, int verify_len,
                                                 const unsigned char* target, int target_len, unsigned char* out,
                                                 int* out_len) {
  if (BadInput(cipher_header, cipher_header_len) || cipher_header_len == 0 || BadInput(verify, verify_len) ||
      BadInput(target, target_len) || target_len == 0 || !out || !out_len || *out_len < 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  if (target_type != TARGET_TYPE_CONVERSATION)
    return RESULT_ERROR_UNSUPPORTED_TARGET;
  int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  const Bytes header = Blob(cipher_header, cipher_header_len);
  // What `verify` means depends on the kind of header: a conversation id for a conversation key,
  // the full ACL text for an ACL key.
  const std::string holder = Blob(verify, verify_len);
  HeaderKind kind;
  if (!internal::ReadHeaderKind(cipher_header, static_cast<size_t>(cipher_header_len), &kind))
    return RESULT_ERROR_INVALID_CIPHER_HEADER;

  // The holder of the source key proves the caller may take it: its conversation id or its ACL.
  Bytes work_key;
  // A temporary key is opened by this device's own key, so `verify` may be empty here and is
  // ignored if given.
  if (kind == HeaderKind::kTemporary) {
    rc = UnwrapTempKey(header, &work_key);
  } else if (holder.empty()) {
    rc = RESULT_ERROR_INVALID_INPUT_LENGTH;
  } else if (kind == HeaderKind::kConversation) {
    Bytes source_key;
    // Getting the source conversation's key has to succeed first, so a user who cannot get that
    // key cannot move the work key elsewhere.
    rc = Core::Get().ConversationKey(holder, &source_key);
    if (rc == RESULT_SUCCESS)
      rc = internal::UnwrapKey(kind, source_key, holder, cipher_header, header.size(), &work_key);
    internal::Wipe(&source_key);
  } else {
    rc = UnwrapAclKey(holder, header, &work_key);
  }
  if (rc != RESULT_SUCCESS)
    return rc;

  const std::string cid = Blob(target, target_len);
  Bytes target_key, new_header;
  rc = Core::Get().ConversationKey(cid, &target_key);
  if (rc == RESULT_SUCCESS && !internal::WrapKey(HeaderKind::kConversation, target_key, cid, work_key, &new_header))
    rc = RESULT_ERROR_INTERNAL;
  internal::Wipe(&target_key);
  internal::Wipe(&work_key);
  if (rc != RESULT_SUCCESS)
    return rc;
  // With *out_len of 0, a target id of 20 bytes means that the caller must have 532 bytes at
  // `out`.
  return internal::PutOutput(new_header, out, out_len, static_cast<size_t>(target_len) + 512);
}

int Pylor::H5AppRequest::GeneralEncryptFile(const char* in_path, int in_path_len, const char* out_path,
                                            int out_path_len, int64_t offset, const unsigned char* key, int key_len) {
  if (BadPaths(in_path, in_path_len, out_path, out_path_len) || BadInput(key, key_len) || key_len == 0 || offset < 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  Bytes work_key;
  // `key` is the wrapped header from GenerateTempKey, not a raw key, so it opens only with the
  // device key that wrapped it.
  rc = UnwrapTempKey(Blob(key, key_len), &work_key);
  if (rc == RESULT_SUCCESS)
    rc = internal::EncryptFile(Text(in_path, in_path_len), Text(out_path, out_path_len), offset, Bytes(), work_key);
  internal::Wipe(&work_key);
  return rc;
}

int Pylor::H5AppRequest::GeneralDecryptFile(const char* in_path, int in_path_len, const char* out_path,
                                            int out_path_len, int64_t offset, const unsigned char* key, int key_len) {
  if (BadPaths(in_path, in_path_len, out_path, out_path_len) || BadInput(key, key_len) || key_len == 0 || offset < 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  const int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  const Bytes header = Blob(key, key_len);
  // DecryptFile asks for the work key through this function. The source argument goes unused
  // because the header comes from the caller and not from the file.
  return internal::DecryptFile(Text(in_path, in_path_len), offset, Text(out_path, out_path_len),
                               [&](internal::ByteSource*, Bytes* work_key) { return UnwrapTempKey(header, work_key); });
}

int Pylor::H5AppRequest::SymEncryptFile(const char* acl, int acl_len, const char* in_path, int in_path_len,
                                        const char* out_path, int out_path_len, int header_offset,
                                        unsigned char* header, int* header_len) {
  if (BadInput(acl, acl_len) || acl_len == 0 || BadPaths(in_path, in_path_len, out_path, out_path_len) ||
      header_offset < 0 || !header || !header_len || *header_len < 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  // Checked before the file is encrypted: failing afterwards would leave an output file whose only
  // wrapped key was lost. A length of 0 passes and stands for CIPHER_HEADER_LENGTH bytes of room.
  if (*header_len > 0 && static_cast<size_t>(*header_len) < internal::kWrappedKeySize)
    return RESULT_ERROR_OUTPUT_BUFFER_TOO_SMALL;
  int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  Bytes work_key, new_header;
  rc = NewAclWorkKey(Text(acl, acl_len), &work_key, &new_header);
  // The header is handed to the caller and not written to the file, so the caller must keep it:
  // SymDecryptFile needs it together with the ACL.
  if (rc == RESULT_SUCCESS)
    rc = internal::EncryptFile(Text(in_path, in_path_len), Text(out_path, out_path_len), header_offset, Bytes(),
                               work_key);
  internal::Wipe(&work_key);
  if (rc != RESULT_SUCCESS)
    return rc;
  return internal::PutOutput(new_header, header, header_len, CIPHER_HEADER_LENGTH);
}

int Pylor::H5AppRequest::SymDecryptFile(const char* acl, int acl_len, const char* in_path, int in_path_len,
                                        const char* out_path, int out_path_len, int header_offset,
                                        const unsigned char* header, int header_len) {
  if (BadInput(acl, acl_len) || acl_len == 0 || BadPaths(in_path, in_path_len, out_path, out_path_len) ||
      header_offset < 0 || BadInput(header, header_len) || header_len == 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  const int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  // Both copies must live until DecryptFile returns, since the function passed to it holds them by
  // reference.
  const std::string acl_text = Text(acl, acl_len);
  const Bytes wrapped = Blob(header, header_len);
  return internal::DecryptFile(
      Text(in_path, in_path_len), header_offset, Text(out_path, out_path_len),
      [&](internal::ByteSource*, Bytes* work_key) { return UnwrapAclKey(acl_text, wrapped, work_key); });
}

// Each call draws a fresh work key, so `out` can be opened only with the header from the same
// call. Empty plain text is accepted.
int Pylor::H5AppRequest::SymEncryptBuffer(const char* acl, int acl_len, const unsigned char* plain, int plain_len,
                                          unsigned char* out, int* out_len, unsigned char* header, int* header_len) {
  if (BadInput(acl, acl_len) || acl_len == 0 || BadInput(plain, plain_len) || !out || !out_len || *out_len < 0 ||
      !header || !header_len || *header_len < 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  Bytes work_key, new_header;
  rc = NewAclWorkKey(Text(acl, acl_len), &work_key, &new_header);
  internal::StringSink sink;
  if (rc == RESULT_SUCCESS) {
    internal::MemorySource source(plain, static_cast<size_t>(plain_len));
    rc = internal::EncryptStream(work_key, &source, &sink);
  }
  internal::Wipe(&work_key);
  if (rc != RESULT_SUCCESS)
    return rc;
  // The cipher text is written before the header, so `out` and *out_len may already be set when
  // the header's room turns out too small. On an error neither output should be used.
  rc = internal::PutOutput(sink.out, out, out_len, static_cast<size_t>(plain_len) + CHAT_CIPHER_OVERHEAD_MAX);
  if (rc != RESULT_SUCCESS)
    return rc;
  return internal::PutOutput(new_header, header, header_len, CIPHER_HEADER_LENGTH);
}

int Pylor::H5AppRequest::SymDecryptBuffer(const char* acl, int acl_len, const unsigned char* cipher, int cipher_len,
                                          const unsigned char* header, int header_len, unsigned char* out,
                                          int* out_len) {
  if (BadInput(acl, acl_len) || acl_len == 0 || BadInput(cipher, cipher_len) || BadInput(header, header_len) ||
      header_len == 0 || !out || !out_len || *out_len < 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  Bytes work_key;
  rc = UnwrapAclKey(Text(acl, acl_len), Blob(header, header_len), &work_key);
  internal::StringSink sink;
  if (rc == RESULT_SUCCESS) {
    internal::MemorySource source(cipher, static_cast<size_t>(cipher_len));
    rc = internal::DecryptStream(work_key, &source, &sink);
  }
  internal::Wipe(&work_key);
  // With *out_len of 0 the caller must have cipher_len bytes of room.
  if (rc == RESULT_SUCCESS)
    rc = internal::PutOutput(sink.out, out, out_len, static_cast<size_t>(cipher_len));
  // The sink holds plain text, so it is wiped after a failure as well, when part of the stream may
  // already have been decrypted.
  internal::Wipe(&sink.out);
  return rc;
}

int Pylor::H5AppRequest::CreateAcl(const char* app_id, int app_id_len, bool others_modify_allowed,
                                   const H5AppUserInfo* ids, int ids_count, const char* h_seq, int h_seq_len, char* out,
                                   int* out_len) {
  Core::Get().Count("CreateAcl");
  // -1 is the one negative count allowed and means the whole tenant, so `ids` may be null unless
  // the count is positive.
  if (BadInput(app_id, app_id_len) || app_id_len == 0 || BadInput(h_seq, h_seq_len) || ids_count < -1 ||
      ids_count > kMaxAclIds || (ids_count > 0 && !ids) || !out || !out_len || *out_len < 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  Acl acl;
  acl.app_id = Text(app_id, app_id_len);
  acl.seq = Text(h_seq, h_seq_len);
  // Both values become part of the ACL text, so they are held to its token rules before they are
  // formatted.
  if (!internal::IsAclToken(acl.app_id) || !internal::IsAclToken(acl.seq))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  acl.others_modify_allowed = others_modify_allowed;
  // A count of -1 gives kTenant, 0 gives kOwner and 3 gives kList with three entries; the loop
  // below does nothing for the first two.
  acl.scope = ids_count < 0 ? Acl::Scope::kTenant : ids_count == 0 ? Acl::Scope::kOwner : Acl::Scope::kList;
  for (int i = 0; i < ids_count; ++i)
    acl.ids.emplace_back(ids[i].tid_integer, ids[i].uid_integer);
  std::string text;
  // MakeAcl needs scope and ids complete by now, because it formats the body and computes the MAC
  // over it.
  rc = Core::Get().MakeAcl(&acl, &text);
  if (rc != RESULT_SUCCESS)
    return rc;
  const size_t room = *out_len > 0 ? static_cast<size_t>(*out_len) : static_cast<size_t>(H5_ACL_MAX_LENGTH);
  if (text.size() > room)
    return RESULT_ERROR_OUTPUT_BUFFER_TOO_SMALL;
  std::copy(text.begin(), text.end(), out);
  // The terminator is written only if there is room: 300 characters fill a room of 300 with none
  // after them. *out_len does not count it, so callers should go by the length.
  if (text.size() < room)
    out[text.size()] = '\0';
  *out_len = static_cast<int>(text.size());
  return RESULT_SUCCESS;
}

int Pylor::H5AppRequest::RequestKey(const char* acl, int acl_len) {
  Core::Get().Count("RequestKey");
  if (BadInput(acl, acl_len) || acl_len == 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  Acl parsed;
  Bytes key;
  // Runs the full ACL check and leaves the key in the store. Only the result code matters to the
  // caller, so the key is wiped at once.
  rc = Core::Get().AclKey(Text(acl, acl_len), &parsed, &key);
  internal::Wipe(&key);
  return rc;
}

// digest_len may be shorter than the hash: 16 returns the first 16 of the 32 bytes of SM3.
int Pylor::Algorithm::Hash(const unsigned char* in, int in_len, unsigned char* out, int digest_len) {
  if (BadInput(in, in_len) || !out || digest_len <= 0 || digest_len > static_cast<int>(internal::kSm3Size))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  unsigned char digest[internal::kSm3Size];
  static const unsigned char kEmpty = 0;
  // Empty input may come with a null pointer, so Sm3 is given the address of a dummy byte with
  // length 0 instead.
  if (!internal::Sm3(in_len ? in : &kEmpty, static_cast<size_t>(in_len), digest))
    return RESULT_ERROR_INTERNAL;
  std::copy(digest, digest + digest_len, out);
  return RESULT_SUCCESS;
}

}  // namespace sorrin
