#include "utility/url_parser.h"

#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gtest/gtest.h"

namespace utility {
namespace {

using namespace std::string_literals;

struct Parts {
  std::string scheme, host, port, path, query, fragment;
};

Parts Parse(const std::string& url) {
  UrlParser* parser = UrlParser::parseUrl(url);
  Parts parts{parser->scheme, parser->hostName, parser->port, parser->path, parser->query, parser->fragment};
  EXPECT_EQ(url, parser->mRawUrl);
  UrlParser::destroy(&parser);
  EXPECT_EQ(nullptr, parser);
  return parts;
}

TEST(UrlParserTest, SplitsUrlIntoParts) {
  struct Case {
    const char* url;
    Parts parts;
  } cases[] = {
      {"https://host.example:8443/a/b.html?x=1&y=2#frag",
       {"https", "host.example", "8443", "/a/b.html", "x=1&y=2", "frag"}},
      {"vonmir://vonmirclient/open?id=5", {"vonmir", "vonmirclient", "", "/open", "id=5", ""}},
      {"http://host", {"http", "host", "", "", "", ""}},
      {"http://host:80", {"http", "host", "80", "", "", ""}},
      {"http://host:80?q", {"http", "host", "80", "", "q", ""}},
      {"http://host?q=1#f#g", {"http", "host", "", "", "q=1", "f#g"}},
      {"  http://host/p", {"http", "host", "", "/p", "", ""}},
      // Without "://" only the scheme is taken.
      {"mailto:someone@example.com", {"mailto", "", "", "", "", ""}},
      {"no-colon-here", {"", "", "", "", "", ""}},
      {":/x", {"", "", "", "", "", ""}},
      {"://host/p", {"", "host", "", "/p", "", ""}},
      // "#" and "@" belong to the host when no ":", "/" or "?" comes first.
      {"http://host#frag", {"http", "host#frag", "", "", "", ""}},
      {"http://user@host/p", {"http", "user@host", "", "/p", "", ""}},
      // A "#" with no "?" before it stays in the path.
      {"http://host/p#frag", {"http", "host", "", "/p#frag", "", ""}},
      // A leading "/" means no scheme.
      {"/host/path?q", {"", "host", "", "/path", "q", ""}},
      {"", {"", "", "", "", "", ""}},
      {"   ", {"", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    Parts got = Parse(c.url);
    EXPECT_EQ(c.parts.scheme, got.scheme) << c.url;
    EXPECT_EQ(c.parts.host, got.host) << c.url;
    EXPECT_EQ(c.parts.port, got.port) << c.url;
    EXPECT_EQ(c.parts.path, got.path) << c.url;
    EXPECT_EQ(c.parts.query, got.query) << c.url;
    EXPECT_EQ(c.parts.fragment, got.fragment) << c.url;
  }
}

TEST(UrlParserTest, KeyValueMapKeepsOnlyCompletePairsWhenStrict) {
  const std::string query = "a=1&&b=&c&d=4&a=5";
  std::unordered_map<std::string, std::string> strict;
  EXPECT_EQ(3u, UrlParser::parseKeyValueMap(&strict, query, true));
  EXPECT_EQ((std::unordered_map<std::string, std::string>{{"a", "5"}, {"d", "4"}}), strict);

  std::unordered_map<std::string, std::string> loose;
  EXPECT_EQ(5u, UrlParser::parseKeyValueMap(&loose, query, false));
  EXPECT_EQ((std::unordered_map<std::string, std::string>{{"a", "5"}, {"b", ""}, {"", "c"}, {"d", "4"}}), loose);
}

TEST(UrlParserTest, KeyValueListKeepsOrderRepeatsAndRawText) {
  std::vector<query_kv_t> pairs;
  EXPECT_EQ(4u, UrlParser::parseKeyValueList(&pairs, "  x=1&y=a%20b&x=2&k=v=w", true));
  ASSERT_EQ(4u, pairs.size());
  const std::pair<std::string, std::string> expected[] = {{"x", "1"}, {"y", "a%20b"}, {"x", "2"}, {"v", "w"}};
  for (size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(expected[i].first, pairs[i].k) << i;
    EXPECT_EQ(expected[i].second, pairs[i].v) << i;
  }
}

int CountCalls(void* obj, std::string, std::string) {
  ++*static_cast<int*>(obj);
  return 0;
}

TEST(UrlParserTest, BlankQueryReportsLargestSizeAndCallsNothing) {
  int calls = 0;
  EXPECT_EQ(std::numeric_limits<size_t>::max(), UrlParser::parseKeyValue("   ", &CountCalls, &calls, false));
  EXPECT_EQ(std::numeric_limits<size_t>::max(), UrlParser::parseKeyValue("", &CountCalls, &calls, false));
  EXPECT_EQ(0, calls);
  EXPECT_EQ(0u, UrlParser::parseKeyValue("&&", &CountCalls, &calls, false));
}

TEST(UrlParserTest, PathSegments) {
  struct Case {
    const char* path;
    std::vector<std::string> segments;
  } cases[] = {
      {"/a/b/c", {"a", "b", "c"}}, {"/a//b", {"a", "", "b"}}, {"/a/b/", {"a", "b"}}, {"/", {}}, {"a/b", {}}, {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> folders{"kept"};
    EXPECT_EQ(static_cast<int>(c.segments.size() + 1), UrlParser::parsePath(&folders, c.path)) << c.path;
    folders.erase(folders.begin());
    EXPECT_EQ(c.segments, folders) << c.path;
  }
}

TEST(UrlParserTest, RebuildsUrlWithNewQuery) {
  UrlParser* parser = UrlParser::parseUrl("https://h:8080/p/q?old=1#top");
  EXPECT_EQ("https://h:8080/p/q?k=a b#top", UrlParser::kvMap2Url(parser, {{"k", "a b"}}));
  EXPECT_EQ("https://h:8080/p/q#top", UrlParser::kvMap2Url(parser, {}));
  UrlParser::destroy(&parser);

  parser = UrlParser::parseUrl("http://h/x");
  EXPECT_EQ("http://h/x?a=1", UrlParser::kvMap2Url(parser, {{"a", "1"}}));
  UrlParser::destroy(&parser);
}

// Expected values from Python's urllib (quote_plus / quote with nothing kept beyond letters and
// digits) on the same inputs.
TEST(UrlParserTest, UrlEncodeKeepsOnlyLettersAndDigits) {
  struct Case {
    std::string in;
    std::string plus;
    std::string no_plus;
  } cases[] = {
      {"hello world", "hello+world", "hello world"},
      {"a~b", "a%7Eb", "a%7Eb"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "%E4%B8%AD%E6%96%87", "%E4%B8%AD%E6%96%87"},
      {"a-b.c_d*e'f(g)!h", "a%2Db%2Ec%5Fd%2Ae%27f%28g%29%21h", "a%2Db%2Ec%5Fd%2Ae%27f%28g%29%21h"},
      {"k=v&x=y/z?;@+#%", "k%3Dv%26x%3Dy%2Fz%3F%3B%40%2B%23%25", "k%3Dv%26x%3Dy%2Fz%3F%3B%40%2B%23%25"},
      {"\x80\xFF\x00"s, "%80%FF%00", "%80%FF%00"},
      {"", "", ""},
      {"\x09\x0D\x0A<>", "%09%0D%0A%3C%3E", "%09%0D%0A%3C%3E"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.plus, UrlParser::urlEncode(c.in, true)) << c.in;
    EXPECT_EQ(c.no_plus, UrlParser::urlEncode(c.in, false)) << c.in;
  }
}

TEST(UrlParserTest, UrlDecodeRejectsBrokenEscapesWhole) {
  struct Case {
    std::string in;
    std::string plus;
    std::string no_plus;
  } cases[] = {
      // From Python's urllib unquote_to_bytes.
      {"a+b%20c", "a b c", "a+b c"},
      {"%E4%B8%AD%e6%96%87", "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"%2B+%2b", "+ +", "+++"},
      {"%7e%7E", "~~", "~~"},
      {"plain", "plain", "plain"},
      {"%00x", "\x00x"s, "\x00x"s},
      // Broken escapes empty the whole result.
      {"ab%4", "", ""},
      {"ab%", "", ""},
      {"%zz1", "", ""},
      {"%4g", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.plus, UrlParser::urlDecode(c.in, true)) << c.in;
    EXPECT_EQ(c.no_plus, UrlParser::urlDecode(c.in, false)) << c.in;
  }
}

TEST(UrlParserTest, UrlEncodeRoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  EXPECT_EQ(all, UrlParser::urlDecode(UrlParser::urlEncode(all, true), true));
  EXPECT_EQ(all, UrlParser::urlDecode(UrlParser::urlEncode(all, false), false));
}

}  // namespace
}  // namespace utility
