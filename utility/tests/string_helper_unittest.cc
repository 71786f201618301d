/*
 * Checks EndsWith on narrow and wide strings from one table, converting each row with UTF8ToWide
 * so that both must agree.
 */
#include "utility/string_helper.h"

#include "gtest/gtest.h"

namespace utility {
namespace {

// An empty suffix matches, while one longer than the text does not, even though "report.pdf"
// itself ends in "pdf".
TEST(StringHelperTest, EndsWithCaseSensitivityFlag) {
  struct Case {
    const char* str;
    const char* suffix;
    bool case_sensitive;
    bool expected;
  } const cases[] = {
      {"report.PDF", "pdf", false, true},  {"report.PDF", "pdf", true, false}, {"report.PDF", "PDF", true, true},
      {"pdf", "report.pdf", false, false}, {"anything", "", true, true},       {"文件.TXT", ".txt", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, EndsWith(std::string(c.str), std::string(c.suffix), c.case_sensitive))
        << c.str << " " << c.suffix;
    EXPECT_EQ(c.expected, EndsWith(UTF8ToWide(c.str), UTF8ToWide(c.suffix), c.case_sensitive))
        << c.str << " " << c.suffix;
  }
}

}  // namespace
}  // namespace utility
