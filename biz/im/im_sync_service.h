// The sync channel the client speaks with the IM engine: the protocol entries the engine is configured with
// at start-up, and the push handler registered once the user is signed in to the engine.
#ifndef BIZ_IM_IM_SYNC_SERVICE_H_
#define BIZ_IM_IM_SYNC_SERVICE_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "davidi/ovx_listeners.h"
#include "davidi/ovx_services.h"
#include "davidi/ovx_types.h"
#include "utility/singleton.h"

namespace biz {

extern const char SyncServiceTopicSynca[];  // "synca": the reliable entries
extern const char SyncServiceTopicPara[];   // "para": the unreliable entries
extern const char SyncServiceBizName[];     // "BizVonmirGov"

// The engine's packages of pushed items. Every package is acknowledged as delivered; the items are handed
// on by object type to the push dispatch, which until it joins takes none of them.
class IMSyncPackageDataHandler : public ostrel::yorb::OVXSyncPlusPackageDataHandler {
 public:
  // 50001, 50002, 51001, 51002, 51003.
  std::vector<int32_t> SupportTypes() override;
  std::string GetTag() override;
  void OnReceived(const std::vector<ostrel::yorb::OVXSyncData>& datas, const ostrel::yorb::OVXSyncDataExtend& extend,
                  const std::shared_ptr<ostrel::yorb::OVXSyncPlusAck>& ack) override;
};

class IMSyncService : public utility::Singleton<IMSyncService> {
 public:
  IMSyncService();
  ~IMSyncService();

  // Appends the four protocol entries behind whatever `infos` already holds: "synca" reliable with business
  // types 50 and 51, then "para" unreliable with 50 and 51.
  void GetSyncProtocolInfos(std::vector<ostrel::yorb::OVXSyncProtocolInfo>& infos) const;

  // At each IM sign-in: takes the current IM manager's sync service and registers the push handler with it
  // for business type 51. Without a sync service nothing is registered.
  void Initialize();
  void UnInitialize();

 private:
  std::shared_ptr<ostrel::yorb::OVXSyncPlusPackageDataHandler> sync_package_data_handler_;
  std::mutex mutex_;  // guards sync_service_
  std::shared_ptr<ostrel::yorb::OVXSyncService> sync_service_;
};

}  // namespace biz

#endif  // BIZ_IM_IM_SYNC_SERVICE_H_
