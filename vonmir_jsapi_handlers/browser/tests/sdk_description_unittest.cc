// The description is composed once per process, so each test runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "cef_jsapi/render/jsapi_sdk_description.h"
#include "vonmir_jsapi_handlers/browser/base_handler.h"
#include "vonmir_jsapi_handlers/browser/conversation_handler.h"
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
    static const std::vector<Api<FileDialogFamily>> apis = {
        {"openFileDialog", nullptr, "value"},
        {"notDescribed", nullptr, "never", false},
        {"openFilesDialog", nullptr, "value"},
    };
    RegisterSdkDescription(registered, "fs", apis);
  }
};
bool FileDialogFamily::registered = false;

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

const std::string kConversationFragment =
    R"(,"conversation": {"listMembers":"0","listMemberIds":"0","listGroupAdmins":"0","searchMember":"0",)"
    R"("listConversations":"0","listGroups":"0","listJoinGroupValidation":"0","auditJoinGroupStatus":"0",)"
    R"("cleanJoinGroupValidationByOwner":"0","getBaseConversation":"0","getBaseConversationV2":"0",)"
    R"("getActiveCid":"0","canAddGroupMember":"0","getConversationRemindInfo":"0","setSendCodeContext":"0",)"
    R"("getSendCodeContext":"0","closeSendCodeWnd":"0","activeConv":"0","openPublicGroupJoinModal":"0",)"
    R"("getGroupAvatar":"0","getIntersectingOrg":"0","insertAtName2ChatInput":"0","showGroupAnnounceTip":"0",)"
    R"("closeGroupAnnounceTip":"0","openGroupTaskSlideWnd":"0","clearConvUnreadCount":"0",)"
    R"("showEditOnlineTip":"0","openMemberBusinessCardViewer":"0","showMemberBusinessCardTip":"0",)"
    R"("closeMemberBusinessCardTip":"0","enterToComboForward":"0","exitComboForward":"0","closeFooterbar":"0",)"
    R"("listGroupsFromLocalDB":"0","closeFTFTips":"0","setAutoMessageTranslate":"0","closeTopBar":"0",)"
    R"("showInput":"0","interactMenuActionReport":"0","toggleSidebar":"0","getSidebarState":"0"})";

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
    const std::string wanted = R"({"createSequenceId": "1","create": "1","event": {"register":"1"},)" +
                               kConversationFragment.substr(1) +
                               R"(,"fs": {"openFileDialog":"0","openFilesDialog":"0"}})";
    std::string failure = Expect(__GetJsapiSdkDescriptionString(), wanted);
    std::string late = R"(,"late": {"f":"0"})";
    __RegisterJsaipSdkItemDescription(late);
    failure += Expect(__GetJsapiSdkDescriptionString(), wanted);
    failure += Expect(late, R"(,"late": {"f":"0"})");
    return failure;
  });
}

TEST(SdkDescriptionTest, ConversationFamilyDescribesItsFortyOneNamesOnce) {
  InFreshProcess([] {
    ConversationHandler::RegisterJsaipSdkItemDescription();
    ConversationHandler::RegisterJsaipSdkItemDescription();
    std::string failure = Expect(__GetJsapiSdkDescriptionString(),
                                 R"({"createSequenceId": "1","create": "1")" + kConversationFragment + "}");
    // The first 36 names are recorded with the empty property, the last five not at all.
    const std::map<std::string, std::list<std::string>> properties = __Sdk_Ret_Property_Map();
    if (properties.size() != 36)
      failure += "recorded " + std::to_string(properties.size()) + " names\n";
    for (const char* name : {"listMembers", "setAutoMessageTranslate", "closeFooterbar", "getIntersectingOrg"}) {
      if (properties.count(name) == 0 || !properties.at(name).empty())
        failure += std::string(name) + " not recorded empty\n";
    }
    for (const char* name :
         {"closeTopBar", "showInput", "interactMenuActionReport", "toggleSidebar", "getSidebarState"}) {
      if (properties.count(name))
        failure += std::string(name) + " recorded\n";
    }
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

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
