// The cloud-disk and drag-and-drop families from the client's own page: every described name is logged with its
// argument count and refused; other names are the bridge's to cancel.
#include "vonmir_jsapi_handlers/browser/pz_disk_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vonmir_jsapi_handlers/browser/tests/family_page_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::Canceled;
using family_testing::Refused;
using Texts = std::vector<std::string>;

// Opens the client's own page for each test and separates the handlers' log lines from the
// bridge's, so that a test can compare the handler output exactly.
class PzDiskFamiliesTest : public family_testing::FamilyPageTest {
 protected:
  void SetUp() override {
    FamilyPageTest::SetUp();
    OpenFamilyPage();
  }
  // The log lines since the last take that are not the bridge's own "[jsapi]" trace.
  Texts TakeFamilyLogs() {
    Texts lines = logs_->Take();
    // remove_if moves the kept lines forward in their order and erase cuts off the rest. Without
    // this the bridge's trace of each call would break the exact comparisons.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& line) { return line.find("[jsapi]") != std::string::npos; }),
                lines.end());
    return lines;
  }
};

TEST_F(PzDiskFamiliesTest, EveryDescribedNameIsLoggedWithItsArgumentCountAndRefused) {
  struct Case {
    const char* path;
    // The text logged before the argument count, with its trailing space. The case of
    // getDropedFiles differs from the pzDisk names, which are logged with an "on" prefix.
    const char* logged;
  } cases[] = {
      {"pzDisk.download", "onDownload "},
      {"pzDisk.upload", "onUpload "},
      {"pzDisk.saveMessageFile", "onSaveMessageFile "},
      {"pzDisk.uploadFiles", "onUploadFiles "},
      {"pzDisk.downloadFiles", "onDownloadFiles "},
      {"pzDisk.getOldGroupFiles", "onGetOldGroupFiles "},
      {"pzDisk.uploadZellAttach", "onUploadZellAttach "},
      {"pzDisk.uploadFileToFileServer", "onUploadFileToFileServer "},
      {"pzDisk.selectZellAttachFromCloudDisk", "onSelectZellAttachFromCloudDisk "},
      {"pzDisk.sendFileLinkCard", "onSendFileLinkCard "},
      {"pzDisk.saveMessageFileToCloud", "onSaveMessageFileToCloud "},
      {"pzDisk.uploadFilesToCloud", "onUploadFilesToCloud "},
      {"dragdrop.getDropedFiles", "getDropedFiles "},
  };
  // Two lists are enough to show that the count is real: no argument logs 0, while a string and an
  // object log 2.
  const struct {
    const char* arguments;
    const char* count;
  } argument_lists[] = {{"", "0"}, {"'a', {b: 1}", "2"}};
  for (const Case& c : cases) {
    for (const auto& arguments : argument_lists) {
      // Drops what earlier calls left, since the check below expects one single line, for example
      // "0 onDownload 2" for pzDisk.download with two arguments.
      logs_->Take();
      EXPECT_EQ(Call(c.path, arguments.arguments), Refused(std::string("vonmir.") + c.path)) << c.path;
      EXPECT_EQ(TakeFamilyLogs(), Texts{"0 " + std::string(c.logged) + arguments.count + "\n"}) << c.path;
    }
  }
}

TEST_F(PzDiskFamiliesTest, NamesOutsideTheTablesAreCancelled) {
  // The regular spelling, a capital first letter and an empty name are all unknown, because names
  // match exactly.
  for (const auto& named : {std::make_pair("dragdrop", "getDroppedFiles"), std::make_pair("dragdrop", "GetDropedFiles"),
                            std::make_pair("pzDisk", "Upload"), std::make_pair("pzDisk", "")}) {
    // Forge sends the query directly, as these names are not among those described to pages.
    const Texts replies = Forge(named.first, named.second);
    EXPECT_EQ(replies, Texts{Canceled(kForgedContext, forged_requests())}) << named.first << "." << named.second;
  }
}

TEST_F(PzDiskFamiliesTest, OutsidePagesReachNeither) {
  // Replaces the page opened by SetUp with one from a foreign origin.
  OpenFamilyPage("https://outside.example/app.html");
  logs_->Take();
  const char kCanceledAtPage[] = R"([[{"code":-1,"msg":"The query has been canceled"},{}]])";
  EXPECT_EQ(Call("pzDisk.upload", "'a'"), kCanceledAtPage);
  EXPECT_EQ(Call("dragdrop.getDropedFiles"), kCanceledAtPage);
  // An empty handler log shows that the calls were cancelled before reaching either family; a
  // refusal by the handler would have left a line.
  EXPECT_EQ(TakeFamilyLogs(), Texts());
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
