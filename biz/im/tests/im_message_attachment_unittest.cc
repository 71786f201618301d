// The attachment JSON of the client's own message kinds and the encryption metadata: the exact written shape,
// and which values a reader takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biz/im/im_file_service.h"
#include "biz/im/im_message_attachment.h"
#include "utility/json_parse.h"
#include "utility/rapidjson_helper.h"

namespace biz {
namespace im_test {
namespace {

// The whole written text is compared, so reordering, renaming or dropping a member breaks this
// test even where a JSON reader would see no difference. The starting value "old" shows that the
// writer replaces its target string instead of appending to it.
TEST(MessageAttachmentTest, WritersEmitEveryMemberInDeclarationOrder) {
  FileMsgAttachments files;
  std::string json = "old";
  rapid_json::JsonStrFromClass(json, files, false);
  EXPECT_EQ("{\"attachments\":[]}", json);

  // Only f_name is set, yet the other five members are written as empty strings: an unset member
  // is still present in the output. The quote in the name must come out as a backslash and a
  // quote.
  files.attachments.emplace_back();
  files.attachments[0].extension.f_name = "a\"b.txt";
  rapid_json::JsonStrFromClass(json, files, false);
  EXPECT_EQ(
      "{\"attachments\":[{\"extension\":{\"f_name\":\"a\\\"b.txt\",\"f_size\":\"\",\"f_encrypt\":\"\","
      "\"f_mediaId\":\"\",\"f_spaceId\":\"\",\"f_dentryId\":\"\"}}]}",
      json);

  LinkedMsgAttachments links;
  links.attachments.emplace_back();
  links.attachments[0].title = "t";
  links.attachments[0].extension.source_url = "u";
  rapid_json::JsonStrFromClass(json, links, false);
  EXPECT_EQ(
      "{\"attachments\":[{\"extension\":{\"source_from\":\"\",\"source_url\":\"u\"},\"title\":\"t\",\"url\":\"\","
      "\"text\":\"\",\"mediaid\":\"\"}]}",
      json);

  ZellCardAttachments cards;
  cards.attachments.emplace_back();
  cards.attachments[0].extension.zellBody = "Zm9v";
  rapid_json::JsonStrFromClass(json, cards, false);
  EXPECT_EQ("{\"attachments\":[{\"extension\":{\"bizContent\":\"\",\"zellBody\":\"Zm9v\"}}]}", json);
}

TEST(MessageAttachmentTest, QuotedModelSurvivesInsideTheReplyText) {
  // The model is written to a string first, and that string becomes a plain member of the reply,
  // so it is escaped twice. A quote in text takes two characters in model_json and four in
  // reply_json. Getting it back therefore takes two reads, the second on the sourceMessageModel
  // that the first one returned.
  ReplyMsgAttachmentExtensionSrcMsgModel model;
  model.type = 1;
  model.text = "say \"hi\"\n";
  model.origin_mid = "m1";
  std::string model_json;
  rapid_json::JsonStrFromClass(model_json, model, false);
  EXPECT_EQ("{\"type\":1,\"text\":\"say \\\"hi\\\"\\n\",\"origin_mid\":\"m1\"}", model_json);

  ReplyMsgAttachments reply;
  reply.attachments.emplace_back();
  reply.attachments[0].extension.sourceMessageModel = model_json;
  reply.attachments[0].extension.replyContent = "\xE4\xBD\xA0\xE5\xA5\xBD @12 ";
  reply.attachments[0].extension.atListJson = "{\"12\":\"Li\"}";
  std::string reply_json;
  rapid_json::JsonStrFromClass(reply_json, reply, false);
  EXPECT_NE(std::string::npos, reply_json.find("\xE4\xBD\xA0\xE5\xA5\xBD"));

  ReplyMsgAttachments back;
  ASSERT_TRUE(rapid_json::JsonStrToClass(reply_json, back));
  ASSERT_EQ(1u, back.attachments.size());
  EXPECT_EQ(reply.attachments[0].extension.replyContent, back.attachments[0].extension.replyContent);
  EXPECT_EQ(reply.attachments[0].extension.atListJson, back.attachments[0].extension.atListJson);
  ReplyMsgAttachmentExtensionSrcMsgModel model_back;
  ASSERT_TRUE(rapid_json::JsonStrToClass(back.attachments[0].extension.sourceMessageModel, model_back));
  EXPECT_EQ(1, model_back.type);
  EXPECT_EQ(model.text, model_back.text);
  EXPECT_EQ("m1", model_back.origin_mid);
}

TEST(MessageAttachmentTest, FileListReadRules) {
  struct Case {
    const char* json;
    bool parses;
    std::vector<std::string> names;  // f_name of each attachment; "kept" is the value before reading
    std::string first_size;
  };
  // The answer is false just for the first three rows, which are not one well-formed JSON
  // document. The next four parse but hold no array under attachments, so the old list stays. An
  // array replaces the list, and an empty one clears it. Key names are case-sensitive, as the
  // Attachments row shows.
  const Case cases[] = {
      {"", false, {"kept"}, "9"},
      {"{} {}", false, {"kept"}, "9"},
      {"{\"attachments\":[}", false, {"kept"}, "9"},
      {"[]", true, {"kept"}, "9"},
      {"{}", true, {"kept"}, "9"},
      {"{\"attachments\":null}", true, {"kept"}, "9"},
      {"{\"attachments\":{}}", true, {"kept"}, "9"},
      {"{\"attachments\":[]}", true, {}, ""},
      {"{\"attachments\":[1,{\"extension\":{\"f_size\":12}}]}", true, {"", ""}, ""},
      {"{\"attachments\":[{\"extension\":{\"f_name\":\"a\",\"f_name\":\"b\",\"f_size\":\"3\",\"x\":1}}]}",
       true,
       {"a"},
       "3"},
      {"{\"Attachments\":[{\"extension\":{\"f_name\":\"a\"}}]}", true, {"kept"}, "9"},
      {"{\"attachments\":[{\"extension\":{\"f_name\":null,\"f_size\":true}}]}", true, {""}, ""},
      {"{\"attachments\":[{\"extension\":[\"f_name\"]}]}", true, {""}, ""},
  };
  // In the row that starts with the number 1, both array elements make an entry, hence two empty
  // names. New entries start from defaults, not from "kept", and a value of the wrong type leaves
  // the default. With f_name given twice, the first value, a, is taken.
  for (const Case& c : cases) {
    FileMsgAttachments files;
    files.attachments.emplace_back();
    files.attachments[0].extension.f_name = "kept";
    files.attachments[0].extension.f_size = "9";
    EXPECT_EQ(c.parses, rapid_json::JsonStrToClass(c.json, files)) << c.json;
    std::vector<std::string> names;
    for (const FileMsgAttachment& a : files.attachments)
      names.push_back(a.extension.f_name);
    EXPECT_EQ(c.names, names) << c.json;
    if (!files.attachments.empty()) {
      EXPECT_EQ(c.first_size, files.attachments[0].extension.f_size) << c.json;
    }
  }
}

TEST(MessageAttachmentTest, QuotedModelTypeIsTakenOnlyAsA32BitInteger) {
  struct Case {
    const char* json;
    int32_t type;
  };
  // A value that is not a 32-bit integer leaves type at its default 0, and the read still answers
  // true. 2147483648 is one above INT32_MAX and is refused, while -2147483648 is exactly INT32_MIN
  // and is taken. Of two type keys the first, 7, counts.
  const Case cases[] = {
      {"{\"type\":\"1\"}", 0},
      {"{\"type\":1.5}", 0},
      {"{\"type\":-3}", -3},
      {"{\"type\":2147483648}", 0},
      {"{\"type\":-2147483648}", INT32_MIN},
      {"{\"type\":true}", 0},
      {"{\"type\":7,\"type\":8}", 7},
  };
  for (const Case& c : cases) {
    ReplyMsgAttachmentExtensionSrcMsgModel model;
    ASSERT_TRUE(rapid_json::JsonStrToClass(c.json, model)) << c.json;
    EXPECT_EQ(c.type, model.type) << c.json;
  }
}

TEST(MessageAttachmentTest, OtherFamiliesReadTheirOwnKeys) {
  CustomContentAttachments custom;
  ASSERT_TRUE(rapid_json::JsonStrToClass(
      "{\"attachments\":[{\"extension\":{\"fileName\":\"f\",\"fileSize\":\"1\",\"fileType\":\"pdf\",\"mediaId\":"
      "\"m\",\"dentryId\":\"d\",\"spaceId\":\"s\",\"thumbnailMediaId\":\"t\"}}]}",
      custom));
  ASSERT_EQ(1u, custom.attachments.size());
  const CustomContentAttachmentExtension& e = custom.attachments[0].extension;
  // The seven values all differ, so two members read from each other's keys would show up here.
  EXPECT_EQ((std::vector<std::string>{"f", "1", "pdf", "m", "d", "s", "t"}),
            (std::vector<std::string>{e.fileName, e.fileSize, e.fileType, e.mediaId, e.dentryId, e.spaceId,
                                      e.thumbnailMediaId}));

  // Lists read from an already parsed document, through the list loader on "attachments".
  rapidjson::Document doc;
  ASSERT_EQ(
      utility::JsonParseResult::kOk,
      utility::ParseJson("{\"attachments\":[{\"extension\":{\"bizContent\":\"b\",\"zellBody\":5}},\"x\"],\"links\":[{"
                         "\"extension\":{\"source_from\":\"app\"},\"title\":\"T\",\"mediaid\":7}]}",
                         doc));
  ZellCardAttachments cards;
  // The archive is built on the array itself, not on the object around it, so it loads straight
  // into the vector. The ASSERT on the parse comes first because looking up a member needs doc to
  // be an object.
  srlz::iarchive_rapidjson cards_ar(doc["attachments"]);
  cards_ar >> cards.attachments;
  // The string "x" is no attachment object but still counts as an entry, so the size is 2.
  ASSERT_EQ(2u, cards.attachments.size());
  EXPECT_EQ("b", cards.attachments[0].extension.bizContent);
  EXPECT_EQ("", cards.attachments[0].extension.zellBody);
  LinkedMsgAttachments links;
  srlz::iarchive_rapidjson links_ar(doc["links"]);
  links_ar >> links.attachments;
  ASSERT_EQ(1u, links.attachments.size());
  EXPECT_EQ("app", links.attachments[0].extension.source_from);
  EXPECT_EQ("T", links.attachments[0].title);
  EXPECT_EQ("", links.attachments[0].mediaid);
}

TEST(EncryptionMetaTest, ReadRules) {
  using Meta = IMFileService::ZellEncryptionMeta;
  struct Case {
    const char* json;
    bool encrypted;
    int32_t provider_type;
    std::string acl;
    std::string cwk;
  };
  // Before reading: encrypted false, provider type 0, acl and cwk empty; a case starting from true is below.
  const Case cases[] = {
      {"{}", false, 0, "", ""},
      {"{\"encryptMeta\":null}", false, 0, "", ""},
      {"{\"encryptMeta\":{\"encrypted\":\"true\"}}", false, 0, "", ""},
      {"{\"encryptMeta\":{\"encrypted\":1}}", false, 0, "", ""},
      {"{\"encryptMeta\":{\"encrypted\":true,\"provider\":{\"type\":2.0}}}", true, 0, "", ""},
      {"{\"encryptMeta\":{\"encrypted\":true,\"provider\":{\"type\":\"2\"}}}", true, 0, "", ""},
      {"{\"encryptMeta\":{\"encrypted\":true,\"provider\":{\"type\":-1}}}", true, -1, "", ""},
      {"{\"encryptMeta\":{\"encrypted\":true,\"params\":[\"acl\",\"cwk\"]}}", true, 0, "", ""},
      {"{\"encryptMeta\":{\"encrypted\":true,\"method\":\"sm4\",\"params\":{\"acl\":\"QQ==\",\"cwk\":\"Qg==\","
       "\"cid\":\"1:2\"}}}",
       true, 0, "QQ==", "Qg=="},
      {"{\"encryptMeta\":{\"params\":{\"acl\":5,\"cwk\":\"Qg==\"}}}", false, 0, "", "Qg=="},
  };
  // Types are taken strictly: the string "true" and the number 1 do not set encrypted, and 2.0 or
  // "2" do not set the provider type. Members are read independently, so in the last row acl stays
  // empty because it is a number while cwk beside it is taken.
  for (const Case& c : cases) {
    Meta meta;
    ASSERT_TRUE(rapid_json::JsonStrToClass(c.json, meta)) << c.json;
    EXPECT_EQ(c.encrypted, meta.encryptMeta.encrypted) << c.json;
    EXPECT_EQ(c.provider_type, meta.encryptMeta.provider.type) << c.json;
    EXPECT_EQ(c.acl, meta.encryptMeta.params.acl) << c.json;
    EXPECT_EQ(c.cwk, meta.encryptMeta.params.cwk) << c.json;
  }

  // Starting from true shows that a false in the JSON really overwrites the member. This read goes
  // into the inner type directly, so the JSON has no encryptMeta wrapper.
  IMFileService::EncryptionMeta meta;
  meta.encrypted = true;
  ASSERT_TRUE(
      rapid_json::JsonStrToClass("{\"encrypted\":false,\"provider\":{\"name\":\"n\",\"version\":\"2\"}}", meta));
  EXPECT_FALSE(meta.encrypted);
  EXPECT_EQ("n", meta.provider.name);
  EXPECT_EQ("2", meta.provider.version);
}

}  // namespace
}  // namespace im_test
}  // namespace biz
