// The policy links of the localisation table, with the configured gateway put in for "{{gateway}}".
#include "vonmir_ui/ui/policy_links.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/files/file_path.h"
#include "biz/application/general_config.h"
#include "biz/biz_others/i18n_manager.h"

namespace client_zell {
namespace {

TEST(PolicyLinksTest, TheGatewayPlaceholderBecomesTheConfiguredGateway) {
  char dir[] = "/tmp/policy_links_XXXXXX";
  // mkdtemp writes the folder's final name over the X's, so it needs a writable array, and root
  // may be copied from it only afterwards.
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string root = dir;
  // The temporary stream closes at the end of the statement, so the file is complete before
  // LoadLocalConfig reads it.
  std::ofstream(root + "/general.ini") << "[com]\nenv=0\n[svr0]\ngateway=127.0.0.1:4431\n";
  ASSERT_TRUE(biz::GeneralConfig::Instance().LoadLocalConfig(root + "/general.ini", biz::DISTRIBUTION));
  std::filesystem::create_directories(root + "/i18n");
  std::ofstream(root + "/i18n/zh_CN.json")
      << "{\"link_gateway\":\"https://{{gateway}}/policy/privacy.html\","
         "\"link_fixed\":\"https://example.com/service\",\"link_twice\":\"{{gateway}}|{{gateway}}\"}";
  ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(root + "/i18n"), "zh_CN"));

  struct Case {
    const char* key;
    const char* link;
  };
  const Case cases[] = {
      {"link_gateway", "https://127.0.0.1:4431/policy/privacy.html"},
      {"link_fixed", "https://example.com/service"},
      {"link_twice", "127.0.0.1:4431|127.0.0.1:4431"},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the folder is still removed.
  for (const Case& c : cases)
    EXPECT_EQ(c.link, PolicyLink(c.key).toStdString()) << c.key;
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace client_zell
