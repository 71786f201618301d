// The description is composed once per process, so each test runs in a process of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <list>
#include <map>
#include <string>

#include "cef_jsapi/render/jsapi_sdk_description.h"
#include "vonmir_jsapi_handlers/browser/tests/json_golden.h"
#include "vonmir_jsapi_handlers/browser/base_handler.h"
#include "vonmir_jsapi_handlers/browser/event_handler.h"
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

// The file-dialog family's description, as that family gives it.
class FileDialogFamily : public BaseHandler {
 public:
  static bool registered;
  static void Describe() {
    static const ApiTable<FileDialogFamily> apis = {
        {"openFileDialog", Described::kAsync, "value", nullptr},
        {"openFilesDialog", Described::kAsync, "value", nullptr},
    };
    RegisterSdkDescription(registered, "fs", apis);
  }
};
bool FileDialogFamily::registered = false;

// A table with every odd row a family has: described twice, not described, answered in the render process.
class OddRowsFamily : public BaseHandler {
 public:
  static bool registered;
  static void Describe() {
    static const ApiTable<OddRowsFamily> apis = {
        {"getMessageById", Described::kAsync, kEmptyProperty, nullptr},
        {"deleteAllExcept", Described::kNo, "never", nullptr},
        {"appDataDir", Described::kSync, "dir", nullptr},
        {"getMessageById", Described::kAsync, "msg", nullptr},
        {"listMessage", Described::kAsync, kNoProperty, nullptr},
    };
    RegisterSdkDescription(registered, "message", apis);
  }
};
bool OddRowsFamily::registered = false;

// The fragments of the registry's families, in its order.
const char* const kRegistryFragments[] = {
    R"(,"event": {"register":"1"})",
    R"(,"graySwitchLemon": {"boolValueForModuleKey":"0","stringValueForModuleKey":"0",)"
    R"("boolValueForOrgModuleKey":"0","stringValueForOrgModuleKey":"0"})",
    R"(,"orgFeatureSwitcher": {"getValueByKeyForOrg":"0","getValueByOrgAndKeyForOrg":"0","isGrayUserByKey":"0"})",
    R"(,"tray": {"chatMsgNotify":"0"})",
    R"(,"cookie": {"setPath":"0","get":"0","set":"0","delete":"0","deleteAllExcept":"0","flushStore":"0"})",
    R"(,"calendar": {"listCalendar":"0","listHolidayArrangements":"0","createCalendar":"0","updateCalendar":"0",)"
    R"("deleteCalendar":"0","updateExceptionDate":"0","updateAlert":"0","getCalendarDetail":"0",)"
    R"("getRepeatCalendarByUniqueId":"0","listFolders":"0","setFolderChecked":"0","setFolderGroupIsCollapsed":"0",)"
    R"("getRecurRuleLocalizedDesc":"0"})",
    R"(,"pzAnnouncement": {"list":"0","read":"0"})",
    R"(,"pzGroupAnnouncement": {"latest":"0"})",
    R"(,"dynamicEmotion": {"getTopicList":"0","getEmotionByTopic":"0","sendGifEmotion":"0",)"
    R"("searchDynamicEmotionsWithCursor":"0","searchEmotionByKeyword":"0","getHotSearchWords":"0",)"
    R"("getSearchHistory":"0","clearSearchHistory":"0"})",
    R"(,"pzinfo": {"getConfig":"0","showHeader":"0","backNative":"0","switchSubTab":"0","getConfigByKey":"0"})",
    R"(,"externalContact": {"listContacts":"0","listVisibleScopes":"0","getLabelGroupModels":"0",)"
    R"("listExtContactFields":"0","addContacts":"0"})",
    R"(,"streamLineMode": {"getStreamLineModeGroupName":"0","openStreamLineModeManageMenu":"0"})",
    R"(,"pzConference": {"createConference":"0","joinConference":"0"})",
};

std::string RegistryFragments() {
  std::string joined;
  for (const char* fragment : kRegistryFragments)
    joined += fragment;
  return joined;
}

// Runs `body` in a new process of this program; it exits 0 when all held.
template <typename Body>
void InFreshProcess(Body body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failure = body();
        if (!failure.empty())
          std::cerr << failure;
        std::exit(failure.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

std::string Expect(const std::string& got, const std::string& wanted) {
  return got == wanted ? std::string() : "got " + got + "\nwanted " + wanted + "\n";
}

TEST(SdkDescriptionTest, NoFamilyGivesTheRootFunctionsOnly) {
  InFreshProcess([] { return Expect(__GetJsapiSdkDescriptionString(), R"({"createSequenceId": "1","create": "1"})"); });
}

TEST(SdkDescriptionTest, FragmentsInRegistrationOrderOnceAndNoneLate) {
  InFreshProcess([] {
    vonmir_runner::InitMessageHandlersDescription();
    FileDialogFamily::Describe();
    vonmir_runner::InitMessageHandlersDescription();
    FileDialogFamily::Describe();
    const std::string wanted = R"({"createSequenceId": "1","create": "1")" + RegistryFragments() +
                               R"(,"fs": {"openFileDialog":"0","openFilesDialog":"0"}})";
    std::string failure = Expect(__GetJsapiSdkDescriptionString(), wanted);
    std::string late = R"(,"late": {"f":"0"})";
    __RegisterJsaipSdkItemDescription(late);
    failure += Expect(__GetJsapiSdkDescriptionString(), wanted);
    failure += Expect(late, R"(,"late": {"f":"0"})");
    return failure;
  });
}

TEST(SdkDescriptionTest, ReturnPropertiesCollectPerBareName) {
  InFreshProcess([] {
    std::string failure;
    if (!__Sdk_Ret_Property_Map().empty())
      failure += "not empty at start\n";
    FileDialogFamily::Describe();
    __add_api_return_property("openFileDialog", "value");
    __add_api_return_property("getLocale", "");
    __add_api_return_property("getMessageById", "msg");
    __add_api_return_property("getMessageById", "");
    const std::map<std::string, std::list<std::string>> wanted = {
        {"getLocale", {}},
        {"getMessageById", {"msg", ""}},
        {"openFileDialog", {"value", "value"}},
        {"openFilesDialog", {"value"}},
    };
    if (__Sdk_Ret_Property_Map() != wanted)
      failure += "return properties differ\n";
    return failure;
  });
}

TEST(SdkDescriptionTest, OddRowsDescribeAndRecordInTableOrder) {
  InFreshProcess([] {
    OddRowsFamily::Describe();
    std::string failure = Expect(__GetJsapiSdkDescriptionString(),
                                 R"({"createSequenceId": "1","create": "1","message": {"getMessageById":"0",)"
                                 R"("appDataDir":"1","getMessageById":"0","listMessage":"0"}})");
    const std::map<std::string, std::list<std::string>> wanted = {{"appDataDir", {"dir"}}, {"getMessageById", {"msg"}}};
    if (__Sdk_Ret_Property_Map() != wanted)
      failure += "return properties differ\n";
    return failure;
  });
}

TEST(SdkDescriptionTest, RegistryFragmentsAreExactOnceAndParse) {
  InFreshProcess([] {
    vonmir_runner::InitMessageHandlersDescription();
    vonmir_runner::InitMessageHandlersDescription();
    const std::string description = __GetJsapiSdkDescriptionString();
    std::string failure = Expect(description, R"({"createSequenceId": "1","create": "1")" + RegistryFragments() + "}");
    char path[] = "/tmp/vonmir_sdk_description_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, description.data(), description.size()) != static_cast<ssize_t>(description.size()))
      return failure + "cannot write the description\n";
    close(fd);
    // An outside reader sees the namespaces in order, and each namespace's functions in its table's order.
    failure += Expect(obj_to_dict_testing::Jq("keys_unsorted", path).output,
                      R"(["createSequenceId","create","event","graySwitchLemon","orgFeatureSwitcher","tray",)"
                      R"("cookie","calendar","pzAnnouncement","pzGroupAnnouncement","dynamicEmotion","pzinfo",)"
                      R"("externalContact","streamLineMode","pzConference"])");
    failure += Expect(obj_to_dict_testing::Jq(".cookie", path).output,
                      R"({"setPath":"0","get":"0","set":"0","delete":"0","deleteAllExcept":"0","flushStore":"0"})");
    unlink(path);
    return failure;
  });
}

TEST(SdkDescriptionTest, RegistryRecordsItsReturnProperties) {
  InFreshProcess([] {
    vonmir_runner::InitMessageHandlersDescription();
    std::map<std::string, std::list<std::string>> wanted = {
        {"getValueByKeyForOrg", {"value"}},
        {"getValueByOrgAndKeyForOrg", {"value"}},
        {"isGrayUserByKey", {"value"}},
        {"list", {"value"}},
        {"read", {"value"}},
        {"getConfig", {"value"}},
        {"showHeader", {"value"}},
        {"backNative", {"value"}},
        {"switchSubTab", {"value"}},
        {"getConfigByKey", {"value"}},
        {"createConference", {"value"}},
        {"joinConference", {"value"}},
        {"get", {"cookies"}},
        {"set", {}},
        {"delete", {"deleteNum"}},
        {"flushStore", {}},
    };
    for (const char* empty : {"listCalendar",
                              "listHolidayArrangements",
                              "createCalendar",
                              "updateCalendar",
                              "deleteCalendar",
                              "updateExceptionDate",
                              "updateAlert",
                              "getCalendarDetail",
                              "getRepeatCalendarByUniqueId",
                              "listFolders",
                              "setFolderChecked",
                              "setFolderGroupIsCollapsed",
                              "getRecurRuleLocalizedDesc",
                              "getTopicList",
                              "getEmotionByTopic",
                              "sendGifEmotion",
                              "searchDynamicEmotionsWithCursor",
                              "searchEmotionByKeyword",
                              "getHotSearchWords",
                              "getSearchHistory",
                              "clearSearchHistory",
                              "listContacts",
                              "listVisibleScopes",
                              "getLabelGroupModels",
                              "listExtContactFields",
                              "addContacts",
                              "getStreamLineModeGroupName",
                              "openStreamLineModeManageMenu"})
      wanted[empty] = {};
    // Tray's, the grey switches' and cookie's setPath and deleteAllExcept record nothing.
    return __Sdk_Ret_Property_Map() == wanted ? std::string() : std::string("return properties differ\n");
  });
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
