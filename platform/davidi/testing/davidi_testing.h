#ifndef DAVIDI_TESTING_DAVIDI_TESTING_H_
#define DAVIDI_TESTING_DAVIDI_TESTING_H_

// Test controls of the IM engine stand-in. Only tests include this header.
//
// Operations are named by interface and method, as "OVXMsgService::SendMessage", "OVXEngine::Start" or
// "OVXAuthService::Login". A uid limits a fault to the managers of that user; empty matches everyone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "davidi/davidi.h"

namespace davidi_testing {

using ostrel::yorb::OVXError;
using ostrel::yorb::OVXStringMap;
using ostrel::yorb::OVXUserId;

// Faults of the next call. "PostAnswer" names the server's answer to a manager's post of a message: the server
// stores the message, and the answer is held until released, or replaced by the failure (as an answer lost).
// "MediaUpload" holds a transfer of media (an upload, the media of a message sent) on the thread that runs it.
void FailNextCall(const std::string& method, const OVXError& error, const std::string& uid = std::string());
void HoldNextCall(const std::string& method, const std::string& uid = std::string());
size_t HeldCallCount(const std::string& method);
// Runs the held calls of `method` now, in the order they were made.
void ReleaseHeldCalls(const std::string& method);
void SetEngineCreationFails(bool fails);
void SetSettingServiceMissing(bool missing);
// While set, every new connection to a server program names its in-process wake-up endpoint alike, as a name
// reused before ZeroMQ let go of it would: the second connection alive at once cannot bind it.
void SetLinkNamesCollide(bool collide);

// The settings an engine received, in order, as "Name=value" (keys and callbacks by name only).
std::vector<std::string> SettingCalls(ostrel::yorb::OVXEngine* engine);

// The server.
// Decides whether a token pair is accepted; by default any non-empty access token is.
void SetTokenValidator(std::function<bool(const OVXUserId& user, const ostrel::yorb::OVXAuthToken& token)> validator);
void KickOut(const std::string& uid, const std::string& message);
// A message from a user who has no engine here; a one-to-one cid ("a:b") that does not exist yet is created.
// Returns the message id, empty when the server refused it.
std::string InjectMessage(const OVXUserId& sender, const std::string& cid, const ostrel::yorb::OVXMsgContent& content,
                          const OVXStringMap& extension = OVXStringMap());
std::string InjectText(const OVXUserId& sender, const std::string& cid, const std::string& text);
// What the server keeps of a conversation's messages, as they travel, with their push parameters.
std::vector<ostrel::yorb::OVXMessage> ServerMessages(const std::string& cid,
                                                     std::vector<ostrel::yorb::OVXMsgXpnPush>* pushes = nullptr);
// Sets per-user extension entries of a message (as urgent notices do); the user's engines are told.
bool SetMessageUserExtension(const std::string& cid, const std::string& mid, const std::string& uid,
                             const OVXStringMap& extension);
// Pages that OVXMsgService::ParseUrl can read; any other address fails.
void SetShareLink(const std::string& url, const ostrel::yorb::OVXShareLink& link);
// Serves a request path (besides the built-in "/r/File/getMeta" and "/r/File/setMeta"); an empty handler
// removes it.
using RpcHandler = std::function<bool(const std::vector<unsigned char>& body, OVXStringMap* kv_params,
                                      std::vector<unsigned char>* response, OVXError* error)>;
void SetRpcHandler(const std::string& path, RpcHandler handler);
// Requests on the request channel as the managers received them, before any fault applies (at most
// kConvRequestLimit, the most recent).
struct RpcRequest {
  std::string uid;
  std::string path;
  std::vector<unsigned char> body;
  ostrel::yorb::OVXRpcRequestHeader header;
};
std::vector<RpcRequest> RpcRequests();
// Uploads as the managers received them (same limit).
struct UploadRequest {
  std::string uid;
  ostrel::yorb::OVXUploadFileParam param;
};
std::vector<UploadRequest> UploadRequests();
// Waits until no transfer is on its way on an engine's upload thread: each has posted its answer to its engine's
// thread by then. False after `limit_ms`.
bool WaitForTransfers(int limit_ms = 60000);
// Searches as the managers received them (same limit): "OVXSearchService::SearchChatContent" with `chat`, or
// "OVXSearchService::SearchGroupByName" with `group`.
struct SearchRequest {
  std::string uid;
  std::string method;
  ostrel::yorb::OVXSearchChatContentParams chat;
  ostrel::yorb::OVXSearchGroupParams group;
};
std::vector<SearchRequest> SearchRequests();
// Media store: where uploads land, and the stored file of a media id (empty when unknown).
void SetMediaStoreDir(const std::string& dir);
std::string MediaFilePath(const std::string& media_id);

// Sync pushes: a package for a user's engines (kept for later when a reliable one finds no engine online),
// and the acknowledgements given so far. Without `with_ack` the handlers get an empty acknowledgement handle.
void PushSyncPackage(const std::string& uid, const std::string& topic, int32_t biz_type,
                     const std::vector<ostrel::yorb::OVXSyncData>& datas,
                     const ostrel::yorb::OVXSyncDataExtend& extend = ostrel::yorb::OVXSyncDataExtend(),
                     bool with_ack = true);
struct SyncAck {
  std::string uid;
  int32_t biz_type = 0;
  bool success = false;
  std::string reason;
};
std::vector<SyncAck> SyncAcks();

// The manager's local store of a conversation as it is now, read on the manager's thread (waits for it).
std::vector<ostrel::yorb::OVXMessage> LocalMessages(const std::shared_ptr<ostrel::yorb::OVXManager>& manager,
                                                    const std::string& cid);

// The cids OVXConvService::SetActiveCid of the manager was given, in order.
std::vector<std::string> ActiveCidCalls(const std::shared_ptr<ostrel::yorb::OVXManager>& manager);

// A conversation-creation or group request as a manager received it, before any fault applies: the manager's
// user, the operation ("OVXGroupService::AddMembers", ...), and what the request carried. `users` holds the
// users, members or new owner with the nick names sent for them; for a creation the invited users (no names).
struct ConvRequest {
  std::string uid;
  std::string method;
  std::string operator_nick;
  std::string cid;
  std::vector<ostrel::yorb::OVXGroupUserInfo> users;
  std::string title;
  std::string icon;
  OVXStringMap ext;
  ostrel::yorb::OVXGroupPermission permission;
  int64_t duration = 0;
};
// The most recent such requests since the last Reset (at most kConvRequestLimit: the record must not grow
// for the life of a client), in the order the managers received them.
constexpr size_t kConvRequestLimit = 256;
std::vector<ConvRequest> ConvRequests();

// Serves the server of this process on a ZeroMQ socket on 127.0.0.1 and makes the engines made afterwards whose
// settings name no server talk to it through that socket, as to a server program; returns the socket's address.
// It serves until the process ends.
std::string ServeOverSocket();
// Serves the server of this process on that socket for other programs (the local gateway's pushes) and returns
// its address; the engines go on talking to the server directly.
std::string SocketAddress();

// Forgets every conversation, message and fault of the server and of the controls.
void Reset();

}  // namespace davidi_testing

#endif  // DAVIDI_TESTING_DAVIDI_TESTING_H_
