#include "utility/url_host.h"

#include <string>

#include "gtest/gtest.h"

namespace utility {
namespace {

// Each URL read for a trust decision: the host a browser would go to, or none where the two could differ.
TEST(UrlHostTest, LookAlikeUrlsNameNoTrustedHost) {
  struct Case {
    const char* url;
    const char* host;  // empty: refused
    bool under_gov;    // named by the entry "gov.example" reaching below
  } cases[] = {
      {"https://gov.example/", "gov.example", true},
      {"https://a.b.gov.example/x?y=1", "a.b.gov.example", true},
      // user information
      {"https://gov.example:1@evil.example/", "", false},
      {"https://gov.example@evil.example/", "", false},
      {"https://user:pw@gov.example/", "", false},
      // a backslash ends the authority as browsers read it
      {"https://evil.example\\.gov.example/", "evil.example", false},
      {"https://evil.example\\@gov.example/", "evil.example", false},
      // fragment and query
      {"https://evil.example#.gov.example", "evil.example", false},
      {"https://evil.example?.gov.example", "evil.example", false},
      // trailing dot: the same host
      {"https://gov.example./a", "gov.example", true},
      {"https://evil.example.gov.example./", "evil.example.gov.example", true},
      {"https://gov.example../", "", false},
      {"https://.gov.example/", "", false},
      // letter case
      {"HTTPS://A.GOV.EXAMPLE/", "a.gov.example", true},
      {"https://EvilGov.Example/", "evilgov.example", false},
      // ports
      {"https://gov.example:8443/", "gov.example", true},
      {"https://gov.example:/", "gov.example", true},
      {"https://gov.example:65536/", "", false},
      {"https://gov.example:80x/", "", false},
      {"https://gov.example:-1/", "", false},
      // IDN: the ASCII form is read as it stands, a host outside ASCII is refused
      {"https://xn--80ak6aa92e.gov.example/", "xn--80ak6aa92e.gov.example", true},
      {"https://g\xD0\xBEv.example/", "", false},
      {"https://evil.example\xEF\xBC\x8Egov.example/", "", false},
      {"https://evil.example\xE3\x80\x82gov.example/", "", false},
      // escapes, spaces and controls
      {"https://evil.example%2egov.example/", "", false},
      {"https://gov.exa\tmple/", "", false},
      {"https://gov example/", "", false},
      {" https://gov.example/", "", false},
      // no authority
      {"https:gov.example", "", false},
      {"https:/gov.example", "", false},
      {"https:///gov.example", "", false},
      {"about:blank", "", false},
      {"", "", false},
      {"://gov.example/", "", false},
      // addresses
      {"https://[::1]:8443/", "[::1]", false},
      {"https://[::1/", "", false},
      {"https://127.0.0.1/", "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.host, UrlHostForTrust(c.url)) << c.url;
    EXPECT_EQ(c.under_gov, HostMatchesEntry(UrlHostForTrust(c.url), "gov.example", HostEntryReach::kHostAndBelow))
        << c.url;
  }
}

TEST(UrlHostTest, SchemeAndPortAreReadBeside) {
  UrlOrigin origin;
  ASSERT_TRUE(ParseUrlOrigin("APP://Desktop.Example:80/x", &origin));
  EXPECT_EQ("app", origin.scheme);
  EXPECT_EQ("desktop.example", origin.host);
  EXPECT_EQ(80, origin.port);
  ASSERT_TRUE(ParseUrlOrigin("https://gov.example", &origin));
  EXPECT_EQ(-1, origin.port);
  EXPECT_FALSE(ParseUrlOrigin("1https://gov.example/", &origin));
  EXPECT_FALSE(ParseUrlOrigin("ht tp://gov.example/", &origin));
}

TEST(UrlHostTest, OneRuleMatchesEveryList) {
  using R = HostEntryReach;
  struct Case {
    const char* host;
    const char* entry;
    R reach;
    bool match;
  } cases[] = {
      {"gov.example", "gov.example", R::kHostOnly, true},
      {"a.gov.example", "gov.example", R::kHostOnly, false},
      {"a.gov.example", "gov.example", R::kHostAndBelow, true},
      {"evilgov.example", "gov.example", R::kHostAndBelow, false},
      {"gov.example.evil.example", "gov.example", R::kHostAndBelow, false},
      {"gov.example", "Gov.Example.", R::kHostOnly, true},
      {"GOV.EXAMPLE.", "gov.example", R::kHostOnly, true},
      // a leading dot names the hosts below only, whatever the list's reach
      {"dot.example", ".dot.example", R::kHostAndBelow, false},
      {"x.dot.example", ".dot.example", R::kHostOnly, true},
      {"xdot.example", ".dot.example", R::kHostAndBelow, false},
      // addresses only whole
      {"10.0.0.5", "0.0.5", R::kHostAndBelow, false},
      {"10.0.0.5", "10.0.0.5", R::kHostAndBelow, true},
      {"1.0x7f", "0x7f", R::kHostAndBelow, false},
      {"[::1]", "[::1]", R::kHostOnly, true},
      // entries that name nothing
      {"gov.example", "", R::kHostAndBelow, false},
      {"gov.example", ".", R::kHostAndBelow, false},
      {"example", ".", R::kHostAndBelow, false},
      {"gov.example", "gov.example:443", R::kHostOnly, false},
      {"g\xD0\xBEv.example", "g\xD0\xBEv.example", R::kHostOnly, false},
      {"", "gov.example", R::kHostAndBelow, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.match, HostMatchesEntry(c.host, c.entry, c.reach)) << c.host << " / " << c.entry;
}

}  // namespace
}  // namespace utility
