// The sync channel the client speaks with the IM engine: the protocol entries the engine is configured with
// at start-up. The push handler joins this class with the message box.
#ifndef BIZ_IM_IM_SYNC_SERVICE_H_
#define BIZ_IM_IM_SYNC_SERVICE_H_

#include <vector>

#include "davidi/ovx_types.h"
#include "utility/singleton.h"

namespace biz {

extern const char SyncServiceTopicSynca[];  // "synca": the reliable entries
extern const char SyncServiceTopicPara[];   // "para": the unreliable entries
extern const char SyncServiceBizName[];     // "BizVonmirGov"

class IMSyncService : public utility::Singleton<IMSyncService> {
 public:
  IMSyncService();
  ~IMSyncService();

  // Appends the four protocol entries behind whatever `infos` already holds: "synca" reliable with business
  // types 50 and 51, then "para" unreliable with 50 and 51.
  void GetSyncProtocolInfos(std::vector<ostrel::yorb::OVXSyncProtocolInfo>& infos) const;
};

}  // namespace biz

#endif  // BIZ_IM_IM_SYNC_SERVICE_H_
