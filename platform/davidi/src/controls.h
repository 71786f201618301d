#ifndef DAVIDI_SRC_CONTROLS_H_
#define DAVIDI_SRC_CONTROLS_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "davidi/ovx_error.h"
#include "platform/davidi/testing/davidi_testing.h"

namespace ostrel {
namespace yorb {
namespace impl {

// Faults that tests ask for: the next call of a named operation fails, or is held unanswered until released.
// Operations are named "OVXMsgService::SendMessage" and so on; an empty uid matches every user.
class Controls {
 public:
  struct Action {
    enum Kind { kRun, kFail, kHold };
    Kind kind = kRun;
    OVXError error;
  };

  static Controls& Get();

  // Consumes the first rule that matches the call.
  Action Take(const std::string& method, const std::string& uid);
  // Keeps a held call; `resume` runs it as if it had just been made.
  void Park(const std::string& method, std::function<void()> resume);

  void FailNext(const std::string& method, const OVXError& error, const std::string& uid);
  void HoldNext(const std::string& method, const std::string& uid);
  size_t HeldCount(const std::string& method);
  void ReleaseHeld(const std::string& method);
  void Reset();

  void Record(const davidi_testing::ConvRequest& request);
  std::vector<davidi_testing::ConvRequest> Requests();
  void Record(const davidi_testing::RpcRequest& request);
  std::vector<davidi_testing::RpcRequest> RpcRequests();
  void Record(const davidi_testing::UploadRequest& request);
  std::vector<davidi_testing::UploadRequest> UploadRequests();
  void Record(const davidi_testing::SearchRequest& request);
  std::vector<davidi_testing::SearchRequest> SearchRequests();

  // The server address of engines whose settings name none; empty: the server of this process.
  void SetDefaultServerAddress(const std::string& address);
  std::string DefaultServerAddress();

  std::atomic<bool> create_engine_fails{false};
  std::atomic<bool> setting_service_missing{false};
  std::atomic<bool> link_names_collide{false};
  // Transfers handed to an engine's upload thread and not yet ended there.
  std::atomic<int> transfers_running{0};

 private:
  struct Rule {
    std::string method;
    std::string uid;
    Action action;
  };

  std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<std::pair<std::string, std::function<void()>>> held_;
  std::vector<davidi_testing::ConvRequest> requests_;
  std::vector<davidi_testing::RpcRequest> rpc_requests_;
  std::vector<davidi_testing::UploadRequest> upload_requests_;
  std::vector<davidi_testing::SearchRequest> search_requests_;
  std::string default_server_address_;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_CONTROLS_H_
