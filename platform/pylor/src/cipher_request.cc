// Conversation ciphers: chat texts under the conversation's group key, chat files under fresh work keys
// wrapped for the conversation, and organisation data.
#include <cstring>

#include "cipher_header.h"
#include "core.h"
#include "pylor/pylor.h"
#include "stream_cipher.h"

namespace sorrin {

using internal::BadInput;
using internal::Blob;
using internal::Bytes;
using internal::Core;
using internal::HeaderKind;
using internal::Text;

namespace {

// The first byte of a chat cipher text; DecryptChat refuses any other value.
const uint8_t kChatVersion = 1;
// The cipher header stored in front of the data of a file that carries its own key.
const size_t kInlineHeaderLengthSize = 2;

// Binds a chat text to its conversation: moved to another one, it does not open, even if both had
// the same group key.
Bytes ChatAad(const std::string& cid) {
  return "pylor-chat:" + cid;
}

// Encrypts under a fresh work key; the wrapped key goes either in front of the data (`inline_header`) or out.
int EncryptConversationFile(const std::string& cid, const std::string& in, const std::string& out, int64_t offset,
                            bool inline_header, Bytes* header) {
  // An empty work key means that no random bytes were to be had; this is tested below, once the
  // conversation key is known to be there.
  Bytes conversation_key, work_key = internal::RandomBytes(internal::kKeySize);
  int rc = Core::Get().ConversationKey(cid, &conversation_key);
  if (rc == RESULT_SUCCESS &&
      (work_key.empty() || !internal::WrapKey(HeaderKind::kConversation, conversation_key, cid, work_key, header)))
    rc = RESULT_ERROR_INTERNAL;
  if (rc == RESULT_SUCCESS) {
    Bytes prefix;
    if (inline_header) {
      // The length goes first, high byte first: a 66-byte header is preceded by 0x00 0x42, so 68
      // bytes stand before the encrypted data. DecryptConversationFile reads it back in the same
      // order.
      prefix.push_back(static_cast<char>(header->size() >> 8));
      prefix.push_back(static_cast<char>(header->size() & 0xff));
      prefix += *header;
    }
    rc = internal::EncryptFile(in, out, offset, prefix, work_key);
  }
  // Reached on failure as well, so neither key stays in memory whatever went wrong above.
  internal::Wipe(&conversation_key);
  internal::Wipe(&work_key);
  return rc;
}

// `outer_header` null means that the header stands in front of the data, as
// EncryptConversationFile writes it with `inline_header`; otherwise the file holds no header and
// the given one is used.
int DecryptConversationFile(const std::string& cid, const std::string& in, const std::string& out, int64_t offset,
                            const Bytes* outer_header) {
  Bytes conversation_key;
  int rc = Core::Get().ConversationKey(cid, &conversation_key);
  if (rc != RESULT_SUCCESS)
    return rc;
  // DecryptFile calls back for the work key, because an inline header has to be read from the same
  // source before the data that follows it. The casts give all returns of the lambda the type int.
  rc = internal::DecryptFile(in, offset, out, [&](internal::ByteSource* source, Bytes* work_key) {
    Bytes header;
    if (outer_header) {
      header = *outer_header;
    } else {
      char size[kInlineHeaderLengthSize];
      if (source->Read(size, sizeof(size)) != static_cast<long>(sizeof(size)))
        return static_cast<int>(RESULT_ERROR_INVALID_CIPHER_HEADER);
      // Each byte goes through uint8_t first, since a plain char may be signed and a byte of 0x80
      // or more would spoil the sum.
      const size_t len = static_cast<uint8_t>(size[0]) << 8 | static_cast<uint8_t>(size[1]);
      // The length comes from the file, so it is bounded before memory is set aside for it.
      if (len == 0 || len > static_cast<size_t>(CIPHER_HEADER_LENGTH))
        return static_cast<int>(RESULT_ERROR_INVALID_CIPHER_HEADER);
      header.resize(len);
      if (source->Read(&header[0], len) != static_cast<long>(len))
        return static_cast<int>(RESULT_ERROR_INVALID_CIPHER_HEADER);
    }
    // Ties the file to its conversation: a header wrapped for another one, or of another kind,
    // gives an error instead of a work key.
    return internal::UnwrapKey(HeaderKind::kConversation, conversation_key, cid,
                               reinterpret_cast<const unsigned char*>(header.data()), header.size(), work_key);
  });
  internal::Wipe(&conversation_key);
  return rc;
}

// Empty keys and paths are refused as well as a negative offset; both the asynchronous and the
// synchronous file calls use this check.
bool BadFileArgs(const char* key, int key_len, const char* in, int in_len, const char* out, int out_len,
                 int64_t offset) {
  return BadInput(key, key_len) || BadInput(in, in_len) || BadInput(out, out_len) || key_len == 0 || in_len == 0 ||
         out_len == 0 || offset < 0;
}

// The asynchronous file requests: checked at once, run and reported on the SDK thread.
int StartFileRequest(bool encrypt, void* handle, CallbackLocalFileResult callback, const char* key, int key_len,
                     const char* in_path, int in_path_len, const char* out_path, int out_path_len, int64_t offset) {
  if (BadFileArgs(key, key_len, in_path, in_path_len, out_path, out_path_len, offset))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  // Reported at once through the return value; the callback is not called for a request refused
  // here or above.
  const int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  // Copied into strings that the task captures by value, since the caller's buffers may be gone by
  // the time it runs.
  const std::string cid = Text(key, key_len), in = Text(in_path, in_path_len), out = Text(out_path, out_path_len);
  Core::Get().Post([encrypt, handle, callback, cid, in, out, offset] {
    Bytes header;
    // Asked again, because the state may have changed between the request and its turn on the SDK
    // thread.
    int result = Core::Get().Ready(true);
    if (result == RESULT_SUCCESS) {
      // Encrypting puts the wrapped key into the file, and decrypting looks for it there, so the
      // two asynchronous calls belong together. The copy left in `header` is not used.
      result = encrypt ? EncryptConversationFile(cid, in, out, offset, true, &header)
                       : DecryptConversationFile(cid, in, out, offset, nullptr);
    }
    // The path pointers belong to the task and end with it, so a host that needs them later has to
    // copy them. Without a callback the outcome is not reported.
    if (callback)
      callback(handle, in.c_str(), out.c_str(), result, 0);
  });
  // Says only that the request was queued; errors of the file work itself reach the callback.
  return RESULT_SUCCESS;
}

}  // namespace

// The result is the version byte, a 12-byte nonce, and the sealed text with its 16-byte tag. A
// text of 5 bytes gives 1 + 12 + 5 + 16 = 34. DecryptChat relies on this order.
int Pylor::CipherRequest::EncryptChat(const char* key, int key_len, const char* plain, int plain_len,
                                      unsigned char* out, int* out_len) {
  if (BadInput(key, key_len) || key_len == 0 || BadInput(plain, plain_len) || !out || !out_len)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  const std::string cid = Text(key, key_len);
  Bytes group_key;
  rc = Core::Get().ConversationKey(cid, &group_key);
  if (rc != RESULT_SUCCESS)
    return rc;
  Bytes cipher(1, static_cast<char>(kChatVersion));
  const Bytes nonce = internal::RandomBytes(internal::kNonceSize);
  cipher += nonce;
  // The nonce is tested first, so nothing is sealed when no random bytes were to be had.
  const bool sealed =
      !nonce.empty() && internal::Seal(group_key, nonce, ChatAad(cid), reinterpret_cast<const unsigned char*>(plain),
                                       static_cast<size_t>(plain_len), &cipher);
  // Wiped before the outcome is looked at, so the failing path clears the key too.
  internal::Wipe(&group_key);
  if (!sealed)
    return RESULT_ERROR_INTERNAL;
  return internal::PutOutput(cipher, out, out_len, static_cast<size_t>(plain_len) + CHAT_CIPHER_OVERHEAD_MAX);
}

int Pylor::CipherRequest::DecryptChat(const char* key, int key_len, const unsigned char* cipher, int cipher_len,
                                      unsigned char* out, int* out_len) {
  if (BadInput(key, key_len) || key_len == 0 || BadInput(cipher, cipher_len) || !out || !out_len)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  // The size of an encrypted empty text: 1 + 12 + 16 = 29 bytes.
  const size_t minimum = 1 + internal::kNonceSize + internal::kTagSize;
  // Without the length check the reads and the subtraction below would go out of range. A short
  // text and an unknown version get the same answer as one that does not open.
  if (static_cast<size_t>(cipher_len) < minimum || cipher[0] != kChatVersion)
    return RESULT_ERROR_DECRYPT_FAILED;
  const std::string cid = Text(key, key_len);
  Bytes group_key;
  rc = Core::Get().ConversationKey(cid, &group_key);
  if (rc != RESULT_SUCCESS)
    return rc;
  const Bytes nonce(reinterpret_cast<const char*>(cipher + 1), internal::kNonceSize);
  Bytes plain;
  // The sealed part starts behind version and nonce, at offset 29 - 16 = 13. For a cipher text of
  // 34 bytes its length is 34 - 29 + 16 = 21: 5 bytes of text and the tag.
  const bool opened = internal::Open(group_key, nonce, ChatAad(cid), cipher + minimum - internal::kTagSize,
                                     static_cast<size_t>(cipher_len) - minimum + internal::kTagSize, &plain);
  internal::Wipe(&group_key);
  if (!opened)
    return RESULT_ERROR_DECRYPT_FAILED;
  // The plain text is shorter than the cipher text, so `cipher_len` is enough as an upper bound
  // for its size.
  rc = internal::PutOutput(plain, out, out_len, static_cast<size_t>(cipher_len));
  internal::Wipe(&plain);
  return rc;
}

int Pylor::CipherRequest::EncryptChatFile(void* handle, CallbackLocalFileResult callback, const char* key, int key_len,
                                          const char* in_path, int in_path_len, const char* out_path, int out_path_len,
                                          int64_t offset) {
  return StartFileRequest(true, handle, callback, key, key_len, in_path, in_path_len, out_path, out_path_len, offset);
}

int Pylor::CipherRequest::DecryptChatFile(void* handle, CallbackLocalFileResult callback, const char* key, int key_len,
                                          const char* in_path, int in_path_len, const char* out_path, int out_path_len,
                                          int64_t offset) {
  return StartFileRequest(false, handle, callback, key, key_len, in_path, in_path_len, out_path, out_path_len, offset);
}

// The synchronous form runs on the caller's thread and hands the wrapped key out in `cwk` instead
// of writing it into the file. The caller has to keep it, for the file cannot be decrypted without
// it.
int Pylor::CipherRequest::EncryptChatFile(const char* key, int key_len, const char* in_path, int in_path_len,
                                          const char* out_path, int out_path_len, int64_t offset, unsigned char* cwk,
                                          int* cwk_len) {
  if (BadFileArgs(key, key_len, in_path, in_path_len, out_path, out_path_len, offset) || !cwk || !cwk_len ||
      *cwk_len < 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  // Checked before any work, so that no file is encrypted whose header then does not fit. A
  // `*cwk_len` of 0 is let through here.
  if (*cwk_len > 0 && static_cast<size_t>(*cwk_len) < internal::kWrappedKeySize)
    return RESULT_ERROR_OUTPUT_BUFFER_TOO_SMALL;
  int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  Bytes header;
  rc = EncryptConversationFile(Text(key, key_len), Text(in_path, in_path_len), Text(out_path, out_path_len), offset,
                               false, &header);
  if (rc != RESULT_SUCCESS)
    return rc;
  return internal::PutOutput(header, cwk, cwk_len, CIPHER_HEADER_LENGTH);
}

// Takes files of the synchronous EncryptChatFile with the `cwk` it gave. A file from the
// asynchronous form starts with its own header, which would be read here as data.
int Pylor::CipherRequest::DecryptChatFile(const char* key, int key_len, const char* in_path, int in_path_len,
                                          const char* out_path, int out_path_len, int64_t offset,
                                          const unsigned char* cwk, int cwk_len) {
  if (BadFileArgs(key, key_len, in_path, in_path_len, out_path, out_path_len, offset) || BadInput(cwk, cwk_len) ||
      cwk_len == 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  const int rc = Core::Get().Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  // The header's length and form are checked later, in UnwrapKey, where anything but 66 bytes is
  // an invalid header.
  const Bytes header = Blob(cwk, cwk_len);
  return DecryptConversationFile(Text(key, key_len), Text(in_path, in_path_len), Text(out_path, out_path_len), offset,
                                 &header);
}

// With a callback the work runs later on the SDK thread and writes through `out` and `out_len`, so
// both must stay valid until the callback comes. The other inputs are copied.
int Pylor::CipherRequest::DecryptOrganization(void* handle, CallbackFlowResult callback, const char* tid, int tid_len,
                                              const char* tag, int tag_len, const unsigned char* cipher, int cipher_len,
                                              unsigned char* out, int* out_len) {
  if (BadInput(tid, tid_len) || tid_len == 0 || BadInput(tag, tag_len) || tag_len == 0 ||
      BadInput(cipher, cipher_len) || !out || !out_len || *out_len < 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  const int ready = Core::Get().Ready(true);
  if (ready != RESULT_SUCCESS)
    return ready;
  const std::string tenant = Text(tid, tid_len), label = Text(tag, tag_len);
  const Bytes sealed = Blob(cipher, cipher_len);
  // One body for both ways of running; the captured strings are its own, the two output pointers
  // are the caller's.
  auto decrypt = [tenant, label, sealed, out, out_len]() -> int {
    // The data is a 12-byte nonce followed by the sealed part, with no version byte as chat texts
    // have, so less than 12 + 16 = 28 bytes cannot be opened.
    if (sealed.size() < internal::kNonceSize + internal::kTagSize)
      return RESULT_ERROR_DECRYPT_FAILED;
    Bytes key, plain;
    int rc = Core::Get().OrganizationKey(tenant, label, &key);
    if (rc != RESULT_SUCCESS)
      return rc;
    // The tenant is authenticated with the data, while the tag takes part only through the choice
    // of key.
    const bool opened = internal::Open(key, sealed.substr(0, internal::kNonceSize), tenant,
                                       reinterpret_cast<const unsigned char*>(sealed.data()) + internal::kNonceSize,
                                       sealed.size() - internal::kNonceSize, &plain);
    internal::Wipe(&key);
    rc = opened ? internal::PutOutput(plain, out, out_len, sealed.size()) : RESULT_ERROR_DECRYPT_FAILED;
    internal::Wipe(&plain);
    return rc;
  };
  // Without a callback the result of the decryption is the return value; with one, the return
  // value says only that the work was queued.
  if (!callback)
    return decrypt();
  Core::Get().Post([handle, callback, decrypt] { callback(handle, decrypt(), 0); });
  return RESULT_SUCCESS;
}

}  // namespace sorrin
