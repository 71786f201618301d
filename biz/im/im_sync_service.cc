#include "biz/im/im_sync_service.h"

#include "biz/im/im_service.h"

namespace biz {

const char SyncServiceTopicSynca[] = "synca";
const char SyncServiceTopicPara[] = "para";
const char SyncServiceBizName[] = "BizVonmirGov";

namespace {

// The business type whose pushes the client takes.
const int32_t kPushBizType = 51;

}  // namespace

std::vector<int32_t> IMSyncPackageDataHandler::SupportTypes() {
  return {50001, 50002, 51001, 51002, 51003};
}

std::string IMSyncPackageDataHandler::GetTag() {
  return SyncServiceBizName;
}

void IMSyncPackageDataHandler::OnReceived(const std::vector<ostrel::yorb::OVXSyncData>& datas,
                                          const ostrel::yorb::OVXSyncDataExtend& extend,
                                          const std::shared_ptr<ostrel::yorb::OVXSyncPlusAck>& ack) {
  // Delivered whatever the items turn out to be: the engine must not offer the package again.
  if (ack)
    ack->Success();
}

IMSyncService::IMSyncService() : sync_package_data_handler_(std::make_shared<IMSyncPackageDataHandler>()) {}
IMSyncService::~IMSyncService() = default;

void IMSyncService::Initialize() {
  std::shared_ptr<ostrel::yorb::OVXSyncService> sync_service = IMService::Instance().GetOVXSyncService();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sync_service_ = sync_service;
  }
  if (sync_service)
    sync_service->AddSyncDataHandler(kPushBizType, sync_package_data_handler_);
}

void IMSyncService::UnInitialize() {
  std::shared_ptr<ostrel::yorb::OVXSyncService> sync_service;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sync_service.swap(sync_service_);
  }
  if (sync_service)
    sync_service->RemoveSyncDataHandler(kPushBizType, sync_package_data_handler_);
}

void IMSyncService::GetSyncProtocolInfos(std::vector<ostrel::yorb::OVXSyncProtocolInfo>& infos) const {
  using ostrel::yorb::OVXSyncProtocolInfo;
  infos.push_back(OVXSyncProtocolInfo{SyncServiceTopicSynca, 50, SyncServiceBizName, ostrel::yorb::RELIABLE});
  infos.push_back(OVXSyncProtocolInfo{SyncServiceTopicSynca, 51, SyncServiceBizName, ostrel::yorb::RELIABLE});
  infos.push_back(OVXSyncProtocolInfo{SyncServiceTopicPara, 50, SyncServiceBizName, ostrel::yorb::UNRELIABLE});
  infos.push_back(OVXSyncProtocolInfo{SyncServiceTopicPara, 51, SyncServiceBizName, ostrel::yorb::UNRELIABLE});
}

}  // namespace biz
