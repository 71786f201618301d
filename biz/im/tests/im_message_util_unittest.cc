// Facts read out of engine messages for the pages, file types, and the @mention helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "biz/application/app_context.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/im/im_message_attachment.h"
#include "biz/im/im_message_util.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/last_user.h"

namespace biz {
namespace im_test {
namespace {

using ostrel::yorb::OVXMessage;

// Builds a custom message, whose real kind sits in custom_content.type, not in the engine's
// content_type. The data default suits tests that look at the type alone; tests of parsing pass
// the JSON that goes into binary_data.
OVXMessage Custom(int32_t custom_type, const std::string& data = "") {
  OVXMessage message;
  message.content.content_type = ostrel::yorb::CONTENT_TYPE_CUSTOM;
  message.content.custom_content.type = custom_type;
  message.content.custom_content.binary_data = data;
  return message;
}

// Leaves the payload at its defaults, so a test that needs text, struct elements or a display
// style fills them in on the returned message.
OVXMessage OfEngineType(ostrel::yorb::OVXMsgContentType type) {
  OVXMessage message;
  message.content.content_type = type;
  return message;
}

// Serialises a real ReplyMsgAttachments with one attachment, so the code under test has to parse
// it back. atListJson is itself JSON held in a string field, so a malformed list still sits inside
// a well-formed outer document.
OVXMessage Reply(const std::string& reply_content, const std::string& at_list_json) {
  ReplyMsgAttachments reply;
  reply.attachments.emplace_back();
  reply.attachments[0].extension.replyContent = reply_content;
  reply.attachments[0].extension.atListJson = at_list_json;
  std::string json;
  rapid_json::JsonStrFromClass(json, reply, false);
  return Custom(kMsgContentTypeReply, json);
}

// Writes to the shared ContactManager and nothing here removes the entry, so it can outlive the
// calling test. A uid that a test expects to have no nick, such as 3003 in MentionMapOfMessages,
// must not be cached anywhere in this program.
void CacheNick(int64_t uid, const std::string& nick) {
  auto profile = std::make_shared<UserProfile>();
  profile->set_uid(uid);
  profile->set_nick(nick);
  ContactManager::Instance().CacheUserProfiles({profile});
}

TEST(MessageAccessorsTest, PageContentTypes) {
  struct Case {
    OVXMessage message;
    MessageContentType page;
  };
  // For custom messages the subtype picks the page type: a reply is shown as ROBOT_MARKDOWN, and
  // both file subtypes become IM_SPACE_FILE. Struct messages are shown as plain text, while the
  // engine's AT type and merged messages fall to UNKNOWN.
  const Case cases[] = {
      {OfEngineType(ostrel::yorb::CONTENT_TYPE_UNKNOW), MessageContentType::CONTENT_TYPE_UNKNOWN},
      {OfEngineType(ostrel::yorb::CONTENT_TYPE_TEXT), MessageContentType::CONTENT_TYPE_TEXT},
      {OfEngineType(ostrel::yorb::CONTENT_TYPE_IMAGE), MessageContentType::CONTENT_TYPE_IMAGE},
      {OfEngineType(ostrel::yorb::CONTENT_TYPE_AUDIO), MessageContentType::CONTENT_TYPE_AUDIO},
      {OfEngineType(ostrel::yorb::CONTENT_TYPE_VIDEO), MessageContentType::CONTENT_TYPE_COMMON_VIDEO},
      {OfEngineType(ostrel::yorb::CONTENT_TYPE_GEO), MessageContentType::CONTENT_TYPE_GEO},
      {OfEngineType(ostrel::yorb::CONTENT_TYPE_STRUCT), MessageContentType::CONTENT_TYPE_TEXT},
      {OfEngineType(ostrel::yorb::CONTENT_TYPE_LINK), MessageContentType::CONTENT_TYPE_LINKED},
      {OfEngineType(ostrel::yorb::CONTENT_TYPE_AT), MessageContentType::CONTENT_TYPE_UNKNOWN},
      {Custom(kMsgContentTypeFile), MessageContentType::CONTENT_TYPE_IM_SPACE_FILE},
      {Custom(kMsgContentTypeOnlineSafetyFile), MessageContentType::CONTENT_TYPE_IM_SPACE_FILE},
      {Custom(kMsgContentTypeReply), MessageContentType::CONTENT_TYPE_ROBOT_MARKDOWN},
      {Custom(kMsgContentTypeZellCard), MessageContentType::CONTENT_TYPE_ZELL_CARD_V2},
      {Custom(kMsgContentTypeLinked), MessageContentType::CONTENT_TYPE_LINKED},
      {Custom(5), MessageContentType::CONTENT_TYPE_GEO},
      {Custom(kMsgContentTypeMergeMessage), MessageContentType::CONTENT_TYPE_UNKNOWN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.page), getContentType(c.message))
        << c.message.content.content_type << "/" << c.message.content.custom_content.type;
  }
  // The engine's GEO and the page's GEO are different numbers.
  EXPECT_EQ(5, ostrel::yorb::CONTENT_TYPE_GEO);
  // The table above uses enum names and would still pass after a renumbering; the literals here
  // would not.
  EXPECT_EQ(104, static_cast<int>(MessageContentType::CONTENT_TYPE_GEO));
}

TEST(MessageAccessorsTest, SendStatusTable) {
  struct Case {
    ostrel::yorb::OVXMsgSendStatus engine;
    const char* local;  // "send_status" in local_extension, or null
    bool file;
    int page;
  };
  // For ordinary messages the local value counts only once the engine reports success:
  // SENT_SUCCESS with "-1" gives -1, but SENDING with "1" stays 0. For file messages the local
  // value wins in both states, so SENDING with "1" gives 1. Text that is not a number reads as 0,
  // and an engine status outside the known ones gives -2.
  const Case cases[] = {
      {ostrel::yorb::SEND_STATUS_UNKNOWN, nullptr, false, -2},
      {ostrel::yorb::SEND_STATUS_SENT_SUCCESS, nullptr, false, 1},
      {ostrel::yorb::SEND_STATUS_SENDING, nullptr, false, 0},
      {ostrel::yorb::SEND_STATUS_SEND_FAIL, nullptr, false, -1},
      {static_cast<ostrel::yorb::OVXMsgSendStatus>(9), nullptr, false, -2},
      {ostrel::yorb::SEND_STATUS_SENT_SUCCESS, "1", false, 1},
      {ostrel::yorb::SEND_STATUS_SENDING, "1", false, 0},
      {ostrel::yorb::SEND_STATUS_SENT_SUCCESS, "-1", false, -1},
      {ostrel::yorb::SEND_STATUS_SENT_SUCCESS, "2", false, 2},
      {ostrel::yorb::SEND_STATUS_SENT_SUCCESS, "x", false, 0},
      {ostrel::yorb::SEND_STATUS_SENDING, "1", true, 1},
      {ostrel::yorb::SEND_STATUS_SENT_SUCCESS, "0", true, 0},
      {ostrel::yorb::SEND_STATUS_SENDING, nullptr, true, 0},
  };
  for (const Case& c : cases) {
    OVXMessage message = c.file ? Custom(kMsgContentTypeFile) : OfEngineType(ostrel::yorb::CONTENT_TYPE_TEXT);
    message.status = c.engine;
    // A null leaves the key out altogether, which is a different case from a value that is present
    // but unreadable, like "x".
    if (c.local)
      message.local_extension[kLocalExtSendStatus] = c.local;
    EXPECT_EQ(c.page, getSendStatus(message)) << c.engine << " " << (c.local ? c.local : "-") << " " << c.file;
  }
}

TEST(MessageAccessorsTest, ReadStatusTable) {
  auto me = std::make_shared<LastUser>();
  me->set_user_id(1001);
  // Must run before getReadStatus, which tells own messages from others by comparing the sender
  // with the current user. The user is shared state and stays set after this test.
  KPWAuthManager::Instance().UpdateCurrentUser(me);
  struct Case {
    const char* sender;
    int32_t unread_count;
    bool is_read;
    MessageReadStatus page;
  };
  // Own messages go by unread_count; is_read is set to contradict it in those two rows, so using
  // the flag would fail. Other senders get READ or UNREAD instead of the ALL_READ and SOME_UNREAD
  // pair. "1001x" must count as another sender, though a number conversion that stops at the first
  // letter would turn it into 1001.
  const Case cases[] = {
      {"1001", 0, false, MessageReadStatus::MESSAGE_READ_STATUS_ALL_READ},
      {"1001", 3, true, MessageReadStatus::MESSAGE_READ_STATUS_SOME_UNREAD},
      {"2002", 0, true, MessageReadStatus::MESSAGE_READ_STATUS_READ},
      {"2002", 5, false, MessageReadStatus::MESSAGE_READ_STATUS_UNREAD},
      {"1001x", 0, true, MessageReadStatus::MESSAGE_READ_STATUS_READ},
  };
  for (const Case& c : cases) {
    OVXMessage message;
    message.sender.uid = c.sender;
    message.unread_count = c.unread_count;
    message.is_read = c.is_read;
    EXPECT_EQ(static_cast<int>(c.page), getReadStatus(message)) << c.sender << " " << c.unread_count;
  }
  // Pins the numeric values, which the table, comparing by name, would not notice changing.
  EXPECT_EQ(-2, static_cast<int>(MessageReadStatus::MESSAGE_READ_STATUS_ALL_READ));
  EXPECT_EQ(-1, static_cast<int>(MessageReadStatus::MESSAGE_READ_STATUS_SOME_UNREAD));
}

TEST(MessageAccessorsTest, SmallFacts) {
  OVXMessage message;
  // The upload status comes from extension, not local_extension: the "3" here has no effect, and
  // the "2" set next is returned while the "3" is still present.
  message.local_extension[kLocalExtUploadStatus] = "3";
  EXPECT_EQ(0, getUploadStatus(message));
  message.extension[kLocalExtUploadStatus] = "2";
  EXPECT_EQ(2, getUploadStatus(message));

  message.sender.uid = "u42";
  EXPECT_EQ("u42", getSenderUid(message));
  EXPECT_EQ(0, getSenderUidNumber(message));
  // This is 2^53 + 1, the first whole number a double cannot hold. A conversion that went through
  // a double would come back as 9007199254740992.
  message.sender.uid = "9007199254740993";
  EXPECT_EQ(9007199254740993LL, getSenderUidNumber(message));
  message.created_at = 1700000000123;
  EXPECT_EQ(1700000000123, getCreateAt(message));

  // Only display_style changes between the two checks, so the content type alone does not make a
  // message a system message.
  OVXMessage notice = OfEngineType(ostrel::yorb::CONTENT_TYPE_STRUCT);
  notice.display_style = ostrel::yorb::DISPLAY_STYLE_SYSTEM;
  EXPECT_TRUE(isSystemMsg(notice));
  notice.display_style = ostrel::yorb::DISPLAY_STYLE_USER;
  EXPECT_FALSE(isSystemMsg(notice));
}

TEST(MessageAccessorsTest, CloudDiskFileNeedsSpaceAndEntry) {
  struct Case {
    const char* json;
    bool cloud;
  };
  // Both ids must be present as strings: a dentryId of 1 as a number counts as missing. An empty
  // attachment list and text that is not JSON give false as well.
  const Case cases[] = {
      {"{\"attachments\":[{\"extension\":{\"spaceId\":\"s\",\"dentryId\":\"d\"}}]}", true},
      {"{\"attachments\":[{\"extension\":{\"spaceId\":\"s\"}}]}", false},
      {"{\"attachments\":[{\"extension\":{\"spaceId\":\"s\",\"dentryId\":1}}]}", false},
      {"{\"attachments\":[]}", false},
      {"not json", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.cloud, isCloudDiskFile(Custom(kMsgContentTypeOnlineSafetyFile, c.json))) << c.json;
}

TEST(MessageAccessorsTest, ContentTextShowsReplyMentionsByName) {
  OVXMessage text = OfEngineType(ostrel::yorb::CONTENT_TYPE_TEXT);
  text.content.text_content.text = "hello";
  EXPECT_EQ("hello", getContentText(text));
  EXPECT_EQ("", getContentText(OfEngineType(ostrel::yorb::CONTENT_TYPE_IMAGE)));

  // "@12" is also the start of "@123", so a plain text replacement would produce "@Li3". The entry
  // for 7 has a number as its name and must not stop the other entries from being used.
  OVXMessage reply = Reply("@12 see @123 and @12 ", "{\"12\":\"Li\",\"123\":\"Wang\",\"7\":5}");
  EXPECT_EQ("@Li see @Wang and @Li ", getContentText(reply));
  // A reply without attachments yields empty text, so the first attachment cannot be taken for
  // granted.
  EXPECT_EQ("", getContentText(Custom(kMsgContentTypeReply, "{\"attachments\":[]}")));
}

TEST(FileTypeTest, ExtensionTables) {
  struct Case {
    const char* name;
    int type;
    const char* mime;
  };
  // Letter case is ignored and only the part after the last dot counts: "x.tar.PNG" is a png,
  // while "g.png.gz" is unknown. The two lookups do not cover the same extensions, since bmp has a
  // mime type but file type -1. A dot in a directory name does not give the file an extension.
  const Case cases[] = {
      {"a.JPG", 3, "image/jpg"},         {"b.Jpeg", 3, "image/jpg"},         {"c.gif", 4, "image/gif"},
      {"d.png", 2, "image/png"},         {"e.webp", 1, "image/webp"},        {"f.bmp", -1, "image/bmp"},
      {"g.png.gz", -1, "file/unknown"},  {"noext", -1, "file/unknown"},      {"", -1, "file/unknown"},
      {"trailing.", -1, "file/unknown"}, {"/a.b/photo", -1, "file/unknown"}, {"x.tar.PNG", 2, "image/png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.type, getFileType(c.name)) << c.name;
    EXPECT_EQ(c.mime, getMimeFileType(c.name)) << c.name;
  }
}

TEST(MentionNamesTest, OpenIdsBecomeNames) {
  const std::string name64(64, 'n');
  const std::string name65(65, 'n');
  struct Case {
    const char* label;
    std::string text;
    std::map<std::string, std::string> at;
    std::string expected;
  };
  // An id matches only when no further digit follows, so "@7x" becomes "@Qx" but "@12" never
  // touches "@123". In the third row 10 sorts before 1001, and replacing it blindly would turn
  // "@1001" into "@All01". A name over 64 bytes removes the mention but keeps the blanks on both
  // sides, hence "hi  !".
  const Case cases[] = {
      {"64-byte name fits", "hi @5 !", {{"5", name64}}, "hi @" + name64 + " !"},
      {"65-byte name removes the mention", "hi @5 !", {{"5", name65}}, "hi  !"},
      {"at all last", "@1001 and @10 ", {{"10", "All"}, {"1001", "Zhang"}}, "@Zhang and @All "},
      {"@12 leaves @123 alone", "ask @123 now", {{"12", "Li"}, {"123", "Wang"}}, "ask @Wang now"},
      {"@12 alone in a text of @123", "ask @123 now", {{"12", "Li"}}, "ask @123 now"},
      {"@10 leaves @1002 alone", "@1002 @10", {{"10", "All"}}, "@1002 @All"},
      {"every occurrence", "@7@7 @7x", {{"7", "Q"}}, "@Q@Q @Qx"},
      {"no map", "@7", {}, "@7"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    convertOpenId2Name(text, c.at);
    EXPECT_EQ(c.expected, text) << c.label;

    std::map<int64_t, std::string> by_number;
    // std::stoll throws on text that does not start with a number, so the ids in the table have to
    // be numeric.
    for (const auto& entry : c.at)
      by_number[std::stoll(entry.first)] = entry.second;
    // The conversion edits its argument in place, so the second overload needs a fresh copy of the
    // original text.
    std::string text2 = c.text;
    convertOpenId2Name(text2, by_number);
    EXPECT_EQ(c.expected, text2) << c.label << " (number keys)";
  }
}

TEST(MentionNamesTest, WideFormCountsCharacters) {
  std::wstring text = L"hi @5 and @6 ";
  // An empty map must leave the text untouched, and the next call relies on that because it reuses
  // the same string.
  convertOpenId2Name(text, std::map<int64_t, std::wstring>{});
  EXPECT_EQ(L"hi @5 and @6 ", text);
  // 64 CJK characters are 192 bytes but within the limit in wide characters.
  const std::wstring name64(64, L'\x4E2D');
  // The name for 6 is 65 wide characters long, one over the limit, so its mention disappears and
  // the blanks around it remain as two.
  convertOpenId2Name(text, std::map<int64_t, std::wstring>{{5, name64}, {6, name64 + L"x"}});
  EXPECT_EQ(L"hi @" + name64 + L" and  ", text);
}

TEST(MentionNamesTest, MapIsCappedAtThreeHundred) {
  std::map<int64_t, std::string> source;
  for (int64_t id = 1; id <= 301; ++id)
    source[id] = "n";
  // The old entry shows that the target is replaced, not added to: if 999 survived, it would be
  // the last key instead of 300. With 301 source entries, the first 300 in key order are kept and
  // 301 is dropped.
  std::map<int64_t, std::string> target{{999, "old"}};
  convertAtOpenIdsSafty(source, target);
  EXPECT_EQ(300u, target.size());
  EXPECT_EQ(1, target.begin()->first);
  EXPECT_EQ(300, target.rbegin()->first);

  std::map<int64_t, std::wstring> wide_source{{1, L"a"}, {2, L"b"}};
  std::map<int64_t, std::wstring> wide_target;
  convertAtOpenIdsSafty(wide_source, wide_target);
  EXPECT_EQ(wide_source, wide_target);
}

TEST(MentionNamesTest, MentionMapOfMessages) {
  CacheNick(2002, "Zhao");
  OVXMessage structured = OfEngineType(ostrel::yorb::CONTENT_TYPE_STRUCT);
  // The repeated 2002 collapses into one key. 3003 has no cached profile, so it stays in the map
  // with an empty name instead of being left out.
  for (const char* uid : {"2002", "3003", "2002"}) {
    ostrel::yorb::OVXMsgStructElement element;
    element.element_type = ostrel::yorb::ELEMENT_TYPE_UID;
    element.uid_element.uid.uid = uid;
    structured.content.struct_content.elements.push_back(element);
  }
  // The extra parentheses keep the commas inside the braces from being read as macro argument
  // separators.
  EXPECT_EQ((std::map<std::string, std::string>{{"2002", "Zhao"}, {"3003", ""}}), getAtOpenMap(structured));
  // The elements are still there; the system style alone empties the result.
  structured.display_style = ostrel::yorb::DISPLAY_STYLE_SYSTEM;
  EXPECT_TRUE(getAtOpenMap(structured).empty());

  // Lists that are null, empty or an array give no mentions. In an object, only the entry whose
  // value is not a string is dropped, so 12 survives next to 5.
  EXPECT_TRUE(getAtOpenMap(Reply("x", "null")).empty());
  EXPECT_TRUE(getAtOpenMap(Reply("x", "")).empty());
  EXPECT_TRUE(getAtOpenMap(Reply("x", "[1]")).empty());
  EXPECT_EQ((std::map<std::string, std::string>{{"12", "Li"}}), getAtOpenMap(Reply("x", "{\"12\":\"Li\",\"5\":{}}")));
}

TEST(MentionNamesTest, SplitterTable) {
  CacheNick(1001, "Qian");
  // Read from the same application context instead of being written out, so the test does not
  // depend on which domain is configured.
  const std::string domain = AppContext::Instance().server_information().GetImDomain();
  struct Element {
    int type;
    std::string text_or_uid;
  };
  struct Case {
    const char* label;
    std::string text;
    std::map<std::string, std::string> at;
    std::vector<Element> expected;
  };
  // Each text piece comes out with one extra blank in front, and the blank after a mention stays
  // with the following text: "A @1001 B" gives " A ", the uid and "  B". A mention needs that
  // trailing blank, so a bare "@1001" stays text. Pieces follow the order in the text, not in the
  // map, and only the first occurrence of an id is split out. Empty input gives no elements.
  const Case cases[] = {
      {"mention in the middle", "A @1001 B", {{"1001", "x"}}, {{1, " A "}, {2, "1001"}, {1, "  B"}}},
      {"mention first", "@1001 hi", {{"1001", "x"}}, {{2, "1001"}, {1, "  hi"}}},
      {"twice: only the first", "@1001 @1001 ", {{"1001", "x"}}, {{2, "1001"}, {1, "  @1001 "}}},
      {"@12 is not found inside @123", "@123 x", {{"12", "x"}}, {{1, " @123 x"}}},
      {"both in text order", "@123 @12 ", {{"12", "x"}, {"123", "y"}}, {{2, "123"}, {1, "  "}, {2, "12"}, {1, "  "}}},
      {"no mention", "plain", {{"9", "x"}}, {{1, " plain"}}},
      {"without the blank", "@1001", {{"1001", "x"}}, {{1, " @1001"}}},
      {"empty", "", {{"1001", "x"}}, {}},
  };
  for (const Case& c : cases) {
    const auto elements = splitMsgToStructElement(c.text, c.at);
    // Has to be an ASSERT: it ends the test on a size mismatch, before the loop indexes both lists
    // with the same i.
    ASSERT_EQ(c.expected.size(), elements.size()) << c.label;
    for (size_t i = 0; i < elements.size(); ++i) {
      EXPECT_EQ(c.expected[i].type, elements[i].element_type) << c.label << " #" << i;
      if (c.expected[i].type == 1) {
        EXPECT_EQ(c.expected[i].text_or_uid, elements[i].text_content.text) << c.label << " #" << i;
      } else {
        EXPECT_EQ(c.expected[i].text_or_uid, elements[i].uid_element.uid.uid) << c.label << " #" << i;
        EXPECT_EQ(domain, elements[i].uid_element.uid.domain);
        EXPECT_EQ("@", elements[i].uid_element.prefix);
      }
    }
  }
  // The map calls this user "x", yet the element carries the nick cached at the start of the test,
  // so the map supplies the ids to look for and not the displayed name.
  const auto elements = splitMsgToStructElement("A @1001 B", {{"1001", "x"}});
  EXPECT_EQ("Qian", elements[1].uid_element.default_nick);
}

}  // namespace
}  // namespace im_test
}  // namespace biz
