// The percentages the window shows, and the glyphs of its title buttons.
#include "vonmirgov_exe/updater/package_downloader.h"

#include <gtest/gtest.h>

#include "vonmirgov_exe/updater/icon_font.h"

namespace client_updater {
namespace {

TEST(PackageDownloaderTest, PercentIsComputedWideAndStaysBelowHundredUntilTheEnd) {
  const int64_t kGiB = int64_t(1) << 30;
  struct Case {
    int64_t downloaded;
    int64_t total;
    int percent;
  } cases[] = {
      {0, 0, -1},                  // no size from the server: nothing to report
      {10, -1, -1},                // unknown size
      {0, 1000, 0},                // started
      {420, 1000, 42},             // integer division
      {1000, 1000, 99},            // every byte, but not yet closed and verified
      {3 * kGiB, 4 * kGiB, 75},    // past 2^31 bytes × 100
      {5 * kGiB, 5 * kGiB, 99},    //
      {kGiB / 100, 10 * kGiB, 0},  //
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.percent, PackageDownloader::ProgressPercent(c.downloaded, c.total)) << c.downloaded << "/" << c.total;
}

TEST(IconFontTest, HtmlReferencesBecomeCharacters) {
  struct Case {
    const char* text;
    ushort code;
  } cases[] = {
      {"&#xe6ef;", 0xe6ef},
      {"&#xe6F2;", 0xe6f2},
      {"&#XE6F2;", 0xe6f2},
      {"&#x41", 0x41},
      {"&#65;", 0},
      {"&#xzz;", 0},
      {"", 0},
      {"&#x1e6f2;", 0xe6f2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.code, IconFontText(c.text).unicode()) << c.text;
}

}  // namespace
}  // namespace client_updater
