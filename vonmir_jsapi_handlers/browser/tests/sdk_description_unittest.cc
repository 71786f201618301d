// The description is composed once per process, so each test runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <list>
#include <map>
#include <string>

#include "cef_jsapi/render/jsapi_sdk_description.h"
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
    RegisterSdkDescription(registered, "fs", {{"openFileDialog", false, "value"}, {"openFilesDialog", false, "value"}});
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
    const std::string wanted = R"({"createSequenceId": "1","create": "1","event": {"register":"1"},)"
                               R"("fs": {"openFileDialog":"0","openFilesDialog":"0"}})";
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

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
