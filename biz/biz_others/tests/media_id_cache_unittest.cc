/*
 * Drives MediaIdManager::DownloadMedia against a local HTTPS server and checks the answer, the
 * record of known files, the user directory and the number of requests. The fixture points the
 * process-wide HttpManager and AppContext at its own server and temporary directory; the manager
 * is shared by the whole process too, so its record is cleared after each test. Download turns the
 * callbacks into a plain Result. Tests about overlapping work call DownloadMedia directly and hold
 * the server's reply until they release it.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/pvnet/http_manager.h"
#include "biz/testing/answer.h"
#include "biz/testing/wait.h"
#include "gtest/gtest.h"
#include "tools/gateway/gateway_server.h"

namespace biz {
namespace {

// One download's outcome, flattened. code_ and reason_ carry a meaning only when failed_ is set.
struct Result {
  std::string path_;
  bool failed_ = false;
  int code_ = 0;
  std::string reason_;
};

// These values come back in the expected file names as "_64_48.png", so a change here means
// changing those names too.
MediaId Picture() {
  MediaId id;
  id.media_id_type = IMAGE_PNG;
  id.sequence = 4242;
  id.width = 64;
  id.height = 48;
  return id;
}

class DownloadMediaTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base::CreateNewTempDirectory("appcore", &dir_));
    // The server comes first: the HTTP client is then given the same ca.pem path, and general.ini
    // below needs the server's host.
    ASSERT_TRUE(server_.Start(dir_.Append("ca.pem").value()));
    HttpManager::Instance().SetCarertPemFilePath(dir_.Append("ca.pem").value());
    HttpManager::Instance().Initialize();
    server_.RoutePrefix("/xvmedia/", gateway::Check::kNone, [this](const gateway::ReceivedRequest& r) {
      if (r.path.find("missing") != std::string::npos || fail_)
        return gateway::Reply::Bytes("not found", 404);
      if (slow_ == Slow::kNo)
        return gateway::Reply::Bytes("picture bytes of " + r.path);
      // The first part now, the path once the test releases the reply (or nothing: the connection drops).
      gateway::Reply reply = gateway::Reply::Bytes("picture bytes of ");
      reply.stall = true;
      // With kCompletes the two parts add up to the same text as the reply that does not stall, so
      // content checks work for both.
      reply.rest = slow_ == Slow::kCompletes ? r.path : std::string();
      return reply;
    });
    const base::FilePath ini = dir_.Append("general.ini");
    // The configured file server is this test's own, its port included in host(), so a media id
    // resolves to the route above.
    ASSERT_TRUE(base::WriteFile(ini, "[svr0]\nfilesvr=" + server_.host() + "\nfileport=443\n"));
    AppContext& context = AppContext::Instance();
    ASSERT_TRUE(context.server_information().InitByConfigFile(ini.value(), DISTRIBUTION));
    user_dir_ = dir_.Append("userdata").Append("10086");
    ASSERT_TRUE(base::CreateDirectory(user_dir_));
    context.set_app_current_user_data_path(user_dir_);
    // The text form starts with "@", which is why the tests build file names from id_.substr(1).
    id_ = MediaIdManager::TransferToMediaId(Picture());
  }
  void TearDown() override {
    // The route's handler captures this fixture, so the server has to stop before the fixture goes
    // away.
    server_.Stop();
    // The files a test recorded were in its own user directory, as at sign-out.
    MediaIdManager::Instance().ClearMediaFiles();
    AppContext::Instance().set_app_current_user_data_path(base::FilePath());
    base::DeleteFile(dir_, true);
  }

  // Blocks until a callback answers or 30 seconds pass; a timeout is reported but still gives a
  // Result. It does not fit a test that holds the reply, because nothing could release it while
  // this waits.
  Result Download(const std::string& media_id, const std::string& mode) {
    biz_testing::Answer<std::string> answer;
    MediaIdManager::Instance().DownloadMedia(media_id, mode, answer.OnSuccess(), answer.OnFailure());
    EXPECT_TRUE(answer.Wait(std::chrono::seconds(30)));
    Result result;
    result.path_ = answer.value();
    if (answer.failed()) {
      result.failed_ = true;
      result.code_ = answer.error().code();
      result.reason_ = answer.error().reasonA();
    }
    return result;
  }

  gateway::GatewayServer server_;
  base::FilePath dir_;
  base::FilePath user_dir_;
  std::string id_;
  // Read by the route for each request, so a test sets fail_ and slow_ before it asks for a file.
  std::atomic<bool> fail_{false};
  // kNo answers at once. The other two hold the reply halfway: on release kCompletes sends the
  // rest, while kDrops ends the connection short.
  enum class Slow { kNo, kCompletes, kDrops };
  std::atomic<Slow> slow_{Slow::kNo};
};

// Names of the files in a directory.
std::vector<std::string> FileNames(const base::FilePath& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.value()))
    names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(DownloadMediaTest, MissDownloadsIntoTheUserDirectoryAndRecordsIt) {
  Result first = Download(id_, "thumb");
  ASSERT_FALSE(first.failed_) << first.reason_;
  // The name is the id without its "@", then width and height, the type's extension, and a suffix
  // for the rendition. The suffix follows from the mode: "thumb" gives _60x60q90.jpg, while
  // "origin" has none.
  const std::string name = id_.substr(1) + "_64_48.png_60x60q90.jpg";
  EXPECT_EQ(user_dir_.Append(name).value(), first.path_);
  std::string content;
  ASSERT_TRUE(base::ReadFileToString(base::FilePath(first.path_), &content));
  EXPECT_EQ("picture bytes of /xvmedia/" + name, content);
  EXPECT_EQ(first.path_, MediaIdManager::Instance().GetMediaFile(id_, "thumb"));

  // Now a hit: no second request.
  Result second = Download(id_, "thumb");
  EXPECT_EQ(first.path_, second.path_);
  EXPECT_EQ(1u, server_.requests().size());
}

TEST_F(DownloadMediaTest, RecordedPathAnswersWithoutTheNetwork) {
  // The file lies outside the user directory, so the answer can come only from the record and not
  // from a file found under the expected name.
  const base::FilePath elsewhere = dir_.Append("elsewhere.png");
  ASSERT_TRUE(base::WriteFile(elsewhere, std::string("recorded")));
  MediaIdManager::Instance().SetMediaFile(id_, "origin", elsewhere.value());
  Result answer = Download(id_, "origin");
  EXPECT_FALSE(answer.failed_);
  EXPECT_EQ(elsewhere.value(), answer.path_);
  EXPECT_TRUE(server_.requests().empty());
  MediaIdManager::Instance().RemoveMediaFile(id_, "origin");
}

// A recorded file that went (清除缓存 took it) is no find: it is downloaded again and recorded anew.
TEST_F(DownloadMediaTest, ARecordedFileThatWentIsDownloadedAgain) {
  Result first = Download(id_, "origin");
  ASSERT_FALSE(first.failed_) << first.reason_;
  ASSERT_TRUE(base::DeleteFile(base::FilePath(first.path_), false));
  Result again = Download(id_, "origin");
  ASSERT_FALSE(again.failed_) << again.reason_;
  EXPECT_EQ(first.path_, again.path_);
  std::string content;
  EXPECT_TRUE(base::ReadFileToString(base::FilePath(again.path_), &content));
  EXPECT_EQ(0u, content.find("picture bytes of "));
  // One request for each download. A lookup that relied on the record alone would leave this at 1
  // and answer with a path where no file is.
  EXPECT_EQ(2u, server_.requests().size());
  EXPECT_EQ(again.path_, MediaIdManager::Instance().GetMediaFile(id_, "origin"));
}

TEST_F(DownloadMediaTest, FileAlreadyOnDiskIsRecordedWithoutTheNetwork) {
  // The empty mode stands for the 720x720 rendition, and the file already has exactly that name.
  const base::FilePath file = user_dir_.Append(id_.substr(1) + "_64_48.png_720x720.jpg");
  ASSERT_TRUE(base::WriteFile(file, std::string("kept")));
  Result answer = Download(id_, "");
  EXPECT_FALSE(answer.failed_);
  EXPECT_EQ(file.value(), answer.path_);
  EXPECT_TRUE(MediaIdManager::Instance().HasMediaFile(id_, ""));
  EXPECT_TRUE(server_.requests().empty());
  MediaIdManager::Instance().RemoveMediaFile(id_, "");
}

TEST_F(DownloadMediaTest, UnknownKeyLookedUpBeforeIsNotASuccess) {
  MediaIdManager& manager = MediaIdManager::Instance();
  // Looking up an unknown key leaves an empty path recorded under it, which is why HasMediaFile is
  // true on the next line. The download has to take that empty path for a miss; otherwise it would
  // succeed with "" and send no request.
  EXPECT_EQ("", manager.GetMediaFile(id_, "origin"));
  EXPECT_TRUE(manager.HasMediaFile(id_, "origin"));
  Result answer = Download(id_, "origin");
  ASSERT_FALSE(answer.failed_) << answer.reason_;
  EXPECT_EQ(user_dir_.Append(id_.substr(1) + "_64_48.png").value(), answer.path_);
  EXPECT_EQ(1u, server_.requests().size());
  manager.RemoveMediaFile(id_, "origin");
}

TEST_F(DownloadMediaTest, ServerRefusalFailsAndRecordsNothing) {
  fail_ = true;
  Result answer = Download(id_, "thumb2");
  EXPECT_TRUE(answer.failed_);
  // The 404 does not show through: the caller gets a fixed code and reason.
  EXPECT_EQ(-3, answer.code_);
  EXPECT_EQ("download file failed", answer.reason_);
  EXPECT_FALSE(MediaIdManager::Instance().HasMediaFile(id_, "thumb2"));
  // "thumb2" names the 720x720 file too. Were the 404 body left there, the next request would find
  // the file on disk and take it for the picture.
  EXPECT_FALSE(base::PathExists(user_dir_.Append(id_.substr(1) + "_64_48.png_720x720.jpg")));
}

TEST_F(DownloadMediaTest, InvalidIdentifiersFailWithoutTheNetwork) {
  // An address asked for anything but a thumbnail has no URL; "@/.." would name the parent directory.
  for (const std::string& media_id :
       {std::string("https://cdn.test/a.png"), std::string("@/.."), std::string("plain")}) {
    SCOPED_TRACE(media_id);
    Result answer = Download(media_id, "origin");
    EXPECT_TRUE(answer.failed_);
    EXPECT_EQ(-1, answer.code_);
    EXPECT_EQ("media_id is invalid", answer.reason_);
  }
  EXPECT_TRUE(server_.requests().empty());
  // An invalid identifier may come without a failure callback; the answered call after it shows the
  // file-background thread got past it.
  MediaIdManager::Instance().DownloadMedia("plain", "origin", nullptr, nullptr);
  EXPECT_TRUE(Download("plain", "origin").failed_);
}

TEST_F(DownloadMediaTest, AddressThumbnailsComeOnlyOverHttpsFromConfiguredHosts) {
  const std::string on_server = server_.Url("/xvmedia/linked.png");
  ASSERT_EQ(0u, on_server.find("https://"));
  // Each refused address differs from the accepted one in a single respect or is foreign
  // altogether. The second has the right host but plain http; the third reaches this very server
  // and port under the name localhost, so it is turned down for its name and not for want of a
  // listener.
  struct Case {
    std::string media_id;
    bool fetched;
  } cases[] = {
      {on_server, true},
      {"http://" + server_.host() + "/xvmedia/plain.png", false},
      {"https://localhost:" + server_.host().substr(server_.host().find(':') + 1) + "/xvmedia/other.png", false},
      {"https://169.254.169.254/latest/meta-data", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media_id);
    Result answer = Download(c.media_id, "thumb");
    EXPECT_EQ(!c.fetched, answer.failed_) << answer.reason_;
    if (!c.fetched) {
      EXPECT_EQ(-1, answer.code_);
      EXPECT_EQ("media host is not allowed", answer.reason_);
    }
    MediaIdManager::Instance().RemoveMediaFile(c.media_id, "thumb");
  }
  // Only the accepted address reached the server; the refusals came before any request.
  EXPECT_EQ(1u, server_.requests().size());

  // A host named in "mediahosts" is trusted like the servers.
  const base::FilePath ini = dir_.Append("general.ini");
  // filesvr moves to another name, so that only the mediahosts line can admit localhost. The entry
  // has no port, yet it covers an address that has one.
  ASSERT_TRUE(base::WriteFile(ini, "[svr0]\nfilesvr=file.test\nmediahosts=localhost\n"));
  ASSERT_TRUE(AppContext::Instance().server_information().InitByConfigFile(ini.value(), DISTRIBUTION));
  Result answer = Download(cases[2].media_id, "thumb");
  EXPECT_NE("media host is not allowed", answer.reason_);
  // The address refused above has now been requested, which makes two in all.
  EXPECT_EQ(2u, server_.requests().size());
  MediaIdManager::Instance().RemoveMediaFile(cases[2].media_id, "thumb");
}

// While a download is under way its file is only partly written: a second request for the same file, under
// another mode naming the same rendition, waits for the one transfer and gets its verdict.
TEST_F(DownloadMediaTest, RequestsDuringADownloadShareItsVerdict) {
  const std::string name = id_.substr(1) + "_64_48.png_720x720.jpg";
  const std::string path = user_dir_.Append(name).value();
  struct Case {
    const char* label;
    Slow slow;
  } cases[] = {{"completes", Slow::kCompletes}, {"drops", Slow::kDrops}};
  // The server's list of requests is not emptied between cases, so the expected count runs on: 1
  // after the first case, 2 after the second, 3 after the fresh start at the end.
  size_t requests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    slow_ = c.slow;
    biz_testing::Answer<std::string> first, second;
    MediaIdManager::Instance().DownloadMedia(id_, "", first.OnSuccess(), first.OnFailure());
    // Makes sure the first transfer is really under way before the second call is made.
    ASSERT_TRUE(server_.WaitForRequests(++requests, std::chrono::seconds(20)));
    MediaIdManager::Instance().DownloadMedia(id_, "normal", second.OnSuccess(), second.OnFailure());
    // Lets the file thread work through the second call. Without this, zero answers could merely
    // mean that it had not been looked at yet.
    ASSERT_TRUE(biz_testing::FlushFileThread());
    // Neither is answered while the transfer is held, and the file's own name is not there yet.
    EXPECT_EQ(0, first.answers());
    EXPECT_EQ(0, second.answers());
    // What is there is this transfer's own: the manager's reserved name and what the downloader writes beside it.
    EXPECT_FALSE(base::PathExists(base::FilePath(path)));
    const std::vector<std::string> during = FileNames(user_dir_);
    ASSERT_FALSE(during.empty());
    for (const std::string& file : during)
      EXPECT_EQ(0u, file.rfind(".part-", 0)) << file;

    server_.ReleaseAll();
    ASSERT_TRUE(first.Wait());
    ASSERT_TRUE(second.Wait());
    EXPECT_EQ(1, first.answers());
    EXPECT_EQ(1, second.answers());
    // Still the same count: the second call sent no request of its own.
    EXPECT_EQ(requests, server_.requests().size());
    if (c.slow == Slow::kCompletes) {
      ASSERT_TRUE(first.succeeded());
      ASSERT_TRUE(second.succeeded());
      EXPECT_EQ(path, first.value());
      EXPECT_EQ(path, second.value());
      std::string content;
      ASSERT_TRUE(base::ReadFileToString(base::FilePath(path), &content));
      EXPECT_EQ("picture bytes of /xvmedia/" + name, content);
      // The shared file is recorded under both modes, not just under the one that started the
      // transfer.
      EXPECT_EQ(path, MediaIdManager::Instance().GetMediaFile(id_, ""));
      EXPECT_EQ(path, MediaIdManager::Instance().GetMediaFile(id_, "normal"));
      EXPECT_EQ(std::vector<std::string>{name}, FileNames(user_dir_));
    } else {
      EXPECT_EQ("download file failed", first.error().reasonA());
      EXPECT_EQ("download file failed", second.error().reasonA());
      EXPECT_TRUE(FileNames(user_dir_).empty());
    }
    // Both records and the file have to go before the next case, which would otherwise be answered
    // from them and have no transfer to hold.
    MediaIdManager::Instance().RemoveMediaFile(id_, "");
    MediaIdManager::Instance().RemoveMediaFile(id_, "normal");
    base::DeleteFile(base::FilePath(path), false);
  }

  // After a failed transfer the next request starts afresh.
  slow_ = Slow::kNo;
  Result again = Download(id_, "");
  EXPECT_FALSE(again.failed_) << again.reason_;
  EXPECT_EQ(path, again.path_);
  EXPECT_EQ(requests + 1, server_.requests().size());
  MediaIdManager::Instance().RemoveMediaFile(id_, "");
}

// A sign-out clears the record while a download is under way: the file it brings belongs to the user who
// left, so it answers its caller but is not recorded for whoever signs in next.
TEST_F(DownloadMediaTest, ADownloadEndingAfterASignOutRecordsNothing) {
  const std::string path = user_dir_.Append(id_.substr(1) + "_64_48.png_720x720.jpg").value();
  slow_ = Slow::kCompletes;
  biz_testing::Answer<std::string> answer;
  MediaIdManager::Instance().DownloadMedia(id_, "", answer.OnSuccess(), answer.OnFailure());
  ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(20)));
  // The reply is still held here, so the clearing falls between the start of the transfer and its
  // end.
  MediaIdManager::Instance().ClearMediaFiles();
  server_.ReleaseAll();
  ASSERT_TRUE(answer.Wait());
  ASSERT_TRUE(answer.succeeded());
  EXPECT_EQ(path, answer.value());
  EXPECT_FALSE(MediaIdManager::Instance().HasMediaFile(id_, ""));

  // Control: the same download without a sign-out is recorded.
  base::DeleteFile(base::FilePath(path), false);
  slow_ = Slow::kNo;
  Result again = Download(id_, "");
  ASSERT_FALSE(again.failed_) << again.reason_;
  EXPECT_EQ(path, MediaIdManager::Instance().GetMediaFile(id_, ""));
}

TEST_F(DownloadMediaTest, NoSignedInUserIsAFailure) {
  // An empty data path is what TearDown sets as well, and means that nobody is signed in. The
  // failure has the same code as a refused transfer but comes before any request.
  AppContext::Instance().set_app_current_user_data_path(base::FilePath());
  Result answer = Download(id_, "thumb3");
  EXPECT_TRUE(answer.failed_);
  EXPECT_EQ(-3, answer.code_);
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace biz
