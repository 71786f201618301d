/*
 * Keeps the process-wide SDK state and hands out the keys that depend on it. The host's calls move
 * that state forward in order: Init, SetUserInfo, then GetStatus or ResourceActive to become
 * activated, then Negotiation to get a channel. Ready tells how far it has come, and queued
 * requests ask it again on the worker because the state may change while they wait. Key lookups
 * copy what they need under mutex_ and run after releasing it. Conversation keys come from the key
 * server when a socket to it was negotiated, and otherwise from the tenant root, which also yields
 * the ACL and organisation keys.
 */
#include "core.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "key_client.h"

namespace sorrin {
namespace internal {

namespace {

const char kDeviceKeyName[] = "pylor/device";
const char kStoreSubdir[] = "pylor";

// TenantRoot and KeyServerRoot both take the name from here, so a root made by one is found by the
// other in the same folder.
std::string RootName(const std::string& tid) {
  return "pylor/root/" + tid;
}
// The tenant is part of the name, so one uid under two tenants has two records: t1 and u1 give
// "pylor/act/t1/u1".
std::string ActivationName(const std::string& tid, const std::string& uid) {
  return "pylor/act/" + tid + "/" + uid;
}

// Creates `path` and its parents; true when it exists as a directory afterwards.
bool MakeDirectories(const std::string& path, mode_t mode) {
  if (path.empty())
    return false;
  struct stat st;
  // An existing path is settled here, which also ends the recursion at the first parent that is
  // already there.
  if (stat(path.c_str(), &st) == 0)
    return S_ISDIR(st.st_mode);
  // For "/a/b/c" this recurses with "/a/b" and then "/a", whose slash at position 0 stops it.
  // Parents get 0755; only the last directory gets `mode`.
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(path.substr(0, slash), 0755))
    return false;
  // EEXIST covers a directory that another process created between the stat and the mkdir.
  return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

}  // namespace

Core& Core::Get() {
  // Never destroyed: SDK threads and late callbacks may still reach it while the process ends.
  static Core* core = new Core();
  return *core;
}

// Reports failure by throwing, not by a result code. Both throws come before any state but the
// call count changes, so an earlier Init stays in force.
int Core::Init(CallbackBlackBoxRead read, CallbackBlackBoxWrite write, CallbackCipherStateNotify notify,
               const std::string& dir) {
  Count("Init");
  if (controls_.init_throws)
    throw std::runtime_error("pylor: key store unavailable");
  std::string store_dir;
  if (!dir.empty()) {
    store_dir = dir + "/" + kStoreSubdir;
    if (!MakeDirectories(store_dir, 0700))
      throw std::runtime_error("pylor: cannot prepare the base directory");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  black_box_.Configure(read, write, store_dir);
  notify_ = notify;
  inited_ = true;
  return RESULT_SUCCESS;
}

// A refused host returns before any member is changed, so the previous host and its key store stay
// in use.
int Core::SetHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!inited_)
    return RESULT_ERROR_NOT_INIT;
  if (host.empty())
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  const std::string kFolderScheme = "file://";
  std::string folder;
  if (host.compare(0, kFolderScheme.size(), kFolderScheme) == 0)
    folder = host.substr(kFolderScheme.size());
  if (!folder.empty() && (folder[0] != '/' || !MakeDirectories(folder, 0700)))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  // Roots read from another server are not this one's.
  key_server_.Clear();
  key_server_.Configure(nullptr, nullptr, folder);
  shared_roots_ = !folder.empty();
  key_folder_ = folder;
  key_socket_.clear();
  Wipe(&channel_);
  host_ = host;
  return RESULT_SUCCESS;
}

int Core::EnableNewCipherProtocol(bool enable) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!inited_)
    return RESULT_ERROR_NOT_INIT;
  // One cipher protocol is spoken here; the choice is kept for the key server's benefit.
  new_protocol_ = enable;
  return RESULT_SUCCESS;
}

int Core::SetUserInfo(const UserInfo& user) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!inited_)
    return RESULT_ERROR_NOT_INIT;
  // tid and uid end up in ACL texts and key-store names, so they must also pass the ACL token
  // check; ksid and token need only be non-empty.
  if (user.tid.empty() || user.uid.empty() || user.ksid.empty() || user.token.empty() || !IsAclToken(user.tid) ||
      !IsAclToken(user.uid))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  // Setting the same four values again keeps the activation and the channel. A change in one of
  // them, even just the token, requires both steps to be done again.
  if (user.tid != user_.tid || user.uid != user_.uid || user.ksid != user_.ksid || user.token != user_.token) {
    activated_ = false;
    channel_ready_ = false;
    key_socket_.clear();
    Wipe(&channel_);
  }
  user_ = user;
  return RESULT_SUCCESS;
}

// The host, the key folder and the call counts outlive Exit; ResetForTesting clears those. A
// second Exit answers "not init" but still stops the worker.
int Core::Exit() {
  int rc = RESULT_SUCCESS;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!inited_) {
      rc = RESULT_ERROR_NOT_INIT;
    } else {
      inited_ = false;
      activated_ = false;
      channel_ready_ = false;
      notify_ = nullptr;
      // Wiped before the assignment below, since assigning an empty string need not overwrite the
      // old characters.
      Wipe(&user_.token);
      user_ = UserInfo();
      key_socket_.clear();
      Wipe(&channel_);
      black_box_.Clear();
      key_server_.Clear();
    }
  }
  // Outside the lock, which the queued requests take: they answer as the ended SDK does, then the thread ends.
  worker_.Stop();
  return rc;
}

int Core::ActivationRecord(std::string* name, std::string* ksid) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!inited_)
      return RESULT_ERROR_NOT_INIT;
    // An empty uid stands for "no user set", because SetUserInfo refuses one.
    if (user_.uid.empty())
      return RESULT_ERROR_USER_INFO_NOT_SET;
    *name = ActivationName(user_.tid, user_.uid);
    *ksid = user_.ksid;
  }
  return controls_.refuse_activation ? RESULT_ERROR_USER_NOT_ACTIVATE : RESULT_SUCCESS;
}

// Not a pure query: finding the stored record with the right ksid is what marks the user activated
// after a restart, without another ResourceActive.
int Core::GetStatus() {
  Count("GetStatus");
  std::string name, ksid;
  const int rc = ActivationRecord(&name, &ksid);
  if (rc != RESULT_SUCCESS)
    return rc;
  Bytes recorded;
  if (!black_box_.Get(name, &recorded))
    return RESULT_ERROR_USER_NOT_ACTIVATE;
  // A record that holds another device id is told apart from having no record, so the host can see
  // that the ksid changed.
  if (recorded != ksid)
    return RESULT_ERROR_DEVICE_KSID_IS_NOT_MATCH;
  std::lock_guard<std::mutex> lock(mutex_);
  activated_ = true;
  return RESULT_SUCCESS;
}

// Errors are returned directly and the callback is then not called; on success it runs later on
// the worker thread.
int Core::ResourceActive(void* handle, CallbackFlowResult callback) {
  Count("ResourceActive");
  std::string name, ksid;
  const int rc = ActivationRecord(&name, &ksid);
  if (rc != RESULT_SUCCESS)
    return rc;
  // Stored before the flag is set, so a failing store does not leave a user activated in memory
  // only.
  if (!black_box_.Put(name, ksid))
    return RESULT_ERROR_INTERNAL;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    activated_ = true;
  }
  if (callback)
    Post([handle, callback] { callback(handle, RESULT_SUCCESS, 0); });
  return RESULT_SUCCESS;
}

int Core::CheckNegotiationStatus() {
  Count("CheckNegotiationStatus");
  // Ready(false) leaves the channel out of the check, so a missing one is only returned here and
  // not also posted to the host as a state change.
  const int rc = Ready(false);
  if (rc != RESULT_SUCCESS)
    return rc;
  std::lock_guard<std::mutex> lock(mutex_);
  return channel_ready_ && !controls_.refuse_negotiation ? RESULT_SUCCESS : RESULT_ERROR_DOESNOT_HAVE_CHANNEL;
}

// Success means only that the work was queued; the outcome of the negotiation reaches the host
// through the callback.
int Core::Negotiation(void* handle, CallbackFlowResult callback) {
  Count("Negotiation");
  const int rc = Ready(false);
  if (rc != RESULT_SUCCESS)
    return rc;
  Post([this, handle, callback] {
    int result = RESULT_ERROR_DOESNOT_HAVE_CHANNEL;
    if (!controls_.refuse_negotiation && Ready(false) == RESULT_SUCCESS) {
      // The root is fetched only to make sure that it exists, then wiped; later key requests read
      // it again from the store.
      Bytes root;
      result = TenantRoot(&root);
      Wipe(&root);
    }
    if (result == RESULT_SUCCESS)
      result = OpenChannel();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A failed renegotiation also clears a channel that was ready before.
      channel_ready_ = result == RESULT_SUCCESS;
    }
    // Called after the lock is released. mutex_ is not recursive, so a callback that calls back
    // into the SDK would otherwise deadlock.
    if (callback)
      callback(handle, result, 0);
  });
  return RESULT_SUCCESS;
}

int Core::GetGroupKey(void* handle, CallbackFlowResult callback, const std::string& cid) {
  Count("GetGroupKey");
  if (cid.empty())
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  const int rc = Ready(true);
  if (rc != RESULT_SUCCESS)
    return rc;
  // The key itself is not handed to the host. Fetching it leaves it in the store for later
  // ciphers, and the callback gets the result code only.
  Post([this, handle, callback, cid] {
    Bytes key;
    int result = Ready(true);
    if (result == RESULT_SUCCESS)
      result = ConversationKey(cid, &key);
    Wipe(&key);
    if (callback)
      callback(handle, result, 0);
  });
  return RESULT_SUCCESS;
}

// The checks follow the order of the setup calls, so the code returned names the first step that
// is missing.
int Core::Ready(bool need_channel) {
  bool lost_channel = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!inited_)
      return RESULT_ERROR_NOT_INIT;
    if (user_.uid.empty())
      return RESULT_ERROR_USER_INFO_NOT_SET;
    if (!activated_ || controls_.refuse_activation)
      return RESULT_ERROR_USER_NOT_ACTIVATE;
    if (!need_channel || (channel_ready_ && !controls_.refuse_negotiation))
      return RESULT_SUCCESS;
    lost_channel = true;
  }
  // Done after the block above has released mutex_, because NotifyState locks it itself.
  if (lost_channel)
    NotifyState(RESULT_ERROR_DOESNOT_HAVE_CHANNEL);
  return RESULT_ERROR_DOESNOT_HAVE_CHANNEL;
}

int Core::OpenChannel() {
  std::string folder, token, tid, uid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    folder = key_folder_;
    token = user_.token;
    tid = user_.tid;
    uid = user_.uid;
  }
  const std::string socket = KeyServerSocket(folder);
  std::vector<std::string> answer;
  // Asked without holding mutex_, so other calls need not wait for the key server. An empty socket
  // skips the question and still succeeds, which leaves conversation keys to the tenant root.
  if (!socket.empty() && (!AskKeyServer(socket, {"channel", token, tid, uid}, &answer) || answer.size() != 1))
    return RESULT_ERROR_DOESNOT_HAVE_CHANNEL;
  std::lock_guard<std::mutex> lock(mutex_);
  key_socket_ = socket;
  Wipe(&channel_);
  if (!socket.empty())
    channel_ = answer[0];
  Wipe(&token);
  return RESULT_SUCCESS;
}

int Core::ConversationKey(const std::string& cid, Bytes* key) {
  if (cid.empty())
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  std::string socket, channel, tid, uid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    socket = key_socket_;
    channel = channel_;
    tid = user_.tid;
    uid = user_.uid;
  }
  if (!socket.empty()) {
    // The key server's answer, kept on this device for this user alone.
    const std::string name = "pylor/member-group/" + tid + "/" + uid + "/" + cid;
    // A kept key of the right size is used without asking the key server; one of another size is
    // fetched again and replaced.
    if (black_box_.Get(name, key) && key->size() == kKeySize)
      return RESULT_SUCCESS;
    std::vector<std::string> answer;
    Bytes fetched;
    // The order of the && matters: the answer is stored only once it has decoded to a key of the
    // right size, and a failing store fails the request.
    const bool ok = AskKeyServer(socket, {"group", channel, cid}, &answer) && answer.size() == 1 &&
                    FromHex(answer[0], &fetched) && fetched.size() == kKeySize && black_box_.Put(name, fetched);
    Wipe(&channel);
    if (!ok) {
      Wipe(&fetched);
      return RESULT_ERROR_KEY_NOT_FOUND;
    }
    *key = fetched;
    Wipe(&fetched);
    return RESULT_SUCCESS;
  }
  Bytes root;
  int rc = TenantRoot(&root);
  if (rc != RESULT_SUCCESS)
    return rc;
  // The name has no uid, unlike the key server's branch, because this key depends only on the
  // tenant's root and the cid.
  const bool ok = black_box_.GetOrCreate(
      "pylor/group/" + tid + "/" + cid, [&] { return DeriveKey(root, "pylor-group", cid); }, key);
  Wipe(&root);
  return ok && key->size() == kKeySize ? RESULT_SUCCESS : RESULT_ERROR_KEY_NOT_FOUND;
}

// The name holds neither tenant nor user, so users on the same store share this key and a
// temporary work key can still be unwrapped after a change of user.
int Core::DeviceKey(Bytes* key) {
  const bool ok = black_box_.GetOrCreate(
      kDeviceKeyName, [] { return RandomBytes(kKeySize); }, key);
  return ok && key->size() == kKeySize ? RESULT_SUCCESS : RESULT_ERROR_KEY_NOT_FOUND;
}

// `acl` is filled before the checks are done, so callers must not rely on it unless the result is
// success.
int Core::AclKey(const std::string& acl_text, Acl* acl, Bytes* key) {
  std::string body, mac_hex;
  if (!ParseAcl(acl_text, acl, &body, &mac_hex))
    return RESULT_ERROR_ACL_INVALID;
  std::string tid, uid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tid = user_.tid;
    uid = user_.uid;
  }
  // Comes before the MAC check because TenantRoot gives the signed-in tenant's root, which cannot
  // verify another tenant's ACL.
  if (acl->tid != tid)
    return RESULT_ERROR_ACL_ACCESS_DENIED;
  Bytes root;
  int rc = TenantRoot(&root);
  if (rc != RESULT_SUCCESS)
    return rc;
  const bool genuine = CheckAclMac(body, mac_hex, DeriveKey(root, "pylor-acl-mac", Bytes()));
  if (!genuine) {
    Wipe(&root);
    return RESULT_ERROR_ACL_INVALID;
  }
  // Permissions are read only after the MAC has matched, so an altered id list is reported as
  // invalid instead of being evaluated.
  if (!AclAllows(*acl, tid, uid) || controls_.refuse_key_request) {
    Wipe(&root);
    return RESULT_ERROR_ACL_ACCESS_DENIED;
  }
  const bool ok = black_box_.GetOrCreate(
      "pylor/acl/" + acl->id, [&] { return DeriveKey(root, "pylor-acl", acl->id); }, key);
  Wipe(&root);
  return ok && key->size() == kKeySize ? RESULT_SUCCESS : RESULT_ERROR_KEY_NOT_FOUND;
}

// The caller fills in app_id, seq, scope and ids. The tenant, owner and id are set here before the
// body is formatted, so that the MAC covers them.
int Core::MakeAcl(Acl* acl, std::string* text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    acl->tid = user_.tid;
    acl->owner = user_.uid;
  }
  const Bytes id = RandomBytes(16);
  if (id.empty())
    return RESULT_ERROR_INTERNAL;
  acl->id = ToHex(id);
  Bytes root;
  const int rc = TenantRoot(&root);
  if (rc != RESULT_SUCCESS)
    return rc;
  *text = AppendAclMac(FormatAclBody(*acl), DeriveKey(root, "pylor-acl-mac", Bytes()));
  Wipe(&root);
  return RESULT_SUCCESS;
}

// Derived anew on each call and not stored. Only the signed-in tenant's keys can be had; another
// tid answers "key not found".
int Core::OrganizationKey(const std::string& tid, const std::string& tag, Bytes* key) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tid != user_.tid)
      return RESULT_ERROR_KEY_NOT_FOUND;
  }
  Bytes root;
  const int rc = TenantRoot(&root);
  if (rc != RESULT_SUCCESS)
    return rc;
  *key = OrganizationKeyFromRoot(root, tag);
  Wipe(&root);
  return key->size() == kKeySize ? RESULT_SUCCESS : RESULT_ERROR_INTERNAL;
}

void Core::Count(const char* request) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_[request];
}

// Clears the flag only; the socket and the channel text stay until the next negotiation, SetHost
// or a changed user.
void Core::DropChannel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    channel_ready_ = false;
  }
  NotifyState(RESULT_ERROR_DOESNOT_HAVE_CHANNEL);
}

int Core::CallCount(const std::string& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = calls_.find(request);
  return it == calls_.end() ? 0 : it->second;
}

void Core::ResetForTesting() {
  // Exit locks mutex_ itself, so it has to run before the lock is taken further down.
  Exit();
  controls_.refuse_activation = false;
  controls_.refuse_negotiation = false;
  controls_.refuse_key_request = false;
  controls_.init_throws = false;
  worker_.SetHeld(false);
  black_box_.Configure(nullptr, nullptr, std::string());
  black_box_.ForgetMemoryStore();
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
  host_.clear();
  key_server_.Configure(nullptr, nullptr, std::string());
  key_server_.ForgetMemoryStore();
  shared_roots_ = false;
  key_folder_.clear();
  key_socket_.clear();
  Wipe(&channel_);
  new_protocol_ = false;
}

void Core::NotifyState(int state) {
  CallbackCipherStateNotify notify;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock and called from the worker, so the host's callback runs without mutex_
    // held.
    notify = notify_;
  }
  if (notify)
    Post([notify, state] { notify(state); });
}

int Core::TenantRoot(Bytes* root) {
  std::string tid;
  bool shared = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tid = user_.tid;
    shared = shared_roots_;
  }
  if (tid.empty())
    return RESULT_ERROR_USER_INFO_NOT_SET;
  // Stands in for the key server: the first negotiation of a tenant on this store (or on the shared folder) makes
  // its root.
  const bool ok = (shared ? key_server_ : black_box_)
                      .GetOrCreate(
                          RootName(tid), [] { return RandomBytes(kKeySize); }, root);
  // A stored root of the wrong length is refused, so no key is derived from it.
  return ok && root->size() == kKeySize ? RESULT_SUCCESS : RESULT_ERROR_KEY_NOT_FOUND;
}

Bytes OrganizationKeyFromRoot(const Bytes& root, const std::string& tag) {
  // Each use of the root has its own label, so a tag and a conversation id with the same text do
  // not ask for the same key.
  return DeriveKey(root, "pylor-org", tag);
}

// The contents of `sealed` count only when this returns true; after a failed Seal it already holds
// the nonce.
bool SealOrganization(const Bytes& key, const std::string& tid, const unsigned char* plain, size_t plain_len,
                      Bytes* sealed) {
  const Bytes nonce = RandomBytes(kNonceSize);
  if (nonce.empty())
    return false;
  *sealed = nonce;
  return Seal(key, nonce, tid, plain, plain_len, sealed);
}

int KeyServerRoot(const std::string& folder, const std::string& tid, Bytes* root) {
  if (folder.empty() || folder[0] != '/' || tid.empty() || !MakeDirectories(folder, 0700))
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  // A store of its own, so this works without Init or a signed-in user. A Core whose host names
  // the same folder reads the same root.
  BlackBox key_server;
  key_server.Configure(nullptr, nullptr, folder);
  const bool ok = key_server.GetOrCreate(
      RootName(tid), [] { return RandomBytes(kKeySize); }, root);
  return ok && root->size() == kKeySize ? RESULT_SUCCESS : RESULT_ERROR_KEY_NOT_FOUND;
}

// With 100 bytes to copy, *out_len of 64 is refused and left unchanged, while 0 with a
// default_room of 128 copies them and becomes 100. A caller passing 0 must really have
// default_room bytes at `out`.
int PutOutput(const Bytes& bytes, unsigned char* out, int* out_len, size_t default_room) {
  if (!out || !out_len || *out_len < 0)
    return RESULT_ERROR_INVALID_INPUT_LENGTH;
  const size_t room = *out_len > 0 ? static_cast<size_t>(*out_len) : default_room;
  if (bytes.size() > room)
    return RESULT_ERROR_OUTPUT_BUFFER_TOO_SMALL;
  if (!bytes.empty())
    std::memcpy(out, bytes.data(), bytes.size());
  *out_len = static_cast<int>(bytes.size());
  return RESULT_SUCCESS;
}

}  // namespace internal
}  // namespace sorrin
