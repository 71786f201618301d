#include "biz/im/message_box/message_box_manager.h"

#include <utility>
#include <vector>

#include "base/logging.h"

namespace biz {

const char workNotification[] = "workNotification";
const char announcement[] = "announcement";
const char todo[] = "todo";
const char zellMsg[] = "zell";
const char communicationBox[] = "communicationBox";
const char app_calendar[] = "one-calendar";

namespace {

const size_t kTodoPageSize = 100;

}  // namespace

MessageBoxManager::MessageBoxManager() = default;

MessageBoxManager::~MessageBoxManager() = default;

void MessageBoxManager::GetUnreadCounts() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The manager lives until exit, so its replies may always find it.
  MessageBoxController::GetMessageBox(
      {"messageWindow", "tabBar", "toolBar"},
      [](const GetMessageBoxResult& result) { MessageBoxManager::Instance().OnMessageBoxes(result); },
      [](const ErrorResult&) {});
  GetTodoApps(todo, [](int code) {
    if (code != 0)
      return;
    MessageBoxManager& manager = MessageBoxManager::Instance();
    std::map<void*, MBTodoCallback> observers;
    {
      std::lock_guard<std::recursive_mutex> lock(manager.mutex_);
      observers = manager.todo_map_;
    }
    for (const auto& observer : observers)
      observer.second();
  });
}

void MessageBoxManager::OnMessageBoxes(const GetMessageBoxResult& result) {
  std::vector<std::pair<std::string, int>> changes;
  std::map<void*, MBReadCountCallback> observers;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const MessageBoxContent& content : result.contents) {
      for (const MessageBoxItem& item : content.items) {
        MessageBoxUnreadMsg& box = unread_counts_[item.messageBoxKey];
        box.currentOrder = 0;
        box.unreadNum = item.unreadNum;
        box.mute = item.mute;
        changes.emplace_back(item.messageBoxKey, static_cast<int>(item.unreadNum));
      }
    }
    observers = map_;
  }
  for (const auto& change : changes)
    for (const auto& observer : observers)
      observer.second(change.first, change.second);
}

size_t MessageBoxManager::GetUnread(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = unread_counts_.find(key);
  return it == unread_counts_.end() ? 0 : it->second.unreadNum;
}

bool MessageBoxManager::GetMute(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = unread_counts_.find(key);
  return it != unread_counts_.end() && it->second.mute;
}

void MessageBoxManager::GetTodoApps(const std::string& messageBoxKey, std::function<void(int)> OnResult) {
  MessageBoxController::GetMessageBoxApps(
      messageBoxKey, 0, kTodoPageSize,
      [OnResult](const GetMessageBoxAppResult& result) {
        MessageBoxManager& manager = MessageBoxManager::Instance();
        {
          std::lock_guard<std::recursive_mutex> lock(manager.mutex_);
          manager.todo_apps_ = result;
        }
        // Observers run without the manager's lock: they may take locks of their own.
        if (OnResult)
          OnResult(0);
      },
      [OnResult](const ErrorResult& error) {
        LOG(ERROR) << "GetTodoApps Failed, " << error.debugString();
        if (OnResult)
          OnResult(error.code());
      });
}

uint32_t MessageBoxManager::GetTodoAppUnread(const std::string& appid) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const MessageBoxApp& app : todo_apps_.apps)
    if (app.appId == appid)
      return app.unReadNum;
  return 0;
}

void MessageBoxManager::registerObserver(void* observer, MBReadCountCallback call_back) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (call_back)
    map_[observer] = std::move(call_back);
  else
    map_.erase(observer);
}

void MessageBoxManager::registerTodoObserver(void* observer, MBTodoCallback call_back) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (call_back)
    todo_map_[observer] = std::move(call_back);
  else
    todo_map_.erase(observer);
}

void MessageBoxManager::registerZellTrayObserver(void* observer, MBZellTrayCallback call_back) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (call_back)
    zell_tray_map_[observer] = std::move(call_back);
  else
    zell_tray_map_.erase(observer);
}

void MessageBoxManager::ZellNotify(const MessageBoxZellTrayNotify& notify) {
  std::map<void*, MBZellTrayCallback> observers;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    observers = zell_tray_map_;
  }
  for (const auto& observer : observers)
    observer.second(notify);
}

}  // namespace biz
