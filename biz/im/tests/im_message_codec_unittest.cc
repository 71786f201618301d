// The content steps on their own: what each encryption answers and leaves, the names and reuse of decrypted
// files, and the hook's receive step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "biz/im/im_message_downloads.h"
#include "biz/im/im_message_hook.h"
#include "biz/im/im_message_util.h"
#include "biz/im/tests/im_message_fixture.h"
#include "utility/os_shell.h"
#include "utility/string_helper.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXMsgStructElement;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so a comparison with expected content then fails instead of throwing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

OVXMessage Text(const std::string& cid, const std::string& text) {
  OVXMessage msg;
  msg.cid = cid;
  msg.content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  msg.content.text_content.text = text;
  return msg;
}

class MessageCodecTest : public MessageFacadeTest {
 protected:
  // The base SetUp runs first because the paths below use dir_, and the tmp folder exists before
  // it is handed to AppContext: encrypted uploads are written there.
  void SetUp() override {
    MessageFacadeTest::SetUp();
    std::filesystem::create_directories(dir_ + "/tmp");
    AppContext::Instance().set_tmp_files_dir(base::FilePath(dir_ + "/tmp"));
    StartCrypto();
  }
  void TearDown() override {
    // The installed fetcher holds a pointer to this fixture through its capture, so it is replaced
    // before the fixture goes away.
    SetIMMessageDownloads(IMMessageDownloads());
    MessageFacadeTest::TearDown();
  }

  // Media fetches answer with `file` copied into the fetch folder under `name`, counting the fetches.
  void FetchAs(const std::string& file, const std::string& name) {
    IMMessageDownloads downloads;
    const std::string target = dir_ + "/" + name;
    // file and target are captured by value because the fetcher runs long after FetchAs has
    // returned. The count goes up before the copy, so a fetch that fails is counted as well.
    downloads.fetch_message_media = [this, file, target](OVXMessage& msg) {
      ++fetches_;
      if (!utility::OsShell::ShellCopyFile(file, target))
        return false;
      // Both path fields are set so that the same fetcher serves DecryptImageMessage and
      // DecryptGeoMessage.
      msg.content.image_content.local_path = target;
      msg.content.geo_content.pic_local_path = target;
      return true;
    };
    SetIMMessageDownloads(downloads);
  }

  // An image message as a peer's device receives it: encrypted here from `plain`, then the local paths gone.
  OVXMessage ReceivedImage(const std::string& plain, const std::string& file_name, int32_t file_type) {
    std::ofstream(dir_ + "/source", std::ios::binary) << plain;
    OVXMessage msg;
    msg.cid = cid_;
    msg.content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
    msg.content.image_content.local_path = dir_ + "/source";
    msg.content.image_content.file_name = file_name;
    msg.content.image_content.file_type = static_cast<ostrel::yorb::OVXMsgImageFileType>(file_type);
    msg.content.image_content.width = 32;
    msg.content.image_content.height = 24;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // method returns a message.
    EXPECT_TRUE(EncryptImageMessage(msg));
    // FetchAs copies the upload path into its fetcher, so this has to come before upload_path is
    // cleared below.
    FetchAs(msg.content.image_content.upload_path, "fetched.img");
    msg.content.image_content.local_path.clear();
    msg.content.image_content.upload_path.clear();
    // With the size zeroed here, the width of 32 that a test sees after decryption must have
    // travelled in the message's extension.
    msg.content.image_content.width = 0;
    msg.content.image_content.height = 0;
    return msg;
  }

  int fetches_ = 0;
};

TEST_F(MessageCodecTest, EncryptionAnswersAndWhatItLeaves) {
  OVXMessage msg = Text(cid_, "");
  // An empty text answers false and gets no marker: false means that nothing was sealed, not
  // necessarily that something went wrong.
  EXPECT_FALSE(EncryptTextMessage(msg));
  EXPECT_EQ(0u, msg.extension.count("open_crypto"));

  msg = Text(cid_, "forwarded");
  // A parent_cid in the local extension keeps the text readable. EncryptionRequired answers false
  // for it too, so the unsealed message is not one that must be held back.
  msg.local_extension["parent_cid"] = "1001:1003";
  EXPECT_FALSE(EncryptTextMessage(msg));
  EXPECT_EQ("forwarded", msg.content.text_content.text);
  EXPECT_FALSE(EncryptionRequired(msg));

  // A sealed text: an envelope of version 1 for this conversation, and no plain text left.
  msg = Text(cid_, "sealed");
  ASSERT_TRUE(EncryptTextMessage(msg));
  EXPECT_EQ("", msg.content.text_content.text);
  std::string bytes;
  ASSERT_TRUE(base::Base64Decode(msg.content.text_content.encrypted_text, &bytes));
  EncryptMessage container(1, cid_);
  std::string payload;
  ZvcryptoError err;
  ASSERT_TRUE(container.Read(bytes, payload, err));
  EXPECT_EQ(1u, container.version());
  EXPECT_EQ(cid_, container.cid());
  EXPECT_TRUE(DecryptTextMessage(msg));
  EXPECT_EQ("sealed", msg.content.text_content.text);

  // Only mentions: nothing to seal, nothing marked.
  OVXMessage mentions;
  mentions.cid = cid_;
  mentions.content.content_type = ostrel::yorb::CONTENT_TYPE_STRUCT;
  OVXMsgStructElement who;
  who.element_type = ostrel::yorb::ELEMENT_TYPE_UID;
  mentions.content.struct_content.elements = {who};
  // Unlike the empty text above, a structured message with nothing to seal answers true, so the
  // marker, not the answer, tells whether anything was encrypted.
  EXPECT_TRUE(EncryptStructMessage(mentions));
  EXPECT_FALSE(isMsgCrypto(mentions));
  EXPECT_FALSE(EncryptionRequired(mentions));

  OVXMessage audio;
  audio.content.content_type = ostrel::yorb::CONTENT_TYPE_AUDIO;
  EXPECT_FALSE(EncryptAudioMessage(audio));

  // An image already encrypted is not encrypted again.
  OVXMessage image;
  image.cid = cid_;
  image.content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  image.extension["open_crypto_cwk"] = "a2V5";
  image.content.image_content.local_path = dir_ + "/missing.png";
  // The key already in the extension decides this. The local file does not exist, so answering
  // true with an empty upload_path shows that the file was never needed.
  EXPECT_TRUE(EncryptImageMessage(image));
  EXPECT_EQ("", image.content.image_content.upload_path);

  // A video whose cover cannot be encrypted still goes encrypted, its cover fields as they were.
  std::ofstream(dir_ + "/v.mp4", std::ios::binary) << "video bytes";
  OVXMessage video;
  video.cid = cid_;
  video.content.content_type = ostrel::yorb::CONTENT_TYPE_VIDEO;
  video.content.video_content.local_path = dir_ + "/v.mp4";
  video.content.video_content.cover_local_path = dir_ + "/no-cover.jpg";
  video.content.video_content.cover_upload_path = "as before";
  video.content.video_content.width = 320;
  ASSERT_TRUE(EncryptVideoMessage(video));
  EXPECT_EQ("as before", video.content.video_content.cover_upload_path);
  EXPECT_TRUE(utility::EndsWith(video.content.video_content.upload_path, "v.mp4.enc", true));
  // Width travels as decimal text in the extension, 320 as "320".
  EXPECT_EQ("320", video.extension["video_width"]);
  EXPECT_FALSE(video.extension["open_crypto_cwk"].empty());

  struct Marker {
    const char* value;
    bool crypto;
  };
  // A null value here means that the key is absent. Only an absent key and "0" count as not
  // encrypted; a key that is present but empty counts as encrypted.
  for (const Marker& m : {Marker{nullptr, false}, Marker{"0", false}, Marker{"1", true}, Marker{"", true}}) {
    OVXMessage marked;
    if (m.value)
      marked.extension["open_crypto"] = m.value;
    EXPECT_EQ(m.crypto, isMsgCrypto(marked)) << (m.value ? m.value : "absent");
  }
  OVXMessage notice;
  // The presence of zellId is what matters, not its content: the tag goes from -1 to 2 although
  // the value is empty.
  EXPECT_EQ(-1, getPrivateTag(notice));
  notice.user_extension["zellId"] = "";
  EXPECT_EQ(2, getPrivateTag(notice));
}

TEST_F(MessageCodecTest, EncryptedUploadsHaveNamesOfTheirOwn) {
  std::ofstream(dir_ + "/a.png", std::ios::binary) << "same name";
  OVXMessage first, second;
  for (OVXMessage* msg : {&first, &second}) {
    msg->cid = cid_;
    msg->content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
    msg->content.image_content.local_path = dir_ + "/a.png";
    msg->content.image_content.width = 640;
    msg->content.image_content.height = 480;
    ASSERT_TRUE(EncryptImageMessage(*msg));
  }
  const ostrel::yorb::OVXMsgImageContent& image = first.content.image_content;
  // Both uploads come from the same source file. If they shared a name, the second would overwrite
  // the first, and dropping one send's file would take the other's too.
  EXPECT_NE(image.upload_path, second.content.image_content.upload_path);
  // The 5 is the length of "/tmp/", so this compares the folder part of the path.
  EXPECT_EQ(dir_ + "/tmp/", image.upload_path.substr(0, dir_.size() + 5));
  EXPECT_TRUE(utility::EndsWith(image.upload_path, "a.png.enc", true));
  EXPECT_EQ("file/unknown", image.mime_type);
  // The size is that of the encrypted file, not of the nine bytes in a.png.
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(image.upload_path)), image.size);
  EXPECT_EQ("640", first.extension["image_width"]);
  EXPECT_EQ("480", first.extension["image_height"]);
  EXPECT_EQ("20", first.extension["open_crypto_version"]);

  // Once tracked for a send, they go when the send ends.
  first.localid = "l1";
  // The upload is looked up by conversation and localid, so localid has to be set before tracking.
  // The second message was never tracked, which is why its file outlives the drop.
  TrackEncryptedUpload(first);
  DropEncryptedUploads(cid_, "l1");
  EXPECT_FALSE(std::filesystem::exists(image.upload_path));
  EXPECT_TRUE(std::filesystem::exists(second.content.image_content.upload_path));
}

TEST_F(MessageCodecTest, DecryptedImagesAreNamedSafelyAndReused) {
  struct Case {
    const char* label;
    std::string file_name;
    int32_t file_type;
    std::string suffix;
  };
  // The fetched file is fetched.img, so the result is "fetched", then "_dec", then an extension.
  // That comes from the sender's file name with its case kept, else from the file type (4 gives
  // gif), else it is "dec". The last name has slashes after its dots and falls back to "dec",
  // staying in the same folder.
  const Case cases[] = {
      {"sender's extension", "holiday.JPG", -1, "fetched_dec.JPG"},
      {"type table", "noextension", 4, "fetched_dec.gif"},
      {"unknown type", "noextension", -1, "fetched_dec.dec"},
      {"path characters", "evil./../../x", 2, "fetched_dec.dec"},
  };
  for (const Case& c : cases) {
    OVXMessage msg = ReceivedImage("pixels of " + c.file_name, c.file_name, c.file_type);
    ASSERT_TRUE(DecryptImageMessage(msg)) << c.label;
    EXPECT_EQ(dir_ + "/" + c.suffix, msg.content.image_content.local_path) << c.label;
    EXPECT_EQ("pixels of " + c.file_name, ReadAll(msg.content.image_content.local_path)) << c.label;
    EXPECT_EQ(32, msg.content.image_content.width) << c.label;
    // The last two rows both decrypt to fetched_dec.dec. Without this removal the fourth would
    // find the third's file and reuse its content.
    std::filesystem::remove(msg.content.image_content.local_path);
  }

  // A second call fetches again, finds the decrypted file and only points at it.
  OVXMessage msg = ReceivedImage("reused", "r.png", -1);
  // The copy is taken before decryption, so it has no local path yet. Writing "kept" over the
  // decrypted file then makes a second decryption visible, since that would bring back "reused".
  OVXMessage again = msg;
  ASSERT_TRUE(DecryptImageMessage(msg));
  std::ofstream(msg.content.image_content.local_path, std::ios::binary) << "kept";
  ASSERT_TRUE(DecryptImageMessage(again));
  EXPECT_EQ(msg.content.image_content.local_path, again.content.image_content.local_path);
  EXPECT_EQ("kept", ReadAll(again.content.image_content.local_path));

  // A local path already set: nothing is fetched.
  const int fetched = fetches_;
  EXPECT_TRUE(DecryptImageMessage(again));
  EXPECT_EQ(fetched, fetches_);

  // A wrong key leaves nothing at the decrypted path, and the fetched ciphertext is not taken for the picture.
  std::filesystem::remove(dir_ + "/fetched_dec.png");
  // The earlier fetched_dec.png had to be removed first: this message decrypts to the same name,
  // and an existing file would be reused whatever the key.
  OVXMessage wrong = ReceivedImage("secret pixels", "w.png", -1);
  wrong.extension["open_crypto_cwk"] = base::Base64Encode("not the key");
  EXPECT_FALSE(DecryptImageMessage(wrong));
  EXPECT_EQ("", wrong.content.image_content.local_path);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/fetched_dec.png"));
  // rfind with position 0 returns 0 exactly when the name begins with ".part-", so this checks
  // that no partly written file stays behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_NE(0u, entry.path().filename().string().rfind(".part-", 0)) << entry.path();

  // A failed fetch answers false; a location without the marker too.
  SetIMMessageDownloads(IMMessageDownloads());
  OVXMessage unfetched = ReceivedImage("x", "x.png", -1);
  // ReceivedImage installs a working fetcher of its own, so the empty one has to be set again
  // after it.
  SetIMMessageDownloads(IMMessageDownloads());
  EXPECT_FALSE(DecryptImageMessage(unfetched));
  FetchAs(dir_ + "/source", "geo.pic");
  OVXMessage geo;
  geo.content.content_type = ostrel::yorb::CONTENT_TYPE_GEO;
  EXPECT_FALSE(DecryptGeoMessage(geo));
}

// A picture whose files 清除缓存 took is no longer local: its old path is forgotten and it is fetched and decrypted
// again; a path that is an address of the media server stands for itself.
TEST_F(MessageCodecTest, APictureWhoseFilesWentIsFetchedAgain) {
  OVXMessage msg = ReceivedImage("cleared away", "c.png", -1);
  ASSERT_TRUE(DecryptImageMessage(msg));
  EXPECT_TRUE(MediaIsLocal(msg));
  const int fetched = fetches_;
  std::filesystem::remove(msg.content.image_content.local_path);
  std::filesystem::remove(dir_ + "/fetched.img");
  // The path is still set at this point, so the answer depends on the file being on disk, not on
  // the field being filled.
  EXPECT_FALSE(MediaIsLocal(msg));
  OVXMessage forgotten = msg;
  // Clearing the old path is what makes the new fetch possible: DecryptImageMessage fetches
  // nothing while a local path is set. Working on a copy leaves msg with its old path for the
  // served case below.
  ForgetMissingMedia(forgotten);
  EXPECT_EQ("", forgotten.content.image_content.local_path);
  ASSERT_TRUE(DecryptImageMessage(forgotten));
  EXPECT_EQ(fetched + 1, fetches_);
  EXPECT_EQ("cleared away", ReadAll(forgotten.content.image_content.local_path));
  EXPECT_TRUE(MediaIsLocal(forgotten));

  OVXMessage served = msg;
  served.content.image_content.local_path = "http://media.test/c.png";
  EXPECT_TRUE(MediaIsLocal(served));
  ForgetMissingMedia(served);
  EXPECT_EQ("http://media.test/c.png", served.content.image_content.local_path);
}

// A location's picture travels encrypted like an image: shown once decrypted, and with a wrong key neither the
// ciphertext is shown as the picture nor the message counted as decrypted.
TEST_F(MessageCodecTest, ALocationPictureIsShownOnlyOnceDecrypted) {
  const struct {
    const char* label;
    bool right_key;
  } cases[] = {{"right key", true}, {"wrong key", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // An encrypted image supplies the key and the extension for the location, and ReceivedImage
    // also installs the fetcher that fills pic_local_path.
    const OVXMessage sealed = ReceivedImage("map of the square", "map.jpg", -1);
    OVXMessage geo;
    geo.cid = cid_;
    geo.extension = sealed.extension;
    if (!c.right_key)
      geo.extension["open_crypto_cwk"] = base::Base64Encode("not the key");
    geo.content.content_type = ostrel::yorb::CONTENT_TYPE_GEO;
    geo.content.geo_content.location_name = "the square";
    EXPECT_EQ(c.right_key, DecryptGeoMessage(geo));
    const std::string& shown = geo.content.geo_content.pic_local_path;
    if (c.right_key) {
      // For a location the extension is added to the whole fetched name, while an image gets
      // "_dec" in place of ".img".
      EXPECT_EQ(dir_ + "/fetched.img.jpg", shown);
      EXPECT_EQ("map of the square", ReadAll(shown));
    } else {
      EXPECT_EQ("", shown);
      EXPECT_FALSE(std::filesystem::exists(dir_ + "/fetched.img.jpg"));
    }
    // Both rounds use this path, so a picture left by the right key could be taken for a result of
    // the wrong one.
    std::filesystem::remove(dir_ + "/fetched.img.jpg");
  }
}

TEST_F(MessageCodecTest, TheReceiveStepReturnsOnlyWhatItDecrypted) {
  IMMessageHook hook;
  OVXMessage sealed = Text(cid_, "for the hook");
  ASSERT_TRUE(EncryptTextMessage(sealed));
  OVXMessage link;
  link.content.content_type = ostrel::yorb::CONTENT_TYPE_LINK;
  link.extension["open_crypto"] = "1";
  OVXMessage other_kind;
  other_kind.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  other_kind.content.custom_content.type = kMsgContentTypeFile;
  // Of the four, the plain text and the link are not returned, the link despite its marker. The
  // sealed text and the custom message come back in their input order; the custom one needs no
  // marker.
  const std::vector<OVXMessage> input = {Text(cid_, "plain"), sealed, link, other_kind};
  const std::vector<OVXMessage> received = hook.PreReceiveMessage(input);
  ASSERT_EQ(2u, received.size());
  EXPECT_EQ("for the hook", received[0].content.text_content.text);
  EXPECT_EQ(ostrel::yorb::CONTENT_TYPE_CUSTOM, received[1].content.content_type);
  // The input is const and still sealed, so the query step has to decrypt for itself and arrive at
  // the same result.
  const std::vector<OVXMessage> queried = hook.PreQueryMessage(input);
  ASSERT_EQ(received.size(), queried.size());
  EXPECT_EQ(received[0].content.text_content.text, queried[0].content.text_content.text);
}

}  // namespace
}  // namespace im_test
}  // namespace biz
