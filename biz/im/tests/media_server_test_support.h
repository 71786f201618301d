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

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/im/fetch_message_media_manager.h"
#include "biz/pvnet/tests/local_gateway_fixture.h"
#include "platform/davidi/testing/davidi_testing.h"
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

class LocalMediaServer {
 public:
  ~LocalMediaServer() { Stop(); }

  // Points the client's file server at `gateway` (a general.ini in `dir`) and the stand-in's store into `dir`.
  void Start(gateway::GatewayServer& gateway, const std::string& dir) {
    const std::string ini = dir + "/general.ini";
    std::ofstream(ini, std::ios::binary | std::ios::trunc)
        << "[com]\nenv=0\n[svr0]\norvo=" << gateway.host() << "\norvoprot=443\ngateway=" << gateway.host()
        << "\ngatewayak=" << biz::pvnet_test::kApiKey << "\ngatewaysk=" << biz::pvnet_test::kSecret
        << "\nfilesvr=" << gateway.host() << "\nfileport=443\n";
    ASSERT_TRUE(biz::AppContext::Instance().server_information().InitByConfigFile(ini, biz::DISTRIBUTION));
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
