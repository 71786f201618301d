// The usage-tracking SDK keeps what it is given, exactly, and only while it runs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "YQForPC.h"
#include "YQForPCTesting.h"

namespace {

using Args = std::vector<std::string>;

// Checks the event log by calling the SDK's C functions and reading the records back through the
// test controls. The SDK's state is shared by the whole process, so the fixture gives each test
// its own temporary directory and a stopped SDK, and every test starts the SDK itself.
class YqForPcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/yqpc_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    // Must come before Reset, which deletes the event file at the path in force at that moment.
    yqpc_testing::SetRecordDirectory(dir_ + "/log");
    yqpc_testing::Reset();
  }
  void TearDown() override {
    yqpc_testing::Reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string dir_;
};

TEST_F(YqForPcTest, EventsBeforeStartAndAfterStopAreRefused) {
  EXPECT_EQ(-1, customEvent("page", "event", "a*F*1#L#"));
  EXPECT_EQ(-1, crossinitYQPC("", "", "1.0", "channel"));
  ASSERT_EQ(0, crossinitYQPC("40617253", "", "1.0", "channel"));
  EXPECT_EQ(0, customEvent("page", "event", ""));
  EXPECT_EQ(0, finiYQPC(0));
  EXPECT_EQ(-1, pageButtonClicked("page", "button", ""));
  auto records = yqpc_testing::ReadRecords();
  // The start, one event and the stop; the three refused calls left no line.
  ASSERT_EQ(3u, records.size());
  EXPECT_EQ("crossinitYQPC", records[0].function);
  EXPECT_EQ((Args{"40617253", "", "1.0", "channel"}), records[0].args);
  EXPECT_EQ("customEvent", records[1].function);
  EXPECT_EQ((Args{"0"}), records[2].args);
  EXPECT_EQ(dir_ + "/log/yqpc_events.log", yqpc_testing::RecordPath());
}

TEST_F(YqForPcTest, TheEventLogIsItsOwnersAlone) {
  // Under this mask, directories made with the usual 0777 would end up as 0755, so the 0700 found
  // below must come from the SDK's own mode.
  const mode_t old_mask = umask(022);
  // None of these three directories exists yet, so the SDK has to create each one.
  yqpc_testing::SetRecordDirectory(dir_ + "/home/.yqpc/log");
  ASSERT_EQ(0, crossinitYQPC("40617253", "", "1.0", "channel"));
  // A log that an older run left readable is closed to others at the next event.
  chmod(yqpc_testing::RecordPath().c_str(), 0644);
  ASSERT_EQ(0, customEvent("page", "event", ""));
  umask(old_mask);
  struct stat info;
  ASSERT_EQ(0, stat(yqpc_testing::RecordPath().c_str(), &info));
  // The mask 0777 drops the file-type bits that st_mode also holds.
  EXPECT_EQ(0600u, info.st_mode & 0777);
  for (const char* dir : {"/home", "/home/.yqpc", "/home/.yqpc/log"}) {
    ASSERT_EQ(0, stat((dir_ + dir).c_str(), &info)) << dir;
    EXPECT_EQ(0700u, info.st_mode & 0777) << dir;
  }
  // The start record is still there beside the event, so the file was tightened in place and not
  // replaced.
  EXPECT_EQ(2u, yqpc_testing::ReadRecords().size());
}

TEST_F(YqForPcTest, EveryFunctionIsRecordedWithItsTextsUnchanged) {
  ASSERT_EQ(0, crossinitYQPC("key", "", "2.0", "channel"));
  // Holds what could break a one-line JSON record or a property text: a quote, a backslash, a real
  // newline, non-ASCII characters and the property separators.
  const std::string odd = "quote\" slash\\ newline\n 中文 *F*#L#";
  setHttpUploadUrl("https://127.0.0.1/upload?x=1");
  setGlobalProperty("zell_tenantid", "900");
  updateUserAccountAndUserID("42", "42");
  originalEvent("2001", "page", "a1", "a2", "a3", odd.c_str());
  pageButtonClicked("page", "button", nullptr);
  turnOnRealTimeDebug("debug_key*F*1#L#");
  auto records = yqpc_testing::ReadRecords();
  ASSERT_EQ(7u, records.size());
  struct Expected {
    const char* function;
    Args args;
  } expected[] = {
      {"crossinitYQPC", {"key", "", "2.0", "channel"}},
      {"setHttpUploadUrl", {"https://127.0.0.1/upload?x=1"}},
      {"setGlobalProperty", {"zell_tenantid", "900"}},
      {"updateUserAccountAndUserID", {"42", "42"}},
      {"originalEvent", {"2001", "page", "a1", "a2", "a3", odd}},
      {"pageButtonClicked", {"page", "button", ""}},
      {"turnOnRealTimeDebug", {"debug_key*F*1#L#"}},
  };
  // The size check above keeps i within the seven entries of `expected`.
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(expected[i].function, records[i].function);
    EXPECT_EQ(expected[i].args, records[i].args) << expected[i].function;
  }
}

TEST_F(YqForPcTest, ConcurrentCallersNeverMixTheirLines) {
  ASSERT_EQ(0, crossinitYQPC("key", "", "2.0", "channel"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i)
        customEvent("page", std::to_string(t).c_str(), std::string(200, 'x').c_str());
    });
  for (auto& thread : threads)
    thread.join();
  auto records = yqpc_testing::ReadRecords();
  // One start record plus 4 threads times 50 events. Mixed lines would fail to parse and be
  // skipped, lowering this count.
  ASSERT_EQ(201u, records.size());
  // Starts at 1 because record 0 is the start call, whose args[2] is the version.
  for (size_t i = 1; i < records.size(); ++i)
    EXPECT_EQ(std::string(200, 'x'), records[i].args[2]);
}

}  // namespace
