/*
 * Checks the font, glyph, icon and widget helpers against real Qt objects, and the toasts sent by
 * view path against test views that keep the events they receive. Icons are judged by the pixels
 * they leave, and the registered families by what fontconfig reads from the files under
 * resources/fonts. Tests that build fonts or widgets start with App() or LoadFonts(), the latter
 * where the shipped families must be registered. The MainView and LoginView controllers are
 * fetched by name, so the test that uses them disposes them before it starts and again at its end.
 */
#include "vonmir_ui/ui_base/base_view.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "vonmir_ui/testing/test_views.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/ui_test_app.h"

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/vonmir_application.h"

namespace client_zell {
namespace {

using ui_testing::App;

using ui_testing::LoadFonts;

// Both limits of the code show in the table. "&#x1f600;" keeps its low 16 bits, 0xF600, and
// "&#xffffffff;" still fits 32 bits and gives 0xFFFF, while "&#x100000000;" needs 33 and gives 0.
// Reading ends at the first ";", so the "x1" in "&#xe6f2;x1;" changes nothing.
TEST(IconFontTextTest, ReadsTheGlyphCode) {
  struct Case {
    std::string code;
    ushort glyph;
  };
  const Case cases[] = {
      {"&#xe6f2;", 0xE6F2},
      {"&#Xe6f2;", 0xE6F2},
      {"&#xe6f2", 0xE6F2},
      {"&#x0xe6f2;", 0xE6F2},
      {"&#x+e6f2;", 0xE6F2},
      {"&#xE6F2;", 0xE6F2},
      {"&#x1e6f2;", 0xE6F2},
      {"&#x1f600;", 0xF600},
      {"&#x;", 0},
      {"&#xzz;", 0},
      {"&#x e6f2;", 0},
      {"&#e6f2;", 0},
      {"", 0},
      {"&#x-1;", 0},
      {"&#x100000000;", 0},
      {"&#xffffffff;", 0xFFFF},
      {"&#xe6f2;x1;", 0xE6F2},
  };
  for (const Case& c : cases) {
    // The code is passed by const reference; the copy shows that parsing leaves the caller's
    // string as it was.
    std::string before = c.code;
    EXPECT_EQ(c.glyph, IconFontText(c.code).unicode()) << c.code;
    EXPECT_EQ(before, c.code);
    EXPECT_EQ(c.glyph, NewIconFontText(10, Qt::red, c.code).unicode()) << c.code;
    EXPECT_EQ(c.glyph, PublicIconFontText(10, Qt::red, c.code).unicode()) << c.code;
  }
}

TEST(FontTest, FixedTextAndStyleSheet) {
  App();
  EXPECT_EQ("font-size: 12px;", getFontQss(12, false));
  EXPECT_EQ("font-size: 12px;font-weight: bold;", getFontQss(12, true));
  QFont bold = getFontInPx(14, true);
  EXPECT_EQ(14, bold.pixelSize());
  // Weights are on Qt 5's scale, where normal is 50, medium 57 and bold 75; Qt 6 counts the same
  // weights as 400, 500 and 700.
  EXPECT_EQ(75, bold.weight());
  EXPECT_EQ(50, getFontInPx(14, false).weight());
  EXPECT_EQ(QApplication::font().family(), bold.family());
  struct Case {
    QFont font;
    int points;
    int weight;
  };
  const Case cases[] = {{GetTitleFont(), 13, 57}, {GetBodyFont(), 14, 50}, {GetAssistFont(), 12, 50}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.points, c.font.pointSize());
    EXPECT_EQ(c.weight, c.font.weight());
    EXPECT_FALSE(c.font.italic());
    EXPECT_EQ(QApplication::font().family(), c.font.family());
  }
}

TEST(FontTest, EmptyFamilyStillHasSizeAndStrategy) {
  App();
  VonmirApplication fresh;  // nothing loaded
  ASSERT_TRUE(fresh.family_icon_font().empty());
  QFont font = GetFontIcon(12);
  EXPECT_EQ(12, font.pixelSize());
  // A style strategy is a set of flags, so the bit is tested rather than the whole value.
  EXPECT_TRUE(font.styleStrategy() & QFont::PreferQuality);
}

// The family name fontconfig finds in a font file, read from the output of fc-scan. The format has
// no newline, so the result can be compared as it is. The quotes keep a path with spaces in one
// piece for the shell.
std::string FcScanFamily(const std::string& file) {
  std::string command = "fc-scan --format '%{family}' '" + file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // ASSERT_NE needs a function that returns void, so a pipe that did not open is only recorded
  // here; the later checks for null then let the function return an empty string.
  EXPECT_NE(nullptr, pipe);
  std::string out;
  char buffer[256];
  size_t n;
  // A read may return fewer bytes than the buffer holds, so the loop goes on until one returns
  // none, at the end of the output or on an error.
  while (pipe && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    out.append(buffer, n);
  if (pipe) {
    // pclose returns the command's exit status, so a missing or failing fc-scan shows here and not
    // only as a wrong family.
    EXPECT_EQ(0, pclose(pipe));
  }
  return out;
}

// fontconfig reads the files on its own: the families the application registered are the files' own.
TEST(FontTest, SixFamiliesFromTheResources) {
  LoadFonts();
  VonmirApplication& app = VonmirApplication::Instance();
  base::FilePath dir = base::FilePath(VONMIR_SOURCE_DIR).Append("resources").Append("fonts");
  const std::map<std::string, std::string> families = {
      {"iconfont.ttf", app.family_icon_font()},         {"pziconfont.ttf", app.family_pzicon_font()},
      {"kmrpiconfont.ttf", app.family_kmrpicon_font()}, {"newiconfont.ttf", app.family_newicon_font()},
      {"regular.otf", app.family_regular_font()},       {"public_iconfont.ttf", app.family_publicicon_font()},
  };
  for (const auto& entry : families) {
    // Checked first because an empty family would equal the empty string FcScanFamily returns when
    // it fails, and the comparison below would then pass for nothing.
    EXPECT_FALSE(entry.second.empty()) << entry.first;
    EXPECT_EQ(FcScanFamily(dir.Append(entry.first).value()), entry.second) << entry.first;
  }
  // The regular family also has to become the application's default font, which the fixed text
  // fonts take their family from.
  EXPECT_EQ(QString::fromStdString(app.family_regular_font()), QApplication::font().family());
  EXPECT_EQ(QString::fromStdString(app.family_icon_font()), GetFontIcon(20).family());
  EXPECT_EQ(QString::fromStdString(app.family_publicicon_font()), GetFontPublic(20).family());
}

TEST(FontTest, LoadingCachesAFamilyAndRetriesAFailure) {
  App();
  std::string missing = std::string(VONMIR_SOURCE_DIR) + "/resources/fonts/no_such_font.ttf";
  EXPECT_EQ("", LoadFontFamilyFromFiles(missing));
  std::string path = std::string(VONMIR_SOURCE_DIR) + "/resources/fonts/pziconfont.ttf";
  std::string family = LoadFontFamilyFromFiles(path);
  ASSERT_FALSE(family.empty());
  // The count is taken after the first load. A second load of the same path must return the same
  // name and leave as many entries of that name in Qt's font list.
  int registered = QFontDatabase().families().count(QString::fromStdString(family));
  EXPECT_EQ(family, LoadFontFamilyFromFiles(path));
  EXPECT_EQ(registered, QFontDatabase().families().count(QString::fromStdString(family)));
}

// Inked pixels of an icon's pixmap, as (x, y).
std::vector<std::pair<int, int>> Ink(const QIcon& icon, int size) {
  // Converting to ARGB32 gives every pixel an alpha value, whatever format the pixmap had. Any
  // alpha above 0 counts as ink, so the soft edges of a glyph are included.
  QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
  std::vector<std::pair<int, int>> ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0)
        ink.emplace_back(x, y);
    }
  }
  return ink;
}

TEST(IconTest, GlyphAtTheTopLeftOfATransparentSquare) {
  LoadFonts();
  QIcon icon = IconFontToIcon(16, Qt::red, "&#xe6f2;");
  ASSERT_EQ(1, icon.availableSizes().size());
  EXPECT_EQ(QSize(16, 16), icon.availableSizes().first());
  std::vector<std::pair<int, int>> ink = Ink(icon, 16);
  ASSERT_FALSE(ink.empty());
  // The search starts from the far ends: 16 is one past the last column and 0 is the first, so the
  // ink found replaces them. The list is known not to be empty by now.
  int left = 16;
  int right = 0;
  for (const auto& point : ink) {
    left = std::min(left, point.first);
    right = std::max(right, point.first);
    QRgb pixel = icon.pixmap(16, 16).toImage().pixel(point.first, point.second);
    // Edge pixels are partly transparent and may be rounded, so the test asks for more red than
    // green instead of pure red.
    EXPECT_GT(qRed(pixel), qGreen(pixel));
  }
  // Left-aligned, not centred: the glyph's ink starts at the left edge and ends short of the right one.
  EXPECT_LE(left, 2);
  EXPECT_LT(right, 14);

  // Every icon font has ink at the codes the screens use; a code that does not read draws nothing, nor does one the
  // icon font lacks, whatever other installed fonts have there (the null character, a Chinese character).
  for (auto make : {KmrpIconFontToIcon, PZIconFontToIcon, NewIconFontToIcon, PublicIconFontToIcon})
    EXPECT_FALSE(Ink(make(16, Qt::black, "&#xe8cf;"), 16).empty());
  // A code that does not read still gives an icon of the full size, only with nothing drawn, so a
  // layout around it keeps its space.
  QIcon nothing = IconFontToIcon(16, Qt::red, "&#xzz;");
  EXPECT_EQ(QSize(16, 16), nothing.availableSizes().first());
  EXPECT_TRUE(Ink(nothing, 16).empty());
  for (const char* lacking : {"&#x0;", "&#x4e2d;"})
    EXPECT_TRUE(Ink(IconFontToIcon(16, Qt::red, lacking), 16).empty()) << lacking;
}

TEST(TextWidthTest, MeasuredInTheWidgetsFont) {
  App();
  QLabel label;
  // The label gets a font of its own, so the width has to come from the widget's font. The
  // expected value is the text's advance, which counts the space around the letters and not just
  // their ink.
  label.setFont(getFontInPx(20, false));
  int narrow = getTextContentWidthInWidget(&label, "i");
  int wide = getTextContentWidthInWidget(&label, "iiii");
  EXPECT_GT(narrow, 0);
  EXPECT_EQ(QFontMetrics(label.font()).horizontalAdvance("iiii"), wide);
}

TEST(ViewHelperTest, ToastsGoToTheWindowsByPath) {
  ui_testing::TestController* main = ui_testing::Controller("MainView");
  ui_testing::TestController* login = ui_testing::Controller("LoginView");
  // Views left under these names would receive the early toasts, so both go first.
  main->dispose();
  login->dispose();
  // Before the windows exist, nothing happens.
  ViewHelper::ShowMainViewToast("early", 0);
  ViewHelper::ShowWorkViewToast("early", 0, 1, 1);
  ViewHelper::SwitchToLoginView();

  main->create(nullptr);
  login->create(nullptr);
  auto workbench = std::make_shared<ui_testing::TestView>();
  // The child's key is the second part of the path "MainView.WorkbenchView", by which the
  // workbench toast finds its view.
  main->view()->children["WorkbenchView"] = workbench;

  ViewHelper::ShowMainViewToast("main", 1);
  ViewHelper::ShowLoginViewToast("login", 2);
  ViewHelper::ShowWorkViewToast("t", 2, 3, 0);
  ViewHelper::SwitchToLoginView();

  // One event only: the toast for the workbench goes to the child and is not also given to the
  // main window.
  ASSERT_EQ(1u, main->view()->events.size());
  EXPECT_EQ(1007, main->view()->events[0].first);
  EXPECT_EQ("{message:main; messageType:1; }", main->view()->events[0].second->dump());
  ASSERT_EQ(1u, workbench->events.size());
  EXPECT_EQ(1007, workbench->events[0].first);
  // The duration 3 and the delay 0 arrive unscaled. The keys end in "_ms", yet nothing is
  // multiplied by 1000 on the way.
  EXPECT_EQ("{hide_delay_ms:3; message:t; messageType:2; show_delay_ms:0; }", workbench->events[0].second->dump());
  // The dump prints a bare 3, so the type of the stored number is checked separately.
  EXPECT_TRUE(workbench->events[0].second->at("hide_delay_ms").isInt64());
  ASSERT_EQ(2u, login->view()->events.size());
  EXPECT_EQ(1007, login->view()->events[0].first);
  EXPECT_EQ("{message:login; messageType:2; }", login->view()->events[0].second->dump());
  // Going back to the password screen is event 1011 with the target 1012, and it follows the toast
  // because events keep the order they were sent in.
  EXPECT_EQ(1011, login->view()->events[1].first);
  EXPECT_EQ("{target:1012; }", login->view()->events[1].second->dump());
  EXPECT_TRUE(login->view()->events[1].second->at("target").isInt64());
  main->dispose();
  login->dispose();
}

TEST(ViewHelperTest, AViewToastShowsAndGoesWhenItCloses) {
  App();
  QWidget parent;
  parent.resize(600, 400);
  // A child widget counts as visible only while its parent is shown, and the visibility check
  // below depends on that.
  parent.show();
  ViewHelper::ShowViewToast(&parent, "saved", 0);
  // Runs the deletions pending so far, so a toast that had scheduled its own end at once would be
  // missing from the search that follows.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QList<ToastUI*> toasts = parent.findChildren<ToastUI*>();
  ASSERT_EQ(1, toasts.size());
  // A QPointer turns null when its object is destroyed, which lets the test ask about the toast
  // after it has gone.
  QPointer<ToastUI> toast = toasts[0];
  EXPECT_TRUE(toast->isVisible());
  EXPECT_TRUE(toast->findChild<QLabel*>()->text() == "saved");

  toast->close();
  // Deferred deletions wait for an event loop, and none runs in this test, so they are delivered
  // by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(toast.isNull());
}

TEST(ViewHelperTest, BatchSettersSkipNulls) {
  App();
  QWidget first;
  QWidget second;
  // The null stands between two widgets: a setter that stopped there, instead of skipping it,
  // would leave the second one unchanged.
  QVector<QWidget*> widgets = {&first, nullptr, &second};
  ViewHelper::batSetFixWidth(widgets, 33);
  ViewHelper::batSetFixHeight(widgets, 22);
  ViewHelper::batSetCursor(widgets, QCursor(Qt::PointingHandCursor));
  ViewHelper::groupWidgetIds(widgets, "group");
  for (QWidget* widget : {&first, &second}) {
    // A fixed size is a minimum and a maximum that are equal, so both are compared.
    EXPECT_EQ(QSize(33, 22), widget->minimumSize());
    EXPECT_EQ(QSize(33, 22), widget->maximumSize());
    EXPECT_EQ(Qt::PointingHandCursor, widget->cursor().shape());
    EXPECT_EQ("group", widget->objectName());
  }
  QWidget parent;
  QToolButton* button = ViewHelper::newToolButton("text", &parent);
  // Being a child, the button is deleted with its parent and needs no delete here.
  EXPECT_EQ(&parent, button->parentWidget());
  EXPECT_EQ("text", button->text());
}

TEST(StyleTest, ButtonStyles) {
  EXPECT_EQ(
      "QToolButton{border:none;background-color:#FFFFFF;color:#565A5F;}QToolButton:hover "
      "{background-color:#E5E5E5;color:#3296FA;}QToolTip{background-color:black;color:white;}",
      g_button_style);
  // The two styles must differ in the hover text colour alone. That colour occurs once in the base
  // style, so replacing it gives the whole expected text.
  QString sub = g_button_style;
  sub.replace("#3296FA", "#1F1F1F");
  EXPECT_EQ(sub, g_button_sub_style);
}

}  // namespace
}  // namespace client_zell
