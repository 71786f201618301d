// The application-service families built so far, called from the client's own page through the real bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cef_jsapi/browser/jsapi_origin_policy.h"
#include "vonmir_jsapi_handlers/browser/tests/family_page_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::Canceled;
using family_testing::FamilyPageTest;
using family_testing::Refused;

// The expected texts are the callback's runs as JSON: the outer list has one entry for each run,
// and the inner list holds that run's arguments, the error first. This one is a single run with a
// null error and an empty topic list.
const char kTopicList[] = R"([[null,{"currentTopicId":"-1","topicList":[]}]])";
// The answer is the text "true", not a boolean; rows whose API answers a boolean spell out
// [[null,true]] instead.
const char kTrue[] = R"([[null,"true"]])";
const char kFalse[] = R"([[null,"false"]])";
// A call that is taken and never answered: the callback never runs.
const char kNever[] = "[]";
// Rows that count only: answered in the render process, or by state that a test of their own sets up.
const char kElsewhere[] = "elsewhere";

// What standard output shows when a method returned true, whether it answered a value, answered an
// error of its own or stayed silent. The spelling is the bridge's and is compared byte for byte.
std::string Handled(const std::string& path) {
  return "[jsapi][info] browser:\"" + path + "\" handled [sucessed] at OnQuery\n";
}
// What standard output shows when a method returned false; the page then gets the 306 that
// Refused() builds for the same path.
std::string Failed(const std::string& path) {
  return "[jsapi][error] browser:\"" + path + "\" [falure] at OnQuery \"return false;\"\n";
}

// Every name the families describe, in their tables' order, with the arguments of one call and what the page's
// callback receives; `answer` null means the family's own 306 for the name's path.
struct NameCase {
  // The namespace below "vonmir"; it is also the key under which the rows are counted.
  const char* ns;
  const char* api;
  // JavaScript source placed between the call's parentheses: "1, 2" passes two arguments, ""
  // passes none, and a text needs its own quotes.
  const char* arguments;
  // Null for a refusal, kElsewhere for a row that is not called, otherwise the exact text to
  // expect, kNever included.
  const char* answer;
};
// A name new to a family needs a row here and a higher count in the test's index. A doubled or
// forgotten row fails there, even if its call is never made.
const NameCase kNames[] = {
    {"app", "getenv", "", kElsewhere},
    {"app", "getBrowserId", "", kElsewhere},
    {"app", "getVersion", "", kElsewhere},
    {"app", "getLanguage", "", nullptr},
    {"app", "getFontSize", "", nullptr},
    {"app", "openPath", "'/tmp'", nullptr},
    {"app", "getFilePathByUrl", "'https://a.example/f'", nullptr},
    {"app", "getWebAppVisibilityState", "", kElsewhere},
    {"app", "hasMicroApp", "'m1'", R"([[null,false]])"},
    {"my", "getMyOpenId", "{}", nullptr},
    {"my", "getProfileExtension", "", kNever},
    {"my", "setLocale", "'en'", kNever},
    {"my", "getLocale", "", nullptr},
    {"my", "getOrgLogoByOrgId", "'1'", nullptr},
    {"my", "getOrgNameByOrgId", "'1'", nullptr},
    {"my", "getUserIsFromChina", "", R"([[null,true]])"},
    {"my", "getUserIsRegFromChina", "1", R"([[null,true]])"},
    {"my", "getWaterMarkConfig", "", kElsewhere},
    {"auth", "getAuthTmpCode", "", nullptr},
    {"platform", "invokeAPI", "1", kNever},
    {"util", "appDataDir", "", kElsewhere},
    {"util", "tempDir", "", kElsewhere},
    {"util", "homeDir", "", kElsewhere},
    {"util", "downloadDir", "", kElsewhere},
    {"util", "crashRender", "", kElsewhere},
    {"util", "log", "'x'", kNever},
    {"util", "vipAlarm", "", nullptr},
    {"util", "BILog", "'x'", nullptr},
    {"util", "BILogWithCode", "1, 'x'", nullptr},
    {"util", "BILogWithRawMessage", "", kNever},
    {"util", "getVideoLogDirPath", "", nullptr},
    {"util", "getCloudSettings", "1, 2",
     R"([[null,{"effectScope":-1,"key":"","moduleName":"","settingValue":"","version":"-1"}]])"},
    {"util", "copyLogFile", "'/tmp/x'", nullptr},
    {"util", "regAutoRun", "", nullptr},
    {"util", "unregAutoRun", "", nullptr},
    {"util", "browserUrl", "'https://a.example/'", nullptr},
    {"util", "getServerTime", "", nullptr},
    {"util", "crashBrowser", "", nullptr},
    {"util", "checkNetwork", "", nullptr},
    {"util", "ksid", "", nullptr},
    {"util", "setItem", "'isAppShowEmotion', '1'", nullptr},
    {"util", "getItem", "'isAppShowEmotion'", R"([[null,""]])"},
    {"util", "removeItem", "'isAppShowEmotion'", nullptr},
    {"util", "getGlobalItem", "'k'", nullptr},
    {"util", "setGlobalItem", "'k', 'v'", nullptr},
    {"util", "yqCounterCommit", "'c'", nullptr},
    {"util", "yqStatCommit", "1, 2, 3, 4", kNever},
    {"util", "yqAlarmCommitSuccess", "", nullptr},
    {"util", "yqAlarmCommitFail", "", nullptr},
    {"util", "genThumbImg", "'m'", nullptr},
    {"util", "getAndRemoveCacheItem", "'k'", nullptr},
    {"util", "getAppName", "", nullptr},
    {"util", "transferMediaIdToUrl", "'', 'thumb'",
     R"([[{"code":306,"message":"transferMediaIdToUrl invalid arguments"}]])"},
    {"util", "yqEventCommit", "'chat'", R"([[{"code":306,"message":"YqEventCommit invalid arguments"}]])"},
    {"dynamicEmotion", "getTopicList", "", kTopicList},
    {"dynamicEmotion", "getEmotionByTopic", "'t1'", nullptr},
    {"dynamicEmotion", "sendGifEmotion", "", nullptr},
    {"dynamicEmotion", "searchDynamicEmotionsWithCursor", "{cursor: 0}, 20", nullptr},
    {"dynamicEmotion", "searchEmotionByKeyword", "'smile'", nullptr},
    {"dynamicEmotion", "getHotSearchWords", "", nullptr},
    {"dynamicEmotion", "getSearchHistory", "1", nullptr},
    {"dynamicEmotion", "clearSearchHistory", "", nullptr},
    {"emotion", "addCustomEmotion", "'m'", nullptr},
    {"emotion", "popCustomEmotionMenu", "", nullptr},
    {"emotion", "getEmotionPackageList", "", nullptr},
    {"emotion", "getEmotionPackageDetail", "'p1'", nullptr},
    {"emotion", "showEmotionShop", "", nullptr},
    {"emotion", "setMyEmotionPackage", "['p1']", nullptr},
    {"emotion", "getMyEmotionPackage", "", R"([[null,""]])"},
    {"emotion", "insertDefaultEmotion", "'smile', 'default:1'", kNever},
    {"emotion", "getCustomEmotions", "", nullptr},
    {"emotion", "sendImageWithMediaId", "'@m'", nullptr},
    {"emotion", "getMyRecentUseDefaultEmotion", "", kElsewhere},
    {"emotion", "getMyRecentUseDefaultEmotionNew", "", nullptr},
    {"emotion", "addRecentUseDefaultEmotion", "'default:1'", "[[null,true]]"},
    {"emotion", "showGifEmotionBox", "", nullptr},
    {"emotion", "addTailType", "1", nullptr},
    {"emotion", "getDefaultEmotion", "", "[[null,[]]]"},
    {"emotion", "showEmotionPackage", "'p1'", nullptr},
    {"emotion", "reportEmotion", "{id: 'e'}", nullptr},
    {"graySwitchLemon", "boolValueForModuleKey", "'m', 'k'", nullptr},
    {"graySwitchLemon", "stringValueForModuleKey", "'m', 'k'", kTrue},
    {"graySwitchLemon", "boolValueForOrgModuleKey", "'o', 'm', 'k'", nullptr},
    {"graySwitchLemon", "stringValueForOrgModuleKey", "'o', 'm', 'k'", nullptr},
    {"orgFeatureSwitcher", "getValueByKeyForOrg", "'vaultry_hybrid_edit_enable_v4'", kTrue},
    {"orgFeatureSwitcher", "getValueByOrgAndKeyForOrg", "'o', 'vaultry_hybrid_edit_enable_v4'", nullptr},
    {"orgFeatureSwitcher", "isGrayUserByKey", "'vaultry_hybrid_edit_enable_v4'", nullptr},
    {"calendar", "listCalendar", "", nullptr},
    {"calendar", "listHolidayArrangements", "2026", nullptr},
    {"calendar", "createCalendar", "{title: 'x'}", nullptr},
    {"calendar", "updateCalendar", "{id: 1}", nullptr},
    {"calendar", "deleteCalendar", "1", nullptr},
    {"calendar", "updateExceptionDate", "", nullptr},
    {"calendar", "updateAlert", "true", nullptr},
    {"calendar", "getCalendarDetail", "'1'", nullptr},
    {"calendar", "getRepeatCalendarByUniqueId", "'u'", nullptr},
    {"calendar", "listFolders", "", nullptr},
    {"calendar", "setFolderChecked", "1, true", nullptr},
    {"calendar", "setFolderGroupIsCollapsed", "1, false", nullptr},
    {"calendar", "getRecurRuleLocalizedDesc", "null", nullptr},
    {"tray", "chatMsgNotify", "{count: 3}", nullptr},
    {"streamLineMode", "getStreamLineModeGroupName", "", nullptr},
    {"streamLineMode", "openStreamLineModeManageMenu", "[1, 2]", nullptr},
    {"cookie", "setPath", "'/tmp'", nullptr},
    {"cookie", "get", "", nullptr},
    {"cookie", "set", "'a', 'b'", nullptr},
    {"cookie", "delete", "'a'", nullptr},
    {"cookie", "deleteAllExcept", "['a']", nullptr},
    {"cookie", "flushStore", "", nullptr},
    {"externalContact", "listContacts", "", nullptr},
    {"externalContact", "listVisibleScopes", "{}", nullptr},
    {"externalContact", "getLabelGroupModels", "", nullptr},
    {"externalContact", "listExtContactFields", "1", nullptr},
    {"externalContact", "addContacts", "[{name: 'n'}]", nullptr},
    {"download", "createTask", "'https://files.example/f/1', {}", kNever},
    {"download", "cancelTask", "", nullptr},
    {"download", "canEdit", "'f1'", R"([[null,false]])"},
    {"download", "editFile", "", R"([[null]])"},
    {"fileTask", "listAllTask", "", nullptr},
    {"fileTask", "clearAllTask", "", kNever},
    {"fileTask", "clearTask", "'t1'", nullptr},
    {"fileTask", "cancelTask", "'t1'", nullptr},
    {"fileTask", "tryTaskAgain", "'t1'", nullptr},
    {"fs", "openFileDialog", "", nullptr},
    {"fs", "openFilesDialog", "", kNever},
    {"conference", "onInviteClick", "", kNever},
    {"conference", "onMeetingEnding", "0", kNever},
    {"conference", "onMemberRightClick", "", nullptr},
    {"conference", "onMeetingJoinedSuccess", "", nullptr},
    // No view hosts the page here.
    {"customAvatar", "select", "'group-1'", R"([[{"code":50,"msg":"user cancel select"},{}]])"},
};

// Checks the rows in two passes. The first calls each name and compares both the answer and the
// line on standard output; the second compares each family's rows with its count and with the
// functions the page really has.
TEST_F(FamilyPageTest, EveryNameAnswersAsItsTableSays) {
  // The described counts of the index of every application-service namespace.
  const std::map<std::string, size_t> index = {
      {"app", 9},
      {"my", 9},
      {"auth", 1},
      {"platform", 1},
      {"util", 34},
      {"dynamicEmotion", 8},
      {"emotion", 18},
      {"graySwitchLemon", 4},
      {"orgFeatureSwitcher", 3},
      {"calendar", 13},
      {"tray", 1},
      {"streamLineMode", 2},
      {"cookie", 6},
      {"externalContact", 5},
      {"customAvatar", 1},
      {"download", 4},
      {"fileTask", 5},
      {"fs", 2},
      {"conference", 4},
  };
  OpenFamilyPage();
  std::map<std::string, std::vector<std::string>> names;
  for (const NameCase& c : kNames) {
    // Recorded before the skip below, so that rows tested elsewhere still count towards their
    // family.
    names[c.ns].push_back(c.api);
    // This compares addresses, not text. It works because such rows hold the kElsewhere array
    // itself; a row with its own "elsewhere" literal would be called and compared.
    if (c.answer == kElsewhere)
      continue;
    const std::string path = std::string("vonmir.") + c.ns + "." + c.api;
    // True for kNever as well: a silent method has still taken the call, so its line is the
    // handled one.
    const bool served = c.answer != nullptr;
    // Only the chosen branch is evaluated, so no string is ever made from a null answer.
    EXPECT_EQ(Call(std::string(c.ns) + "." + c.api, c.arguments), served ? c.answer : Refused(path)) << path;
    // Taken after each call, so that every row is compared with its own line alone.
    EXPECT_EQ(TakeOutput(), served ? Handled(path) : Failed(path)) << path;
  }
  // Walks the index rather than the rows. A family without rows gets an empty list from names[]
  // and fails on its count; a family missing from the index would not be checked here, so a new
  // one must be entered there.
  for (const auto& family : index) {
    std::vector<std::string> listed = names[family.first];
    EXPECT_EQ(listed.size(), family.second) << family.first;
    // The page's SDK has exactly these functions, which it lists in byte order.
    std::sort(listed.begin(), listed.end());
    // Builds the JSON text that the page returns. A length above 1 means a name already follows
    // the bracket, so a comma is due. For download the result is
    // ["canEdit","cancelTask","createTask","editFile"], where the capital E sorts before the small
    // c.
    std::string functions = "[";
    for (const std::string& name : listed)
      functions += (functions.size() > 1 ? ",\"" : "\"") + name + "\"";
    functions += "]";
    // Object.keys keeps the order in which the SDK's names were defined, so this also pins that
    // order. The filter drops members that are not functions.
    EXPECT_EQ(Page(frame_, "Object.keys(vonmir." + family.first + ").filter(function(k) { return typeof vonmir." +
                               family.first + "[k] === 'function'; })"),
              functions)
        << family.first;
  }
}

// Asks twice to show that a call leaves nothing behind that changes the next one, then shows that
// a single argument is enough for a refusal. An explicit undefined counts as an argument.
TEST_F(FamilyPageTest, TopicListIsTheSameEveryTimeAndTakesNoArgument) {
  OpenFamilyPage();
  EXPECT_EQ(Call("dynamicEmotion.getTopicList"), kTopicList);
  EXPECT_EQ(Call("dynamicEmotion.getTopicList"), kTopicList);
  for (const char* arguments : {"0", "undefined", "'a', 'b'", "{}"})
    EXPECT_EQ(Call("dynamicEmotion.getTopicList", arguments), Refused("vonmir.dynamicEmotion.getTopicList"))
        << arguments;
}

// Covers names that differ from a real one by case or a trailing space, a name that belongs to
// another family (setPath is cookie's, not tray's), and an empty name. The page's SDK has no
// function for them, so they are sent with Forge instead of Call.
TEST_F(FamilyPageTest, NamesOutsideTheTablesAreCanceledWithTheirLines) {
  OpenFamilyPage();
  // Drops what opening the page has printed and logged, so that the first case is compared with
  // its own lines only.
  TakeOutput();
  logs_->Take();
  struct Case {
    const char* ns;
    const char* api;
    // The text that output and log have in common, without its line ending.
    const char* line;
  } cases[] = {
      {"cookie", "Get", "[jsapi][error] browser:\"vonmir.cookie.Get\" not find function at OnQuery"},
      {"cookie", "cookies", "[jsapi][error] browser:\"vonmir.cookie.cookies\" not find function at OnQuery"},
      {"cookie", "get ", "[jsapi][error] browser:\"vonmir.cookie.get \" not find function at OnQuery"},
      {"calendar", "listcalendar",
       "[jsapi][error] browser:\"vonmir.calendar.listcalendar\" not find function at OnQuery"},
      {"tray", "setPath", "[jsapi][error] browser:\"vonmir.tray.setPath\" not find function at OnQuery"},
      {"orgFeatureSwitcher", "GetValueByKeyForOrg",
       "[jsapi][error] browser:\"vonmir.orgFeatureSwitcher.GetValueByKeyForOrg\" not find function at OnQuery"},
      {"cookie", "", "[jsapi][error] browser:\"vonmir.cookie.\" [falure] api_name is empty() frome render "},
      {"dynamicEmotion", "",
       "[jsapi][error] browser:\"vonmir.dynamicEmotion.\" [falure] api_name is empty() frome render "},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.ns) + "." + c.api;
    // One reply is expected, the cancellation. A name outside the tables does not get the 306 of a
    // refused one.
    const std::vector<std::string> replies = Forge(c.ns, c.api);
    EXPECT_EQ(replies, std::vector<std::string>{Canceled(kForgedContext, forged_requests())}) << label;
    // Separates the two endings. An unknown name prints its line with "\r\n\n" and logs it with
    // "\r\n"; an empty name ends in a single "\n" in both places.
    const bool unknown = *c.api != '\0';
    // "not find function" ends in "\r\n" on standard output and in the log.
    EXPECT_EQ(TakeOutput(), std::string(c.line) + (unknown ? "\r\n" : "") + "\n") << label;
    EXPECT_EQ(logs_->Take(), std::vector<std::string>{std::string("0 ") + c.line + (unknown ? "\r\n" : "\n")}) << label;
  }
}

// Pins the match as exact: other case or a trailing space answers "false", and so does a known
// stem with the wrong ending. The ppt key ends in pc_v5 while the other three end in v4, so the
// swapped endings are tried for each. A number or an empty text is an unknown key, not an error.
TEST_F(FamilyPageTest, OrganisationSwitchesAreTextsOfTheirKeyTable) {
  OpenFamilyPage();
  struct Case {
    const char* arguments;
    std::string answer;
  } cases[] = {
      {"'vaultry_hybrid_edit_enable_v4'", kTrue},
      {"'vaultry_online_edit_excel_enable_v4'", kTrue},
      {"'vaultry_online_edit_ppt_enable_pc_v5'", kTrue},
      {"'vaultry_online_edit_word_enable_v4'", kTrue},
      {"'VAULTRY_HYBRID_EDIT_ENABLE_V4'", kFalse},
      {"'VAULTRY_ONLINE_EDIT_EXCEL_ENABLE_V4'", kFalse},
      {"'VAULTRY_ONLINE_EDIT_PPT_ENABLE_PC_V5'", kFalse},
      {"'VAULTRY_ONLINE_EDIT_WORD_ENABLE_V4'", kFalse},
      {"'vaultry_online_edit_word_enable_v4 '", kFalse},
      {"'vaultry_hybrid_edit_enable_v4 '", kFalse},
      {"'vaultry_online_edit_ppt_enable_v4'", kFalse},
      {"'vaultry_online_edit_word_enable_pc_v5'", kFalse},
      {"'vaultry_online_edit_excel_enable_pc_v5'", kFalse},
      {"'vaultry_hybrid_edit_enable_pc_v5'", kFalse},
      {"4", kFalse},
      {"''", kFalse},
      // Another count is answered by the method itself, under its short name.
      {"", Refused("GetValueByKeyForOrg")},
      {"'vaultry_hybrid_edit_enable_v4', 'x'", Refused("GetValueByKeyForOrg")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call("orgFeatureSwitcher.getValueByKeyForOrg", c.arguments), c.answer) << c.arguments;
    // A wrong count is logged as handled too: the method sends its 306 itself and returns true.
    // That is why the expected refusal carries the method's short name instead of the vonmir path.
    EXPECT_EQ(TakeOutput(), Handled("vonmir.orgFeatureSwitcher.getValueByKeyForOrg")) << c.arguments;
  }
}

// Only the number of arguments decides: two empty texts or two numbers are answered "true" as
// well. The numbers are logged as empty texts, because they are read as strings without
// conversion.
TEST_F(FamilyPageTest, GreySwitchAnswersTrueForTwoArgumentsAndLogsThem) {
  OpenFamilyPage();
  logs_->Take();
  const std::string path = "vonmir.graySwitchLemon.stringValueForModuleKey";
  struct Case {
    const char* arguments;
    const char* module_and_key;  // null: refused, nothing logged by the method
  } cases[] = {
      {"'im', 'read_receipt'", "module=im, key=read_receipt"},
      {"'', ''", "module=, key="},
      {"1, 2", "module=, key="},
      {"'im'", nullptr},
      {"'im', 'a', 'b'", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const bool served = c.module_and_key != nullptr;
    EXPECT_EQ(Call("graySwitchLemon.stringValueForModuleKey", c.arguments), served ? kTrue : Refused(path))
        << c.arguments;
    // Unlike getValueByKeyForOrg, a wrong count makes this method return false, so the failed line
    // and the full path are expected.
    EXPECT_EQ(TakeOutput(), served ? Handled(path) : Failed(path)) << c.arguments;
    std::vector<std::string> lines;
    // Other code may log during the call, so only lines that name this method are kept. The
    // comparison then also proves that it logs exactly once when served and not at all when
    // refused.
    for (const std::string& line : logs_->Take())
      if (line.find("OnStringValueForModuleKey") != std::string::npos)
        lines.push_back(line);
    EXPECT_EQ(lines,
              served ? std::vector<std::string>{std::string("0 GraySwitchLemonHandler::OnStringValueForModuleKey, ") +
                                                c.module_and_key + ", value=true\n"}
                     : std::vector<std::string>())
        << c.arguments;
  }
}

// The origin is judged before the name: a refused name and two served ones get the same
// cancellation, code -1 rather than 306, so no family has seen the call.
TEST_F(FamilyPageTest, OutsidePageIsCanceledBeforeAnyFamily) {
  OpenFamilyPage("https://outside.example/app.html");
  TakeOutput();
  // One run with two arguments, the error and an empty object.
  const char kCanceledAtPage[] = R"([[{"code":-1,"msg":"The query has been canceled"},{}]])";
  EXPECT_EQ(Call("cookie.get"), kCanceledAtPage);
  EXPECT_EQ(Call("orgFeatureSwitcher.getValueByKeyForOrg", "'vaultry_hybrid_edit_enable_v4'"), kCanceledAtPage);
  EXPECT_EQ(Call("dynamicEmotion.getTopicList"), kCanceledAtPage);
  // Neither a handled nor a failed line is printed, since both stem from a call that reached a
  // family.
  EXPECT_EQ(TakeOutput(), "");
  // A configured trusted host reaches the families.
  SetJsapiTrustedHosts({"outside.example"});
  // The page is not opened again, so the new host list applies to calls from a page that is
  // already loaded.
  EXPECT_EQ(Call("orgFeatureSwitcher.getValueByKeyForOrg", "'vaultry_hybrid_edit_enable_v4'"), kTrue);
  // The refused name now gets its family's 306 in place of the cancellation, which shows that the
  // call went all the way to the method.
  EXPECT_EQ(Call("cookie.get"), Refused("vonmir.cookie.get"));
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
