// Downloads of message media and of media ids over the local media server: the encryption mode table, the
// callbacks of each road, decryption with keys stored by an encrypted upload, and what is left on disk after
// each kind of failure.
#include "biz/im/im_file_downloader.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "biz/crypto/crypto_service.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_message_downloads.h"
#include "biz/im/im_file_service.h"
#include "biz/im/im_file_uploader.h"
#include "biz/im/im_message_util.h"
#include "biz/im/tests/files/im_file_fixture.h"
#include "utility/base64.h"

namespace biz {
namespace file_test {
namespace {

using ostrel::yorb::OVXMessage;

// File message whose custom content is passed in as raw JSON. The cid matters beyond addressing:
// for files encrypted for a conversation it selects the key.
OVXMessage FileMessage(const std::string& custom_json, const ostrel::yorb::OVXStringMap& extension = {}) {
  OVXMessage msg;
  msg.cid = "1001:1002";
  msg.mid = "mid-1";
  msg.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  msg.content.custom_content.type = kMsgContentTypeFile;
  msg.content.custom_content.binary_data = custom_json;
  msg.extension = extension;
  return msg;
}

// Attachment JSON naming one file. An empty id is allowed and gives an attachment that is present
// but has nothing to download.
std::string Attachment(const std::string& media_id) {
  return R"({"attachments":[{"extension":{"f_name":"a.txt","f_mediaId":")" + media_id + R"("}}]})";
}

// Message metadata marking the file encrypted with the given Base64 keys.
std::string Metas(const std::string& acl, const std::string& cwk) {
  // The keys are pasted in without escaping, which works because Base64 has no quotes or
  // backslashes.
  return R"({"file":{"encrypted":true,"params":{"acl":")" + acl + R"(","cwk":")" + cwk + R"("}}})";
}

// Half-written files a download left in a folder.
std::vector<std::string> PartsIn(const std::string& dir) {
  std::vector<std::string> parts;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // rfind with position 0 can match only at the very start, so this is a prefix test. A name
    // with .part- further in is not counted.
    if (entry.path().filename().string().rfind(".part-", 0) == 0)
      parts.push_back(entry.path().string());
  }
  return parts;
}

// Adds two ways to run a download and record its callbacks in order. Download calls the file
// message road directly and can pass keys; Save enters through DownloadFile, which also takes
// pictures and videos.
class IMFileDownloaderTest : public ImFileTest {
 protected:
  // The download hooks are shared by the whole process, and the ones the tests install refer to
  // their own locals. Resetting them keeps a later test from calling into variables that no longer
  // exist.
  void TearDown() override {
    SetIMMessageDownloads(IMMessageDownloads());
    ImFileTest::TearDown();
  }

  // Runs a file message download to its end and returns the callbacks as text, such as "create:0".
  // The empty first argument leaves the choice of media id to the attachment. Keys left empty mean
  // that the message's own are used.
  std::vector<std::string> Download(const OVXMessage& msg, const std::string& path, const std::string& acl = "",
                                    const std::string& cwk = "") {
    Transfer transfer;
    IMFileDownloader::Instance().DownloadCommonFile(std::string(), msg, path, transfer.OnCreate(),
                                                    transfer.OnProgress(), transfer.OnSuccess(), transfer.OnFailure(),
                                                    acl, cwk);
    EXPECT_TRUE(transfer.Wait());
    EXPECT_TRUE(transfer.progress_zero());
    return transfer.events();
  }

  // Like Download but without keys, and without a check on the progress reports, since pictures
  // and videos come through here as well.
  std::vector<std::string> Save(const OVXMessage& msg, const std::string& path) {
    Transfer transfer;
    IMFileDownloader::Instance().DownloadFile(msg, path, transfer.OnCreate(), transfer.OnProgress(),
                                              transfer.OnSuccess(), transfer.OnFailure());
    EXPECT_TRUE(transfer.Wait());
    return transfer.events();
  }
};

// The entry encryptionMetas, once present, settles the matter alone: broken JSON or a false mark
// gives no encryption even with open_crypto set to "1". Its mark must be a real boolean, so the
// text "true" does not count. Only without that entry does open_crypto decide, and a wrapped key
// beside it selects the later of the two older modes.
TEST(EncryptModeTest, TheMessageExtensionChoosesTheMode) {
  struct Case {
    ostrel::yorb::OVXStringMap extension;
    EncryptMode mode;
  } cases[] = {
      {{}, EncryptNone},
      {{{"open_crypto", "0"}}, EncryptNone},
      {{{"open_crypto", "1"}}, EncryptVersionOldest},
      {{{"open_crypto", "1"}, {"open_crypto_cwk", "a2V5"}}, EncryptVersion182},
      {{{"encryptionMetas", R"({"file":{"encrypted":true}})"}}, EncryptVersion194},
      {{{"encryptionMetas", R"({"file":{"encrypted":true}})"}, {"open_crypto", "1"}, {"open_crypto_cwk", "a2V5"}},
       EncryptVersion194},
      {{{"encryptionMetas", R"({"file":{"encrypted":false}})"}, {"open_crypto", "1"}}, EncryptNone},
      {{{"encryptionMetas", "not json"}, {"open_crypto", "1"}}, EncryptNone},
      {{{"encryptionMetas", R"({"file":{"encrypted":"true"}})"}}, EncryptNone},
  };
  for (const Case& c : cases) {
    EncryptionMetas metas;
    OVXMessage msg = FileMessage("{}", c.extension);
    EXPECT_EQ(c.mode, IMFileDownloader::ChooseEncryptMode(msg, &metas)) << testing::PrintToString(c.extension);
  }
}

TEST_F(IMFileDownloaderTest, PlainFileMessageIsSavedOverHttpUnderTheTransfersId) {
  const std::string id = PlainUpload("plain.txt", "plain file body");
  BeBob();
  // No encryption entries are set, so the bytes are saved just as the server sends them.
  const std::vector<std::string> events = Save(FileMessage(Attachment(id)), dest("saved.txt"));
  Started(events, "success");
  EXPECT_EQ("plain file body", ReadAll(dest("saved.txt")));

  // A media id given as argument wins over the attachment's.
  const std::string other = PlainUpload("other.txt", "the other body");
  // Both ids can be downloaded, so the saved body shows which one was used; an error would not.
  Transfer transfer;
  IMFileDownloader::Instance().DownloadCommonFile(other, FileMessage(Attachment(id)), dest("other.txt"),
                                                  transfer.OnCreate(), transfer.OnProgress(), transfer.OnSuccess(),
                                                  transfer.OnFailure(), "", "");
  ASSERT_TRUE(transfer.Wait());
  EXPECT_EQ("the other body", ReadAll(dest("other.txt")));
}

TEST_F(IMFileDownloaderTest, ServerRefusalIsAFailedTransfer) {
  // A well-formed id that was never uploaded, so the refusal comes from the server and not from
  // the id parsing.
  MediaId missing;
  missing.media_id_type = NORMAL_TXT;
  missing.sequence = 987654;
  const std::string id = MediaIdManager::TransferToMediaId(missing);
  // Only a failed decryption removes files: a file already at the destination stays.
  WriteAll(dest("kept.txt"), "earlier");
  const std::vector<std::string> events =
      Download(FileMessage(Attachment(id), {{"encryptionMetas", Metas("YQ==", "Yg==")}}), dest("kept.txt"));
  Started(events, "failure");
  // The message does carry keys, yet the reason names the download, not the decryption: the keys
  // are never tried when no file arrives.
  EXPECT_NE(std::string::npos, events.back().find(":-3:download file failed"));
  EXPECT_EQ("earlier", ReadAll(dest("kept.txt")));
}

// The keys belong to the file, not to a conversation. Bob opens what was encrypted by the upload
// as long as he has both parts of the pair.
TEST_F(IMFileDownloaderTest, EncryptedFileIsDecryptedWithTheMessagesOrTheGivenKeys) {
  ActivateCrypto();
  std::string acl, cwk;
  const std::string id = EncryptedUpload("secret.txt", "file for the access list", &acl, &cwk);
  BeBob();

  // open_crypto is set as well, to show that the newer metadata wins. Treated as the oldest form,
  // this file would not decrypt.
  Started(Download(FileMessage(Attachment(id), {{"encryptionMetas", Metas(acl, cwk)}, {"open_crypto", "1"}}),
                   dest("by-message.txt")),
          "success");
  EXPECT_EQ("file for the access list", ReadAll(dest("by-message.txt")));

  // Both given keys replace the message's (wrong) ones; one alone does not.
  const OVXMessage wrong = FileMessage(Attachment(id), {{"encryptionMetas", Metas(acl, "d3Jvbmc=")}});
  Started(Download(wrong, dest("by-argument.txt"), acl, cwk), "success");
  EXPECT_EQ("file for the access list", ReadAll(dest("by-argument.txt")));
  // The right acl with an empty cwk is ignored as a pair, so the message's wrong key is used and
  // the decryption fails.
  const std::vector<std::string> half = Download(wrong, dest("half.txt"), acl, "");
  Started(half, "failure");
  EXPECT_NE(std::string::npos, half.back().find(":-3:decrypt file failed"));
}

TEST_F(IMFileDownloaderTest, ConversationEncryptedFilesAreDecryptedForTheMessagesCid) {
  ActivateCrypto();
  const std::string content = "a file for the conversation only";
  const std::string src = MakeFile("chat.txt", content);
  const std::string cid = "1001:1002";

  // Whole file, its key wrapped into the message.
  cs_buffer_* wrapped = nullptr;
  // This form encrypts the whole file with a key of its own and hands that key back wrapped for
  // the conversation. The buffer belongs to the caller.
  ASSERT_EQ(0, encrypt_file(cid.c_str(), src.c_str(), (src + ".182").c_str(), &wrapped));
  const std::string b64_cwk = utility::base64_encode(wrapped->p_buf, static_cast<unsigned int>(wrapped->p_size));
  // Freed only after the Base64 copy has been made, because the encoder reads straight from the
  // buffer.
  crypto_buffer_free(wrapped);
  // A plain upload: the bytes are ciphertext already, so the server and its metadata know nothing
  // of any encryption.
  const std::string id182 = PlainUpload("chat182.txt", ReadAll(src + ".182"));

  // Container header in front of the ciphertext.
  std::string header, nothing;
  ZvcryptoError error;
  // With no body to wrap, the first output holds just the header, which is what the downloader
  // reads to recognise the container.
  ASSERT_TRUE(EncryptMessage(1, cid).Write(header, nothing, error));
  WriteAll(src + ".old", header);
  // The last argument is the offset at which the ciphertext starts. Passing the header's size
  // keeps the header written just before; an offset of 0 would overwrite it.
  ASSERT_EQ(0, encrypt_file(cid.c_str(), src.c_str(), (src + ".old").c_str(), header.size()));
  const std::string id_old = PlainUpload("chatold.txt", ReadAll(src + ".old"));

  BeBob();
  // The wrapped key in the extension is the only thing that tells the two forms apart. Without it
  // the downloader expects the container header inside the file.
  struct Case {
    const char* label;
    std::string media_id;
    ostrel::yorb::OVXStringMap extension;
  } cases[] = {
      {"wrapped key", id182, {{"open_crypto", "1"}, {"open_crypto_cwk", b64_cwk}}},
      {"container", id_old, {{"open_crypto", "1"}}},
  };
  for (const Case& c : cases) {
    OVXMessage msg = FileMessage(Attachment(c.media_id), c.extension);
    msg.cid = cid;
    // Takes away the result of the case before, which has the same content and would hide a
    // download that saved nothing.
    std::filesystem::remove(dest("chat.txt"));
    Started(Download(msg, dest("chat.txt")), "success");
    EXPECT_EQ(content, ReadAll(dest("chat.txt"))) << c.label;

    // Another conversation's key cannot read it: the file saved before stays, nothing else is left behind.
    msg.cid = "1001:1003";
    // Same file and same destination, with only the cid changed. The good copy saved a moment ago
    // now plays the part of the caller's earlier file.
    const std::vector<std::string> failed = Download(msg, dest("chat.txt"));
    Started(failed, "failure");
    EXPECT_NE(std::string::npos, failed.back().find("decrypt file failed")) << c.label;
    EXPECT_EQ(content, ReadAll(dest("chat.txt"))) << c.label;
    // The unfinished file is written in the destination's own folder, so that is where leftovers
    // would show.
    EXPECT_TRUE(PartsIn(dir_).empty()) << c.label;
  }
  // The encrypted downloads and their directories are gone once each download has ended.
  EXPECT_TRUE(std::filesystem::is_empty(bob_dir_));
}

// A failed decryption removes the encrypted download and what it began to write; the file the caller already
// had at the destination stays.
TEST_F(IMFileDownloaderTest, FailedDecryptionLeavesTheCallersFileAndNoCopy) {
  ActivateCrypto();
  std::string acl, cwk;
  const std::string id = EncryptedUpload("secret.txt", "some secret", &acl, &cwk);
  BeBob();
  // Known content at the destination, different from the secret, so both an overwrite and a
  // deletion would be noticed.
  WriteAll(dest("target.txt"), "was here");
  const std::vector<std::string> events =
      Download(FileMessage(Attachment(id), {{"encryptionMetas", Metas(acl, "d3Jvbmc=")}}), dest("target.txt"));
  // The wrong key comes into play only after the download has succeeded, so by now there is an
  // encrypted copy on disk that has to be cleaned up.
  Started(events, "failure");
  EXPECT_EQ("was here", ReadAll(dest("target.txt")));
  EXPECT_TRUE(PartsIn(dir_).empty());
  EXPECT_TRUE(std::filesystem::is_empty(bob_dir_));

  // The media-id form too.
  Answer<std::string> form;
  // The media-id form has no message to take keys from and asks the server for them. This handler
  // answers that request with a pair that does not fit the file, so the failure comes at the
  // decryption and not at the lookup.
  davidi_testing::SetRpcHandler("/r/File/getMeta", [](const std::vector<unsigned char>&, ostrel::yorb::OVXStringMap*,
                                                      std::vector<unsigned char>* response, ostrel::yorb::OVXError*) {
    // {2: {"acl": "YQ==", "cwk": "Yg=="}}
    const std::string body =
        "\x81\x02\x82\xA3"
        "acl\xA4YQ==\xA3"
        "cwk\xA4Yg==";
    // The literal above is split before acl and cwk on purpose: a hex escape takes in every hex
    // digit that follows, so an unbroken \xA3acl would swallow the letters a and c.
    response->assign(body.begin(), body.end());
    return true;
  });
  // The three null arguments are optional callbacks. The outcome is reported through the last two
  // alone.
  IMFileDownloader::Instance().DownloadCommonFile(id, dest("form.txt"), nullptr, nullptr, nullptr, form.OnSuccess(),
                                                  form.OnFailure());
  ASSERT_TRUE(form.Wait());
  EXPECT_EQ("decrypt file failed", form.error().reasonA());
  // Nothing stood at this destination before, so here a failure must leave no file at all, not
  // even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dest("form.txt")));
  EXPECT_TRUE(PartsIn(dir_).empty());
  EXPECT_TRUE(std::filesystem::is_empty(bob_dir_));
}

// A plain download that fails, by either form, leaves the file the caller already had where it was.
TEST_F(IMFileDownloaderTest, AFailedPlainDownloadKeepsTheCallersFile) {
  const std::string plain = PlainUpload("plain.txt", "the new body");
  // The server has nothing under this number, which makes the transfer itself fail.
  MediaId missing;
  missing.media_id_type = NORMAL_TXT;
  missing.sequence = 987653;
  const std::string gone = MediaIdManager::TransferToMediaId(missing);
  BeBob();
  // Stands for a metadata service that is down while the media server works.
  const ostrel::yorb::OVXError down =
      ostrel::yorb::MakeOVXError(ostrel::yorb::OVX_ERR_DOMAIN_SERVER, 503, "metadata down");
  // The last case uses an id that can be downloaded, so only the failed lookup can be what stops
  // it. The message form has no such case because it takes its keys from the message.
  struct Case {
    const char* label;
    bool media_id_form;
    std::string media_id;
    bool meta_fails;
  } cases[] = {
      {"file message, server refuses", false, gone, false},
      {"media id, server refuses", true, gone, false},
      {"media id, metadata lookup fails", true, plain, true},
  };
  for (const Case& c : cases) {
    // Written afresh for every case, so damage done by one cannot be mistaken for damage done by
    // the next.
    WriteAll(dest("mine.txt"), "the user's own file");
    if (c.meta_fails)
      davidi_testing::FailNextCall("OVXRpcService::Request", down);
    if (c.media_id_form) {
      Answer<std::string> answer;
      IMFileDownloader::Instance().DownloadCommonFile(c.media_id, dest("mine.txt"), nullptr, nullptr, nullptr,
                                                      answer.OnSuccess(), answer.OnFailure());
      ASSERT_TRUE(answer.Wait()) << c.label;
      EXPECT_TRUE(answer.failed()) << c.label;
    } else {
      Started(Download(FileMessage(Attachment(c.media_id)), dest("mine.txt")), "failure");
    }
    EXPECT_EQ("the user's own file", ReadAll(dest("mine.txt"))) << c.label;
    EXPECT_TRUE(PartsIn(dir_).empty()) << c.label;
    EXPECT_TRUE(std::filesystem::is_empty(bob_dir_)) << c.label;
  }
  // A download that succeeds replaces it.
  Started(Download(FileMessage(Attachment(plain)), dest("mine.txt")), "success");
  // The counterpart to the cases above: keeping the old file must not turn into refusing to
  // replace it.
  EXPECT_EQ("the new body", ReadAll(dest("mine.txt")));
  EXPECT_TRUE(PartsIn(dir_).empty());
}

// A name as long as the file system allows is saved by every road (the file being written beside it has a
// short name of its own), with the mode the umask gives any new file.
TEST_F(IMFileDownloaderTest, TheLongestNameIsSavedWithTheUmasksMode) {
  ActivateCrypto();
  std::string acl, cwk;
  // The two uploads and the two ways of calling give four combinations, each of which writes the
  // destination by its own steps.
  const std::string sealed = EncryptedUpload("sealed.txt", "sealed body", &acl, &cwk);
  const std::string plain = PlainUpload("plain.txt", "plain body");
  BeBob();
  std::string chinese;
  // 83 characters of 3 bytes make exactly 249, and one letter added later makes 250. Common file
  // systems allow 255 bytes, so putting the 6 bytes of .part- in front of this name would already
  // be too long, at 256.
  while (chinese.size() < 249)
    chinese += "\xe6\x96\x87";  // a Chinese character, 3 bytes
  struct Case {
    const char* label;
    OVXMessage msg;
    bool media_id_form;
    std::string media_id;
    mode_t umask;
    const char* body;
  } cases[] = {
      {"plain message", FileMessage(Attachment(plain)), false, "", 022, "plain body"},
      {"encrypted message", FileMessage(Attachment(sealed), {{"encryptionMetas", Metas(acl, cwk)}}), false, "", 027,
       "sealed body"},
      {"plain media id", OVXMessage(), true, plain, 077, "plain body"},
      {"encrypted media id", OVXMessage(), true, sealed, 026, "sealed body"},
  };
  // The umask belongs to the whole process. The earlier value is kept so that it can be put back
  // after the loop.
  const mode_t earlier = umask(022);
  char last = 'a';
  for (const Case& c : cases) {
    umask(c.umask);
    // The closing letter moves on with each case, a to d, so no case finds a file whose mode was
    // set by another.
    const std::string path = dest(chinese + last++);
    // Counts bytes, not characters, as the file system does. It guards the test itself against a
    // name that came out shorter than intended.
    ASSERT_EQ(250u, std::filesystem::path(path).filename().string().size());
    if (c.media_id_form) {
      Answer<std::string> answer;
      IMFileDownloader::Instance().DownloadCommonFile(c.media_id, path, nullptr, nullptr, nullptr, answer.OnSuccess(),
                                                      answer.OnFailure());
      ASSERT_TRUE(answer.Wait()) << c.label;
      EXPECT_TRUE(answer.succeeded()) << c.label << " " << answer.error().reasonA();
    } else {
      Started(Download(c.msg, path), "success");
    }
    EXPECT_EQ(c.body, ReadAll(path)) << c.label;
    // A new file gets 0666 without the bits of the umask: 022 gives 0644, 026 and 027 both give
    // 0640, and 077 gives 0600. A temporary file created as private and then renamed would fail
    // the first case with 0600.
    EXPECT_EQ(static_cast<unsigned>(0666 & ~c.umask),
              static_cast<unsigned>(std::filesystem::status(path).permissions() & std::filesystem::perms::all))
        << c.label;
    // Success too must leave no unfinished file: it becomes the destination and does not stay
    // beside it.
    EXPECT_TRUE(PartsIn(dir_).empty()) << c.label;
  }
  umask(earlier);
}

// The media-id form saves a file as it is only when its metadata neither gives keys nor marks it encrypted:
// an encrypted upload whose keys went missing is not saved as if it were the file.
TEST_F(IMFileDownloaderTest, AFileMarkedEncryptedWithoutItsKeysIsNotSavedAsPlain) {
  ActivateCrypto();
  std::string acl, cwk;
  const std::string sealed = EncryptedUpload("sealed.txt", "sealed body", &acl, &cwk);
  const std::string plain = PlainUpload("plain.txt", "plain body");
  // The order matters, as stored metadata stays with the id. The second case must read the
  // upload's keys before the third blanks them, and the first must save the plain file before the
  // fourth marks it as encrypted. In that last case the mark alone is enough to refuse bytes that
  // would in fact be readable.
  struct Case {
    const char* label;
    std::string media_id;
    IMFileService::MetaMap meta;  // stored over what the upload stored
    bool ok;
    std::string saved;
  } cases[] = {
      {"no metadata", plain, {}, true, "plain body"},
      {"keys stored by the upload", sealed, {}, true, "sealed body"},
      {"marked encrypted, keys lost", sealed, {{"acl", ""}, {"cwk", ""}}, false, ""},
      {"marked encrypted only", plain, {{"encrypted", "true"}}, false, ""},
  };
  for (const Case& c : cases) {
    // Metadata is stored as Alice and the download is made as Bob, so the outcome depends on what
    // the server holds and not on anything kept for one user.
    BeAlice();
    // An empty map means that the metadata stays as the upload left it.
    if (!c.meta.empty()) {
      Answer<bool> stored;
      IMFileService::setMeta(
          c.media_id, c.meta, [&stored] { stored.OnSuccess()(true); },
          [&stored](ErrorResult e) { stored.OnFailure()(e); });
      // The store is asynchronous. Starting the download before it has ended could still find the
      // old metadata.
      ASSERT_TRUE(stored.Wait()) << c.label;
    }
    BeBob();
    std::filesystem::remove(dest("got.txt"));
    Answer<std::string> answer;
    IMFileDownloader::Instance().DownloadCommonFile(c.media_id, dest("got.txt"), nullptr, nullptr, nullptr,
                                                    answer.OnSuccess(), answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.label;
    EXPECT_EQ(c.ok, answer.succeeded()) << c.label;
    if (c.ok) {
      EXPECT_EQ(c.saved, ReadAll(dest("got.txt"))) << c.label;
    } else {
      // The same reason as for a wrong key, although in these cases there is no usable key to try.
      EXPECT_EQ("decrypt file failed", answer.error().reasonA()) << c.label;
      EXPECT_FALSE(std::filesystem::exists(dest("got.txt"))) << c.label;
    }
    // The fetched copy has to go in every case: moved or decrypted on success, removed on failure.
    EXPECT_TRUE(std::filesystem::is_empty(bob_dir_)) << c.label;
  }
}

// These messages are refused before any transfer exists. The caller still gets a create callback,
// with id 0, and then exactly one failure with the same id, so code that waits for a create is not
// left hanging.
TEST_F(IMFileDownloaderTest, DownloadsThatCannotStartSayWhy) {
  OVXMessage text;
  text.content.content_type = ostrel::yorb::CONTENT_TYPE_TEXT;
  struct Case {
    const char* label;
    OVXMessage msg;
    std::string reason;
  } cases[] = {
      {"custom content not JSON", FileMessage("not json"), "download file: custom content invalid"},
      {"no attachment", FileMessage("{}"), "download file: mediaid is null"},
      {"attachment without media id", FileMessage(Attachment("")), "download file: mediaid is null"},
      {"not a media id", FileMessage(Attachment("nonsense")), "download file: file name invalid"},
      {"a text message", text, "not support message type"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> events = Save(c.msg, dest("x"));
    ASSERT_EQ(2u, events.size()) << c.label;
    EXPECT_EQ("create:0", events[0]) << c.label;
    // The first nine characters are "failure:0"; the rest holds the code and the reason, which is
    // searched for separately.
    EXPECT_EQ("failure:0", events[1].substr(0, 9)) << c.label;
    EXPECT_NE(std::string::npos, events[1].find(c.reason)) << c.label;
  }
}

// A hook stands in for the media fetch. Its result decides whether the local file may be saved,
// even though a readable file is there each time.
TEST_F(IMFileDownloaderTest, PicturesAreSavedOnlyWhenTheCodecMadeThemLocal) {
  const std::string picture = MakeFile("picture.png", "png bytes");
  bool decrypts = true;
  IMMessageDownloads downloads;
  // The flag is captured by reference so that the test can turn the result round later without
  // installing a new hook. The path is copied.
  downloads.fetch_message_media = [&decrypts, picture](OVXMessage& msg) {
    msg.content.image_content.local_path = picture;
    msg.content.video_content.local_path = picture;
    msg.content.video_content.cover_local_path = picture;
    return decrypts;
  };
  SetIMMessageDownloads(downloads);
  OVXMessage image;
  image.content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  OVXMessage video;
  video.content.content_type = ostrel::yorb::CONTENT_TYPE_VIDEO;

  // The id is kept to work out which one the next transfer must get.
  const long first = Started(Save(image, dest("image.png")), "success");
  EXPECT_EQ("png bytes", ReadAll(dest("image.png")));
  const long second = Started(Save(video, ""), "failure");  // nothing to copy to
  // Ids follow a fixed sequence: each is the one before times 16807, modulo 2147483647, so 1 would
  // be followed by 16807 and then by 282475249. The equality also shows that a failed save uses up
  // just one id.
  EXPECT_EQ(first * 16807 % 2147483647, second);
  // An empty path is accepted for an image, where the fetch alone counts as success, while the
  // video above fails with one.
  Started(Save(image, ""), "success");

  // From here on the hook still supplies a path to a readable file but reports failure, and that
  // must be enough to stop the copy.
  decrypts = false;
  Started(Save(image, dest("undecrypted.png")), "failure");
  Started(Save(video, dest("undecrypted.mp4")), "failure");
  EXPECT_FALSE(std::filesystem::exists(dest("undecrypted.png")));
  EXPECT_FALSE(std::filesystem::exists(dest("undecrypted.mp4")));
}

// Uses the container form, with its header in front of the ciphertext, and the conversation's key.
// The file is made directly on disk because the hook takes the place of the server.
TEST_F(IMFileDownloaderTest, SealedPictureIsSavedOnlyOnceDecrypted) {
  ActivateCrypto();
  const std::string cid = "1001:1002";
  const std::string src = MakeFile("sealed.png", "picture for the conversation");
  std::string header, nothing;
  ZvcryptoError error;
  ASSERT_TRUE(EncryptMessage(1, cid).Write(header, nothing, error));
  WriteAll(src + ".sealed", header);
  ASSERT_EQ(0, encrypt_file(cid.c_str(), src.c_str(), (src + ".sealed").c_str(), header.size()));

  IMMessageDownloads downloads;
  int fetches = 0;
  downloads.fetch_message_media = [&fetches, this, src](OVXMessage& msg) {
    // A media file of its own each time: the codec reuses a plain file it finds beside the fetched one.
    const std::string fetched = src + "." + std::to_string(++fetches) + ".png";
    std::filesystem::copy_file(src + ".sealed", fetched);
    msg.content.image_content.local_path = fetched;
    // The fetch always reports success, so the failure further down can come only from the
    // decryption.
    return true;
  };
  SetIMMessageDownloads(downloads);
  OVXMessage image;
  image.content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  // No wrapped key is given beside it, so the header in the file is what has to be read.
  image.extension["open_crypto"] = "1";

  image.cid = cid;
  Started(Save(image, dest("plain.png")), "success");
  EXPECT_EQ("picture for the conversation", ReadAll(dest("plain.png")));

  // Another conversation's key cannot open it: the sealed bytes are not saved as the picture.
  image.cid = "1001:1003";
  // The fetched file exists and could have been copied. Saving it would leave the user with a
  // picture that no viewer opens, so the absence of a file is checked as well.
  Started(Save(image, dest("other.png")), "failure");
  EXPECT_FALSE(std::filesystem::exists(dest("other.png")));
}

// The form this client sends, the file key wrapped into the message: a picture or video that does not open
// is a failed download, also when the message already names the fetched ciphertext as its local file.
TEST_F(IMFileDownloaderTest, WrappedKeyMediaAreSavedOnlyOnceDecrypted) {
  ActivateCrypto();
  const std::string cid = "1001:1002";
  const std::string src = MakeFile("shot.png", "the picture itself");
  cs_buffer_* wrapped = nullptr;
  ASSERT_EQ(0, encrypt_file(cid.c_str(), src.c_str(), (src + ".sealed").c_str(), &wrapped));
  // The message carries the wrapped key as text, so the raw buffer is encoded before it is
  // released.
  const std::string b64_cwk = utility::base64_encode(wrapped->p_buf, static_cast<unsigned int>(wrapped->p_size));
  crypto_buffer_free(wrapped);
  const std::string sealed = src + ".sealed";

  // The copies get a folder of their own, so that files the decryption writes beside them stay
  // away from the source and the destination.
  std::filesystem::create_directories(dir_ + "/fetched");
  int fetches = 0;
  IMMessageDownloads downloads;
  // Fills the image, the video and the cover alike, so one hook serves both content types. The
  // running number gives every copy its own name, since copy_file fails when the target already
  // exists.
  downloads.fetch_message_media = [&fetches, this, sealed](OVXMessage& msg) {
    auto fetch = [&](std::string* local_path) {
      *local_path = dir_ + "/fetched/media" + std::to_string(++fetches);
      std::filesystem::copy_file(sealed, *local_path);
    };
    fetch(&msg.content.image_content.local_path);
    fetch(&msg.content.video_content.local_path);
    fetch(&msg.content.video_content.cover_local_path);
    return true;
  };
  SetIMMessageDownloads(downloads);

  // Pairs each type with the right and a wrong conversation. The last two rows start with the
  // ciphertext as the message's local file, so a file that is already there must not be taken for
  // a finished one.
  struct Case {
    const char* label;
    ostrel::yorb::OVXMsgContentType type;
    std::string cid;
    std::string stored_local_path;
    bool ok;
  } cases[] = {
      {"image", ostrel::yorb::CONTENT_TYPE_IMAGE, cid, "", true},
      {"image of another conversation", ostrel::yorb::CONTENT_TYPE_IMAGE, "1001:1003", "", false},
      {"video", ostrel::yorb::CONTENT_TYPE_VIDEO, cid, "", true},
      {"video of another conversation", ostrel::yorb::CONTENT_TYPE_VIDEO, "1001:1003", "", false},
      {"image naming its ciphertext", ostrel::yorb::CONTENT_TYPE_IMAGE, cid, sealed, true},
      {"image of another conversation naming its ciphertext", ostrel::yorb::CONTENT_TYPE_IMAGE, "1001:1003", sealed,
       false},
  };
  for (const Case& c : cases) {
    OVXMessage msg;
    msg.cid = c.cid;
    msg.mid = "mid-media";
    msg.content.content_type = c.type;
    msg.content.video_content.file_type = "mp4";
    // The path is set for both content types, though only the one named by the row is read. This
    // keeps the loop free of a branch on the type.
    msg.content.image_content.local_path = c.stored_local_path;
    msg.content.video_content.local_path = c.stored_local_path;
    msg.content.video_content.cover_local_path = c.stored_local_path;
    msg.extension = {{"open_crypto", "1"}, {"open_crypto_cwk", b64_cwk}};
    // Every case saves to the same name, and without this a failing case would find the file of
    // the successful one before it.
    std::filesystem::remove(dest("saved"));
    Started(Save(msg, dest("saved")), c.ok ? "success" : "failure");
    if (c.ok)
      EXPECT_EQ("the picture itself", ReadAll(dest("saved"))) << c.label;
    else
      EXPECT_FALSE(std::filesystem::exists(dest("saved"))) << c.label;
  }
}

// No hook is installed here, so the picture really comes from the media server and the built-in
// fetch is tested together with the saving.
TEST_F(IMFileDownloaderTest, CodecFetchesAPlainPictureBeforeSavingIt) {
  const std::string id = PlainUpload("photo.png", "photo bytes");
  BeBob();
  OVXMessage image;
  image.content.content_type = ostrel::yorb::CONTENT_TYPE_IMAGE;
  // Only the media id is set. The local path is empty, so there is nothing to copy until the fetch
  // has filled it in.
  image.content.image_content.media_id = id;
  Started(Save(image, dest("photo.png")), "success");
  EXPECT_EQ("photo bytes", ReadAll(dest("photo.png")));
}

// Goes through the media-id form one obstacle at a time: the id itself, the missing service and
// the metadata. Each gives its own reason, and that of the server is passed on word for word.
TEST_F(IMFileDownloaderTest, MediaIdFormReportsEveryOutcome) {
  const std::string plain = PlainUpload("plain.docx", "not encrypted at all");
  BeBob();
  struct Case {
    const char* label;
    std::string media_id;
    bool with_manager;
    bool meta_fails;
    bool ok;
    std::string reason;
  } cases[] = {
      {"plain file moved to the destination", plain, true, false, true, ""},
      {"not a media id", "nonsense", true, false, false, "download file: file name invalid"},
      {"no media service", plain, false, false, false, "GetIMMediaService failed."},
      {"metadata lookup fails", plain, true, true, false, "metadata down"},
  };
  for (const Case& c : cases) {
    // Set anew for every case, not just for the one without a manager, because the case after it
    // needs the service back.
    IMService::Instance().SetOVXManager(c.with_manager ? bob_->manager : nullptr);
    if (c.meta_fails) {
      ostrel::yorb::OVXError error;
      error.code = 503;
      error.reason = "metadata down";
      // Applies to the next request only, so it is armed just before the download whose lookup it
      // is meant to hit.
      davidi_testing::FailNextCall("OVXRpcService::Request", error);
    }
    // Clears away the file saved by the first case, so that a later success could not be read from
    // an old file.
    std::filesystem::remove(dest("form.docx"));
    Answer<std::string> answer;
    IMFileDownloader::Instance().DownloadCommonFile(c.media_id, dest("form.docx"), nullptr, nullptr, nullptr,
                                                    answer.OnSuccess(), answer.OnFailure());
    ASSERT_TRUE(answer.Wait()) << c.label;
    EXPECT_EQ(c.ok, answer.succeeded()) << c.label;
    if (c.ok) {
      EXPECT_EQ("not encrypted at all", ReadAll(dest("form.docx"))) << c.label;
    } else {
      EXPECT_EQ(c.reason, answer.error().reasonA()) << c.label;
    }
  }
}

}  // namespace
}  // namespace file_test
}  // namespace biz
