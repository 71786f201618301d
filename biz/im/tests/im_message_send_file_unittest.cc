// File and image sends through the message facade between two users of the engine stand-in: the placeholder
// and its removal at each end, the throttled upload progress, the file encrypted for the conversation up to
// the size limit, resending a failed file, and images copied into the user's folder (their encryption is the
// hook's, tested with it).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_util.h"
#include "biz/im/tests/im_message_fixture.h"
#include "biz/testing/log_file.h"
#include "utility/rapidjson_helper.h"
#include "utility/string_helper.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXStringMap;

std::string ReadAll(const std::string& path) {
  std::string data;
  base::ReadFileToString(base::FilePath(path), &data);
  return data;
}

void WriteAll(const std::string& path, const std::string& data) {
  EXPECT_TRUE(base::WriteFile(base::FilePath(path), data));
}

std::string Pattern(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i)
    out[i] = static_cast<char>((i * 13 + i / 257) & 0xff);
  return out;
}

FileMsgAttachmentExtension FileOf(const OVXMessage& msg) {
  FileMsgAttachments files;
  EXPECT_TRUE(rapid_json::JsonStrToClass(msg.content.custom_content.binary_data, files));
  EXPECT_EQ(1u, files.attachments.size());
  return files.attachments.empty() ? FileMsgAttachmentExtension() : files.attachments[0].extension;
}

// Everything one file send reported, in order.
struct FileSendLog {
  std::mutex lock;
  std::vector<std::string> order;
  OVXMessage prepared;
  // With a folder to watch: what it held when the placeholder came.
  std::string watched;
  std::vector<std::string> at_prepare;
  std::vector<std::pair<int, int>> progress;
  std::vector<std::string> progress_localids;
  OVXMessage sent;
  Answer<OVXMessage> answer;

  void Send(const std::string& cid, const std::string& path) {
    IMMessage::Instance().SendFileMessage(
        cid, path, false,
        [this](const OVXMessage& msg) {
          std::lock_guard<std::mutex> hold(lock);
          order.push_back("prepare");
          prepared = msg;
          if (!watched.empty()) {
            for (const auto& entry : std::filesystem::directory_iterator(watched))
              at_prepare.push_back(entry.path().string());
          }
        },
        [this](const OVXMessage& msg, int total, int current) {
          std::lock_guard<std::mutex> hold(lock);
          order.push_back("progress");
          progress.emplace_back(total, current);
          progress_localids.push_back(msg.localid);
        },
        [this](const OVXMessage& msg) {
          {
            std::lock_guard<std::mutex> hold(lock);
            order.push_back("success");
          }
          answer.OnSuccess()(msg);
        },
        [this](const ErrorResult& error) {
          {
            std::lock_guard<std::mutex> hold(lock);
            order.push_back("failure");
          }
          answer.OnFailure()(error);
        });
  }
};

class MessageSendFileTest : public MessageFacadeTest {
 protected:
  void SetUp() override {
    MessageFacadeTest::SetUp();
    std::filesystem::create_directories(dir_ + "/tmp");
    std::filesystem::create_directories(dir_ + "/store");
    std::filesystem::create_directories(dir_ + "/userdata");
    AppContext::Instance().set_tmp_files_dir(base::FilePath(dir_ + "/tmp"));
    AppContext::Instance().set_app_current_user_data_path(base::FilePath(dir_ + "/userdata"));
    davidi_testing::SetMediaStoreDir(dir_ + "/store");
  }

  void TearDown() override {
    IMMessage::SetFileProgressClockForTesting(nullptr);
    MessageFacadeTest::TearDown();
  }

  bool AliceHolds(const std::string& localid) {
    for (const OVXMessage& msg : davidi_testing::LocalMessages(alice_->manager, cid_)) {
      if (msg.localid == localid)
        return true;
    }
    return false;
  }

  bool PlaceholderGone(const std::string& localid) {
    return biz_testing::WaitUntil([&] { return !AliceHolds(localid); });
  }

  // A failed file message as a broken connection leaves it: stored, with its local path.
  OVXMessage StoredFailed(const std::string& file_path, const std::string& cid = std::string()) {
    ostrel::yorb::OVXMsgSendMessage record;
    record.cid = cid.empty() ? cid_ : cid;
    record.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
    record.content.custom_content.type = kMsgContentTypeFile;
    record.content.custom_content.binary_data = "{}";
    record.local_extension = {{"file_path", file_path}, {"send_status", "0"}};
    Outcome<OVXMessage> stored;
    alice_->msg->SendMessageTolocal(record, stored.OnOk(), stored.OnFail());
    EXPECT_TRUE(stored.Wait());
    return stored.ok.size() ? stored.ok.last() : OVXMessage();
  }

  // Opens what the receiver fetched with the key the message carries.
  std::string OpenAtReceiver(const OVXMessage& msg) {
    const std::string stored = davidi_testing::MediaFilePath(FileOf(msg).f_mediaId);
    std::string cwk;
    EXPECT_TRUE(base::Base64Decode(msg.extension.at("open_crypto_cwk"), &cwk));
    cs_buffer_* key = crypto_buffer_alloc(cwk.size());
    memcpy(key->p_buf, cwk.data(), cwk.size());
    const std::string out = dir_ + "/opened";
    EXPECT_EQ(0, decrypt_file(cid_.c_str(), stored.c_str(), out.c_str(), key));
    crypto_buffer_free(key);
    return ReadAll(out);
  }
};

TEST_F(MessageSendFileTest, AFileLeavesEncryptedBehindAPlaceholderWithThrottledProgress) {
  StartCrypto();
  AttachAliceMessages();
  // The engine reports every 64 KiB; the clock says when.
  const std::vector<int64_t> times = {10000, 10500, 11000, 11999, 12100};
  auto calls = std::make_shared<std::atomic<size_t>>(0);
  IMMessage::SetFileProgressClockForTesting([times, calls] {
    const size_t i = (*calls)++;
    return times[std::min(i, times.size() - 1)];
  });
  const std::string content = Pattern(5 * 64 * 1024 - 100);
  WriteAll(dir_ + "/report.pdf", content);

  FileSendLog log;
  log.watched = dir_ + "/tmp";
  log.Send(cid_, dir_ + "/report.pdf");
  ASSERT_TRUE(log.answer.Wait());
  ASSERT_TRUE(log.answer.succeeded()) << log.answer.error().reasonA();
  EXPECT_EQ((std::vector<std::string>{"prepare", "progress", "progress", "success"}), log.order);
  // The file is encrypted first; its placeholder comes once the encrypted copy is there.
  ASSERT_EQ(1u, log.at_prepare.size());
  EXPECT_TRUE(utility::EndsWith(log.at_prepare[0], "_report.pdf.enc", true)) << log.at_prepare[0];

  // The placeholder: shown at once, with what the screen needs and nothing sent.
  const OVXMessage& placeholder = log.prepared;
  EXPECT_EQ((OVXStringMap{{"file_path", dir_ + "/report.pdf"}, {"send_status", "0"}}), placeholder.local_extension);
  EXPECT_EQ((OVXStringMap{{"encryt_status", "0"}, {"upload_status", "1"}}), placeholder.extension);
  EXPECT_EQ(kMsgContentTypeFile, placeholder.content.custom_content.type);
  EXPECT_EQ("report.pdf", FileOf(placeholder).f_name);
  EXPECT_EQ(std::to_string(content.size()), FileOf(placeholder).f_size);
  EXPECT_EQ("", FileOf(placeholder).f_encrypt);
  EXPECT_EQ("", FileOf(placeholder).f_mediaId);
  // Progress for the reports at 1000 and 2100 ms after the first only, with the placeholder.
  ASSERT_EQ(2u, log.progress.size());
  EXPECT_EQ(log.progress[0].first, log.progress[1].first);
  EXPECT_LT(log.progress[0].second, log.progress[1].second);
  EXPECT_EQ(placeholder.localid, log.progress_localids[0]);

  // The upload: the encrypted copy in the temporary folder, a one-byte type.
  const std::vector<davidi_testing::UploadRequest> uploads = davidi_testing::UploadRequests();
  ASSERT_FALSE(uploads.empty());
  // A name of its own, so that sends of same-named files at once never share it; gone once uploaded.
  const std::string uploaded = uploads.back().param.path;
  EXPECT_EQ(0u, uploaded.find(dir_ + "/tmp/"));
  EXPECT_TRUE(utility::EndsWith(uploaded, "_report.pdf.enc", true)) << uploaded;
  EXPECT_FALSE(std::filesystem::exists(uploaded));
  EXPECT_EQ(std::string(1, '\xff'), uploads.back().param.mime_type);

  const OVXMessage sent = log.answer.value();
  EXPECT_NE(placeholder.localid, sent.localid);
  EXPECT_EQ((OVXStringMap{{"encryt_status", "0"}, {"file_path", dir_ + "/report.pdf"}, {"upload_status", "1"}}),
            sent.local_extension);
  EXPECT_TRUE(PlaceholderGone(placeholder.localid));

  // Bob gets the file message; what was stored is no plain copy, and his key opens it.
  const OVXMessage got = AtBob(sent.mid);
  EXPECT_EQ("true", FileOf(got).f_encrypt);
  EXPECT_EQ("1", got.extension.at("source_from_type"));
  EXPECT_EQ(cid_, got.extension.at("resource"));
  EXPECT_EQ("1", got.extension.at("open_crypto"));
  EXPECT_EQ("20", got.extension.at("open_crypto_version"));
  EXPECT_NE(content, ReadAll(davidi_testing::MediaFilePath(FileOf(got).f_mediaId)));
  EXPECT_EQ(content, OpenAtReceiver(got));
}

TEST_F(MessageSendFileTest, AFailedUploadOrSendRemovesThePlaceholderOfAFileTheUserKeeps) {
  StartCrypto();
  AttachAliceMessages();
  WriteAll(dir_ + "/notes.txt", "meeting notes");
  for (const char* method : {"OVXMediaService::UploadFile", "OVXMsgService::SendMessage"}) {
    davidi_testing::FailNextCall(method, ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_SERVER, 507, "full"),
                                 "1001");
    FileSendLog log;
    log.Send(cid_, dir_ + "/notes.txt");
    ASSERT_TRUE(log.answer.Wait()) << method;
    Settle();
    EXPECT_EQ((std::vector<std::string>{"prepare", "failure"}), log.order) << method;
    EXPECT_EQ(507, log.answer.error().code()) << method;
    EXPECT_TRUE(PlaceholderGone(log.prepared.localid)) << method;
    EXPECT_EQ("meeting notes", ReadAll(dir_ + "/notes.txt")) << method;
  }
  EXPECT_TRUE(davidi_testing::ServerMessages(cid_).empty());
}

// A failed send of a long text leaves one failed message that names its file and sends it again: the engine's
// own copy where it stored one, else the placeholder. The file, all that is left of the text, stays with it.
TEST_F(MessageSendFileTest, AFailedLongTextLeavesOneFailedMessageNamingItsFile) {
  StartCrypto();
  AttachAliceMessages();
  const ostrel::yorb::OVXError full = ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_SERVER, 507, "full");
  auto failed_naming = [&](const std::string& path) {
    std::vector<OVXMessage> failed;
    for (const OVXMessage& msg : davidi_testing::LocalMessages(alice_->manager, cid_)) {
      if (msg.local_extension.count(kLocalExtFilePath) && msg.local_extension.at(kLocalExtFilePath) == path &&
          getSendStatus(msg) == static_cast<int>(MessageStatus::MESSAGE_STATUS_SENDFAIL))
        failed.push_back(msg);
    }
    return failed;
  };
  struct Case {
    const char* label;
    std::function<void()> fail;
    std::function<void()> then;
    bool placeholder_stays;
  };
  // The engine stores the message, then fails it: its connection is gone.
  auto kick = [] {
    ASSERT_TRUE(biz_testing::WaitUntil([] { return davidi_testing::HeldCallCount("OVXMsgService::SendMessage") > 0; }));
    davidi_testing::KickOut("1001", "signed in elsewhere");
    ASSERT_TRUE(biz_testing::WaitUntil(
        [] { return IMService::Instance().GetOVXAuthService()->GetConnectionStatus() != ostrel::yorb::CS_AUTHED; }));
    davidi_testing::ReleaseHeldCalls("OVXMsgService::SendMessage");
  };
  const Case cases[] = {
      {"upload fails", [&] { davidi_testing::FailNextCall("OVXMediaService::UploadFile", full, "1001"); }, nullptr,
       true},
      {"send fails before the engine stored it",
       [&] { davidi_testing::FailNextCall("OVXMsgService::SendMessage", full, "1001"); }, nullptr, true},
      // Last: Alice stays signed out.
      {"send fails once the engine stored it",
       [] { davidi_testing::HoldNextCall("OVXMsgService::SendMessage", "1001"); }, kick, false},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = LongTextFilePath("{0A1B2C3D-0000-4000-8000-00000000002" + std::to_string(++number) + "}");
    WriteAll(path, "a long text");
    c.fail();
    FileSendLog log;
    log.Send(cid_, path);
    if (c.then)
      c.then();
    ASSERT_TRUE(log.answer.Wait());
    EXPECT_TRUE(log.answer.failed());
    ASSERT_TRUE(biz_testing::WaitUntil([&] { return failed_naming(path).size() == 1; }));
    Settle();
    const std::vector<OVXMessage> failed = failed_naming(path);
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ(c.placeholder_stays, failed[0].localid == log.prepared.localid);
    EXPECT_EQ(c.placeholder_stays, AliceHolds(log.prepared.localid));
    EXPECT_EQ("a long text", ReadAll(path));
    if (!c.placeholder_stays)
      continue;
    // Sent again from the failed message, the file goes; the new message names it.
    Answer<OVXMessage> resent;
    IMMessage::Instance().ResendMessage(cid_, failed[0].localid, resent.OnSuccess(), resent.OnFailure());
    ASSERT_TRUE(resent.Wait());
    ASSERT_TRUE(resent.succeeded()) << resent.error().reasonA();
    EXPECT_TRUE(PlaceholderGone(failed[0].localid));
    EXPECT_EQ(path, resent.value().local_extension.at(kLocalExtFilePath));
    EXPECT_EQ("a long text", ReadAll(path));
  }
  EXPECT_EQ(2u, davidi_testing::ServerMessages(cid_).size());

  // A file that cannot be encrypted never shows a placeholder.
  FileSendLog missing;
  missing.Send(cid_, dir_ + "/no-such-file");
  ASSERT_TRUE(missing.answer.Wait());
  Settle();
  EXPECT_EQ((std::vector<std::string>{"failure"}), missing.order);
  EXPECT_EQ(-3, missing.answer.error().code());
  EXPECT_EQ("error send msg", missing.answer.error().reasonA());
}

// At the size limit a file is still encrypted; above it, while encryption is in force, it is refused rather
// than sent in the clear.
TEST_F(MessageSendFileTest, FilesAboveTheLimitAreRefusedWhileEncryptionIsInForce) {
  StartCrypto();
  AttachAliceMessages();
  const std::string path = dir_ + "/big.iso";
  WriteAll(path, "");
  std::filesystem::resize_file(path, kEncryptMaxSize);
  FileSendLog at_limit;
  at_limit.Send(cid_, path);
  ASSERT_TRUE(at_limit.answer.Wait(std::chrono::seconds(120)));
  ASSERT_TRUE(at_limit.answer.succeeded()) << at_limit.answer.error().reasonA();
  EXPECT_EQ("true", FileOf(at_limit.answer.value()).f_encrypt);
  EXPECT_EQ(std::to_string(kEncryptMaxSize), FileOf(at_limit.answer.value()).f_size);
  std::filesystem::remove(dir_ + "/tmp/big.iso.enc");
  std::filesystem::remove(davidi_testing::MediaFilePath(FileOf(at_limit.answer.value()).f_mediaId));

  std::filesystem::resize_file(path, kEncryptMaxSize + 1);
  FileSendLog above;
  above.Send(cid_, path);
  ASSERT_TRUE(above.answer.Wait());
  Settle();
  EXPECT_EQ((std::vector<std::string>{"failure"}), above.order);
  EXPECT_EQ(-3, above.answer.error().code());
  EXPECT_EQ("file too large to encrypt", above.answer.error().reasonA());
  EXPECT_EQ(1u, davidi_testing::ServerMessages(cid_).size());
}

// Whatever way an encrypted file send ends, its encrypted copy does not stay behind.
TEST_F(MessageSendFileTest, NoEncryptedCopyOutlivesItsSend) {
  StartCrypto();
  AttachAliceMessages();
  WriteAll(dir_ + "/notes.txt", "meeting notes");
  const ostrel::yorb::OVXError full = ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_SERVER, 507, "full");
  struct Case {
    const char* label;
    const char* fail_call;
    bool refuse_keys;
    bool ok;
  } cases[] = {
      {"sent", nullptr, false, true},
      {"upload fails", "OVXMediaService::UploadFile", false, false},
      {"send fails", "OVXMsgService::SendMessage", false, false},
      {"placeholder not stored", "OVXMsgService::SendMessageTolocal", false, false},
      {"encryption refused", nullptr, true, false},
  };
  for (const Case& c : cases) {
    if (c.fail_call)
      davidi_testing::FailNextCall(c.fail_call, full, "1001");
    sorrin::testing::SetNegotiationRefused(c.refuse_keys);
    FileSendLog log;
    log.Send(cid_, dir_ + "/notes.txt");
    ASSERT_TRUE(log.answer.Wait()) << c.label;
    Settle();
    EXPECT_EQ(c.ok, log.answer.succeeded()) << c.label;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/tmp"))
      left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << c.label << ": " << testing::PrintToString(left);
  }
}

// Without encryption a file goes as it is, like texts and images, whatever its size.
TEST_F(MessageSendFileTest, WithoutEncryptionAFileGoesAsItIs) {
  AttachAliceMessages();
  WriteAll(dir_ + "/small.txt", "a short note");
  biz_testing::ScopedLogFile log;
  ASSERT_TRUE(log.opened());
  FileSendLog small;
  small.Send(cid_, dir_ + "/small.txt");
  ASSERT_TRUE(small.answer.Wait());
  ASSERT_TRUE(small.answer.succeeded()) << small.answer.error().reasonA();
  // The engine's word that the file message went out stands at error level before the caller hears it.
  EXPECT_EQ("ERROR", biz_testing::LevelOfLineWith(log.Read(), "] send file msg success")) << log.Read();
  const OVXMessage got = AtBob(small.answer.value().mid);
  EXPECT_EQ("false", FileOf(got).f_encrypt);
  EXPECT_EQ((OVXStringMap{{"source_from_type", "1"}}), got.extension);
  EXPECT_EQ(dir_ + "/small.txt", davidi_testing::UploadRequests().back().param.path);
  EXPECT_EQ("a short note", ReadAll(davidi_testing::MediaFilePath(FileOf(got).f_mediaId)));
}

// A deployment without encryption sends a large file as it is.
TEST_F(MessageSendFileTest, WithoutEncryptionALargeFileGoesAsItIs) {
  AttachAliceMessages();
  const std::string path = dir_ + "/big.iso";
  WriteAll(path, "");
  std::filesystem::resize_file(path, kEncryptMaxSize + 1);
  FileSendLog above;
  above.Send(cid_, path);
  ASSERT_TRUE(above.answer.Wait(std::chrono::seconds(120)));
  ASSERT_TRUE(above.answer.succeeded()) << above.answer.error().reasonA();
  const OVXMessage got = AtBob(above.answer.value().mid);
  EXPECT_EQ("false", FileOf(got).f_encrypt);
  EXPECT_EQ(std::to_string(kEncryptMaxSize + 1), FileOf(got).f_size);
  EXPECT_EQ((OVXStringMap{{"source_from_type", "1"}}), got.extension);
  EXPECT_EQ(path, davidi_testing::UploadRequests().back().param.path);
  std::filesystem::remove(davidi_testing::MediaFilePath(FileOf(got).f_mediaId));
}

TEST_F(MessageSendFileTest, AFailedFileIsResentAsANewFileMessage) {
  StartCrypto();
  AttachAliceMessages();
  const std::string path = dir_ + "/plan.txt";
  WriteAll(path, "the plan");

  const OVXMessage failed = StoredFailed(path);
  ASSERT_FALSE(failed.localid.empty());
  Answer<OVXMessage> resent;
  IMMessage::Instance().ResendMessage(cid_, failed.localid, resent.OnSuccess(), resent.OnFailure());
  ASSERT_TRUE(resent.Wait());
  ASSERT_TRUE(resent.succeeded()) << resent.error().reasonA();
  EXPECT_NE(failed.localid, resent.value().localid);
  EXPECT_EQ("plan.txt", FileOf(AtBob(resent.value().mid)).f_name);
  EXPECT_TRUE(PlaceholderGone(failed.localid));

  // The file is gone: the new send cannot start, and the failed message stays to be retried.
  const OVXMessage orphan = StoredFailed(dir_ + "/deleted-meanwhile.txt");
  Answer<OVXMessage> refused;
  IMMessage::Instance().ResendMessage(cid_, orphan.localid, refused.OnSuccess(), refused.OnFailure());
  ASSERT_TRUE(refused.Wait());
  Settle();
  EXPECT_TRUE(refused.failed());
  EXPECT_TRUE(AliceHolds(orphan.localid));
}

// The file the client writes for an over-long text is its message's own: the sender opens it from there. It goes
// with the last message that names it, and with no other.
TEST_F(MessageSendFileTest, ALongTextsFileGoesWithTheLastMessageThatNamesIt) {
  AttachAliceMessages();
  auto there = [](const std::string& path) { return std::filesystem::exists(path); };
  auto gone = [&](const std::string& path) { return biz_testing::WaitUntil([&] { return !there(path); }); };
  auto named_by = [&](const std::string& localid) {
    for (const OVXMessage& msg : davidi_testing::LocalMessages(alice_->manager, cid_)) {
      if (msg.localid == localid)
        return msg.local_extension.count(kLocalExtFilePath) ? msg.local_extension.at(kLocalExtFilePath) : "";
    }
    return std::string("no such message");
  };
  auto send = [&](const std::string& path, const char* failing) {
    if (failing)
      davidi_testing::FailNextCall(
          failing, ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_SERVER, 507, "full"), "1001");
    FileSendLog log;
    log.Send(cid_, path);
    EXPECT_TRUE(log.answer.Wait());
    EXPECT_EQ(failing == nullptr, log.answer.succeeded());
    if (!failing) {
      EXPECT_TRUE(PlaceholderGone(log.prepared.localid));
    }
    return failing ? log.prepared : log.answer.value();
  };
  auto erase = [&](const OVXMessage& msg) {
    Answer<Done> deleted;
    IMMessage::Instance().DeleteMessage(cid_, msg.mid, OnDone(deleted), deleted.OnFailure());
    ASSERT_TRUE(deleted.Wait());
    ASSERT_TRUE(deleted.succeeded()) << deleted.error().reasonA();
  };

  // Sent, it stays named by the sent message; deleted, it goes.
  const std::string sent_text = LongTextFilePath("{0A1B2C3D-0000-4000-8000-000000000001}");
  WriteAll(sent_text, "a long text");
  const OVXMessage sent = send(sent_text, nullptr);
  Settle();
  EXPECT_EQ(sent_text, named_by(sent.localid));
  EXPECT_EQ("a long text", ReadAll(sent_text));
  erase(sent);
  EXPECT_TRUE(gone(sent_text));
  // Its name is the GUID in its braces; a file named by the GUID without them is a long text's too.
  EXPECT_EQ("{0A1B2C3D-0000-4000-8000-000000000001}.txt", base::FilePath::FromUTF8Unsafe(sent_text).BaseName().value());
  const std::string bare = base::FilePath::FromUTF8Unsafe(sent_text)
                               .DirName()
                               .Append("0A1B2C3D-0000-4000-8000-000000000004.txt")
                               .AsUTF8Unsafe();
  WriteAll(bare, "another long text");
  const OVXMessage other = send(bare, nullptr);
  Settle();
  EXPECT_EQ(bare, named_by(other.localid));
  erase(other);
  EXPECT_TRUE(gone(bare));

  // Failed, the failed message names it; resent, the new message takes it over, and the failed copy goes alone.
  const std::string failed_text = LongTextFilePath("{0A1B2C3D-0000-4000-8000-000000000002}");
  WriteAll(failed_text, "another long text");
  const OVXMessage failed = StoredFailed(failed_text);
  ASSERT_EQ(failed_text, named_by(failed.localid));
  Answer<OVXMessage> resent;
  IMMessage::Instance().ResendMessage(cid_, failed.localid, resent.OnSuccess(), resent.OnFailure());
  ASSERT_TRUE(resent.Wait());
  ASSERT_TRUE(resent.succeeded()) << resent.error().reasonA();
  EXPECT_TRUE(PlaceholderGone(failed.localid));
  Settle();
  EXPECT_EQ(failed_text, named_by(resent.value().localid));
  EXPECT_EQ("another long text", ReadAll(failed_text));
  erase(resent.value());
  EXPECT_TRUE(gone(failed_text));

  // An upload that failed leaves its placeholder as the failed message naming it; deleted, it goes.
  const std::string unsent_text = LongTextFilePath("{0A1B2C3D-0000-4000-8000-000000000003}");
  WriteAll(unsent_text, "a long text never sent");
  const OVXMessage unsent = send(unsent_text, "OVXMediaService::UploadFile");
  Settle();
  EXPECT_EQ(unsent_text, named_by(unsent.localid));
  EXPECT_EQ("a long text never sent", ReadAll(unsent_text));
  Answer<Done> deleted;
  IMMessage::Instance().DeleteLocalMessage(cid_, unsent.localid, OnDone(deleted), deleted.OnFailure());
  ASSERT_TRUE(deleted.Wait());
  EXPECT_TRUE(gone(unsent_text));

  // The user's own file stays where the user keeps it, as does a file of that name elsewhere.
  const std::string own = dir_ + "/{0A1B2C3D-0000-4000-8000-000000000004}.txt";
  WriteAll(own, "the user's own");
  erase(send(own, nullptr));
  Settle();
  EXPECT_TRUE(there(own));
}

// Clearing a chat's history reports no message's removal: the files of its long texts go with it all the same,
// and no other file does.
TEST_F(MessageSendFileTest, ClearingAChatTakesItsLongTextsFilesAlong) {
  AttachAliceMessages();
  const std::string other_cid = alice_->OpenSingle(*carol_).cid;
  auto stored = [&](const std::string& path, const std::string& cid) {
    WriteAll(path, "a long text");
    EXPECT_FALSE(StoredFailed(path, cid).localid.empty());
    return path;
  };
  const std::string sent_text = LongTextFilePath("{0A1B2C3D-0000-4000-8000-000000000011}");
  WriteAll(sent_text, "a long text sent");
  FileSendLog sent;
  sent.Send(cid_, sent_text);
  ASSERT_TRUE(sent.answer.Wait());
  ASSERT_TRUE(sent.answer.succeeded()) << sent.answer.error().reasonA();
  const std::string failed_text = stored(LongTextFilePath("{0A1B2C3D-0000-4000-8000-000000000012}"), cid_);
  const std::string own = stored(dir_ + "/{0A1B2C3D-0000-4000-8000-000000000013}.txt", cid_);
  const std::string elsewhere = stored(LongTextFilePath("{0A1B2C3D-0000-4000-8000-000000000014}"), other_cid);
  Settle();

  Answer<Done> cleared;
  IMConversation::Instance().ClearConversation(cid_, OnDone(cleared), cleared.OnFailure());
  ASSERT_TRUE(cleared.Wait());
  ASSERT_TRUE(cleared.succeeded()) << cleared.error().reasonA();
  auto there = [](const std::string& path) { return std::filesystem::exists(path); };
  EXPECT_TRUE(biz_testing::WaitUntil([&] { return !there(sent_text) && !there(failed_text); }));
  Settle();
  EXPECT_TRUE(there(own));
  EXPECT_TRUE(there(elsewhere));
}

// 清空聊天记录 while a long text's upload waits: the send the user made goes on, its file is still there for the
// upload to read, and the peer gets it.
TEST_F(MessageSendFileTest, ALongTextUploadingThroughAClearIsSentFromItsFile) {
  AttachAliceMessages();
  const std::string text = LongTextFilePath("{0A1B2C3D-0000-4000-8000-000000000031}");
  WriteAll(text, "a long text on its way");
  davidi_testing::HoldNextCall("OVXMediaService::UploadFile", "1001");
  FileSendLog sending;
  sending.Send(cid_, text);
  ASSERT_TRUE(biz_testing::WaitUntil([] { return davidi_testing::HeldCallCount("OVXMediaService::UploadFile") == 1; }));
  Answer<Done> cleared;
  IMConversation::Instance().ClearConversation(cid_, OnDone(cleared), cleared.OnFailure());
  ASSERT_TRUE(cleared.Wait());
  ASSERT_TRUE(cleared.succeeded());
  Settle();
  EXPECT_TRUE(std::filesystem::exists(text)) << "the clear took the file its upload has yet to read";
  davidi_testing::ReleaseHeldCalls("OVXMediaService::UploadFile");
  ASSERT_TRUE(sending.answer.Wait());
  ASSERT_TRUE(sending.answer.succeeded()) << sending.answer.error().reasonA();
  Settle();
  EXPECT_EQ("a long text on its way", ReadAll(text));
  EXPECT_EQ(sending.answer.value().mid, AtBob(sending.answer.value().mid).mid);
}

TEST_F(MessageSendFileTest, AnImageGoesAsACopyInTheUsersFolder) {
  AttachAliceMessages();
  // A PNG header of 3 x 2 pixels is all the size reader needs.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += std::string("\0\0\0\x0dIHDR\0\0\0\x03\0\0\0\x02\x08\x02\0\0\0", 21) + std::string(4, '\0');
  png += Pattern(4000);
  WriteAll(dir_ + "/holiday.png", png);

  Answer<OVXMessage> sent;
  IMMessage::Instance().SendImageMessage(cid_, dir_ + "/holiday.png", {{"draft", "1"}}, sent.OnSuccess(),
                                         sent.OnFailure());
  ASSERT_TRUE(sent.Wait());
  ASSERT_TRUE(sent.succeeded()) << sent.error().reasonA();
  const ostrel::yorb::OVXMsgImageContent& image = sent.value().content.image_content;
  EXPECT_EQ(ostrel::yorb::CONTENT_TYPE_IMAGE, sent.value().content.content_type);
  EXPECT_EQ("holiday.png", image.file_name);
  EXPECT_EQ(static_cast<int32_t>(png.size()), image.size);
  EXPECT_EQ(ostrel::yorb::IMAGE_COMPRESS_TYPE_ORIGINAL, image.type);
  EXPECT_EQ(ostrel::yorb::IMAGE_FILE_TYPE_PNG, image.file_type);
  EXPECT_EQ("image/png", image.mime_type);
  EXPECT_EQ(0, static_cast<int32_t>(image.orientation));
  EXPECT_EQ(3, image.width);
  EXPECT_EQ(2, image.height);
  EXPECT_EQ("1", sent.value().local_extension.at("draft"));

  // The copy: "<nanoseconds>.jpg" in the user's folder, the same bytes.
  const std::filesystem::path copy(image.local_path);
  EXPECT_EQ(dir_ + "/userdata", copy.parent_path().string());
  EXPECT_EQ(".jpg", copy.extension().string());
  EXPECT_FALSE(copy.stem().string().empty());
  EXPECT_EQ(std::string::npos, copy.stem().string().find_first_not_of("0123456789"));
  EXPECT_EQ(png, ReadAll(image.local_path));
  EXPECT_EQ(png, ReadAll(davidi_testing::MediaFilePath(AtBob(sent.value().mid).content.image_content.media_id)));
}

}  // namespace
}  // namespace im_test
}  // namespace biz
