// The sync channel the client speaks with the IM engine: the protocol entries the engine is configured with
// at start-up, the push handler registered once the user is signed in to the engine, and its first level of
// dispatch. The handler's members live in three files: im_sync_service.cc (packages, configuration and
// notification pushes), im_sync_zell.cc (urgent notices, their read counts, schedule reminders) and
// im_sync_meeting.cc (meeting pushes). Every handler runs on the engine's delivering thread.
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

// Channels of the configuration pushes (50001).
extern const char SyncServiceChannelConfigurationCenter[];  // "modifiedConf"
extern const char SyncServiceChannelUploadLog[];            // "uploadLogSwitch"
extern const char SyncServiceChannelSecurity[];             // "security"
// Channels of the notification pushes (51001).
extern const char SyncServiceChannelConfig[];            // "config"
extern const char SyncServiceChannelRefreshNorify[];     // "refreshNotification"
extern const char SyncServiceChannelWorkNotification[];  // "workNotification"
extern const char SyncServiceChannelAnnouncement[];      // "announcement"
extern const char SyncServiceChannelTodo[];              // "todo"
extern const char SyncServiceChannelZell[];              // "zell"
extern const char SyncServiceChannelCommunicationBox[];  // "communicationBox"
// Channels of the window pushes (51002) and of the read-info push (51003).
extern const char SyncServiceChannelZellNotifyWnd[];      // "zell"
extern const char SyncServiceChannelCalendar[];           // "calendar"
extern const char SyncServiceChannelVideo[];              // "video"
extern const char SyncServiceChannelVoipCalling[];        // "call"
extern const char SyncServiceChannelCancelVideo[];        // "cancelVideo"
extern const char SyncServiceChannelBannerMeetingList[];  // "bannerMeetingList"
extern const char SyncServiceChannelZellNotifyUnread[];   // "zellReadInfo"

// The engine's packages of pushed items: each package is acknowledged first, then its items are handed on by
// object type. Keeps nothing between pushes.
class IMSyncPackageDataHandler : public ostrel::yorb::OVXSyncPlusPackageDataHandler {
 public:
  // 50001, 50002, 51001, 51002, 51003.
  std::vector<int32_t> SupportTypes() override;
  std::string GetTag() override;
  void OnReceived(const std::vector<ostrel::yorb::OVXSyncData>& datas, const ostrel::yorb::OVXSyncDataExtend& extend,
                  const std::shared_ptr<ostrel::yorb::OVXSyncPlusAck>& ack) override;

  // The change of an unread count in a notification's payload ("light"."num"); 0 when it cannot be read.
  static int ParseUnreadNum(std::string payload);

 private:
  // By object type; each takes the item's packed record.
  void OnReceiveConfig(std::string& data);
  void OnReceiveNotifyVideoConfStatus(std::string& data);
  void OnReceiveNofity(std::string& data);
  void OnReceiveZellNotify(std::string& data);
  void OnReceiveZellNotifyUnread(std::string& data);

  // Window pushes by channel; each takes the record's payload.
  void OnReceiveZellNotifyWnd(std::string& payload);
  void OnReceiveZellSchedule(std::string& payload);
  void OnReceiveNotifyVideo(const std::string& payload);
  void OnReceiveNotifyVoipCalling(const std::string& payload);
  void OnReceiveNotifyCancelVideo(std::string& payload);
  void OnReceiveNotifyBannerMeetingList(const std::string& payload);
};

class IMSyncService : public utility::Singleton<IMSyncService> {
 public:
  IMSyncService();
  ~IMSyncService();

  // Appends the four protocol entries behind whatever `infos` already holds: "synca" reliable with business
  // types 50 and 51, then "para" unreliable with 50 and 51.
  void GetSyncProtocolInfos(std::vector<ostrel::yorb::OVXSyncProtocolInfo>& infos) const;

  // At each IM sign-in: registers the push handler for business type 51 with the current IM manager's sync
  // service. A registration made at an earlier sign-in is removed first, so that each push arrives once.
  // Without a sync service nothing is registered.
  void Initialize();
  void UnInitialize();

 private:
  std::shared_ptr<ostrel::yorb::OVXSyncPlusPackageDataHandler> sync_package_data_handler_;
  std::mutex mutex_;  // guards sync_service_
  std::shared_ptr<ostrel::yorb::OVXSyncService> sync_service_;
};

}  // namespace biz

#endif  // BIZ_IM_IM_SYNC_SERVICE_H_
