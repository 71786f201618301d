// The SDK's state: host callbacks, user, activation and negotiated channel, the key store and the worker
// thread; and the keys every request is made of. One object per process.
//
// Keys: a random device key seals temporary work keys; a random tenant root (what the key server would hand
// out at negotiation) yields each ACL's key and the organisation keys. A conversation's key comes from the key
// server running in the key server folder, which hands it to the conversation's members only, over the channel
// the negotiation opened with the user's token; with no key server running there (a folder shared by tests), it
// is derived from the tenant root. All of them are kept in the black box.
#ifndef PYLOR_SRC_CORE_H_
#define PYLOR_SRC_CORE_H_

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "acl.h"
#include "black_box.h"
#include "primitives.h"
#include "pylor/pylor.h"
#include "worker.h"

namespace sorrin {
namespace internal {

struct UserInfo {
  std::string tid;
  std::string uid;
  std::string ksid;
  std::string token;
};

class Core {
 public:
  static Core& Get();

  int Init(CallbackBlackBoxRead read, CallbackBlackBoxWrite write, CallbackCipherStateNotify notify,
           const std::string& dir);
  int SetHost(const std::string& host);
  int EnableNewCipherProtocol(bool enable);
  int SetUserInfo(const UserInfo& user);
  int Exit();

  int GetStatus();
  int ResourceActive(void* handle, CallbackFlowResult callback);
  int CheckNegotiationStatus();
  int Negotiation(void* handle, CallbackFlowResult callback);
  int GetGroupKey(void* handle, CallbackFlowResult callback, const std::string& cid);

  // 0 when created, signed in, activated and, with `need_channel`, negotiated. A missing channel is also
  // reported to the host as cipher state -512 so that it negotiates again.
  int Ready(bool need_channel);

  // Key access; each answers a result code and expects Ready(true).
  int ConversationKey(const std::string& cid, Bytes* key);
  int DeviceKey(Bytes* key);
  // Checks the ACL's MAC and that the signed-in user may use it.
  int AclKey(const std::string& acl_text, Acl* acl, Bytes* key);
  int MakeAcl(Acl* acl, std::string* text);
  int OrganizationKey(const std::string& tid, const std::string& tag, Bytes* key);

  void Post(std::function<void()> task) { worker_.Post(std::move(task)); }
  void Count(const char* request);

  // Test controls.
  struct Controls {
    std::atomic<bool> refuse_activation{false};
    std::atomic<bool> refuse_negotiation{false};
    std::atomic<bool> refuse_key_request{false};
    std::atomic<bool> init_throws{false};
  };
  Controls& controls() { return controls_; }
  void HoldWorker(bool held) { worker_.SetHeld(held); }
  void DropChannel();
  int CallCount(const std::string& request);
  void ResetForTesting();

 private:
  Core() = default;

  void NotifyState(int state);
  // The black-box name of the signed-in user's activation and the device id it must hold.
  int ActivationRecord(std::string* name, std::string* ksid);
  int TenantRoot(Bytes* root);
  // With a key server running in the key server folder, opens the device's channel to it with the user's token.
  int OpenChannel();
  std::string UserKey() const;

  std::mutex mutex_;
  bool inited_ = false;
  CallbackCipherStateNotify notify_ = nullptr;
  std::string host_;
  // The tenants' roots when the host names a key server folder.
  BlackBox key_server_;
  bool shared_roots_ = false;
  std::string key_folder_;
  // The key server's socket and the channel negotiated with it; empty while conversation keys come from the root.
  std::string key_socket_;
  std::string channel_;
  bool new_protocol_ = false;
  UserInfo user_;
  bool activated_ = false;
  bool channel_ready_ = false;
  std::map<std::string, int> calls_;

  BlackBox black_box_;
  Worker worker_;
  Controls controls_;
};

// The organisation key of `tag` under a tenant's root.
Bytes OrganizationKeyFromRoot(const Bytes& root, const std::string& tag);
// Seals `plain` for tenant `tid` under an organisation key as DecryptOrganization opens it: nonce, then cipher
// text and tag. False when the random source or the cipher fails.
bool SealOrganization(const Bytes& key, const std::string& tid, const unsigned char* plain, size_t plain_len,
                      Bytes* sealed);
// The root of tenant `tid` held by the key server kept in `folder`, made there when the tenant has none yet.
int KeyServerRoot(const std::string& folder, const std::string& tid, Bytes* root);

// Helpers shared by the request classes.
inline std::string Text(const char* data, int len) {
  return (data && len > 0) ? std::string(data, static_cast<size_t>(len)) : std::string();
}
inline Bytes Blob(const unsigned char* data, int len) {
  return (data && len > 0) ? Bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(len)) : Bytes();
}
// A length that is negative, or positive with no data, is refused.
inline bool BadInput(const void* data, int len) {
  return len < 0 || (len > 0 && !data);
}
// Copies `bytes` into an output area; `*out_len` above 0 on entry is its room, otherwise `default_room`.
int PutOutput(const Bytes& bytes, unsigned char* out, int* out_len, size_t default_room);

}  // namespace internal
}  // namespace sorrin

#endif  // PYLOR_SRC_CORE_H_
