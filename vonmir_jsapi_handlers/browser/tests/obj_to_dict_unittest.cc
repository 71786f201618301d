// The page model of people, conversations and group members. Alice (1001) is signed in; she and Bob (1002) are
// in the contact cache. Whole dictionaries are compared with golden files, which jq reads as a page would.
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "biz/application/app_context.h"
#include "biz/contact/auth_org.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/contact/user_profile_settings.h"
#include "biz/im/im_conversation.h"
#include "biz/login/kpw_auth_manager.h"
#include "biz/login/last_user.h"
#include "platform/cef/testing/cef_value_json.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"
#include "vonmir_jsapi_handlers/browser/tests/json_golden.h"

namespace {

using cef_testing::ToJson;
using obj_to_dict_testing::Golden;
using obj_to_dict_testing::GoldenPath;
using obj_to_dict_testing::Jq;
using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXGroupMember;

// Above 2^53: a page number would round these.
constexpr int64_t kBigUid = 9007199254740993;
// Negative, so that the sign has to survive as well as the digits. As a double it would become
// -9007199254740996.
constexpr int64_t kBigDob = -9007199254740995;
// As a double this would become 1234567890123456768, so a detour through a floating-point number
// shows in the last digits.
constexpr int64_t kBigTime = 1234567890123456789;

// The id runs through the logo and the corpId too: id "7" gives "$logo-7" and "corp-7". Two
// organisations in one golden file therefore can't be swapped unnoticed.
std::shared_ptr<biz::AuthOrg> Org(const std::string& id, const std::string& name) {
  auto org = std::make_shared<biz::AuthOrg>();
  org->set_org_id(id);
  org->set_org_name(name);
  org->set_logo_media_id("$logo-" + id);
  org->set_vipLevel(3);
  org->set_authFromB2b(true);
  org->set_authLevel(2);
  org->set_corpId("corp-" + id);
  org->set_thirdPartyEncrypt(false);
  // Never sent to a page.
  org->set_unit_id("unit");
  org->set_dept_id("dept");
  org->set_phone("555");
  return org;
}

// Fills a profile with values that can be told apart in the golden file. auth_orgs holds "Seven"
// and org_info holds "Eight", so a mix-up of the two would change the text. No business card is
// set here; ProfileFallbacks covers that key.
std::shared_ptr<biz::UserProfile> FullProfile() {
  auto profile = std::make_shared<biz::UserProfile>();
  profile->set_uid(kBigUid);
  profile->set_nick("Alice");
  profile->set_nick_pinyin("alice");
  profile->set_gender("F");
  profile->set_avatar_media_id("$avatar");
  profile->set_dob(kBigDob);
  profile->set_city("Town");
  profile->set_state_code("86");
  profile->set_mobile("13800000000");
  profile->set_is_active(true);
  profile->set_tag(7);
  profile->set_labels({"one", "two"});
  profile->set_is_data_completed(true);
  profile->set_is_org_user(true);
  profile->set_real_name("Alice Real");
  profile->set_type(1);
  profile->set_extension(R"({"employeeCode":"E1"})");
  profile->set_vonmir_id("alice01");
  profile->set_email("alice@example.org");
  profile->set_auth_orgs({Org("7", "Seven")});
  profile->set_active_time(kBigTime);
  profile->set_status(2);
  profile->set_org_email("alice@org.example");
  profile->set_org_info(Org("8", "Eight"));
  profile->set_orgId_list({kBigUid, -5});
  auto settings = std::make_shared<biz::UserProfileSettings>();
  // A fresh settings object converts with tagTitleOn true, as SmallRecordsAndEmptyPointers shows,
  // so false proves that the stored value is read.
  settings->set_tag_title_on(false);
  profile->set_settings(settings);
  profile->set_org_Info_str("Unit-Org");
  profile->set_domainCode("dc");
  profile->set_domainTag("dt");
  // Never sent to a page.
  profile->set_alias("remark");
  profile->set_nick_alpha("A");
  return profile;
}

// Sign-in and cached contacts are set up once and shared by the suite, while the locale, the
// active conversation and the group types are put back after each test. Temporary directories
// belong to the fixture object and go with it.
class ObjToDictTest : public testing::Test {
 protected:
  // Runs once, before the suite's first test. TearDown doesn't sign Alice in again, so a test that
  // calls SignInAs must switch back to 1001 itself, or later tests would look for the wrong peer
  // in "1001:1002".
  static void SetUpTestSuite() {
    SignInAs(1001);
    Cache(1001, "Alice", "$alice");
    Cache(1002, "Bob", "$bob");
  }

  // The locale lives in a process-wide singleton that some tests overwrite, so the value found
  // here is kept for TearDown.
  void SetUp() override { locale_ = biz::AppContext::Instance().locale(); }
  // Undoes state that outlives the fixture object. Without it a locale, an active conversation or
  // a remembered group type would reach the next test, and results would depend on the order in
  // which tests run.
  void TearDown() override {
    biz::AppContext::Instance().set_locale(locale_);
    biz::IMConversation::Instance().SetActiveCid("", false);
    client_zell::ForgetGroupTypes();
  }

  // Replaces the current user with one that carries just an id. The peer of a single chat and the
  // group type cache both depend on this id.
  static void SignInAs(int64_t uid) {
    auto user = std::make_shared<biz::LastUser>();
    user->set_user_id(uid);
    biz::KPWAuthManager::Instance().UpdateCurrentUser(user);
  }

  // Nick and media id are what a single chat shows as title and computedIcon, so caching 1002
  // makes "1001:1002" appear as "Bob" with "$bob". An id that was not cached, such as 1009, gives
  // empty strings for both.
  static void Cache(int64_t uid, const std::string& nick, const std::string& media_id) {
    auto profile = std::make_shared<biz::UserProfile>();
    profile->set_uid(uid);
    profile->set_nick(nick);
    profile->set_avatar_media_id(media_id);
    biz::ContactManager::Instance().CacheUserProfiles({profile});
  }

  // Writes the pretty text where jq can read it.
  std::string WriteForJq(CefRefPtr<CefDictionaryValue> dictionary) {
    base::FilePath dir;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a function that
    // returns a value.
    EXPECT_TRUE(base::CreateNewTempDirectory("objtodict", &dir));
    // Recorded before anything is written, so the destructor removes the directory whatever
    // happens in the rest of the test.
    dirs_.push_back(dir);
    const std::string path = dir.Append("value.json").value();
    convertDictToJsonFile(path, dictionary);
    return path;
  }

  // gtest builds a new fixture object for each test, so the files stay readable through the whole
  // test body, and a path from WriteForJq can be read several times. The deletion is recursive
  // because the directories hold value.json.
  ~ObjToDictTest() override {
    for (const base::FilePath& dir : dirs_)
      base::DeleteFile(dir, true);
  }

  // The locale in force before the test, written by SetUp and read by TearDown.
  std::string locale_;
  // One entry per WriteForJq call; a test that loops over cases collects several.
  std::vector<base::FilePath> dirs_;
};

// A single chat must not show the conversation's own title and icon.
OVXConversation Conversation(const std::string& cid, ostrel::yorb::OVXConvType type) {
  OVXConversation conversation;
  conversation.cid = cid;
  conversation.type = type;
  conversation.title = "Own title";
  conversation.icon = "$icon";
  return conversation;
}

OVXConversation Group(const std::string& cid) {
  return Conversation(cid, ostrel::yorb::CONV_TYPE_GROUP);
}

// The cid of a single chat joins two user ids with a colon, and the peer is the one who isn't
// signed in: for Alice, "1001:1002" leads to Bob.
OVXConversation Single(const std::string& cid) {
  return Conversation(cid, ostrel::yorb::CONV_TYPE_SINGLE);
}

// ---------------------------------------------------------------------------------------------------------------
// People

TEST_F(ObjToDictTest, ProfileGoldenKeepsEveryDigit) {
  CefRefPtr<CefDictionaryValue> dictionary = ObjToDict(FullProfile());
  // Compares the complete text, so an added, missing or renamed key fails here even if the jq
  // checks below don't look at it.
  EXPECT_EQ(Golden("profile.json"), convertDictToJson(dictionary));
  // Reads the golden file itself first, which shows that the stored text is valid JSON and keeps
  // the digits when parsed.
  auto ids = Jq("[.uid, .dob, .activeTime, .orgIdList[]]", GoldenPath("profile.json"));
  EXPECT_EQ(0, ids.status) << ids.output;
  // The quotes matter: 64-bit values travel as strings, even one as small as -5 in orgIdList, so a
  // page gets one type for the whole list.
  EXPECT_EQ(R"(["9007199254740993","-9007199254740995","1234567890123456789","9007199254740993","-5"])", ids.output);
  // Runs the same filter on a file from convertDictToJsonFile, so the file writer is held to the
  // same values as convertDictToJson.
  EXPECT_EQ(ids.output, Jq("[.uid, .dob, .activeTime, .orgIdList[]]", WriteForJq(dictionary)).output);
}

// displayName takes the nick, then the real name, then stays empty: nick "" with name "Name" gives
// "Name", and two empty strings give "". The business card key appears only when the profile has
// one, unlike orgInfo and settings.
TEST_F(ObjToDictTest, ProfileFallbacks) {
  struct Case {
    std::string media_id, nick, name;
    bool business_card;
    const char* expected;  // avatarUrl, displayName, the business card's name, the organisation keys present
  } cases[] = {
      {"$m", "Nick", "Name", true, R"(["$m","Nick","Card",["businessCardOrgInfo","orgInfo","settings"]])"},
      // The stored avatar URL is empty whenever a profile has no media id.
      {"", "Nick", "Name", false, R"(["","Nick",null,["orgInfo","settings"]])"},
      {"$m", "", "Name", false, R"(["$m","Name",null,["orgInfo","settings"]])"},
      {"", "", "", false, R"(["","",null,["orgInfo","settings"]])"},
  };
  for (const Case& c : cases) {
    auto profile = std::make_shared<biz::UserProfile>();
    profile->set_avatar_media_id(c.media_id);
    profile->set_nick(c.nick);
    profile->set_real_name(c.name);
    if (c.business_card)
      profile->set_businessCardOrgInfo(Org("9", "Card"));
    const std::string path = WriteForJq(ObjToDict(profile));
    // jq yields null for the name when the business card is missing. Its keys function sorts, so
    // the expected key list has a fixed order, and the pattern accepts both "orgInfo" and
    // "businessCardOrgInfo".
    auto read = Jq(R"([.avatarUrl, .displayName, .businessCardOrgInfo.orgName,)"
                   R"( (keys | map(select(test("[oO]rgInfo$|^settings$"))))])",
                   path);
    EXPECT_EQ(c.expected, read.output) << c.media_id << "/" << c.nick;
    // Absent pointers give empty dictionaries, never a missing key.
    EXPECT_EQ(R"([{},{}])", Jq("[.settings, .orgInfo]", path).output);
  }
}

TEST_F(ObjToDictTest, SmallRecordsAndEmptyPointers) {
  auto alias = std::make_shared<biz::UserAlias>();
  // Set on purpose although the expected text has no openId: the id of an alias doesn't reach the
  // page.
  alias->set_openId(kBigUid);
  alias->set_alias("Ally");
  alias->set_pinyin("ally");
  alias->set_audio("a.mp3");
  alias->set_extension({{"k", "v"}});
  EXPECT_EQ(R"({"alias":"Ally","audio":"a.mp3","extension":{"k":"v"},"pinyin":"ally"})", ToJson(ObjToDict(alias)));
  // A default-constructed settings object has both switches on. This differs from a null settings
  // pointer, which gives an empty dictionary further down.
  EXPECT_EQ(R"({"showOrgToAll":true,"tagTitleOn":true})",
            ToJson(ObjToDict(std::make_shared<biz::UserProfileSettings>())));
  // JSON keys must be strings, so the 64-bit keys are written in decimal, with sign and digits
  // intact.
  EXPECT_EQ(R"({"-5":"minus","1":"one","9007199254740993":"big"})",
            ToJson(ObjToDict(std::map<int64_t, std::string>{{kBigUid, "big"}, {-5, "minus"}, {1, "one"}})));

  // A null pointer of each of these record types converts to an empty dictionary, so callers can
  // convert without checking first.
  EXPECT_EQ("{}", ToJson(ObjToDict(std::shared_ptr<biz::AuthOrg>())));
  EXPECT_EQ("{}", ToJson(ObjToDict(std::shared_ptr<biz::UserProfileSettings>())));
  EXPECT_EQ("{}", ToJson(ObjToDict(std::shared_ptr<biz::UserProfile>())));
  EXPECT_EQ("{}", ToJson(ObjToDict(std::shared_ptr<biz::UserAlias>())));

  // Profile lists keep order and duplicates.
  auto first = std::make_shared<biz::UserProfile>();
  // The ids run 2, 1, 2, so a sorted list or one without duplicates would fail.
  first->set_uid(2);
  auto second = std::make_shared<biz::UserProfile>();
  second->set_uid(1);
  CefRefPtr<CefListValue> list = ObjToList(std::list<std::shared_ptr<biz::UserProfile>>{first, second, first});
  // ASSERT, because the lines below dereference the entries, and a missing entry would be a null
  // pointer.
  ASSERT_EQ(3u, list->GetSize());
  EXPECT_EQ("2", list->GetDictionary(0)->GetString("uid").ToString());
  EXPECT_EQ("1", list->GetDictionary(1)->GetString("uid").ToString());
  EXPECT_EQ("2", list->GetDictionary(2)->GetString("uid").ToString());
}

// The argument's C++ type picks the overload, and the overload decides the stored kind. The braces
// in int32_t{-3} and int64_t{-kBigUid} fix that type: the first stays a number, the second becomes
// a string.
TEST_F(ObjToDictTest, SettersStoreTheirKinds) {
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  SetDictField(dictionary, "b", true);
  SetDictField(dictionary, "i", int32_t{-3});
  // Expected as 1.0 and not 1, which shows that a whole double isn't turned into an integer.
  SetDictField(dictionary, "d", 1.0);
  SetDictField(dictionary, "big", int64_t{-kBigUid});
  // A string literal converts to bool more readily than to std::string in overload resolution, so
  // without a fitting overload this would be stored as true. The expected "0" rules that out.
  SetDictField(dictionary, "lit", "0");
  // The wide character has to come out as UTF-8, the "é" in the expected text.
  SetDictField(dictionary, "wide", std::map<std::string, std::wstring>{{"w", L"\u00e9"}});
  SetDictField(dictionary, "small", std::map<int32_t, std::string>{{-1, "x"}});
  SetDictField(dictionary, "ids", std::vector<int64_t>{kBigTime});
  // A null element keeps its place in the list as an empty dictionary.
  SetDictField(dictionary, "orgs", std::vector<std::shared_ptr<biz::AuthOrg>>{nullptr});
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Writing to index 2 of an empty list makes it grow to three, and the two skipped places read as
  // null.
  SetListField(list, 2, std::wstring(L"w"));
  EXPECT_EQ(R"({"b":true,"big":"-9007199254740993","d":1.0,"i":-3,"ids":["1234567890123456789"],"lit":"0",)"
            R"("orgs":[{}],"small":{"-1":"x"},"wide":{"w":"é"}})",
            ToJson(dictionary));
  EXPECT_EQ(R"([null,null,"w"])", ToJson(list));
}

// ---------------------------------------------------------------------------------------------------------------
// Conversations

TEST_F(ObjToDictTest, GroupConversationGolden) {
  // Selects "English" from the c_name_locale entry below. Without a fixed locale the golden title
  // would depend on the machine's settings.
  biz::AppContext::Instance().set_locale("en_US");
  OVXConversation conversation = Group("group-1");
  // Together with the group type, this parent gives groupType 1; a parent of "5" would give 0.
  conversation.parent_id = "1000000000000000";
  conversation.status = ostrel::yorb::CONV_STATUS_NORMAL;
  conversation.member_count = 12;
  conversation.member_limit = 500;
  conversation.modify_time = kBigTime;
  conversation.created_at = 1700000000123;
  conversation.red_point = 4;
  conversation.mute_notification = true;
  // This is 2^32 + 1, so cutting it to 32 bits would leave 1.
  conversation.top_rank = 4294967297;
  conversation.extension = {{"c_name_locale", R"({"zh_CN":"Chinese","en_US":"English"})"}};
  conversation.user_extension = {{"u", "1"}};
  conversation.owner_uid.uid = "1001";
  conversation.silence_all = true;
  // Three different values, so that permissions read from the wrong key change the golden text.
  conversation.member_permissions = {{"groupAdminPermission", 2}, {"atAllPermission", 1}, {"disableRead", 3}};
  CefRefPtr<CefDictionaryValue> dictionary = ObjToDict(conversation);
  EXPECT_EQ(Golden("group_conversation.json"), convertDictToJson(dictionary));
  auto read = Jq("[.sort, .groupType, .title, .lastModifyTime]", GoldenPath("group_conversation.json"));
  EXPECT_EQ(0, read.status) << read.output;
  // sort is a number while lastModifyTime is a quoted string, a difference the page has to allow
  // for.
  EXPECT_EQ(R"([4294967297,1,"English","1234567890123456789"])", read.output);
}

// With parent 1000000000000000 a group gives 1, a single chat 2 and an unknown type -1. With the
// other parents a group gives 0 and a single chat -1. The parent is read as leading digits, so
// "1000000000000000abc" still counts, while 1000000000000001 does not.
TEST_F(ObjToDictTest, GroupTypesAndTheirCache) {
  struct Case {
    const char* cid;
    const char* parent;
    ostrel::yorb::OVXConvType type;
    int expected;
  } cases[] = {
      {"t-single-zell", "1000000000000000", ostrel::yorb::CONV_TYPE_SINGLE, 2},
      {"t-group-zell", "1000000000000000", ostrel::yorb::CONV_TYPE_GROUP, 1},
      {"t-other-zell", "1000000000000000", ostrel::yorb::CONV_TYPE_UNKNOW, -1},
      {"t-group-leading-digits", "1000000000000000abc", ostrel::yorb::CONV_TYPE_GROUP, 1},
      {"t-group", "5", ostrel::yorb::CONV_TYPE_GROUP, 0},
      {"t-group-no-parent", "", ostrel::yorb::CONV_TYPE_GROUP, 0},
      {"t-single", "5", ostrel::yorb::CONV_TYPE_SINGLE, -1},
      {"t-single-near", "1000000000000001", ostrel::yorb::CONV_TYPE_SINGLE, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cid);
    OVXConversation conversation;
    conversation.cid = c.cid;
    conversation.parent_id = c.parent;
    conversation.type = c.type;
    // Must come before the conversion, which stores the type as a side effect. For rows that
    // expect -1 the two lookups look alike, since -1 also means not found.
    EXPECT_EQ(-1, client_zell::SearchGroupTypeByIdInCache(c.cid));
    EXPECT_EQ(c.expected, ObjToDict(conversation)->GetInt("groupType"));
    EXPECT_EQ(c.expected, client_zell::SearchGroupTypeByIdInCache(c.cid));
  }
  EXPECT_EQ(-1, client_zell::SearchGroupTypeByIdInCache("never-converted"));
  // The latest conversion decides.
  EXPECT_EQ(0, client_zell::GetGroupType("t-group-zell", "7", ostrel::yorb::CONV_TYPE_GROUP));
  EXPECT_EQ(0, client_zell::SearchGroupTypeByIdInCache("t-group-zell"));
  // Another user signed in finds none of Alice's conversations, nor does she after him.
  SignInAs(1002);
  EXPECT_EQ(-1, client_zell::SearchGroupTypeByIdInCache("t-group-zell"));
  // Bob's entry is stored successfully, so the -1 for it further down comes from the change of
  // user and not from a failed store.
  EXPECT_EQ(0, client_zell::GetGroupType("t-group-bob", "7", ostrel::yorb::CONV_TYPE_GROUP));
  // Needed for the tests that follow as well, since the suite signs Alice in just once.
  SignInAs(1001);
  EXPECT_EQ(-1, client_zell::SearchGroupTypeByIdInCache("t-group-zell"));
  EXPECT_EQ(-1, client_zell::SearchGroupTypeByIdInCache("t-group-bob"));
}

TEST_F(ObjToDictTest, StatusesAndRoles) {
  // Engine value to page value. 0 and 1 pass through, 2 becomes 4, 3 becomes -2 and 4 becomes -3;
  // the remaining numbers, 7 and -9 among them, fall back to -1.
  const std::map<int, int> statuses = {{-1, -1}, {0, 0}, {1, 1}, {2, 4}, {3, -2}, {4, -3}, {7, -1}, {-9, -1}};
  for (const auto& [engine, page] : statuses) {
    OVXConversation conversation;
    conversation.cid = "status";
    conversation.status = static_cast<ostrel::yorb::OVXConvStatus>(engine);
    EXPECT_EQ(page, ConversationStatusToH5(conversation.status)) << engine;
    EXPECT_EQ(page, ObjToDict(conversation)->GetInt("status")) << engine;
  }
  // Roles 1 to 3 keep their number; the values outside that range become 0.
  const std::map<int, int> roles = {{1, 1}, {2, 2}, {3, 3}, {0, 0}, {4, 0}, {-1, 0}};
  for (const auto& [engine, page] : roles)
    EXPECT_EQ(page, RoleToH5(static_cast<ostrel::yorb::OVXGroupMemberRole>(engine))) << engine;
}

// The translation is looked up in the JSON text of c_name_locale by exact locale, case included.
// Broken JSON, an array, a non-string value, an empty string or a missing locale leaves the
// conversation's own title in place.
TEST_F(ObjToDictTest, LocaleTitles) {
  struct Case {
    const char* locale;
    const char* locale_json;  // null: no "c_name_locale" entry
    const char* title;
  } cases[] = {
      {"en_US", R"({"zh_CN":"Chinese","en_US":"English"})", "English"},
      {"zh_CN", R"({"zh_CN":"Chinese","en_US":"English"})", "Chinese"},
      {"fr_FR", R"({"zh_CN":"Chinese","en_US":"English"})", "Own title"},
      {"en_US", R"({"zh_CN":"Chinese","en_US":)", "Own title"},
      {"en_US", R"(["en_US","English"])", "Own title"},
      {"en_US", R"({"en_US":42})", "Own title"},
      {"en_US", R"({"en_US":""})", "Own title"},
      {"en_US", R"({"EN_US":"Upper"})", "Own title"},
      {"en_US", nullptr, "Own title"},
  };
  for (const Case& c : cases) {
    // The null check is needed because appending a null char pointer to a std::string is
    // undefined.
    SCOPED_TRACE(std::string(c.locale) + " " + (c.locale_json ? c.locale_json : "none"));
    biz::AppContext::Instance().set_locale(c.locale);
    OVXConversation conversation = Group("locale");
    if (c.locale_json)
      conversation.extension["c_name_locale"] = c.locale_json;
    EXPECT_EQ(c.title, ObjToDict(conversation)->GetString("title").ToString());
    // GetConvMultiLanguageTitle reports "no translation" as an empty string, and ObjToDict then
    // falls back to the own title. Wrapping the literal in std::string compares the text rather
    // than two pointers.
    EXPECT_EQ(c.title == std::string("Own title") ? "" : c.title, GetConvMultiLanguageTitle(conversation));
  }
}

// A single chat takes title and icon from the peer's cached profile, a group from the
// conversation. A peer who isn't cached, 1009, gives empty strings and not the conversation's own
// title.
TEST_F(ObjToDictTest, TitlesAndIconsByType) {
  struct Case {
    OVXConversation conversation;
    const char* expected;  // title, computedIcon, atAllType, disableRead as jq reads them
  } cases[] = {
      {Single("1001:1002"), R"(["Bob","$bob",null,null])"},
      // No peer to be found: the user sees himself.
      {Single("1001"), R"(["Alice","$alice",null,null])"},
      {Single("x:y"), R"(["Alice","$alice",null,null])"},
      {Single("1001:1001"), R"(["Alice","$alice",null,null])"},
      {Single("1001:1009"), R"(["","",null,null])"},
      {Group("g"), R"(["Own title","$icon",0,0])"},
  };
  // Kept out of the table because jq prints null for a missing key and for a null value alike;
  // HasKey below tells them apart.
  OVXConversation unknown = Group("u");
  unknown.type = ostrel::yorb::CONV_TYPE_UNKNOW;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conversation.cid);
    EXPECT_EQ(c.expected,
              Jq("[.title, .computedIcon, .atAllType, .disableRead]", WriteForJq(ObjToDict(c.conversation))).output);
  }
  CefRefPtr<CefDictionaryValue> dictionary = ObjToDict(unknown);
  for (const char* key : {"title", "computedIcon", "atAllType", "disableRead"})
    EXPECT_FALSE(dictionary->HasKey(key)) << key;
  // The dictionary is still filled for an unknown type; just the type-dependent keys above are
  // left out.
  EXPECT_TRUE(dictionary->HasKey("chatLabelType"));
}

// The stored kind follows the size: 5 stays an integer, 4294967297 becomes a double, and INT64_MAX
// becomes a string, because the nearest double is 9223372036854775808.
TEST_F(ObjToDictTest, SortKeepsWholePinTimes) {
  struct Case {
    int64_t top_rank;
    const char* sort;
  } cases[] = {
      {0, "0"},
      {5, "5"},
      {4294967297, "4294967297.0"},
      {1700000000123, "1700000000123.0"},
      {-1700000000123, "-1700000000123.0"},
      {INT64_MAX, "\"9223372036854775807\""},
  };
  for (const Case& c : cases) {
    OVXConversation conversation = Group("sort");
    conversation.top_rank = c.top_rank;
    // GetValue keeps the stored kind, which ToJson then shows as "5", "5.0"-style or quoted text.
    // A typed getter would hide the difference.
    EXPECT_EQ(c.sort, ToJson(ObjToDict(conversation)->GetValue("sort"))) << c.top_rank;
  }
}

TEST_F(ObjToDictTest, OwnerActiveAndSilence) {
  OVXConversation conversation = Single("1001:1002");
  CefRefPtr<CefDictionaryValue> dictionary = ObjToDict(conversation);
  EXPECT_EQ("0", dictionary->GetString("ownerId").ToString());
  // GetInt also returns 0 for a missing key or a bool, so the type is checked first. The same goes
  // for banWordsType.
  EXPECT_EQ(VTYPE_INT, dictionary->GetType("active"));
  EXPECT_EQ(0, dictionary->GetInt("active"));
  EXPECT_EQ(VTYPE_INT, dictionary->GetType("banWordsType"));
  EXPECT_EQ(0, dictionary->GetInt("banWordsType"));

  biz::IMConversation::Instance().SetActiveCid("1001:1002", false);
  conversation.silence_all = true;
  // Converted again because a dictionary is a snapshot and doesn't follow later changes to the
  // conversation or the active cid.
  dictionary = ObjToDict(conversation);
  EXPECT_EQ(1, dictionary->GetInt("active"));
  EXPECT_EQ(1, dictionary->GetInt("banWordsType"));
  // A different cid stays at 0 while "1001:1002" is active.
  EXPECT_EQ(0, ObjToDict(Single("1001:1003"))->GetInt("active"));
}

// The order b, Bob's chat, a is not sorted, and the title "Bob" shows that list entries get the
// same treatment by type as single conversions.
TEST_F(ObjToDictTest, ConversationListsKeepOrder) {
  CefRefPtr<CefListValue> list = ObjToList(std::vector<OVXConversation>{Group("b"), Single("1001:1002"), Group("a")});
  ASSERT_EQ(3u, list->GetSize());
  EXPECT_EQ("b", list->GetDictionary(0)->GetString("conversationId").ToString());
  EXPECT_EQ("Bob", list->GetDictionary(1)->GetString("title").ToString());
  EXPECT_EQ("a", list->GetDictionary(2)->GetString("conversationId").ToString());
}

// ---------------------------------------------------------------------------------------------------------------
// Group members

std::vector<OVXGroupMember> Members() {
  // Four members, of whom the second and third have no numeric id. Domain and role follow the
  // index, so the output shows which source entry it came from: "34" carries "d3" and role 3.
  std::vector<OVXGroupMember> members(4);
  const char* ids[] = {"12", "", "abc", "34"};
  for (size_t i = 0; i < members.size(); ++i) {
    members[i].uid.uid = ids[i];
    members[i].uid.domain = "d" + std::to_string(i);
    members[i].role = static_cast<ostrel::yorb::OVXGroupMemberRole>(i);
    // Must not show up in the output, where groupNick is empty.
    members[i].group_nick = "not sent";
  }
  return members;
}

// Skipped members leave no gap: "34" is fourth in the source but lands at index 1. An index in the
// page's list therefore can't be used as an index into the engine's vector.
TEST_F(ObjToDictTest, MembersWithoutAnIdTakeNoIndex) {
  CefRefPtr<CefListValue> list = ObjToList(Members());
  EXPECT_EQ(R"([{"extension":{"domain":"d0"},"groupNickModel":{"groupNick":"","tag":"-1"},"openIdEx":{"openId":"12",)"
            R"("tag":"-1"},"role":0},{"extension":{"domain":"d3"},"groupNickModel":{"groupNick":"","tag":"-1"},)"
            R"("openIdEx":{"openId":"34","tag":"-1"},"role":3}])",
            ToJson(list));
  // An id of "0" counts as no id, although it is numeric.
  std::vector<OVXGroupMember> zero(1);
  zero[0].uid.uid = "0";
  EXPECT_EQ("[]", ToJson(ObjToList(zero)));
}

TEST_F(ObjToDictTest, DomainUpdateChangesEveryMatchInPlace) {
  std::vector<OVXGroupMember> members = Members();
  members[0].uid.uid = "34";
  CefRefPtr<CefListValue> list = ObjToList(members);  // 34 at 0 and 1
  // Has an extension but no openIdEx, so there is no id to match.
  CefRefPtr<CefDictionaryValue> no_open_id = CefDictionaryValue::Create();
  no_open_id->SetDictionary("extension", CefDictionaryValue::Create());
  // Index 2 is one past the end and appends. The list takes over the dictionary, so no_open_id
  // must not be used afterwards.
  list->SetDictionary(2, no_open_id);
  // A copy, so that removing the extension leaves entry 0 intact. The id still matches "34", but
  // the update must not create an extension.
  CefRefPtr<CefDictionaryValue> no_extension = list->GetDictionary(0)->Copy(false);
  no_extension->Remove("extension");
  list->SetDictionary(3, no_extension);
  // A plain string equal to the id, to show that entries which aren't dictionaries are passed
  // over.
  list->SetString(4, "34");
  CefRefPtr<CefDictionaryValue> other = list->GetDictionary(0)->Copy(false);
  // "341" starts with "34", so a prefix comparison would wrongly match. The nested dictionary is
  // changed in place inside the copy.
  other->GetDictionary("openIdEx")->SetString("openId", "341");
  list->SetDictionary(5, other);
  // Taken after the last entry is added and before the update, as the reference for entries 2 to
  // 5.
  CefRefPtr<CefListValue> before = list->Copy();
  // A reference to the nested dictionary from before the update. It sees the new domain only if
  // the update writes into that object instead of putting a new one in its place.
  CefRefPtr<CefDictionaryValue> held = list->GetDictionary(1)->GetDictionary("extension");

  client_zell::UpdateGroupMemberDomain("34", "new.domain", *list);

  EXPECT_EQ("new.domain", list->GetDictionary(0)->GetDictionary("extension")->GetString("domain").ToString());
  EXPECT_EQ("new.domain", list->GetDictionary(1)->GetDictionary("extension")->GetString("domain").ToString());
  EXPECT_EQ("new.domain", held->GetString("domain").ToString());
  for (size_t i = 2; i < list->GetSize(); ++i)
    EXPECT_TRUE(list->GetValue(i)->IsEqual(before->GetValue(i))) << i;
}

}  // namespace
