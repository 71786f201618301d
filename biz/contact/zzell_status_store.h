// Urgent-notice figures for the whole client: how many received notices are still unread, and for each notice
// the user sent how many receivers have read it. Read from the gateway once the user is signed in to the IM
// engine; the parsers fill the store when the replies arrive.
#ifndef BIZ_CONTACT_ZZELL_STATUS_STORE_H_
#define BIZ_CONTACT_ZZELL_STATUS_STORE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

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

class ZZellStatusStore : public utility::Singleton<ZZellStatusStore> {
 public:
  // After the IM login: the first read of the sent notices' read state and of the unread count.
  void Initialize();
  // The unread count of received notices when it is known; otherwise 0, and the count is fetched and handed
  // to `onSuccess` (optional) once read.
  int32_t GetUnreadZellCount(std::function<void(int32_t)> onSuccess);
  void UpdateRecvZellUnreadCount(std::function<void(int32_t)> onSuccess);
  void InitSentZellUnreadStatus();
  // Fills `drs` from the cache by its `zellId` (true); otherwise asks the server from that notice on and
  // gives false. `cid`, `uuid` and `mid` are not used.
  bool GetMyZellReadCount(const std::string& cid, const std::string& uuid, const std::string& mid, ZellReadStatus& drs);

  // Reply parsers; false for a text that is not JSON or whose "success" is false.
  bool ParseUnreadList(const std::string& data);
  bool ParseUnreadCount(const std::string& data);

 private:
  friend class utility::Singleton<ZZellStatusStore>;
  ZZellStatusStore();
  ~ZZellStatusStore();

  std::mutex cache_mutex_;
  std::unordered_map<int64_t, ZellReadStatusPtr> zell_read_cache_;
  std::atomic<bool> initialized_{false};
  std::atomic<int32_t> unreadRecvZellCount_{0};
};

}  // namespace biz

#endif  // BIZ_CONTACT_ZZELL_STATUS_STORE_H_
