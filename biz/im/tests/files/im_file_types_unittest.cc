// A file of every media type the engine gives (each file type it knows, in any letter case, and one it does not),
// sent by Alice through the message facade and saved by Bob, with encryption off and on, from the local gateway's
// own media route: the client asks for each under the name its media id makes, the identifier itself for .xlsx,
// .pptx and .pdf files. The address a forward and the chat page's save fetch serves the same bytes.
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "biz/biz_others/media_id_manager.h"
#include "biz/im/im_file_downloader.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_downloads.h"
#include "biz/im/im_message_util.h"
#include "biz/im/tests/files/im_file_fixture.h"
#include "tools/gateway/media_service.h"
#include "utility/rapidjson_helper.h"

namespace biz {
namespace file_test {
namespace {

using ostrel::yorb::OVXMessage;

// Every file name extension the engine gives a media type of its own, and a name it gives none.
const char* const kNames[] = {
    "photo.jpg", "photo.jpeg", "anim.gif",   "shot.png",   "scan.bmp",   "voice.amr",  "song.mp3",
    "clip.mp4",  "take.wav",   "memo.doc",   "memo.docx",  "sheet.xls",  "sheet.xlsx", "deck.ppt",
    "deck.pptx", "bundle.zip", "report.pdf", "bundle.rar", "art.psd",    "art.ai",     "notes.txt",
    "film.avi",  "film.rmvb",  "film.rm",    "film.mpg",   "film.wmv",   "film.mkv",   "film.vob",
    "pic.webp",  "talk.opus",  "talk.ogg",   "README",     "REPORT.PDF", "Sheet.Xlsx", "DECK.PPTX",
};

std::string Content(const std::string& name) {
  std::string content = "the bytes of " + name + "\n";
  for (int i = 0; i < 300; ++i)
    content += static_cast<char>((i * 7 + name.size()) & 0xff);
  return content;
}

std::string MediaIdOf(const OVXMessage& msg) {
  FileMsgAttachments files;
  if (!rapid_json::JsonStrToClass(msg.content.custom_content.binary_data, files) || files.attachments.empty())
    return std::string();
  return files.attachments[0].extension.f_mediaId;
}

class FileTypesTest : public ImFileTest {
 protected:
  void SetUp() override {
    ImFileTest::SetUp();
    // The local gateway's media route over the engine's media store, in place of the fixture's own.
    media_ = std::make_unique<gateway::MediaService>(*server_);
    media_->ServeUploads(dir_ + "/media-store");
    SetIMMessageDownloads(IMMessageDownloads());
    ASSERT_TRUE(IMService::Instance().Initialize());
    cid_ = alice_->OpenSingle(*bob_).cid;
    IMMessage::Instance().Initialize();
    ASSERT_TRUE(biz_testing::FlushFileThread());
    std::filesystem::create_directories(dir_ + "/tmp");
    AppContext::Instance().set_tmp_files_dir(base::FilePath(dir_ + "/tmp"));
  }

  void TearDown() override {
    IMMessage::Instance().UnInitialize();
    ASSERT_TRUE(biz_testing::FlushFileThread());
    SetIMMessageDownloads(IMMessageDownloads());
    ImFileTest::TearDown();
    media_.reset();
  }

  // Alice sends the file; Bob's copy of the message once it has reached him.
  OVXMessage SendToBob(const std::string& path) {
    BeAlice();
    Answer<OVXMessage> sent;
    IMMessage::Instance().SendFileMessage(cid_, path, false, nullptr, nullptr, sent.OnSuccess(),
                                          [&sent](const ErrorResult& e) { sent.OnFailure()(e); });
    EXPECT_TRUE(sent.Wait());
    EXPECT_TRUE(sent.succeeded()) << sent.error().reasonA();
    const std::string mid = sent.succeeded() ? sent.value().mid : std::string();
    OVXMessage received;
    EXPECT_TRUE(biz_testing::WaitUntil([&] {
      for (const OVXMessage& msg : davidi_testing::LocalMessages(bob_->manager, cid_)) {
        if (msg.mid == mid)
          received = msg;
      }
      return !mid.empty() && received.mid == mid;
    }));
    return received;
  }

  // Bob saves the message's file as the chat page's save does; the outcome's events.
  std::vector<std::string> SaveAsBob(const OVXMessage& msg, const std::string& path) {
    BeBob();
    Transfer transfer;
    IMFileDownloader::Instance().DownloadFile(msg, path, transfer.OnCreate(), transfer.OnProgress(),
                                              transfer.OnSuccess(), transfer.OnFailure());
    EXPECT_TRUE(transfer.Wait());
    return transfer.events();
  }

  // What the media address of `media_id` that a forward fetches serves, as Bob's client fetches it.
  std::string FetchOrigin(const std::string& media_id) {
    BeBob();
    Answer<std::string> fetched;
    MediaIdManager::Instance().DownloadMedia(media_id, "origin", fetched.OnSuccess(),
                                             [&fetched](const ErrorResult& e) { fetched.OnFailure()(e); });
    EXPECT_TRUE(fetched.Wait());
    return fetched.succeeded() ? ReadAll(fetched.value()) : "failed: " + fetched.error().reasonA();
  }

  std::unique_ptr<gateway::MediaService> media_;
  std::string cid_;
};

TEST_F(FileTypesTest, EveryMediaTypeIsSavedWholeWithEncryptionOffAndOn) {
  for (bool encrypted : {false, true}) {
    if (encrypted)
      ActivateCrypto();
    for (const char* name : kNames) {
      SCOPED_TRACE(std::string(name) + (encrypted ? ", encrypted" : ", plain"));
      const std::string content = Content(name);
      const std::string folder = dir_ + (encrypted ? "/sealed/" : "/plain/");
      std::filesystem::create_directories(folder + "sent");
      std::filesystem::create_directories(folder + "saved");
      WriteAll(folder + "sent/" + name, content);
      const OVXMessage msg = SendToBob(folder + "sent/" + name);
      const std::string media_id = Remember(MediaIdOf(msg));
      ASSERT_FALSE(media_id.empty());
      const std::string url = MediaIdManager::MediaIdToUrl(media_id, "origin");
      const std::string extension = std::filesystem::path(name).extension().string();
      std::string lower = extension;
      for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      // An encrypted file goes up as its encrypted copy, under a name of that copy's own.
      if (!encrypted && (lower == ".pdf" || lower == ".xlsx" || lower == ".pptx")) {
        EXPECT_NE(std::string::npos, url.find("/xvmedia/@")) << url << ": the identifier itself";
      }

      Started(SaveAsBob(msg, folder + "saved/" + name), "success");
      EXPECT_EQ(content, ReadAll(folder + "saved/" + name));
      const std::string stored = davidi_testing::MediaFilePath(media_id);
      EXPECT_EQ(encrypted, ReadAll(stored) != content) << "what the server keeps";
      EXPECT_EQ(ReadAll(stored), FetchOrigin(media_id)) << url;
    }
  }
}

}  // namespace
}  // namespace file_test
}  // namespace biz
