// The local gateway as the media server: it serves what the engine stand-in's users uploaded under
// "/xvmedia/", and the client's media downloads land in a user folder of the test's own.
//
//   LocalMediaServer media;
//   media.Start(*gateway_, dir_);             // in the test, after the gateway is up
//   std::string path = media.Fetch(media_id);  // the client's own fetch of a media id
//   media.Stop();                              // in TearDown
#ifndef BIZ_IM_TESTS_MEDIA_SERVER_TEST_SUPPORT_H_
#define BIZ_IM_TESTS_MEDIA_SERVER_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/fetch_message_media_manager.h"
#include "biz/im/im_message.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "platform/davidi/testing/davidi_testing.h"
#include "testing/stalled_server.h"
#include "tools/gateway/gateway_server.h"

namespace biz {
namespace im_test {

// The stored file behind a media server file name: the media id is "@" and the name up to its first "." (a
// picture's name carries "_<width>_<height>" before it). Empty when the store has none.
inline std::string StoredFileOfName(const std::string& name) {
  std::string id = name.substr(0, name.find('.'));
  for (int strip = 0; strip <= 2; ++strip) {
    const std::string stored = davidi_testing::MediaFilePath("@" + id);
    if (!stored.empty())
      return stored;
    const size_t underscore = id.rfind('_');
    if (underscore == std::string::npos)
      break;
    id.erase(underscore);
  }
  return std::string();
}

// Points the client's servers at `gateway` and its file server at `file_server` (a host, with its port or not)
// through `ini`.
inline bool UseFileServer(gateway::GatewayServer& gateway, const std::string& ini, const std::string& file_server) {
  std::ofstream(ini, std::ios::binary | std::ios::trunc)
      << "[com]\nenv=0\n[svr0]\norvo=" << gateway.host() << "\norvoprot=443\ngateway=" << gateway.host()
      << "\ngatewayak=" << biz::pvnet_test::kApiKey << "\ngatewaysk=" << biz::pvnet_test::kSecret
      << "\nfilesvr=" << file_server << "\nfileport=443\n";
  return biz::AppContext::Instance().server_information().InitByConfigFile(ini, biz::DISTRIBUTION);
}

// The text of message `mid` of `cid` as the user's IM engine answers it, or why it did not; "no answer" when it
// did not within a minute: for tests of what must not hold the engine.
inline std::string TextTheEngineAnswers(const std::string& cid, const std::string& mid) {
  auto answered = std::make_shared<std::promise<std::string>>();
  biz::IMMessage::Instance().GetMessageById(
      cid, mid,
      [answered](const ostrel::yorb::OVXMessage& found) { answered->set_value(found.content.text_content.text); },
      [answered](const biz::ErrorResult& error) { answered->set_value("failed: " + error.reasonA()); });
  std::future<std::string> got = answered->get_future();
  return got.wait_for(std::chrono::seconds(60)) == std::future_status::ready ? got.get() : "no answer";
}

// The client's file server taking each connection and never answering, until `server` closes.
class StalledFileServer {
 public:
  bool Start(gateway::GatewayServer& gateway, const std::string& dir) {
    return server.port() != 0 &&
           UseFileServer(gateway, dir + "/stalled.ini", "127.0.0.1:" + std::to_string(server.port()));
  }

  testing_net::StalledServer server;
};

class LocalMediaServer {
 public:
  ~LocalMediaServer() { Stop(); }

  // Points the client's file server at `gateway` (a general.ini in `dir`) and the stand-in's store into `dir`.
  void Start(gateway::GatewayServer& gateway, const std::string& dir) {
    ASSERT_TRUE(UseFileServer(gateway, dir + "/general.ini", gateway.host()));
    previous_user_dir_ = biz::AppContext::Instance().app_current_user_data_path();
    user_dir_ = dir + "/media-user";
    std::filesystem::create_directories(user_dir_);
    biz::AppContext::Instance().set_app_current_user_data_path(base::FilePath(user_dir_));
    started_ = true;
    davidi_testing::SetMediaStoreDir(dir + "/media-store");
    gateway.RoutePrefix("/xvmedia/", gateway::Check::kNone, [](const gateway::ReceivedRequest& request) {
      // The media id is "@" and the file name up to its first "."; a picture's name adds "_<width>_<height>".
      // Files are asked for by the media id itself.
      std::string name = request.path.substr(std::string("/xvmedia/").size());
      if (!name.empty() && name[0] == '@')
        name.erase(0, 1);
      const std::string stored = StoredFileOfName(name);
      return stored.empty() ? gateway::Reply::Bytes("no such media", 404) : gateway::Reply::Bytes(ReadAll(stored));
    });
  }

  void Stop() {
    if (!started_)
      return;
    started_ = false;
    biz::MediaIdManager::Instance().ClearMediaFiles();
    biz::AppContext::Instance().set_app_current_user_data_path(previous_user_dir_);
  }

  // Where the client keeps its download of `media_id`, fetching it from the server first.
  static std::string Fetch(const std::string& media_id) {
    biz::FetchMessageMediaManager::PathMap paths;
    biz::FetchMessageMediaManager::Instance().FetchMediaSync(false, {media_id}, paths);
    return paths.count(media_id) ? paths[media_id] : "not fetched: " + media_id;
  }

  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  const std::string& user_dir() const { return user_dir_; }

 private:
  bool started_ = false;
  base::FilePath previous_user_dir_;
  std::string user_dir_;
};

}  // namespace im_test
}  // namespace biz

#endif  // BIZ_IM_TESTS_MEDIA_SERVER_TEST_SUPPORT_H_
