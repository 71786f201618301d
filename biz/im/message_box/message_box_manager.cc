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
// The deployment's id of the approvals application; only compared with the server's application ids.
const char app_approval[] = "one-approval";

namespace {

const size_t kTodoPageSize = 100;
const char kMeetingApp[] = "gov-meeting";

template <typename Callback>
void Register(std::map<void*, std::shared_ptr<const Callback>>& observers, void* observer, Callback call_back) {
  if (call_back)
    observers[observer] = std::make_shared<const Callback>(std::move(call_back));
  else
    observers.erase(observer);
}

}  // namespace

MessageBoxManager::MessageBoxManager() = default;

template <typename Callback, typename... Args>
void MessageBoxManager::Notify(const Observers<Callback>& observers, const Args&... args) {
  std::vector<std::pair<void*, std::shared_ptr<const Callback>>> registered;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    registered.assign(observers.begin(), observers.end());
  }
  for (const auto& observer : registered) {
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      auto now = observers.find(observer.first);
      if (now == observers.end() || now->second != observer.second)
        continue;
    }
    (*observer.second)(args...);
  }
}

MessageBoxManager::~MessageBoxManager() = default;

void MessageBoxManager::GetUnreadCounts() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The manager lives until exit, so its replies may always find it.
  MessageBoxController::GetMessageBox(
      {"messageWindow", "tabBar", "toolBar"},
      [session = session_](const GetMessageBoxResult& result) {
        MessageBoxManager& manager = MessageBoxManager::Instance();
        std::lock_guard<std::recursive_mutex> lock(manager.mutex_);
        if (manager.session_ == session)
          manager.OnMessageBoxes(result);
      },
      [](const ErrorResult&) {});
  GetTodoApps(todo, [](int code) {
    if (code != 0)
      return;
    MessageBoxManager& manager = MessageBoxManager::Instance();
    manager.Notify(manager.todo_map_);
  });
}

void MessageBoxManager::OnMessageBoxes(const GetMessageBoxResult& result) {
  std::vector<std::pair<std::string, int>> counts;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const MessageBoxContent& content : result.contents) {
      for (const MessageBoxItem& item : content.items) {
        MessageBoxUnreadMsg& box = unread_counts_[item.messageBoxKey];
        box.currentOrder = 0;
        box.unreadNum = item.unreadNum;
        box.mute = item.mute;
        counts.emplace_back(item.messageBoxKey, static_cast<int>(item.unreadNum));
      }
    }
  }
  for (const auto& count : counts)
    Notify(map_, count.first, count.second);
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
  uint64_t session = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    session = session_;
  }
  MessageBoxController::GetMessageBoxApps(
      messageBoxKey, 0, kTodoPageSize,
      [OnResult, session](const GetMessageBoxAppResult& result) {
        MessageBoxManager& manager = MessageBoxManager::Instance();
        std::lock_guard<std::recursive_mutex> lock(manager.mutex_);
        if (manager.session_ != session)
          return;
        manager.todo_apps_ = result;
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

size_t MessageBoxManager::ApplyPushedCount(const std::string& key, int64_t order,
                                           const std::function<size_t(size_t)>& next) {
  size_t count = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = unread_counts_.find(key);
    if (it == unread_counts_.end()) {
      MessageBoxUnreadMsg box;
      box.currentOrder = order;
      box.unreadNum = next(0);
      it = unread_counts_.emplace(key, box).first;
    } else if (it->second.currentOrder < order) {
      it->second.unreadNum = next(it->second.unreadNum);
      it->second.currentOrder = order;
    }
    count = it->second.unreadNum;
  }
  // A repeated or late push still tells the observers the count as it stands.
  Notify(map_, key, static_cast<int>(count));
  return count;
}

size_t MessageBoxManager::SetUnread(const std::string& key, int64_t order, int delta) {
  return ApplyPushedCount(key, order, [delta](size_t current) -> size_t {
    if (delta >= 0)
      return current + static_cast<size_t>(delta);
    const size_t decrease = static_cast<size_t>(-static_cast<int64_t>(delta));
    return decrease > current ? 0 : current - decrease;
  });
}

size_t MessageBoxManager::SetUnreadTotal(const std::string& key, int64_t order, int total) {
  return ApplyPushedCount(key, order, [total](size_t) -> size_t { return total > 0 ? static_cast<size_t>(total) : 0; });
}

void MessageBoxManager::ReadAllConferenceMessages() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    unread_counts_[communicationBox].unreadNum = 0;
  }
  MessageBoxController::ReadAllMessages4App(
      communicationBox, kMeetingApp, [] {},
      [](const ErrorResult& error) { LOG(ERROR) << "ReadAkkConferenceMessages Failed, " << error.debugString(); });
}

void MessageBoxManager::ClearCounts() {
  UnreadMap cleared;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ++session_;
    cleared.swap(unread_counts_);
    todo_apps_ = GetMessageBoxAppResult();
  }
  for (const auto& box : cleared)
    Notify(map_, box.first, 0);
  Notify(todo_map_);
}

void MessageBoxManager::ZellNotify(const MessageBoxZellTrayNotify& notify) {
  Notify(zell_map_, notify);
}

void MessageBoxManager::ScheduleNotify(const MessageBoxScheduleNotify& notify) {
  Notify(schedule_map_, notify);
}

void MessageBoxManager::registerObserver(void* observer, MBReadCountCallback call_back) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Register(map_, observer, std::move(call_back));
}

void MessageBoxManager::registerZellObserver(void* observer, MBZellNotifyCallback call_back) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Register(zell_map_, observer, std::move(call_back));
}

void MessageBoxManager::registerTodoObserver(void* observer, MBTodoCallback call_back) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Register(todo_map_, observer, std::move(call_back));
}

void MessageBoxManager::registerScheduleObserver(void* observer, MBScheduleCallback call_back) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Register(schedule_map_, observer, std::move(call_back));
}

}  // namespace biz
