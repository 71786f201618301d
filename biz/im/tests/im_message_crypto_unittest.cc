// End-to-end encryption through the message hook between two users of the engine stand-in: what leaves Alice
// carries no plain text, what comes back opens, a failure to encrypt blocks the send while encryption is in
// force, and urgent-notice payloads that do not open show the failure text without key bytes in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_downloads.h"
#include "biz/im/im_message_util.h"
#include "biz/im/tests/im_message_fixture.h"
#include "utility/os_shell.h"
#include "utility/rapidjson_helper.h"
#include "utility/string_helper.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXMsgContent;
using ostrel::yorb::OVXMsgStructElement;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// Makes test bytes that depend on position and seed. The i / 300 term shifts the sequence by one
// every 300 bytes, so the data does not simply repeat every 256. With seed 1, byte 0 is 1, byte 1
// is 8, and byte 300 is 2102 & 0xff = 54.
std::string Pattern(size_t size, int seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i)
    out[i] = static_cast<char>((i * 7 + seed + i / 300) & 0xff);
  return out;
}

class MessageCryptoTest : public MessageFacadeTest {
 protected:
  // The folders are made before anything is pointed at them: tmp receives the encrypted uploads,
  // store plays the server's media storage, and fetched is the receiving device. Keeping them
  // apart lets a test compare what was uploaded with what was decrypted.
  void SetUp() override {
    MessageFacadeTest::SetUp();
    std::filesystem::create_directories(dir_ + "/tmp");
    std::filesystem::create_directories(dir_ + "/store");
    std::filesystem::create_directories(dir_ + "/fetched");
    AppContext::Instance().set_tmp_files_dir(base::FilePath(dir_ + "/tmp"));
    davidi_testing::SetMediaStoreDir(dir_ + "/store");
    // The media fetcher as the decryption reaches it: the stored file of each media id copied to this device.
    IMMessageDownloads downloads;
    const std::string fetched = dir_ + "/fetched/";
    // The folder name is captured by value because the fetcher is called after SetUp has returned.
    downloads.fetch_message_media = [fetched](OVXMessage& msg) {
      auto fetch = [&](const std::string& media_id, std::string* local_path, const std::string& name) {
        // An empty path means that the store does not know this media id, and the fetch then
        // answers false. The local name is the mid plus a suffix, so different messages, and a
        // video and its cover, do not overwrite each other.
        const std::string stored = davidi_testing::MediaFilePath(media_id);
        if (stored.empty())
          return false;
        *local_path = fetched + msg.mid + name;
        return utility::OsShell::ShellCopyFile(stored, *local_path);
      };
      ostrel::yorb::OVXMsgContent& content = msg.content;
      switch (content.content_type) {
        case ostrel::yorb::CONTENT_TYPE_IMAGE:
          return fetch(content.image_content.media_id, &content.image_content.local_path, ".img");
        // The video file is fetched first, and && skips the cover if that fails, so true means
        // that both files are on this device.
        case ostrel::yorb::CONTENT_TYPE_VIDEO:
          return fetch(content.video_content.media_id, &content.video_content.local_path, ".vid") &&
                 fetch(content.video_content.cover_media_id, &content.video_content.cover_local_path, ".cov");
        default:
          return false;
      }
    };
    SetIMMessageDownloads(downloads);
  }

  void TearDown() override {
    SetIMMessageDownloads(IMMessageDownloads());
    MessageFacadeTest::TearDown();
  }

  // Sends through Alice's engine, whose hook encrypts; the outcome as the engine reports it.
  bool AliceSends(const OVXMsgContent& content, OVXMessage* sent, ostrel::yorb::OVXError* error = nullptr) {
    ostrel::yorb::OVXMsgSendMessage record;
    record.cid = cid_;
    record.content = content;
    Outcome<OVXMessage> outcome;
    // The result arrives through the two callbacks, so outcome has to be waited for before its ok
    // and fail lists are read.
    alice_->msg->SendMessage(record, nullptr, outcome.OnOk(), outcome.OnFail(), {});
    EXPECT_TRUE(outcome.Wait());
    // sent is written only on success. After a refused send it keeps its earlier content, so a
    // caller has to check the answer before using it.
    if (outcome.ok.size())
      *sent = outcome.ok.last();
    if (outcome.fail.size() && error)
      *error = outcome.fail.last();
    return outcome.ok.size() == 1;
  }

  // The server's copy of a message: what left the sender's device.
  OVXMessage OnServer(const std::string& mid) {
    for (const OVXMessage& msg : davidi_testing::ServerMessages(cid_)) {
      if (msg.mid == mid)
        return msg;
    }
    // ADD_FAILURE marks the test as failed but lets it run on, since a method that returns a
    // message cannot use the ASSERT macros. The caller then gets a default message.
    ADD_FAILURE() << "not on the server: " << mid;
    return OVXMessage();
  }

  // Bob sends `content` with `extension` to Alice; the message as Alice's facade received it.
  OVXMessage ReceivedFromBob(const OVXMsgContent& content, const ostrel::yorb::OVXStringMap& extension) {
    const OVXMessage sent = Sent(*bob_, cid_, content, extension);
    // Messages are matched by mid, because the recorder may hold events of earlier sends as well.
    // The tests that use this method call Record() beforehand. What is returned comes from the
    // event, so it shows the content after Alice's receiving side has handled it.
    EXPECT_TRUE(recorder_->WaitFor("add", [&](const MsgEvent& e) { return e.msg.mid == sent.mid; }));
    for (const MsgEvent& event : recorder_->Of("add")) {
      if (event.msg.mid == sent.mid)
        return event.msg;
    }
    return OVXMessage();
  }

  // Lists everything in the tmp folder without filtering by name, so an empty result means that no
  // upload file of any kind is left.
  std::vector<std::string> EncFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/tmp"))
      files.push_back(entry.path().string());
    return files;
  }
};

TEST_F(MessageCryptoTest, ContentsLeaveSealedAndOpenWhenTheyComeBack) {
  StartCrypto();
  AttachAliceMessages();
  Record();
  // The three files differ in size and seed, so a cover decrypted in place of the movie, or a file
  // cut short, cannot pass for the right one.
  const std::string picture = Pattern(70000, 1), movie = Pattern(150000, 2), cover = Pattern(9000, 3);
  WriteAll(dir_ + "/photo.png", picture);
  WriteAll(dir_ + "/clip.mp4", movie);
  WriteAll(dir_ + "/cover.jpg", cover);

  OVXMsgContent text;
  text.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  text.text_content.text = "the vault code is 4711";
  OVXMsgContent mention;
  mention.content_type = ostrel::yorb::CONTENT_TYPE_STRUCT;
  OVXMsgStructElement words;
  words.element_type = ostrel::yorb::ELEMENT_TYPE_TEXT;
  words.text_content.text = "meet at the north gate ";
  OVXMsgStructElement who;
  who.element_type = ostrel::yorb::ELEMENT_TYPE_UID;
  who.uid_element.uid = ostrel::yorb::OVXUserId{"1002", "im.test"};
  mention.struct_content.elements = {words, who};
  OVXMsgContent image;
  image.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  image.image_content.local_path = dir_ + "/photo.png";
  image.image_content.file_name = "photo.png";
  image.image_content.width = 640;
  image.image_content.height = 480;
  OVXMsgContent video;
  video.content_type = ostrel::yorb::CONTENT_TYPE_VIDEO;
  video.video_content.local_path = dir_ + "/clip.mp4";
  video.video_content.cover_local_path = dir_ + "/cover.jpg";
  video.video_content.file_type = "mp4";

  // Text and structured text: no plain text leaves; the sealed form opens for Alice when Bob sends it back.
  OVXMessage sent;
  // ASSERT, because the lines below look the message up by sent.mid, which is filled only by a
  // successful send.
  ASSERT_TRUE(AliceSends(text, &sent));
  OVXMessage left = OnServer(sent.mid);
  EXPECT_EQ("", left.content.text_content.text);
  EXPECT_FALSE(left.content.text_content.encrypted_text.empty());
  EXPECT_EQ("1", left.extension["open_crypto"]);
  EXPECT_EQ("the vault code is 4711", ReceivedFromBob(left.content, left.extension).content.text_content.text);

  ASSERT_TRUE(AliceSends(mention, &sent));
  left = OnServer(sent.mid);
  // Sealing works element by element: the words are emptied, while the mention next to them keeps
  // its uid in readable form.
  EXPECT_EQ("", left.content.struct_content.elements[0].text_content.text);
  EXPECT_EQ("1002", left.content.struct_content.elements[1].uid_element.uid.uid);
  OVXMessage back = ReceivedFromBob(left.content, left.extension);
  EXPECT_EQ("meet at the north gate ", back.content.struct_content.elements[0].text_content.text);

  // Media: the stored files are ciphertext; fetched back, they decrypt beside the fetched file.
  ASSERT_TRUE(AliceSends(image, &sent));
  left = OnServer(sent.mid);
  EXPECT_EQ("", left.content.image_content.local_path);
  EXPECT_NE(picture, ReadAll(davidi_testing::MediaFilePath(left.content.image_content.media_id)));
  EXPECT_EQ("20", left.extension["open_crypto_version"]);
  EXPECT_EQ("640", left.extension["image_width"]);
  back = ReceivedFromBob(left.content, left.extension);
  EXPECT_EQ(picture, ReadAll(back.content.image_content.local_path));
  // The fetched file ends in ".img", so the "_dec.png" name is built by replacing that ending with
  // "_dec" and the extension of the sender's photo.png.
  EXPECT_TRUE(utility::EndsWith(back.content.image_content.local_path, "_dec.png", true));
  EXPECT_EQ(640, back.content.image_content.width);
  EXPECT_EQ(480, back.content.image_content.height);

  ASSERT_TRUE(AliceSends(video, &sent));
  left = OnServer(sent.mid);
  EXPECT_NE(movie, ReadAll(davidi_testing::MediaFilePath(left.content.video_content.media_id)));
  EXPECT_NE(cover, ReadAll(davidi_testing::MediaFilePath(left.content.video_content.cover_media_id)));
  back = ReceivedFromBob(left.content, left.extension);
  EXPECT_EQ(movie, ReadAll(back.content.video_content.local_path));
  EXPECT_EQ(cover, ReadAll(back.content.video_content.cover_local_path));
  EXPECT_TRUE(utility::EndsWith(back.content.video_content.local_path, "_dec.mp4", true));

  // The encrypted upload files are gone once the sends have ended.
  Settle();
  EXPECT_TRUE(EncFiles().empty());
}

TEST_F(MessageCryptoTest, AFailureToEncryptBlocksTheSendWhileEncryptionIsInForce) {
  StartCrypto();
  AttachAliceMessages();
  // Refusing the negotiation after StartCrypto leaves encryption switched on while sealing cannot
  // succeed. That is the situation in which the send must stop instead of falling back to plain
  // text.
  sorrin::testing::SetNegotiationRefused(true);
  OVXMsgContent text;
  text.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  text.text_content.text = "must not leave in the clear";
  OVXMessage sent;
  ostrel::yorb::OVXError error;
  EXPECT_FALSE(AliceSends(text, &sent, &error));
  EXPECT_EQ(-1, error.code);
  for (const OVXMessage& msg : davidi_testing::ServerMessages(cid_))
    EXPECT_NE("must not leave in the clear", msg.content.text_content.text);
  // This has to be checked before the empty text is sent, since that one does reach the server.
  EXPECT_TRUE(davidi_testing::ServerMessages(cid_).empty());

  // Nothing to hide: an empty text still goes.
  text.text_content.text.clear();
  // An empty text cannot be sealed either, but it does not need to be, so a failure to seal alone
  // does not stop a message. It goes out even though negotiation is still refused.
  EXPECT_TRUE(AliceSends(text, &sent));
}

TEST_F(MessageCryptoTest, WithoutEncryptionMessagesGoAsTheyAre) {
  // StartCrypto is left out on purpose; otherwise the sending path is the same as above. The
  // message also carries no open_crypto marker, so a receiver will not try to open it.
  AttachAliceMessages();
  OVXMsgContent text;
  text.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  text.text_content.text = "no end-to-end here";
  OVXMessage sent;
  ASSERT_TRUE(AliceSends(text, &sent));
  const OVXMessage left = OnServer(sent.mid);
  EXPECT_EQ("no end-to-end here", left.content.text_content.text);
  EXPECT_EQ(0u, left.extension.count("open_crypto"));
}

TEST_F(MessageCryptoTest, ATextSealedForAnotherConversationStaysSealed) {
  StartCrypto();
  AttachAliceMessages();
  Record();
  const OVXMsgContent foreign = Sealed("1001:1003", "not for this chat");
  // The text is sealed for 1001:1003 but arrives in cid_ with the marker set. The message is still
  // delivered, with its text empty and the sealed form unchanged, so a text that does not open is
  // neither lost nor damaged.
  const OVXMessage got = ReceivedFromBob(foreign, {{"open_crypto", "1"}});
  EXPECT_EQ("", got.content.text_content.text);
  EXPECT_EQ(foreign.text_content.encrypted_text, got.content.text_content.encrypted_text);
}

// Fetched files are named by the media server, not always with a dot: each decrypts beside itself, under a
// name of its own, whatever dots the folders above it carry; a picture that does not open is not shown.
TEST_F(MessageCryptoTest, EachFetchedPictureDecryptsBesideItself) {
  StartCrypto();
  // The folder name has a dot and the fetched names have none. Cutting the extension at the last
  // dot of the whole path would turn media.store/first and media.store/second both into
  // media_dec.png, so the second picture would get the first one's file.
  const std::string folder = dir_ + "/media.store";
  std::filesystem::create_directories(folder);
  std::map<std::string, std::string> sealed_of;  // mid to its sealed file
  std::map<std::string, std::string> cwk_of;
  for (const char* mid : {"first", "second"}) {
    const std::string src = dir_ + "/" + mid + "-src";
    WriteAll(src, Pattern(5000, mid[0]));
    // encrypt_file allocates the key buffer and hands it over, so it is released with
    // crypto_buffer_free once the bytes are copied. The copy uses p_size because a key is binary
    // data, not a terminated string.
    cs_buffer_* cwk = nullptr;
    ASSERT_EQ(0, encrypt_file(cid_.c_str(), src.c_str(), (src + ".sealed").c_str(), &cwk));
    cwk_of[mid] = base::Base64Encode(std::string(reinterpret_cast<const char*>(cwk->p_buf), cwk->p_size));
    crypto_buffer_free(cwk);
    sealed_of[mid] = src + ".sealed";
  }
  // The second picture again, in a message of another conversation.
  sealed_of["stranger"] = sealed_of["second"];
  cwk_of["stranger"] = cwk_of["second"];
  IMMessageDownloads downloads;
  // sealed_of is captured as a copy, so the entry for "stranger" has to be added before this line.
  // A copy inside a lambda is const, which is why at() is used instead of the index operator.
  downloads.fetch_message_media = [folder, sealed_of](OVXMessage& msg) {
    msg.content.image_content.local_path = folder + "/" + msg.mid;
    return utility::OsShell::ShellCopyFile(sealed_of.at(msg.mid), msg.content.image_content.local_path);
  };
  SetIMMessageDownloads(downloads);

  // "stranger" has the same file and key as "second" and differs only in the conversation id. That
  // it does not open shows that the id takes part in opening the file, so a picture cannot be
  // moved to another conversation.
  struct Case {
    const char* mid;
    std::string cid;
    bool opens;
  } cases[] = {
      {"first", cid_, true},
      {"second", cid_, true},
      {"stranger", "1001:1003", false},
  };
  for (const Case& c : cases) {
    OVXMessage image;
    image.cid = c.cid;
    image.mid = c.mid;
    image.content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
    image.content.image_content.file_name = "photo.png";
    image.extension = {{"open_crypto", "1"}, {"open_crypto_cwk", cwk_of[c.mid]}};
    EXPECT_EQ(c.opens, DecryptImageMessage(image)) << c.mid << " " << c.cid;
    if (!c.opens) {
      // The fetcher had set this path to the sealed file. It has to be empty again, or the
      // ciphertext would be shown as the picture.
      EXPECT_EQ("", image.content.image_content.local_path) << c.mid;
      continue;
    }
    EXPECT_EQ(folder + "/" + c.mid + "_dec.png", image.content.image_content.local_path);
    EXPECT_EQ(Pattern(5000, c.mid[0]), ReadAll(image.content.image_content.local_path)) << c.mid;
  }
}

// An urgent-notice card is opened once: opened again, it neither changes nor takes itself for its payload.
TEST_F(MessageCryptoTest, AnUrgentNoticeIsOpenedOnce) {
  StartCrypto();
  const std::string acl = get_todo_acl();
  ASSERT_FALSE(acl.empty());
  const std::string notice = R"({"text":"evacuate floor 3","attachments":[]})";
  // The output strings are made larger than needed, the notice plus 512 bytes and 256 for the
  // header, because the call writes into them directly. The real lengths come back in sealed_len
  // and header_len, and both strings are cut to them before use.
  std::string sealed(notice.size() + 512, '\0'), header(256, '\0');
  int sealed_len = 0, header_len = 0;
  ASSERT_EQ(0, sorrin::Pylor::H5AppRequest::SymEncryptBuffer(
                   acl.data(), static_cast<int>(acl.size()), reinterpret_cast<const unsigned char*>(notice.data()),
                   static_cast<int>(notice.size()), reinterpret_cast<unsigned char*>(&sealed[0]), &sealed_len,
                   reinterpret_cast<unsigned char*>(&header[0]), &header_len));
  const std::string meta = R"({"encryptMeta":{"encrypted":true,"params":{"acl":")" + base::Base64Encode(acl) +
                           R"(","cwk":")" + base::Base64Encode(header.substr(0, header_len)) + R"("}}})";
  // Writes a number as four bytes with the highest first: 1 becomes 00 00 00 01, and 300 becomes
  // 00 00 01 2C.
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The container is the magic, the version, the conversation id with its length in front, the
  // metadata with its length in front, and then the payload up to the end. The lengths count
  // bytes, so they must match the strings exactly or the reader takes the following parts from the
  // wrong place.
  const std::string container = std::string(EncryptMessage::kMagic, EncryptMessage::kMagicSize) + be32(1) +
                                be32(static_cast<uint32_t>(cid_.size())) + cid_ +
                                be32(static_cast<uint32_t>(meta.size())) + meta + sealed.substr(0, sealed_len);
  OVXMessage card;
  card.cid = cid_;
  card.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  card.content.custom_content.type = kMsgContentTypeZellCard;
  card.content.custom_content.binary_data =
      R"({"attachments":[{"extension":{"bizContent":"","zellBody":")" + base::Base64Encode(container) + R"("}}]})";

  ASSERT_TRUE(DecryptCustomMessage(card));
  const std::string opened = card.content.custom_content.binary_data;
  ZellCardAttachments result;
  ASSERT_TRUE(rapid_json::JsonStrToClass(opened, result));
  ASSERT_EQ(1u, result.attachments.size());
  // The opened notice goes into bizContent as a string, so it is JSON inside JSON and must come
  // back character for character.
  EXPECT_EQ(notice, result.attachments[0].extension.bizContent);
  EXPECT_EQ(1u, card.local_extension.count("has_decypt"));

  // Marked: a second pass answers false and changes nothing.
  EXPECT_FALSE(DecryptCustomMessage(card));
  EXPECT_EQ(opened, card.content.custom_content.binary_data);
  // A copy that lost its mark still does not nest the card in itself.
  card.local_extension.clear();
  // The answer is not checked here because only the content matters: the card must still have one
  // attachment, with the notice itself in bizContent and not the card's own JSON.
  DecryptCustomMessage(card);
  ASSERT_TRUE(rapid_json::JsonStrToClass(card.content.custom_content.binary_data, result));
  ASSERT_EQ(1u, result.attachments.size());
  EXPECT_EQ(notice, result.attachments[0].extension.bizContent);
}

// An urgent-notice card whose payload does not open shows the failure text; the log holds no key bytes.
TEST_F(MessageCryptoTest, AnUrgentNoticeThatDoesNotOpenShowsTheFailureText) {
  StartCrypto();
  // Both values contain the word SECRET so that the search in the log further down can recognise
  // them. Neither is a usable key, and the payload is no ciphertext, so opening is bound to fail.
  const std::string acl = "ACL-SECRET-BYTES", cwk = "CWK-SECRET-BYTES";
  const std::string meta = R"({"encryptMeta":{"encrypted":true,"params":{"acl":")" + base::Base64Encode(acl) +
                           R"(","cwk":")" + base::Base64Encode(cwk) + R"("}}})";
  const std::string payload = "not a ciphertext";
  // The extension rides in the container in front of the payload.
  std::string with_meta(EncryptMessage::kMagic, EncryptMessage::kMagicSize);
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  with_meta += be32(1) + be32(static_cast<uint32_t>(cid_.size())) + cid_ + be32(static_cast<uint32_t>(meta.size())) +
               meta + payload;
  // The "extra" member belongs to none of the attachment types. It is there to show what happens
  // to unknown members when the card is written again.
  const std::string card_json = R"({"attachments":[{"extension":{"bizContent":"","zellBody":")" +
                                base::Base64Encode(with_meta) + R"("}}],"extra":1})";
  OVXMessage card;
  card.cid = cid_;
  card.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  card.content.custom_content.type = kMsgContentTypeZellCard;
  card.content.custom_content.binary_data = card_json;

  // The answer is stored and checked only after the capture has ended. An ASSERT in between would
  // leave the test while stderr was still being captured.
  testing::internal::CaptureStderr();
  OVXMessage opened = card;
  const bool handled = DecryptCustomMessage(opened);
  const std::string log = testing::internal::GetCapturedStderr();
  // True here means that the card was dealt with, not that it opened: its content has been
  // rewritten to show the failure text.
  ASSERT_TRUE(handled);
  ZellCardAttachments result;
  ASSERT_TRUE(rapid_json::JsonStrToClass(opened.content.custom_content.binary_data, result));
  ASSERT_EQ(1u, result.attachments.size());
  // The failure text has the same JSON shape as a real notice, a text and a list of attachments,
  // so whatever displays the card can read both in the same way.
  EXPECT_EQ(R"({"text":"Decrypt Message Failed.","attachments":[]})", result.attachments[0].extension.bizContent);
  EXPECT_EQ(base::Base64Encode(with_meta), result.attachments[0].extension.zellBody);
  // The card is written anew from the types it was read into, so a member they do not know is gone
  // afterwards.
  EXPECT_EQ(std::string::npos, opened.content.custom_content.binary_data.find("extra"));
  EXPECT_NE(std::string::npos, log.find("decrypt message failed, error code: "));
  EXPECT_EQ(std::string::npos, log.find("SECRET"));

  struct Case {
    const char* label;
    std::string binary;
    ostrel::yorb::OVXStringMap local_extension;
    bool answer;
  };
  // In these rows nothing is rewritten: the answer is false and the JSON stays exactly as it was.
  // The first row uses the very card that gave true above, so the has_decypt mark alone makes the
  // difference. The last row carries its payload in bizContent and has no zellBody.
  const Case cases[] = {
      {"already decrypted", card_json, {{"has_decypt", "1"}}, false},
      {"no attachments", R"({"attachments":[]})", {}, false},
      {"wrong magic",
       R"({"attachments":[{"extension":{"bizContent":"QUJDREVGR0hJSktMTU5PUFFSU1RVVldY"}}]})",
       {},
       false},
  };
  for (const Case& c : cases) {
    // Each row starts from card, which is still in its first state because the pass above worked
    // on the copy named opened.
    OVXMessage msg = card;
    msg.content.custom_content.binary_data = c.binary;
    msg.local_extension = c.local_extension;
    EXPECT_EQ(c.answer, DecryptCustomMessage(msg)) << c.label;
    EXPECT_EQ(c.binary, msg.content.custom_content.binary_data) << c.label;
  }
  // Other custom kinds pass unchanged.
  OVXMessage file = card;
  file.content.custom_content.type = kMsgContentTypeFile;
  // The JSON is the same card as before, so the custom type alone decides whether it is opened.
  // For another type the answer is true with the content unchanged, unlike the false of the rows
  // above.
  EXPECT_TRUE(DecryptCustomMessage(file));
  EXPECT_EQ(card_json, file.content.custom_content.binary_data);
}

}  // namespace
}  // namespace im_test
}  // namespace biz
