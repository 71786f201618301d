#include "biz/im/im_sync_service.h"

namespace biz {

const char SyncServiceTopicSynca[] = "synca";
const char SyncServiceTopicPara[] = "para";
const char SyncServiceBizName[] = "BizVonmirGov";

IMSyncService::IMSyncService() = default;
IMSyncService::~IMSyncService() = default;

void IMSyncService::GetSyncProtocolInfos(std::vector<ostrel::yorb::OVXSyncProtocolInfo>& infos) const {
  using ostrel::yorb::OVXSyncProtocolInfo;
  infos.push_back(OVXSyncProtocolInfo{SyncServiceTopicSynca, 50, SyncServiceBizName, ostrel::yorb::RELIABLE});
  infos.push_back(OVXSyncProtocolInfo{SyncServiceTopicSynca, 51, SyncServiceBizName, ostrel::yorb::RELIABLE});
  infos.push_back(OVXSyncProtocolInfo{SyncServiceTopicPara, 50, SyncServiceBizName, ostrel::yorb::UNRELIABLE});
  infos.push_back(OVXSyncProtocolInfo{SyncServiceTopicPara, 51, SyncServiceBizName, ostrel::yorb::UNRELIABLE});
}

}  // namespace biz
