// The message facade's media operations over the real file downloader, as start-up joins them: a file
// message Bob sent is saved where Alice chose, and the pictures of a page become local, both fetched from the
// local media server; a picture that arrives while the file server stalls holds no IM call of Alice's.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "biz/contact/zzell_status_store.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_downloads.h"
#include "biz/im/im_message_util.h"
#include "biz/im/tests/files/im_file_fixture.h"
#include "testing/stalled_server.h"

namespace biz {
namespace file_test {
namespace {

using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgContent;

class MessageMediaTest : public ImFileTest {
 protected:
  void SetUp() override {
    ImFileTest::SetUp();
    // Whatever an earlier test left installed goes: only start-up may join the two.
    SetIMMessageDownloads(IMMessageDownloads());
    ASSERT_TRUE(IMService::Instance().Initialize());
    cid_ = alice_->OpenSingle(*bob_).cid;
    IMMessage::Instance().Initialize();
    ASSERT_TRUE(biz_testing::FlushFileThread());
  }

  void TearDown() override {
    IMMessage::Instance().UnInitialize();
    ASSERT_TRUE(biz_testing::FlushFileThread());
    SetIMMessageDownloads(IMMessageDownloads());
    ImFileTest::TearDown();
  }

  // Bob's message as Alice's store holds it once it has arrived.
  OVXMessage FromBob(const OVXMsgContent& content) {
    ostrel::yorb::OVXMsgSendMessage record;
    record.cid = cid_;
    record.content = content;
    ostrel::yorb::test_support::Outcome<OVXMessage> sent;
    bob_->msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
    EXPECT_TRUE(sent.Wait());
    EXPECT_EQ(1u, sent.ok.size());
    const std::string mid = sent.ok.size() ? sent.ok.last().mid : std::string();
    OVXMessage found;
    EXPECT_TRUE(biz_testing::WaitUntil([&] { return (found = AliceCopy(mid)).mid == mid; }));
    return found;
  }

  OVXMessage PictureFromBob(const std::string& media_id) {
    OVXMsgContent content;
    content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
    content.image_content.media_id = media_id;
    return FromBob(content);
  }

  OVXMessage TextFromBob(const std::string& text) {
    OVXMsgContent words;
    words.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
    words.text_content.text = text;
    return FromBob(words);
  }

  OVXMessage FileFromBob(const std::string& media_id) {
    OVXMsgContent content;
    content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
    content.custom_content.type = kMsgContentTypeFile;
    content.custom_content.binary_data =
        R"({"attachments":[{"extension":{"f_name":"report.txt","f_mediaId":")" + media_id + R"("}}]})";
    return FromBob(content);
  }

  // Alice saves Bob's message `mid` through the facade; the answers it gave.
  std::vector<std::string> SaveThroughFacade(const std::string& mid, const std::string& name, const std::string& folder,
                                             bool* progressed = nullptr) {
    Transfer transfer;
    IMMessage::Instance().DownloadFileMessage(cid_, mid, name, folder, transfer.OnCreate(), transfer.OnProgress(),
                                              transfer.OnSuccess(), transfer.OnFailure());
    EXPECT_TRUE(transfer.Wait());
    if (progressed)
      *progressed = transfer.progressed();
    return transfer.events();
  }

  // Alice's file server from now on: `stalled`.
  bool FetchFrom(const testing_net::StalledServer& stalled) {
    if (stalled.port() == 0)
      return false;
    WriteAll(dir_ + "/stalled.ini", "[com]\nenv=0\n[svr0]\norvo=" + server_->host() + "\norvoprot=443\ngateway=" +
                                        server_->host() + "\ngatewayak=" + kApiKey + "\ngatewaysk=" + kSecret +
                                        "\nfilesvr=127.0.0.1:" + std::to_string(stalled.port()) + "\nfileport=443\n");
    return AppContext::Instance().server_information().InitByConfigFile(dir_ + "/stalled.ini", DISTRIBUTION);
  }

  // Empty mid when Alice has no such message.
  OVXMessage AliceCopy(const std::string& mid) {
    for (const OVXMessage& msg : davidi_testing::LocalMessages(alice_->manager, cid_)) {
      if (msg.mid == mid)
        return msg;
    }
    return OVXMessage();
  }

  std::string cid_;
};

TEST_F(MessageMediaTest, SavedFileComesFromTheMediaServerAndIsRecordedInTheMessage) {
  const std::string id = PlainUpload("report.txt", "the quarterly report");
  const OVXMessage file = FileFromBob(id);
  const std::string folder = dir_ + "/saved";
  std::filesystem::create_directories(folder);

  bool progressed = false;
  Started(SaveThroughFacade(file.mid, "report.txt", folder, &progressed), "success");
  EXPECT_TRUE(progressed);
  EXPECT_EQ("the quarterly report", ReadAll(folder + "/report.txt"));
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return AliceCopy(file.mid).local_extension.count(kLocalExtFilePath); }));
  EXPECT_EQ(folder + "/report.txt", AliceCopy(file.mid).local_extension.at(kLocalExtFilePath));
  // The file came over HTTPS from the media server, named after its media id.
  bool fetched = false;
  for (const gateway::ReceivedRequest& request : server_->requests())
    fetched = fetched || request.path.rfind(kMediaPrefix + id.substr(1), 0) == 0;
  EXPECT_TRUE(fetched);
}

// The name a save is given may come from a peer: only its last component is joined to the folder, and a
// name that is no file name is refused before anything is fetched.
TEST_F(MessageMediaTest, ASavedFileStaysInTheChosenFolder) {
  const std::string id = PlainUpload("report.txt", "the quarterly report");
  const OVXMessage file = FileFromBob(id);
  const std::string folder = dir_ + "/saved/inner";
  std::filesystem::create_directories(folder);
  struct Case {
    const char* name;
    const char* saved_as;  // null: refused
  } cases[] = {
      {"report.txt", "report.txt"},
      {"../escape.txt", "escape.txt"},
      {"a/../../../up.txt", "up.txt"},
      {"..", nullptr},
      {".", nullptr},
      {"", nullptr},
      {"sub/..", nullptr},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> events = SaveThroughFacade(file.mid, c.name, folder);
    if (!c.saved_as) {
      ASSERT_EQ(2u, events.size()) << c.name;
      EXPECT_EQ("create:0", events[0]) << c.name;
      EXPECT_EQ("failure:0:-1:download file: file name invalid", events[1]) << c.name;
      continue;
    }
    Started(events, "success");
    EXPECT_EQ("the quarterly report", ReadAll(folder + "/" + c.saved_as)) << c.name;
  }
  // Nothing went above the folder.
  std::vector<std::string> above;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ + "/saved")) {
    if (entry.is_regular_file() && entry.path().parent_path() != folder)
      above.push_back(entry.path().string());
  }
  EXPECT_TRUE(above.empty()) << testing::PrintToString(above);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/up.txt"));
}

TEST_F(MessageMediaTest, FileTheServerDoesNotHaveFailsTheTaskItCreated) {
  MediaId missing;
  missing.media_id_type = NORMAL_TXT;
  missing.sequence = 987655;
  const OVXMessage file = FileFromBob(MediaIdManager::TransferToMediaId(missing));

  const std::vector<std::string> events = SaveThroughFacade(file.mid, "gone.txt", dir_);
  const long task = Started(events, "failure");
  EXPECT_EQ("failure:" + std::to_string(task) + ":-3:download file failed", events.back());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/gone.txt"));
  ASSERT_TRUE(biz_testing::FlushFileThread());
  EXPECT_EQ(0u, AliceCopy(file.mid).local_extension.count(kLocalExtFilePath));
}

TEST_F(MessageMediaTest, PagePicturesBecomeLocalInTheUsersDirectory) {
  const std::string id = PlainUpload("photo.png", "photo bytes");
  const OVXMessage image = PictureFromBob(id);
  const OVXMessage text = TextFromBob("and a caption");

  IMMessage::Instance().DownloadMsgImages({text, image});
  ASSERT_TRUE(biz_testing::WaitUntil([&] {
    return MediaIdManager::Instance().HasMediaFile(id, "origin") &&
           !MediaIdManager::Instance().GetMediaFile(id, "origin").empty();
  }));
  const std::string local = MediaIdManager::Instance().GetMediaFile(id, "origin");
  EXPECT_EQ(alice_dir_, std::filesystem::path(local).parent_path().string());
  EXPECT_EQ("photo bytes", ReadAll(local));
}

// A picture reaches Alice while the file server takes the connection and says nothing: her engine's hook leaves
// its fetch to the downloads, so that her other IM calls, queries of the stalled picture's page, a send and a
// received message included, answer while it hangs; once the server answers, the picture comes whole and is announced
// as refreshed.
TEST_F(MessageMediaTest, AStalledFileServerHoldsNoIMCallOfTheUser) {
  const std::string id = PlainUpload("stalled.png", "picture bytes");
  testing_net::StalledServer stalled;
  ASSERT_TRUE(FetchFrom(stalled));
  Answer<OVXMessage> refreshed;
  IMMessage::Instance().AddMsgCallback(0x57a1, nullptr, refreshed.OnSuccess(), nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);

  const OVXMessage picture = PictureFromBob(id);
  const OVXMessage text = TextFromBob("asked meanwhile");
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return stalled.Taken() >= 1; }, std::chrono::seconds(60)));

  Answer<OVXMessage> found;
  IMMessage::Instance().GetMessageById(cid_, text.mid, found.OnSuccess(), found.OnFailure());
  ASSERT_TRUE(found.Wait(std::chrono::seconds(60)));
  EXPECT_EQ("asked meanwhile", found.value().content.text_content.text);
  // The listing hands its page's pictures to the downloads: neither the next listing, a send nor a received
  // message waits for them.
  for (int listing = 0; listing < 2; ++listing) {
    Answer<std::vector<OVXMessage>> page;
    IMMessage::Instance().ListMessage(cid_, -1, 20, false, true, page.OnSuccess(), page.OnFailure());
    ASSERT_TRUE(page.Wait(std::chrono::seconds(60))) << listing;
    std::vector<std::string> listed;
    for (const OVXMessage& msg : page.value())
      listed.push_back(msg.mid + ":" + msg.content.image_content.local_path);
    EXPECT_EQ(listed, (std::vector<std::string>{picture.mid + ":", text.mid + ":"})) << listing;
  }
  struct Added {
    std::mutex lock;
    std::vector<std::string> texts;
  };
  auto added = std::make_shared<Added>();
  IMMessage::Instance().AddMsgCallback(
      0x57a2,
      [added](const OVXMessage& msg) {
        std::lock_guard<std::mutex> hold(added->lock);
        added->texts.push_back(msg.content.text_content.text);
      },
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  Answer<OVXMessage> sent;
  IMMessage::Instance().SendTextMessage(cid_, "sent meanwhile", {}, {}, sent.OnSuccess(), sent.OnFailure());
  ASSERT_TRUE(sent.Wait(std::chrono::seconds(60)));
  EXPECT_TRUE(sent.succeeded());
  TextFromBob("received meanwhile");
  EXPECT_TRUE(biz_testing::WaitUntil(
      [&] {
        std::lock_guard<std::mutex> hold(added->lock);
        return std::count(added->texts.begin(), added->texts.end(), "received meanwhile") == 1;
      },
      std::chrono::seconds(60)));
  IMMessage::Instance().RemoveMsgCallback(0x57a2);
  // All answered while the fetches still hang.
  EXPECT_EQ(stalled.Taken(), stalled.Hanging());
  EXPECT_EQ(0, refreshed.answers());

  stalled.PassOnTo(server_->port());
  ASSERT_TRUE(refreshed.Wait(std::chrono::seconds(60)));
  IMMessage::Instance().RemoveMsgCallback(0x57a1);
  EXPECT_EQ(picture.mid, refreshed.value().mid);
  EXPECT_EQ("picture bytes", ReadAll(refreshed.value().content.image_content.local_path));
  // Now at hand, the picture is in the engine's answers themselves.
  Answer<OVXMessage> again;
  IMMessage::Instance().GetMessageById(cid_, picture.mid, again.OnSuccess(), again.OnFailure());
  ASSERT_TRUE(again.Wait(std::chrono::seconds(60)));
  EXPECT_EQ(refreshed.value().content.image_content.local_path, again.value().content.image_content.local_path);
}

// A picture Bob recalls while Alice's engine still fetches it is not announced as refreshed once it has come, and
// what was fetched for it is not kept.
TEST_F(MessageMediaTest, APictureRecalledWhileItsMediaComesIsNeitherAnnouncedNorKept) {
  const std::string id = PlainUpload("recalled.png", "taken back");
  testing_net::StalledServer stalled;
  ASSERT_TRUE(FetchFrom(stalled));
  Answer<OVXMessage> refreshed;
  Answer<OVXMessage> recalled;
  IMMessage::Instance().AddMsgCallback(0x57a3, nullptr, refreshed.OnSuccess(), nullptr, nullptr, nullptr, nullptr,
                                       recalled.OnSuccess(), nullptr);
  const OVXMessage picture = PictureFromBob(id);
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return stalled.Taken() >= 1; }, std::chrono::seconds(60)));

  ostrel::yorb::test_support::Outcome<ostrel::yorb::test_support::Nothing> taken_back;
  bob_->msg->RecallMessage(cid_, picture.mid, taken_back.OnDone(), taken_back.OnFail());
  ASSERT_TRUE(taken_back.Wait());
  ASSERT_TRUE(recalled.Wait(std::chrono::seconds(60)));
  EXPECT_EQ(picture.mid, recalled.value().mid);

  stalled.PassOnTo(server_->port());
  // The fetch ends with the picture in Alice's media files; then it goes.
  std::string fetched;
  ASSERT_TRUE(biz_testing::WaitUntil(
      [&] {
        if (fetched.empty() && MediaIdManager::Instance().HasMediaFile(id, "origin"))
          fetched = MediaIdManager::Instance().GetMediaFile(id, "origin");
        return !fetched.empty() && !std::filesystem::exists(fetched);
      },
      std::chrono::seconds(60)))
      << "kept: " << fetched;
  ASSERT_TRUE(biz_testing::FlushFileThread());
  IMMessage::Instance().RemoveMsgCallback(0x57a3);
  EXPECT_EQ(0, refreshed.answers());
}

// Start-up also lets the urgent-notice store reach the chat views: a sent notice's new figures arrive at the
// unread-count callbacks on its message.
TEST_F(MessageMediaTest, NoticeFiguresReachTheUnreadCountCallbacksOfItsMessage) {
  OVXMsgContent words;
  words.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  words.text_content.text = "please read this";
  const OVXMessage notice = FromBob(words);
  Answer<OVXMessage> counted;
  IMMessage::Instance().AddMsgCallback(0x2e11, nullptr, nullptr, nullptr, nullptr, counted.OnSuccess(), nullptr,
                                       nullptr, nullptr);
  auto drs = std::make_shared<ZellReadStatus>();
  drs->cid = cid_;
  drs->mid = notice.mid;
  drs->unreadCount = 2;
  drs->readCount = 3;
  ZZellStatusStore::Instance().NotifyMyZellReadStatusChange(drs);
  ASSERT_TRUE(counted.Wait());
  IMMessage::Instance().RemoveMsgCallback(0x2e11);
  EXPECT_EQ(notice.mid, counted.value().mid);
  EXPECT_EQ(2, counted.value().unread_count);
  EXPECT_EQ(5, counted.value().receiver_count);
}

}  // namespace
}  // namespace file_test
}  // namespace biz
