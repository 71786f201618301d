// The page form of messages, checked as JSON dumps of the web runtime's values. Alice (1001) is signed in;
// Bob (1002) and Eve (1005) are in the contact cache; localised texts come from the shipped table.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/base64.h"
#include "base/files/file_util.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/local_file_url.h"
#include "biz/biz_others/media_id_ext.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/biz_others/web_constants.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/contact/zzell_status_store.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_dict.h"
#include "biz/im/im_message_downloads.h"
#include "biz/im/im_message_util.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/last_user.h"
#include "platform/cef/testing/cef_value_json.h"

namespace biz {
namespace {

using cef_testing::ToJson;
using ostrel::yorb::OVXMessage;
using ostrel::yorb::OVXMsgStructElement;

// On loopback, where nothing answers: a media fetch the decryption may start fails at once.
const char kMediaServer[] = "http://127.0.0.1:9/xvmedia/";

// A media id of the authenticated form; its origin address is the media server, the id without its "$" and
// ".png".
std::string PictureId() {
  mediaId::MediaIdExt record;
  record.set_idc(1);
  // The type set here is the extension that OriginUrl() appends, so the two must change together.
  record.set_type("png");
  record.set_width(10);
  record.set_height(20);
  record.set_randFactor("r4nd");
  return MediaIdManager::TransferToAuthMediaId(record);
}

// Expects an id of at least one character, since substr(1) throws on an empty string.
std::string OriginUrl(const std::string& media_id) {
  return kMediaServer + media_id.substr(1) + ".png";
}

// ContactManager is process-wide, so a cached nick stays for later tests as well. The suite does
// not cache uid 1003, which is why a message has to bring its own name for it.
void CacheNick(int64_t uid, const std::string& nick) {
  auto profile = std::make_shared<UserProfile>();
  profile->set_uid(uid);
  profile->set_nick(nick);
  ContactManager::Instance().CacheUserProfiles({profile});
}

// The common starting point: a message from Bob in his conversation with the signed-in Alice.
// Tests that need one of her own set sender.uid to "1001" afterwards.
OVXMessage Received(ostrel::yorb::OVXMsgContentType type) {
  OVXMessage message;
  message.cid = "1001:1002";
  message.mid = "m-1";
  message.localid = "l-1";
  message.sender.uid = "1002";
  message.content.content_type = type;
  return message;
}

// The kind sits in custom_content.type and the payload goes unparsed into binary_data, so a case
// can pass JSON that is broken or of the wrong shape.
OVXMessage Custom(int32_t custom_type, const std::string& json) {
  OVXMessage message = Received(ostrel::yorb::CONTENT_TYPE_CUSTOM);
  message.content.custom_content.type = custom_type;
  message.content.custom_content.binary_data = json;
  return message;
}

OVXMsgStructElement TextElement(const std::string& text) {
  OVXMsgStructElement element;
  element.element_type = ostrel::yorb::ELEMENT_TYPE_TEXT;
  element.text_content.text = text;
  return element;
}

// default_nick is the name to fall back on when the contact cache has none: uid 1003 shows as
// "Carol D" in the system text below, while 1002 shows the cached "Bob". The "@" prefix is set on
// each element, yet it appears only in the user-style text, as "@1002".
OVXMsgStructElement UidElement(const std::string& uid, const std::string& default_nick = "") {
  OVXMsgStructElement element;
  element.element_type = ostrel::yorb::ELEMENT_TYPE_UID;
  element.uid_element.uid.uid = uid;
  element.uid_element.default_nick = default_nick;
  element.uid_element.prefix = "@";
  return element;
}

// A mention of everybody. In the system-style case it sits between two names and adds nothing to
// the text, not even a second comma.
OVXMsgStructElement AtElement() {
  OVXMsgStructElement element;
  element.element_type = ostrel::yorb::ELEMENT_TYPE_AT;
  element.at_element.at_all = true;
  return element;
}

// Builds the payload with JSON inside JSON. The quoted message is serialised first, into the
// string field sourceMessageModel, and the list of attachments around it second, so the inner
// quotes come out escaped. `at_list_json` is likewise a finished JSON text from uid to name, or
// empty when nobody is mentioned.
std::string ReplyJson(const std::string& quoted_text, const std::string& nick, const std::string& reply,
                      const std::string& at_list_json) {
  ReplyMsgAttachmentExtensionSrcMsgModel source;
  source.type = 1;
  source.text = quoted_text;
  source.origin_mid = "m-quoted";
  ReplyMsgAttachments attachments;
  attachments.attachments.emplace_back();
  // The reference stays valid because nothing is added to the vector after this line.
  ReplyMsgAttachmentExtension& extension = attachments.attachments[0].extension;
  rapid_json::JsonStrFromClass(extension.sourceMessageModel, source, false);
  extension.sourceNick = nick;
  extension.replyContent = reply;
  extension.atListJson = at_list_json;
  std::string json;
  rapid_json::JsonStrFromClass(json, attachments, false);
  return json;
}

// Every value of the tree; pages never get doubles or nulls.
void ExpectOnlyPageKinds(CefRefPtr<CefValue> value, const std::string& where) {
  // Walks the tree depth first and extends `where` on the way down, so a failure names its place,
  // such as "content.attachments[0].extension.title".
  const CefValueType type = value->GetType();
  EXPECT_NE(VTYPE_DOUBLE, type) << where;
  EXPECT_NE(VTYPE_NULL, type) << where;
  if (type == VTYPE_DICTIONARY) {
    CefRefPtr<CefDictionaryValue> dict = value->GetDictionary();
    CefDictionaryValue::KeyList keys;
    dict->GetKeys(keys);
    for (const CefString& key : keys)
      ExpectOnlyPageKinds(dict->GetValue(key), where + "." + key.ToString());
  } else if (type == VTYPE_LIST) {
    CefRefPtr<CefListValue> list = value->GetList();
    for (size_t i = 0; i < list->GetSize(); ++i)
      ExpectOnlyPageKinds(list->GetValue(i), where + "[" + std::to_string(i) + "]");
  }
}

// Wraps the dictionary in a value, so that the root goes through the same walk as its children.
void ExpectOnlyPageKinds(CefRefPtr<CefDictionaryValue> dict, const std::string& where) {
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetDictionary(dict);
  ExpectOnlyPageKinds(value, where);
}

std::string Base64(const std::string& text) {
  std::string encoded;
  base::Base64Encode(text, &encoded);
  return encoded;
}

// The search goes on behind the inserted text, so a replacement that contains `find` is not
// replaced again. `find` must not be empty: an empty text matches at every position and the loop
// would not end.
std::string ReplaceAll(std::string text, const std::string& find, const std::string& replace) {
  for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + replace.size()))
    text.replace(at, find.size(), replace);
  return text;
}

// The tests share process-wide singletons: server settings, texts, the signed-in user and the
// contact cache are set up once for the suite. The addresses of local files are forgotten after
// each test instead, so a file named in one test is unknown again in the next.
class MessageDictTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    base::FilePath dir;
    ASSERT_TRUE(base::CreateNewTempDirectory("msgdict", &dir));
    // A plain pointer, created here and deleted in TearDownTestSuite() together with the directory
    // and what it holds.
    temp_dir_ = new base::FilePath(dir);
    const base::FilePath ini = dir.Append("general.ini");
    // This host and port are the ones spelled out in kMediaServer; the two must agree, or the
    // expected media addresses no longer match.
    ASSERT_TRUE(base::WriteFile(ini, std::string("[svr0]\nfilesvr=127.0.0.1:9\nfileport=80\n")));
    ASSERT_TRUE(AppContext::Instance().server_information().InitByConfigFile(ini.value(), DISTRIBUTION));
    // The language decides the text of the system message below: its names are joined with the
    // full-width comma, the bytes EF BC 8C.
    ASSERT_TRUE(I18NManager::Instance().Initialize(base::FilePath(VONMIR_SOURCE_DIR "/resources/i18n"), "zh_CN"));
    // From here on 1001 is the user's own id, which separates own messages from received ones in
    // the state test.
    auto me = std::make_shared<LastUser>();
    me->set_user_id(1001);
    KPWAuthManager::Instance().UpdateCurrentUser(me);
    CacheNick(1002, "Bob");
    CacheNick(1005, "Eve");
  }
  static void TearDownTestSuite() {
    base::DeleteFile(*temp_dir_, true);
    delete temp_dir_;
    temp_dir_ = nullptr;
  }
  // The addresses a test's dictionaries handed out go, as at sign-out.
  void TearDown() override { ForgetLocalFileUrls(); }

  static std::string TempFile(const std::string& name) {
    const base::FilePath path = temp_dir_->Append(name);
    // The unnamed stream is destroyed at the end of its statement, so the file is written and
    // closed before the path is returned. A file of the same name is overwritten.
    std::ofstream(path.value()) << "bytes";
    return path.value();
  }

  static base::FilePath* temp_dir_;
};

base::FilePath* MessageDictTest::temp_dir_ = nullptr;

// The content part of each kind, as the page sees it. Local addresses are checked against `base64 -w0` of the
// path; "$MEDIA" stands for the media server's address of PictureId(), "$LOC" for URL_HTTP_LOC and "$FILE" for
// the case's existing file.
TEST_F(MessageDictTest, ContentGoldenPerKind) {
  const std::string picture = PictureId();
  const std::string existing = TempFile("report.pdf");
  // Only a path: no file is created for it, which makes it the deleted copy of the cases below.
  const std::string deleted = temp_dir_->Append("gone.pdf").value();
  const std::string cat = TempFile("cat photo.jpg");

  struct Case {
    const char* label;
    // A function instead of a message, so each one is built inside the loop with its label already
    // in the trace.
    std::function<OVXMessage()> make;
    std::string expected;
  };
  // Whole dumps are compared as text, so the keys must stand in byte order: atOpenIds comes before
  // attachments because "O" sorts before "t", and fileType before filename for the same reason. A
  // key added to one of these dictionaries means an edit in each case that shows it.
  const Case cases[] = {
      {"text keeps mentions as ids",
       [] {
         // Plain text carries no uid element, so atOpenIds stays empty although the text holds an
         // "@1002".
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_TEXT);
         m.content.text_content.text = "hi @1002 there";
         return m;
       },
       R"({"atOpenIds":{},"contentType":1,"textContent":{"templateData":[],"templateId":"","text":"hi @1002 there"}})"},
      {"user structured text names mentions in atOpenIds",
       [] {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_STRUCT);
         m.display_style = ostrel::yorb::DISPLAY_STYLE_USER;
         // The uid element shows up twice in the result: as "@1002" in the text, and as the pair
         // of 1002 and Bob in atOpenIds.
         m.content.struct_content.elements = {TextElement("see "), UidElement("1002"), TextElement(" now")};
         return m;
       },
       R"({"atOpenIds":{"1002":"Bob"},"contentType":1,"textContent":{"templateData":[],"templateId":"","text":"see @1002 now"}})"},
      {"system structured text joins names with the localised comma",
       [] {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_STRUCT);
         m.display_style = ostrel::yorb::DISPLAY_STYLE_SYSTEM;
         // Only neighbouring names get a comma. Bob, Carol D and Eve form one run, which the
         // mention of everybody does not break; the text element ends it, so the last Eve follows
         // " joined " without one. System text holds the names themselves and leaves atOpenIds
         // empty.
         m.content.struct_content.elements = {
             UidElement("1002"),      AtElement(),       UidElement("1003", "Carol D"), UidElement("1005"),
             TextElement(" joined "), UidElement("1005")};
         return m;
       },
       "{\"atOpenIds\":{},\"contentType\":1,\"textContent\":{\"templateData\":[],\"templateId\":\"\",\"text\":"
       "\"Bob\xEF\xBC\x8C"
       "Carol D\xEF\xBC\x8C"
       "Eve joined Eve\"}}"},
      {"image with a local file",
       [picture, cat] {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_IMAGE);
         ostrel::yorb::OVXMsgImageContent& image = m.content.image_content;
         image.local_path = cat;
         image.media_id = picture;
         image.file_name = "cat photo.jpg";
         // 1000 x 500 is shown 320 wide, so the height becomes 500 * 320 / 1000 = 160. The size
         // leaves as the text "2048", and type, file type and orientation leave as the numbers 1,
         // 3 and 6.
         image.width = 1000;
         image.height = 500;
         image.size = 2048;
         image.type = ostrel::yorb::IMAGE_COMPRESS_TYPE_ORIGINAL;
         image.file_type = ostrel::yorb::IMAGE_FILE_TYPE_JPG;
         image.orientation = ostrel::yorb::ORIENTATION_ROTATE_90;
         image.extension = {{"k", "v"}};
         return m;
       },
       R"({"atOpenIds":{},"contentType":2,"photoContent":{"extension":{"k":"v"},)"
       R"("filePath":"$LOC$CAT","fileType":3,"filename":"cat photo.jpg","height":160,)"
       R"("mediaId":"$ID","orientation":6,"picSize":"2048","type":1,"width":320}})"},
      {"image whose file is gone shows from the media server",
       [picture, deleted] {
         // With neither size nor kind set, the picture takes the 320 x 240 box, and type, fileType
         // and orientation are all -1.
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_IMAGE);
         m.content.image_content.local_path = deleted;
         m.content.image_content.media_id = picture;
         return m;
       },
       R"({"atOpenIds":{},"contentType":2,"photoContent":{"extension":{},"filePath":"$MEDIA","fileType":-1,)"
       R"("filename":"","height":240,"mediaId":"$ID","orientation":-1,"picSize":"0","type":-1,"width":320}})"},
      {"image whose path is a web address shows from the media server",
       [picture] {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_IMAGE);
         // Treated like a missing file: the address in local_path is passed over for the media
         // server's. Audio further down behaves differently and keeps such an address.
         m.content.image_content.local_path = "http://cdn.test/x.png";
         m.content.image_content.media_id = picture;
         return m;
       },
       R"({"atOpenIds":{},"contentType":2,"photoContent":{"extension":{},"filePath":"$MEDIA","fileType":-1,)"
       R"("filename":"","height":240,"mediaId":"$ID","orientation":-1,"picSize":"0","type":-1,"width":320}})"},
      {"audio with a local file",
       [] {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_AUDIO);
         // A file that is there on the system. In the expected address the part behind "$LOC"
         // starts with "L2V0", the Base64 of the path's first characters, so that "L" does not
         // belong to the placeholder.
         m.content.audio_content.local_path = "/etc/passwd";
         m.content.audio_content.duration = 7;
         return m;
       },
       R"({"atOpenIds":{},"audioContent":{"duration":"7","extension":{"filePath":"$LOCL2V0Yy9wYXNzd2Q="},)"
       R"("filePath":"$LOCL2V0Yy9wYXNzd2Q=","mediaId":""},"contentType":3})"},
      {"audio whose path is a web address keeps it",
       [picture] {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_AUDIO);
         // filePath and its copy inside extension both take the web address, although a media id
         // is there too.
         m.content.audio_content.local_path = "http://cdn.test/a.amr";
         m.content.audio_content.media_id = picture;
         return m;
       },
       R"({"atOpenIds":{},"audioContent":{"duration":"0","extension":{"filePath":"http://cdn.test/a.amr"},)"
       R"("filePath":"http://cdn.test/a.amr","mediaId":"$ID"},"contentType":3})"},
      {"audio without a local file",
       [picture] {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_AUDIO);
         m.content.audio_content.media_id = picture;
         // With no local path at all, both addresses fall back to the media server; the duration
         // leaves as the text "61".
         m.content.audio_content.duration = 61;
         return m;
       },
       R"({"atOpenIds":{},"audioContent":{"duration":"61","extension":{"filePath":"$MEDIA"},"filePath":"$MEDIA",)"
       R"("mediaId":"$ID"},"contentType":3})"},
      {"video with a local file and a cover on the media server",
       [picture] {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_VIDEO);
         ostrel::yorb::OVXMsgVideoContent& video = m.content.video_content;
         video.local_path = "/etc/passwd";
         video.cover_media_id = picture;
         video.file_name = "v.mp4";
         video.file_type = "mp4";
         // More than 32 bits can hold, so a size cut to an int on the way would show here; it
         // leaves as the text "5000000000".
         video.file_size = 5000000000;
         video.duration = 12;
         video.width = 1920;
         video.height = 1080;
         // What a fetch of the missing cover takes the size from.
         m.extension = {{"video_width", "1920"}, {"video_height", "1080"}};
         return m;
       },
       R"({"atOpenIds":{},"attachments":[{"extension":{"duration":"12","fileName":"v.mp4","fileType":"mp4",)"
       R"("height":"1080","picUrl":"$MEDIA","width":"1920"},"filePath":"$LOCL2V0Yy9wYXNzd2Q=","isPreload":false,)"
       R"("size":"5000000000","type":0,"url":""}],"contentType":202})"},
      {"video cover from its local file",
       [] {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_VIDEO);
         // A web address is not used for the video itself, whose filePath stays empty, while the
         // cover's existing file gets a local address.
         m.content.video_content.local_path = "http://cdn.test/v.mp4";
         m.content.video_content.cover_local_path = "/etc/passwd";
         return m;
       },
       R"({"atOpenIds":{},"attachments":[{"extension":{"duration":"0","fileName":"","fileType":"","height":"0",)"
       R"("picUrl":"$LOCL2V0Yy9wYXNzd2Q=","width":"0"},"filePath":"","isPreload":false,"size":"0","type":0,)"
       R"("url":""}],"contentType":202})"},
      {"location without a local picture",
       [] {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_GEO);
         // The coordinates leave as text without padding, "30.25" and "120.1". Without a picture
         // the url is the bare local prefix with no path behind it.
         m.content.geo_content.latitude = 30.25;
         m.content.geo_content.longitude = 120.1;
         m.content.geo_content.location_name = "West Lake";
         return m;
       },
       R"({"atOpenIds":{},"contentType":104,"geoContent":{"latitude":"30.25","locationName":"West Lake",)"
       R"("longitude":"120.1","picMediaId":"","url":"$LOC"}})"},
      {"engine link without a card", [] { return Received(ostrel::yorb::CONTENT_TYPE_LINK); },
       R"({"atOpenIds":{},"attachments":[{"extension":{"mediaid":"","picUrl":"","source_from":"","source_url":"",)"
       R"("text":"","title":"","url":""},"isPreload":false,"size":"0","type":16,"url":""}],"contentType":102})"},
      {"link card",
       [] {
         // The card's fields sit on two levels: title, url, text and mediaid on the attachment,
         // source_from and source_url in its extension. The result puts them into one extension,
         // repeats mediaid as picUrl and repeats url beside the extension.
         return Custom(kMsgContentTypeLinked,
                       R"({"attachments":[{"title":"T","url":"https://a.test/x","text":"body","mediaid":"@pic",)"
                       R"("extension":{"source_from":"news","source_url":"https://a.test"}}]})");
       },
       R"({"atOpenIds":{},"attachments":[{"extension":{"mediaid":"@pic","picUrl":"@pic","source_from":"news",)"
       R"("source_url":"https://a.test","text":"body","title":"T","url":"https://a.test/x"},"isPreload":false,)"
       R"("size":"0","type":16,"url":"https://a.test/x"}],"contentType":102})"},
      {"file whose local copy exists: its stored path, no disk coordinates",
       [existing] {
         // f_encrypt and f_mediaId leave under the names encrypt and mediaid, while f_spaceId and
         // f_dentryId are dropped.
         OVXMessage m =
             Custom(kMsgContentTypeFile, R"({"attachments":[{"extension":{"f_name":"report.pdf","f_size":"5",)"
                                         R"("f_encrypt":"1","f_mediaId":"@file","f_spaceId":"s","f_dentryId":"d"}}]})");
         // This path leaves as it is stored, and not as an address under the local prefix like the
         // media above.
         m.local_extension[kLocalExtFilePath] = existing;
         return m;
       },
       R"({"atOpenIds":{},"attachments":[{"extension":{"encrypt":"1","f_name":"report.pdf","f_size":"5",)"
       R"("mediaid":"@file"},"filePath":"$FILE","isPreload":false,"size":"0","type":6000,"url":""}],)"
       R"("contentType":501})"},
      {"file whose local copy was deleted, empty texts left out",
       [deleted] {
         // The empty f_size disappears from the extension, whereas filePath stays as a key and
         // becomes empty, because the file it named is gone.
         OVXMessage m =
             Custom(kMsgContentTypeFile, R"({"attachments":[{"extension":{"f_name":"gone.pdf","f_size":""}}]})");
         m.local_extension[kLocalExtFilePath] = deleted;
         return m;
       },
       R"({"atOpenIds":{},"attachments":[{"extension":{"f_name":"gone.pdf"},"filePath":"","isPreload":false,)"
       R"("size":"0","type":6000,"url":""}],"contentType":501})"},
      {"file with null attachments", [] { return Custom(kMsgContentTypeFile, R"({"attachments":null})"); },
       R"({"atOpenIds":{},"attachments":[{"extension":{},"filePath":"","isPreload":false,"size":"0","type":6000,)"
       R"("url":""}],"contentType":501})"},
      {"online safety file shows as a file with its disk coordinates",
       [] {
         // The reverse of the ordinary file: here spaceId and dentryId are kept, as f_spaceId and
         // f_dentryId, and mediaId is the one left out. Both kinds share contentType 501 and type
         // 6000.
         return Custom(kMsgContentTypeOnlineSafetyFile,
                       R"({"attachments":[{"extension":{"fileName":"plan.docx","fileSize":"99","spaceId":"s-1",)"
                       R"("dentryId":"d-1","mediaId":"@x"}}]})");
       },
       R"({"atOpenIds":{},"attachments":[{"extension":{"f_dentryId":"d-1","f_name":"plan.docx","f_size":"99",)"
       R"("f_spaceId":"s-1"},"filePath":"","isPreload":false,"size":"0","type":6000,"url":""}],"contentType":501})"},
      {"opened urgent-notice card shows the notice's text",
       [] {
         // bizContent is itself JSON held in a string, hence the second level of escaping. Its
         // text becomes an ordinary text content with contentType 1.
         OVXMessage m = Custom(kMsgContentTypeZellCard, R"({"attachments":[{"extension":{"bizContent":)"
                                                        R"("{\"text\":\"Evacuate at 3\",\"attachments\":[]}"}}]})");
         m.local_extension["has_decypt"] = "1";
         return m;
       },
       R"({"atOpenIds":{},"contentType":1,"textContent":{"templateData":[],"templateId":"","text":"Evacuate at 3"}})"},
      {"urgent-notice card without an object extension keeps its text",
       [] {
         // Neither entry qualifies: the first is a string and the second has a string for its
         // extension. No text is found, so the one already in the message stays.
         OVXMessage m = Custom(kMsgContentTypeZellCard, R"({"attachments":["x",{"extension":"y"}]})");
         m.local_extension["has_decypt"] = "1";
         m.content.text_content.text = "kept";
         return m;
       },
       R"({"atOpenIds":{},"contentType":1,"textContent":{"templateData":[],"templateId":"","text":"kept"}})"},
      {"custom kind of its own", [] { return Custom(kMsgContentTypeMergeMessage, "{}"); },
       R"({"atOpenIds":{},"attachments":[{"extension":{},"filePath":"","isPreload":false,"size":"0","type":6005,)"
       R"("url":""}],"contentType":0})"},
      {"reply without attachments", [] { return Custom(kMsgContentTypeReply, R"({"attachments":[]})"); },
       R"({"atOpenIds":{},"contentType":1200})"},
      {"reply",
       [] { return Custom(kMsgContentTypeReply, ReplyJson("quoted", "Bob", "ok @Eve ", R"({"1005":"Eve"})")); },
       R"({"atOpenIds":{"1005":"Eve"},"attachments":[{"extension":{"markdown":"> ###### Bob\n> quoted\n\n\n)"
       R"(---------------\n#### ok @1005","md_original_mid":"m-quoted","md_ver":"1","title":"ok @Eve "},)"
       R"("filePath":"","isPreload":false,"size":"0","type":1205,"url":""}],"contentType":1200})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The placeholders keep values that change from run to run out of the table. For the first
    // image, "$LOC$CAT" turns into the local prefix followed by the Base64 of the file's path.
    std::string expected = ReplaceAll(c.expected, "$MEDIA", OriginUrl(picture));
    expected = ReplaceAll(expected, "$ID", picture);
    expected = ReplaceAll(expected, "$LOC", URL_HTTP_LOC);
    expected = ReplaceAll(expected, "$FILE", existing);
    expected = ReplaceAll(expected, "$CAT", Base64(cat));
    const OVXMessage message = c.make();
    CefRefPtr<CefDictionaryValue> content = getMsgContentDict(message);
    EXPECT_EQ(expected, ToJson(content));
    ExpectOnlyPageKinds(content, "content");
  }
}

// The whole page form of one message, and the keys that depend on its state.
TEST_F(MessageDictTest, TopLevelGolden) {
  OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_TEXT);
  m.sender.uid = "1001";
  // The value does not fit the 32-bit integers of the runtime's values, so it leaves as text.
  m.created_at = 1700000000123;
  m.sender_tag = 1;
  m.display_style = ostrel::yorb::DISPLAY_STYLE_USER;
  m.unread_count = 1;
  m.receiver_count = 3;
  m.status = ostrel::yorb::SEND_STATUS_SENT_SUCCESS;
  // Used twice: the pair is passed on unchanged under extension, and its number becomes the
  // integer uploadStatus 2.
  m.extension = {{"upload_status", "2"}};
  m.local_extension = {{"send_status", "1"}};
  m.content.text_content.text = "hello";
  EXPECT_EQ(
      R"({"baseMessage":{"content":{"atOpenIds":{},"contentType":1,"textContent":{"templateData":[],)"
      R"("templateId":"","text":"hello"}},"conversationId":"1001:1002","createdAt":"1700000000123","creatorType":1,)"
      R"("decryptStatus":0,"downloadProgress":"-1","downloadStatus":0,"downloadTaskId":"-1",)"
      R"("extension":{"upload_status":"2"},"isEncrypted":false,"localExtension":{"send_status":"1"},)"
      R"("memberExtension":{},"memberTag":"1","messageId":"m-1","recallStatus":0,"senderOpenId":"1001",)"
      R"("shieldStatus":0,"tag":"1","type":1,"uploadProgress":"-1","uploadStatus":2,"uuid":"l-1"},)"
      R"("receiverMessageStatus":{"readStatus":-1},"sendStatus":1,"senderMessageStatus":{"totalCount":3,)"
      R"("unReadCount":1}})",
      ToJson(getMessageModelDict(m)));
  ExpectOnlyPageKinds(getMessageModelDict(m), "message");
}

TEST_F(MessageDictTest, TopLevelFollowsTheMessageState) {
  // The status store knows the figures of notice 901 only.
  ASSERT_TRUE(ZZellStatusStore::Instance().ParseUnreadList(
      R"({"success":true,"content":{"success":true,"data":{"data":[{"zellId":"901","unreadCount":2,"readCount":5}]}}})"));
  struct Case {
    const char* label;
    std::function<void(OVXMessage&)> change;
    bool has_message_id;
    int send_status;  // kNoSendStatus when the key is absent
    const char* member_tag;
    int unread;
    int total;
    int recall_status;
  };
  // Lies outside the statuses the cases expect, which are 0 and 1, so it can stand for a missing
  // key.
  const int kNoSendStatus = -100;
  const Case cases[] = {
      {"plain", [](OVXMessage&) {}, true, 1, "1", 9, 9, 0},
      {"no server id", [](OVXMessage& m) { m.mid.clear(); }, false, 1, "1", 9, 9, 0},
      {"unknown send status", [](OVXMessage& m) { m.status = ostrel::yorb::SEND_STATUS_UNKNOWN; }, true, kNoSendStatus,
       "1", 9, 9, 0},
      {"unknown engine status, stored send status",
       [](OVXMessage& m) {
         // The engine's status decides when it is known. Here it is not, and the "0" stored with
         // the message is used; the row above has nothing stored, so there the key is left out.
         m.status = ostrel::yorb::SEND_STATUS_UNKNOWN;
         m.local_extension[kLocalExtSendStatus] = "0";
       },
       true, 0, "1", 9, 9, 0},
      {"received urgent notice keeps the message's figures", [](OVXMessage& m) { m.user_extension["zellId"] = "901"; },
       true, 1, "2", 9, 9, 0},
      {"own urgent notice takes the store's figures of that notice",
       [](OVXMessage& m) {
         // The store's figures replace the 9 and 9 of the message: 2 unread, and 2 + 5 = 7 in
         // total. The received notice above has the same id but keeps its own figures, since its
         // sender is not the signed-in user.
         m.sender.uid = "1001";
         m.user_extension["zellId"] = "901";
       },
       true, 1, "2", 2, 7, 0},
      {"own urgent notice the store does not know",
       [](OVXMessage& m) {
         m.sender.uid = "1001";
         // Notice 902 is not in the store's reply, so the message's 9 and 9 remain. The member tag
         // is "2" all the same, as in the other rows with a zellId.
         m.user_extension["zellId"] = "902";
       },
       true, 1, "2", 9, 9, 0},
      {"recalled", [](OVXMessage& m) { m.is_recall = true; }, true, 1, "1", 9, 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_TEXT);
    m.status = ostrel::yorb::SEND_STATUS_SENT_SUCCESS;
    m.unread_count = 9;
    m.receiver_count = 9;
    // Runs last, so that a case can override the defaults set above.
    c.change(m);
    CefRefPtr<CefDictionaryValue> dict = getMessageModelDict(m);
    CefRefPtr<CefDictionaryValue> base = dict->GetDictionary("baseMessage");
    EXPECT_EQ(c.has_message_id, base->HasKey("messageId"));
    // 21 keys are there in each of these states, and messageId makes 22. The exact count catches a
    // key that comes or goes unnoticed; adding one to the base message means raising the number
    // here.
    EXPECT_EQ(21u + (c.has_message_id ? 1 : 0), base->GetSize());
    // Checked by HasKey, since GetInt gives 0 for a missing key and 0 is also a real status in one
    // of the cases.
    if (c.send_status == kNoSendStatus)
      EXPECT_FALSE(dict->HasKey("sendStatus"));
    else
      EXPECT_EQ(c.send_status, dict->GetInt("sendStatus"));
    EXPECT_EQ(c.member_tag, base->GetString("memberTag").ToString());
    EXPECT_EQ(c.recall_status, base->GetInt("recallStatus"));
    EXPECT_EQ(c.unread, dict->GetDictionary("senderMessageStatus")->GetInt("unReadCount"));
    EXPECT_EQ(c.total, dict->GetDictionary("senderMessageStatus")->GetInt("totalCount"));
    // Empty maps are empty dictionaries, never missing keys.
    EXPECT_EQ(VTYPE_DICTIONARY, base->GetType("extension"));
    EXPECT_EQ(VTYPE_DICTIONARY, base->GetType("localExtension"));
    EXPECT_EQ(VTYPE_DICTIONARY, base->GetType("memberExtension"));
  }
}

TEST_F(MessageDictTest, DecimalTexts) {
  OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_TEXT);
  m.created_at = -5;
  m.sender_tag = -1;
  EXPECT_EQ("-5", getBaseMessageModelDict(m)->GetString("createdAt").ToString());
  EXPECT_EQ("-1", getBaseMessageModelDict(m)->GetString("tag").ToString());
  // The largest 64-bit value must come through digit for digit, which a detour over a double would
  // not manage.
  m.created_at = INT64_MAX;
  m.sender_tag = 600;
  EXPECT_EQ("9223372036854775807", getBaseMessageModelDict(m)->GetString("createdAt").ToString());
  EXPECT_EQ("600", getBaseMessageModelDict(m)->GetString("tag").ToString());
}

// Pictures show 320 wide; small ones in a 320 x 240 box, larger ones at their own proportions.
TEST_F(MessageDictTest, ImageSizeTable) {
  // The rows fit a limit on the area. Up to 320 * 240 = 76800 the height is 240 whatever the
  // shape, as for 160 x 480, which is exactly 76800. Above it the height is height * 320 / width,
  // rounded down: 161 x 480 gives 954 and 641 x 480 gives 239. A zero or negative side also gives
  // 240. The INT32_MAX rows overflow 32-bit arithmetic: one result is held at INT32_MAX, the
  // square one must still be 320.
  struct Case {
    int32_t width;
    int32_t height;
    int shown_height;
  } cases[] = {
      {1000, 500, 160},      {300, 200, 240},           {0, 500, 240},
      {500, 0, 240},         {-4, 90000, 240},          {320, 240, 240},
      {160, 480, 240},       {161, 480, 954},           {321, 240, 239},
      {240, 321, 428},       {640, 480, 240},           {641, 480, 239},
      {1, 100000, 32000000}, {1, INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MAX, 320},
  };
  for (const Case& c : cases) {
    OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_IMAGE);
    // The shown size is worked out from the message's own figures and not from the file, which
    // this test does not create.
    m.content.image_content.local_path = "/home/user/size.png";
    m.content.image_content.width = c.width;
    m.content.image_content.height = c.height;
    CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
    buildImageMsgContentDict(dict, m);
    CefRefPtr<CefDictionaryValue> photo = dict->GetDictionary("photoContent");
    EXPECT_EQ(320, photo->GetInt("width")) << c.width << "x" << c.height;
    EXPECT_EQ(c.shown_height, photo->GetInt("height")) << c.width << "x" << c.height;
  }
}

// The web runtime host serves a local address only for files a message dictionary handed out.
TEST_F(MessageDictTest, LocalAddressesNameOnlyTheMessagesOwnFiles) {
  // `make` puts the path into a message of one kind, and `address` picks from the finished
  // dictionary the place where that kind shows it.
  struct Case {
    const char* label;
    std::string path;
    std::function<OVXMessage(const std::string&)> make;
    std::function<std::string(CefRefPtr<CefDictionaryValue>)> address;
  };
  const Case cases[] = {
      {"image", TempFile("only-image.png"),
       [](const std::string& path) {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_IMAGE);
         m.content.image_content.local_path = path;
         return m;
       },
       [](CefRefPtr<CefDictionaryValue> d) { return d->GetDictionary("photoContent")->GetString("filePath"); }},
      {"audio", TempFile("only-audio.amr"),
       [](const std::string& path) {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_AUDIO);
         m.content.audio_content.local_path = path;
         return m;
       },
       [](CefRefPtr<CefDictionaryValue> d) { return d->GetDictionary("audioContent")->GetString("filePath"); }},
      {"video", TempFile("only-video.mp4"),
       [](const std::string& path) {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_VIDEO);
         m.content.video_content.local_path = path;
         // The other path of the video points elsewhere, so the address found must come from the
         // field under test.
         m.content.video_content.cover_local_path = "/home/user/cover.jpg";
         return m;
       },
       [](CefRefPtr<CefDictionaryValue> d) {
         return d->GetList("attachments")->GetDictionary(0)->GetString("filePath");
       }},
      {"video cover", TempFile("only-cover.jpg"),
       [](const std::string& path) {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_VIDEO);
         m.content.video_content.local_path = "/home/user/video.mp4";
         m.content.video_content.cover_local_path = path;
         return m;
       },
       [](CefRefPtr<CefDictionaryValue> d) {
         return d->GetList("attachments")->GetDictionary(0)->GetDictionary("extension")->GetString("picUrl");
       }},
      {"location picture", TempFile("only-map.jpg"),
       [](const std::string& path) {
         OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_GEO);
         m.content.geo_content.pic_local_path = path;
         return m;
       },
       [](CefRefPtr<CefDictionaryValue> d) { return d->GetDictionary("geoContent")->GetString("url"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The address a page could make up for the path before any dictionary named it.
    const std::string address = URL_HTTP_LOC + Base64(c.path);
    std::string served;
    // The file already exists, made by TempFile() in the table, so the refusal comes only from no
    // dictionary having named it. After getMsgContentDict() the very same address resolves.
    EXPECT_FALSE(LocalFileOfUrl(address, &served));
    CefRefPtr<CefDictionaryValue> content = getMsgContentDict(c.make(c.path));
    EXPECT_EQ(address, c.address(content));
    ASSERT_TRUE(LocalFileOfUrl(address, &served));
    EXPECT_EQ(c.path, served);
  }
  // Building all of these named no other file.
  std::string served;
  // The address is well formed, but no message held this path, so it is still unknown after five
  // dictionaries.
  EXPECT_FALSE(LocalFileOfUrl(URL_HTTP_LOC + "L2V0Yy9zaGFkb3c=", &served));  // /etc/shadow
}

// A received voice, video (the video and its cover) or map picture shown once, whose files then went (清除缓存
// took them): the page is never given an address of a file that is gone. Its media is fetched again as for a
// client that never had it, and the page's address serves the fetched file.
TEST_F(MessageDictTest, MediaWhoseFilesWentIsFetchedAgain) {
  struct Case {
    const char* label;
    ostrel::yorb::OVXMsgContentType type;
    // Pointers into the message itself, so one loop can set, read and replace the paths of each
    // kind; they are valid only as long as that message. A video has two, the others one.
    std::function<std::vector<std::string*>(OVXMessage&)> paths;
    std::function<std::vector<std::string>(CefRefPtr<CefDictionaryValue>)> addresses;
  };
  const Case cases[] = {
      {"voice", ostrel::yorb::CONTENT_TYPE_AUDIO,
       [](OVXMessage& m) { return std::vector<std::string*>{&m.content.audio_content.local_path}; },
       [](CefRefPtr<CefDictionaryValue> d) {
         CefRefPtr<CefDictionaryValue> audio = d->GetDictionary("audioContent");
         return std::vector<std::string>{audio->GetString("filePath"),
                                         audio->GetDictionary("extension")->GetString("filePath")};
       }},
      {"video", ostrel::yorb::CONTENT_TYPE_VIDEO,
       [](OVXMessage& m) {
         return std::vector<std::string*>{&m.content.video_content.local_path,
                                          &m.content.video_content.cover_local_path};
       },
       [](CefRefPtr<CefDictionaryValue> d) {
         CefRefPtr<CefDictionaryValue> item = d->GetList("attachments")->GetDictionary(0);
         return std::vector<std::string>{item->GetString("filePath"),
                                         item->GetDictionary("extension")->GetString("picUrl")};
       }},
      {"map picture", ostrel::yorb::CONTENT_TYPE_GEO,
       [](OVXMessage& m) { return std::vector<std::string*>{&m.content.geo_content.pic_local_path}; },
       [](CefRefPtr<CefDictionaryValue> d) {
         return std::vector<std::string>{d->GetDictionary("geoContent")->GetString("url")};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OVXMessage shown = Received(c.type);
    // All four ids are set whatever the kind, which lets one setup serve each row.
    shown.content.audio_content.media_id = "@voice";
    shown.content.video_content.media_id = "@video";
    shown.content.video_content.cover_media_id = "@cover";
    shown.content.geo_content.pic_media_id = "@map";
    // Numbers the files, since a video needs two different ones.
    int made = 0;
    for (std::string* path : c.paths(shown))
      *path = TempFile(std::string("shown-") + c.label + std::to_string(++made));
    // Built for its side effect: it hands out the addresses while the files still exist. The
    // deletion must come after it, or the test would only cover files that were missing from the
    // start.
    getMsgContentDict(shown);
    for (std::string* path : c.paths(shown))
      ASSERT_TRUE(base::DeleteFile(base::FilePath(*path), false));

    // Nothing to fetch it with yet: no address of a gone file, nothing the client serves.
    for (const std::string& address : c.addresses(getMsgContentDict(shown))) {
      // Two things are ruled out. An encoded address may resolve, but then its file must exist;
      // and a raw path would show the "shown-" of its name, which plain Base64 cannot contain
      // because it has no hyphen.
      std::string served;
      EXPECT_FALSE(LocalFileOfUrl(address, &served) && !base::PathExists(base::FilePath(served))) << address;
      EXPECT_EQ(std::string::npos, address.find("shown-")) << address;
    }

    // Fetched again: every address serves a file that is there, with the fetched bytes.
    IMMessageDownloads downloads;
    int fetches = 0;
    // Plays the download: it writes a new file for each path of the message, points the message at
    // it and reports success. The names differ from the deleted ones, so an old address cannot
    // pass for a new one.
    downloads.fetch_message_media = [&c, &fetches](OVXMessage& msg) {
      ++fetches;
      int n = 0;
      for (std::string* path : c.paths(msg)) {
        *path = TempFile(std::string("fetched-") + c.label + std::to_string(++n));
        // Replaces the "bytes" that TempFile() wrote, so the content tells that the served file is
        // the one made here.
        std::ofstream(*path) << "fetched";
      }
      return true;
    };
    SetIMMessageDownloads(downloads);
    const std::vector<std::string> addresses = c.addresses(getMsgContentDict(shown));
    // Taken out again before `c` and `fetches`, which the function holds by reference, go out of
    // scope.
    SetIMMessageDownloads(IMMessageDownloads());
    // One fetch has to do for the whole message, also for a video with two files gone and a voice
    // whose address appears twice.
    EXPECT_EQ(1, fetches);
    for (const std::string& address : addresses) {
      std::string served;
      ASSERT_TRUE(LocalFileOfUrl(address, &served)) << address;
      std::string bytes;
      EXPECT_TRUE(base::ReadFileToString(base::FilePath(served), &bytes)) << served;
      EXPECT_EQ("fetched", bytes);
    }
  }
}

// A downloaded file's stored path reaches pages by name in "localExtension"; only that path becomes one pages
// may have opened.
TEST_F(MessageDictTest, TheStoredFilePathIsShownByName) {
  // The test creates no such file: the path becomes known by being shown under its key, and the
  // check does not depend on the disk.
  const std::string path = "/home/user/Downloads/only-report.pdf";
  OVXMessage m = Received(ostrel::yorb::CONTENT_TYPE_TEXT);
  m.local_extension["note"] = "/home/user/Downloads/not-a-file-path.pdf";
  EXPECT_FALSE(IsShownLocalFile(path));
  // The note is part of the map like the stored path later on, yet the path in it must not become
  // known, which the last check confirms after two builds.
  getBaseMessageModelDict(m);
  m.local_extension[kLocalExtFilePath] = path;
  CefRefPtr<CefDictionaryValue> base = getBaseMessageModelDict(m);
  EXPECT_EQ(path, base->GetDictionary("localExtension")->GetString("file_path").ToString());
  EXPECT_TRUE(IsShownLocalFile(path));
  EXPECT_FALSE(IsShownLocalFile("/home/user/Downloads/not-a-file-path.pdf"));
}

// The reply's markdown: the quotation, a rule, and the reply as level-4 headings with mentions by id; its title
// shows mentions by name.
TEST_F(MessageDictTest, ReplyMarkdown) {
  const std::string a200(200, 'a');
  std::string emoji200;
  // Each character takes four bytes in UTF-8 and two units in UTF-16, so a limit of 200 counted in
  // either would cut this text far too early.
  for (int i = 0; i < 200; ++i)
    emoji200 += "\xF0\x9F\x98\x80";
  // Starts with two line breaks, and the quotation before it ends with one. The blank lines keep
  // Markdown from reading the dashes as the underline of a heading.
  const std::string rule = "\n\n---------------\n";
  struct Case {
    const char* label;
    std::string quoted;
    std::string nick;
    std::string reply;
    std::string at_list_json;
    std::string markdown;
    std::string title;
  };
  // The quotation is limited to 200 characters, and whatever follows turns into "...". An empty
  // nick gives no "######" line. In the mention case the id "10" is also the start of "1002":
  // replacing it first in the title would leave "02" behind the wrong name, while the expected
  // title reads "@Bob and @Bob".
  const Case cases[] = {
      {"200 characters kept whole", a200, "Bob", "ok", "", "> ###### Bob\n> " + a200 + "\n" + rule + "#### ok", "ok"},
      {"201 characters cut", a200 + "b", "Bob", "ok", "", "> ###### Bob\n> " + a200 + "...\n" + rule + "#### ok", "ok"},
      {"characters outside the basic plane count one each", emoji200 + "\xF0\x9F\x98\x80", "", "ok", "",
       "> " + emoji200 + "...\n" + rule + "#### ok", "ok"},
      {"two quoted lines", "A\nB", "", "ok", "", "> A\n> \n>B\n" + rule + "#### ok", "ok"},
      {"a run of mixed line breaks is one", "A\r\n\n\rB", "", "ok", "", "> A\n> \n>B\n" + rule + "#### ok", "ok"},
      {"reply lines become headings, trailing breaks and blanks dropped", "q", "", "  x\r\n\r\ny \n\r\n", "",
       "> q\n" + rule + "#### x\n#### y", "  x\r\n\r\ny \n\r\n"},
      {"mentions by id in the markdown, by name in the title", "q", "",
       "@Bob and @1002 ok @\xE6\x89\x80\xE6\x9C\x89\xE4\xBA\xBA ", R"({"1002":"Bob","10":"\u6240\u6709\u4eba"})",
       "> q\n" + rule + "#### @1002 and @1002 ok @10", "@Bob and @Bob ok @\xE6\x89\x80\xE6\x9C\x89\xE4\xBA\xBA "},
      {"empty reply", "q", "", "", "", "> q\n" + rule + "#### ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
    buildCustomMsgContentDict(dict, Custom(kMsgContentTypeReply, ReplyJson(c.quoted, c.nick, c.reply, c.at_list_json)));
    CefRefPtr<CefDictionaryValue> item = dict->GetList("attachments")->GetDictionary(0);
    ASSERT_TRUE(item);
    // The item's own type is 1205, while the content around it has contentType 1200 in the table
    // of kinds above.
    EXPECT_EQ(1205, item->GetInt("type"));
    CefRefPtr<CefDictionaryValue> extension = item->GetDictionary("extension");
    EXPECT_EQ(c.markdown, extension->GetString("markdown").ToString());
    EXPECT_EQ(c.title, extension->GetString("title").ToString());
    EXPECT_EQ("1", extension->GetString("md_ver").ToString());
    EXPECT_EQ("m-quoted", extension->GetString("md_original_mid").ToString());
  }
  // A quoted record that is not JSON quotes nothing.
  OVXMessage broken = Custom(kMsgContentTypeReply,
                             R"({"attachments":[{"extension":{"sourceMessageModel":"not json","replyContent":"r"}}]})");
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  buildCustomMsgContentDict(dict, broken);
  // Nothing is quoted and there is no nick, yet the "> " and the rule are still written, so the
  // reply keeps its place below them.
  EXPECT_EQ(
      "> \n" + rule + "#### r",
      dict->GetList("attachments")->GetDictionary(0)->GetDictionary("extension")->GetString("markdown").ToString());
}

TEST(UrgentNoticeTextTest, DisplayTextOfADecryptedPayload) {
  // The first attachment whose extension is an object decides, even when it yields nothing: with a
  // bizContent that is missing, unparsable or without text the result is empty and "outer" is not
  // used. The text beside the attachments counts only when no attachment has such an extension. In
  // the third row 1 and {"extension":"x"} are passed over, so "2nd" wins and "3rd" is not reached.
  struct Case {
    const char* label;
    std::string json;
    std::string text;
  } cases[] = {
      {"notice itself", R"({"text":"T","attachments":[]})", "T"},
      {"card with the notice in bizContent", R"({"attachments":[{"extension":{"bizContent":"{\"text\":\"T\"}"}}]})",
       "T"},
      {"first qualifying attachment",
       R"({"attachments":[1,{"extension":"x"},{"extension":{"bizContent":"{\"text\":\"2nd\"}"}},)"
       R"({"extension":{"bizContent":"{\"text\":\"3rd\"}"}}],"text":"outer"})",
       "2nd"},
      {"bizContent not JSON", R"({"attachments":[{"extension":{"bizContent":"{"}}],"text":"outer"})", ""},
      {"bizContent without text", R"({"attachments":[{"extension":{"bizContent":"{\"title\":\"t\"}"}}]})", ""},
      {"bizContent missing", R"({"attachments":[{"extension":{}}],"text":"outer"})", ""},
      {"no qualifying attachment falls back to the text", R"({"attachments":[{"extension":[]}],"text":"outer"})",
       "outer"},
      {"text not a string", R"({"text":5})", ""},
      {"not JSON", "Decrypt", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, ParseZell2Attachments(c.json)) << c.label;
}

TEST_F(MessageDictTest, LinkTextsAreAlwaysAllSeven) {
  struct Case {
    const char* label;
    std::string json;
    std::map<std::string, std::string> expected;
  };
  // The seven keys are there whatever the card holds, with empty texts for what is missing, so a
  // reader need not test for them.
  const std::map<std::string, std::string> empty = {{"url", ""},         {"mediaid", ""}, {"source_url", ""},
                                                    {"source_from", ""}, {"title", ""},   {"picUrl", ""},
                                                    {"text", ""}};
  std::map<std::string, std::string> titled = empty;
  // The one usable field of the last row: url is a number and extension a list, so both are
  // skipped without spoiling the title.
  titled["title"] = "T";
  const Case cases[] = {
      {"not JSON", "<html>", empty},
      {"not an object", "[1]", empty},
      {"null attachments", R"({"attachments":null})", empty},
      {"no attachment", R"({"attachments":[]})", empty},
      {"wrong kinds stay empty", R"({"attachments":[{"title":"T","url":5,"extension":[]}]})", titled},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, getLinkMessageExtension(Custom(kMsgContentTypeLinked, c.json))) << c.label;
}

// A page dictionary keeps its content through the runtime's containers: stored in a list past its end, copied,
// and read back by typed getters.
TEST_F(MessageDictTest, DictionariesRoundTripThroughRuntimeValues) {
  OVXMessage m = Custom(kMsgContentTypeReply, ReplyJson("quoted", "Bob", "ok @Eve ", R"({"1005":"Eve"})"));
  // A single character outside ASCII, three bytes in UTF-8 and one unit in UTF-16, which is read
  // back in both forms below.
  m.extension = {{"k", "\xE4\xB8\xAD"}};
  CefRefPtr<CefDictionaryValue> dict = getMessageModelDict(m);
  // Taken before the original is changed, to be compared with the stored copy afterwards.
  const std::string dump = ToJson(dict);

  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Writing to index 2 of an empty list fills 0 and 1 with nulls, which makes the size 3.
  ASSERT_TRUE(list->SetDictionary(2, dict));
  ASSERT_EQ(3u, list->GetSize());
  EXPECT_EQ(VTYPE_NULL, list->GetType(0));
  CefRefPtr<CefDictionaryValue> stored = list->GetDictionary(2);
  EXPECT_TRUE(stored->IsEqual(dict));
  EXPECT_TRUE(list->Copy()->GetDictionary(2)->IsEqual(dict));
  // The argument false keeps empty children. With true, empty dictionaries such as memberExtension
  // would be left out and the copy would no longer be equal.
  EXPECT_TRUE(dict->Copy(false)->IsEqual(dict));
  // The list holds a copy: changing the original afterwards leaves it alone.
  dict->SetString("added", "later");
  EXPECT_FALSE(stored->HasKey("added"));
  EXPECT_EQ(dump, ToJson(stored));

  CefRefPtr<CefDictionaryValue> base = stored->GetDictionary("baseMessage");
  EXPECT_EQ("\xE4\xB8\xAD", base->GetDictionary("extension")->GetString("k").ToString());
  EXPECT_EQ(u"\u4E2D", base->GetDictionary("extension")->GetString("k").ToString16());
  CefRefPtr<CefDictionaryValue> content = base->GetDictionary("content");
  EXPECT_EQ(1200, content->GetInt("contentType"));
  // An integer also answers to the double getter, unlike the mismatches at the end, which give
  // defaults.
  EXPECT_EQ(1200.0, content->GetDouble("contentType"));
  EXPECT_EQ("Eve", content->GetDictionary("atOpenIds")->GetString("1005").ToString());
  CefRefPtr<CefDictionaryValue> item = content->GetList("attachments")->GetDictionary(0);
  EXPECT_EQ("1", item->GetDictionary("extension")->GetString("md_ver").ToString());
  EXPECT_FALSE(item->GetBool("isPreload"));
  // Reads of another kind give the default.
  EXPECT_EQ(0, item->GetInt("size"));
  // type holds the integer 1205 and url a text, so getters of another kind give an empty text and
  // a null dictionary instead of a conversion.
  EXPECT_EQ("", item->GetString("type").ToString());
  EXPECT_FALSE(item->GetDictionary("url"));
}

TEST(PrintCefValueTest, DumpsTreesOnStandardOutput) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetInt("a", 1);
  dict->SetBool("b", true);
  dict->SetString("c", "x");
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(0, 1);
  list->SetDouble(1, 2.5);
  dict->SetList("d", list);
  CefRefPtr<CefDictionaryValue> inner = CefDictionaryValue::Create();
  inner->SetNull("n");
  dict->SetDictionary("e", inner);
  // The array also holds the literal's terminating zero, so the length 2 is passed explicitly
  // below.
  const char bytes[] = "\x01\x02";
  dict->SetBinary("f", CefBinaryValue::Create(bytes, 2));

  testing::internal::CaptureStdout();
  PrintCefValue(dict);
  // true prints as 1, a null as nothing behind its key, and binary data as a fixed word in place
  // of its bytes. A nested list or dictionary ends with its own line break and the entry adds
  // another, hence the blank lines.
  EXPECT_EQ("{\na: 1\nb: 1\nc: x\nd: [1,2.5\n]\n\ne: {\nn: \n}\n\nf: unknow-------\n}\n",
            testing::internal::GetCapturedStdout());

  testing::internal::CaptureStdout();
  PrintCefValue(list);
  CefRefPtr<CefValue> value = CefValue::Create();
  value->SetString("v");
  PrintCefValue(value);
  PrintCefValue(CefBinaryValue::Create(bytes, 2));
  PrintCefValue(CefRefPtr<CefDictionaryValue>());
  // The list ends with a line break, while the string and the binary value do not and so run
  // together. The null dictionary given last prints nothing and must not crash.
  EXPECT_EQ("[1,2.5\n]\nvunknow-------", testing::internal::GetCapturedStdout());
}

}  // namespace
}  // namespace biz
