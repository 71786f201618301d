// Log upload: the walk of a directory compared with find(1), and a pass over a log directory that uploads each
// log file through the engine stand-in, reports its media id to the local gateway and logs each file's path.
#include "biz/im/kpw_log_controller.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "biz/application/device_info.h"
#include "biz/im/tests/files/im_file_fixture.h"
#include "biz/testing/log_file.h"
#include "tools/gateway/directory_service.h"

namespace biz {
namespace file_test {
namespace {

// Sorted because the order of a directory listing is not fixed. The callback fills a local vector
// that is read as soon as list_file returns, so this relies on the walk finishing within the call.
std::vector<std::string> Walk(const std::string& dir, bool recursive) {
  std::vector<std::string> found;
  list_file(dir.c_str(), recursive, [&found](const base::FilePath& path) { found.push_back(path.value()); });
  std::sort(found.begin(), found.end());
  return found;
}

// Lets the system's find supply the expected result. The arguments pass through the shell
// unquoted, so paths in them must be free of spaces and shell characters. Error output is dropped,
// and a failed start gives an empty list.
std::vector<std::string> Find(const std::string& args) {
  std::vector<std::string> found;
  FILE* out = popen(("find " + args + " 2>/dev/null").c_str(), "r");
  if (!out)
    return found;
  // fgets stops at a newline or a full buffer, so a path of 4095 characters or more would come
  // back in pieces.
  char line[4096];
  while (fgets(line, sizeof(line), out)) {
    std::string path = line;
    if (!path.empty() && path.back() == '\n')
      path.pop_back();
    found.push_back(path);
  }
  pclose(out);
  std::sort(found.begin(), found.end());
  return found;
}

class LogUploadTest : public ImFileTest {
 protected:
  // The base fixture goes first because it provides server_, tokens_ and dir_, which the lines
  // after it use. Setting the log path on the shared AppContext points UploadLog at this test's
  // directory.
  void SetUp() override {
    ImFileTest::SetUp();
    directory_ = std::make_unique<gateway::DirectoryService>(*server_, *tokens_);
    logs_ = dir_ + "/logs";
    std::filesystem::create_directories(logs_ + "/older");
    AppContext::Instance().set_app_log_path(base::FilePath(logs_));
  }
  void TearDown() override {
    ImFileTest::TearDown();
    directory_.reset();
  }

  std::unique_ptr<gateway::DirectoryService> directory_;
  std::string logs_;
};

// The link and the pipe both have log-like names but are not regular files. find without -L judges
// a link by itself, not by its target, so -type f leaves it out even though it points to
// notes.txt.
TEST_F(LogUploadTest, TheWalkFindsWhatFindFinds) {
  WriteAll(logs_ + "/vonmircore_2026_12_13.log", "a");
  WriteAll(logs_ + "/notes.txt", "b");
  WriteAll(logs_ + "/older/imsdk.log", "c");
  ASSERT_EQ(0, symlink((logs_ + "/notes.txt").c_str(), (logs_ + "/link.log").c_str()));
  ASSERT_EQ(0, mkfifo((logs_ + "/pipe.log").c_str(), 0600));
  EXPECT_EQ(Find(logs_ + " -maxdepth 1 -type f"), Walk(logs_, false));
  EXPECT_EQ(Find(logs_ + " -type f"), Walk(logs_, true));
  // A fixed count, because two empty lists would also compare equal if find could not run. The two
  // are the dated log and notes.txt.
  EXPECT_EQ(2u, Walk(logs_, false).size());
  EXPECT_TRUE(Walk(dir_ + "/no-such-dir", false).empty());
  // A null callback must be tolerated; returning without a crash is the whole check.
  list_file(logs_.c_str(), false, nullptr);
}

// Two of the four files qualify, the name needing ".log" somewhere and the file having to be at
// the top level. Two passes therefore give four reports: a file uploaded once is uploaded again.
TEST_F(LogUploadTest, EachPassUploadsEveryLogFileAndReportsItsMediaId) {
  const std::map<std::string, std::string> files = {
      {"vonmircore_2026_12_13.log", "today's lines"},
      {"imsdk.log.1", "engine lines"},  // ".log" inside the name counts
      {"notes.txt", "not a log"},
      {"older/vonmircore_2026_12_01.log", "not at the top"},
  };
  for (const auto& file : files)
    WriteAll(logs_ + "/" + file.first, file.second);

  biz_testing::ScopedLogFile log;
  ASSERT_TRUE(log.opened());
  CKPWLogController::Instance().UploadLog();
  CKPWLogController::Instance().UploadLog();
  // Reports arrive after UploadLog has returned, hence the wait. It accepts four or more so that a
  // surplus report shows up in the exact count below.
  ASSERT_TRUE(biz_testing::WaitUntil([&] { return directory_->log_reports().size() >= 4; }));
  ASSERT_TRUE(biz_testing::FlushFileThread());
  const std::string lines = log.Read();
  EXPECT_NE(std::string::npos, lines.find("UploadLog list file path: " + logs_ + "/vonmircore_2026_12_13.log"))
      << lines;
  // The list line is logged for each file found, before the name filter, so notes.txt appears here
  // but not among the uploads.
  EXPECT_NE(std::string::npos, lines.find("UploadLog list file path: " + logs_ + "/notes.txt")) << lines;
  EXPECT_NE(std::string::npos, lines.find("UploadFile success path: " + logs_ + "/imsdk.log.1 media_id : ")) << lines;
  const std::vector<std::string> reports = directory_->log_reports();
  ASSERT_EQ(4u, reports.size());
  std::vector<std::string> uploaded;
  for (const std::string& report : reports) {
    // A report is the device id, a comma and the media id; the split is at the first comma.
    const size_t comma = report.find(',');
    ASSERT_NE(std::string::npos, comma) << report;
    EXPECT_EQ(CDeviceInfor::GetDeviceHardID(), report.substr(0, comma));
    // Reads back the content stored under the reported media id, which ties each id to the right
    // file whatever order the uploads finished in.
    uploaded.push_back(ReadAll(davidi_testing::MediaFilePath(report.substr(comma + 1))));
  }
  std::sort(uploaded.begin(), uploaded.end());
  EXPECT_EQ((std::vector<std::string>{"engine lines", "engine lines", "today's lines", "today's lines"}), uploaded);
}

}  // namespace
}  // namespace file_test
}  // namespace biz
