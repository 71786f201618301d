// The message box's figures for the whole client: per box the unread count and the mute flag, and the
// applications of the to-do box, filled from the server by a full refresh (at each IM sign-in) and read by
// badges and lists. Observers hear of every count the refresh stores.
#ifndef BIZ_IM_MESSAGE_BOX_MESSAGE_BOX_MANAGER_H_
#define BIZ_IM_MESSAGE_BOX_MESSAGE_BOX_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "biz/im/message_box/message_box_controller.h"
#include "utility/singleton.h"

namespace biz {

// Box keys and application ids.
extern const char workNotification[];  // "workNotification"
extern const char announcement[];      // "announcement"
extern const char todo[];              // "todo": the box whose applications are kept
extern const char zellMsg[];           // "zell"
extern const char communicationBox[];  // "communicationBox"
extern const char app_calendar[];      // "one-calendar"

struct MessageBoxUnreadMsg {
  int64_t currentOrder = 0;  // order of the last pushed change counted; 0 after a full refresh
  size_t unreadNum = 0;
  bool mute = false;
};

// The tray's notice of one urgent notice; `show_` false takes it off the tray.
struct MessageBoxZellTrayNotify {
  int32_t action_type_ = 0;
  int64_t version_ = 0;
  int32_t type_ = 0;
  int64_t iconType_ = 0;
  bool show_ = false;
  std::string cid_;
  std::string mid_;
  std::string zellid_;  // the notice id
  std::string url_;
  std::string title_;
  std::string sub_title_;
  std::string text_a_;
  std::string text_b_;
  std::string text_c_;
  std::map<std::string, std::string> extension;
};

using MBReadCountCallback = std::function<void(std::string key, int count)>;
using MBTodoCallback = std::function<void()>;
using MBZellTrayCallback = std::function<void(const MessageBoxZellTrayNotify& notify)>;

class MessageBoxManager : public utility::Singleton<MessageBoxManager> {
 public:
  using UnreadMap = std::map<std::string, MessageBoxUnreadMsg>;

  // Asks the server for the boxes at "messageWindow", "tabBar" and "toolBar" and for the to-do box's
  // applications; returns at once. The answers are stored on the file-background thread.
  void GetUnreadCounts();
  size_t GetUnread(const std::string& key);
  bool GetMute(const std::string& key);
  // The first 100 applications of a box; `OnResult` (optional) gets 0, or the failure's code.
  void GetTodoApps(const std::string& messageBoxKey, std::function<void(int)> OnResult);
  // The first application's count under `appid`; 0 when none.
  uint32_t GetTodoAppUnread(const std::string& appid);

  // One callback per owner; an empty one removes the owner. Observers are called on the thread that made the
  // change (outside the manager's lock) and post any screen work onward themselves.
  void registerObserver(void* observer, MBReadCountCallback call_back);
  void registerTodoObserver(void* observer, MBTodoCallback call_back);
  void registerZellTrayObserver(void* observer, MBZellTrayCallback call_back);
  // Hands `notify` to every urgent-notice tray observer, on the calling thread.
  void ZellNotify(const MessageBoxZellTrayNotify& notify);

 private:
  friend class utility::Singleton<MessageBoxManager>;
  MessageBoxManager();
  ~MessageBoxManager();

  void OnMessageBoxes(const GetMessageBoxResult& result);

  UnreadMap unread_counts_;
  GetMessageBoxAppResult todo_apps_;
  std::map<void*, MBReadCountCallback> map_;
  std::map<void*, MBTodoCallback> todo_map_;
  std::map<void*, MBZellTrayCallback> zell_tray_map_;
  std::recursive_mutex mutex_;
};

}  // namespace biz

#endif  // BIZ_IM_MESSAGE_BOX_MESSAGE_BOX_MANAGER_H_
