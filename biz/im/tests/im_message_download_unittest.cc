// Message media brought to disk through the file downloader's functions (here a recording stand-in of the
// downloader), and the urgent-notice figures and tray notices of the change listener.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "biz/contact/zzell_status_store.h"
#include "biz/im/im_message_downloads.h"
#include "biz/im/im_message_listener.h"
#include "biz/im/im_message_util.h"
#include "biz/im/message_box/message_box_manager.h"
#include "biz/im/tests/im_message_fixture.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXMsgContent;
using Msgs = std::vector<OVXMessage>;

// Passed to the creation, progress, success and failure callbacks. It differs from 0, the id the
// tests expect when no download task was started, so "create:77" and "create:0" show whether the
// recorder was reached.
constexpr long kTaskId = 77;

// The downloader as the facade sees it: records each request; a file download writes the file and reports
// creation, progress and success, or fails when told to.
class RecordingDownloader {
 public:
  // Replaces the whole global table, with only the file and image functions set. Both lambdas hold
  // `this`, so the table must be emptied before the recorder is destroyed; the fixture's TearDown
  // does that.
  void Install() {
    IMMessageDownloads downloads;
    downloads.download_file = [this](const OVXMessage& message, const std::string& dest_path,
                                     const IMMessageDownloads::CreateCallback& onCreate,
                                     const IMMessageDownloads::ProgressCallback& onProgress,
                                     const IMMessageDownloads::SuccessCallback& onSuccess,
                                     const IMMessageDownloads::FailureCallback& onFailure) {
      // Noted before the callbacks run, so a test that has waited for an answer already finds the
      // request in requests().
      Note("file", message, dest_path);
      if (onCreate)
        onCreate(kTaskId);
      // Creation has been reported by this point, so a failed download answers "create:77" and
      // then "failure:77/3", with no progress and no file written.
      if (fail_) {
        ErrorResult error;
        error.setResult(3, "download file failed");
        if (onFailure)
          onFailure(kTaskId, error);
        return;
      }
      // The temporary stream closes at the end of this statement, so the file is complete on disk
      // before progress and success are reported. "saved" is 5 bytes, hence 5 of 5 and 100 percent
      // below.
      std::ofstream(dest_path) << "saved";
      if (onProgress)
        onProgress(kTaskId, 5, 5, 100);
      if (onSuccess)
        onSuccess(kTaskId);
    };
    // Pictures are only noted: no file is written and none of the callbacks is called. Tests of
    // pictures therefore have to let things settle and count requests, as there is no answer to
    // wait for.
    downloads.download_image =
        [this](const OVXMessage& message, const std::string& dest_path, const IMMessageDownloads::CreateCallback&,
               const IMMessageDownloads::ProgressCallback&, const IMMessageDownloads::SuccessCallback&,
               const IMMessageDownloads::FailureCallback&) { Note("image", message, dest_path); };
    SetIMMessageDownloads(downloads);
  }

  struct Request {
    std::string kind;
    std::string mid;
    std::string dest_path;
  };
  // Returns a copy taken under the lock, so a caller can walk it while further downloads are being
  // noted.
  std::vector<Request> requests() {
    std::lock_guard<std::mutex> lock(lock_);
    return requests_;
  }
  void set_fail(bool fail) { fail_ = fail; }

 private:
  void Note(const std::string& kind, const OVXMessage& message, const std::string& dest_path) {
    std::lock_guard<std::mutex> lock(lock_);
    requests_.push_back(Request{kind, message.mid, dest_path});
  }

  std::mutex lock_;
  std::vector<Request> requests_;
  // Set by the test body and read inside the download function, which need not run on the same
  // thread.
  std::atomic<bool> fail_{false};
};

// The four answers of one download, in the order they came.
struct TaskAnswers {
  // This callback and the three below capture `this`, so a TaskAnswers must stay alive until its
  // download can no longer answer. The tests wait for the expected answers and then settle before
  // it leaves scope.
  IMMessage::TaskCreateCallback OnCreate() {
    return [this](long id) { Put("create:" + std::to_string(id)); };
  }
  IMMessage::TaskProgressCallback OnProgress() {
    // The percentage is left out of the recorded text, so 5 of 5 bytes for task 77 reads
    // "progress:77/5/5".
    return [this](long id, long current, long total, int percent) {
      Put("progress:" + std::to_string(id) + "/" + std::to_string(current) + "/" + std::to_string(total));
    };
  }
  IMMessage::TaskSuccessCallback OnSuccess() {
    return [this](long id) { Put("success:" + std::to_string(id)); };
  }
  IMMessage::TaskFailureCallback OnFailure() {
    return [this](long id, const ErrorResult& error) {
      Put("failure:" + std::to_string(id) + "/" + std::to_string(error.code()));
    };
  }
  void Put(const std::string& answer) { box.Put(answer); }
  Box<std::string> box;
};

class MessageDownloadTest : public MessageFacadeTest {
 protected:
  // The table goes first because its lambdas point into downloader_, a member of this fixture. The
  // tray observer captures a Box local to a test body, which is gone by now, so nullptr is
  // registered under the same key before the base tears down the facade.
  void TearDown() override {
    SetIMMessageDownloads(IMMessageDownloads());
    MessageBoxManager::Instance().registerZellObserver(this, nullptr);
    MessageFacadeTest::TearDown();
  }

  // Only the media id is filled in, with no local path. That is enough here because the recording
  // downloader never opens the picture.
  OVXMessage SentImage(User& sender) {
    OVXMsgContent image;
    image.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
    image.image_content.media_id = "@already-uploaded";
    return Sent(sender, cid_, image);
  }

  RecordingDownloader downloader_;
};

TEST_F(MessageDownloadTest, ASavedFileIsRecordedInTheMessage) {
  downloader_.Install();
  AttachAliceMessages();
  const OVXMessage sent = SentText(*bob_, "a file stands in here");
  // Taken before the downloads so that the last check can compare local ids: the path must be
  // added to this same stored message, not to a new one.
  const OVXMessage local = AliceCopy(sent.mid);
  // A folder with a trailing separator and one without give the same path.
  for (const std::string& folder : {dir_, dir_ + "/"}) {
    // Fresh for each folder, so the exact comparison below sees the answers of one download only.
    TaskAnswers answers;
    IMMessage::Instance().DownloadFileMessage(cid_, sent.mid, "report.txt", folder, answers.OnCreate(),
                                              answers.OnProgress(), answers.OnSuccess(), answers.OnFailure());
    // Waits for the three expected answers, then settles so that a surplus fourth one would have
    // time to show up in the comparison.
    ASSERT_TRUE(answers.box.WaitFor(3)) << folder;
    Settle();
    EXPECT_EQ((std::vector<std::string>{"create:77", "progress:77/5/5", "success:77"}), answers.box.values());
    EXPECT_EQ(dir_ + "/report.txt", downloader_.requests().back().dest_path);
    EXPECT_EQ(sent.mid, downloader_.requests().back().mid);
  }
  // Polled, because the success answer does not prove that the path has reached Alice's store. The
  // assertion also guards the at() below, which throws when the key is absent.
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return AliceCopy(sent.mid).local_extension.count(kLocalExtFilePath); }));
  EXPECT_EQ(dir_ + "/report.txt", AliceCopy(sent.mid).local_extension.at(kLocalExtFilePath));
  EXPECT_EQ(local.localid, AliceCopy(sent.mid).localid);
}

TEST_F(MessageDownloadTest, FailuresAndMissingMessagesAnswerOnce) {
  downloader_.Install();
  AttachAliceMessages();
  const OVXMessage sent = SentText(*bob_, "will not arrive");
  // Called for its wait only: the message must be in Alice's store, or the later cases would look
  // like the one that is not loaded.
  AliceCopy(sent.mid);
  struct Case {
    const char* label;
    std::string mid;
    bool downloader_fails;
    bool downloader_missing;
    std::vector<std::string> expected;
  };
  // The order matters: the last case empties the global table and nothing installs it again. Code
  // 3 is the one the recorder sets, while id 0 with code -1 is the answer when there is no
  // downloader to ask. A message that is not loaded gets creation with id 0 and nothing more.
  const Case cases[] = {
      {"message not loaded", "no-such-mid", false, false, {"create:0"}},
      {"download failed", sent.mid, true, false, {"create:77", "failure:77/3"}},
      {"no downloader", sent.mid, false, true, {"failure:0/-1"}},
  };
  for (const Case& c : cases) {
    // Set on each round, so the failure asked for by the second case does not carry over into the
    // third.
    downloader_.set_fail(c.downloader_fails);
    if (c.downloader_missing)
      SetIMMessageDownloads(IMMessageDownloads());
    TaskAnswers answers;
    IMMessage::Instance().DownloadFileMessage(cid_, c.mid, "x.txt", dir_, answers.OnCreate(), answers.OnProgress(),
                                              answers.OnSuccess(), answers.OnFailure());
    ASSERT_TRUE(answers.box.WaitFor(c.expected.size())) << c.label;
    Settle();
    EXPECT_EQ(c.expected, answers.box.values()) << c.label;
  }
  // None of the three cases may leave a path behind, since no file was saved for this message.
  EXPECT_EQ(0u, AliceCopy(sent.mid).local_extension.count(kLocalExtFilePath));
}

TEST_F(MessageDownloadTest, PagesFetchTheirPicturesOnlyForACaller) {
  downloader_.Install();
  AttachAliceMessages();
  OVXMessage text = SentText(*bob_, "words");
  OVXMessage first = SentImage(*bob_);
  OVXMessage second = SentImage(*bob_);
  // A file message is custom content, so it must be passed over when pictures are fetched, just
  // like the plain text.
  OVXMsgContent file;
  file.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  file.custom_content.type = kMsgContentTypeFile;
  OVXMessage card = Sent(*bob_, cid_, file);
  AliceCopy(card.mid);
  // A picture recalled after it came: its file is gone from the server.
  const std::string recalled_mid = SentImage(*bob_).mid;
  ostrel::yorb::test_support::Outcome<ostrel::yorb::test_support::Nothing> recalled;
  bob_->msg->RecallMessage(cid_, recalled_mid, recalled.OnDone(), recalled.OnFail());
  ASSERT_TRUE(recalled.Wait());
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return AliceCopy(recalled_mid).is_recall; }));

  // Five messages go in and two requests come out, in the order given. The recalled picture is
  // read back from Alice's store because the copy Bob got on sending predates the recall.
  IMMessage::Instance().DownloadMsgImages({text, first, AliceCopy(recalled_mid), second, card});
  Settle();
  std::vector<std::string> fetched;
  for (const RecordingDownloader::Request& request : downloader_.requests()) {
    EXPECT_EQ("image", request.kind);
    EXPECT_EQ("", request.dest_path);
    fetched.push_back(request.mid);
  }
  EXPECT_EQ((std::vector<std::string>{first.mid, second.mid}), fetched);

  // A listing without anybody to hand the page to fetches nothing; with a caller, the page's two pictures.
  IMMessage::Instance().ListMessage(cid_, -1, 10, false, true, nullptr, nullptr);
  Settle();
  EXPECT_EQ(2u, downloader_.requests().size());
  Answer<Msgs> page;
  IMMessage::Instance().ListMessage(cid_, -1, 10, false, true, page.OnSuccess(), page.OnFailure());
  ASSERT_TRUE(page.Wait());
  Settle();
  // Requests add up over the whole test: 2 from the direct call, still 2 after the listing without
  // callbacks, then 4, as the same two pictures are asked for again.
  EXPECT_EQ(4u, downloader_.requests().size());
}

// The change listener as the engine calls it, on a thread that is not the file thread.
TEST_F(MessageDownloadTest, UrgentNoticeFiguresAndTrayNotices) {
  // Alice's engine is not attached here. The listener is called directly, so the recorded events
  // come from the calls below.
  Record();
  Box<MessageBoxZellTrayNotify> tray;
  MessageBoxManager::Instance().registerZellObserver(
      this, [&tray](const MessageBoxZellTrayNotify& notify) { tray.Put(notify); });
  // The status store knows the figures of notice 901 only.
  ASSERT_TRUE(ZZellStatusStore::Instance().ParseUnreadList(
      R"({"success":true,"content":{"success":true,"data":{"data":[{"zellId":"901","unreadCount":2,"readCount":5}]}}})"));

  auto message = [](const std::string& mid, const std::string& sender,
                    const ostrel::yorb::OVXStringMap& user_extension) {
    OVXMessage msg;
    msg.cid = "1001:1002";
    msg.mid = mid;
    msg.localid = "local-" + mid;
    msg.sender.uid = sender;
    // Both counts start at 9, a figure that appears in no notice below, so a 9 in an event means
    // the count was left alone.
    msg.unread_count = 9;
    msg.receiver_count = 9;
    msg.user_extension = user_extension;
    return msg;
  };
  auto listener = std::make_shared<IMMessageChangeListener>();

  // Unread counts: plain messages and received notices pass unchanged; Alice's own notice takes the store's
  // figures, found by the notice's own id.
  listener->OnMsgUnreadCountChanged({message("plain", "1002", {}), message("received", "1002", {{"zellId", "5"}}),
                                     message("sent", "1001", {{"zellId", "901"}})});
  // The listener hands its work to the file thread; flushing it makes sure that all resulting
  // events have been recorded before they are counted.
  ASSERT_TRUE(FlushFileThread());
  std::vector<MsgEvent> unread = recorder_->Of("unread");
  ASSERT_EQ(3u, unread.size());
  EXPECT_EQ(9, unread[0].msg.unread_count);
  EXPECT_EQ(9, unread[1].msg.unread_count);
  EXPECT_EQ("sent", unread[2].msg.mid);
  EXPECT_EQ(2, unread[2].msg.unread_count);
  // The receivers are the sum of the store's figures for notice 901: 2 unread and 5 read make 7.
  EXPECT_EQ(7, unread[2].msg.receiver_count);

  // User extensions: only urgent notices; a received one read elsewhere leaves the tray; a sent one carries
  // its "readInfo" figures when they are whole.
  listener->OnMsgUserExtensionChanged({
      message("no-notice", "1002", {{"selfReadStatus", "read"}}),
      message("read-elsewhere", "1002", {{"zellId", "902"}, {"selfReadStatus", "read"}}),
      message("still-unread", "1002", {{"zellId", "903"}, {"selfReadStatus", "unread"}}),
      message("sent-counted", "1001", {{"zellId", "904"}, {"readInfo", R"({"readCount":3,"unreadCount":1})"}}),
      message("sent-garbled", "1001", {{"zellId", "905"}, {"readInfo", R"({"readCount":"3","unreadCount":1})"}}),
  });
  ASSERT_TRUE(FlushFileThread());
  std::vector<std::string> user_ext;
  for (const MsgEvent& event : recorder_->Of("user_ext"))
    user_ext.push_back(event.msg.mid);
  // "no-notice" is missing because it has no "zellId", although it is marked read.
  EXPECT_EQ((std::vector<std::string>{"read-elsewhere", "still-unread", "sent-counted", "sent-garbled"}), user_ext);
  EXPECT_EQ(1, recorder_->Of("user_ext")[2].msg.unread_count);
  EXPECT_EQ(4, recorder_->Of("user_ext")[2].msg.receiver_count);
  // The recorder keeps earlier events, so this is the 3 from before plus 1. Only "sent-counted"
  // adds an unread event, with 3 read + 1 unread = 4 receivers; "sent-garbled" gives its read
  // count as a string and so yields a user extension event alone.
  unread = recorder_->Of("unread");
  ASSERT_EQ(4u, unread.size());
  EXPECT_EQ("sent-counted", unread[3].msg.mid);
  EXPECT_EQ(1, unread[3].msg.unread_count);
  EXPECT_EQ(4, unread[3].msg.receiver_count);

  // One notice out of five messages: "still-unread" is not marked read, and the two sent ones
  // carry no "selfReadStatus".
  ASSERT_EQ(1u, tray.size());
  const MessageBoxZellTrayNotify notice = tray.last();
  EXPECT_EQ("1001:1002", notice.cid_);
  EXPECT_EQ("read-elsewhere", notice.mid_);
  EXPECT_EQ("902", notice.zellid_);
  EXPECT_FALSE(notice.show_);
  for (const MsgEvent& event : recorder_->all())
    EXPECT_TRUE(event.on_file_thread) << event.kind;
}

TEST_F(MessageDownloadTest, AUserExtensionSetByTheServerReachesTheRegistry) {
  AttachAliceMessages();
  Record();
  const OVXMessage notice = SentText(*alice_, "urgent: read this");
  ASSERT_TRUE(davidi_testing::SetMessageUserExtension(
      cid_, notice.mid, "1001", {{"zellId", "906"}, {"readInfo", R"({"readCount":1,"unreadCount":0})"}}));
  ASSERT_TRUE(recorder_->WaitFor("user_ext", [&](const MsgEvent& e) { return e.msg.mid == notice.mid; }));
  // One change on the server must raise two events. Matching on the receiver count, 1 read + 0
  // unread = 1, skips an unread event for the same message that carries other figures.
  ASSERT_TRUE(recorder_->WaitFor(
      "unread", [&](const MsgEvent& e) { return e.msg.mid == notice.mid && e.msg.receiver_count == 1; }));
}

}  // namespace
}  // namespace im_test
}  // namespace biz
