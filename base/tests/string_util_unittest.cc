/*
 * Checks the ASCII string helpers: prefix and suffix tests, case changes, replacement, splitting
 * and printf-style formatting. Most of the cases sit at the edges, such as empty patterns, offsets
 * past the end, empty pieces and long output.
 */
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(StringUtilTest, EndsWithAndStartsWith) {
  EXPECT_TRUE(EndsWith("photo.PNG", ".PNG", CompareCase::SENSITIVE));
  EXPECT_FALSE(EndsWith("photo.PNG", ".png", CompareCase::SENSITIVE));
  EXPECT_TRUE(EndsWith("photo.PNG", ".png", CompareCase::INSENSITIVE_ASCII));
  // An empty suffix matches any string, while one longer than the string, as in the next line,
  // never does.
  EXPECT_TRUE(EndsWith("abc", "", CompareCase::SENSITIVE));
  EXPECT_FALSE(EndsWith("c", "abc", CompareCase::INSENSITIVE_ASCII));
  EXPECT_TRUE(StartsWith("HTTPS://x", "https://", CompareCase::INSENSITIVE_ASCII));
  EXPECT_FALSE(StartsWith("HTTPS://x", "https://", CompareCase::SENSITIVE));
}

TEST(StringUtilTest, ToLowerASCIIKeepsNonAsciiBytes) {
  // C3 84 is one non-ASCII letter in UTF-8; changing either byte would turn it into something
  // else.
  EXPECT_EQ("abc-\xC3\x84-z", ToLowerASCII("ABC-\xC3\x84-Z"));
  EXPECT_EQ("ABC", ToUpperASCII("abc"));
}

TEST(StringUtilTest, ReplaceSubstringsAfterOffset) {
  // Matches before the offset stay: in "a.b.c" the search starts at index 2, so the dot at index 1
  // remains. An empty pattern or an offset past the end changes nothing.
  struct Case {
    const char* input;
    size_t offset;
    const char* find;
    const char* replace;
    const char* expected;
  } cases[] = {
      {"aaa", 0, "a", "b", "bbb"},
      {"aaaa", 0, "aa", "a", "aa"},  // non-overlapping, left to right
      {"a.b.c", 2, ".", "/", "a.b/c"},
      {"abc", 0, "", "x", "abc"},
      {"abc", 10, "a", "x", "abc"},
      {"a\\b\\c", 0, "\\", "\\\\", "a\\\\b\\\\c"},  // replacement containing the pattern does not loop
      {"xyz", 0, "y", "", "xz"},
  };
  for (const Case& c : cases) {
    std::string s = c.input;
    ReplaceSubstringsAfterOffset(&s, c.offset, c.find, c.replace);
    EXPECT_EQ(c.expected, s) << c.input;
  }
}

TEST(StringUtilTest, SplitString) {
  using V = std::vector<std::string>;
  EXPECT_EQ((V{"1", "2"}), SplitString("1::2:", ":", KEEP_WHITESPACE, SPLIT_WANT_NONEMPTY));
  EXPECT_EQ((V{" a", "b "}), SplitString(" a:b ", ":", KEEP_WHITESPACE, SPLIT_WANT_NONEMPTY));
  // Pieces are cut first and trimmed afterwards: " a ", " ", "b" and "" become "a", "", "b" and
  // "".
  EXPECT_EQ((V{"a", "", "b", ""}), SplitString(" a _ _b_", "_", TRIM_WHITESPACE, SPLIT_WANT_ALL));
  // Each character of the separator string splits by itself; ",;" is not one two-character
  // separator.
  EXPECT_EQ((V{"a", "b", "c"}), SplitString("a,b;c", ",;", KEEP_WHITESPACE, SPLIT_WANT_ALL));
  // Empty input gives no pieces at all, not one empty piece, even with SPLIT_WANT_ALL.
  EXPECT_EQ(V{}, SplitString("", ":", KEEP_WHITESPACE, SPLIT_WANT_ALL));
  // Trimming comes before the check for empty pieces, so pieces of pure space are dropped.
  EXPECT_EQ(V{}, SplitString(" : ", ":", TRIM_WHITESPACE, SPLIT_WANT_NONEMPTY));
}

TEST(StringUtilTest, StringPrintfHandlesLongOutput) {
  EXPECT_EQ("code=-1,reason=x", StringPrintf("code=%d,reason=%s", -1, "x"));
  // The result is 5002 characters long, so formatting must not cut it off at a small fixed buffer.
  std::string long_text(5000, 'z');
  EXPECT_EQ("<" + long_text + ">", StringPrintf("<%s>", long_text.c_str()));
  std::string s = "a";
  StringAppendF(&s, "%03d", 7);
  EXPECT_EQ("a007", s);
}

}  // namespace
}  // namespace base
