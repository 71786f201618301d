// A packed page on the app scheme, shown by the engine inside a real page widget: its title reaches the
// widget, the engine's window sits in the widget's X child, and the screen shows the page's colour.
#include <QColor>
#include <QDir>
#include <QSize>
#include <QString>

#include <string>

// Last: it brings Xlib.
#include "platform/cef/webengine/tests/webengine_test_support.h"

namespace {

const QColor kPageColour(42, 122, 176);

class RenderTest : public webengine_testing::WebEngineTest {
 protected:
  std::map<std::string, std::string> Pages() override {
    return {{"Pages/colour.html",
             "<!DOCTYPE html><html><head><title>Packed colour page</title></head>"
             "<body style=\"margin:0;background:#2a7ab0;color:white;font:20px sans-serif\">Packed page</body></html>"}};
  }
};

TEST_F(RenderTest, PackedAppSchemePageShowsInThePageWidget) {
  CefRefPtr<client_zell::ZVCefView> page = OpenPage(PageUrl("Pages/colour.html"));
  ASSERT_TRUE(page->GetBrowser());
  std::string title;
  QObject::connect(page.get(), &client_zell::ZVCefView::titleChanged, [&title](const std::string& t) { title = t; });
  EXPECT_TRUE(web_view_testing::Pump([&] { return title == "Packed colour page"; })) << title;

  const unsigned long engine_window = page->GetBrowser()->GetHost()->GetWindowHandle();
  const std::string tree = web_view_testing::WindowInfo(page->GetHandle());
  EXPECT_NE(tree.find(web_view_testing::Hex(engine_window)), std::string::npos) << tree;

  QImage shot;
  const bool coloured = web_view_testing::Pump([&] {
    shot = Grab(engine_window);
    return !shot.isNull() && shot.pixelColor(shot.width() / 2, shot.height() / 2) == kPageColour;
  });
  // Kept for a look: build/tests/webengine_render.png.
  shot.save(QDir::currentPath() + "/tests/webengine_render.png");
  EXPECT_TRUE(coloured) << shot.pixelColor(shot.width() / 2, shot.height() / 2).name().toStdString();
  EXPECT_EQ(shot.size(), QSize(320, 200));
  ClosePage(page);
}

// A placeholder that its owner sizes and then gives its first page in one turn, as a dialog does when it opens:
// the engine's window takes the widget's size, and the page fills it, whatever the order in which the X server's
// news of the size and the page's showing meet.
TEST_F(RenderTest, APlaceholderSizedJustBeforeItsFirstPageShowsThatPageAtItsSize) {
  struct Case {
    const char* name;
    QSize size;
  };
  const Case cases[] = {{"larger than the placeholder", QSize(360, 240)}, {"narrow and tall", QSize(120, 280)}};
  for (const Case& c : cases) {
    CefRefPtr<client_zell::ZVCefView> page = CreatePage(window_.get());
    ASSERT_TRUE(web_view_testing::Pump([&] { return page->GetBrowser() != nullptr; })) << c.name;
    page->setGeometry(0, 0, c.size.width(), c.size.height());
    page->show();
    page->Navigate(QString::fromStdString(PageUrl("Pages/colour.html")).toStdWString());

    const unsigned long engine_window = page->GetBrowser()->GetHost()->GetWindowHandle();
    QImage shot;
    const bool whole = web_view_testing::Pump([&] {
      shot = Grab(engine_window);
      return shot.size() == c.size && shot.pixelColor(shot.width() - 2, shot.height() - 2) == kPageColour &&
             shot.pixelColor(1, 1) == kPageColour;
    });
    EXPECT_TRUE(whole) << c.name << ": the engine's window shows " << shot.width() << "x" << shot.height() << "\n"
                       << web_view_testing::WindowInfo(page->GetHandle());
    ClosePage(page);
  }
}

}  // namespace
