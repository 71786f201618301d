// The engine's requests on the app scheme and to the local hosts go to the client's own factories: a packed
// file arrives byte for byte, the library folder's settings never do, and the location host serves only the
// files the client handed out.
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <string>

#include "biz/biz_others/local_file_url.h"
// Last: it brings Xlib.
#include "platform/cef/webengine/tests/webengine_test_support.h"

namespace {

std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i)
    bytes.push_back(static_cast<char>(i));
  return bytes;
}

std::string Hex(const std::string& bytes) {
  return QByteArray::fromStdString(bytes).toHex().toStdString();
}

void WritePicture(const std::string& path) {
  webengine_testing::WriteFile(path, "");
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(QColor(10, 20, 30));
  picture.save(QString::fromStdString(path), "PNG");
}

class SchemesTest : public webengine_testing::WebEngineTest {
 protected:
  // The page asks for each resource and puts what it got into its title.
  std::map<std::string, std::string> Pages() override {
    webengine_testing::WriteFile(dir_ + "/lib/resources/general.ini", "[gateway]\nkey=secret\n");
    WritePicture(dir_ + "/shown/pic.png");
    WritePicture(dir_ + "/outside/pic.png");
    const std::string shown = biz::LocalFileUrl(dir_ + "/shown/pic.png");
    const std::string never_shown =
        biz::URL_HTTP_LOC + QByteArray::fromStdString(dir_ + "/outside/pic.png").toBase64().toStdString();
    const std::string script = R"(
      function get(url) {
        return new Promise(done => {
          const request = new XMLHttpRequest();
          request.open('GET', url);
          request.responseType = 'arraybuffer';
          request.onload = () => done(request.status === 200 ? Array.from(new Uint8Array(request.response))
              .map(b => b.toString(16).padStart(2, '0')).join('') : 'failed');
          request.onerror = () => done('failed');
          request.send();
        });
      }
      function picture(url) {
        return new Promise(done => {
          const image = new Image();
          image.onload = () => done('loaded');
          image.onerror = () => done('failed');
          image.src = url;
        });
      }
      (async () => {
        const got = {};
        got.packed = await get('/web_content/Pages/data.bin');
        got.settings = await get('/resources/general.ini');
        got.shown = await picture(')" +
                               shown + R"(');
        got.never_shown = await picture(')" +
                               never_shown + R"(');
        document.title = 'done ' + JSON.stringify(got);
      })();)";
    return {{"Pages/data.bin", AllBytes()},
            {"Pages/schemes.html", "<!DOCTYPE html><html><body><script>" + script + "</script></body></html>"}};
  }
};

TEST_F(SchemesTest, RequestsReachTheClientsFactoriesAndOnlyWhatTheyServe) {
  CefRefPtr<client_zell::ZVCefView> page = OpenPage(PageUrl("Pages/schemes.html"));
  std::string title;
  QObject::connect(page.get(), &client_zell::ZVCefView::titleChanged, [&title](const std::string& t) { title = t; });
  ASSERT_TRUE(web_view_testing::Pump([&] { return title.rfind("done ", 0) == 0; })) << title;

  const struct {
    const char* resource;
    std::string expected;
  } kCases[] = {
      {"packed", Hex(AllBytes())},  // the packed web content, byte for byte
      {"settings", "failed"},       // the library folder holds more than web content
      {"shown", "loaded"},          // a file the client handed out, through the location host
      {"never_shown", "failed"},    // a made-up address of another file
  };
  for (const auto& c : kCases) {
    const std::string entry = "\"" + std::string(c.resource) + "\":\"" + c.expected + "\"";
    EXPECT_NE(title.find(entry), std::string::npos) << c.resource << " in " << title;
  }
  ClosePage(page);
}

}  // namespace
