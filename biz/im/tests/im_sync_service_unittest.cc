// Sync pushes as the engine stand-in delivers them to Alice's registered handler: acknowledgement and
// dispatch by object type, unread changes into the message box, urgent notices with their previews, read
// counts, schedule reminders and meeting calls.
#include "biz/im/im_sync_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

#include "base/base64.h"
#include "biz/conference/conference_manager.h"
#include "biz/conference/orvo_conference.h"
#include "biz/contact/zzell_status_store.h"
#include "biz/im/im_service.h"
#include "biz/im/im_sync_records.h"
#include "biz/im/im_sync_zell.h"
#include "biz/im/message_box/message_box_manager.h"
#include "biz/im/tests/im_message_fixture.h"
#include "biz/testing/log_file.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "tools/gateway/conference_service.h"
#include "tools/gateway/im_push.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXSyncData;

OVXSyncData Item(int32_t object_type, const std::string& data) {
  OVXSyncData item;
  item.object_type = object_type;
  item.data = data;
  return item;
}

// Packs an unread change as object type 51001. The order matters to the receiver: two records for
// one box with the same order count once, so a test that wants a further change must use a higher
// one.
OVXSyncData Notification(const std::string& channel, int64_t order, const std::string& payload) {
  IMNotificationModel record;
  record.set_bizChannel(channel);
  record.set_order(order);
  record.set_payload(payload);
  std::string packed;
  EXPECT_TRUE(record.packb(&packed));
  return Item(51001, packed);
}

// Works for record types that share these four setters, here ZZellNotifyWnd and ZZellNotifyUnread.
// The caller has to pair the record type with its object type (51002 and 51003), since nothing
// here checks that they match.
template <typename Record>
OVXSyncData ZellRecord(int32_t object_type, const std::string& channel, const std::string& payload,
                       const std::string& msg_id = std::string()) {
  Record record;
  record.set_bizChannel(channel);
  record.set_payload(payload);
  record.set_msgId(msg_id);
  record.set_msgTime(300);
  std::string packed;
  EXPECT_TRUE(record.packb(&packed));
  return Item(object_type, packed);
}

OVXSyncData Window(const std::string& channel, const std::string& payload) {
  return ZellRecord<ZZellNotifyWnd>(51002, channel, payload);
}

OVXSyncData ConfigChange(const std::string& payload) {
  ConfigModel record;
  record.set_bizChannel("modifiedConf");
  record.set_payload(payload);
  std::string packed;
  EXPECT_TRUE(record.packb(&packed));
  return Item(50001, packed);
}

// Prepares JSON text for use inside a JSON string: {"msgId":5} becomes {\"msgId\":5}. Backslashes
// are passed through unchanged, so the input must not contain escapes of its own.
std::string EscapeQuotes(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '"')
      escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// What the conference manager handed to the screens, one line per call.
class ConferenceLog {
 public:
  // Both callbacks capture this, and the destructor takes them back before the lines go. An
  // invitation becomes type, media, code, inviter and text joined by "|", so a video invitation to
  // M from 1234 reads "video_conf||M|1234|", with empty media and text.
  ConferenceLog() {
    ConferenceManager::Instance().registerNotifyCallBack([this](const std::string& type, const std::string& media,
                                                                const std::string& code, int64_t inviter,
                                                                const std::string& text) {
      Add(type + "|" + media + "|" + code + "|" + std::to_string(inviter) + "|" + text);
    });
    ConferenceManager::Instance().registerCancelCallBack(
        [this](const std::string& type, const std::string& subtype, const std::string& code) {
          Add("cancel|" + type + "|" + subtype + "|" + code);
        });
  }
  ~ConferenceLog() {
    ConferenceManager::Instance().registerNotifyCallBack(nullptr);
    ConferenceManager::Instance().registerCancelCallBack(nullptr);
    // The prepared meeting code lives in the shared manager, not in this log, so it is reset here
    // to keep it from letting a cancellation through in a later case or test.
    ConferenceManager::Instance().setPrepareMeetingCode("", false);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> lines;
    // Swapping hands over the lines and empties the log in one step under the lock, so the next
    // Take returns just what was added since.
    lines.swap(lines_);
    return lines;
  }

 private:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Signs Alice in with the sync service running and collects what the message box shows. The trays
// and reminders pile up for the length of a test, so tests with several cases compare against the
// size they saw before a push.
class SyncPushTest : public MessageFacadeTest {
 protected:
  void SetUp() override {
    MessageFacadeTest::SetUp();
    AttachAlice();
    IMSyncService::Instance().Initialize();
    // The observers are registered under the fixture's address, which lets TearDown remove exactly
    // these two by passing the same key with an empty function. They capture this and must be gone
    // before the boxes they fill.
    MessageBoxManager::Instance().registerZellObserver(
        this, [this](const MessageBoxZellTrayNotify& notify) { trays_.Put(notify); });
    MessageBoxManager::Instance().registerScheduleObserver(
        this, [this](const MessageBoxScheduleNotify& notify) { reminders_.Put(notify); });
  }

  void TearDown() override {
    MessageBoxManager::Instance().registerZellObserver(this, nullptr);
    MessageBoxManager::Instance().registerScheduleObserver(this, nullptr);
    IMSyncService::Instance().UnInitialize();
    // The counts and figures the pushes moved go, as at sign-out.
    MessageBoxManager::Instance().ClearCounts();
    ZZellStatusStore::Instance().Clear();
    MessageFacadeTest::TearDown();
  }

  // Delivers one package to Alice and waits until her engine's thread has handled it.
  void Push(const std::vector<OVXSyncData>& items, bool with_ack = true) {
    // The name follows the acknowledgement: "synca" comes with a handle and "para" without one,
    // matching the reliable and unreliable entries for 51 in the engine's sync protocol setting.
    davidi_testing::PushSyncPackage("1001", with_ack ? "synca" : "para", 51, items, {}, with_ack);
    alice_->Barrier();
  }

  size_t Acks() { return davidi_testing::SyncAcks().size(); }

  // The Base64 body a sender makes for conversation `cid`.
  static std::string SealedBody(const std::string& cid, const std::string& json) {
    // The conversation id serves as the key: a body sealed for "other" cannot be read in
    // conversation "g42". Tests that seal bodies call StartCrypto first. The result is copied by
    // pointer and size, as cipher bytes may include zeros, and the buffer is freed after the copy.
    cs_buffer_* cipher = nullptr;
    EXPECT_EQ(0, encrypt_text(cid.c_str(), json.c_str(), &cipher));
    std::string bytes = cipher ? std::string(reinterpret_cast<const char*>(cipher->p_buf), cipher->p_size) : "";
    crypto_buffer_free(cipher);
    return base::Base64Encode(bytes);
  }

  Box<MessageBoxZellTrayNotify> trays_;
  Box<MessageBoxScheduleNotify> reminders_;
};

TEST_F(SyncPushTest, PackagesAreAcknowledgedAndOnlyNotificationTypesMoveTheCounts) {
  MessageBoxManager& boxes = MessageBoxManager::Instance();
  const size_t before = boxes.GetUnread(communicationBox);
  const size_t acks = Acks();
  const std::string two = "{\"light\":{\"num\":2}}";
  // The same record under the conference-status type and an unknown type is left alone.
  OVXSyncData status = Notification(communicationBox, 1000, two);
  status.object_type = 50002;
  // One package with three items. The 50002 item is passed over, and of the two items with order
  // 1001 one counts, so the box moves by 2 rather than 4 or 6. The package as a whole is
  // acknowledged once.
  Push({status, Notification(communicationBox, 1001, two), Notification(communicationBox, 1001, two)});
  EXPECT_EQ(before + 2, boxes.GetUnread(communicationBox));
  ASSERT_EQ(acks + 1, Acks());
  EXPECT_TRUE(davidi_testing::SyncAcks().back().success);

  // Without an acknowledgement handle the items are still handled; nothing is acknowledged.
  Push({Notification(communicationBox, 1002, "{\"light\":{\"num\":\"1\"}}")}, false);
  EXPECT_EQ(before + 3, boxes.GetUnread(communicationBox));
  // A payload without "light" is a change of 0.
  Push({Notification(communicationBox, 1003, "{}")});
  EXPECT_EQ(before + 3, boxes.GetUnread(communicationBox));
  // Three packages were pushed, and the one without a handle left no acknowledgement, which makes
  // two.
  EXPECT_EQ(acks + 2, Acks());
}

TEST_F(SyncPushTest, UrgentNoticeCountSetsTheBoxToTheStoresTotal) {
  MessageBoxManager& boxes = MessageBoxManager::Instance();
  // The status store's total: settle it at a known value first.
  const int32_t start = ZZellStatusStore::Instance().UpdateUnreadZellCount(0, 0);
  // For this box the pushed number changes the store's total, and the box then shows that total:
  // +3 gives start + 3, and the following -1 gives start + 2.
  Push({Notification(zellMsg, 5000, "{\"light\":{\"num\":3}}")});
  EXPECT_EQ(static_cast<size_t>(start + 3), boxes.GetUnread(zellMsg));
  Push({Notification(zellMsg, 5001, "{\"light\":{\"num\":-1}}")});
  EXPECT_EQ(static_cast<size_t>(start + 2), boxes.GetUnread(zellMsg));
  // The same push again changes nothing.
  Push({Notification(zellMsg, 5001, "{\"light\":{\"num\":-1}}")});
  EXPECT_EQ(static_cast<size_t>(start + 2), boxes.GetUnread(zellMsg));
  EXPECT_EQ(start + 2, ZZellStatusStore::Instance().UpdateUnreadZellCount(0, 0));
}

TEST_F(SyncPushTest, OrderMinusOneOnlyRefreshesAllBoxesOnTheFileThread) {
  const char kBoxesPath[] = "/notification/message/MessageQueryService/positionMessageBox/query";
  // Both routes must be in place before the push, since the refresh asks them as soon as it runs.
  // The first reports 7 unread for the communication box, and the second an empty list.
  gateway_->Route(kBoxesPath, gateway::Check::kGateway,
                  gateway::Reply::Json("{\"success\":true,\"content\":{\"responseCode\":0,\"data\":{\"tabBar\":["
                                       "{\"messageBoxKey\":\"communicationBox\",\"unreadNum\":7}]}}}"));
  gateway_->Route("/notification/message/MessageQueryService/messageBoxApp/query", gateway::Check::kGateway,
                  gateway::Reply::Json("{\"success\":true,\"content\":{\"responseCode\":0,\"data\":[]}}"));
  const int32_t zell_total = ZZellStatusStore::Instance().UpdateUnreadZellCount(0, 0);
  Push({Notification(zellMsg, -1, "{\"light\":{\"num\":4}}")});
  // Push waits for the engine's thread, but the refresh goes on to the file thread and the
  // gateway, so its result has to be waited for separately.
  ASSERT_TRUE(biz_testing::WaitUntil([] { return MessageBoxManager::Instance().GetUnread(communicationBox) == 7; }));
  // The 4 in the payload was not added: with order -1 the push is a signal to refresh and its
  // number is ignored.
  EXPECT_EQ(zell_total, ZZellStatusStore::Instance().UpdateUnreadZellCount(0, 0));
  // The refresh reset the box's order: a push with order 1 counts.
  Push({Notification(communicationBox, 1, "{\"light\":{\"num\":1}}")});
  EXPECT_EQ(8u, MessageBoxManager::Instance().GetUnread(communicationBox));
}

TEST_F(SyncPushTest, ASecondSignInDeliversEachPushOnce) {
  // SetUp has already initialized the service once. A handler registered twice would answer the
  // single push below with two acknowledgements and two trays.
  IMSyncService::Instance().Initialize();
  const size_t acks = Acks();
  Push({Window("zell", "{\"zellId\":\"1\",\"senderName\":\"S\",\"source\":{\"sourceId\":\"1001:1002\"}}")});
  EXPECT_EQ(acks + 1, Acks());
  ASSERT_EQ(1u, trays_.values().size());
}

TEST_F(SyncPushTest, UrgentNoticeTrayShowsSenderPreviewAndConversationKind) {
  StartCrypto();
  struct Case {
    const char* label;
    std::string cid;
    std::string body;
    std::string sub_title;
    std::string text_a;
    std::string text_b;
  };
  const std::string text = "{\"text\":\"meet at nine\"}";
  // The colon in "1001:1002" marks a single conversation, which leaves text_a empty and puts a
  // space in text_b; the group "g42" shows ": G" from the source name. A body that cannot be
  // decoded or decrypted still produces a tray, with the sender alone: "S: ".
  const Case cases[] = {
      {"group", "g42", SealedBody("g42", text), "S: meet at nine", ": G", ""},
      {"single", "1001:1002", SealedBody("1001:1002", text), "S: meet at nine", "", " "},
      {"broken lines", "g42",
       [&] {
         // Puts a line break after the eighth Base64 character. It is written as JSON escapes, so
         // the parser turns it into a real CR and LF, and the decoder meets it in the middle of
         // the text.
         std::string body = SealedBody("g42", text);
         return body.substr(0, 8) + "\\r\\n" + body.substr(8);  // escaped inside the JSON text
       }(),
       "S: meet at nine", ": G", ""},
      {"not base64", "g42", "!!!", "S: ", ": G", ""},
      {"wrong key", "g42", SealedBody("other", text), "S: ", ": G", ""},
  };
  for (const Case& c : cases) {
    // extJson is JSON text carried inside a JSON string, hence the second level of escaping. Its
    // msgId is the number 123 and must come out as the string "123" in mid_.
    const std::string payload = "{\"zellId\":\"9\",\"senderName\":\"S\",\"bodyType\":\"text\",\"content\":\"" + c.body +
                                "\",\"source\":{\"sourceId\":\"" + c.cid +
                                "\",\"sourceName\":\"G\",\"extJson\":\"{\\\"msgId\\\":123}\"}}";
    const size_t seen = trays_.values().size();
    Push({Window("zell", payload)});
    ASSERT_EQ(seen + 1, trays_.values().size()) << c.label;
    const MessageBoxZellTrayNotify notify = trays_.values().back();
    EXPECT_EQ(c.sub_title, notify.sub_title_) << c.label;
    EXPECT_EQ(c.text_a, notify.text_a_) << c.label;
    EXPECT_EQ(c.text_b, notify.text_b_) << c.label;
    EXPECT_EQ(c.cid, notify.cid_) << c.label;
    EXPECT_EQ("123", notify.mid_) << c.label;
    EXPECT_EQ("9", notify.zellid_) << c.label;
    EXPECT_EQ(TRAY_NOTIFICATION, notify.type_) << c.label;
    EXPECT_EQ(ICON_ZELL, notify.iconType_) << c.label;
    EXPECT_TRUE(notify.show_) << c.label;
  }
  // Empty and non-JSON payloads show nothing.
  const size_t seen = trays_.values().size();
  // The third item is a valid object, but its channel belongs to the read counts, so as a window
  // push it shows nothing either.
  Push({Window("zell", ""), Window("zell", "not json"), Window("zellReadInfo", "{}")});
  EXPECT_EQ(seen, trays_.values().size());
}

TEST_F(SyncPushTest, NoticeBodiesAreReadByTheirType) {
  StartCrypto();
  struct Case {
    const char* label;
    std::string body_type;
    std::string body;
    int msg_type;
    std::string media_id;
  };
  // FromJson succeeds in each of these cases. A type or body it cannot use shows up as kZmtUnkwn,
  // not as a false result, so callers have to look at msgType before using a body.
  const Case cases[] = {
      {"text", "text", "{\"text\":\"t\"}", kZmtText, ""},
      {"picture", "picture", "{\"mediaId\":\"@p\",\"height\":4,\"width\":5}", kZmtImage, "@p"},
      {"voice", "voice", "{\"mediaId\":\"@a\",\"duration\":7}", kZmtAudio, "@a"},
      {"video", "video", "{\"mediaId\":\"@v\",\"coverMediaId\":\"@c\",\"fileSize\":9}", kZmtVideo, "@v"},
      {"file", "file", "{\"mediaId\":\"@f\",\"fileSize\":12345678901}", kZmtFile, "@f"},
      {"unknown type", "sticker", "{\"mediaId\":\"@s\"}", kZmtUnkwn, ""},
      {"body not json", "text", "plain words", kZmtUnkwn, ""},
  };
  for (const Case& c : cases) {
    std::string payload = "{\"bodyType\":\"" + c.body_type + "\",\"content\":\"" + SealedBody("g1", c.body) +
                          "\",\"source\":{\"sourceId\":\"g1\"}}";
    CZellPayload zell;
    ASSERT_TRUE(zell.FromJson(payload)) << c.label;
    EXPECT_EQ(c.msg_type, zell.msgType) << c.label;
    // The expected type picks which body to look at. For text and unknown types there is no media
    // id, and the empty string makes the comparison pass.
    const std::string media = c.msg_type == kZmtImage   ? zell.zmbImage.mediaId
                              : c.msg_type == kZmtAudio ? zell.zmbAudio.mediaId
                              : c.msg_type == kZmtVideo ? zell.zmbVideo.mediaId
                              : c.msg_type == kZmtFile  ? zell.zmbFile.mediaId
                                                        : std::string();
    EXPECT_EQ(c.media_id, media) << c.label;
  }
  CZellPayload file;
  std::string payload = "{\"bodyType\":\"file\",\"content\":\"" + SealedBody("g1", "{\"fileSize\":12345678901}") +
                        "\",\"source\":{\"sourceId\":\"g1\"}}";
  ASSERT_TRUE(file.FromJson(payload));
  // 12345678901 is larger than 32 bits can hold (4294967295 at most), so this fails if the size is
  // cut down anywhere on the way.
  EXPECT_EQ(12345678901, file.zmbFile.fileSize);

  // A "zellBodyContent" that is no container falls back to the older decryption of the same text.
  CZellPayload fallback;
  // Both body fields are present: "content" is the placeholder "x", and the readable text "v2"
  // sits in "zellBodyContent". The msgId is a string this time and is taken as it is.
  payload = "{\"bodyType\":\"text\",\"content\":\"x\",\"zellBodyContent\":\"" + SealedBody("g1", "{\"text\":\"v2\"}") +
            "\",\"senderUid\":\"12\",\"source\":{\"sourceId\":\"g1\",\"extJson\":\"{\\\"msgId\\\":\\\"m9\\\"}\"}}";
  ASSERT_TRUE(fallback.FromJson(payload));
  EXPECT_EQ(kZmtText, fallback.msgType);
  EXPECT_EQ("v2", fallback.zmbText.text);
  EXPECT_EQ("m9", fallback.sourceCMid);
  // The sender's uid is read from a JSON number. The string "12" leaves it at 0, whereas the
  // number 77 below is accepted.
  EXPECT_EQ(0, fallback.senderUid);

  // Without "content" nothing is decrypted, though the outer fields are read.
  CZellPayload outer;
  payload = "{\"bodyType\":\"text\",\"senderName\":\"S\",\"senderUid\":77}";
  ASSERT_TRUE(outer.FromJson(payload));
  EXPECT_EQ(kZmtUnkwn, outer.msgType);
  EXPECT_EQ(77, outer.senderUid);
  std::string not_json = "{";
  EXPECT_FALSE(outer.FromJson(not_json));
}

TEST_F(SyncPushTest, ReadInfoReachesTheStatusStoreOnlyForNumericNoticeIds) {
  std::mutex mutex;
  std::vector<ZellReadStatus> told;
  // The notifier refers to the test's own mutex and vector, so it must be taken out again before
  // they go out of scope.
  ZZellStatusStore::Instance().SetReadStatusChangeNotifier([&mutex, &told](const ZellReadStatus& status) {
    std::lock_guard<std::mutex> lock(mutex);
    told.push_back(status);
  });
  auto read_info = [](const std::string& zell_id) {
    return ZellRecord<ZZellNotifyUnread>(
        51003, "zellReadInfo", "{\"zellId\":\"" + zell_id + "\",\"sourceId\":\"C\",\"unreadCount\":3,\"readCount\":5}",
        "mid-1");
  };
  // Despite its name this is an ordinary read-info record with the numeric id 78, and it is the
  // first of the two the store reports.
  OVXSyncData other_channel = read_info("78");
  // Five records in one package. "a77" and the empty id are not numeric and the fourth comes on
  // another channel, which leaves 78 and 77, reported in the order they were sent.
  Push({read_info("a77"), read_info(""), other_channel, ZellRecord<ZZellNotifyUnread>(51003, "zell", "{}"),
        read_info("77")});
  ZZellStatusStore::Instance().SetReadStatusChangeNotifier(nullptr);
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(2u, told.size());
  EXPECT_EQ("78", told[0].zellId);
  EXPECT_EQ("77", told[1].zellId);
  EXPECT_EQ(3, told[1].unreadCount);
  EXPECT_EQ(5, told[1].readCount);
  EXPECT_EQ("C", told[1].sourceId);
  // The record's one sourceId fills both sourceId and cid, while mid comes from the record's msgId
  // and not from the payload.
  EXPECT_EQ("C", told[1].cid);
  EXPECT_EQ("mid-1", told[1].mid);
  ZellReadStatus cached;
  cached.zellId = "77";
  // The notice id in cached is the search key, and the stored counts are written into the same
  // struct. The three text arguments can stay empty because the id is enough to find the entry.
  EXPECT_TRUE(ZZellStatusStore::Instance().GetMyZellReadCount("", "", "", cached));
  EXPECT_EQ(5, cached.readCount);
}

TEST_F(SyncPushTest, ScheduleRemindersCarryTheWholeEventAndNeedJson) {
  Push({Window("calendar",
               "{\"calendarId\":\"cal-0012345\",\"title\":\"T\",\"reminderAdvance\":\"in 5 min\",\"subject\":\"S\","
               "\"startTime\":1700000000000,\"location\":\"L\",\"pcUrl\":\"https://pc\",\"mobileUrl\":\"m\"}"),
        Window("calendar", "not json"), Window("calendar", "{\"endTime\":\"soon\"}")});
  // Two reminders from three pushes: text that is not JSON is dropped, while {"endTime":"soon"} is
  // valid JSON and passes with its unusable time as 0 and its other fields empty. A missing
  // endTime gives 0 as well.
  const std::vector<MessageBoxScheduleNotify> got = reminders_.values();
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ("cal-0012345", got[0].id);
  EXPECT_EQ("T", got[0].title);
  EXPECT_EQ("in 5 min", got[0].sub_title);
  EXPECT_EQ("S", got[0].subject);
  EXPECT_EQ("L", got[0].location);
  EXPECT_EQ("https://pc", got[0].url);
  EXPECT_EQ(1700000000000u, got[0].start_time);
  EXPECT_EQ(0u, got[0].end_time);
  EXPECT_EQ(0u, got[1].end_time);
  EXPECT_EQ("", got[1].id);
}

TEST_F(SyncPushTest, MeetingPushesReachTheConferenceManager) {
  ConferenceLog log;
  struct Case {
    const char* channel;
    std::string payload;
    std::vector<std::string> expected;
  };
  // Here the sender's uid is read from a string: "1234" gives 1234, the number 1234 gives 0, and
  // "7x" gives the leading 7. An array is valid JSON and still yields an invitation with empty
  // fields. A call needs a known meetingType, and a cancellation needs a string id; the meeting
  // list cancels a call when its status is "end" and it has a code.
  const Case cases[] = {
      {"video", "{\"meetingId\":\"M\",\"senderUid\":\"1234\"}", {"video_conf||M|1234|"}},
      {"video", "{\"meetingId\":\"M\",\"senderUid\":1234}", {"video_conf||M|0|"}},
      {"video", "[1,2]", {"video_conf|||0|"}},
      {"video", "nope", {}},
      {"call",
       "{\"meetingId\":\"M\",\"senderUid\":\"7x\",\"meetingType\":\"videoCall\",\"remindMsg\":\"R\"}",
       {"voip_calling|video|M|7|R"}},
      {"call", "{\"meetingId\":\"M\",\"meetingType\":\"voiceCall\",\"remindMsg\":\"R\"}", {"voip_calling|audio|M|0|R"}},
      {"call", "{\"meetingId\":\"M\",\"remindMsg\":\"R\"}", {}},
      {"cancelVideo", "{\"meetingId\":\"M\",\"canceledWindowIds\":[]}", {"cancel|video_conf||M"}},
      {"cancelVideo", "{\"meetingId\":5}", {}},
      {"bannerMeetingList", "{\"meetingStatus\":\"end\",\"meetingCode\":\"C\"}", {"cancel|voip_calling||C"}},
      {"bannerMeetingList", "{\"meetingStatus\":\"during\",\"meetingCode\":\"C\"}", {}},
      {"bannerMeetingList", "{\"meetingStatus\":\"end\"}", {}},
  };
  for (const Case& c : cases) {
    // A cancellation reaches the screens only for the meeting being prepared.
    ConferenceManager::Instance().setPrepareMeetingCode(std::string(c.channel) == "bannerMeetingList" ? "C" : "M",
                                                        true);
    Push({Window(c.channel, c.payload)});
    // Take also empties the log, so a line left by one case cannot satisfy the next.
    EXPECT_EQ(c.expected, log.Take()) << c.channel << " " << c.payload;
  }
}

// RapidJSON's own parser recurses once per "[": 300,000 of them ran the receiving process off its stack.
TEST_F(SyncPushTest, DeeplyNestedPushesAreRefusedWithoutCrashing) {
  StartCrypto();
  const std::string deep(300000, '[');
  ConferenceLog log;
  std::mutex mutex;
  std::vector<ZellReadStatus> told;
  ZZellStatusStore::Instance().SetReadStatusChangeNotifier([&mutex, &told](const ZellReadStatus& status) {
    std::lock_guard<std::mutex> lock(mutex);
    told.push_back(status);
  });
  MessageBoxManager& boxes = MessageBoxManager::Instance();
  const size_t unread = boxes.GetUnread(communicationBox);
  struct Case {
    const char* label;
    OVXSyncData item;
  };
  // Covers the different readers of pushed JSON. The "deep member" rows begin with fields that
  // would be usable, such as a num of 1, so they check that a text is refused as a whole and not
  // used up to the point where it gets too deep.
  const Case cases[] = {
      {"urgent notice", Window("zell", deep)},
      {"urgent notice, deep member", Window("zell", "{\"zellId\":\"9\",\"x\":" + deep + "]}")},
      {"read counts", ZellRecord<ZZellNotifyUnread>(51003, "zellReadInfo", deep, "mid-1")},
      {"schedule reminder", Window("calendar", deep)},
      {"meeting invitation", Window("video", deep)},
      {"call", Window("call", deep)},
      {"cancellation", Window("cancelVideo", deep)},
      {"meeting list", Window("bannerMeetingList", deep)},
      // Low orders, so that the box's order stays below what the other cases push.
      {"unread count", Notification(communicationBox, 1, deep)},
      {"unread count, deep member", Notification(communicationBox, 2, "{\"light\":{\"num\":1},\"x\":" + deep)},
      {"configuration change", ConfigChange(deep)},
  };
  for (const Case& c : cases) {
    Push({c.item});
    // The configuration centre reads its push on the UI thread.
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI)) << c.label;
  }
  ZZellStatusStore::Instance().SetReadStatusChangeNotifier(nullptr);
  // Checked once after the loop: nothing may have come out of any case. The communication box in
  // particular must not have gained the 1 that stands in front of the deep member.
  EXPECT_TRUE(trays_.values().empty());
  EXPECT_TRUE(reminders_.values().empty());
  EXPECT_TRUE(log.Take().empty());
  EXPECT_EQ(unread, boxes.GetUnread(communicationBox));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_TRUE(told.empty());
}

// Inside a notice that is read, a deep source extension or body is left unread; nesting within the cap is
// read as before.
TEST_F(SyncPushTest, ANoticeKeepsItsOuterFieldsWhenAnInnerTextIsTooDeep) {
  StartCrypto();
  const std::string deep(300000, '[');
  // 150 arrays inside one another, closed properly. Together with the object around them that is
  // 151 levels, which must still be accepted.
  const std::string nested = std::string(150, '[') + std::string(150, ']');
  struct Case {
    const char* label;
    std::string ext;
    std::string body;
    std::string mid;
    std::string sub_title;
  };
  // The extension and the body are parsed separately from the notice. A deep extension costs just
  // the message id, with "S: hi" still shown; a deep body costs just the preview, with id "5"
  // still set.
  const Case cases[] = {
      {"deep extension", deep, "{\"text\":\"hi\"}", "", "S: hi"},
      {"deep body", "{\"msgId\":5}", deep, "5", "S: "},
      {"nested within the cap", "{\"msgId\":6,\"n\":" + nested + "}", "{\"text\":\"hi\",\"n\":" + nested + "}", "6",
       "S: hi"},
  };
  for (const Case& c : cases) {
    // The extension sits in a JSON string and needs its quotes escaped. The sealed body is Base64,
    // which has no quotes, and goes in as it is.
    const std::string payload = "{\"zellId\":\"9\",\"senderName\":\"S\",\"bodyType\":\"text\",\"content\":\"" +
                                SealedBody("g42", c.body) + "\",\"source\":{\"sourceId\":\"g42\",\"extJson\":\"" +
                                EscapeQuotes(c.ext) + "\"}}";
    const size_t seen = trays_.values().size();
    Push({Window("zell", payload)});
    ASSERT_EQ(seen + 1, trays_.values().size()) << c.label;
    EXPECT_EQ(c.mid, trays_.values().back().mid_) << c.label;
    EXPECT_EQ(c.sub_title, trays_.values().back().sub_title_) << c.label;
  }
  std::string whole = deep;
  CZellPayload zell;
  // When the notice itself is too deep there are no outer fields to keep, so the parse reports
  // failure.
  EXPECT_FALSE(zell.FromJson(whole));
}

// The information log can be uploaded to the server: pushes leave their size there, never what they say.
TEST_F(SyncPushTest, PushPayloadsLeaveNoPersonalDataInTheLog) {
  StartCrypto();
  // One unusual word is placed in titles, names, locations and message text, so a single search at
  // the end finds a leak from whichever field it came.
  const std::string marker = "Quillfeather";
  biz_testing::ScopedLogFile log;
  ASSERT_TRUE(log.opened());
  const std::string notice = "{\"zellId\":\"9\",\"senderName\":\"" + marker +
                             "\",\"bodyType\":\"text\",\"content\":\"" +
                             SealedBody("g42", "{\"text\":\"" + marker + "\"}") +
                             "\",\"source\":{\"sourceId\":\"g42\",\"sourceName\":\"" + marker + "\"}}";
  // Besides the valid pushes, one notice closes with "]" so that it does not parse, and another
  // has content that is not Base64. Error paths are where a raw payload is easily written out, so
  // they are exercised as well.
  Push({Window("calendar", "{\"calendarId\":\"c1\",\"title\":\"" + marker + "\",\"subject\":\"" + marker +
                               "\",\"location\":\"" + marker + "\"}"),
        Window("video", "{\"meetingId\":\"log-video\",\"senderUid\":\"7\",\"senderName\":\"" + marker + "\"}"),
        Window("call", "{\"meetingId\":\"log-call\",\"meetingType\":\"voiceCall\",\"remindMsg\":\"" + marker + "\"}"),
        Window("cancelVideo", "{\"meetingId\":\"log-cancel\",\"title\":\"" + marker + "\"}"),
        Window("bannerMeetingList",
               "{\"meetingStatus\":\"end\",\"meetingCode\":\"log-code\",\"title\":\"" + marker + "\"}"),
        Window("zell", notice), Window("zell", "{\"zellId\":\"9\",\"senderName\":\"" + marker + "\"]"),
        Window("zell", "{\"zellId\":\"9\",\"bodyType\":\"text\",\"content\":\"!!" + marker + "\"}"),
        ZellRecord<ZZellNotifyUnread>(51003, "zellReadInfo", "{\"zellId\":\"log\",\"note\":\"" + marker + "\"}"),
        Notification("log-channel", 1, "{\"title\":\"" + marker + "\"}")});
  ASSERT_TRUE(FlushFileThread());
  const std::string text = log.Read();
  // These lines must be present, or the check after them would also pass on a log to which nothing
  // had been written.
  for (const char* line : {"OnReceiveZellNotifySchedule: ", "OnReceiveNotifyVideo: ", "OnReceiveNotifyVoipCalling: ",
                           "OnReceiveNotifyCancelVideo: ", "OnReceiveNotifyBannerMeetingList: ",
                           "Parse Zell Failed, payload:", "base64 decode failed, source string: ",
                           "receive zell read info notify: ", "[KPW - SYNC] call OnReceiveNofity"})
    EXPECT_NE(std::string::npos, text.find(line)) << line;
  EXPECT_EQ(std::string::npos, text.find(marker)) << text;
}

TEST_F(SyncPushTest, ACancellationHeardWithoutScreensHoldsBackALateInvitation) {
  // No ConferenceLog exists yet, so the cancellation arrives while no screen callback is
  // registered. The manager has to remember "gone" by itself for the later invitation to be held
  // back.
  Push({Window("cancelVideo", "{\"meetingId\":\"gone\"}")});
  ConferenceLog log;
  Push({Window("video", "{\"meetingId\":\"gone\",\"senderUid\":\"1\"}"),
        Window("video", "{\"meetingId\":\"live\",\"senderUid\":\"1\"}")});
  EXPECT_EQ((std::vector<std::string>{"video_conf||live|1|"}), log.Take());
}

// The local gateway's conference service pushes through the IM server of this process, served on its socket as
// the server program serves; Bob's engine reads its pushes with the client's own handler.
class MeetingPushTest : public SyncPushTest {
 protected:
  void SetUp() override {
    SyncPushTest::SetUp();
    conference_ = std::make_unique<gateway::ConferenceService>(*gateway_);
    conference_->set_token_check([this](const gateway::ReceivedRequest& request) { return tokens_->Refusal(request); });
    conference_->set_account_of(
        [this](const gateway::ReceivedRequest& request) { return tokens_->AccountOf(request); });
    // The address is passed as a function rather than a fixed string, and the push callback below
    // goes through the push_ member, so a test can replace push_ with one that points elsewhere.
    push_ = std::make_unique<gateway::ImPush>([] { return davidi_testing::SocketAddress(); }, "meeting-push-key");
    conference_->set_push([this](int64_t uid, const std::string& channel, const std::string& payload) {
      return push_->SendWindowPush(uid, channel, payload);
    });
    bob_sync_ = bob_->manager->GetSyncService();
    bob_sync_->AddSyncDataHandler(51, bob_handler_);
  }

  void TearDown() override {
    // Bob's handler is removed while his sync service is still running, before the base fixture
    // takes the users down.
    bob_sync_->RemoveSyncDataHandler(51, bob_handler_);
    // The gateway stops before the service its routes call goes.
    SyncPushTest::TearDown();
    conference_.reset();
  }

  // A meeting Alice's client starts, as the prepare dialog does: created, then its members invited. Its code.
  std::string StartMeeting(const std::string& members) {
    Answer<std::string> created;
    // The success callback receives two configuration objects, while the waiting test wants a
    // string. ok is a copy of the answer's callback that is given the meeting code alone.
    auto ok = created.OnSuccess();
    OrvoConference::Instance().CreateMeeting(
        "周会", members,
        [ok](OrvoConference::KELUSDKGuiConfig& gui, OrvoConference::KELUSDKMeetingConfig&) { ok(gui.meeting_code); },
        created.OnFailure());
    // This method returns a value, and the ASSERT macros of googletest work in void functions, so
    // failures are recorded with EXPECT and the code goes on.
    EXPECT_TRUE(created.Wait());
    EXPECT_TRUE(created.succeeded());
    Invite(created.value(), members);
    return created.value();
  }

  // Alice's client invites `members`; once the gateway answered, Bob's engine has handled what it pushed.
  void Invite(const std::string& code, const std::string& members) {
    Answer<Done> invited;
    OrvoConference::Instance().InviteMeeting(code, members, OnDone(invited), invited.OnFailure());
    ASSERT_TRUE(invited.Wait());
    EXPECT_TRUE(invited.succeeded());
    bob_->Barrier();
  }

  std::unique_ptr<gateway::ConferenceService> conference_;
  std::unique_ptr<gateway::ImPush> push_;
  std::shared_ptr<ostrel::yorb::OVXSyncService> bob_sync_;
  std::shared_ptr<IMSyncPackageDataHandler> bob_handler_ = std::make_shared<IMSyncPackageDataHandler>();
};

TEST_F(MeetingPushTest, AStartedMeetingInvitesItsMembersOnceAndItsEndCancelsTheirInvitations) {
  const std::string inviter = std::to_string(tokens_->account_id());
  const std::string bob = std::to_string(kBob);
  struct Case {
    const char* label;
    // Ends the meeting of `code`; false when the request was not answered.
    std::function<bool(const std::string& code)> end;
  };
  // Two ways to end a meeting that must have the same effect on Bob: the client's own call, which
  // names the meeting by "meeting-uuid-" and its code, and the web page, which uses the plain code
  // and an authorization code.
  const Case cases[] = {
      {"the host's finish call",
       [](const std::string& code) {
         Answer<Done> finished;
         OrvoConference::Instance().FinishMeeting("meeting-uuid-" + code, OnDone(finished), finished.OnFailure());
         return finished.Wait() && finished.succeeded();
       }},
      {"the end button of the host's meeting page",
       [this](const std::string& code) {
         Answer<std::string> issued;
         OrvoConference::Instance().GetAuthCode(
             code, [&issued](const std::string& auth_code, int) { issued.OnSuccess()(auth_code); }, issued.OnFailure());
         if (!issued.Wait())
           return false;
         // Goes to the gateway over TLS as a browser would, checking its certificate against the
         // CA file in the test's directory.
         httplib::SSLClient client("127.0.0.1", gateway_->port());
         client.set_ca_cert_path((dir_ + "/ca.pem").c_str());
         client.enable_server_certificate_verification(true);
         const std::string page = std::string(gateway::ConferenceService::kMeetingPagePath) + "?m_code=" + code +
                                  "&AUTH_CODE=" + issued.value();
         auto shown = client.Get(page.c_str());
         EXPECT_TRUE(shown && shown->body.find("结束会议") != std::string::npos) << (shown ? shown->body : "");
         // As the page's form sends it.
         EXPECT_TRUE(shown && shown->body.find("method=\"get\"") != std::string::npos);
         // The same authorization code opens the page and ends the meeting, so the gateway must
         // accept it for both requests.
         const std::string end = std::string(gateway::ConferenceService::kMeetingEndPath) + "?m_code=" + code +
                                 "&AUTH_CODE=" + issued.value();
         auto ended = client.Get(end.c_str());
         return ended && ended->status == 200;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Made anew for each case. Its destructor also clears the prepared meeting code, so the second
    // case does not begin with the first one's meeting still prepared.
    ConferenceLog log;
    // The inviter among the members gets no invitation of his own meeting; Bob gets his once.
    const std::string code = StartMeeting(inviter + "," + bob);
    // The list is compared whole: for the members "inviter,Bob" it must hold one line. The second
    // Invite for Bob that follows then has to add nothing.
    EXPECT_EQ(std::vector<std::string>{"video_conf||" + code + "|" + inviter + "|"}, log.Take());
    Invite(code, bob);
    EXPECT_TRUE(log.Take().empty());

    // Bob's screen prepares the meeting, as its prepare dialog does.
    ConferenceManager::Instance().setPrepareMeetingCode(code, true);
    ASSERT_TRUE(c.end(code));
    bob_->Barrier();
    EXPECT_EQ(std::vector<std::string>{"cancel|video_conf||" + code}, log.Take());
    // An ended meeting invites nobody.
    Invite(code, bob);
    EXPECT_TRUE(log.Take().empty());
  }
}

// With the IM server gone but its address still on file, the first push waits out its answer and the other
// members are not tried, each for as long: the inviter's call is answered in time. (The wait is shorter than the
// gateway's 5 s.)
TEST_F(MeetingPushTest, AnUnreachableServerIsTriedOnceForAllTheInvitedMembers) {
  const std::string dead = "tcp://127.0.0.1:" + std::to_string(pvnet_test::ClosedPort());
  push_ =
      std::make_unique<gateway::ImPush>([dead] { return dead; }, "meeting-push-key", std::chrono::milliseconds(500));
  // The callback stays in the conference service until TearDown, after this test body has
  // returned, so it holds its own share of the counter. The counter is atomic because the callback
  // need not run on the test's thread.
  auto tried = std::make_shared<std::atomic<int>>(0);
  conference_->set_push([this, tried](int64_t uid, const std::string& channel, const std::string& payload) {
    ++*tried;
    return push_->SendWindowPush(uid, channel, payload);
  });
  // Three members are invited: Bob, Carol and 1004. Trying them in turn would take three waits of
  // 500 ms and leave the counter at 3; it must stop at 1, and the inviter's request must still
  // succeed.
  StartMeeting(std::to_string(kBob) + "," + std::to_string(kCarol) + ",1004");
  EXPECT_EQ(1, tried->load());
}

}  // namespace
}  // namespace im_test
}  // namespace biz
