/*
 * Pins down conversion between UTF-8 and wide strings. Valid text must round-trip and agree with
 * SysUTF8ToWide(), while malformed input must give U+FFFD for the bad parts and a false return
 * from the overloads that have one.
 */
#include "base/strings/sys_string_conversions.h"
#include "base/strings/utf_string_conversions.h"

#include <string>

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(UTFStringConversionsTest, ValidTextRoundTrips) {
  const std::string texts[] = {"",
                               "plain",
                               "\xE4\xBD\xA0\xE5\xA5\xBD",
                               "\xF0\x9F\x98\x80 emoji",
                               std::string("nul\0inside", 10),
                               "\xEF\xBF\xBF"};
  for (const std::string& text : texts) {
    std::wstring wide;
    // The explicit length lets the ten-byte text with a NUL inside go through whole.
    EXPECT_TRUE(UTF8ToWide(text.data(), text.size(), &wide));
    EXPECT_EQ(text, WideToUTF8(wide));
    EXPECT_EQ(wide, SysUTF8ToWide(text));
  }
  EXPECT_EQ(L"\x4F60\x597D", UTF8ToWide("\xE4\xBD\xA0\xE5\xA5\xBD"));
  // A single element holds U+1F600, so this expects a wchar_t wider than 16 bits rather than a
  // surrogate pair.
  EXPECT_EQ(std::wstring(1, wchar_t(0x1F600)), UTF8ToWide("\xF0\x9F\x98\x80"));
}

TEST(UTFStringConversionsTest, InvalidUTF8BecomesReplacementCharacters) {
  struct Case {
    std::string input;
    std::wstring expected;
  } cases[] = {
      {"a\xFF"
       "b",
       L"a\xFFFD"
       L"b"},
      {"\x80", L"\xFFFD"},
      {"\xC0\x80", L"\xFFFD\xFFFD"},  // overlong NUL
      {"\xE4\xBD", L"\xFFFD"},        // truncated: one replacement for the broken piece
      {"\xE4\xBD"
       "x",
       L"\xFFFD"
       L"x"},
      {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98", L"\xFFFD"},
  };
  for (const Case& c : cases) {
    std::wstring wide;
    // False reports the damage, yet the output still receives the repaired text.
    EXPECT_FALSE(UTF8ToWide(c.input.data(), c.input.size(), &wide));
    EXPECT_EQ(c.expected, wide);
    EXPECT_EQ(c.expected, UTF8ToWide(c.input));
  }
}

TEST(UTFStringConversionsTest, InvalidWideCharactersBecomeReplacementCharacters) {
  std::wstring wide = L"a";
  // A lone surrogate and the first value past U+10FFFF must each come out as EF BF BD.
  wide.push_back(static_cast<wchar_t>(0xD800));
  wide.push_back(static_cast<wchar_t>(0x110000));
  std::string utf8;
  EXPECT_FALSE(WideToUTF8(wide.data(), wide.size(), &utf8));
  EXPECT_EQ("a\xEF\xBF\xBD\xEF\xBF\xBD", utf8);
}

}  // namespace
}  // namespace base
