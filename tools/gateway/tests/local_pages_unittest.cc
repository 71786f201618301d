// What the local gateway offers a client beyond its services: the policy pages its localisation table links to,
// and the release entry its update check reads.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "rapidjson/document.h"
#include "tools/gateway/config_centre_service.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/policy_pages.h"
#include "tools/gateway/update_offer.h"

namespace gateway {
namespace {

// A scratch directory for one test. The destructor removes it with everything in it, also when a
// failed ASSERT returns from the test early.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the six X's, so the template has to be a writable array
    // and not a pointer to a literal. If it fails, path_ stays empty.
    char dir[] = "/tmp/gateway_pages_XXXXXX";
    path_ = mkdtemp(dir) ? dir : "";
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(LocalPagesTest, PolicyPagesAreChineseHtmlWithoutGatewayHeaders) {
  TempDir dir;
  GatewayServer server;
  // The pages are registered before Start, and the clients load ca.pem after it. The directory is
  // declared before the server, so it outlives it.
  ServePolicyPages(server);
  ASSERT_TRUE(server.Start(dir.path() + "/ca.pem"));
  struct Case {
    const char* path;
    const char* title;
  };
  for (const Case& c : {Case{kPrivacyPagePath, "隐私政策"}, Case{kServicePagePath, "服务协议"}}) {
    httplib::SSLClient client("127.0.0.1", server.port());
    client.set_ca_cert_path((dir.path() + "/ca.pem").c_str());
    client.enable_server_certificate_verification(true);
    auto result = client.Get(c.path);
    ASSERT_TRUE(result) << c.path;
    EXPECT_EQ(200, result->status) << c.path;
    EXPECT_EQ("text/html;charset=UTF-8", result->get_header_value("Content-Type")) << c.path;
    EXPECT_NE(std::string::npos, result->body.find(std::string("<title>") + c.title + "</title>")) << c.path;
  }
  server.Stop();
}

TEST(LocalPagesTest, UpdateKeyIsTheSystemsIdAsTheClientReadsIt) {
  TempDir dir;
  struct Case {
    const char* os_release;  // nullptr: no file
    std::string key;
  };
  // The key is the value of the ID line plus "_update", wherever that line stands. ID_LIKE=debian
  // must not pass for ID, so it gives the bare suffix, the same as having no file.
  const Case cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12\"\nNAME=\"Debian\"\nID=debian\n", "debian_update"},
      {"ID=uos\nVERSION_ID=20\n", "uos_update"},
      {"ID_LIKE=debian\n", "_update"},
      {nullptr, "_update"},
  };
  for (const Case& c : cases) {
    const std::string file = dir.path() + "/os-release";
    // Clears what the previous case wrote, or the nullptr case would read it; removing a file that
    // does not exist is no error.
    std::filesystem::remove(file);
    // The temporary stream closes at the end of its statement, so the text is on disk before
    // UpdateKey reads it.
    if (c.os_release)
      std::ofstream(file) << c.os_release;
    EXPECT_EQ(c.key, UpdateKey(file)) << (c.os_release ? c.os_release : "no file");
  }
}

TEST(LocalPagesTest, UpdateOfferNamesTheVersionForEveryArchitectureWithAnHttpsPackage) {
  rapidjson::Document offer;
  offer.Parse(UpdateOfferJson("2.3.4.5", "https://127.0.0.1:4431/").c_str());
  ASSERT_TRUE(offer.IsObject());
  // Members are asserted before they are read, because rapidjson's operator[] must not be used on
  // a name the object lacks.
  ASSERT_TRUE(offer.HasMember("package"));
  EXPECT_STREQ("2.3.4.5", offer["package"]["version"].GetString());
  for (const char* arch : {"amd64", "arm64", "mips64el", "loongarch64"}) {
    ASSERT_TRUE(offer.HasMember(arch)) << arch;
    const rapidjson::Value& entry = offer[arch];
    EXPECT_STREQ("2.3.4.5", entry["version"].GetString()) << arch;
    ASSERT_TRUE(entry["description"].IsArray() && entry["description"].Size() > 0) << arch;
    // regex_match has to cover the whole string: the base URL ends in a slash, and exactly one may
    // stand before "packages".
    EXPECT_TRUE(std::regex_match(entry["url"].GetString(),
                                 std::regex("https://127\\.0\\.0\\.1:4431/packages/[A-Za-z0-9._-]+\\.deb")))
        << entry["url"].GetString();
    EXPECT_TRUE(std::regex_match(entry["md5"].GetString(), std::regex("[0-9a-f]{32}"))) << arch;
  }
}

}  // namespace
}  // namespace gateway
