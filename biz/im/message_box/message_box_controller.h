// The gateway's message-box services as the message box manager reads them: the boxes shown at screen
// positions with their unread counts, and the applications inside one box. Each call is a token task; its
// reply is judged and read on the file-background thread.
#ifndef BIZ_IM_MESSAGE_BOX_MESSAGE_BOX_CONTROLLER_H_
#define BIZ_IM_MESSAGE_BOX_MESSAGE_BOX_CONTROLLER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "biz/biz_others/error_result.h"
#include "biz/pvnet/gateway_protocol.h"  // getErrorCode, the services' verdict
#include "rapidjson/document.h"

namespace biz {

struct MessageBoxItem {
  std::string schema;
  std::string messageBoxKey;
  std::string showName;
  std::string logo;
  uint32_t unreadNum = 0;
  bool mute = false;
};

// The boxes of one screen position.
struct MessageBoxContent {
  std::string key;
  std::vector<MessageBoxItem> items;
};

struct GetMessageBoxResult {
  std::vector<MessageBoxContent> contents;  // in the order of the requested positions
};

struct MessageBoxApp {
  std::string summary;
  uint32_t unReadNum = 0;
  std::string appName;
  std::string appId;
  std::string logo;
  uint32_t createTime = 0;
  bool fixed = false;
  bool mute = false;
};

struct GetMessageBoxAppResult {
  std::vector<MessageBoxApp> apps;
};

class MessageBoxController {
 public:
  using FailureCallback = std::function<void(const ErrorResult&)>;

  // Each returns once the task is queued; later at most one callback runs (none when that one is empty), on
  // the file-background thread, or for a transport failure on the request's own thread.
  static void GetMessageBox(const std::vector<std::string>& messageBoxPositions,
                            std::function<void(const GetMessageBoxResult&)> onSuccess, FailureCallback onFailure);
  static void GetMessageBoxApps(const std::string& messageBoxKey, size_t pageIndex, size_t pageSize,
                                std::function<void(const GetMessageBoxAppResult&)> onSuccess,
                                FailureCallback onFailure);
  // Marks every message of application `messageAppKey` in box `messageBoxKey` read on the server.
  static void ReadAllMessages4App(const std::string& messageBoxKey, const std::string& messageAppKey,
                                  std::function<void()> onSuccess, FailureCallback onFailure);
};

}  // namespace biz

#endif  // BIZ_IM_MESSAGE_BOX_MESSAGE_BOX_CONTROLLER_H_
