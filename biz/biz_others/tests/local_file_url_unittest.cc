// Addresses of local files for pages, and the files the host may serve for them.
#include <gtest/gtest.h>

#include <string>

#include "biz/biz_others/local_file_url.h"
#include "biz/biz_others/web_constants.h"

namespace biz {
namespace {

// Expected texts from `printf '%s' PATH | base64 -w0`.
TEST(LocalFileUrlTest, AddressIsThePrefixAndTheStandardBase64OfThePath) {
  struct Case {
    std::string path;
    std::string base64;
  } cases[] = {
      {"/home/user/Pictures/cat photo.jpg", "L2hvbWUvdXNlci9QaWN0dXJlcy9jYXQgcGhvdG8uanBn"},
      {"/home/user/\xE5\x9B\xBE\xE7\x89\x87/a.png", "L2hvbWUvdXNlci/lm77niYcvYS5wbmc="},
  };
  for (const Case& c : cases) {
    const std::string url = LocalFileUrl(c.path);
    EXPECT_EQ(URL_HTTP_LOC + c.base64, url);
    std::string served;
    ASSERT_TRUE(LocalFileOfUrl(url, &served)) << url;
    EXPECT_EQ(c.path, served);
  }
}

TEST(LocalFileUrlTest, OnlyFilesHandedOutAreServed) {
  LocalFileUrl("/home/user/shown.png");
  const std::string kUntouched = "untouched";
  struct Case {
    const char* label;
    std::string url;
  } cases[] = {
      // "/etc/passwd", well formed but never shown.
      {"made-up address", URL_HTTP_LOC + "L2V0Yy9wYXNzd2Q="},
      {"shown file on another host", URL_HTTP_PIC + LocalFileUrl("/home/user/shown.png").substr(URL_HTTP_LOC.size())},
      {"not strict Base64", URL_HTTP_LOC + "L2hvbWUvdXNlci9zaG93bi5wbmc"},
      {"bare prefix", URL_HTTP_LOC},
      {"shorter than the prefix", "http://loc"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    std::string served = kUntouched;
    EXPECT_FALSE(LocalFileOfUrl(c.url, &served)) << c.label;
    EXPECT_EQ(kUntouched, served) << c.label;
  }
  // The padded form of the same shown path is served.
  std::string served;
  EXPECT_TRUE(LocalFileOfUrl(URL_HTTP_LOC + "L2hvbWUvdXNlci9zaG93bi5wbmc=", &served));
  EXPECT_EQ("/home/user/shown.png", served);
}

TEST(LocalFileUrlTest, AFileShownByAddressOrByNameIsKnownUntilSignOut) {
  LocalFileUrl("/home/user/by-address.pdf");
  ShowLocalFile("/home/user/by-name.pdf");
  ShowLocalFile("");
  struct Case {
    std::string path;
    bool shown;
  } cases[] = {
      {"/home/user/by-address.pdf", true},
      {"/home/user/by-name.pdf", true},
      {"/home/user/never.pdf", false},
      {"/home/user/by-name.pdf/", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.shown, IsShownLocalFile(c.path)) << c.path;
  // A path shown by name is also served by its address.
  std::string served;
  EXPECT_TRUE(LocalFileOfUrl(URL_HTTP_LOC + "L2hvbWUvdXNlci9ieS1uYW1lLnBkZg==", &served));
  EXPECT_EQ("/home/user/by-name.pdf", served);
  ForgetLocalFileUrls();
  EXPECT_FALSE(IsShownLocalFile("/home/user/by-name.pdf"));
  EXPECT_FALSE(IsShownLocalFile("/home/user/by-address.pdf"));
}

TEST(LocalFileUrlTest, EmptyPathGivesTheBarePrefix) {
  EXPECT_EQ(URL_HTTP_LOC, LocalFileUrl(""));
}

}  // namespace
}  // namespace biz
