// Media upload into the server's store, the request channel, sync pushes, offline delivery and the local store
// kept under the data path.

#include <gtest/gtest.h>

#include <msgpack.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/davidi/testing/davidi_test_user.h"
#include "platform/davidi/tests/store_files.h"

namespace ostrel {
namespace yorb {
namespace test_support {
namespace {

namespace fs = std::filesystem;

// Checks what a user's client does with files, sync packages and its own local store, each test
// driving User objects against an in-process server that the davidi_testing functions inspect and
// steer. The server's state is shared by the whole process, while every test works in the scratch
// folder `dir`, which also holds the server's media. Callbacks answer on other threads, so results
// are gathered in Box and Outcome objects that a test must wait on before it reads them. Where a
// test asserts that nothing more happened, it first passes a Barrier. Tests of the stored data
// build a second User on the same data path after the first has gone.
class MediaSyncTest : public ScratchFolderTest {
 protected:
  MediaSyncTest() : ScratchFolderTest("davidi-test-") {}
  // The base's step runs before `dir` is used here, and the media folder exists before the server
  // is pointed at it. A test that wants the server's own folder instead has to reset the server
  // first.
  void SetUp() override {
    ScratchFolderTest::SetUp();
    fs::create_directories(dir / "media");
    davidi_testing::SetMediaStoreDir((dir / "media").string());
  }

  // Returns the full path of a new file in the scratch folder whose content depends only on its
  // size, so two files of one size are equal and a stored copy can be compared byte for byte.
  std::string WriteFile(const std::string& name, size_t size) {
    std::string path = (dir / name).string();
    std::string bytes(size, '\0');
    // Since 31 is odd, the low byte runs through all 256 values before it repeats: 7, 38, 69 and
    // so on, with 7 again at index 256. Lost, doubled or shifted bytes therefore show up in a
    // comparison, which a file of zeros would hide.
    for (size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>(i * 31 + 7);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the path can be read as soon as it is returned. Binary mode keeps the bytes from
    // being translated.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // A picture of this device's, to be sent to `cid`.
  static OVXMsgSendMessage Picture(const std::string& cid, const std::string& path) {
    OVXMsgSendMessage record;
    record.cid = cid;
    record.content.content_type = CONTENT_TYPE_IMAGE;
    record.content.image_content.local_path = path;
    // The record names a file but no media id, so sending it has to upload the file first. The id
    // is filled in and this path emptied by the time the send is answered.
    record.content.image_content.upload_path = path;
    return record;
  }
};

TEST_F(MediaSyncTest, UploadReportsCreateStartProgressThenTheStoredMediaId) {
  User alice("1001");
  ASSERT_TRUE(alice.SignIn());
  const std::string path = WriteFile("report.pdf", 200 * 1024);
  // Only "create" and "start" go in here. Progress is kept apart because the number of reports
  // depends on how the transfer is cut up.
  Box<std::string> steps;
  Box<std::pair<int64_t, int64_t>> progress;
  Outcome<std::string> done;
  alice.manager->GetMediaService()->UploadFile(
      OVXUploadFileParam{path, std::string(1, '\xff'), ""}, [&](const std::string&) { steps.Put("create"); },
      [&] { steps.Put("start"); },
      [&](int64_t current, int64_t total) {
        progress.Put({current, total});
      },
      done.OnOk(), done.OnFail());
  ASSERT_TRUE(done.Wait());
  // Wait returns for a failure as well as for a success, so the count is checked before last() is
  // read.
  ASSERT_EQ(1u, done.ok.size());
  const std::string media_id = done.ok.last();
  EXPECT_EQ('@', media_id[0]);
  EXPECT_EQ((std::vector<std::string>{"create", "start"}), steps.values());
  std::vector<std::pair<int64_t, int64_t>> reports = progress.values();
  // At least two reports are needed, or the loop below would compare nothing. For this file of
  // 204800 bytes the first number must rise strictly from report to report and end at 204800,
  // equal to the total.
  ASSERT_GE(reports.size(), 2u);
  for (size_t i = 1; i < reports.size(); ++i)
    EXPECT_GT(reports[i].first, reports[i - 1].first);
  EXPECT_EQ(200 * 1024, reports.back().first);
  EXPECT_EQ(200 * 1024, reports.back().second);
  EXPECT_EQ(ReadFile(path), ReadFile(davidi_testing::MediaFilePath(media_id)));
}

// Without a folder given, the media go into a folder of the server's own in the temporary folder, which goes with
// the server's reset (else at the process's exit); a folder given stays its giver's.
TEST_F(MediaSyncTest, TheServersOwnMediaFolderGoesWithItsReset) {
  const std::string path = WriteFile("notes.txt", 1024);
  // The user lives only inside the lambda, so its engine is gone before the server is reset.
  // EXPECT is used rather than ASSERT because ASSERT returns without a value, which a function
  // returning a string cannot do. On failure the empty string comes back, and the caller's check
  // for an existing file stops the test.
  auto upload = [&path] {
    User alice("1001");
    EXPECT_TRUE(alice.SignIn());
    Outcome<std::string> done;
    alice.manager->GetMediaService()->UploadFile(OVXUploadFileParam{path, "", ""}, nullptr, nullptr, nullptr,
                                                 done.OnOk(), done.OnFail());
    EXPECT_TRUE(done.Wait());
    return done.ok.size() == 1 ? davidi_testing::MediaFilePath(done.ok.last()) : std::string();
  };
  const std::string given = upload();
  ASSERT_TRUE(fs::exists(given));
  EXPECT_EQ(dir / "media", fs::path(given).parent_path());

  // The reset makes the server forget the folder set in SetUp, so the next upload lands elsewhere,
  // yet the file already stored there must survive.
  davidi_testing::Reset();
  EXPECT_TRUE(fs::exists(given));
  const std::string own = upload();
  ASSERT_TRUE(fs::exists(own));
  const fs::path folder = fs::path(own).parent_path();
  EXPECT_EQ(fs::temp_directory_path(), folder.parent_path());
  // rfind with position 0 looks at the start of the name only, so it gives 0 when the name begins
  // with the prefix and npos otherwise.
  EXPECT_EQ(0u, folder.filename().string().rfind("davidi-media-", 0)) << folder;
  davidi_testing::Reset();
  EXPECT_FALSE(fs::exists(folder));
}

// Uploads and blocks until the server has answered. The user must be signed in. A failure is
// recorded by the EXPECT and gives an empty id, so callers check for that before they use the
// result.
std::string Upload(User& user, const std::string& path) {
  Outcome<std::string> done;
  user.manager->GetMediaService()->UploadFile(OVXUploadFileParam{path, "", ""}, nullptr, nullptr, nullptr, done.OnOk(),
                                              done.OnFail());
  EXPECT_TRUE(done.Wait());
  return done.ok.size() == 1 ? done.ok.last() : std::string();
}

// A media id names its file by a random sequence: knowing one's own ids says nothing of anybody else's.
TEST_F(MediaSyncTest, MediaIdsCannotBeWalked) {
  User alice("1001");
  ASSERT_TRUE(alice.SignIn());
  const std::string path = WriteFile("notes.txt", 16);
  std::vector<uint64_t> sequences;
  for (int i = 0; i < 20; ++i) {
    const std::string media_id = Upload(alice, path);
    ASSERT_FALSE(media_id.empty());
    const std::string stored = fs::path(davidi_testing::MediaFilePath(media_id)).filename().string();
    // The name must be digits throughout, or stoull would stop at the first other character and
    // compare only part of it.
    ASSERT_EQ(std::string::npos, stored.find_first_not_of("0123456789")) << stored;
    sequences.push_back(std::stoull(stored));
  }
  for (size_t i = 0; i < sequences.size(); ++i) {
    // 63 random bits: below 2^40 one time in 2^23.
    EXPECT_GT(sequences[i], uint64_t{1} << 40) << sequences[i];
    for (size_t j = 0; j < i; ++j) {
      // The smaller is taken from the larger because the values are unsigned: 5 - 9 would wrap to
      // 2^64 - 4 and pass the check below although the two are only 4 apart.
      const uint64_t apart = sequences[i] > sequences[j] ? sequences[i] - sequences[j] : sequences[j] - sequences[i];
      // A counter would give neighbours 1 apart. Two random 63-bit numbers fall within 2^32 of
      // each other about once in 2^30, and 20 uploads make 190 pairs, so a chance failure comes
      // about once in five million runs.
      EXPECT_GT(apart, uint64_t{1} << 32) << sequences[i] << " and " << sequences[j];
    }
  }
}

TEST_F(MediaSyncTest, UploadOfAMissingFileFailsAfterCreatingTheTask) {
  User alice("1001");
  ASSERT_TRUE(alice.SignIn());
  Box<std::string> steps;
  Outcome<std::string> done;
  alice.manager->GetMediaService()->UploadFile(
      OVXUploadFileParam{(dir / "gone.txt").string(), "", ""}, [&](const std::string&) { steps.Put("create"); },
      [&] { steps.Put("start"); }, nullptr, done.OnOk(), done.OnFail());
  ASSERT_TRUE(done.Wait());
  // The failure has been told, but a wrongly sent "start" could still be on its way. The barrier
  // lets the engine finish what it has before the steps are compared.
  alice.Barrier();
  ASSERT_EQ(1u, done.fail.size());
  EXPECT_EQ(OVX_ERR_CODE_FILE, done.fail.last().code);
  EXPECT_EQ((std::vector<std::string>{"create"}), steps.values());
}

TEST_F(MediaSyncTest, ImageMessageTravelsAsItsMediaId) {
  User alice("1001");
  User bob("1002");
  ASSERT_TRUE(alice.SignIn() && bob.SignIn());
  const std::string cid = alice.OpenSingle(bob).cid;
  const std::string path = WriteFile("1700000000000.jpg", 4096);
  OVXMsgSendMessage record = Picture(cid, path);
  // The name differs from that of the file on disk, so finding it at the receiver shows that it
  // travels as a field of its own and is not taken from the path.
  record.content.image_content.file_name = "holiday.png";
  Outcome<OVXMessage> sent;
  alice.msg->SendMessage(record, nullptr, sent.OnOk(), sent.OnFail(), {});
  ASSERT_TRUE(sent.Wait());
  ASSERT_EQ(1u, sent.ok.size());
  const OVXMsgImageContent& mine = sent.ok.last().content.image_content;
  EXPECT_EQ(path, mine.local_path);
  // The upload path has served its purpose once the media id is known, while the local path stays
  // so that the sender's device can still show its own file.
  EXPECT_EQ("", mine.upload_path);
  ASSERT_FALSE(mine.media_id.empty());
  EXPECT_EQ(ReadFile(path), ReadFile(davidi_testing::MediaFilePath(mine.media_id)));

  ASSERT_TRUE(bob.msg_events->added.WaitFor(1));
  const OVXMsgImageContent& theirs = bob.msg_events->added.last().content.image_content;
  EXPECT_EQ(mine.media_id, theirs.media_id);
  EXPECT_EQ("", theirs.local_path) << "the sender's paths stay on the sender's device";
  EXPECT_EQ("holiday.png", theirs.file_name);
}

// Holds the next transfer of media of `uid` on its way, and lets it go at the end of the scope at the latest, so
// that no engine ends with a transfer it cannot finish.
class HeldTransfer {
 public:
  // The hold applies to the next transfer, so the object has to exist before the upload or send it
  // is meant to catch.
  explicit HeldTransfer(const std::string& uid) { davidi_testing::HoldNextCall("MediaUpload", uid); }
  ~HeldTransfer() { Release(); }
  // Asks every 5 ms whether a transfer is being held and gives up with false after 20 seconds. The
  // steady clock keeps a change of the system time from stretching or cutting the wait.
  bool WaitHeld() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (davidi_testing::HeldCallCount("MediaUpload") == 0) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // May run twice for one object, once by hand and again from the destructor, so releasing must do
  // no harm when nothing is held any more.
  void Release() { davidi_testing::ReleaseHeldCalls("MediaUpload"); }
};

// While a file is on its way, the user's engine goes on: a peer's text comes in and a call is answered. What the
// upload reports still comes on the engine's thread, in order.
TEST_F(MediaSyncTest, AnUploadOnItsWayHoldsNoOtherCallOfTheUser) {
  User alice("1001");
  User bob("1002");
  ASSERT_TRUE(alice.SignIn() && bob.SignIn());
  const std::string cid = alice.OpenSingle(bob).cid;
  const std::string path = WriteFile("report.pdf", 200 * 1024);
  Box<std::string> steps;
  Box<std::thread::id> threads;
  Outcome<std::string> done;
  // Declared after the users, so it is destroyed before them: even when an ASSERT leaves the test
  // early, the transfer is let go while the engines still run.
  HeldTransfer held("1001");
  alice.manager->GetMediaService()->UploadFile(
      OVXUploadFileParam{path, std::string(1, '\xff'), ""}, [&](const std::string&) { steps.Put("create"); },
      [&] { steps.Put("start"); },
      [&](int64_t current, int64_t total) {
        threads.Put(std::this_thread::get_id());
        // Only the report that reaches the total becomes a step, since the number of earlier ones
        // is not fixed. The thread is recorded for each of them all the same.
        if (current == total)
          steps.Put("progress");
      },
      [&](const std::string& media_id) {
        threads.Put(std::this_thread::get_id());
        steps.Put("stored");
        // `done` is answered last, so once its Wait returns, the final step and thread are already
        // recorded and can be read.
        done.OnOk()(media_id);
      },
      done.OnFail());
  ASSERT_TRUE(held.WaitHeld());

  bob.SendText(cid, "while it uploads");
  EXPECT_TRUE(alice.msg_events->added.WaitUntil(
      [](const OVXMessage& m) { return m.content.text_content.text == "while it uploads"; }));
  Outcome<OVXConversation> conv;
  std::thread::id engine_thread;
  alice.conv->GetConversation(
      cid,
      [&](const OVXConversation& c) {
        // Written before the outcome is answered, so the test may read it after conv.Wait()
        // without a lock. It is the reference that the upload's callbacks are compared with below.
        engine_thread = std::this_thread::get_id();
        conv.OnOk()(c);
      },
      conv.OnFail());
  EXPECT_TRUE(conv.Wait()) << "a call waited for the upload";
  // Neither answer may have come yet. This shows that the peer's text and the conversation call
  // were served while the upload was still pending, and not after it.
  EXPECT_EQ(0u, done.ok.size() + done.fail.size());

  held.Release();
  ASSERT_TRUE(done.Wait());
  ASSERT_EQ(1u, done.ok.size());
  EXPECT_EQ((std::vector<std::string>{"create", "start", "progress", "stored"}), steps.values());
  for (const std::thread::id& id : threads.values())
    EXPECT_EQ(engine_thread, id);
  EXPECT_EQ(ReadFile(path), ReadFile(davidi_testing::MediaFilePath(done.ok.last())));
}

// A picture on its way holds no other call, and the text sent after it in the same chat waits for it: the peer
// gets them in the order they were sent.
TEST_F(MediaSyncTest, APictureOnItsWayHoldsNoOtherCallAndTheTextAfterItWaits) {
  User alice("1001");
  User bob("1002");
  ASSERT_TRUE(alice.SignIn() && bob.SignIn());
  const std::string cid = alice.OpenSingle(bob).cid;
  const std::string path = WriteFile("1700000000000.jpg", 4096);
  const OVXMsgSendMessage picture = Picture(cid, path);
  Outcome<OVXMessage> picture_sent;
  Outcome<OVXMessage> text_sent;
  {
    // The inner block bounds the hold: its end releases the picture, and only after that can the
    // two sends be waited for. Waiting for them inside would block until the time ran out.
    HeldTransfer held("1001");
    alice.msg->SendMessage(picture, nullptr, picture_sent.OnOk(), picture_sent.OnFail(), {});
    // The text is sent only once the picture is known to be in transfer, so the order in which the
    // sends were made is beyond doubt.
    ASSERT_TRUE(held.WaitHeld());
    OVXMsgSendMessage text;
    text.cid = cid;
    text.content.content_type = CONTENT_TYPE_TEXT;
    text.content.text_content.text = "after the picture";
    alice.msg->SendMessage(text, nullptr, text_sent.OnOk(), text_sent.OnFail(), {});

    bob.SendText(cid, "while it uploads");
    EXPECT_TRUE(alice.msg_events->added.WaitUntil(
        [](const OVXMessage& m) { return m.content.text_content.text == "while it uploads"; }));
    // Gives the engine the chance to let the text through too early. Without it the check below
    // could hold merely because the text had not been looked at yet.
    alice.Barrier();
    EXPECT_EQ(0u, text_sent.ok.size() + text_sent.fail.size()) << "the text overtook the picture";
  }
  ASSERT_TRUE(picture_sent.Wait() && text_sent.Wait());
  ASSERT_EQ(1u, picture_sent.ok.size());
  ASSERT_EQ(1u, text_sent.ok.size());
  ASSERT_TRUE(bob.msg_events->added.WaitUntil(
      [](const OVXMessage& m) { return m.content.text_content.text == "after the picture"; }));
  std::vector<int> types;
  for (const OVXMessage& m : bob.msg_events->added.values()) {
    // Bob's own message is reported to him as added too, so only those from 1001 are compared. The
    // text was the last one sent and has been waited for. Had it overtaken the picture, the list
    // would begin with it.
    if (m.sender.uid == "1001")
      types.push_back(m.content.content_type);
  }
  EXPECT_EQ((std::vector<int>{CONTENT_TYPE_IMAGE, CONTENT_TYPE_TEXT}), types);
}

// Collects what `pack` writes in a growing buffer and copies it out before the buffer is
// destroyed, because destroying it frees the memory that buffer.data points to.
std::vector<unsigned char> Packed(const std::function<void(msgpack_packer*)>& pack) {
  msgpack_sbuffer buffer;
  msgpack_sbuffer_init(&buffer);
  msgpack_packer packer;
  msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
  pack(&packer);
  std::vector<unsigned char> bytes(buffer.data, buffer.data + buffer.size);
  msgpack_sbuffer_destroy(&buffer);
  return bytes;
}

// A MessagePack string is a header with the length in bytes followed by the bytes, so both calls
// must be given the same size. "cwk" becomes a3 63 77 6b.
void PackText(msgpack_packer* packer, const std::string& text) {
  msgpack_pack_str(packer, text.size());
  msgpack_pack_str_body(packer, text.data(), text.size());
}

// Each map states its number of pairs up front and the packer does not check it, so the counts 3
// and 2 must be changed along with the entries. The top level is keyed by the numbers 1 to 3, the
// map under 1 by strings.
std::vector<unsigned char> SetMetaBody(const std::string& media_id) {
  return Packed([&](msgpack_packer* p) {
    msgpack_pack_map(p, 3);
    msgpack_pack_uint8(p, 1);
    msgpack_pack_map(p, 2);
    PackText(p, "acl");
    PackText(p, "list");
    PackText(p, "cwk");
    PackText(p, "key");
    msgpack_pack_uint8(p, 2);
    PackText(p, media_id);
    msgpack_pack_uint8(p, 3);
    PackText(p, "calendar");
  });
}

// The numbering is not that of SetMetaBody: the media id is under 1 here and under 2 there. Key 2
// lists the names to be read.
std::vector<unsigned char> GetMetaBody(const std::string& media_id) {
  return Packed([&](msgpack_packer* p) {
    msgpack_pack_map(p, 3);
    msgpack_pack_uint8(p, 1);
    PackText(p, media_id);
    msgpack_pack_uint8(p, 2);
    msgpack_pack_array(p, 2);
    PackText(p, "cwk");
    // SetMetaBody never writes this name. Asking for it checks that an unknown name is left out of
    // the answer and does not fail the request.
    PackText(p, "missing");
    msgpack_pack_uint8(p, 3);
    PackText(p, "calendar");
  });
}

// A request of `user`'s on the request channel: the body it was answered with, or the code it failed with.
struct Answered {
  bool ok = false;
  std::vector<unsigned char> body;
  // Stays 0 unless the request failed, so a test can compare it with 0 for a request that was
  // served.
  int32_t code = 0;
};

Answered Request(User& user, const std::string& path, const std::vector<unsigned char>& body) {
  OVXRpcRequestHeader header{RPC_DATA_TYPE_MSGPACK, false, 40000, {{"vx", "p"}}};
  Outcome<std::vector<unsigned char>> answer;
  // The channel's success callback has two arguments, so the lambda drops the reply's headers and
  // hands only the body to the outcome. It holds its own copy of the callback.
  user.manager->GetRpcService()->Request(
      path, body, header,
      [ok = answer.OnOk()](const OVXStringMap&, const std::vector<unsigned char>& reply) { ok(reply); },
      answer.OnFail());
  EXPECT_TRUE(answer.Wait());
  Answered answered;
  answered.ok = answer.ok.size() == 1;
  if (answered.ok)
    answered.body = answer.ok.last();
  if (answer.fail.size() == 1)
    answered.code = answer.fail.last().code;
  // A request must be answered once, by success or by failure. A second answer would otherwise go
  // unnoticed, as the fields above look at each kind separately.
  EXPECT_EQ(1u, answer.answers());
  return answered;
}

TEST_F(MediaSyncTest, MetadataWrittenThroughTheRequestChannelReadsBack) {
  User alice("1001");
  ASSERT_TRUE(alice.SignIn());
  const std::string media_id = Upload(alice, WriteFile("plan.pdf", 512));
  ASSERT_FALSE(media_id.empty());

  ASSERT_TRUE(Request(alice, "/r/File/setMeta", SetMetaBody(media_id)).ok);

  const Answered read = Request(alice, "/r/File/getMeta", GetMetaBody(media_id));
  ASSERT_TRUE(read.ok);
  // The reply is compared byte for byte, so the order of the entries counts as well. Only "cwk" is
  // expected: "acl" was set but not asked for, and "missing" was asked for but never set.
  std::vector<unsigned char> expected = Packed([&](msgpack_packer* p) {
    msgpack_pack_map(p, 2);
    msgpack_pack_uint8(p, 1);
    PackText(p, media_id);
    msgpack_pack_uint8(p, 2);
    msgpack_pack_map(p, 1);
    PackText(p, "cwk");
    PackText(p, "key");
  });
  EXPECT_EQ(expected, read.body);

  const Answered unknown = Request(alice, "/r/File/nothing", {});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(OVX_ERR_CODE_NOT_FOUND, unknown.code);
}

// A file's keys are its uploader's to set: nobody else overwrites them, whoever else holds the id (as the receivers
// of a message that carries it do), and they read back as the uploader wrote them. An id the store does not hold
// is no such file.
TEST_F(MediaSyncTest, OnlyTheUploaderSetsAFilesMetadata) {
  User alice("1001");
  User bob("1002");
  ASSERT_TRUE(alice.SignIn() && bob.SignIn());
  const std::string media_id = Upload(alice, WriteFile("1700000000001.jpg", 2048));
  ASSERT_FALSE(media_id.empty());
  struct Step {
    const char* label;
    User* user;
    const char* path;
    std::string media_id;
    int32_t refusal;  // 0: served
  };
  // The steps run in this order against one server: the uploader's keys are written before anyone
  // reads them, and bob's refused write comes before his read.
  const Step steps[] = {
      {"the uploader sets", &alice, "/r/File/setMeta", media_id, 0},
      {"the uploader reads", &alice, "/r/File/getMeta", media_id, 0},
      {"another user sets", &bob, "/r/File/setMeta", media_id, OVX_ERR_CODE_FORBIDDEN},
      {"another user who holds the id reads", &bob, "/r/File/getMeta", media_id, 0},
      {"a file never uploaded", &alice, "/r/File/getMeta", "@kgIH", OVX_ERR_CODE_NOT_FOUND},
      {"setting a file never uploaded", &alice, "/r/File/setMeta", "@kgIH", OVX_ERR_CODE_NOT_FOUND},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    // Held as a std::string so that the comparison below looks at the characters. Two const char
    // pointers would be compared by address.
    const std::string path = step.path;
    const Answered answer =
        Request(*step.user, path, path == "/r/File/setMeta" ? SetMetaBody(step.media_id) : GetMetaBody(step.media_id));
    EXPECT_EQ(step.refusal == 0, answer.ok);
    EXPECT_EQ(step.refusal, answer.code);
  }
}

class RecordingHandler : public OVXSyncPlusPackageDataHandler {
 public:
  std::vector<int32_t> SupportTypes() override { return {51001, 51002}; }
  std::string GetTag() override { return "BizTest"; }
  // Items are recorded before the package is acknowledged, so a test woken by `items` may still be
  // ahead of the acknowledgement. It passes a barrier before it reads the server's list.
  void OnReceived(const std::vector<OVXSyncData>& datas, const OVXSyncDataExtend&,
                  const std::shared_ptr<OVXSyncPlusAck>& ack) override {
    for (const OVXSyncData& data : datas)
      items.Put(data);
    if (acknowledge)
      ack->Success();
  }
  // A plain flag without a lock, so it is changed only while no package can be delivered: before
  // the handler is registered, or after the user has signed out.
  bool acknowledge = true;
  Box<OVXSyncData> items;
};

TEST_F(MediaSyncTest, SyncPushesReachTheHandlerForTheirSupportedTypesAndAreAcknowledged) {
  User alice("1001");
  alice.engine->GetSettingService()->SetSyncProtocolSetting({{"synca", 51, "BizTest", RELIABLE}});
  ASSERT_TRUE(alice.SignIn());
  auto handler = std::make_shared<RecordingHandler>();
  ASSERT_TRUE(alice.manager->GetSyncService()->AddSyncDataHandler(51, handler));

  // One package with two items: 51001 is among the handler's types and 50001 is not, so a single
  // item arrives. The package as a whole is still acknowledged once.
  davidi_testing::PushSyncPackage(
      "1001", "synca", 51,
      {OVXSyncData{51001, "notice", "", 0, "s1", false}, OVXSyncData{50001, "config", "", 0, "s2", false}});
  ASSERT_TRUE(handler->items.WaitFor(1));
  alice.Barrier();
  ASSERT_EQ(1u, handler->items.size());
  EXPECT_EQ("notice", handler->items.last().data);
  EXPECT_EQ(51, handler->items.last().biz_type);
  std::vector<davidi_testing::SyncAck> acks = davidi_testing::SyncAcks();
  ASSERT_EQ(1u, acks.size());
  EXPECT_TRUE(acks[0].success);
}

TEST_F(MediaSyncTest, EachRegistrationOfAHandlerHearsThePackage) {
  User alice("1001");
  ASSERT_TRUE(alice.SignIn());
  auto handler = std::make_shared<RecordingHandler>();
  auto sync = alice.manager->GetSyncService();
  ASSERT_TRUE(sync->AddSyncDataHandler(51, handler));
  ASSERT_TRUE(sync->AddSyncDataHandler(51, handler));
  davidi_testing::PushSyncPackage("1001", "synca", 51, {OVXSyncData{51001, "twice", "", 0, "s1", false}});
  ASSERT_TRUE(handler->items.WaitFor(2));
  // One removal takes away one registration.
  ASSERT_TRUE(sync->RemoveSyncDataHandler(51, handler));
  // The first package was heard twice and this one must be heard once, 2 + 1 = 3. The barrier
  // after the wait gives a surplus fourth delivery time to arrive and fail the count.
  davidi_testing::PushSyncPackage("1001", "synca", 51, {OVXSyncData{51001, "once", "", 0, "s2", false}});
  ASSERT_TRUE(handler->items.WaitFor(3));
  alice.Barrier();
  EXPECT_EQ(3u, handler->items.size());
}

TEST_F(MediaSyncTest, ReliablePushesWaitForTheNextSignInUntilAcknowledged) {
  User alice("1001");
  auto handler = std::make_shared<RecordingHandler>();
  handler->acknowledge = false;
  ASSERT_TRUE(alice.manager->GetSyncService()->AddSyncDataHandler(51, handler));

  // Pushed before alice has ever signed in, so the server has to keep the package until she does.
  davidi_testing::PushSyncPackage("1001", "synca", 51, {OVXSyncData{51002, "while away", "", 0, "s1", false}});
  ASSERT_TRUE(alice.SignIn());
  ASSERT_TRUE(handler->items.WaitFor(1));

  // Not acknowledged: it comes again after the next sign-in.
  Outcome<Nothing> out;
  alice.auth->Logout(out.OnDone(), out.OnFail());
  ASSERT_TRUE(out.Wait());
  handler->acknowledge = true;
  alice.auth->Login();
  ASSERT_TRUE(handler->items.WaitFor(2));
  alice.Barrier();
  EXPECT_EQ("while away", handler->items.last().data);
  std::vector<davidi_testing::SyncAck> acks = davidi_testing::SyncAcks();
  ASSERT_EQ(2u, acks.size());
  // The handler never answered the first delivery, yet the server lists it, as not successful. The
  // second entry belongs to the delivery after the new sign-in.
  EXPECT_FALSE(acks[0].success);
  EXPECT_TRUE(acks[1].success);
}

TEST_F(MediaSyncTest, MessagesSentWhileAwayArriveBeforeTheAuthenticatedState) {
  User alice("1001");
  User bob("1002");
  ASSERT_TRUE(alice.SignIn());
  const std::string cid = alice.OpenSingle(bob).cid;
  alice.SendText(cid, "first");
  alice.SendText(cid, "second");

  ASSERT_TRUE(bob.SignIn());
  // Already in the store once CS_AUTHED was reported.
  std::vector<OVXMessage> local = davidi_testing::LocalMessages(bob.manager, cid);
  ASSERT_EQ(2u, local.size());
  EXPECT_EQ("first", local[0].content.text_content.text);
  ASSERT_TRUE(bob.msg_events->added.WaitFor(2));
  Outcome<OVXConversation> conv;
  bob.conv->GetConversation(cid, conv.OnOk(), conv.OnFail());
  ASSERT_TRUE(conv.Wait());
  EXPECT_EQ(2, conv.ok.last().red_point);
  EXPECT_EQ("second", conv.ok.last().last_msg.content.text_content.text);
}

TEST_F(MediaSyncTest, LocalStoreUnderTheDataPathOutlivesTheEngine) {
  const std::string data_path = (dir / "data").string();
  // With this mask a plain create would give 0755 for folders and 0644 for files, so the modes
  // expected below can only come from the store's own doing. The mask belongs to the whole process
  // and is put back after the block.
  const mode_t old_mask = umask(022);
  std::string cid;
  std::string localid;
  {
    User alice("1001", data_path);
    User bob("1002");
    ASSERT_TRUE(alice.SignIn());
    cid = alice.OpenSingle(bob).cid;
    localid = alice.StoreLocalText(cid, "kept on this device", {{"file_path", "/tmp/x"}});
    ASSERT_FALSE(localid.empty());
    Outcome<Nothing> drafted;
    alice.conv->UpdateDraftMessage(cid, "unsent words", drafted.OnDone(), drafted.OnFail());
    ASSERT_TRUE(drafted.Wait());
    // Lets the engine finish its work before the block ends and destroys it, since the next user
    // opens the same store.
    alice.Barrier();
  }
  umask(old_mask);
  // The user's store is the owner's alone, whatever the process's mask.
  struct Case {
    std::filesystem::path path;
    mode_t mode;
  } cases[] = {
      {dir / "data", 0700},
      {dir / "data" / "davidi", 0700},
      {dir / "data" / "davidi" / "1001", 0700},
      {dir / "data" / "davidi" / "1001" / "store.db", 0600},
  };
  for (const Case& c : cases) {
    struct stat info;
    ASSERT_EQ(0, stat(c.path.c_str(), &info)) << c.path;
    // st_mode also holds the file type, so the permission bits are cut out: a folder's 040700
    // becomes 0700.
    EXPECT_EQ(c.mode, info.st_mode & 0777) << c.path;
  }
  User again("1001", data_path);  // not signed in: the local store alone answers
  Outcome<OVXMessage> found;
  again.msg->GetLocalMessage(cid, localid, found.OnOk(), found.OnFail());
  ASSERT_TRUE(found.Wait());
  ASSERT_EQ(1u, found.ok.size());
  EXPECT_EQ("kept on this device", found.ok.last().content.text_content.text);
  EXPECT_EQ("/tmp/x", found.ok.last().local_extension.at("file_path"));
  Outcome<std::vector<OVXConversation>> convs;
  again.conv->GetLocalConversations({cid}, convs.OnOk(), convs.OnFail());
  ASSERT_TRUE(convs.Wait());
  ASSERT_EQ(1u, convs.ok.last().size());
  EXPECT_EQ("unsent words", convs.ok.last()[0].draft);
}

// A send that a kill cut short is left "sending" in the store; the next start knows it failed, so it can be sent
// again. A store that cannot be read is kept aside, not overwritten.
TEST_F(MediaSyncTest, AStartTurnsASendCutShortIntoAFailureAndKeepsAnUnreadableStoreAside) {
  const std::string data_path = (dir / "data").string();
  const fs::path store = dir / "data" / "davidi" / "1001" / "store.db";
  std::string cid;
  std::string localid;
  {
    User alice("1001", data_path);
    User bob("1002");
    ASSERT_TRUE(alice.SignIn());
    cid = alice.OpenSingle(bob).cid;
    localid = alice.StoreLocalText(cid, "cut short");
    ASSERT_FALSE(localid.empty());
    alice.Barrier();
  }
  // What a kill in the middle of the send leaves behind.
  ASSERT_EQ(1, SetStoredStatus(store, SEND_STATUS_SENDING));
  {
    User again("1001", data_path);
    Outcome<OVXMessage> found;
    again.msg->GetLocalMessage(cid, localid, found.OnOk(), found.OnFail());
    ASSERT_TRUE(found.Wait());
    ASSERT_EQ(1u, found.ok.size());
    EXPECT_EQ(SEND_STATUS_SEND_FAIL, found.ok.last().status);
    // The store's file is about to be replaced, so this engine has to be done with it and gone
    // first.
    again.Barrier();
  }

  const std::string garbage = "not a database, though long enough to look like the start of one of some pages";
  // The side files belong to the database that is being replaced and would not match the new
  // content. Removing one that does not exist is no error.
  fs::remove(store.string() + "-wal");
  fs::remove(store.string() + "-shm");
  std::ofstream(store, std::ios::binary | std::ios::trunc) << garbage;
  {
    User again("1001", data_path);
    Outcome<OVXMessage> found;
    again.msg->GetLocalMessage(cid, localid, found.OnOk(), found.OnFail());
    // Whether the call fails or how it does so is left open, so the result of the wait is not
    // checked. What counts is that no message comes out of the garbage.
    found.Wait();
    EXPECT_EQ(0u, found.ok.size());
    again.Barrier();
  }
  int kept_aside = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(store.parent_path())) {
    const std::string name = entry.path().filename().string();
    // Counts the set-aside store alone: a name such as "store.db.unreadable-1" counts, and the
    // same name with "-wal" or "-shm" after it does not.
    if (name.rfind("store.db.unreadable-", 0) == 0 && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos) {
      ++kept_aside;
      EXPECT_EQ(garbage, ReadFile(entry.path()));
    }
  }
  EXPECT_EQ(1, kept_aside);
}

// A conversation's count of unread messages is the device's: kept across signing out and in, with what came and
// what was recalled meanwhile counted in, or out.
TEST_F(MediaSyncTest, UnreadCountsOutliveSigningOutAndIn) {
  const std::string data_path = (dir / "data").string();
  User bob("1002");
  ASSERT_TRUE(bob.SignIn());
  std::string cid;
  std::string recalled_mid;
  // Takes `cid` by reference, as it is only filled in once the chat is open. A failed query gives
  // -1, which cannot be mistaken for a count of zero.
  auto unread = [&](User& user) {
    Outcome<OVXConversation> conv;
    user.conv->GetConversation(cid, conv.OnOk(), conv.OnFail());
    return conv.Wait() && conv.ok.size() ? conv.ok.last().red_point : -1;
  };
  {
    User alice("1001", data_path);
    ASSERT_TRUE(alice.SignIn());
    cid = alice.OpenSingle(bob).cid;
    bob.SendText(cid, "never seen");
    recalled_mid = bob.SendText(cid, "taken back while away")->ok.last().mid;
    ASSERT_TRUE(alice.msg_events->added.WaitFor(2));
    EXPECT_EQ(2, unread(alice));
  }
  // Away: one more comes, and one of the unread goes.
  bob.SendText(cid, "came while away");
  Outcome<Nothing> recalled;
  bob.msg->RecallMessage(cid, recalled_mid, recalled.OnDone(), recalled.OnFail());
  ASSERT_TRUE(recalled.Wait());
  ASSERT_EQ(1u, recalled.ok.size());

  User again("1001", data_path);
  EXPECT_EQ(2, unread(again)) << "as stored, before signing in";
  ASSERT_TRUE(again.SignIn());
  again.Barrier();
  // Two were unread, one came and one was recalled: 2 + 1 - 1 = 2, which leaves "never seen" and
  // "came while away".
  EXPECT_EQ(2, unread(again)) << "the one that came in, the recalled one out";
}

TEST_F(MediaSyncTest, UnreadableLocalStoreIsReportedAndStartsEmpty) {
  const fs::path data = dir / "data";
  fs::create_directories(data / "davidi" / "1001");
  std::ofstream(data / "davidi" / "1001" / "store.json") << "{ not json";
  // The engine is put together by hand so that the watcher is listening and the data path is set
  // before the user's manager is created.
  std::shared_ptr<OVXEngine> engine(CreateOVXEngine("4d2c81f"));
  auto watcher = std::make_shared<DbWatcher>();
  engine->SetListener(watcher);
  engine->GetSettingService()->SetDataPath(data.string());
  Outcome<Nothing> started;
  engine->Start(started.OnDone(), started.OnFail());
  ASSERT_TRUE(started.Wait());
  Outcome<std::shared_ptr<OVXManager>> created;
  engine->CreateIMManager(OVXUserId{"1001", "im.test"}, {}, created.OnOk(), created.OnFail());
  ASSERT_TRUE(created.Wait());
  ASSERT_TRUE(watcher->errors.WaitFor(1));
  EXPECT_EQ("1001", watcher->errors.last());
  Outcome<std::vector<OVXConversation>> convs;
  created.ok.last()->GetConvService()->ListAllStatusLocalConvs(0, 10, convs.OnOk(), convs.OnFail());
  ASSERT_TRUE(convs.Wait());
  EXPECT_TRUE(convs.ok.last().empty());
}

TEST_F(MediaSyncTest, TypingNoticeReachesThePeer) {
  class TypingRecorder : public OVXConvChangeListener {
   public:
    void OnConvTypingEvent(const std::string& cid, OVXConvTypingCommand command, OVXConvTypingMessageContent) override {
      events.Put(cid + "/" + std::to_string(command));
    }
    Box<std::string> events;
  };
  User alice("1001");
  User bob("1002");
  ASSERT_TRUE(alice.SignIn() && bob.SignIn());
  auto typing = std::make_shared<TypingRecorder>();
  // Registered before the notice is sent, so that the event cannot pass unheard.
  bob.conv->AddConvChangeListener(typing);
  const std::string cid = alice.OpenSingle(bob).cid;
  Outcome<Nothing> told;
  alice.conv->UpdateTypingStatus(cid, bob.id, CONV_TYPING_COMMAND_TYPING, CONV_TYPING_MESSAGE_TYPE_TEXT, told.OnDone(),
                                 told.OnFail());
  ASSERT_TRUE(told.Wait());
  // The answer to alice says nothing about bob's side, so his event is waited for separately. The
  // command is recorded as its number, which is 0 for typing.
  ASSERT_TRUE(typing->events.WaitFor(1));
  EXPECT_EQ(cid + "/0", typing->events.last());
}

}  // namespace
}  // namespace test_support
}  // namespace yorb
}  // namespace ostrel
