#include "cefclient/cef_custom/client_scheme_handler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QThreadPool>

#include <openssl/crypto.h>

#include "biz/application/app_context.h"
#include "biz/biz_others/local_file_url.h"
#include "cefclient/cef_custom/cef_custom_defined.h"
#include "cefclient/cef_custom/page_file_handler.h"
#include "include/wrapper/cef_closure_task.h"
#include "cefclient/cef_custom/tests/test_support.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "platform/cef/tests/test_gate.h"
#include "utility/checked_file.h"
#include "utility/page_picture.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_reader.h"
#include "include/cef_request.h"
#include "testing/claimed_pictures.h"
#include "testing/crafted_pictures.h"
#include "testing/patient_decoders.h"
#include "vonmir_jsapi_handlers/browser/tests/page_picture_test_support.h"

namespace {

using cef_custom_test::Serve;
using cef_custom_test::Shell;
using cef_custom_test::WriteFile;

biz::AppContext& Context() {
  return utility::Singleton<biz::AppContext>::Instance();
}

// A client tree: the library's folder with its settings and a packed and an unpacked page, the user data
// folder with a signed-in user, and the temp folder.
class SchemeHandlerTest : public testing::Test {
 protected:
  // OpenSSL starts on the main thread, as in the client, not on the decode lane that first hashes a picture: the
  // error state its start leaves on that thread would outlive OpenSSL's own clean-up at exit.
  static void SetUpTestSuite() { OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr); }

  void SetUp() override {
    dir_ = cef_custom_test::MakeScratchDir();
    module_ = dir_ + "/lib";
    WriteFile(module_ + "/resources/general.ini", "[gateway]\nkey=secret\n");
    WriteFile(dir_ + "/pack/web_content/Pages/index.html", "<html>packed index</html>");
    WriteFile(dir_ + "/pack/web_content/app.js", "packed script");
    Shell("cd '" + dir_ + "/pack' && zip -q -r '" + module_ + "/web_content.pak' web_content");
    WriteFile(dir_ + "/userdata/shared.png", "user data png");
    WriteFile(dir_ + "/userdata/u1/pic.png", "user picture");
    WriteFile(dir_ + "/userdata/u1/db/user.db", "database");
    WriteFile(dir_ + "/userdata/u1/audio/a b.amr", "audio");
    WriteFile(dir_ + "/userdata/u1/gif_emotion/smile.gif", "gif");
    WriteFile(dir_ + "/userdata/u1/avater/me.jpg", "avatar");
    WriteFile(dir_ + "/temp/shot.png", "temp png");
    WriteFile(dir_ + "/outside/secret.txt", "outside");
    Shell("ln -s '" + dir_ + "/outside/secret.txt' '" + dir_ + "/userdata/u1/link.txt'");
    Context().set_app_module_path(base::FilePath(module_));
    Context().set_app_data_path(base::FilePath(dir_ + "/userdata"));
    Context().set_tmp_files_dir(base::FilePath(dir_ + "/temp"));
    SignIn(true);
    cef_custom::ClientSchemeHandlerFactory::InitZipArchive();
  }
  void TearDown() override { Shell("rm -rf '" + dir_ + "'"); }

  void SignIn(bool signed_in) {
    const std::string user = signed_in ? dir_ + "/userdata/u1" : std::string();
    Context().set_app_current_user_data_path(base::FilePath(user));
    Context().set_app_current_user_audio_path(base::FilePath(signed_in ? user + "/audio" : ""));
    Context().set_app_current_user_gif_emotion_path(base::FilePath(signed_in ? user + "/gif_emotion" : ""));
    Context().set_app_current_user_avatar_path(base::FilePath(signed_in ? user + "/avater" : ""));
  }

  // The factory of the URL's base, as the registration makes it; null when it gives no handler.
  CefRefPtr<CefResourceHandler> Request(const std::string& base_url, const std::string& url) {
    const std::string scheme = base_url.substr(0, base_url.find(':'));
    CefRefPtr<cef_custom::ClientSchemeHandlerFactory> factory = new cef_custom::ClientSchemeHandlerFactory(base_url);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url);
    return factory->Create(nullptr, nullptr, scheme, request);
  }

  // A registered location-host address whose Base64 holds a "+", made with the base64 command.
  std::string LocationUrlWithPlus(std::string* path) {
    for (int pad = 0; pad < 3; ++pad) {
      *path = dir_ + "/outside/" + std::string(static_cast<size_t>(pad), 'a') + ">>>.png";
      const std::string encoded = Shell("printf %s '" + *path + "' | base64 -w0");
      if (encoded.find('+') != std::string::npos) {
        WriteFile(*path, "location png");
        EXPECT_EQ(biz::LocalFileUrl(*path), URL_HTTP_LOC + encoded);
        return URL_HTTP_LOC + encoded;
      }
    }
    ADD_FAILURE() << "no Base64 with a plus";
    return std::string();
  }

  std::string dir_;
  std::string module_;
};

TEST(WebConstantsTest, PrefixesAreBuiltFromTheNames) {
  EXPECT_EQ(WEB_CONTENT_FILE_PATH_SEP.size(), 12u);
  EXPECT_EQ(WEB_CONTENT_FILE_PATH_SEP.back(), '\\');
  EXPECT_EQ(WEB_CONTENT_FILE_PATH_SEP2, "web_content/");
  EXPECT_EQ(URL_APP_DESKTOP_WEB_CONTENT, URL_APP_DESKTOP + "web_content/");
  EXPECT_NE(URL_HTTP_DESKTOP, URL_APP_DESKTOP);
  for (const std::string* base :
       {&URL_APP_DESKTOP, &URL_VONMIR_VONMIRCLIENT, &URL_HTTP_DESKTOP, &URL_HTTP_TMP, &URL_HTTP_PIC, &URL_HTTP_AUDIO,
        &URL_HTTP_LOC, &URL_HTTP_GIFEMOTION, &URL_HTTP_AVATAR}) {
    const size_t sep = base->find("://");
    ASSERT_NE(sep, std::string::npos) << *base;
    EXPECT_EQ(base->find('/', sep + 3), base->size() - 1) << *base;
  }
}

class FakeRegistrar : public CefSchemeRegistrar {
 public:
  bool AddCustomScheme(const CefString& name, int options) override {
    added.emplace_back(name.ToString(), options);
    return true;
  }
  std::vector<std::pair<std::string, int>> added;
};

TEST(CustomSchemeTest, OnlyTheAppSchemeIsStandardAndCorsEnabled) {
  FakeRegistrar registrar;
  std::vector<CefString> cookieable;
  cef_custom::RegisterCustomSchemes(&registrar, cookieable);
  ASSERT_EQ(registrar.added.size(), 1u);
  EXPECT_EQ(registrar.added[0], std::make_pair(std::string("app"), 17));
  EXPECT_TRUE(cookieable.empty());
}

TEST(MimeTypeTest, TypeOfTheWholeUrlWithoutQueryOrFragment) {
  const struct {
    std::string url;
    std::string mime;
  } kCases[] = {
      {URL_HTTP_PIC + "a.png?x=1.js", "image/png"},         {URL_HTTP_PIC + "a.png#frag.css", "image/png"},
      {URL_APP_DESKTOP + "web_content/index", "text/html"},  // the last dot is in the host
      {URL_HTTP_PIC + "a.unknownext", "text/html"},         {"nodot", "text/html"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(cef_custom::GetMimeType(c.url), c.mime) << c.url;
  EXPECT_EQ(cef_custom::GetUrlWithoutQueryOrFragment("a#b?c"), "a");
  EXPECT_EQ(cef_custom::GetUrlWithoutQueryOrFragment("a?b#c"), "a");
}

TEST_F(SchemeHandlerTest, EachHostServesItsFolder) {
  std::string plus_path;
  const std::string plus_url = LocationUrlWithPlus(&plus_path);
  const struct {
    std::string base;
    std::string url;
    std::string body;  // empty: no handler
    std::string mime;
  } kCases[] = {
      {URL_HTTP_DESKTOP, URL_HTTP_DESKTOP + "shared.png?v=1#top", "user data png", "image/png"},
      {URL_HTTP_TMP, URL_HTTP_TMP + "shot.png", "temp png", "image/png"},
      {URL_HTTP_PIC, URL_HTTP_PIC + "pic.png", "user picture", "image/png"},
      {URL_HTTP_AUDIO, URL_HTTP_AUDIO + "a+b.amr", "audio", "audio/amr"},  // "+" decodes to a space
      {URL_HTTP_AUDIO, URL_HTTP_AUDIO + "a%20b.amr", "audio", "audio/amr"},
      {URL_HTTP_GIFEMOTION, URL_HTTP_GIFEMOTION + "smile.gif", "gif", "image/gif"},
      {URL_HTTP_AVATAR, URL_HTTP_AVATAR + "me.jpg", "avatar", "image/jpeg"},
      {URL_HTTP_LOC, plus_url, "location png", "text/html"},  // Base64 has no dot: the host's counts
      {URL_HTTP_PIC, URL_HTTP_PIC + "audio/../pic.png", "", ""},
      {URL_HTTP_PIC, URL_HTTP_PIC + "audio/%2e%2e%2fpic.png", "", ""},
      {URL_HTTP_PIC, URL_HTTP_PIC + "audio/..\\pic.png", "", ""},
      {URL_HTTP_PIC, URL_HTTP_PIC + "pic.png?back=../../x", "user picture", "image/png"},
      {URL_HTTP_PIC, URL_HTTP_PIC + "missing.png", "", ""},
      {URL_VONMIR_VONMIRCLIENT, URL_VONMIR_VONMIRCLIENT + "open?x=1", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    CefRefPtr<CefResourceHandler> handler = Request(c.base, c.url);
    if (c.body.empty()) {
      EXPECT_FALSE(handler);
      continue;
    }
    ASSERT_TRUE(handler);
    const cef_custom_test::Served served = Serve(handler);
    EXPECT_EQ(served.body, c.body);
    EXPECT_EQ(served.mime, c.mime);
  }
}

TEST_F(SchemeHandlerTest, LocationHostServesTheUsersAndTheTemporaryFilesUnregistered) {
  const struct {
    std::string path;
    std::string body;  // empty: nothing served
  } kCases[] = {
      {dir_ + "/userdata/u1/pic.png", "user picture"},
      {dir_ + "/temp/shot.png", "temp png"},
      {dir_ + "/userdata/u1/db/user.db", ""},
      {dir_ + "/userdata/u1/link.txt", ""},  // leads outside
      {dir_ + "/userdata/u1/../../outside/secret.txt", ""},
      {dir_ + "/userdata/shared.png", ""},  // another user's folder
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    const std::string url = URL_HTTP_LOC + Shell("printf %s '" + c.path + "' | base64 -w0");
    CefRefPtr<CefResourceHandler> handler = Request(URL_HTTP_LOC, url);
    if (c.body.empty()) {
      EXPECT_FALSE(handler);
      continue;
    }
    ASSERT_TRUE(handler);
    EXPECT_EQ(c.body, Serve(handler).body);
  }
  SignIn(false);
  EXPECT_FALSE(
      Request(URL_HTTP_LOC, URL_HTTP_LOC + Shell("printf %s '" + dir_ + "/userdata/u1/pic.png' | base64 -w0")));
}

TEST_F(SchemeHandlerTest, ServesNothingOutsideWhatEachHostMayShow) {
  WriteFile(dir_ + "/outside/unshown.txt", "never");
  std::string encoded_unshown = Shell("printf %s '" + dir_ + "/outside/unshown.txt' | base64 -w0");
  const std::string db_url = biz::LocalFileUrl(dir_ + "/userdata/u1/db/user.db");
  const struct {
    std::string name;
    std::string base;
    std::string url;
  } kCases[] = {
      {"unregistered file on the location host", URL_HTTP_LOC, URL_HTTP_LOC + encoded_unshown},
      {"registered database on the location host", URL_HTTP_LOC, db_url},
      {"location host without Base64", URL_HTTP_LOC, URL_HTTP_LOC + "%%%"},
      {"gateway settings on the app scheme", URL_APP_DESKTOP, URL_APP_DESKTOP + "resources/general.ini"},
      {"user database on the picture host", URL_HTTP_PIC, URL_HTTP_PIC + "db/user.db"},
      {"user database on the user data host", URL_HTTP_DESKTOP, URL_HTTP_DESKTOP + "u1/db/user.db"},
      {"symlink leaving its folder", URL_HTTP_PIC, URL_HTTP_PIC + "link.txt"},
      {"a folder", URL_HTTP_PIC, URL_HTTP_PIC + "audio"},
      {"NUL byte", URL_HTTP_PIC, URL_HTTP_PIC + "pic.png%00.txt"},
  };
  for (const auto& c : kCases)
    EXPECT_FALSE(Request(c.base, c.url)) << c.name;

  // Before sign-in the per-user hosts have no folder: nothing, not even an absolute path.
  SignIn(false);
  WriteFile(dir_ + "/outside/abs.png", "absolute");
  for (const std::string& base : {URL_HTTP_PIC, URL_HTTP_AUDIO, URL_HTTP_GIFEMOTION, URL_HTTP_AVATAR}) {
    EXPECT_FALSE(Request(base, base + dir_.substr(1) + "/outside/abs.png")) << base;
    EXPECT_FALSE(Request(base, base + "pic.png")) << base;
  }
}

// The disk-or-archive choice is made once per process: each case runs in a fresh one.
class WebContentTest : public SchemeHandlerTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SchemeHandlerTest::SetUp();
  }
  // Ends the case's fresh process, which made a scratch folder of its own and never reaches the tear-down.
  [[noreturn]] void ExitWith(bool ok) {
    Shell("rm -rf '" + dir_ + "'");
    std::exit(ok ? 0 : 1);
  }
  bool Serves(const std::string& url, const std::string& body) {
    CefRefPtr<CefResourceHandler> handler = Request(URL_APP_DESKTOP, url);
    if (!handler)
      return body.empty();
    const cef_custom_test::Served served = Serve(handler);
    return served.body == body && served.mime == cef_custom::GetMimeType(url);
  }
};

TEST_F(WebContentTest, ServedFromTheArchiveWhenTheFirstPageIsNotOnDisk) {
  EXPECT_EXIT(
      {
        bool ok = Serves(URL_APP_DESKTOP_WEB_CONTENT + "Pages/index.html?a=1#b", "<html>packed index</html>");
        ok = ok && Serves(URL_APP_DESKTOP + "web_content\\pages\\INDEX.html", "<html>packed index</html>");
        ok = ok && Serves(URL_APP_DESKTOP_WEB_CONTENT + "missing.html", "");
        // A folder that appears later changes nothing.
        WriteFile(module_ + "/web_content/app.js", "unpacked script");
        ok = ok && Serves(URL_APP_DESKTOP_WEB_CONTENT + "app.js", "packed script");
        ExitWith(ok);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(WebContentTest, ServedFromDiskWhenTheFirstPageIsThere) {
  EXPECT_EXIT(
      {
        WriteFile(module_ + "/web_content/Pages/index.html", "<html>unpacked index</html>");
        bool ok = Serves(URL_APP_DESKTOP_WEB_CONTENT + "Pages/index.html", "<html>unpacked index</html>");
        // Only in the archive: nothing, the disk answers for the whole run.
        ok = ok && Serves(URL_APP_DESKTOP_WEB_CONTENT + "app.js", "");
        ExitWith(ok);
      },
      testing::ExitedWithCode(0), "");
}

// Pictures from peers on every host a page reads files through: each passes the gate every picture a page gets
// passes, whatever its name says, and any other file goes as it is.
class PageGateTest : public SchemeHandlerTest {
 protected:
  struct Host {
    const char* name;
    std::string base;
    std::string folder;  // where the host finds a file by its name
  };
  std::vector<Host> Hosts() const {
    const std::string user = dir_ + "/userdata/u1";
    return {{"picture host", URL_HTTP_PIC, user},
            {"avatar host", URL_HTTP_AVATAR, user + "/avater"},
            {"temporary host", URL_HTTP_TMP, dir_ + "/temp"},
            {"user data host", URL_HTTP_DESKTOP, dir_ + "/userdata"},
            {"emoticon host", URL_HTTP_GIFEMOTION, user + "/gif_emotion"},
            {"location host", URL_HTTP_LOC, user}};
  }
  // `bytes` kept as `name` in the host's folder, asked for through the host: the file that host serves under the
  // address, which no other host's row wrote.
  cef_custom_test::Served Through(const Host& host, const std::string& name, const QByteArray& bytes) {
    CefRefPtr<CefResourceHandler> handler = Opened(host, name, bytes);
    return handler ? Serve(handler) : cef_custom_test::Served();
  }
  CefRefPtr<CefResourceHandler> Opened(const Host& host, const std::string& name, const QByteArray& bytes) {
    const std::string path = PathOf(host, name);
    WriteFile(path, bytes.toStdString());
    const std::string url = host.base == URL_HTTP_LOC ? biz::LocalFileUrl(path) : host.base + name;
    CefRefPtr<CefResourceHandler> handler = Request(host.base, url);
    EXPECT_TRUE(handler) << url;
    return handler;
  }
  static std::string PathOf(const Host& host, const std::string& name) { return host.folder + "/" + name; }
  std::string PreviewFolder() const { return dir_ + "/userdata/u1/" + cef_custom::kPagePreviewFolder; }
};

// A preview the page got: a still PNG within the side pages show pictures at.
QImage ExpectPreview(const cef_custom_test::Served& served) {
  EXPECT_EQ(served.mime, "image/png");
  const QImage preview = QImage::fromData(QByteArray::fromStdString(served.body), "PNG");
  EXPECT_TRUE(!preview.isNull() && preview.width() <= cef_custom::kPagePreviewSide &&
              preview.height() <= cef_custom::kPagePreviewSide)
      << preview.width() << " x " << preview.height();
  return preview;
}

TEST_F(PageGateTest, EveryHostGivesAPictureWholeAsAPreviewOrNotAtAll) {
  using picture_testing::Written;
  enum class Gets { kWhole, kPreview, kNothing };
  const struct {
    std::string name;
    QByteArray bytes;
    Gets gets;
    std::string mime;  // of what is served whole
  } kFiles[] = {
      {"photo", Written(640, 480, "JPG"), Gets::kWhole, "image/jpeg"},
      {"thumb.png", Written(48, 48, "PNG"), Gets::kWhole, "image/png"},
      {"moving.gif", picture_testing::GifOfFrames(40, 30, 3), Gets::kWhole, "image/gif"},
      {"jpeg-claiming-20000", picture_testing::JpegClaiming(20000, 20000), Gets::kPreview, ""},
      {"png-claiming-20000.png", picture_testing::PngClaiming(20000, 20000), Gets::kNothing, ""},
      {"gif-claiming-7090.gif", picture_testing::GifClaiming(7090, 7090), Gets::kNothing, ""},
      {"bmp-claiming-20000.bmp", picture_testing::BmpClaiming(20000, 20000), Gets::kNothing, ""},
      // Named as something else: the content decides.
      {"voice.amr", picture_testing::PngClaiming(20000, 20000), Gets::kNothing, ""},
      {"bomb.svg",
       "<svg xmlns='http://www.w3.org/2000/svg' width='100000' height='100000'><rect width='100%' "
       "height='100%'/></svg>",
       Gets::kNothing, ""},
      {"icon.ico", picture_testing::IconHolding(Written(300, 300, "PNG")), Gets::kNothing, ""},
      // Not pictures: as they are, typed by their names.
      {"voice2.amr", "#!AMR\n\x3c\x91\x17\x16", Gets::kWhole, "audio/amr"},
      {"notes.txt", "P6 is the sixth floor", Gets::kWhole, "text/plain"},
  };
  for (const Host& host : Hosts()) {
    for (const auto& file : kFiles) {
      SCOPED_TRACE(std::string(host.name) + ": " + file.name);
      // A name of the host's own: no row reads what another row left.
      const std::string name = std::string(host.name).substr(0, host.name[0] == 't' ? 4 : 2) + "-" + file.name;
      EXPECT_FALSE(std::ifstream(PathOf(host, name)).good());
      const cef_custom_test::Served served = Through(host, name, file.bytes);
      if (file.gets == Gets::kWhole) {
        EXPECT_TRUE(served.body == file.bytes.toStdString()) << served.body.size() << " bytes";
        // The location host's addresses have no name to type a file by: only a picture is typed.
        EXPECT_EQ(served.mime,
                  host.base == URL_HTTP_LOC && file.mime.rfind("image/", 0) != 0 ? "text/html" : file.mime);
      } else if (file.gets == Gets::kPreview) {
        EXPECT_EQ(ExpectPreview(served).size(), QSize(cef_custom::kPagePreviewSide, cef_custom::kPagePreviewSide));
      } else {
        EXPECT_EQ(served.error, ERR_FILE_NOT_FOUND);
        EXPECT_EQ(served.body, "");
      }
    }
  }
}

// The picture host, which the pages' avatars come from, gives each received picture that costs most to decode as
// the families give it to pages.
TEST_F(PageGateTest, ThePictureHostGivesEveryCostlyPictureAsPagesAreGivenIt) {
  const Host host = Hosts().front();
  picture_testing::PatientDecoders patient;
  for (const picture_testing::ReceivedPicture& picture : picture_testing::ReceivedPictures()) {
    SCOPED_TRACE(picture.name);
    const cef_custom_test::Served served = Through(host, "received", picture.bytes);
    switch (page_picture_testing::Expected(picture.name)) {
      case page_picture_testing::PageGets::kWhole:
        EXPECT_TRUE(served.body == picture.bytes.toStdString()) << served.body.size() << " bytes";
        break;
      case page_picture_testing::PageGets::kPreview:
        ExpectPreview(served);
        break;
      case page_picture_testing::PageGets::kPreviewOrNothing:
        if (served.error != ERR_FILE_NOT_FOUND)
          ExpectPreview(served);
        break;
      case page_picture_testing::PageGets::kNothing:
        EXPECT_EQ(served.error, ERR_FILE_NOT_FOUND);
        EXPECT_EQ(served.body, "");
        break;
    }
  }
}

// A preview is made once for a picture's content, in the signed-in user's folder: the same bytes written again, under
// another name or time, are the same picture; other bytes of the same size and time are another.
TEST_F(PageGateTest, APreviewIsMadeOnceForAPicturesContent) {
  const Host host = Hosts().front();
  const cef_custom_test::Served first = Through(host, "avatar", picture_testing::JpegClaiming(20000, 20000));
  EXPECT_EQ(ExpectPreview(first).size(), QSize(cef_custom::kPagePreviewSide, cef_custom::kPagePreviewSide));
  const std::string listed = Shell("ls '" + PreviewFolder() + "'");
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 1) << listed;
  const std::string kept = Shell("stat -c %i '" + PreviewFolder() + "'/*");
  const cef_custom_test::Served copied = Through(host, "copy", picture_testing::JpegClaiming(20000, 20000));
  EXPECT_EQ(copied.body, first.body);
  EXPECT_EQ(Shell("stat -c %i '" + PreviewFolder() + "'/*"), kept);

  // Rewritten taller than wide, keeping the size and the time: another picture, its own preview.
  const std::string path = PathOf(host, "avatar");
  const std::string time = Shell("stat -c %y '" + path + "'");
  WriteFile(path, picture_testing::JpegClaiming(10000, 20000).toStdString());
  Shell("touch -d '" + time + "' '" + path + "'");
  CefRefPtr<CefResourceHandler> again = Request(host.base, host.base + "avatar");
  ASSERT_TRUE(again);
  EXPECT_EQ(ExpectPreview(Serve(again)).size(), QSize(cef_custom::kPagePreviewSide / 2, cef_custom::kPagePreviewSide));
}

// A picture past what pages get whole, under the longest name a file may have: its preview is named by its content,
// whatever its name.
TEST_F(PageGateTest, APictureOfTheLongestNameGetsItsPreview) {
  const std::string name = std::string(251, 'n') + ".jpg";
  ExpectPreview(Through(Hosts().front(), name, picture_testing::JpegClaiming(20000, 20000)));
}

// The previews folder keeps within its bound: the previews least lately used go first, the one just made stays, and
// a page still reading a preview that goes reads it whole.
TEST_F(PageGateTest, ThePreviewsFolderKeepsWithinItsBound) {
  const Host host = Hosts().front();
  const cef_custom_test::Served first = Through(host, "first", picture_testing::JpegClaiming(20000, 20000));
  const int64_t one = std::stoll(Shell("stat -c %s '" + PreviewFolder() + "'/*"));
  utility::SetMostPagePreviewBytesForTesting(3 * one);
  // Opened, it holds its preview's descriptor.
  CefRefPtr<CefResourceHandler> reading = Request(host.base, host.base + "first");
  ASSERT_TRUE(reading);
  ASSERT_TRUE(cef_custom_test::Open(reading));
  for (int i = 1; i <= 6; ++i)
    ExpectPreview(Through(host, "next-" + std::to_string(i), picture_testing::JpegClaiming(20000, 20000 - 64 * i)));
  int64_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PreviewFolder()))
    total += static_cast<int64_t>(entry.file_size());
  EXPECT_LE(total, 4 * one);
  EXPECT_GE(total, one);
  // The last made is kept; the first has gone, yet a page reading it gets it whole.
  CefRefPtr<CefResourceHandler> last = Request(host.base, host.base + "next-6");
  ASSERT_TRUE(last);
  EXPECT_EQ(cef_custom_test::ReadOpened(reading).body, first.body);
  utility::SetMostPagePreviewBytesForTesting(0);
}

// What the gate decided of a file is what the page gets: the file the host opened is served from its descriptor,
// whatever is put at its path before the page reads it.
TEST_F(PageGateTest, AFileRenamedAfterTheGateOpenedItIsNotServed) {
  const Host host = Hosts().front();
  const QByteArray small = picture_testing::Written(48, 48, "PNG");
  const QByteArray costly = picture_testing::PngOfZeros(2000, 2000, 16, picture_testing::PngColour::kRgba);
  for (const auto& kept : {std::make_pair(std::string("first.png"), small),
                           std::make_pair(std::string("note.txt"), QByteArray("the checked words"))}) {
    SCOPED_TRACE(kept.first);
    CefRefPtr<CefResourceHandler> handler = Opened(host, kept.first, kept.second);
    ASSERT_TRUE(handler);
    WriteFile(PathOf(host, "other"), costly.toStdString());
    ASSERT_EQ(0, std::rename(PathOf(host, "other").c_str(), PathOf(host, kept.first).c_str()));
    EXPECT_TRUE(Serve(handler).body == kept.second.toStdString());
  }
}

// Rewrites `path` in place, the same file: `bytes` from its start, its size theirs.
void RewriteInPlace(const std::string& path, const QByteArray& bytes) {
  QFile same(QString::fromStdString(path));
  ASSERT_TRUE(same.open(QIODevice::ReadWrite));
  ASSERT_EQ(bytes.size(), same.write(bytes));
  ASSERT_TRUE(same.resize(bytes.size()));
}

// What the gate decided of a file is what the page gets: the bytes it read, whatever is written into the same file
// after it read them, with other bytes of its size, more or fewer, once it was decided. A picture rewritten while it
// waits in the lane (which holds no copy of it) is not served: the page never gets a byte the gate did not read.
TEST_F(PageGateTest, AFileRewrittenInPlaceGivesThePageTheBytesTheGateRead) {
  const Host host = Hosts().front();
  const QByteArray small = picture_testing::Written(48, 48, "PNG");
  const QByteArray costly = picture_testing::PngOfZeros(2000, 2000, 16, picture_testing::PngColour::kRgba);
  ASSERT_GT(costly.size(), 4 * small.size());
  const QByteArray words("the checked words");
  const struct {
    std::string name;
    QByteArray checked;
    QByteArray rewritten;
    bool while_deciding;  // rewritten while its picture waits in the lane, else once the request went on
  } kCases[] = {
      {"picture, same size", small, costly.left(small.size()), false},
      {"picture, same size, while deciding", small, costly.left(small.size()), true},
      {"picture, grown", small, costly, false},
      {"picture, grown, while deciding", small, costly, true},
      {"picture, shrunk", small, small.left(small.size() / 2), false},
      {"words, same size", words, "THE CHANGED WORDS", false},
      {"words, grown", words, costly, false},
      {"words, shrunk", words, "the", false},
  };
  ASSERT_EQ(words.size(), QByteArray("THE CHANGED WORDS").size());
  int made = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string name = "rewritten-" + std::to_string(++made) + (c.checked == words ? ".txt" : ".png");
    CefRefPtr<CefResourceHandler> handler = Opened(host, name, c.checked);
    ASSERT_TRUE(handler);
    if (c.while_deciding) {
      TestGate held;
      utility::StartPictureDecode(utility::DecodeLane::kBackground, [&held] { held.Wait(); });
      bool at_once = true;
      CefRefPtr<cef_custom_test::OpenCallback> opened = new cef_custom_test::OpenCallback;
      EXPECT_TRUE(handler->Open(nullptr, at_once, opened));
      EXPECT_FALSE(at_once);
      // The file thread has read it and handed the picture to the lane.
      ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND, std::chrono::minutes(5)));
      RewriteInPlace(PathOf(host, name), c.rewritten);
      held.Open();
      ASSERT_TRUE(opened->Wait());
    } else {
      ASSERT_TRUE(cef_custom_test::Open(handler));
      RewriteInPlace(PathOf(host, name), c.rewritten);
    }
    const cef_custom_test::Served served = cef_custom_test::ReadOpened(handler);
    if (c.while_deciding) {
      EXPECT_EQ(served.error, ERR_FILE_NOT_FOUND);
      EXPECT_EQ(served.body, "");
      continue;
    }
    EXPECT_TRUE(served.body == c.checked.toStdString()) << served.body.size() << " bytes";
    EXPECT_EQ(served.mime, c.checked == words ? "text/plain" : "image/png");
    EXPECT_FALSE(served.cut_off);
  }
  ASSERT_TRUE(utility::PictureDecodeThreads()->waitForDone(60000));
}

// The memory files this process holds: copies of pictures held whole.
int HeldCopies() {
  int held = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    held += target.rfind("/memfd:", 0) == 0 ? 1 : 0;
  }
  return held;
}

// Pictures waiting in the lane hold no copy of their bytes: only the one being decided is held, and each is served
// as the gate read it when its turn comes.
TEST_F(PageGateTest, PicturesWaitingInTheLaneHoldNoCopy) {
  const Host host = Hosts().front();
  const QByteArray small = picture_testing::Written(48, 48, "PNG");
  std::vector<CefRefPtr<CefResourceHandler>> handlers;
  std::vector<CefRefPtr<cef_custom_test::OpenCallback>> opened;
  for (int i = 0; i < 3; ++i)
    handlers.push_back(Opened(host, "waiting-" + std::to_string(i) + ".png", small));
  const int before = HeldCopies();
  TestGate held;
  utility::StartPictureDecode(utility::DecodeLane::kBackground, [&held] { held.Wait(); });
  for (const CefRefPtr<CefResourceHandler>& handler : handlers) {
    ASSERT_TRUE(handler);
    bool at_once = true;
    opened.push_back(new cef_custom_test::OpenCallback);
    EXPECT_TRUE(handler->Open(nullptr, at_once, opened.back()));
    EXPECT_FALSE(at_once);
  }
  // The file thread has read them and handed them to the lane.
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND, std::chrono::minutes(5)));
  EXPECT_EQ(before, HeldCopies());
  held.Open();
  for (size_t i = 0; i < handlers.size(); ++i) {
    ASSERT_TRUE(opened[i]->Wait());
    EXPECT_TRUE(cef_custom_test::ReadOpened(handlers[i]).body == small.toStdString()) << i;
  }
  ASSERT_TRUE(utility::PictureDecodeThreads()->waitForDone(60000));
}

// A file past what any picture weighs is not held: the page gets it as one pass read it when the request opened, or
// an answer cut off before the first block that changed since, never a changed byte. One that starts as a picture
// does not reach a page at all.
TEST_F(PageGateTest, ALargeFileChangedInPlaceIsCutOffBeforeWhatChanged) {
  constexpr int64_t kBlock = utility::CheckedFile::kBlock;
  const Host host = Hosts().front();
  QByteArray large(static_cast<int>(utility::kLargestPictureFile + 3 * kBlock + 5), '\0');
  for (int i = 0; i < large.size(); ++i)
    large[i] = static_cast<char>('a' + (i / 4099 + i) % 26);
  QByteArray middle_changed = large;
  middle_changed.replace(static_cast<int>(5 * kBlock + 17), 7, "CHANGED");
  const struct {
    std::string name;
    QByteArray rewritten;  // empty: left as it is
    int64_t served;        // of the checked bytes, before the answer is cut off; the whole: not cut off
  } kCases[] = {
      {"left as it is", QByteArray(), large.size()},
      {"a middle block rewritten", middle_changed, 5 * kBlock},
      {"grown", large + QByteArray(1 << 20, 'g'), large.size()},
      {"shrunk", large.left(static_cast<int>(20 * kBlock + 3)), 20 * kBlock},
  };
  int made = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string name = "large-" + std::to_string(++made) + ".txt";
    CefRefPtr<CefResourceHandler> handler = Opened(host, name, large);
    ASSERT_TRUE(handler);
    ASSERT_TRUE(cef_custom_test::Open(handler));
    if (!c.rewritten.isEmpty())
      RewriteInPlace(PathOf(host, name), c.rewritten);
    const cef_custom_test::Served served = cef_custom_test::ReadOpened(handler);
    EXPECT_EQ(static_cast<int64_t>(served.body.size()), c.served);
    EXPECT_TRUE(served.body == large.left(static_cast<int>(c.served)).toStdString());
    EXPECT_EQ(served.cut_off, c.served < large.size());
    EXPECT_EQ(served.mime, "text/plain");
  }

  const QByteArray picture = picture_testing::Written(48, 48, "PNG") + large;
  const cef_custom_test::Served served = Through(host, "large.png", picture);
  EXPECT_EQ(served.error, ERR_FILE_NOT_FOUND);
  EXPECT_EQ(served.body, "");
}

// The pass over a file past what any picture weighs holds no IM call: it is served while the file thread, which they
// all go through, is busy; a file of a picture's weight still waits for it.
TEST_F(PageGateTest, ALargeFileIsServedWhileTheFileThreadIsBusy) {
  const Host host = Hosts().front();
  QByteArray large(static_cast<int>(utility::kLargestPictureFile + 1), 'w');
  CefRefPtr<CefResourceHandler> handler = Opened(host, "large.txt", large);
  CefRefPtr<CefResourceHandler> small = Opened(host, "small.txt", "small words");
  ASSERT_TRUE(handler && small);
  TestGate held;
  CefPostTask(TID_FILE_BACKGROUND, cef_base::Closure([&held] { held.Wait(); }));
  bool at_once = true;
  CefRefPtr<cef_custom_test::OpenCallback> opened = new cef_custom_test::OpenCallback;
  EXPECT_TRUE(handler->Open(nullptr, at_once, opened));
  EXPECT_FALSE(at_once);
  CefRefPtr<cef_custom_test::OpenCallback> small_opened = new cef_custom_test::OpenCallback;
  EXPECT_TRUE(small->Open(nullptr, at_once, small_opened));
  EXPECT_FALSE(at_once);
  const bool served_while_held = opened->Wait();
  EXPECT_TRUE(served_while_held);
  EXPECT_EQ(small_opened->thread(), std::thread::id());
  held.Open();
  ASSERT_TRUE(small_opened->Wait());
  if (!served_while_held)
    ASSERT_TRUE(opened->Wait());
  const cef_custom_test::Served served = cef_custom_test::ReadOpened(handler);
  EXPECT_TRUE(served.body == large.toStdString()) << served.body.size() << " bytes";
  EXPECT_FALSE(served.cut_off);
  EXPECT_EQ(cef_custom_test::ReadOpened(small).body, "small words");
  ASSERT_TRUE(cef_custom::LargePageFileThreads()->waitForDone(60000));
}

// A FIFO in a file's place is no file: nothing waits for a writer.
TEST_F(PageGateTest, AFifoInAFilesPlaceIsNotServed) {
  const Host host = Hosts().front();
  ASSERT_EQ(0, mkfifo(PathOf(host, "fifo.png").c_str(), 0600));
  EXPECT_FALSE(Request(host.base, host.base + "fifo.png"));
  EXPECT_FALSE(Request(URL_HTTP_LOC, biz::LocalFileUrl(PathOf(host, "fifo.png"))));
}

// A page's file that is no picture is served as soon as the file thread has read it, however many pictures wait in
// the lane; the page loads on the calling thread wait for neither.
TEST_F(PageGateTest, AFileThatIsNoPictureWaitsBehindNoPicture) {
  TestGate held;
  utility::StartPictureDecode(utility::DecodeLane::kBackground, [&held] { held.Wait(); });
  const Host host = Hosts().front();
  CefRefPtr<CefResourceHandler> handler = Opened(host, "voice.amr", "#!AMR\n\x3c\x91\x17\x16");
  ASSERT_TRUE(handler);
  bool at_once = true;
  CefRefPtr<cef_custom_test::OpenCallback> opened = new cef_custom_test::OpenCallback;
  EXPECT_TRUE(handler->Open(nullptr, at_once, opened));
  EXPECT_FALSE(at_once);
  EXPECT_TRUE(opened->Wait());
  EXPECT_EQ(cef_custom_test::ReadOpened(handler).body, std::string("#!AMR\n\x3c\x91\x17\x16"));
  held.Open();
  ASSERT_TRUE(utility::PictureDecodeThreads()->waitForDone(60000));
}

// Only an original the gate walked whole, small and carrying little beside its pixels reaches a page as it is;
// the rest as the decoder's preview, or not at all; formats as the page's engine tells them.
TEST_F(PageGateTest, OnlyAnOriginalWalkedWholeReachesAPageAsItIs) {
  using picture_testing::Written;
  const QByteArray png = Written(64, 64, "PNG");
  const QByteArray text_before =
      picture_testing::BeforePngData(png, picture_testing::PngChunk("tEXt", "Comment\0a note"));
  const QByteArray jpeg = Written(64, 64, "JPG");
  QByteArray behind_markers = jpeg.left(2);
  for (int i = 0; i < 8; ++i)
    behind_markers += QByteArray("\xFF\xE1\xFF\xFF", 4) + QByteArray(0xFFFD, 'm');
  behind_markers += jpeg.mid(2);
  const struct {
    std::string name;
    QByteArray bytes;
    bool whole;
    bool preview;  // when not whole: a preview, or nothing
  } kCases[] = {
      {"plain png", png, true, false},
      {"png with a short text before its data", text_before, true, false},
      {"png with a compressed text after its data",
       png.left(png.size() - 12) +
           picture_testing::PngChunk("zTXt", QByteArray("Comment\0\0", 9) + picture_testing::ZlibOfZeros(8 << 20)) +
           png.right(12),
       false, true},
      {"png with bytes after its end", png + "more", false, true},
      {"animated png whose control lies",
       picture_testing::BeforePngData(png, picture_testing::PngAnimationChunks(64, 64, 3)), false, true},
      {"plain jpeg", jpeg, true, false},
      {"jpeg behind half a megabyte of markers", behind_markers, false, true},
      {"gif", picture_testing::GifOfFrames(20, 10, 2), true, false},
      {"webp", Written(32, 16, "WEBP"), true, false},
      {"bmp", Written(32, 16, "BMP"), false, true},
      {"iso picture whose brand lies past its thirty-second byte",
       QByteArray("\0\0\0\x2C"
                  "ftyp"
                  "mif1"
                  "\0\0\0\0"
                  "mif1"
                  "miaf"
                  "MA1B"
                  "mif1"
                  "msf1"
                  "iso8"
                  "avif",
                  44) +
           QByteArray(100, 'x'),
       false, false},
  };
  const Host host = Hosts().front();
  int made = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const cef_custom_test::Served served = Through(host, "walked-" + std::to_string(++made), c.bytes);
    if (c.whole) {
      EXPECT_TRUE(served.body == c.bytes.toStdString()) << served.body.size() << " bytes";
    } else if (c.preview) {
      EXPECT_EQ(ExpectPreview(served).size(), QImage::fromData(c.bytes).size());
    } else {
      EXPECT_EQ(served.error, ERR_FILE_NOT_FOUND);
    }
  }
}

// The runtime opens a request on its IO thread, which every page load goes through: the gate decides elsewhere and
// the request goes on from there.
TEST_F(PageGateTest, TheGateDecidesOffTheThreadThatOpensTheRequest) {
  WriteFile(dir_ + "/userdata/u1/large", picture_testing::JpegClaiming(20000, 20000).toStdString());
  CefRefPtr<CefResourceHandler> handler = Request(URL_HTTP_PIC, URL_HTTP_PIC + "large");
  ASSERT_TRUE(handler);
  CefRefPtr<cef_custom_test::OpenCallback> opened = new cef_custom_test::OpenCallback;
  bool handle_request = true;
  EXPECT_TRUE(handler->Open(nullptr, handle_request, opened));
  ASSERT_FALSE(handle_request) << "decided while opened";
  ASSERT_TRUE(opened->Wait());
  EXPECT_NE(opened->thread(), std::this_thread::get_id());
}

}  // namespace
