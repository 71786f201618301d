#include "utility/url_for_log.h"

#include <string>

#include "gtest/gtest.h"

namespace utility {
namespace {

TEST(UrlForLogTest, OnlyTheOriginAndPathOfAnAddressAreShown) {
  struct Case {
    std::string url;
    std::string shown;
  } cases[] = {
      {"https://forms.example/f?token=s3cret#code=abc", "https://forms.example/f"},
      {"HTTPS://Forms.Example:8443/a/b?x=1", "https://forms.example:8443/a/b"},
      {"https://forms.example", "https://forms.example"},
      {"https://forms.example?access_token=s3cret", "https://forms.example"},
      {"app://desktop.vonmir/page/index.html?ticket=t", "app://desktop.vonmir/page/index.html"},
      // a session in the path's parameters
      {"https://forms.example/f;jsessionid=ABC123?x=1", "https://forms.example/f"},
      {"https://forms.example/app;JSESSIONID=ABC123/page;v=2/end", "https://forms.example/app/page/end"},
      // user information, an address no web address, a local path: no more than the scheme
      {"https://user:s3cret@forms.example/f", "https:"},
      {"file:///home/user/secret.log", "file:"},
      {"about:blank?x", "about:"},
      {"/home/user/log/client.log", "-"},
      {"", "-"},
      // one line, and not too long
      {"https://forms.example/a\nINFO forged\r", "https://forms.example/a?INFO forged?"},
      {"https://forms.example/" + std::string(1000, 'p'), "https://forms.example/" + std::string(234, 'p') + "..."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UrlForLog(c.url), c.shown) << c.url;
}

}  // namespace
}  // namespace utility
