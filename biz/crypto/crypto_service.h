// The crypto service: every end-to-end protection of the client goes through these functions to the
// encryption SDK. Created once at start-up, activated at each IM login, then callable from any thread.
//
// Results: 0 success, -522 invalid argument (checked before any state), -511 not activated (the two general
// file ciphers also when keys are not negotiated), -512 keys not negotiated, -1 activation before creation;
// any other value is the SDK's own code. A failing call leaves its out-parameters untouched, except that
// encrypt_text clears its out-parameter once its arguments are good.
#ifndef BIZ_CRYPTO_CRYPTO_SERVICE_H_
#define BIZ_CRYPTO_CRYPTO_SERVICE_H_

#include <atomic>
#include <string>

#include "biz/crypto/crypto_records.h"
#include "pylor/pylor.h"

enum service_type_ : unsigned {
  service_type_begin = 0,
  service_type_none = 1,
  service_type_zv = 2,
  service_type_end = 3,
};

typedef struct service_param_ {
  crypto_string host;  // key server address
  crypto_string dir;   // the SDK's base directory
} service_param;

// The caller owns the texts; the service reads them during the call only.
typedef struct service_activate_param_ {
  crypto_string tid;    // tenant id, decimal text
  crypto_string uid;    // the user's open id, decimal text
  crypto_string ksid;   // device hardware id
  crypto_string token;  // login access token
  bool new_protocal;
} service_activate_param;

// Completion record of one asynchronous SDK request, handed to the SDK as its handle. The service owns it
// until the SDK has reported, however long the caller waits.
struct CallbackResult {
  int result = 0;
  int error = 0;
  std::atomic<int> flag{0};  // 1 once the SDK has reported
  std::string data;
};

// Service lifecycle. create_crypto fails (-1) when the SDK cannot be created at all.
int create_crypto(int type, service_param* param);
int activate_crypto(service_activate_param* param);
int destroy_crypto();
// Whether end-to-end encryption is in force for the signed-in user: the service was activated.
bool is_crypto_activated();

// Conversation ciphers; `key` is the conversation id.
int encrypt_text(const char* key, const char* str, cs_buffer_** buf_encrypt);
int decrypt_text(const char* key, cs_buffer_* buf, cs_buffer_** buf_decrypt);
// Wait for the SDK and answer the outcome it reported.
int encrypt_file(const char* key, const char* src_path, const char* des_path, unsigned long offset);
int decrypt_file(const char* key, const char* src_path, const char* des_path, unsigned long offset);
int encrypt_file(const char* key, const char* src_path, const char* des_path, cs_buffer_** cwk);
int decrypt_file(const char* key, const char* src_path, const char* des_path, cs_buffer_* cwk);
// Asks for the conversation's group key without waiting.
int regist_conv_key(const char* cid);

// Temporary keys and cipher headers.
int generate_temp_key(cs_buffer_** cwk);
int transform_cipher_header(int target_type, const cs_buffer_* cipher_header, const cs_buffer_* verify_info,
                            const cs_buffer_* target_info, cs_buffer_** new_cipher_header);
int general_encrypt_file(const char* src_path, const char* des_path, cs_buffer_* cwk);
int general_decrypt_file(const char* src_path, const char* des_path, cs_buffer_* cwk);

// Web-application (ACL) ciphers.
int encrypt_sym_file(const std::string& acl, const std::string& inPath, const std::string& ouPath, int headerOffset,
                     std::string& cipherHeader);
int decrypt_sym_file(const std::string& acl, const std::string& inPath, const std::string& ouPath, int headerOffset,
                     const std::string& cipherHeader);
int decrypt_sym_buffer(const std::string& acl, const std::string& cipherHeader, const std::string& cipherData,
                       std::string& plainData);
int ZVCreateH5Acl(const std::string& appId, bool othersModifyAllowed,
                  const sorrin::Pylor::H5AppRequest::H5AppUserInfo* idsList, int idsCount, const std::string& hSeq,
                  std::string& acl);
int ZVRequestH5Key(const std::string& acl);
// Cached process-wide once made; empty when it could not be made (the next call tries again).
std::string get_public_acl();
std::string get_private_acl();
std::string get_todo_acl();

int decrypt_oganization(const std::string& tenant_id, const std::string& tag, const std::string& encrypt_data,
                        cs_buffer_** buf_decrypt);
// A new buffer with the Base64 text (44 characters) of the input's 32-byte SM3 digest; null when the SDK's
// hash fails.
cs_buffer_* sm3_hash(cs_buffer_* in_buf);

// Callbacks given to the SDK.
int CbBlackBoxRead(int key_len, const unsigned char* key, int* value_len, unsigned char* value, int* err);
int CbBlackBoxWrite(int key_len, const unsigned char* key, int value_len, const unsigned char* value, int* err);
int CbCipherStateNotify(int cipher_state);
int CbFlowResult(void* handle, int result, int err);
int CbGetKeyResult(void* handle, int result, int err);
int CbLocalFileResult(void* handle, const char* in_filepath, const char* out_filepath, int result, int err);

#endif  // BIZ_CRYPTO_CRYPTO_SERVICE_H_
