// The message box's figures for the whole client: per box the unread count and the mute flag, and the
// applications of the to-do box, filled from the server by a full refresh (at each IM sign-in) and moved by
// pushed changes; read by badges and lists. It also hands the pushed urgent-notice tray notices and schedule
// reminders to their observers.
#ifndef BIZ_IM_MESSAGE_BOX_MESSAGE_BOX_MANAGER_H_
#define BIZ_IM_MESSAGE_BOX_MESSAGE_BOX_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
extern const char app_approval[];      // the approvals' application id in the to-do box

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

enum ZellTrayType {
  TRAY_NEW = 0,
  TRAY_NOTIFICATION = 1,
  TRAY_ON_DUTY = 2,
  TRAY_OFF_DUTY = 3,
  ZELL_TRAY_TYPE_CALENDAR = 4,
};

enum ZellIconType {
  DEFAULT = 0,
  ICON_ZELL = 1,
  ICON_TASK = 2,
  ICON_INVITE = 3,
  ICON_ATTENDANCE = 4,
  ICON_OLD_SCHEDULE = 5,
};

// A reminder of a calendar event.
struct MessageBoxScheduleNotify {
  std::string id;
  std::string url;
  std::string title;
  std::string sub_title;
  std::string subject;
  std::string location;
  uint64_t start_time = 0;
  uint64_t end_time = 0;
};

using MBReadCountCallback = std::function<void(std::string key, int count)>;
using MBZellNotifyCallback = std::function<void(const MessageBoxZellTrayNotify& notify)>;
using MBTodoCallback = std::function<void()>;
using MBScheduleCallback = std::function<void(const MessageBoxScheduleNotify& notify)>;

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

  // A pushed change of a box's count, taken only when `order` is newer than the box's last one; the count
  // stays at or above 0. Count observers hear of the box either way. Returns the count.
  size_t SetUnread(const std::string& key, int64_t order, int delta);
  // The same, for a push that carries the box's new total rather than a change.
  size_t SetUnreadTotal(const std::string& key, int64_t order, int total);
  // Clears the communication box's count here (no observer is told) and asks the server to mark the
  // meetings' messages read.
  void ReadAllConferenceMessages();
  // At sign-out: every box's count and the to-do applications are forgotten, answers to requests made before
  // are dropped, and the count observers hear 0 for each box they knew; the observers stay registered.
  void ClearCounts();

  // Hand the record to every observer of its kind, on the calling thread.
  void ZellNotify(const MessageBoxZellTrayNotify& notify);
  void ScheduleNotify(const MessageBoxScheduleNotify& notify);

  // One callback per owner; an empty one removes the owner. Observers are called one after the other, without
  // the manager's lock, on the thread that made the change: they may call back into the manager, also to
  // register or remove observers, and post any screen work onward themselves. An observer removed or replaced
  // while a notification is under way (by itself, another observer or another thread) is not called by it.
  void registerObserver(void* observer, MBReadCountCallback call_back);
  void registerZellObserver(void* observer, MBZellNotifyCallback call_back);
  void registerTodoObserver(void* observer, MBTodoCallback call_back);
  void registerScheduleObserver(void* observer, MBScheduleCallback call_back);

 private:
  friend class utility::Singleton<MessageBoxManager>;
  MessageBoxManager();
  ~MessageBoxManager();

  // Each registration is its own object, so that a notification can tell a replaced one from the current.
  template <typename Callback>
  using Observers = std::map<void*, std::shared_ptr<const Callback>>;

  void OnMessageBoxes(const GetMessageBoxResult& result);
  // Applies `next` (the box's count from its current one) when `order` is newer; tells the count observers.
  size_t ApplyPushedCount(const std::string& key, int64_t order, const std::function<size_t(size_t)>& next);
  // Calls the observers registered now, outside the lock, each only while it is still registered.
  template <typename Callback, typename... Args>
  void Notify(const Observers<Callback>& observers, const Args&... args);

  UnreadMap unread_counts_;
  GetMessageBoxAppResult todo_apps_;
  Observers<MBReadCountCallback> map_;
  Observers<MBZellNotifyCallback> zell_map_;
  Observers<MBTodoCallback> todo_map_;
  Observers<MBScheduleCallback> schedule_map_;
  std::recursive_mutex mutex_;
  // Counts the sign-outs, guarded by `mutex_`: an answer is taken only in the session that asked.
  uint64_t session_ = 0;
};

}  // namespace biz

#endif  // BIZ_IM_MESSAGE_BOX_MESSAGE_BOX_MANAGER_H_
