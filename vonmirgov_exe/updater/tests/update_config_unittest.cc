// The updater's command line, read from the argument vector as the client passes it.
#include "vonmirgov_exe/updater/update_config.h"

#include <gtest/gtest.h>

namespace client_updater {
namespace {

TEST(UpdateConfigTest, SwitchesTakeTheFollowingArgumentWhole) {
  struct Case {
    std::vector<std::string> args;
    UpdateConfig expected;
    std::string log_dir;
  } cases[] = {
      {{"-package_url", "U", "-package_md5", "M", "-dest_path", "P", "-log_dir", "L"}, {"", "U", "M", "P"}, "L"},
      // Values keep their blanks.
      {{"-dest_path", "/tmp/my pkg/update.deb", "-log_dir", "/home/a b/log"},
       {"", "", "", "/tmp/my pkg/update.deb"},
       "/home/a b/log"},
      // A switch takes whatever follows, even another switch; that one still takes its own value.
      {{"-version", "-package_url", "U"}, {"-package_url", "U", "", ""}, ""},
      // A later pair replaces an earlier one.
      {{"-version", "1", "-version", "2", "-log_dir", "a", "-log_dir", "b"}, {"2", "", "", ""}, "b"},
      // A switch at the end sets nothing; an empty value empties the field and the argument after it is ignored.
      {{"-version", "1", "-dest_path"}, {"1", "", "", ""}, ""},
      {{"-package_md5", "", "abc"}, {"", "", "", ""}, ""},
      // Case-sensitive, exact names only.
      {{"-Version", "1", "--version", "2", "-version=3"}, {"", "", "", ""}, ""},
      {{}, {"", "", "", ""}, ""},
  };
  for (const Case& c : cases) {
    UpdateConfig got = ParseUpdateConfig(c.args);
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    EXPECT_EQ(c.expected.version, got.version);
    EXPECT_EQ(c.expected.package_url, got.package_url);
    EXPECT_EQ(c.expected.package_md5, got.package_md5);
    EXPECT_EQ(c.expected.dest_path, got.dest_path);
    EXPECT_EQ(c.log_dir, LogDirFromArguments(c.args));
  }
}

}  // namespace
}  // namespace client_updater
