// Forwarding stored messages and sharing downloaded files through the message facade: Bob's messages in his
// chat with Alice go on, through Alice's facade, to Carol and to groups on the engine stand-in; the media
// server is the local HTTPS gateway, serving the stand-in's media store and the shared files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/files/file_util.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_downloads.h"
#include "biz/im/im_message_util.h"
#include "biz/im/tests/im_message_fixture.h"
#include "biz/pvnet/http_manager.h"
#include "tools/gateway/gateway_server.h"
#include "utility/rapidjson_helper.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXMsgContent;
using ostrel::yorb::OVXStringMap;

// The outcome of the read is not checked: a missing file gives an empty string, which then shows
// up as a mismatch in the caller's comparison.
std::string ReadAll(const std::string& path) {
  std::string data;
  base::ReadFileToString(base::FilePath(path), &data);
  return data;
}

void WriteAll(const std::string& path, const std::string& data) {
  EXPECT_TRUE(base::WriteFile(base::FilePath(path), data));
}

// A container header with an extension of its own, which a reader must skip before the payload.
std::string ContainerHeader(const std::string& cid, const std::string& extension) {
  // Layout: the magic bytes, the number 1, the length and bytes of the conversation id, then the
  // length and bytes of the extension. The payload starts at header.size(), which is why
  // UploadSealed passes that size on.
  std::string header(EncryptMessage::kMagic, EncryptMessage::kMagicSize);
  auto append = [&header](uint32_t value) {
    // Writes the value as four bytes, highest first, whatever the byte order of the machine. The 6
    // characters of "ext:v2" give 00 00 00 06.
    for (int shift = 24; shift >= 0; shift -= 8)
      header.push_back(static_cast<char>((value >> shift) & 0xff));
  };
  append(1);
  append(static_cast<uint32_t>(cid.size()));
  header += cid;
  append(static_cast<uint32_t>(extension.size()));
  header += extension;
  return header;
}

// Reads the first attachment only. Content without attachments gives a default extension, so
// callers compare against its defaults instead of indexing an empty list.
FileMsgAttachmentExtension FileOf(const OVXMessage& msg) {
  FileMsgAttachments files;
  rapid_json::JsonStrToClass(msg.content.custom_content.binary_data, files);
  return files.attachments.empty() ? FileMsgAttachmentExtension() : files.attachments[0].extension;
}

// The counterpart of FileOf: the name and media id travel as JSON in the custom content's binary
// data.
OVXMsgContent FileContent(const std::string& name, const std::string& media_id) {
  FileMsgAttachment file;
  file.extension.f_name = name;
  file.extension.f_mediaId = media_id;
  FileMsgAttachments files;
  files.attachments.push_back(file);
  OVXMsgContent content;
  content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  content.custom_content.type = kMsgContentTypeFile;
  rapid_json::JsonStrFromClass(content.custom_content.binary_data, files, false);
  return content;
}

// The size given here is what the message itself claims. The encrypted pictures below pass 1 by 1
// and put the real size in the extension, so the test can tell which of the two was used.
OVXMsgContent ImageContent(const std::string& name, const std::string& media_id, int32_t width, int32_t height) {
  OVXMsgContent content;
  content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  content.image_content.media_id = media_id;
  content.image_content.file_name = name;
  content.image_content.width = width;
  content.image_content.height = height;
  return content;
}

// The media id a message carries: its picture's or its file's.
std::string MediaOf(const OVXMessage& msg) {
  switch (msg.content.content_type) {
    case ostrel::yorb::CONTENT_TYPE_IMAGE:
      return msg.content.image_content.media_id;
    case ostrel::yorb::CONTENT_TYPE_VIDEO:
      return msg.content.video_content.media_id;
    // Anything that is neither a picture nor a video is read as a file message. For a video only
    // the footage's id is returned; the cover has to be compared separately.
    default:
      return FileOf(msg).f_mediaId;
  }
}

OVXMsgContent VideoContent(const std::string& media_id, const std::string& cover_id) {
  OVXMsgContent content;
  content.content_type = ostrel::yorb::CONTENT_TYPE_VIDEO;
  content.video_content.media_id = media_id;
  content.video_content.cover_media_id = cover_id;
  content.video_content.file_name = "clip.mp4";
  content.video_content.file_type = "mp4";
  return content;
}

// Every answer of one ForwardMessage call, as "<cid>" for a success and "<cid>:<code>:<reason>" otherwise.
class ForwardAnswers {
 public:
  IMMessage::ForwardSuccessCallback OnSuccess() {
    return [this](const std::string& cid, const OVXMessage& msg) {
      // The message is stored before the answer is put, so once WaitFor has returned, sent() holds
      // the message of each success that was counted. The other order would let a test read an
      // empty list.
      std::lock_guard<std::mutex> lock(lock_);
      sent_.push_back(msg);
      answers_.Put(cid);
    };
  }
  IMMessage::ForwardFailureCallback OnFailure() {
    return [this](const std::string& cid, const ErrorResult& error) {
      // An unsupported message for Carol's chat, for example, reads "1001:1003:-1:msg type
      // unsupport forward". The id itself contains a colon, so tests compare whole strings or
      // prefixes and do not split.
      answers_.Put(cid + ":" + std::to_string(error.code()) + ":" + error.reasonA());
    };
  }
  bool WaitFor(size_t count) { return answers_.WaitFor(count); }
  std::vector<std::string> answers() { return answers_.values(); }
  std::vector<OVXMessage> sent() {
    std::lock_guard<std::mutex> lock(lock_);
    return sent_;
  }

 private:
  std::mutex lock_;
  std::vector<OVXMessage> sent_;
  Box<std::string> answers_;
};

class MessageForwardTest : public MessageFacadeTest {
 protected:
  // The order counts: directories and paths first, then the gateway, then the configuration that
  // names the gateway's host, and only then the HTTP manager. Alice's engine is attached last,
  // when the download table and the crypto service are in place.
  void SetUp() override {
    MessageFacadeTest::SetUp();
    for (const char* sub : {"/tmp", "/store", "/userdata", "/systmp", "/src", "/fetched"})
      std::filesystem::create_directories(dir_ + sub);
    AppContext::Instance().set_tmp_files_dir(base::FilePath(dir_ + "/tmp"));
    AppContext::Instance().set_app_current_user_data_path(base::FilePath(dir_ + "/userdata"));
    davidi_testing::SetMediaStoreDir(dir_ + "/store");
    // The temporary download folders of forwards and shares are made here.
    const char* tmpdir = getenv("TMPDIR");
    // The value is copied because the pointer from getenv may not survive the setenv below. A null
    // pointer records that the variable was not set, which is different from set but empty.
    saved_tmpdir_ = tmpdir ? std::make_unique<std::string>(tmpdir) : nullptr;
    setenv("TMPDIR", (dir_ + "/systmp").c_str(), 1);

    server_ = std::make_unique<gateway::GatewayServer>();
    ASSERT_TRUE(server_->Start(dir_ + "/ca.pem"));
    // One handler answers for all paths by looking them up in served_. It takes the lock because
    // tests add entries while the server is running, and it reads the file at request time. An
    // unknown path gets a 404, which the tests of failing downloads rely on.
    server_->RoutePrefix("/", gateway::Check::kNone, [this](const gateway::ReceivedRequest& request) {
      std::lock_guard<std::mutex> lock(served_lock_);
      auto found = served_.find(request.path);
      if (found == served_.end())
        return gateway::Reply::Bytes("no such file", 404);
      return gateway::Reply::Bytes(ReadAll(found->second));
    });
    const std::string ini = dir_ + "/general.ini";
    // Each host entry names the local gateway, so requests built from this configuration stay on
    // this machine.
    WriteAll(ini, "[com]\nenv=0\n[svr0]\norvo=" + server_->host() + "\norvoprot=443\ngateway=" + server_->host() +
                      "\nfilesvr=" + server_->host() + "\nfileport=443\n");
    ASSERT_TRUE(AppContext::Instance().server_information().InitByConfigFile(ini, DISTRIBUTION));
    HttpManager::Instance().SetCarertPemFilePath(dir_ + "/ca.pem");
    HttpManager::Instance().Initialize();

    // Media of received messages come from the stand-in's store.
    IMMessageDownloads downloads;
    const std::string fetched = dir_ + "/fetched/";
    // The folder is captured by value because the table outlives this function. The message is
    // changed in place: the local paths it receives are the result, and false means that a medium
    // could not be found.
    downloads.fetch_message_media = [fetched](OVXMessage& msg) {
      // Copies one stored medium to a name made of its id without the first character, an
      // underscore and the file name: "@AAAA" with "gone.txt" would give "AAAA_gone.txt". An id
      // the store does not know returns false and leaves the path untouched.
      auto fetch = [&fetched](const std::string& media_id, const std::string& name, std::string* local_path) {
        const std::string stored = davidi_testing::MediaFilePath(media_id);
        if (stored.empty())
          return false;
        *local_path = fetched + media_id.substr(1) + "_" + name;
        // Several cases fetch the same medium, so the target may exist already; without
        // overwriting, the copy would fail with an exception.
        std::filesystem::copy_file(stored, *local_path, std::filesystem::copy_options::overwrite_existing);
        return true;
      };
      ostrel::yorb::OVXMsgVideoContent& video = msg.content.video_content;
      // A video counts as fetched only when both footage and cover have come. If the footage
      // fails, the cover is not tried.
      if (msg.content.content_type == ostrel::yorb::CONTENT_TYPE_VIDEO)
        return fetch(video.media_id, video.file_name, &video.local_path) &&
               fetch(video.cover_media_id, "cover.jpg", &video.cover_local_path);
      ostrel::yorb::OVXMsgImageContent& image = msg.content.image_content;
      return fetch(image.media_id, image.file_name, &image.local_path);
    };
    SetIMMessageDownloads(downloads);

    StartCrypto();
    carol_cid_ = alice_->OpenSingle(*carol_).cid;
    ASSERT_EQ("1001:1003", carol_cid_);
    AttachAliceMessages();
  }

  void TearDown() override {
    SetIMMessageDownloads(IMMessageDownloads());
    // Puts the environment back exactly as found, removing the variable if it was not set before,
    // since it is shared by the whole test process.
    if (saved_tmpdir_)
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    MessageFacadeTest::TearDown();
    // The request handler uses served_lock_ and served_, which are declared after server_ and so
    // would be destroyed before it. Dropping the server here ends it while both still exist.
    server_.reset();
  }

  // The same name overwrites the earlier file, so a test that needs two sources at once must give
  // them different names.
  std::string Source(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/src/" + name;
    WriteAll(path, content);
    return path;
  }

  // A file stored as it is on the media server by Bob's engine; its media id.
  std::string Upload(const std::string& path) {
    Answer<std::string> uploaded;
    ostrel::yorb::OVXUploadFileParam param;
    param.path = path;
    // The service reports its own error type, so the lambda turns any error into a fixed
    // ErrorResult that Answer can take. A failed upload is noted as a test failure and gives an
    // empty id.
    bob_->manager->GetMediaService()->UploadFile(
        param, nullptr, nullptr, nullptr, uploaded.OnSuccess(),
        [&uploaded](const ostrel::yorb::OVXError&) { uploaded.OnFailure()(ErrorResult(-1, "upload failed")); });
    EXPECT_TRUE(uploaded.Wait());
    return uploaded.succeeded() ? uploaded.value() : std::string();
  }

  // `content` encrypted for conversation `cid` with its own file key, uploaded; the wrapped key in Base64.
  std::string UploadEncrypted(const std::string& name, const std::string& content, const std::string& cid,
                              std::string* media_id) {
    const std::string src = Source(name, content);
    cs_buffer_* cwk = nullptr;
    // This form of encrypt_file hands the file's key back in `cwk`, already wrapped for the
    // conversation. The ciphertext goes to a second file, which is the one uploaded.
    EXPECT_EQ(0, encrypt_file(cid.c_str(), src.c_str(), (src + ".enc").c_str(), &cwk));
    // Copied with its size before the buffer is freed, since the key is binary and may contain
    // zero bytes.
    const std::string wrapped = cwk ? std::string(reinterpret_cast<const char*>(cwk->p_buf), cwk->p_size) : "";
    crypto_buffer_free(cwk);
    *media_id = Upload(src + ".enc");
    // The text is in the form that messages carry under "open_crypto_cwk", and that Opened decodes
    // again.
    return base::Base64Encode(wrapped);
  }

  // `content` in a container for conversation `key_cid` whose header carries an extension, uploaded.
  std::string UploadSealed(const std::string& name, const std::string& content, const std::string& key_cid) {
    const std::string src = Source(name, content);
    // The header names the chat with Bob even when `key_cid` is another conversation. That lets a
    // test build a container that looks right but was encrypted for somebody else.
    const std::string header = ContainerHeader(cid_, "ext:v2");
    WriteAll(src + ".sealed", header);
    // The header is written first, and its size is passed as the last argument so that the
    // ciphertext follows it. No wrapped key comes back from this form, so the message carries none
    // and the file depends on the conversation alone.
    EXPECT_EQ(0, encrypt_file(key_cid.c_str(), src.c_str(), (src + ".sealed").c_str(), header.size()));
    return Upload(src + ".sealed");
  }

  // A video and its cover encrypted under one temporary key, that key wrapped for the chat with Bob, both
  // uploaded; the wrapped key in Base64.
  std::string UploadVideo(const std::string& content, std::string* media_id, std::string* cover_id) {
    const std::string src = Source("clip.mp4", content), cover = Source("cover.jpg", "cover of " + content);
    cs_buffer_* lwk = nullptr;
    // One temporary key encrypts both files, so the single wrapped key in the message has to open
    // footage and cover alike.
    EXPECT_EQ(0, generate_temp_key(&lwk));
    EXPECT_EQ(0, general_encrypt_file(src.c_str(), (src + ".enc").c_str(), lwk));
    EXPECT_EQ(0, general_encrypt_file(cover.c_str(), (cover + ".enc").c_str(), lwk));
    cs_buffer_* verify = crypto_buffer_alloc(0ul);
    cs_buffer_* target = crypto_buffer_alloc(reinterpret_cast<const unsigned char*>(cid_.data()), cid_.size());
    cs_buffer_* cwk = nullptr;
    // Wraps the temporary key for the conversation whose id is in `target`. The key is needed
    // until here, so the buffers are freed together only after the result has been copied.
    EXPECT_EQ(0, transform_cipher_header(4, lwk, verify, target, &cwk));
    const std::string wrapped = cwk ? std::string(reinterpret_cast<const char*>(cwk->p_buf), cwk->p_size) : "";
    for (cs_buffer_* buffer : {lwk, verify, target, cwk})
      crypto_buffer_free(buffer);
    *media_id = Upload(src + ".enc");
    *cover_id = Upload(cover + ".enc");
    return base::Base64Encode(wrapped);
  }

  // A group of Alice, Bob and Carol, made directly through Alice's engine, under `parent`.
  std::string Group(const std::string& parent) {
    ostrel::yorb::OVXGroupCreateGroupConvParam param;
    // Alice is not listed because the group is made by her own engine. Carol is a member, so tests
    // can check what arrived from her side whichever target was used.
    param.uids = {ostrel::yorb::OVXUserId{"1002", "im.test"}, ostrel::yorb::OVXUserId{"1003", "im.test"}};
    param.title = "team";
    param.parent_id = parent;
    ostrel::yorb::test_support::Outcome<OVXConversation> created;
    alice_->group->CreateGroupConversation(param, created.OnOk(), created.OnFail());
    EXPECT_TRUE(created.Wait());
    // Empty when the group could not be made; the expectation above has then already recorded the
    // failure.
    return created.ok.size() ? created.ok.last().cid : std::string();
  }

  // Makes `path` of the gateway serve `file`.
  void Serve(const std::string& path, const std::string& file) {
    std::lock_guard<std::mutex> lock(served_lock_);
    served_[path] = file;
  }

  // The media server serves what the stand-in stores under this media id.
  void ServeMedia(const std::string& media_id) {
    const std::string url = MediaIdManager::MediaIdToUrl(media_id, "origin");
    // Routes are looked up by path alone, so scheme and host are cut off: an address ending in
    // "/xvmedia/abc" is served as "/xvmedia/abc". An address without that part would make substr
    // throw.
    Serve(url.substr(url.find("/xvmedia/")), davidi_testing::MediaFilePath(media_id));
  }

  // The first message of this content type that `user` received from Alice in `cid`.
  OVXMessage ReceivedBy(User& user, const std::string& cid,
                        ostrel::yorb::OVXMsgContentType type = ostrel::yorb::CONTENT_TYPE_CUSTOM) {
    OVXMessage found;
    EXPECT_TRUE(user.msg_events->added.WaitUntil([&](const OVXMessage& m) {
      // Conversation, sender and type must all match, so lines from other members and other kinds
      // of messages are passed over. If nothing comes in time, the expectation fails and an empty
      // message is returned.
      if (m.cid != cid || m.sender.uid != "1001" || m.content.content_type != type)
        return false;
      found = m;
      return true;
    }));
    return found;
  }

  // Carol's copy of the message with this server id.
  OVXMessage AtCarol(const std::string& mid) {
    // Searches by server id alone, which suits a forward whose sent message is known. ReceivedBy
    // is for shares, where the caller gets no message back.
    OVXMessage found;
    EXPECT_TRUE(carol_->msg_events->added.WaitUntil([&](const OVXMessage& m) {
      if (m.mid != mid)
        return false;
      found = m;
      return true;
    }));
    return found;
  }

  // The received media opened in its conversation: with the key it carries, or as stored when it has none.
  std::string Opened(const OVXMessage& got) {
    const std::string stored = davidi_testing::MediaFilePath(MediaOf(got));
    auto cwk = got.extension.find("open_crypto_cwk");
    if (cwk == got.extension.end())
      return ReadAll(stored);
    std::string key;
    base::Base64Decode(cwk->second, &key);
    cs_buffer_* buffer = crypto_buffer_alloc(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    const std::string out = dir_ + "/opened";
    // Output of an earlier call must go first, or a decryption that wrote nothing could be judged
    // by the old content.
    std::filesystem::remove(out);
    // Uses the conversation of the received message, not the source's. It therefore succeeds only
    // if the key was wrapped anew for the place the message was forwarded to.
    const int rc = decrypt_file(got.cid.c_str(), stored.c_str(), out.c_str(), buffer);
    crypto_buffer_free(buffer);
    // A failure becomes a text with the return code, which matches no expected content and shows
    // the reason in the test output.
    return rc == 0 ? ReadAll(out) : "<does not open: " + std::to_string(rc) + ">";
  }

  // The names in the temporary download folders made so far.
  std::vector<std::string> Downloaded() {
    std::vector<std::string> names;
    // Looks exactly one level down, at files inside each temporary folder. Empty folders add
    // nothing to the result.
    for (const auto& folder : std::filesystem::directory_iterator(dir_ + "/systmp"))
      for (const auto& file : std::filesystem::directory_iterator(folder.path()))
        names.push_back(file.path().filename().string());
    return names;
  }

  // How many messages Alice's engine holds in `cid`.
  size_t AliceCount(const std::string& cid) { return davidi_testing::LocalMessages(alice_->manager, cid).size(); }

  std::string carol_cid_;
  std::unique_ptr<gateway::GatewayServer> server_;
  std::mutex served_lock_;
  std::map<std::string, std::string> served_;
  // Null when TMPDIR was not set before the test.
  std::unique_ptr<std::string> saved_tmpdir_;
};

TEST_F(MessageForwardTest, EachKindTakesItsPath) {
  const std::string parented = Group("parent-7");
  const std::string picture = "a picture of 640 by 480";
  const std::string document = "a document for the conversation";
  std::string sealed_image_id, wrapped_file_id;
  const std::string image_cwk = UploadEncrypted("photo.png", picture, cid_, &sealed_image_id);
  const std::string file_cwk = UploadEncrypted("report.pdf", document, cid_, &wrapped_file_id);
  const std::string plain_image_id = Upload(Source("plain.png", picture));
  const std::string plain_file_id = Upload(Source("plain.pdf", document));
  const std::string container_id = UploadSealed("old.pdf", document, cid_);
  const std::string footage = "a video of the meeting";
  std::string video_id, cover_id;
  const std::string video_cwk = UploadVideo(footage, &video_id, &cover_id);
  const OVXStringMap sealed_video = {{"open_crypto", "1"}, {"open_crypto_cwk", video_cwk}, {"resource", cid_}};
  // Only the two files on the download path are fetched through the gateway. Pictures and videos
  // come through fetch_message_media, and a re-wrapped message keeps its medium where it is.
  for (const std::string& id : {plain_file_id, container_id})
    ServeMedia(id);
  const OVXStringMap sealed_image = {{"open_crypto", "1"},    {"open_crypto_cwk", image_cwk},
                                     {"resource", cid_},      {"image_width", "640"},
                                     {"image_height", "480"}, {"open_crypto_version", "20"}};
  const OVXStringMap wrapped_file = {{"open_crypto", "1"}, {"open_crypto_cwk", file_cwk}, {"resource", cid_}};

  // kRewrap keeps the uploaded medium and changes only the key. kDecrypt (pictures and videos) and
  // kDownload (files) bring the medium to disk and upload it anew, so the media id must change.
  enum Path { kRewrap, kDecrypt, kDownload };
  struct Case {
    const char* label;
    OVXMsgContent content;
    OVXStringMap extension;
    std::string target;
    Path path;
    std::string plain;
  } cases[] = {
      {"encrypted image", ImageContent("photo.png", sealed_image_id, 1, 1), sealed_image, carol_cid_, kRewrap, picture},
      {"encrypted image into a conversation with a parent", ImageContent("photo.png", sealed_image_id, 1, 1),
       sealed_image, parented, kDecrypt, picture},
      {"plain image", ImageContent("plain.png", plain_image_id, 30, 20), {}, carol_cid_, kDecrypt, picture},
      {"encrypted video", VideoContent(video_id, cover_id), sealed_video, carol_cid_, kRewrap, footage},
      {"encrypted video into a conversation with a parent", VideoContent(video_id, cover_id), sealed_video, parented,
       kDecrypt, footage},
      {"file with a wrapped key", FileContent("report.pdf", wrapped_file_id), wrapped_file, carol_cid_, kRewrap,
       document},
      {"file with a wrapped key into a conversation with a parent", FileContent("report.pdf", wrapped_file_id),
       wrapped_file, parented, kRewrap, document},
      {"plain file", FileContent("plain.pdf", plain_file_id), {}, carol_cid_, kDownload, document},
      {"file in a container",
       FileContent("old.pdf", container_id),
       {{"open_crypto", "1"}},
       carol_cid_,
       kDownload,
       document},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Emptied for each case, so the check at the end of the loop speaks for this forward alone.
    std::filesystem::remove_all(dir_ + "/systmp");
    std::filesystem::create_directories(dir_ + "/systmp");
    const OVXMessage source = Sent(*bob_, cid_, c.content, c.extension);
    ForwardAnswers answers;
    IMMessage::Instance().ForwardMessage(cid_, source.mid, {c.target}, answers.OnSuccess(), answers.OnFailure());
    ASSERT_TRUE(answers.WaitFor(1));
    ASSERT_EQ(std::vector<std::string>{c.target}, answers.answers());
    // Safe to take the front because the answer was just checked to be a success, and a success
    // stores its message first.
    const OVXMessage sent = answers.sent().front();
    const bool parent = c.target == parented;
    EXPECT_EQ(parent ? "parent-7" : "",
              sent.local_extension.count("parent_cid") ? sent.local_extension.at("parent_cid") : std::string());

    // Carol belongs to both targets, so the same checks apply to a single chat and to the group
    // with a parent.
    const OVXMessage got = AtCarol(sent.mid);
    EXPECT_EQ(c.content.content_type, got.content.content_type);
    EXPECT_EQ(c.plain, Opened(got));
    if (c.path == kRewrap) {
      // "resource" named the source conversation, which no longer applies to the copy. The medium
      // stays the same while the key must differ, as the old one was wrapped for the chat with
      // Bob.
      EXPECT_EQ(0u, got.extension.count("resource"));
      EXPECT_EQ(MediaOf(source), MediaOf(got));
      EXPECT_NE(source.extension.at("open_crypto_cwk"), got.extension.at("open_crypto_cwk"));
    } else {
      EXPECT_NE(MediaOf(source), MediaOf(got));
    }
    // A forwarded picture into a conversation with a parent is final as it is; elsewhere the hook seals it
    // again (a video always).
    if (c.content.content_type == ostrel::yorb::CONTENT_TYPE_VIDEO) {
      const bool kept = c.path == kRewrap;
      // The cover must share the fate of the footage: both ids kept when the key is re-wrapped,
      // both new when the video was decrypted and uploaded again.
      EXPECT_EQ(kept, source.content.video_content.cover_media_id == got.content.video_content.cover_media_id);
    } else {
      // The plain picture sent to Carol arrives encrypted, and the encrypted picture sent to the
      // group with a parent arrives plain. A file with a wrapped key stays encrypted even there,
      // because it is never decrypted on the way.
      EXPECT_EQ(!(parent && c.path == kDecrypt), isMsgCrypto(got));
    }
    if (c.content.content_type == ostrel::yorb::CONTENT_TYPE_IMAGE) {
      const bool sized = c.extension.count("open_crypto") != 0;
      // The encrypted picture claims 1 by 1 in its content, so 640 by 480 can only come from
      // "image_width" and "image_height". The plain one has no such entries and keeps its own 30
      // by 20.
      EXPECT_EQ(sized ? 640 : 30, got.content.image_content.width);
      EXPECT_EQ(sized ? 480 : 20, got.content.image_content.height);
    }
    if (c.path == kDownload) {
      EXPECT_EQ(c.content.content_type, got.content.content_type);
      EXPECT_EQ(FileOf(source).f_name, FileOf(got).f_name);
    }
    // The downloaded and decrypted copies of a forward are gone once it has been sent.
    EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/systmp"));
  }
}

TEST_F(MessageForwardTest, EveryTargetIsAnsweredOnceWithTheConversationUsed) {
  const std::string group = Group(std::string());
  // Only the sealed text is sent, so the forward has to open it for the source conversation before
  // it can be sealed for others.
  const OVXMessage source = Sent(*bob_, cid_, Sealed(cid_, "meet at nine"), {{"open_crypto", "1"}});
  ForwardAnswers answers;
  // A group of several user ids needs a name, which a forward never gives.
  IMMessage::Instance().ForwardMessage(cid_, source.mid, {carol_cid_, group, "1:2:3", cid_}, answers.OnSuccess(),
                                       answers.OnFailure());
  // Three successes and one failure make four answers; settling afterwards gives a second answer
  // for the same target time to appear.
  ASSERT_TRUE(answers.WaitFor(4));
  Settle();
  std::vector<std::string> got = answers.answers();
  ASSERT_EQ(4u, got.size());
  // Answers may come in any order. Sorted, the single chats lead, because "0" sorts before ":" in
  // the second character: "1001:1002", "1001:1003", then "1:2:3:" with its error, and the group
  // last.
  std::sort(got.begin(), got.end());
  EXPECT_EQ((std::vector<std::string>{"1001:1002", "1001:1003"}),
            std::vector<std::string>(got.begin(), got.begin() + 2));
  EXPECT_EQ(0u, got[2].find("1:2:3:")) << got[2];
  EXPECT_EQ(group, got[3]);
  // The copies leave as plain text, sealed again by the hook for each conversation.
  for (const OVXMessage& sent : answers.sent()) {
    // Decryption writes into the message it is given, so it works on a copy. It uses the copy's
    // own conversation, which shows that each text was sealed for its target.
    OVXMessage copy = sent;
    EXPECT_TRUE(DecryptTextMessage(copy));
    EXPECT_EQ("meet at nine", copy.content.text_content.text) << sent.cid;
  }
}

TEST_F(MessageForwardTest, AForwardThatCannotBeMadeAnswersOnceAndSendsNothing) {
  OVXMsgContent audio;
  audio.content_type = ostrel::yorb::CONTENT_TYPE_AUDIO;
  audio.audio_content.media_id = "@AAAA";
  OVXMsgContent no_attachment = FileContent("x", "y");
  // Valid JSON without attachments: the message is still of the file type, but there is nothing in
  // it to forward.
  no_attachment.custom_content.binary_data = "{}";
  OVXMsgContent card;
  card.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  card.custom_content.type = kMsgContentTypeFile;
  // The attachment names a space and an entry but no media id. The expected answer starts with
  // ":0:", that is, an empty conversation id and code 0.
  card.custom_content.binary_data = R"({"attachments":[{"extension":{"spaceId":"s-1","dentryId":"d-1"}}]})";
  std::string media_id;
  // Only the media id is wanted. The real key returned here is dropped, and the message gets the
  // broken one below.
  UploadEncrypted("notes.txt", "notes", cid_, &media_id);
  // A key that does not unwrap cannot be re-wrapped: no message with a key nobody holds.
  const OVXStringMap broken_key = {{"open_crypto", "1"}, {"open_crypto_cwk", base::Base64Encode("not a key")}};
  struct Case {
    const char* label;
    OVXMsgContent content;
    OVXStringMap extension;
    std::string target;
    // Compared as a prefix, so a case can leave the code or the reason open. For the target ":::"
    // only the echoed target is fixed.
    std::string answer;
  } cases[] = {
      {"audio", audio, {}, carol_cid_, carol_cid_ + ":-1:msg type unsupport forward"},
      {"target of no user", Sealed(cid_, "x"), {{"open_crypto", "1"}}, ":::", ":::"},
      {"cloud-disk card", card, {}, carol_cid_, ":0:"},
      {"key that does not re-wrap", FileContent("notes.txt", media_id), broken_key, carol_cid_,
       carol_cid_ + ":-3:transform cipher header failed"},
      {"file that cannot be downloaded",
       FileContent("gone.txt", "@AAAA"),
       {},
       carol_cid_,
       carol_cid_ + ":-3:download file failed"},
      {"file without attachment",
       no_attachment,
       {},
       carol_cid_,
       carol_cid_ + ":-1:ForwardFileMessage attachment is null"},
  };
  const size_t before = AliceCount(carol_cid_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const OVXMessage source = Sent(*bob_, cid_, c.content, c.extension);
    ForwardAnswers answers;
    IMMessage::Instance().ForwardMessage(cid_, source.mid, {c.target}, answers.OnSuccess(), answers.OnFailure());
    ASSERT_TRUE(answers.WaitFor(1));
    Settle();
    ASSERT_EQ(1u, answers.answers().size());
    // find() returning 0 means that the answer starts with the expected text; a match further on
    // would not count.
    EXPECT_EQ(0u, answers.answers()[0].find(c.answer)) << answers.answers()[0];
  }
  // Checked once after all cases: Carol's chat must hold exactly what it held before the first of
  // them.
  EXPECT_EQ(before, AliceCount(carol_cid_));
}

TEST_F(MessageForwardTest, AKeyForwardedToAUserIsWrappedForTheConversationCreated) {
  // Carol has no chat with Dave yet: forwarding to his bare user id creates it.
  Know({1004});
  auto dave = std::make_unique<User>("1004");
  // Dave has to be signed in before the forward, as his copy is read from the events his engine
  // records.
  ASSERT_TRUE(dave->SignIn());
  const std::string document = "minutes for dave";
  std::string media_id;
  const std::string cwk = UploadEncrypted("minutes.txt", document, cid_, &media_id);
  const OVXMessage source = Sent(*bob_, cid_, FileContent("minutes.txt", media_id),
                                 {{"open_crypto", "1"}, {"open_crypto_cwk", cwk}, {"resource", cid_}});
  // A baseline is needed because the fixture has already opened other single chats. Exactly one
  // more creation may follow.
  const size_t creations = Requests("OVXConvService::CreateSingleConversation").size();
  ForwardAnswers answers;
  IMMessage::Instance().ForwardMessage(cid_, source.mid, {"1004"}, answers.OnSuccess(), answers.OnFailure());
  ASSERT_TRUE(answers.WaitFor(1));
  // The target was the bare user id, but the answer names the conversation that was created for
  // it.
  ASSERT_EQ(std::vector<std::string>{"1001:1004"}, answers.answers());
  EXPECT_EQ(creations + 1, Requests("OVXConvService::CreateSingleConversation").size());

  // Dave, the other member, opens the file with the key his copy carries, under the new conversation.
  const OVXMessage got = ReceivedBy(*dave, "1001:1004");
  // The medium was not uploaded again; only the key was wrapped anew. Opened then uses
  // "1001:1004", so a key wrapped for the source chat would fail in the next line.
  EXPECT_EQ(media_id, FileOf(got).f_mediaId);
  EXPECT_EQ(document, Opened(got));
}

TEST_F(MessageForwardTest, AFileThatDoesNotOpenFailsOnceAndLeavesNothing) {
  // Sealed for another conversation: the source conversation's key does not open it.
  const std::string media_id = UploadSealed("wrong.pdf", "for other eyes", "1002:1003");
  // The download itself must work here. Otherwise the answer would be "download file failed" and
  // decryption would never be tried.
  ServeMedia(media_id);
  const OVXMessage source = Sent(*bob_, cid_, FileContent("wrong.pdf", media_id), {{"open_crypto", "1"}});
  const size_t before = AliceCount(carol_cid_);
  ForwardAnswers answers;
  IMMessage::Instance().ForwardMessage(cid_, source.mid, {carol_cid_}, answers.OnSuccess(), answers.OnFailure());
  ASSERT_TRUE(answers.WaitFor(1));
  Settle();
  EXPECT_EQ(std::vector<std::string>{carol_cid_ + ":-3:decrypt file failed"}, answers.answers());
  EXPECT_EQ(before, AliceCount(carol_cid_));
  // The downloaded ciphertext must be removed on failure too, not just after a successful send.
  EXPECT_TRUE(Downloaded().empty());
}

// A picture whose key does not open it is not sent on as its ciphertext.
TEST_F(MessageForwardTest, APictureThatDoesNotOpenIsNotForwarded) {
  // The group has a parent because an encrypted picture is decrypted on its way there. In Carol's
  // chat the key would be re-wrapped and the picture itself never opened.
  const std::string parented = Group("parent-7");
  std::string image_id;
  // The key is wrapped for the chat of Bob and Carol while the message is sent in Alice's chat
  // with Bob, so it cannot open the picture there.
  const std::string cwk = UploadEncrypted("photo.png", "a picture for others", "1002:1003", &image_id);
  const OVXMessage source =
      Sent(*bob_, cid_, ImageContent("photo.png", image_id, 1, 1), {{"open_crypto", "1"}, {"open_crypto_cwk", cwk}});
  const size_t before = AliceCount(parented);
  ForwardAnswers answers;
  IMMessage::Instance().ForwardMessage(cid_, source.mid, {parented}, answers.OnSuccess(), answers.OnFailure());
  ASSERT_TRUE(answers.WaitFor(1));
  Settle();
  EXPECT_EQ(std::vector<std::string>{parented + ":-3:decrypt file failed"}, answers.answers());
  EXPECT_EQ(before, AliceCount(parented));
}

TEST_F(MessageForwardTest, ASharedFileIsDownloadedOnceAndSentToEachTarget) {
  const std::string group = Group(std::string());
  const std::string document = "shared from an application";
  Serve("/share/report.txt", Source("report.txt", document));
  Answer<Done> shared;
  // Dave has no conversation with Alice: it is created first.
  Know({1004});
  auto dave = std::make_unique<User>("1004");
  ASSERT_TRUE(dave->SignIn());
  // The three targets take the three possible forms: a single chat's id, a group's id and a bare
  // user id that has no conversation yet.
  IMMessage::Instance().SendFileMessage("report.txt", server_->Url("/share/report.txt"), {carol_cid_, group, "1004"},
                                        OnDone(shared), shared.OnFailure());
  ASSERT_TRUE(shared.Wait());
  EXPECT_TRUE(shared.succeeded());
  const OVXMessage at_carol = ReceivedBy(*carol_, carol_cid_);
  const OVXMessage in_group = ReceivedBy(*carol_, group);
  const OVXMessage at_dave = ReceivedBy(*dave, "1001:1004");
  Settle();
  // The group's own line may have its maker looked up meanwhile: only the file's fetches count.
  const std::vector<gateway::ReceivedRequest> requests = server_->requests();
  EXPECT_EQ(1, std::count_if(requests.begin(), requests.end(),
                             [](const gateway::ReceivedRequest& r) { return r.path == "/share/report.txt"; }));
  // One answer covers the whole share, unlike ForwardMessage, which answers for each target.
  EXPECT_EQ(1, shared.answers());
  for (const OVXMessage& got : {at_carol, in_group, at_dave}) {
    EXPECT_EQ("report.txt", FileOf(got).f_name) << got.cid;
    EXPECT_EQ(document, Opened(got)) << got.cid;
  }
  // One file message per target.
  const std::vector<OVXMessage> at_carol_all = carol_->msg_events->added.values();
  // Counted before the picture is shared below, as that adds a second message from Alice to the
  // same chat.
  EXPECT_EQ(1, std::count_if(at_carol_all.begin(), at_carol_all.end(),
                             [&](const OVXMessage& m) { return m.cid == carol_cid_ && m.sender.uid == "1001"; }));

  // An image is saved under its address's last segment, query included.
  Serve("/share/a.png", Source("a.png", "picture bytes"));
  Answer<Done> image_shared;
  // The route is registered without the query, since the gateway looks up the path alone; the
  // query must survive only in the saved file's name. No failure callback is given, so a failure
  // would show as the wait running out.
  IMMessage::Instance().SendImageMessage(server_->Url("/share/a.png?x=1"), {carol_cid_}, OnDone(image_shared), nullptr);
  ASSERT_TRUE(image_shared.Wait());
  const std::vector<std::string> names = Downloaded();
  // The file is still on disk after the success answer, so its name can be checked here. A
  // forward, by contrast, has removed its copies once it was sent.
  EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "a.png?x=1"));
  // The type is needed because Carol has already received report.txt in this chat, and the first
  // match would otherwise be that file.
  const OVXMessage picture = ReceivedBy(*carol_, carol_cid_, ostrel::yorb::CONTENT_TYPE_IMAGE);
  EXPECT_EQ("picture bytes", Opened(picture));
}

TEST_F(MessageForwardTest, ASharedDownloadThatFailsAnswersOnceAndSendsNothing) {
  const size_t before = AliceCount(carol_cid_);
  Answer<int> answer;
  // Both callbacks raise the same counter, so a success followed by a failure would count as 2. It
  // is shared with the lambdas and lives as long as they do.
  auto calls = std::make_shared<std::atomic<int>>(0);
  // Nothing is served under this path, so the gateway answers 404. Three targets are given to show
  // that one failed download does not turn into three failures.
  IMMessage::Instance().SendFileMessage(
      "missing.txt", server_->Url("/share/missing.txt"), {carol_cid_, cid_, "1003"},
      [calls, &answer] {
        ++*calls;
        answer.OnSuccess()(0);
      },
      [calls, &answer](const ErrorResult& e) {
        ++*calls;
        answer.OnFailure()(e);
      });
  ASSERT_TRUE(answer.Wait());
  Settle();
  // Read after settling, so that late answers for the other targets would have been counted.
  EXPECT_EQ(1, calls->load());
  ASSERT_TRUE(answer.failed());
  EXPECT_EQ(-3, answer.error().code());
  EXPECT_EQ("download file failed", answer.error().reasonA());
  EXPECT_EQ(before, AliceCount(carol_cid_));
}

}  // namespace
}  // namespace im_test
}  // namespace biz
