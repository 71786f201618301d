// Encryption SDK: key negotiation with the key server, conversation group keys, message text and file
// ciphers, temporary work keys and cipher headers, and access-list (ACL) ciphers for web applications.
//
// Lengths follow their data as 32-bit signed integers. An output area comes with an output count: when the
// count is above 0 on entry it is the room of the area, when it is 0 the room is the one each call documents.
// On success the count holds the number of bytes written.
#ifndef PYLOR_PYLOR_H_
#define PYLOR_PYLOR_H_

#include <cstdint>

#define PYLOR_EXPORT __attribute__((visibility("default")))

namespace sorrin {

enum ResultCode {
  RESULT_SUCCESS = 0,
  RESULT_FAIL = -1,
  RESULT_ERROR_NOT_INIT = -501,
  RESULT_ERROR_USER_INFO_NOT_SET = -502,
  RESULT_ERROR_OUTPUT_BUFFER_TOO_SMALL = -503,
  RESULT_ERROR_FILE_IO = -504,
  RESULT_ERROR_DECRYPT_FAILED = -505,
  RESULT_ERROR_INVALID_CIPHER_HEADER = -506,
  RESULT_ERROR_UNSUPPORTED_TARGET = -507,
  RESULT_ERROR_ACL_INVALID = -508,
  RESULT_ERROR_DEVICE_KSID_IS_NOT_MATCH = -509,
  RESULT_ERROR_ACL_ACCESS_DENIED = -510,
  RESULT_ERROR_USER_NOT_ACTIVATE = -511,
  RESULT_ERROR_DOESNOT_HAVE_CHANNEL = -512,
  RESULT_ERROR_KEY_NOT_FOUND = -513,
  RESULT_ERROR_INTERNAL = -514,
  RESULT_ERROR_INVALID_INPUT_LENGTH = -522,
};

// Room of the wrapped work key (cipher header) of a file.
constexpr int CIPHER_HEADER_LENGTH = 256;
// Room of an ACL text.
constexpr int H5_ACL_MAX_LENGTH = 4096;
// Room of a temporary work key.
constexpr int TEMP_KEY_MAX_LENGTH = 512;
// Extra room an encrypted chat text needs beyond its plain length.
constexpr int CHAT_CIPHER_OVERHEAD_MAX = 512;

// Target kinds of CipherHeaderTransformer.
constexpr int TARGET_TYPE_CONVERSATION = 4;

// Black-box storage offered by the host. Both answer 0 when they served the request; any other answer makes
// the SDK keep the entry in its own store under the base directory. `*value_len` holds the room of `value`
// on entry to a read and the size of the value on return.
typedef int (*CallbackBlackBoxRead)(int key_len, const unsigned char* key, int* value_len, unsigned char* value,
                                    int* err);
typedef int (*CallbackBlackBoxWrite)(int key_len, const unsigned char* key, int value_len, const unsigned char* value,
                                     int* err);
// Called on an SDK thread when the cipher state changes; -512 means the keys must be negotiated again.
typedef int (*CallbackCipherStateNotify)(int cipher_state);
// Outcome of an asynchronous flow request, on an SDK thread; `handle` is the caller's.
typedef int (*CallbackFlowResult)(void* handle, int result, int err);
// Outcome of an asynchronous file request, on an SDK thread.
typedef int (*CallbackLocalFileResult)(void* handle, const char* in_filepath, const char* out_filepath, int result,
                                       int err);

class PYLOR_EXPORT Pylor {
 public:
  static Pylor* getInstance();

  // Throws std::runtime_error when the base directory cannot be prepared. An empty directory keeps the
  // SDK's own store in memory only.
  int Init(CallbackBlackBoxRead read, CallbackBlackBoxWrite write, CallbackCipherStateNotify notify, const char* dir,
           int dir_len);
  // The key server's address. A "file://" address of an absolute folder stands in for one key server shared by
  // every client configured with it: the tenants' roots live there, so two clients on one machine read each
  // other's ciphers. Any other address leaves the roots in this SDK's own store.
  int SetHost(const char* host);
  int EnableNewCipherProtocol(bool enable);
  int SetUserInfo(const char* tid, int tid_len, const char* uid, int uid_len, const char* ksid, int ksid_len,
                  const char* token, int token_len);
  // Ends the SDK: requests still queued report (failing, as the SDK is ended) and its thread ends before Exit
  // returns, unless Exit is called from a callback on that thread. The next request starts a thread again.
  int Exit();

  class PYLOR_EXPORT FlowRequest {
   public:
    // 0 when this device and user are activated; -511 when the user is not, -509 when the user was
    // activated on another device id.
    static int GetStatus();
    // Activates the device and user; with a callback the outcome is also reported on an SDK thread.
    static int ResourceActive(void* handle, CallbackFlowResult callback);
    // 0 when keys are negotiated, -512 when not.
    static int CheckNegotiationStatus();
    // Starts negotiation; the outcome arrives through `callback` on an SDK thread.
    static int Negotiation(void* handle, CallbackFlowResult callback);
    // Fetches the group key of a conversation; the outcome arrives through `callback` on an SDK thread.
    static int GetGroupKey(void* handle, CallbackFlowResult callback, const char* cid, int cid_len);
  };

  class PYLOR_EXPORT CipherRequest {
   public:
    // Room of `out`: plain length + CHAT_CIPHER_OVERHEAD_MAX.
    static int EncryptChat(const char* key, int key_len, const char* plain, int plain_len, unsigned char* out,
                           int* out_len);
    // Room of `out`: cipher length.
    static int DecryptChat(const char* key, int key_len, const unsigned char* cipher, int cipher_len,
                           unsigned char* out, int* out_len);

    // Asynchronous: the cipher data is written at byte `offset` of the destination (bytes before it are kept)
    // and carries its own wrapped work key; the end arrives through `callback`.
    static int EncryptChatFile(void* handle, CallbackLocalFileResult callback, const char* key, int key_len,
                               const char* in_path, int in_path_len, const char* out_path, int out_path_len,
                               int64_t offset);
    // Asynchronous: the cipher data starts at byte `offset` of the source.
    static int DecryptChatFile(void* handle, CallbackLocalFileResult callback, const char* key, int key_len,
                               const char* in_path, int in_path_len, const char* out_path, int out_path_len,
                               int64_t offset);
    // Synchronous: the file is encrypted under a new work key, handed out wrapped for the conversation
    // (room of `cwk`: CIPHER_HEADER_LENGTH).
    static int EncryptChatFile(const char* key, int key_len, const char* in_path, int in_path_len, const char* out_path,
                               int out_path_len, int64_t offset, unsigned char* cwk, int* cwk_len);
    // Synchronous: decrypts with a work key wrapped for the conversation.
    static int DecryptChatFile(const char* key, int key_len, const char* in_path, int in_path_len, const char* out_path,
                               int out_path_len, int64_t offset, const unsigned char* cwk, int cwk_len);

    // Organisation data of a tenant, sealed under `tag`. Without a callback the call is synchronous; with one
    // the output is written on an SDK thread before the callback runs. Room of `out`: given by `*out_len`.
    static int DecryptOrganization(void* handle, CallbackFlowResult callback, const char* tid, int tid_len,
                                   const char* tag, int tag_len, const unsigned char* cipher, int cipher_len,
                                   unsigned char* out, int* out_len);
  };

  class PYLOR_EXPORT H5AppRequest {
   public:
    struct H5AppUserInfo {
      uint64_t tid_integer;
      uint64_t uid_integer;
    };

    // A fresh work key, sealed to this device (room of `out`: TEMP_KEY_MAX_LENGTH).
    static int GenerateTempKey(unsigned char* out, int* out_len);
    // Re-wraps the work key of `cipher_header` (a temporary key, or a key wrapped for the conversation named
    // by `verify`) for the target. Room of `out`: target length + 512.
    static int CipherHeaderTransformer(int target_type, const unsigned char* cipher_header, int cipher_header_len,
                                       const unsigned char* verify, int verify_len, const unsigned char* target,
                                       int target_len, unsigned char* out, int* out_len);
    // File ciphers under a temporary work key; the cipher data has no header of its own.
    static int GeneralEncryptFile(const char* in_path, int in_path_len, const char* out_path, int out_path_len,
                                  int64_t offset, const unsigned char* key, int key_len);
    static int GeneralDecryptFile(const char* in_path, int in_path_len, const char* out_path, int out_path_len,
                                  int64_t offset, const unsigned char* key, int key_len);

    // ACL ciphers. The header (room CIPHER_HEADER_LENGTH) carries the file's work key wrapped for the ACL.
    static int SymEncryptFile(const char* acl, int acl_len, const char* in_path, int in_path_len, const char* out_path,
                              int out_path_len, int header_offset, unsigned char* header, int* header_len);
    static int SymDecryptFile(const char* acl, int acl_len, const char* in_path, int in_path_len, const char* out_path,
                              int out_path_len, int header_offset, const unsigned char* header, int header_len);
    // Room of `out`: plain length + CHAT_CIPHER_OVERHEAD_MAX.
    static int SymEncryptBuffer(const char* acl, int acl_len, const unsigned char* plain, int plain_len,
                                unsigned char* out, int* out_len, unsigned char* header, int* header_len);
    // Room of `out`: cipher length.
    static int SymDecryptBuffer(const char* acl, int acl_len, const unsigned char* cipher, int cipher_len,
                                const unsigned char* header, int header_len, unsigned char* out, int* out_len);

    // An ACL of the signed-in user for a web application. `ids_count` -1 opens it to the user's tenant, 0 to
    // the owner only, more to the owner and the listed users. Room of `out`: H5_ACL_MAX_LENGTH.
    static int CreateAcl(const char* app_id, int app_id_len, bool others_modify_allowed, const H5AppUserInfo* ids,
                         int ids_count, const char* h_seq, int h_seq_len, char* out, int* out_len);
    // 0 when the signed-in user may use the ACL's key.
    static int RequestKey(const char* acl, int acl_len);
  };

  class PYLOR_EXPORT Algorithm {
   public:
    // SM3 (GB/T 32905); `digest_len` from 1 to 32 bytes of the digest are written.
    static int Hash(const unsigned char* in, int in_len, unsigned char* out, int digest_len);
  };

 private:
  Pylor() = default;
};

}  // namespace sorrin

#endif  // PYLOR_PYLOR_H_
