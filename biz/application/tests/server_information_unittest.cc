/*
 * Checks how ServerInformation and GeneralConfig turn ini text into server addresses, schemes,
 * switches and warnings. A test writes a small general.ini into a temporary directory, or takes
 * the ini kept in the source tree, loads it with InitByConfigFile and compares what the getters
 * return. Each ServerInformation is local to its test, but GeneralConfig is one instance for the
 * whole process, so what one test loads into it can still be there for the next. HOME is
 * process-wide too and is put back by the test that changes it.
 */
#include <cstdlib>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "biz/application/app_context.h"
#include "biz/application/general_config.h"
#include "biz/application/server_information.h"
#include "gtest/gtest.h"

namespace biz {
namespace {

// GoogleTest builds a new fixture for each test, so every test gets its own directory and finds no
// ini left by another.
class ServerInformationTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(base::CreateNewTempDirectory("appcore", &dir_)); }
  void TearDown() override { base::DeleteFile(dir_, true); }

  // Every call writes the same general.ini, so within a test the path stays the same and the
  // newest text replaces the earlier one. The write is checked with EXPECT because ASSERT needs a
  // function that returns void.
  std::string WriteIni(const std::string& text) {
    base::FilePath file = dir_.Append("general.ini");
    EXPECT_TRUE(base::WriteFile(file, text));
    return file.value();
  }

  static std::string ShippedIni() { return std::string(VONMIR_SOURCE_ROOT) + "/resources/general.ini"; }

  base::FilePath dir_;
};

// One value per section, so the section read shows in every getter.
std::string ThreeSections(const std::string& com) {
  // The caller's lines are pasted in as they stand, so each must end with a newline; otherwise the
  // [svr0] header would run into the last setting.
  std::string text = "[com]\n" + com;
  for (const char* name : {"svr0", "svr1", "svr2"}) {
    text += std::string("[") + name + "]\n";
    text += std::string("orvo=orvo.") + name + "\ngateway=gw." + name + "\nimgo=im." + name + "\nfilesvr=file." + name +
            "\ngatewaysk=sk." + name + "\nzvcrypsvr=https://key." + name + "\n";
  }
  return text;
}

TEST_F(ServerInformationTest, EnvironmentNumberSelectsTheServerSection) {
  // The number must come back from GetConfigEnvType unchanged even when no section belongs to it;
  // only the choice of section falls back. So env=3 gives 3, and the login host is then orvo.svr0.
  struct Case {
    const char* env;
    int stored;
    const char* section;
  } cases[] = {
      {"0", 0, "svr0"}, {"1", 1, "svr1"}, {"2", 2, "svr2"}, {"3", 3, "svr0"}, {"-1", -1, "svr0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    std::string file = WriteIni(ThreeSections(std::string("env=") + c.env + "\n"));
    EnvType env = GeneralConfig::Instance().GetConfigEnvType(file);
    EXPECT_EQ(c.stored, env);
    ServerInformation info;
    ASSERT_TRUE(info.InitByConfigFile(file, env));
    const std::string section = c.section;
    EXPECT_EQ("orvo." + section, info.GetOrvoLoginUrl());
    EXPECT_EQ("gw." + section, info.GetGatewayUrl());
    EXPECT_EQ("im." + section, info.GetImSdkServerAddress());
    EXPECT_EQ("file." + section, info.GetMediaHost());
    EXPECT_EQ("https://file." + section + "/xvmedia/", info.GetMediaServer());
    EXPECT_EQ("https://file." + section + "/file/upload", info.GetFileUploadServerAddr());
    EXPECT_EQ("sk." + section, info.GetGatewaySeckey());
    EXPECT_EQ("https://key." + section, info.GetZVCryptoServer());
  }
}

TEST_F(ServerInformationTest, CaBundleIsTakenBesideTheFileOrAsGiven) {
  // A relative bundle path is joined to the directory of the ini file, not to the working
  // directory. An absolute path stays as written, and a missing or blank value gives an empty
  // path. The setting is read from [com], not from a server section.
  struct Case {
    const char* line;
    // An owning string, because the last row is built from the temporary directory at run time and
    // a plain pointer into it would dangle.
    std::string expected;
  } cases[] = {
      {"", ""},
      {"cabundle=\n", ""},
      {"cabundle=/etc/ssl/private-ca.pem\n", "/etc/ssl/private-ca.pem"},
      {"cabundle=certs/ca.pem\n", dir_.Append("certs/ca.pem").value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ServerInformation info;
    ASSERT_TRUE(info.InitByConfigFile(WriteIni(ThreeSections(c.line)), DISTRIBUTION));
    EXPECT_EQ(c.expected, info.GetCaBundlePath());
  }
  ServerInformation shipped;
  ASSERT_TRUE(shipped.InitByConfigFile(ShippedIni(), DISTRIBUTION));
  EXPECT_EQ("", shipped.GetCaBundlePath());
}

TEST_F(ServerInformationTest, MediaAddressesMustBeHttpsToAConfiguredHost) {
  // The allowed hosts come from several settings in different forms: a bare host, a host with a
  // port, a full URL, and a comma-separated list with a space and capitals in it. Each must be
  // reduced to its host name before it can match.
  const std::string ini = WriteIni(
      "[svr0]\norvo=orvo.test\ngateway=https://gw.test\nimgo=im.test:8080\nfilesvr=file.test\n"
      "webmeeting=https://meet.test/room\nzvcrypsvr=https://key.test\nmediahosts=cdn.test, Pics.Test:8443\n");
  ServerInformation info;
  ASSERT_TRUE(info.InitByConfigFile(ini, DISTRIBUTION));
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://file.test/xvmedia/a.png_60x60q90.jpg", true},
      {"HTTPS://FILE.TEST/a.png", true},
      {"https://gw.test/a.png", true},
      {"https://im.test:8080/a.png", true},
      {"https://meet.test/a.png", true},
      {"https://cdn.test/a.png", true},
      {"https://pics.test:443/a.png", true},
      {"https://cdn.test", true},
      {"http://file.test/a.png", false},
      {"ftp://file.test/a.png", false},
      {"https://other.test/a.png", false},
      {"https://169.254.169.254/latest/meta-data", false},
      {"https://127.0.0.1/a.png", false},
      {"https://file.test.evil.test/a.png", false},
      {"https://file.test@evil.test/a.png", false},
      {"https://evil.test\\@file.test/a.png", false},
      {"https://file.test:1@evil.test/a.png", false},
      {"https://evil.test\\.file.test/a.png", false},
      {"https://evil.test#.file.test", false},
      {"https://x.file.test/a.png", false},
      {"https://File.Test./a.png", true},
      {"https://f\xC3\xAFle.test/a.png", false},
      {"https:///a.png", false},
      {"https://", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.allowed, info.IsMediaUrlAllowed(c.url)) << c.url;
}

TEST_F(ServerInformationTest, PortsAndSwitchesDeriveSchemes) {
  // Port 80 alone turns the media address to http; 8080 or no port gives https, and the port is
  // not written into the address. For orvoprot, 0 switches https off, while another number or no
  // line at all leaves it on.
  struct Case {
    const char* lines;
    const char* media_server;
    bool orvo_https;
  } cases[] = {
      {"fileport=80\n", "http://f/xvmedia/", true},    {"fileport=443\n", "https://f/xvmedia/", true},
      {"fileport=8080\n", "https://f/xvmedia/", true}, {"", "https://f/xvmedia/", true},
      {"orvoprot=0\n", "https://f/xvmedia/", false},   {"orvoprot=5\n", "https://f/xvmedia/", true},
      {"orvoprot=abc\n", "https://f/xvmedia/", false},  // not a number reads as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    ServerInformation info;
    // The row's lines follow filesvr directly, so they belong to [svr0], the section that
    // DISTRIBUTION reads.
    ASSERT_TRUE(info.InitByConfigFile(WriteIni(std::string("[svr0]\nfilesvr=f\n") + c.lines), DISTRIBUTION));
    EXPECT_EQ(c.media_server, info.GetMediaServer());
    EXPECT_EQ(c.orvo_https, info.IsOrvoUseHttps());
  }
}

TEST_F(ServerInformationTest, HelpCentreNeedsHttpAnywhereInTheText) {
  // The value is kept if "http" occurs at any position and dropped otherwise. The third row fixes
  // this: it is no URL, yet it comes back unchanged.
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"help.example/page", ""},
      {"https://help.example/page", "https://help.example/page"},
      {"see-http-docs", "see-http-docs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ServerInformation info;
    ASSERT_TRUE(info.InitByConfigFile(WriteIni(std::string("[svr0]\nhelpcenter=") + c.value + "\n"), DISTRIBUTION));
    EXPECT_EQ(c.expected, info.GetHelpCenterUrl());
  }
}

TEST_F(ServerInformationTest, EmptyFileGivesDefaultsWithoutSecrets) {
  ServerInformation info;
  ASSERT_TRUE(info.InitByConfigFile(WriteIni(""), DISTRIBUTION));
  EXPECT_TRUE(info.IsOrvoUseHttps());
  EXPECT_EQ("rzrcfbpvrv", info.GetImDomain());
  EXPECT_EQ("https://127.0.0.1", info.GetYqHost());
  EXPECT_EQ(443, info.GetZVCryptoPort());
  EXPECT_EQ(443, info.GetVxGuardPort());
  // The default host is not spelled out, so the checks below tie the other addresses to whatever
  // it is.
  EXPECT_FALSE(info.GetMediaHost().empty());
  // The long-link host defaults to the file server's, with the default port.
  EXPECT_EQ(info.GetMediaHost() + ":5672", info.GetFileUploadVkpUrl());
  EXPECT_EQ(info.GetFileUploadVkpUrl(), info.GetMediaHostVkp());
  EXPECT_EQ(0u, info.GetZVCryptoServer().find("http://"));
  // Keys and secrets come from the file only.
  EXPECT_EQ("", info.GetImPassKey());
  EXPECT_EQ("", info.GetGatewayApikey());
  EXPECT_EQ("", info.GetGatewaySeckey());
  EXPECT_EQ("", info.GetYqAppkey());
  // These values sit in the shared instance, so they must be the defaults here even if an earlier
  // test loaded another package name.
  EXPECT_EQ("com.vonmirgov", GeneralConfig::Instance().package_name());
  EXPECT_EQ("600001", GeneralConfig::Instance().channel());
}

TEST_F(ServerInformationTest, MissingFileChangesNothing) {
  ServerInformation info;
  ASSERT_TRUE(info.InitByConfigFile(WriteIni("[svr0]\ngateway=kept\n"), DISTRIBUTION));
  GeneralConfig& config = GeneralConfig::Instance();
  // Loading 2 first lets the test tell a kept value from a default: after the missing file the
  // answer must still be PRERELEASE.
  config.GetConfigEnvType(WriteIni("[com]\nenv=2\n"));
  const std::string missing = dir_.Append("missing.ini").value();
  EXPECT_FALSE(info.InitByConfigFile(missing, DISTRIBUTION));
  EXPECT_EQ("kept", info.GetGatewayUrl());
  EXPECT_EQ(PRERELEASE, config.GetConfigEnvType(missing));
  EXPECT_FALSE(config.GetConfigBuildType(missing));
  // Replaces the 2 in the shared instance, so that later tests do not start from this environment.
  config.GetConfigEnvType(WriteIni(""));
}

TEST_F(ServerInformationTest, DebugFlagIsAnyNonZeroNumber) {
  GeneralConfig& config = GeneralConfig::Instance();
  // The value 2 shows that the flag is compared with zero and not with 1. A file without the line
  // counts as off.
  EXPECT_TRUE(config.GetConfigBuildType(WriteIni("[com]\ndbg=2\n")));
  EXPECT_FALSE(config.GetConfigBuildType(WriteIni("[com]\ndbg=0\n")));
  EXPECT_FALSE(config.GetConfigBuildType(WriteIni("")));
}

TEST_F(ServerInformationTest, PlainHttpForSecretBearingServersIsWarnedWithoutSecrets) {
  ServerInformation info;
  // Capturing must begin before the load, because the warnings are written to stderr while the
  // file is read. GetCapturedStderr ends the capture and returns the text.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(info.InitByConfigFile(WriteIni("[svr0]\norvoprot=0\ngateway=http://gw\nzvcrypsvr=http://key\n"
                                             "gatewaysk=topsecret\nimpasskey=passkey\n"),
                                    DISTRIBUTION));
  std::string log = testing::internal::GetCapturedStderr();
  // The login server is warned about because of orvoprot=0; the gateway and the key server carry
  // http in their own addresses.
  EXPECT_NE(std::string::npos, log.find("login server"));
  EXPECT_NE(std::string::npos, log.find("gateway http://gw uses plain http"));
  EXPECT_NE(std::string::npos, log.find("key server http://key uses plain http"));
  // Both secrets stand in the same section as the addresses that are logged, so a warning that
  // printed the section's settings would fail here.
  EXPECT_EQ(std::string::npos, log.find("topsecret"));
  EXPECT_EQ(std::string::npos, log.find("passkey"));
}

TEST_F(ServerInformationTest, PlainHttpIsWarnedOncePerConfiguration) {
  ServerInformation info;
  const std::string plain = WriteIni("[svr0]\nzvcrypsvr=http://key\n");
  struct Case {
    std::string file;
    bool warned;
  };
  // Start-up reads the same file twice; a changed file is a new configuration.
  const Case cases[] = {{plain, true}, {plain, false}, {ShippedIni(), false}, {plain, true}};
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(info.InitByConfigFile(cases[i].file, DISTRIBUTION));
    const std::string log = testing::internal::GetCapturedStderr();
    // The index is printed because three rows use the same file and its path would not tell them
    // apart.
    EXPECT_EQ(cases[i].warned, log.find("key server http://key uses plain http") != std::string::npos) << i;
  }
}

TEST_F(ServerInformationTest, PackageNameNamesTheUserDataDirectory) {
  ServerInformation info;
  ASSERT_TRUE(info.InitByConfigFile(WriteIni("[com]\npackageName=abc\n"), DISTRIBUTION));
  const char* saved = getenv("HOME");
  // The value is copied before setenv runs, since the pointer from getenv may no longer be valid
  // once the variable changes.
  std::string home = saved ? saved : "";
  setenv("HOME", "/home/someone", 1);
  base::FilePath dir;
  // EXPECT rather than ASSERT, because an early return would leave HOME changed for the tests that
  // follow. The call takes no ServerInformation, so the package name reaches it through shared
  // state: abc becomes the directory com.abc.
  EXPECT_TRUE(GetDefaultUserDataDirectory(&dir));
  EXPECT_EQ("/home/someone/com.abc", dir.value());
  // With an empty HOME the result is a relative path, without a leading slash.
  setenv("HOME", "", 1);
  EXPECT_TRUE(GetDefaultUserDataDirectory(&dir));
  EXPECT_EQ("com.abc", dir.value());
  // Here the pointer only tells whether HOME existed, so that an unset variable is removed again
  // instead of being left empty.
  if (saved)
    setenv("HOME", home.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST_F(ServerInformationTest, ShippedFileServesEveryEnvironment) {
  const std::string file = ShippedIni();
  GeneralConfig& config = GeneralConfig::Instance();
  // The file as shipped must select DISTRIBUTION with debugging off. The loop below passes the
  // environment itself and does not depend on this setting.
  EXPECT_EQ(DISTRIBUTION, config.GetConfigEnvType(file));
  EXPECT_FALSE(config.GetConfigBuildType(file));
  struct Case {
    EnvType env;
    const char* orvo;
  } cases[] = {
      {DISTRIBUTION, "orvo.vonmirgov.example"},
      {DAILY, "orvo-daily.vonmirgov.example"},
      {PRERELEASE, "orvo-pre.vonmirgov.example"},
  };
  // Only the login host has an expected value per environment. Keys and domain must be the same in
  // all three, and media addresses are checked against whatever host the section gives.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orvo);
    ServerInformation info;
    ASSERT_TRUE(info.InitByConfigFile(file, c.env));
    EXPECT_EQ(c.orvo, info.GetOrvoLoginUrl());
    EXPECT_TRUE(info.IsOrvoUseHttps());
    EXPECT_EQ("rzrcfbpvrv", info.GetImDomain());
    EXPECT_EQ("e4b0c2a9d7f1e3b5c8a6d0f2b4e6c8a1", info.GetImPassKey());
    EXPECT_EQ("kelp-rv-moorage-x47Q31b5hKMvEt", info.GetGatewayApikey());
    EXPECT_EQ("r628k4V17MZ3pwHDXC5nBtYq086L2FGJe9u4SN713", info.GetGatewaySeckey());
    EXPECT_EQ("40617253", info.GetYqAppkey());
    EXPECT_EQ("https://127.0.0.1", info.GetYqHost());
    EXPECT_EQ("", info.GetHelpCenterUrl());
    EXPECT_EQ(0u, info.GetZVCryptoServer().find("http://"));
    EXPECT_EQ(443, info.GetZVCryptoPort());
    EXPECT_EQ("https://" + info.GetMediaHost() + "/xvmedia/", info.GetMediaServer());
    EXPECT_EQ(info.GetMediaHost() + ":5672", info.GetMediaHostVkp());
  }
  EXPECT_EQ("com.vonmirgov", config.package_name());
  EXPECT_EQ(443, config.zvgardport());
}

}  // namespace
}  // namespace biz
