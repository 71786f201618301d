// The test controls of platform/davidi/testing/davidi_testing.h.

#include "platform/davidi/testing/davidi_testing.h"

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "controls.h"
#include "engine.h"
#include "manager_core.h"
#include "server.h"
#include "socket_service.h"
#include "services.h"

namespace davidi_testing {

using ostrel::yorb::impl::Controls;
using ostrel::yorb::impl::Server;

// Hands the order straight to Controls, as the hold, release and request-list functions below also
// do. The controls that act on the server side go to Server instead, and Reset() clears down both.
void FailNextCall(const std::string& method, const OVXError& error, const std::string& uid) {
  Controls::Get().FailNext(method, error, uid);
}

void HoldNextCall(const std::string& method, const std::string& uid) {
  Controls::Get().HoldNext(method, uid);
}

size_t HeldCallCount(const std::string& method) {
  return Controls::Get().HeldCount(method);
}

void ReleaseHeldCalls(const std::string& method) {
  Controls::Get().ReleaseHeld(method);
}

std::vector<ConvRequest> ConvRequests() {
  return Controls::Get().Requests();
}

std::vector<RpcRequest> RpcRequests() {
  return Controls::Get().RpcRequests();
}

std::vector<UploadRequest> UploadRequests() {
  return Controls::Get().UploadRequests();
}

// Polls the count of running transfers until it reads zero or the limit passes. The count is read
// before the deadline, so a limit of 0 still gives true when nothing is running. True describes
// the moment of the last read: a transfer that starts afterwards is not waited for.
bool WaitForTransfers(int limit_ms) {
  // A steady clock keeps the limit right when the system's wall clock is set during the wait.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (Controls::Get().transfers_running.load() > 0) {
    if (std::chrono::steady_clock::now() >= limit)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<SearchRequest> SearchRequests() {
  return Controls::Get().SearchRequests();
}

void SetEngineCreationFails(bool fails) {
  Controls::Get().create_engine_fails = fails;
}

void SetSettingServiceMissing(bool missing) {
  Controls::Get().setting_service_missing = missing;
}

void SetLinkNamesCollide(bool collide) {
  Controls::Get().link_names_collide = collide;
}

std::vector<std::string> SettingCalls(ostrel::yorb::OVXEngine* engine) {
  // A null engine or one of another class gives an empty list, which looks the same as an engine
  // with no recorded calls.
  auto* impl = dynamic_cast<ostrel::yorb::impl::Engine*>(engine);
  return impl ? impl->SettingCalls() : std::vector<std::string>();
}

void SetTokenValidator(std::function<bool(const OVXUserId&, const ostrel::yorb::OVXAuthToken&)> validator) {
  Server::Get().SetTokenValidator(std::move(validator));
}

void KickOut(const std::string& uid, const std::string& message) {
  Server::Get().KickOut(uid, message);
}

std::string InjectMessage(const OVXUserId& sender, const std::string& cid, const ostrel::yorb::OVXMsgContent& content,
                          const OVXStringMap& extension) {
  return Server::Get().Inject(sender, cid, content, extension);
}

// Fills in just the type and the text, then takes the same path as InjectMessage and returns its
// result. The extension is left to the default argument.
std::string InjectText(const OVXUserId& sender, const std::string& cid, const std::string& text) {
  ostrel::yorb::OVXMsgContent content;
  content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  content.text_content.text = text;
  return InjectMessage(sender, cid, content);
}

std::vector<ostrel::yorb::OVXMessage> ServerMessages(const std::string& cid,
                                                     std::vector<ostrel::yorb::OVXMsgXpnPush>* pushes) {
  return Server::Get().StoredMessages(cid, pushes);
}

bool SetMessageUserExtension(const std::string& cid, const std::string& mid, const std::string& uid,
                             const OVXStringMap& extension) {
  return Server::Get().SetUserExtension(cid, mid, uid, extension);
}

void SetShareLink(const std::string& url, const ostrel::yorb::OVXShareLink& link) {
  Server::Get().SetShareLink(url, link);
}

void SetRpcHandler(const std::string& path, RpcHandler handler) {
  Server::Get().SetRpcHandler(path, std::move(handler));
}

void SetMediaStoreDir(const std::string& dir) {
  Server::Get().SetMediaDir(dir);
}

std::string MediaFilePath(const std::string& media_id) {
  return Server::Get().MediaPath(media_id);
}

void PushSyncPackage(const std::string& uid, const std::string& topic, int32_t biz_type,
                     const std::vector<ostrel::yorb::OVXSyncData>& datas, const ostrel::yorb::OVXSyncDataExtend& extend,
                     bool with_ack) {
  // The loose arguments are gathered into the package type the server side works with, so that
  // type stays out of this function's signature.
  ostrel::yorb::impl::SyncPackage package;
  package.topic = topic;
  package.biz_type = biz_type;
  package.datas = datas;
  package.extend = extend;
  package.with_ack = with_ack;
  Server::Get().PushSync(uid, package);
}

std::vector<SyncAck> SyncAcks() {
  // Copies the server's own records into the type the tests see. SyncAck is filled by position, so
  // its fields must stay in the order uid, biz_type, success, reason.
  std::vector<SyncAck> acks;
  for (const auto& record : Server::Get().Acks())
    acks.push_back(SyncAck{record.uid, record.biz_type, record.success, record.reason});
  return acks;
}

// Reads the messages on the core's own thread and blocks the caller until they are there. The wait
// has no limit, so call it from another thread: a task queued behind its own blocked caller would
// not get to run.
std::vector<ostrel::yorb::OVXMessage> LocalMessages(const std::shared_ptr<ostrel::yorb::OVXManager>& manager,
                                                    const std::string& cid) {
  auto* impl = dynamic_cast<ostrel::yorb::impl::Manager*>(manager.get());
  // Also taken for a null manager, since the cast of a null pointer is null.
  if (!impl)
    return {};
  // The promise can be moved but not copied; sharing it lets the lambda be copied and keeps the
  // promise alive until the task has set it.
  auto done = std::make_shared<std::promise<std::vector<ostrel::yorb::OVXMessage>>>();
  std::future<std::vector<ostrel::yorb::OVXMessage>> result = done->get_future();
  impl->core()->RunOnThread(
      [done, cid](ostrel::yorb::impl::ManagerCore& core) { done->set_value(core.LocalMessagesForTest(cid)); });
  return result.get();
}

std::vector<std::string> ActiveCidCalls(const std::shared_ptr<ostrel::yorb::OVXManager>& manager) {
  auto* impl = dynamic_cast<ostrel::yorb::impl::Manager*>(manager.get());
  return impl ? impl->core()->ActiveCidCallsForTest() : std::vector<std::string>();
}

std::string SocketAddress() {
  // Started on the first call and kept for the rest of the process, so later calls return the
  // endpoint of the same service. It serves Server::Get(), the server the other controls act on.
  // When the start fails the exception leaves the static unset, and the next call tries again.
  static ostrel::yorb::impl::SocketService* service = [] {
    auto* started = new ostrel::yorb::impl::SocketService(Server::Get(), 0, std::string());
    std::string why;
    if (!started->Start(&why))
      throw std::runtime_error(why);
    started->RunInBackground();
    return started;
  }();
  return service->endpoint();
}

std::string ServeOverSocket() {
  // The service is started before its address becomes the default: if the start throws, the
  // default stays as it was.
  const std::string address = SocketAddress();
  Controls::Get().SetDefaultServerAddress(address);
  return address;
}

// Resets the controls first and the server second. The service started by SocketAddress() is not
// stopped here and keeps its endpoint.
void Reset() {
  Controls::Get().Reset();
  Server::Get().Reset();
}

}  // namespace davidi_testing
