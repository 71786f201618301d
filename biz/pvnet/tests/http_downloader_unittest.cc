// Downloads from the local gateway over real TLS: what counts as a finished file, and what is left on disk.
#include "biz/pvnet/http_downloader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "biz/pvnet/tests/local_gateway_fixture.h"

namespace biz {
namespace {

using gateway::Check;
using gateway::Reply;

// Every callback of one download, in order.
class Progress {
 public:
  // The returned callback keeps a pointer to this object, so a Progress has to stay alive until
  // the download's last callback has run.
  DownloadCallback Callback() {
    return [this](DownloaderTaskPtr task) {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(task->complete());
      // Only the end is signalled, because WaitForEnd waits for nothing else. Signalling with the
      // lock held means a waiter cannot return, and destroy done_, while notify_all is still
      // running.
      if (task->complete())
        done_.notify_all();
    };
  }
  // The condition is tested before the first sleep, so a download that ended before this call is
  // not missed. The empty() test guards back(), which is undefined on an empty vector. The result
  // is false when 30 seconds pass without a completing callback.
  bool WaitForEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, std::chrono::seconds(30), [this] { return !calls_.empty() && calls_.back(); });
  }
  // Returns a copy made under the lock, so that a test can compare it without racing a callback.
  std::vector<bool> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable done_;
  // One entry for each callback, holding what complete() said at that moment: two reports on the
  // way and then the end give {false, false, true}.
  std::vector<bool> calls_;
};

// True for whatever stat can reach, folders and device nodes included; any stat failure counts as
// absent.
bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A file that cannot be opened gives the same empty string as an empty file, so a test that
// expects no bytes needs Exists as well.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a download to `save` left beside it while it was written: the names of its folder that start as partial
// files' do.
std::vector<std::string> PartialsOf(const std::string& save) {
  // The folder of `save` must exist, since directory_iterator throws otherwise.
  const std::filesystem::path path(save);
  const std::string prefix = ".part-";
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
    // With a start position of 0, rfind can match only at the very beginning: ".part-1" gives 0,
    // while "a.part-1" gives npos.
    if (entry.path().filename().string().rfind(prefix, 0) == 0)
      left.push_back(entry.path().filename().string());
  }
  return left;
}

class HttpDownloaderTest : public pvnet_test::LocalGatewayTest {
 protected:
  // Only a test that wants a stall shortens the wait for new bytes: on a busy machine the handshake alone
  // can take longer than a short limit.
  DownloaderTaskPtr Download(const std::string& url_path, const std::string& save_path, Progress& progress,
                             const std::string& md5 = std::string(), int64_t stall_timeout_ms = 30000) {
    DownloaderTaskPtr task = HttpDownloader::Instance().CreateTask(server_->Url(url_path), save_path);
    // The digest and the stall limit have to be on the task before RunTask starts it.
    task->set_md5(md5);
    task->set_stall_timeout_ms(stall_timeout_ms);
    HttpDownloader::Instance().RunTask(task, progress.Callback(), true);
    // ASSERT macros cannot be used in a function that returns a value, so a download that never
    // ends is recorded as a failure here and the task is still returned to the caller's checks.
    EXPECT_TRUE(progress.WaitForEnd()) << url_path;
    return task;
  }
};

TEST_F(HttpDownloaderTest, CompleteBodiesAreSavedWithOrWithoutALength) {
  const std::string body(200000, 'z');
  Reply chunked = Reply::Bytes(body);
  chunked.chunked = true;
  server_->Route("/files/chunked", Check::kNone, chunked);
  server_->Route("/files/empty", Check::kNone, Reply::Bytes(""));
  server_->Route("/files/sized", Check::kNone, Reply::Bytes(body));

  // `total` is what total_size() must report. A chunked reply announces no length, so 0 is
  // expected there although 200000 bytes arrive.
  struct Case {
    const char* path;
    std::string body;
    std::string md5;
    int64_t total;
  } cases[] = {
      {"/files/empty", "", "D41D8CD98F00B204E9800998ECF8427E", 0},
      {"/files/chunked", body, "", 0},
      {"/files/sized", body, "", static_cast<int64_t>(body.size())},
  };
  for (const Case& c : cases) {
    Progress progress;
    // &c - cases is the row's index, so the files are out0, out1 and out2 and no row can pass on a
    // file saved by an earlier one.
    const std::string save = Path(std::string("out") + std::to_string(&c - cases));
    DownloaderTaskPtr task = Download(c.path, save, progress, c.md5);
    EXPECT_TRUE(task->complete()) << c.path;
    EXPECT_TRUE(task->success()) << c.path << " " << task->error().inter_reason();
    EXPECT_EQ(200, task->http_code());
    EXPECT_EQ(c.body, Contents(save)) << c.path;
    EXPECT_EQ(c.total, task->total_size()) << c.path;
    // For the empty body this is the check that tells a saved empty file from no file at all.
    EXPECT_TRUE(Exists(save));
  }
}

TEST_F(HttpDownloaderTest, EmptyFileEndsWithTheCompletionCallbackOnly) {
  server_->Route("/files/empty", Check::kNone, Reply::Bytes(""));
  Progress progress;
  Download("/files/empty", Path("empty"), progress);
  // The whole sequence is compared, so a progress call before the end would give {false, true} and
  // fail.
  EXPECT_EQ(std::vector<bool>{true}, progress.calls());
}

TEST_F(HttpDownloaderTest, FailedDownloadsLeaveNoFileBehind) {
  server_->Route("/files/missing", Check::kNone, Reply::Json("<html>not found</html>", 404));
  Reply stalled = Reply::Bytes("first bytes");
  // 11 bytes are sent of a declared 1000 and the connection then goes quiet, so the stall limit
  // has to end the transfer.
  stalled.declared_length = 1000;
  stalled.stall = true;
  server_->Route("/files/stalled", Check::kNone, stalled);
  Reply short_body = Reply::Bytes("only part");
  // No stall here: the reply ends after 9 of 1000 bytes, which curl reports as a partial file.
  short_body.declared_length = 1000;
  server_->Route("/files/short", Check::kNone, short_body);
  server_->Route("/files/tampered", Check::kNone, Reply::Bytes("payload"));

  // inter_code is -1 where the downloader itself rejects the result, for its status or digest, and
  // a curl code where the transfer broke. Only the start of the reason is compared, as the URL
  // follows it.
  struct Case {
    const char* path;
    std::string md5;
    int64_t stall_timeout_ms;
    int inter_code;
    const char* reason_prefix;
  } cases[] = {
      {"/files/missing", "", 30000, -1, "http status 404 url: "},
      {"/files/stalled", "", 300, CURLE_ABORTED_BY_CALLBACK, "CURLE_ABORTED_BY_CALLBACK url: "},
      {"/files/short", "", 30000, CURLE_PARTIAL_FILE, "CURLE_PARTIAL_FILE url: "},
      {"/files/tampered", "0123456789abcdef0123456789abcdef", 30000, -1, "md5 mismatch url: "},
  };
  for (const Case& c : cases) {
    Progress progress;
    // All rows share one path, which works because each of them must leave it absent.
    const std::string save = Path("failed");
    DownloaderTaskPtr task = Download(c.path, save, progress, c.md5, c.stall_timeout_ms);
    EXPECT_TRUE(task->complete()) << c.path;
    EXPECT_FALSE(task->success()) << c.path;
    EXPECT_FALSE(Exists(save)) << c.path;
    EXPECT_TRUE(PartialsOf(save).empty()) << c.path;
    EXPECT_EQ(c.inter_code, task->error().inter_code()) << c.path;
    EXPECT_EQ(0u, task->error().inter_reason().find(c.reason_prefix)) << task->error().inter_reason();
  }
}

TEST_F(HttpDownloaderTest, UnwritableTargetsFailWithoutTouchingOtherFiles) {
  server_->Route("/files/data", Check::kNone, Reply::Bytes(std::string(4096, 'd')));

  Progress no_folder;
  DownloaderTaskPtr task = Download("/files/data", Path("no/such/folder/file"), no_folder);
  EXPECT_FALSE(task->success());
  EXPECT_EQ(-1, task->error().inter_code());
  EXPECT_EQ("open save file error", task->error().inter_reason());
  // The save file is opened before anything is sent, so a bad path costs no request.
  EXPECT_TRUE(server_->requests().empty());

  // A device that refuses every write: the download fails and the device node stays.
  Progress full_disk;
  task = Download("/files/data", "/dev/full", full_disk);
  EXPECT_FALSE(task->success());
  // curl gives this code when the write callback takes fewer bytes than it was handed.
  EXPECT_EQ(CURLE_WRITE_ERROR, task->error().inter_code());
  EXPECT_TRUE(Exists("/dev/full"));
}

// A download replaces the file at its path only once it is whole, and never writes into it: a reader holding the
// old file (a page served it) keeps what it had, a failed download leaves it as it was, and nothing else is left.
TEST_F(HttpDownloaderTest, TheFileAtThePathIsReplacedWholeOrLeftAsItWas) {
  const std::string body(300000, 'n');
  server_->Route("/files/new", Check::kNone, Reply::Bytes(body));
  server_->Route("/files/missing", Check::kNone, Reply::Json("<html>not found</html>", 404));
  struct Case {
    const char* path;
    bool success;
  } cases[] = {{"/files/new", true}, {"/files/missing", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string folder = Path(std::string("replaced") + std::to_string(&c - cases));
    // A fresh folder for each row lets the listing below demand exactly one name.
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    const std::string save = folder + "/picture.png";
    {
      // The inner scope closes the stream, so the old bytes are on disk before the download
      // starts.
      std::ofstream old(save, std::ios::binary);
      old << "the checked bytes";
    }
    // Opened before the download but read after it. An open file keeps its contents when another
    // is renamed over its name, whereas writing in place would show through here.
    std::ifstream held(save, std::ios::binary);
    Progress progress;
    DownloaderTaskPtr task = Download(c.path, save, progress);
    EXPECT_EQ(c.success, task->success());
    EXPECT_EQ(std::string("the checked bytes"),
              std::string(std::istreambuf_iterator<char>(held), std::istreambuf_iterator<char>()));
    EXPECT_EQ(c.success ? body : std::string("the checked bytes"), Contents(save));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    // Listing the folder catches leftovers under any name, not just those PartialsOf looks for.
    EXPECT_EQ(std::vector<std::string>{"picture.png"}, names);
  }
}

TEST_F(HttpDownloaderTest, MatchingDigestIsAcceptedInAnyCase) {
  // printf payload | md5sum
  server_->Route("/files/payload", Check::kNone, Reply::Bytes("payload"));
  for (const char* md5 : {"321c3cf486ed509164edec1e1981fec8", "321C3CF486ED509164EDEC1E1981FEC8"}) {
    Progress progress;
    DownloaderTaskPtr task = Download("/files/payload", Path("payload"), progress, md5);
    EXPECT_TRUE(task->success()) << md5;
  }
}

TEST_F(HttpDownloaderTest, DownloadsFollowRedirects) {
  server_->Route("/files/payload", Check::kNone, Reply::Bytes("payload"));
  Reply moved = Reply::Bytes("", 302);
  moved.headers = {{"Location", server_->Url("/files/payload")}};
  server_->Route("/files/old", Check::kNone, moved);
  Progress progress;
  DownloaderTaskPtr task = Download("/files/old", Path("moved"), progress);
  EXPECT_TRUE(task->success()) << task->error().inter_reason();
  // The 302 has an empty body, so these bytes can only come from the redirect's target.
  EXPECT_EQ("payload", Contents(Path("moved")));
}

// A started download is not cancelled: it runs to its end and its file lands whole.
TEST_F(HttpDownloaderTest, ACancelLeavesAStartedDownloadToRunToItsEnd) {
  Reply stalled = Reply::Bytes("the first part, ");
  stalled.stall = true;
  stalled.rest = "then the rest";
  server_->Route("/files/stalled-then-whole", Check::kNone, stalled);
  const std::string save = Path("whole");
  const size_t requests = server_->requests().size();
  Progress progress;
  // Download() is not used because it blocks until the end, and the cancel has to fall in the
  // middle.
  DownloaderTaskPtr task = HttpDownloader::Instance().CreateTask(server_->Url("/files/stalled-then-whole"), save);
  HttpDownloader::Instance().RunTask(task, progress.Callback(), true);
  // Once the server has seen the request, the download has certainly started when CancelTask is
  // called.
  ASSERT_TRUE(server_->WaitForRequests(requests + 1, std::chrono::seconds(60)));
  HttpDownloader::Instance().CancelTask(task);
  // The rest of the body is let go only after the cancel; the other way round, the download could
  // be over before it.
  server_->ReleaseAll();
  ASSERT_TRUE(progress.WaitForEnd());
  EXPECT_TRUE(task->success()) << task->error().inter_reason();
  EXPECT_EQ("the first part, then the rest", Contents(save));
  EXPECT_TRUE(PartialsOf(save).empty());
}

TEST_F(HttpDownloaderTest, FinishedTasksLeaveTheRegistry) {
  server_->Route("/files/payload", Check::kNone, Reply::Bytes("payload"));
  // The registry belongs to the process-wide instance, so the count is compared with its earlier
  // value and not with zero.
  const size_t before = HttpDownloader::Instance().task_count();
  Progress progress;
  Download("/files/payload", Path("payload"), progress);
  // Download returns as soon as the completing callback has run, so the task must have left the
  // registry by then; removing it later would make this check a race.
  EXPECT_EQ(before, HttpDownloader::Instance().task_count());
}

}  // namespace
}  // namespace biz
