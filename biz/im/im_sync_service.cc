#include "biz/im/im_sync_service.h"

#include "base/logging.h"
#include "biz/contact/zzell_status_store.h"
#include "biz/im/im_service.h"
#include "biz/im/im_sync_records.h"
#include "biz/im/kpw_log_controller.h"
#include "biz/im/message_box/message_box_manager.h"
#include "biz/scheme/open_service/config_centre_manager.h"
#include "include/wrapper/cef_closure_task.h"
#include "rapidjson/document.h"
#include "utility/json_helper.h"
#include "utility/json_parse.h"

namespace biz {

const char SyncServiceTopicSynca[] = "synca";
const char SyncServiceTopicPara[] = "para";
const char SyncServiceBizName[] = "BizVonmirGov";

const char SyncServiceChannelConfigurationCenter[] = "modifiedConf";
const char SyncServiceChannelUploadLog[] = "uploadLogSwitch";
const char SyncServiceChannelSecurity[] = "security";
const char SyncServiceChannelConfig[] = "config";
const char SyncServiceChannelRefreshNorify[] = "refreshNotification";
const char SyncServiceChannelWorkNotification[] = "workNotification";
const char SyncServiceChannelAnnouncement[] = "announcement";
const char SyncServiceChannelTodo[] = "todo";
const char SyncServiceChannelZell[] = "zell";
const char SyncServiceChannelCommunicationBox[] = "communicationBox";
const char SyncServiceChannelZellNotifyWnd[] = "zell";
const char SyncServiceChannelCalendar[] = "calendar";
const char SyncServiceChannelVideo[] = "video";
const char SyncServiceChannelVoipCalling[] = "call";
const char SyncServiceChannelCancelVideo[] = "cancelVideo";
const char SyncServiceChannelBannerMeetingList[] = "bannerMeetingList";
const char SyncServiceChannelZellNotifyUnread[] = "zellReadInfo";

namespace {

// The business type whose pushes the client takes.
const int32_t kPushBizType = 51;

enum ObjectType : int32_t {
  kObjectConfig = 50001,
  kObjectVideoConfStatus = 50002,
  kObjectNotification = 51001,
  kObjectZellNotifyWnd = 51002,
  kObjectZellNotifyUnread = 51003,
};

// The order a notification carries when every box's count must be read again.
const int64_t kRefreshAllOrder = -1;

// On the UI thread: the configuration centre takes the change of the scope the payload names.
void UpdateConfigurationCentre(const std::string& payload) {
  rapidjson::Document document;
  if (utility::ParseJson(payload, document) != utility::JsonParseResult::kOk || !document.IsObject())
    return;
  auto type = document.FindMember("type");
  if (type == document.MemberEnd() || !type->value.IsString())
    return;
  const std::string scope = type->value.GetString();
  if (scope == "app")
    ConfigCentreManager::Instance().UpdateAppConfiguration(document);
  else if (scope == "tenant")
    ConfigCentreManager::Instance().UpdateTenantConfiguration(document);
}

void PostFullRefresh() {
  CefPostTask(TID_FILE_BACKGROUND, [] { MessageBoxManager::Instance().GetUnreadCounts(); });
}

}  // namespace

std::vector<int32_t> IMSyncPackageDataHandler::SupportTypes() {
  return {kObjectConfig, kObjectVideoConfStatus, kObjectNotification, kObjectZellNotifyWnd, kObjectZellNotifyUnread};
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
  for (const ostrel::yorb::OVXSyncData& item : datas) {
    ostrel::yorb::OVXSyncData copy = item;
    switch (copy.object_type) {
      case kObjectConfig:
        OnReceiveConfig(copy.data);
        break;
      case kObjectVideoConfStatus:
        OnReceiveNotifyVideoConfStatus(copy.data);
        break;
      case kObjectNotification:
        OnReceiveNofity(copy.data);
        break;
      case kObjectZellNotifyWnd:
        OnReceiveZellNotify(copy.data);
        break;
      case kObjectZellNotifyUnread:
        OnReceiveZellNotifyUnread(copy.data);
        break;
      default:
        break;
    }
  }
}

void IMSyncPackageDataHandler::OnReceiveConfig(std::string& data) {
  ConfigModel record;
  if (!record.unpackb(&data) || !record.has_bizChannel())
    return;
  const std::string& channel = record.bizChannel();
  if (channel == SyncServiceChannelUploadLog) {
    if (record.has_payload())
      CKPWLogController::Instance().UploadLog();
  } else if (channel == SyncServiceChannelConfigurationCenter) {
    const std::string payload = record.payload();
    if (payload.empty())
      return;
    LOG(INFO) << "receive configuration center: " << payload;
    CefPostTask(TID_UI, [payload] { UpdateConfigurationCentre(payload); });
  }
}

void IMSyncPackageDataHandler::OnReceiveNotifyVideoConfStatus(std::string& data) {}

void IMSyncPackageDataHandler::OnReceiveNofity(std::string& data) {
  LOG(INFO) << "[KPW - SYNC] call OnReceiveNofity" << data.size() << " bytes";
  IMNotificationModel record;
  if (!record.unpackb(&data) || !record.has_bizChannel())
    return;
  if (record.has_order() && record.order() == kRefreshAllOrder) {
    PostFullRefresh();
    return;
  }
  if (!record.has_order() || !record.has_payload())
    return;
  const std::string& channel = record.bizChannel();
  const int64_t order = record.order();
  MessageBoxManager& boxes = MessageBoxManager::Instance();
  if (channel == SyncServiceChannelWorkNotification || channel == SyncServiceChannelAnnouncement) {
    boxes.GetUnreadCounts();
  } else if (channel == SyncServiceChannelTodo) {
    PostFullRefresh();
  } else if (channel == SyncServiceChannelZell) {
    const int total = ZZellStatusStore::Instance().UpdateUnreadZellCount(ParseUnreadNum(record.payload()), order);
    // The status store answers with the notices' unread total, so the box is set to it, not moved by it.
    boxes.SetUnreadTotal(zellMsg, order, total);
  } else if (channel == SyncServiceChannelCommunicationBox) {
    boxes.SetUnread(communicationBox, order, ParseUnreadNum(record.payload()));
  }
}

// static
int IMSyncPackageDataHandler::ParseUnreadNum(std::string payload) {
  int num = 0;
  rapidjson::Document document;
  if (utility::ParseJson(payload, document) != utility::JsonParseResult::kOk || !document.IsObject())
    return num;
  auto light = document.FindMember("light");
  if (light != document.MemberEnd())
    utility::JsonHelper::ParseInt(light->value, "num", num);
  return num;
}

void IMSyncPackageDataHandler::OnReceiveZellNotify(std::string& data) {
  ZZellNotifyWnd record;
  if (!record.unpackb(&data) || !record.has_bizChannel())
    return;
  const std::string& channel = record.bizChannel();
  std::string payload = record.payload();
  if (channel == SyncServiceChannelZellNotifyWnd)
    OnReceiveZellNotifyWnd(payload);
  else if (channel == SyncServiceChannelCalendar)
    OnReceiveZellSchedule(payload);
  else if (channel == SyncServiceChannelVideo)
    OnReceiveNotifyVideo(payload);
  else if (channel == SyncServiceChannelVoipCalling)
    OnReceiveNotifyVoipCalling(payload);
  else if (channel == SyncServiceChannelCancelVideo)
    OnReceiveNotifyCancelVideo(payload);
  else if (channel == SyncServiceChannelBannerMeetingList)
    OnReceiveNotifyBannerMeetingList(payload);
}

IMSyncService::IMSyncService() : sync_package_data_handler_(std::make_shared<IMSyncPackageDataHandler>()) {}
IMSyncService::~IMSyncService() = default;

void IMSyncService::Initialize() {
  std::shared_ptr<ostrel::yorb::OVXSyncService> sync_service = IMService::Instance().GetOVXSyncService();
  std::shared_ptr<ostrel::yorb::OVXSyncService> previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = sync_service_;
    sync_service_ = sync_service;
  }
  // A second registration of the same handler would deliver every push twice.
  if (previous)
    previous->RemoveSyncDataHandler(kPushBizType, sync_package_data_handler_);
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
