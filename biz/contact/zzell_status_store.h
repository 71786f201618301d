// Urgent-notice figures for the whole client: how many received notices are still unread, and for each notice
// the user sent how many receivers have read it. Read from the gateway once the user is signed in to the IM
// engine; the parsers fill the store when the replies arrive.
#ifndef BIZ_CONTACT_ZZELL_STATUS_STORE_H_
#define BIZ_CONTACT_ZZELL_STATUS_STORE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "utility/singleton.h"

namespace biz {

// The read state of one sent notice.
struct ZellReadStatus {
  int32_t unreadCount = 0;
  int32_t readCount = 0;
  std::string zellId;  // decimal digits
  std::string sourceId;
  std::string lid;
  std::string mid;
  std::string cid;
};
using ZellReadStatusPtr = std::shared_ptr<ZellReadStatus>;

// The read list of one sent notice, as the chat's read-status popup shows it.
class CZZellReadStatusList {
 public:
  struct ZellReceiver {
    int64_t accountId = 0;
    std::string accountName;
    std::string accountOrgName;
    std::string accountOrgId;
  };
  struct ReadStatus {
    int64_t uid = 0;
    int32_t status = 0;
  };

  // Appends the reply's receivers (only with `parseList`) and takes its two counts. False for a text that is
  // not JSON or whose "success" is false; earlier content is kept.
  bool FromJson(const std::string& data, bool parseList);

  std::vector<ZellReceiver> readList_;
  std::vector<ZellReceiver> unreadList_;
  std::vector<ReadStatus> allReadStatus;  // not filled by FromJson
  std::map<int64_t, int32_t> uid2status;  // 1 read, 0 unread
  int32_t unreadCount_ = 0;
  int32_t readCount_ = 0;
};

class ZZellStatusStore : public utility::Singleton<ZZellStatusStore> {
 public:
  // After the IM login: the first read of the sent notices' read state and of the unread count.
  void Initialize();
  // At sign-out: the figures are forgotten; answers to requests made before are dropped.
  void Clear();
  // The unread count of received notices when it is known; otherwise 0, and the count is fetched and handed
  // to `onSuccess` (optional) once read.
  int32_t GetUnreadZellCount(std::function<void(int32_t)> onSuccess);
  void UpdateRecvZellUnreadCount(std::function<void(int32_t)> onSuccess);
  // A pushed change of the unread count: applied once, and only when `order` is newer than the last applied;
  // the count never goes below 0. Returns the count.
  int32_t UpdateUnreadZellCount(int32_t delta, int64_t order);
  void InitSentZellUnreadStatus();
  // Fills `drs` from the cache by its `zellId` (true). Otherwise gives false and asks the server from that
  // notice on (from 0 for an empty id); when the answer holds the notice, its message (`drs`'s cid and mid,
  // else `cid` and `mid`) is told the figures through NotifyMyZellReadStatusChange. `uuid` is not used.
  bool GetMyZellReadCount(const std::string& cid, const std::string& uuid, const std::string& mid, ZellReadStatus& drs);
  // A pushed read status of a sent notice: a cached record only moves toward fewer unread receivers.
  void UpdateMyZellReadStatus(int64_t zellId, ZellReadStatusPtr drs);
  // Tells the chat views that the figures of the notice's message (`drs`'s cid and mid) changed.
  void NotifyMyZellReadStatusChange(ZellReadStatusPtr drs);

  // The message layer's part of NotifyMyZellReadStatusChange, installed by it at start-up; without it the
  // change is only dropped.
  using ReadStatusChangeNotifier = std::function<void(const ZellReadStatus& drs)>;
  void SetReadStatusChangeNotifier(ReadStatusChangeNotifier notifier);

  // Reply parsers; false for a text that is not JSON or whose "success" is false.
  bool ParseUnreadList(const std::string& data);
  bool ParseUnreadCount(const std::string& data);

 private:
  friend class utility::Singleton<ZZellStatusStore>;
  ZZellStatusStore();
  ~ZZellStatusStore();

  // The lookup of notice `number` was answered: the message that asked learns the figures the cache now holds.
  void TellAnswered(int64_t number, const ZellReadStatus& waiter);

  std::mutex cache_mutex_;
  std::unordered_map<int64_t, ZellReadStatusPtr> zell_read_cache_;
  std::atomic<bool> initialized_{false};
  // Counts the sign-outs: an answer is taken only in the session that asked.
  std::atomic<uint64_t> session_{0};
  // A pushed delta and a server read must not interleave: both hold `count_mutex_`.
  std::mutex count_mutex_;
  std::atomic<int64_t> lastDelta_{0};
  std::atomic<int64_t> updateOrder_{0};
  std::atomic<int32_t> unreadRecvZellCount_{0};
  std::mutex notifier_mutex_;
  ReadStatusChangeNotifier notifier_;
};

}  // namespace biz

#endif  // BIZ_CONTACT_ZZELL_STATUS_STORE_H_
