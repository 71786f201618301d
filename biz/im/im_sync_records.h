// The records of the server's sync pushes, each packed into the data of one pushed item; members of the record
// family of im_record_family.h.
#ifndef BIZ_IM_IM_SYNC_RECORDS_H_
#define BIZ_IM_IM_SYNC_RECORDS_H_

#include <cstdint>
#include <string>

#include "biz/im/im_record_family.h"

namespace biz {

// The two urgent-notice records share their fields: 1 payload, 2 bizChannel, 3 msgId, 4 msgTime.
#define BIZ_ZELL_NOTIFY_RECORD(Record)                                               \
  class Record {                                                                     \
    BIZ_RECORD_OPERATIONS(Record)                                                    \
    BIZ_RECORD_FIELD(std::string, payload)                                           \
    BIZ_RECORD_FIELD(std::string, bizChannel)                                        \
    BIZ_RECORD_FIELD(std::string, msgId)                                             \
    BIZ_RECORD_FIELD(int64_t, msgTime)                                               \
                                                                                     \
   private:                                                                          \
    record_family::Fields Fields() {                                                 \
      return {record_family::Field(1, "payload", &has_payload_, &payload_),          \
              record_family::Field(2, "bizChannel", &has_bizChannel_, &bizChannel_), \
              record_family::Field(3, "msgId", &has_msgId_, &msgId_),                \
              record_family::Field(4, "msgTime", &has_msgTime_, &msgTime_)};         \
    }                                                                                \
  };

// Urgent-notice pushes, and the meeting and schedule notices that travel the same way.
BIZ_ZELL_NOTIFY_RECORD(ZZellNotifyWnd)
// Urgent-notice read-state pushes.
BIZ_ZELL_NOTIFY_RECORD(ZZellNotifyUnread)

#undef BIZ_ZELL_NOTIFY_RECORD

// Message box and unread-count notifications.
class IMNotificationModel {
  BIZ_RECORD_OPERATIONS(IMNotificationModel)
  BIZ_RECORD_FIELD(std::string, payload)
  BIZ_RECORD_FIELD(std::string, bizChannel)
  BIZ_RECORD_FIELD(int64_t, order)

 private:
  record_family::Fields Fields() {
    return {record_family::Field(1, "payload", &has_payload_, &payload_),
            record_family::Field(2, "bizChannel", &has_bizChannel_, &bizChannel_),
            record_family::Field(3, "order", &has_order_, &order_)};
  }
};

// Configuration pushes.
class ConfigModel {
  BIZ_RECORD_OPERATIONS(ConfigModel)
  BIZ_RECORD_FIELD(std::string, payload)
  BIZ_RECORD_FIELD(std::string, bizChannel)

 private:
  record_family::Fields Fields() {
    return {record_family::Field(1, "payload", &has_payload_, &payload_),
            record_family::Field(2, "bizChannel", &has_bizChannel_, &bizChannel_)};
  }
};

}  // namespace biz

#endif  // BIZ_IM_IM_SYNC_RECORDS_H_
