#include "utility/url_codec.h"

#include <string>

#include "gtest/gtest.h"
#include "utility/url_parser.h"

namespace utility {
namespace {

using namespace std::string_literals;

// Expected values from Python's urllib.parse.quote_plus(s, safe="") on the same inputs, with "~"
// (which Python keeps) written as %7E.
TEST(UrlCodecTest, EncodeUrlKeepsUnreservedMarksAndPlusesSpaces) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"hello world", "hello+world"},
      {"a~b", "a%7Eb"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "%E4%B8%AD%E6%96%87"},
      {"a-b.c_d*e'f(g)!h", "a-b.c_d%2Ae%27f%28g%29%21h"},
      {"k=v&x=y/z?;@+#%", "k%3Dv%26x%3Dy%2Fz%3F%3B%40%2B%23%25"},
      {"\x80\xFF\x00"s, "%80%FF%00"},
      {"", ""},
      {"\x09\x0D\x0A<>", "%09%0D%0A%3C%3E"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, encodeUrl(c.in)) << c.in;
}

// Expected values from Python's urllib.parse.unquote_to_bytes after "+" became a space; like it,
// a broken escape is kept as text.
TEST(UrlCodecTest, DecodeUrlNeverFails) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a+b%20c", "a b c"}, {"%E4%B8%AD%e6%96%87", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"100%", "100%"},     {"%4", "%4"},
      {"ab%4", "ab%4"},     {"%zz1", "%zz1"},
      {"%2B+%2b", "+ +"},   {"a%2", "a%2"},
      {"%%41", "%A"},       {"%4g%41", "%4gA"},
      {"%00x", "\x00x"s},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, decodeUrl(c.in)) << c.in;
}

TEST(UrlCodecTest, EncodeUrlRoundTripsAndStaysWithinThreeBytesPerByte) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  std::string encoded = encodeUrl(all);
  EXPECT_LE(encoded.size(), all.size() * 3);
  EXPECT_EQ(all, decodeUrl(encoded));
}

// The two coder pairs differ; each must keep its own rules.
TEST(UrlCodecTest, FormCoderDiffersFromParserCoder) {
  EXPECT_EQ("a-b.c_d", encodeUrl("a-b.c_d"));
  EXPECT_EQ("a%2Db%2Ec%5Fd", UrlParser::urlEncode("a-b.c_d", true));
  EXPECT_EQ("ab%4", decodeUrl("ab%4"));
  EXPECT_EQ("", UrlParser::urlDecode("ab%4", true));
}

}  // namespace
}  // namespace utility
