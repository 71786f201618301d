/*
 * Puts a C-style service in front of the cipher SDK: each operation checks its arguments and the
 * service state, calls the SDK and turns the output into buffers or strings for the caller. The
 * calls build on each other: create_crypto initialises the SDK, activate_crypto sets the user and
 * starts a detached thread that negotiates a channel, and the activated and negotiated flags gate
 * the operations that need them. Results come back through the callbacks near the end, flow
 * results into those flags and file or key results into a table of pending requests keyed by
 * record address. The crypto_testing helpers shorten the waits and bring the shared state back to
 * its start.
 */
#include "biz/crypto/crypto_service.h"

#include <climits>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "biz/crypto/crypto_service_testing.h"
#include "biz/pvnet/sm3.h"
#include "utility/base64.h"

using sorrin::Pylor;

namespace {

const int RESULT_SUCCESS = sorrin::RESULT_SUCCESS;
const int RESULT_FAIL = sorrin::RESULT_FAIL;
const int RESULT_ERROR_DEVICE_KSID_IS_NOT_MATCH = sorrin::RESULT_ERROR_DEVICE_KSID_IS_NOT_MATCH;
const int RESULT_ERROR_USER_NOT_ACTIVATE = sorrin::RESULT_ERROR_USER_NOT_ACTIVATE;
const int RESULT_ERROR_DOESNOT_HAVE_CHANNEL = sorrin::RESULT_ERROR_DOESNOT_HAVE_CHANNEL;
const int RESULT_ERROR_INVALID_INPUT_LENGTH = sorrin::RESULT_ERROR_INVALID_INPUT_LENGTH;

// Output space in bytes. The chat and transform values are added to an input length, while the
// temporary key and organization values are the whole buffer.
const int kChatCipherRoom = 512;
const int kTempKeyRoom = 512;
const int kTransformRoom = 512;
const int kOrganizationRoom = 64;
const int kHashRoom = 64;
const int kDigestLength = 32;
// Upper bound of pauses in RunNegotiation: at the default 100 ms each, 50 pauses come to about 5
// seconds.
const int kNegotiationPolls = 50;

// State flags, 1 when reached and 0 otherwise. They are atomic because the API functions, the
// negotiation thread and the SDK callbacks share them without a lock.
std::atomic<int> zvcrypto_inited_{0};
std::atomic<int> zvcrypto_actived_{0};
std::atomic<int> zvcrypto_negotiated_{0};
std::atomic<int> crypto_type_{0};
// Only the addresses of these two go to the SDK, as opaque handles; CbFlowResult reads the number
// back to learn which flow was answered. Static storage keeps the addresses valid however late the
// answer comes.
const int hActivate = 1;
const int hNegotiate = 2;

// Guards the three cached ACL texts below.
std::mutex acl_mtx_;
std::string quillbin_pub_acl_;
std::string quillbin_pri_acl_;
std::string todo_acl_;

std::atomic<long long> negotiation_poll_ms_{100};
// A file operation that has not been reported on within this time is given up as failed.
std::atomic<long long> file_wait_limit_ms_{10 * 60 * 1000};
std::atomic<int> negotiation_waits_finished_{0};
std::atomic<int> last_negotiation_pauses_{0};
std::atomic<int> negotiation_threads_running_{0};

// The SDK takes a non-const void*, so the const is cast away here; CbFlowResult only reads through
// the pointer.
void* Handle(const int& h) {
  return const_cast<int*>(&h);
}

bool Empty(const char* text) {
  return !text || !*text;
}

// Lengths cross to the SDK as 32-bit signed integers.
bool FitsLength(unsigned long long len) {
  return len <= static_cast<unsigned long long>(INT_MAX);
}

// The caller must have ruled out null and checked FitsLength first, since the cast would cut a
// longer length.
int Len(const char* text) {
  return static_cast<int>(std::strlen(text));
}

// Completion records handed to the SDK, owned here until the SDK reports on them: a caller that stops waiting,
// or never waited, cannot leave the SDK writing into freed memory.
struct PendingRequest {
  // Its address is both the handle given to the SDK and the key in the table, so the record has to
  // stay where it is until it is reported on.
  CallbackResult record;
  std::mutex mutex;
  std::condition_variable reported;
};

// Table of requests that are still open. A request is added before the SDK call, dropped if the
// SDK refuses it, and taken out by the callback that reports it. The table and a waiting caller
// share ownership, so the record lives until the last of them lets go.
class PendingRequests {
 public:
  std::shared_ptr<PendingRequest> Add() {
    auto request = std::make_shared<PendingRequest>();
    std::lock_guard<std::mutex> lock(mutex_);
    requests_[&request->record] = request;
    return request;
  }

  // For a request the SDK refused to start: it will never report.
  void Drop(const std::shared_ptr<PendingRequest>& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.erase(&request->record);
  }

  // Finding and removing happen under one lock, so a second report for the same handle finds
  // nothing. The handle is only compared as a key and never dereferenced, so an unknown one gives
  // null.
  std::shared_ptr<PendingRequest> Take(void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = requests_.find(handle);
    if (it == requests_.end())
      return nullptr;
    auto request = it->second;
    requests_.erase(it);
    return request;
  }

  size_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
  }

 private:
  std::mutex mutex_;
  std::map<void*, std::shared_ptr<PendingRequest>> requests_;
};

PendingRequests& Pending() {
  // Never destroyed: the SDK may report while the process ends.
  static PendingRequests* pending = new PendingRequests();
  return *pending;
}

// Stores the outcome and wakes the waiter. The local shared pointer keeps the request alive to the
// end of the call, even when the waiter has already given up and released its own.
int ReportCompletion(void* handle, int result, int err) {
  std::shared_ptr<PendingRequest> request = Pending().Take(handle);
  if (!request)
    return 0;
  {
    // The fields are written under the mutex the waiter holds while testing the flag, so a wakeup
    // cannot slip in between its test and its sleep.
    std::lock_guard<std::mutex> lock(request->mutex);
    request->record.result = result;
    request->record.error = err;
    request->record.flag = 1;
  }
  request->reported.notify_all();
  return 0;
}

// The outcome the SDK reported, or RESULT_FAIL when it did not report in time.
int WaitForCompletion(const std::shared_ptr<PendingRequest>& request) {
  std::unique_lock<std::mutex> lock(request->mutex);
  // Testing the flag instead of relying on the notification covers a report that came before the
  // wait began, as well as spurious wakeups. After a timeout the request stays in the table, so a
  // late report still has a live record to write to.
  const bool reported = request->reported.wait_for(lock, std::chrono::milliseconds(file_wait_limit_ms_.load()),
                                                   [&] { return request->record.flag.load() == 1; });
  return reported ? request->record.result : RESULT_FAIL;
}

// Naming this exact signature also picks the callback-taking overload when the address of
// EncryptChatFile or DecryptChatFile is passed to RunFileRequest.
typedef int (*AsyncFileRequest)(void*, sorrin::CallbackLocalFileResult, const char*, int, const char*, int, const char*,
                                int, int64_t);

// Makes a callback-style file operation look synchronous: it registers a record, starts the
// operation and blocks the calling thread until CbLocalFileResult reports or the time limit
// passes.
int RunFileRequest(AsyncFileRequest start, const char* key, const char* src_path, const char* des_path,
                   unsigned long offset) {
  // Has to come before the length checks, because strlen must not be given null.
  if (Empty(key) || Empty(src_path) || Empty(des_path))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  if (zvcrypto_actived_ != 1)
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  if (!FitsLength(std::strlen(key)) || !FitsLength(std::strlen(src_path)) || !FitsLength(std::strlen(des_path)) ||
      offset > static_cast<unsigned long>(INT64_MAX))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  // Registered before the start, since the report may arrive before `start` has even returned and
  // would otherwise find no entry.
  std::shared_ptr<PendingRequest> request = Pending().Add();
  const int rc = start(&request->record, CbLocalFileResult, key, Len(key), src_path, Len(src_path), des_path,
                       Len(des_path), static_cast<int64_t>(offset));
  if (rc != RESULT_SUCCESS) {
    Pending().Drop(request);
    return rc;
  }
  return WaitForCompletion(request);
}

// Body of the detached thread started by activate_crypto. It asks the SDK for the channel's status
// and begins a negotiation only when there is no channel; any other status settles the flag at
// once. After that it just watches the flag, which CbFlowResult sets.
void RunNegotiation() {
  // Counts the thread out on every return path. Reset waits for this counter, so a path that
  // skipped it would make Reset wait forever.
  struct Running {
    ~Running() { --negotiation_threads_running_; }
  } running;
  if (zvcrypto_actived_ != 1)
    return;
  const int status = Pylor::FlowRequest::CheckNegotiationStatus();
  if (status != RESULT_ERROR_DOESNOT_HAVE_CHANNEL) {
    zvcrypto_negotiated_ = status == RESULT_SUCCESS ? 1 : 0;
    return;
  }
  zvcrypto_negotiated_ = 0;
  if (Pylor::FlowRequest::Negotiation(Handle(hNegotiate), CbFlowResult) != RESULT_SUCCESS)
    return;
  int pauses = 0;
  // Ends as soon as the flag is set or after 50 pauses. Giving up here does not cancel the
  // negotiation: a later answer still sets the flag through CbFlowResult.
  while (pauses < kNegotiationPolls && !zvcrypto_negotiated_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(negotiation_poll_ms_.load()));
    ++pauses;
  }
  last_negotiation_pauses_ = pauses;
  ++negotiation_waits_finished_;
}

// Hands out `buffer` with its reported size on success, frees it otherwise.
int HandOut(int rc, cs_buffer_* buffer, int reported, cs_buffer_** out) {
  if (rc != RESULT_SUCCESS || reported < 0 || static_cast<uint64_t>(reported) > buffer->p_size) {
    crypto_buffer_free(buffer);
    return rc != RESULT_SUCCESS ? rc : RESULT_FAIL;
  }
  buffer->p_size = static_cast<uint64_t>(reported);
  *out = buffer;
  return RESULT_SUCCESS;
}

// A null block is accepted only together with size 0, so a record claiming bytes it does not have
// is refused.
bool BufferFits(const cs_buffer_* buffer) {
  return FitsLength(buffer->p_size) && (buffer->p_buf || buffer->p_size == 0);
}

// Returns the cached ACL, creating it on first use. The lock is held across both SDK requests, so
// simultaneous first callers cause one creation and the others get its result.
std::string GetCachedAcl(std::string* cache, const char* app_id, int ids_count) {
  std::lock_guard<std::mutex> lock(acl_mtx_);
  if (cache->empty()) {
    std::string acl;
    // The text is cached only when its key was obtained too. After a failure the cache stays
    // empty, the caller gets an empty string, and the next call tries again.
    if (ZVCreateH5Acl(app_id, true, nullptr, ids_count, std::string(), acl) == RESULT_SUCCESS &&
        ZVRequestH5Key(acl) == RESULT_SUCCESS)
      *cache = acl;
  }
  return *cache;
}

}  // namespace

// Once it has succeeded, further calls return success without looking at the new host, directory
// or type, until destroy_crypto. The flag is set last, so after a failed Init or SetHost the call
// can be repeated.
int create_crypto(int type, service_param* param) {
  if (!param)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  if (zvcrypto_inited_ == 1)
    return RESULT_SUCCESS;
  // A missing, empty or oversized directory becomes an empty string, so the SDK always gets a
  // valid pointer with a matching length.
  const std::string dir = (param->dir.p_str && param->dir.p_len && FitsLength(param->dir.p_len))
                              ? std::string(param->dir.p_str, param->dir.p_len)
                              : std::string();
  int rc;
  try {
    rc = Pylor::getInstance()->Init(CbBlackBoxRead, CbBlackBoxWrite, CbCipherStateNotify, dir.c_str(),
                                    static_cast<int>(dir.size()));
  } catch (...) {
    // The SDK could not be created: the service is not there, and start-up must hear so.
    return RESULT_FAIL;
  }
  if (rc != RESULT_SUCCESS)
    return rc;
  // The host goes over without its length, so p_str must be NUL-terminated.
  rc = Pylor::getInstance()->SetHost(param->host.p_str);
  if (rc != RESULT_SUCCESS)
    return rc;
  // Decides later which hash implementation sm3_hash uses.
  crypto_type_ = type;
  zvcrypto_inited_ = 1;
  return RESULT_SUCCESS;
}

// Hands the user's identity to the SDK, activates the device if the SDK says it is needed, and
// leaves the channel negotiation to a thread. Success therefore means activated, not negotiated:
// calls that need the channel may still be refused with RESULT_ERROR_DOESNOT_HAVE_CHANNEL for a
// while.
int activate_crypto(service_activate_param* param) {
  if (!param || !FitsLength(param->tid.p_len) || !FitsLength(param->uid.p_len) || !FitsLength(param->ksid.p_len) ||
      !FitsLength(param->token.p_len))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  if (zvcrypto_inited_ != 1)
    return RESULT_FAIL;
  Pylor* sdk = Pylor::getInstance();
  int rc = sdk->EnableNewCipherProtocol(param->new_protocal);
  if (rc != RESULT_SUCCESS)
    return rc;
  rc = sdk->SetUserInfo(param->tid.p_str, static_cast<int>(param->tid.p_len), param->uid.p_str,
                        static_cast<int>(param->uid.p_len), param->ksid.p_str, static_cast<int>(param->ksid.p_len),
                        param->token.p_str, static_cast<int>(param->token.p_len));
  if (rc != RESULT_SUCCESS)
    return rc;
  const int status = Pylor::FlowRequest::GetStatus();
  // These two statuses can be cured by activating again; any other failure is passed to the
  // caller. ResourceActive gets no callback here, so its return value alone decides.
  if (status == RESULT_ERROR_USER_NOT_ACTIVATE || status == RESULT_ERROR_DEVICE_KSID_IS_NOT_MATCH) {
    zvcrypto_actived_ = 0;
    rc = Pylor::FlowRequest::ResourceActive(Handle(hActivate), nullptr);
    if (rc != RESULT_SUCCESS)
      return rc;
  } else if (status != RESULT_SUCCESS) {
    zvcrypto_actived_ = 0;
    return status;
  }
  // Set before the thread starts, because RunNegotiation returns at once when the flag is not 1.
  zvcrypto_actived_ = 1;
  // Counted here and not in the thread, so Reset also waits for a thread that has been created but
  // has not run yet.
  ++negotiation_threads_running_;
  std::thread(RunNegotiation).detach();
  return RESULT_SUCCESS;
}

bool is_crypto_activated() {
  return zvcrypto_actived_ == 1;
}

// The flags are cleared before Exit, so calls that begin during the shutdown are already turned
// away. Without a prior create_crypto this does nothing and reports success.
int destroy_crypto() {
  if (zvcrypto_inited_ != 1)
    return RESULT_SUCCESS;
  zvcrypto_inited_ = 0;
  zvcrypto_actived_ = 0;
  zvcrypto_negotiated_ = 0;
  return Pylor::getInstance()->Exit();
}

// Once the arguments are accepted the out pointer is nulled, so a later failure leaves null there
// and not an old buffer. On success the caller owns the buffer.
int encrypt_text(const char* key, const char* str, cs_buffer_** buf_encrypt) {
  if (!buf_encrypt || Empty(key) || Empty(str))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  *buf_encrypt = nullptr;
  if (zvcrypto_actived_ != 1)
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  const size_t len = std::strlen(str);
  if (!FitsLength(std::strlen(key)) || !FitsLength(len + kChatCipherRoom))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  // A text of 100 bytes gets 612 bytes of space; HandOut then lowers p_size to what the SDK
  // reported.
  cs_buffer_* buffer = crypto_buffer_alloc(len + kChatCipherRoom);
  int reported = 0;
  const int rc = Pylor::CipherRequest::EncryptChat(key, Len(key), str, static_cast<int>(len), buffer->p_buf, &reported);
  return HandOut(rc, buffer, reported, buf_encrypt);
}

int decrypt_text(const char* key, cs_buffer_* buf, cs_buffer_** buf_decrypt) {
  if (!buf_decrypt || !buf || Empty(key) || buf->p_size == 0 || !BufferFits(buf))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  if (zvcrypto_actived_ != 1)
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  if (!FitsLength(std::strlen(key)))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  // The plain text gets as much space as the cipher text, and HandOut refuses a larger reported
  // size. Nothing is reserved for a terminator, so callers must go by p_size.
  cs_buffer_* buffer = crypto_buffer_alloc(buf->p_size);
  int reported = 0;
  const int rc = Pylor::CipherRequest::DecryptChat(key, Len(key), buf->p_buf, static_cast<int>(buf->p_size),
                                                   buffer->p_buf, &reported);
  return HandOut(rc, buffer, reported, buf_decrypt);
}

// This overload and its decrypting twin block the calling thread, by default for up to ten
// minutes, so they do not belong on a thread that has to stay responsive.
int encrypt_file(const char* key, const char* src_path, const char* des_path, unsigned long offset) {
  return RunFileRequest(&Pylor::CipherRequest::EncryptChatFile, key, src_path, des_path, offset);
}

int decrypt_file(const char* key, const char* src_path, const char* des_path, unsigned long offset) {
  return RunFileRequest(&Pylor::CipherRequest::DecryptChatFile, key, src_path, des_path, offset);
}

// Unlike the `offset` overload this one uses no pending request: the SDK's return value is the
// outcome, and the bytes it writes to the header space are handed out in `cwk`. The `cwk` overload
// of decrypt_file takes such a buffer back.
int encrypt_file(const char* key, const char* src_path, const char* des_path, cs_buffer_** cwk) {
  if (!cwk || Empty(key) || Empty(src_path) || Empty(des_path))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  if (zvcrypto_actived_ != 1)
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  if (!FitsLength(std::strlen(key)) || !FitsLength(std::strlen(src_path)) || !FitsLength(std::strlen(des_path)))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  cs_buffer_* buffer = crypto_buffer_alloc(static_cast<unsigned long>(sorrin::CIPHER_HEADER_LENGTH));
  int reported = 0;
  const int rc = Pylor::CipherRequest::EncryptChatFile(key, Len(key), src_path, Len(src_path), des_path, Len(des_path),
                                                       0, buffer->p_buf, &reported);
  return HandOut(rc, buffer, reported, cwk);
}

// `cwk` stays the caller's; nothing is allocated or handed out here.
int decrypt_file(const char* key, const char* src_path, const char* des_path, cs_buffer_* cwk) {
  if (!cwk || Empty(key) || Empty(src_path) || Empty(des_path) || !BufferFits(cwk))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  if (zvcrypto_actived_ != 1)
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  if (!FitsLength(std::strlen(key)) || !FitsLength(std::strlen(src_path)) || !FitsLength(std::strlen(des_path)))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  return Pylor::CipherRequest::DecryptChatFile(key, Len(key), src_path, Len(src_path), des_path, Len(des_path), 0,
                                               cwk->p_buf, static_cast<int>(cwk->p_size));
}

// Returns as soon as the SDK has accepted the request. Nobody waits on the record, so a return of
// success says that the key was asked for, not that it arrived.
int regist_conv_key(const char* cid) {
  // No text at all cannot be measured; an empty one goes to the SDK like any other.
  if (!cid || !FitsLength(std::strlen(cid)))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  if (zvcrypto_negotiated_ != 1)
    return RESULT_ERROR_DOESNOT_HAVE_CHANNEL;
  std::shared_ptr<PendingRequest> request = Pending().Add();
  const int rc = Pylor::FlowRequest::GetGroupKey(&request->record, CbGetKeyResult, cid, Len(cid));
  // A refused request never gets a report, so its entry would otherwise stay in the table for
  // good.
  if (rc != RESULT_SUCCESS)
    Pending().Drop(request);
  return rc;
}

int generate_temp_key(cs_buffer_** cwk) {
  if (!cwk)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  if (zvcrypto_negotiated_ != 1)
    return RESULT_ERROR_DOESNOT_HAVE_CHANNEL;
  cs_buffer_* buffer = crypto_buffer_alloc(static_cast<unsigned long>(kTempKeyRoom));
  int reported = 0;
  const int rc = Pylor::H5AppRequest::GenerateTempKey(buffer->p_buf, &reported);
  return HandOut(rc, buffer, reported, cwk);
}

// Needs a negotiated channel. The three input records must exist, though each may be empty, and
// the new header goes to the caller as a separate buffer.
int transform_cipher_header(int target_type, const cs_buffer_* cipher_header, const cs_buffer_* verify_info,
                            const cs_buffer_* target_info, cs_buffer_** new_cipher_header) {
  if (!verify_info || !target_info || !cipher_header || !new_cipher_header || !BufferFits(verify_info) ||
      !BufferFits(target_info) || !BufferFits(cipher_header) || !FitsLength(target_info->p_size + kTransformRoom))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  if (zvcrypto_negotiated_ != 1)
    return RESULT_ERROR_DOESNOT_HAVE_CHANNEL;
  // An empty record is passed as null with length 0, even when it still has a block.
  const bool has_verify = verify_info->p_size != 0;
  // Sized from the target info: 88 bytes there give a buffer of 600. The argument check has
  // already made sure that this sum fits a signed 32-bit length.
  cs_buffer_* buffer = crypto_buffer_alloc(target_info->p_size + kTransformRoom);
  int reported = 0;
  const int rc = Pylor::H5AppRequest::CipherHeaderTransformer(
      target_type, cipher_header->p_buf, static_cast<int>(cipher_header->p_size),
      has_verify ? verify_info->p_buf : nullptr, has_verify ? static_cast<int>(verify_info->p_size) : 0,
      target_info->p_buf, static_cast<int>(target_info->p_size), buffer->p_buf, &reported);
  return HandOut(rc, buffer, reported, new_cipher_header);
}

// Works with the caller's `cwk` block directly and allocates nothing; a record without a block
// goes over as null with length 0.
int general_encrypt_file(const char* src_path, const char* des_path, cs_buffer_* cwk) {
  if (Empty(src_path) || Empty(des_path) || !cwk || !BufferFits(cwk) || !FitsLength(std::strlen(src_path)) ||
      !FitsLength(std::strlen(des_path)))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  if (zvcrypto_negotiated_ != 1)
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  return Pylor::H5AppRequest::GeneralEncryptFile(src_path, Len(src_path), des_path, Len(des_path), 0, cwk->p_buf,
                                                 static_cast<int>(cwk->p_size));
}

int general_decrypt_file(const char* src_path, const char* des_path, cs_buffer_* cwk) {
  if (Empty(src_path) || Empty(des_path) || !cwk || !BufferFits(cwk) || !FitsLength(std::strlen(src_path)) ||
      !FitsLength(std::strlen(des_path)))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  if (zvcrypto_negotiated_ != 1)
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  return Pylor::H5AppRequest::GeneralDecryptFile(src_path, Len(src_path), des_path, Len(des_path), 0, cwk->p_buf,
                                                 static_cast<int>(cwk->p_size));
}

// `cipherHeader` is replaced only on success, so after a failure the caller still has its earlier
// content.
int encrypt_sym_file(const std::string& acl, const std::string& inPath, const std::string& ouPath, int headerOffset,
                     std::string& cipherHeader) {
  if (zvcrypto_actived_ != 1)
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  if (!FitsLength(acl.size()) || !FitsLength(inPath.size()) || !FitsLength(ouPath.size()))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  unsigned char header[sorrin::CIPHER_HEADER_LENGTH] = {0};
  // Goes in as the capacity of `header` and comes back as the length used.
  int header_len = sorrin::CIPHER_HEADER_LENGTH;
  const int rc = Pylor::H5AppRequest::SymEncryptFile(
      acl.data(), static_cast<int>(acl.size()), inPath.data(), static_cast<int>(inPath.size()), ouPath.data(),
      static_cast<int>(ouPath.size()), headerOffset, header, &header_len);
  if (rc == RESULT_SUCCESS)
    cipherHeader.assign(reinterpret_cast<const char*>(header), static_cast<size_t>(header_len));
  return rc;
}

// Texts and header are passed with explicit lengths, so zero bytes inside the binary header do not
// cut it short.
int decrypt_sym_file(const std::string& acl, const std::string& inPath, const std::string& ouPath, int headerOffset,
                     const std::string& cipherHeader) {
  if (zvcrypto_actived_ != 1)
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  if (!FitsLength(acl.size()) || !FitsLength(inPath.size()) || !FitsLength(ouPath.size()) ||
      !FitsLength(cipherHeader.size()))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  return Pylor::H5AppRequest::SymDecryptFile(
      acl.data(), static_cast<int>(acl.size()), inPath.data(), static_cast<int>(inPath.size()), ouPath.data(),
      static_cast<int>(ouPath.size()), headerOffset, reinterpret_cast<const unsigned char*>(cipherHeader.data()),
      static_cast<int>(cipherHeader.size()));
}

int decrypt_sym_buffer(const std::string& acl, const std::string& cipherHeader, const std::string& cipherData,
                       std::string& plainData) {
  if (zvcrypto_actived_ != 1)
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  if (!FitsLength(acl.size()) || !FitsLength(cipherHeader.size()) || !FitsLength(cipherData.size()))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  // At least one byte is requested, because crypto_buffer_alloc leaves p_buf null for size 0 and
  // the SDK would get no output pointer.
  cs_buffer_* scratch = crypto_buffer_alloc(static_cast<unsigned long>(cipherData.size() ? cipherData.size() : 1));
  int reported = 0;
  const int rc = Pylor::H5AppRequest::SymDecryptBuffer(
      acl.data(), static_cast<int>(acl.size()), reinterpret_cast<const unsigned char*>(cipherData.data()),
      static_cast<int>(cipherData.size()), reinterpret_cast<const unsigned char*>(cipherHeader.data()),
      static_cast<int>(cipherHeader.size()), scratch->p_buf, &reported);
  if (rc == RESULT_SUCCESS && reported >= 0 && static_cast<uint64_t>(reported) <= scratch->p_size)
    plainData.assign(reinterpret_cast<const char*>(scratch->p_buf), static_cast<size_t>(reported));
  // `plainData` has its own copy by now, so the scratch buffer is released whether or not the SDK
  // succeeded.
  crypto_buffer_free(scratch);
  return rc;
}

// Lets the SDK write the ACL into a fixed-size area and returns only the used part. `idsList` may
// be null, as GetCachedAcl passes it.
int ZVCreateH5Acl(const std::string& appId, bool othersModifyAllowed,
                  const sorrin::Pylor::H5AppRequest::H5AppUserInfo* idsList, int idsCount, const std::string& hSeq,
                  std::string& acl) {
  if (zvcrypto_actived_ != 1)
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  if (!FitsLength(appId.size()) || !FitsLength(hSeq.size()))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  std::string area(sorrin::H5_ACL_MAX_LENGTH, '\0');
  // Capacity on the way in, used length on the way out; with 40 reported, `acl` becomes the first
  // 40 characters of the area.
  int len = sorrin::H5_ACL_MAX_LENGTH;
  const int rc =
      Pylor::H5AppRequest::CreateAcl(appId.data(), static_cast<int>(appId.size()), othersModifyAllowed, idsList,
                                     idsCount, hSeq.data(), static_cast<int>(hSeq.size()), &area[0], &len);
  if (rc == RESULT_SUCCESS && len >= 0 && len <= sorrin::H5_ACL_MAX_LENGTH)
    acl = area.substr(0, static_cast<size_t>(len));
  return rc;
}

int ZVRequestH5Key(const std::string& acl) {
  if (zvcrypto_actived_ != 1)
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  if (!FitsLength(acl.size()))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  return Pylor::H5AppRequest::RequestKey(acl.data(), static_cast<int>(acl.size()));
}

// Differs from get_private_acl only in its cache and in the count of -1 instead of 0 sent with the
// null list. Like the other two getters it gives an empty string while no ACL could be obtained.
std::string get_public_acl() {
  return GetCachedAcl(&quillbin_pub_acl_, "zelldisk", -1);
}

std::string get_private_acl() {
  return GetCachedAcl(&quillbin_pri_acl_, "zelldisk", 0);
}

std::string get_todo_acl() {
  return GetCachedAcl(&todo_acl_, "calendar", 0);
}

int decrypt_oganization(const std::string& tenant_id, const std::string& tag, const std::string& encrypt_data,
                        cs_buffer_** buf_decrypt) {
  if (!buf_decrypt || tenant_id.empty() || encrypt_data.empty() || tag.empty() || !FitsLength(tenant_id.size()) ||
      !FitsLength(tag.size()) || !FitsLength(encrypt_data.size()))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  if (zvcrypto_actived_ != 1)
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  cs_buffer_* buffer = crypto_buffer_alloc(static_cast<unsigned long>(kOrganizationRoom));
  // Starts as the capacity of the buffer, where the chat calls start from 0.
  int reported = kOrganizationRoom;
  // Without a callback the SDK answers at once and keeps nothing of the record.
  CallbackResult record;
  const int rc = Pylor::CipherRequest::DecryptOrganization(
      &record, nullptr, tenant_id.data(), static_cast<int>(tenant_id.size()), tag.data(), static_cast<int>(tag.size()),
      reinterpret_cast<const unsigned char*>(encrypt_data.data()), static_cast<int>(encrypt_data.size()), buffer->p_buf,
      &reported);
  return HandOut(rc, buffer, reported, buf_decrypt);
}

// Gives the digest as base64 text in a new buffer that the caller releases, or null when the input
// is too long or the SDK's hash fails. It checks neither activation nor negotiation.
cs_buffer_* sm3_hash(cs_buffer_* in_buf) {
  static const unsigned char kNothing = 0;
  // A null or blockless input is hashed as an empty message; the static byte only provides a
  // non-null address to go with length 0.
  const unsigned char* data = (in_buf && in_buf->p_buf) ? in_buf->p_buf : &kNothing;
  const uint64_t size = (in_buf && in_buf->p_buf) ? in_buf->p_size : 0;
  unsigned char digest[kHashRoom] = {0};
  // Two implementations with different limits: the SDK takes a signed 32-bit length, SM3Calc an
  // unsigned one.
  if (crypto_type_ == service_type_zv) {
    if (!FitsLength(size) ||
        Pylor::Algorithm::Hash(data, static_cast<int>(size), digest, kDigestLength) != RESULT_SUCCESS)
      return nullptr;
  } else {
    if (size > UINT_MAX)
      return nullptr;
    SM3Calc(data, static_cast<unsigned int>(size), digest);
  }
  // Only the first 32 of the 64 bytes are encoded, which in padded base64 gives 44 characters. The
  // buffer holds them without a terminator.
  const std::string text = utility::base64_encode(digest, kDigestLength);
  return crypto_buffer_alloc(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

int CbBlackBoxRead(int key_len, const unsigned char* key, int* value_len, unsigned char* value, int* err) {
  // The client offers the SDK no black-box storage; the SDK keeps its own.
  if (err)
    *err = 0;
  return -1;
}

// Declines in the same way as CbBlackBoxRead, so nothing is stored on the client's side.
int CbBlackBoxWrite(int key_len, const unsigned char* key, int value_len, const unsigned char* value, int* err) {
  if (err)
    *err = 0;
  return -1;
}

// Starts a fresh negotiation when the SDK signals that the channel is missing. No thread waits for
// this one; its answer reaches the flag through CbFlowResult.
int CbCipherStateNotify(int cipher_state) {
  if (cipher_state == RESULT_ERROR_DOESNOT_HAVE_CHANNEL)
    Pylor::FlowRequest::Negotiation(Handle(hNegotiate), CbFlowResult);
  return 0;
}

// Turns the answer of a flow into its state flag. The handle must be null or point to an int such
// as hActivate or hNegotiate; other numbers are ignored. A failed result clears the flag, so a
// renewed negotiation that fails closes the gated calls again.
int CbFlowResult(void* handle, int result, int err) {
  if (!handle)
    return 0;
  const int flow = *static_cast<const int*>(handle);
  if (flow == hActivate)
    zvcrypto_actived_ = result == RESULT_SUCCESS ? 1 : 0;
  else if (flow == hNegotiate)
    zvcrypto_negotiated_ = result == RESULT_SUCCESS ? 1 : 0;
  return 0;
}

// Nobody waits for a key request, so taking it out of the table here is what releases its record.
int CbGetKeyResult(void* handle, int result, int err) {
  return ReportCompletion(handle, result, err);
}

// The paths are not needed: the handle alone identifies the request, even when two operations use
// the same files.
int CbLocalFileResult(void* handle, const char* in_filepath, const char* out_filepath, int result, int err) {
  return ReportCompletion(handle, result, err);
}

namespace crypto_testing {

// Also affects a negotiation already waiting, from its next pause on, because the loop reads the
// value each time.
void SetNegotiationPollInterval(std::chrono::milliseconds interval) {
  negotiation_poll_ms_ = interval.count();
}

// Read when a wait begins, so an operation already being waited for keeps its old limit.
void SetFileWaitLimit(std::chrono::milliseconds limit) {
  file_wait_limit_ms_ = limit.count();
}

bool IsCreated() {
  return zvcrypto_inited_ == 1;
}

bool IsActivated() {
  return zvcrypto_actived_ == 1;
}

bool IsNegotiated() {
  return zvcrypto_negotiated_ == 1;
}

int FinishedNegotiationWaits() {
  return negotiation_waits_finished_;
}

// Ranges from 0, when the answer was there before the first pause, to 50, when the wait was given
// up.
int LastNegotiationPauses() {
  return last_negotiation_pauses_;
}

// Includes file requests whose caller has timed out but which the SDK has not reported on.
size_t PendingRequests() {
  return Pending().size();
}

// The order matters: the interval goes to 0 so that remaining pauses take next to no time, the
// service is shut down, and only when every negotiation thread has ended are the caches and
// counters cleared.
void Reset() {
  // Threads of an earlier activation must not touch the state of the next test.
  negotiation_poll_ms_ = 0;
  destroy_crypto();
  // The threads are detached and cannot be joined, so the counter is the only way to know that
  // they are done.
  while (negotiation_threads_running_ > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  crypto_type_ = 0;
  {
    std::lock_guard<std::mutex> lock(acl_mtx_);
    quillbin_pub_acl_.clear();
    quillbin_pri_acl_.clear();
    todo_acl_.clear();
  }
  // Defaults return only now; set any earlier, a thread still polling would slow down again.
  negotiation_poll_ms_ = 100;
  file_wait_limit_ms_ = 10 * 60 * 1000;
  negotiation_waits_finished_ = 0;
  last_negotiation_pauses_ = 0;
}

// Takes a test from any state to a negotiated channel by the regular calls, and gives false as
// soon as one of them fails or the channel does not come up.
bool StartNegotiated(const std::string& sdk_dir, const std::string& uid, const std::string& host) {
  Reset();
  SetNegotiationPollInterval(std::chrono::milliseconds(1));
  // The record only borrows the string's memory: the string must outlive it, and it must not go to
  // crypto_string_free.
  auto counted = [](const std::string& text) { return crypto_string{const_cast<char*>(text.c_str()), text.size()}; };
  const std::string tid = "77", ksid = "0123456789ABCDEF", token = "access-token";
  service_param param{counted(host), counted(sdk_dir)};
  if (create_crypto(service_type_zv, &param) != 0)
    return false;
  service_activate_param activate{counted(tid), counted(uid), counted(ksid), counted(token), true};
  if (activate_crypto(&activate) != 0)
    return false;
  // The negotiation runs on its own thread, so its result can only be polled for. The steady clock
  // keeps the 20-second limit independent of changes to the system time.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!IsNegotiated() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return IsNegotiated();
}

}  // namespace crypto_testing
