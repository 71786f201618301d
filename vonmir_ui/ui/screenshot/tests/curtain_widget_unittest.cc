/*
 * Tests the full-desktop capture window and the controller that turns a capture into a picture
 * file, using fake screens of flat colour. A capture starts roaming, a drag locks a region, and
 * choosing a tool starts editing; the window then only requests an end, and exit() really ends it.
 * The controller answers that request: it writes the picture on a worker pool, fills the clipboard
 * and delivers a path, or an empty path when there is no result. Because writing is asynchronous,
 * tests wait for posted work before they look at signals, files or the clipboard.
 */
#include "vonmir_ui/ui/screenshot/curtain_widget.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/screenshot/board_widget.h"
#include "vonmir_ui/ui/screenshot/edit_tool_widget.h"
#include "vonmir_ui/ui/screenshot/picture_writer.h"
#include "vonmir_ui/ui/screenshot/screen_source.h"
#include "vonmir_ui/ui/screenshot/screenshot_controller.h"
#include "vonmir_ui/ui/screenshot/tests/screenshot_test_support.h"
#include "vonmir_ui/ui/toast.h"

namespace client_zell {
namespace {

using ui_testing::App;

QImage Filled(QSize size, const QColor& color) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// Screens laid out by the test, each one colour.
class FakeScreens : public ScreenSource {
 public:
  explicit FakeScreens(QVector<GrabbedScreen> screens) : screens_(std::move(screens)) {}
  QVector<GrabbedScreen> grabScreens() override { return screens_; }
  QString kwinScreenshotFile() override { return QString(); }

 private:
  QVector<GrabbedScreen> screens_;
};

// Builds a 3840 x 1080 desktop, red on the left and blue on the right, so a pixel's colour tells
// which screen it came from. A negative origin puts the left screen at negative desktop
// coordinates.
QVector<GrabbedScreen> SideBySide(QPoint left_origin) {
  const QSize size(1920, 1080);
  return {{QRect(left_origin, size), Filled(size, Qt::red)},
          {QRect(left_origin + QPoint(1920, 0), size), Filled(size, Qt::blue)}};
}

void PressEscape(QWidget* widget) {
  // Sent directly to the widget, so the key arrives whether or not the window has focus.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &esc);
}

// The size never changes, only the position. A bar that would leave the bottom goes to 1080 - 2 *
// 44 = 992, leaving one bar height free beneath it, and one past the right edge goes to 1920 - 458
// = 1462.
TEST(FitRect, KeepsTheSizeAndStaysOnTheScreen) {
  struct Case {
    QRect container, content, expected;
  } cases[] = {
      // Below a region in the middle: unchanged.
      {QRect(0, 0, 1920, 1080), QRect(500, 300, 458, 44), QRect(500, 300, 458, 44)},
      // Bottom-right corner: twice the height above the bottom, not below the screen.
      {QRect(0, 0, 1920, 1080), QRect(1462, 1080, 458, 44), QRect(1462, 992, 458, 44)},
      // Past the right edge: ends at it.
      {QRect(0, 0, 1920, 1080), QRect(1600, 100, 458, 44), QRect(1462, 100, 458, 44)},
      // Narrower room than the bar at the left: starts at the screen's left edge.
      {QRect(0, 0, 1920, 1080), QRect(-300, 100, 458, 44), QRect(0, 100, 458, 44)},
      {QRect(1920, 0, 1920, 1080), QRect(1700, 100, 458, 44), QRect(1920, 100, 458, 44)},
      // Above the screen's top: at the top.
      {QRect(1920, 200, 1280, 800), QRect(2000, 50, 458, 88), QRect(2000, 200, 458, 88)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, fitRect(c.container, c.content)) << c.content.x() << "," << c.content.y();
}

// The two variables are matched differently: the session type must equal "wayland" exactly, so a
// capital or a trailing space fails, while the display name only has to contain the word, as
// "my-Wayland" does.
TEST(DesktopInfo, WaylandIsTheExactSessionTypeOrADisplayNamedSoInAnyCase) {
  struct Case {
    const char* session_type;
    const char* wayland_display;
    bool wayland;
  } cases[] = {{"wayland", "", true}, {"Wayland", "", false}, {"x11", "wayland-0", true}, {"", "WAYLAND-1", true},
               {"x11", "", false},    {"", "", false},        {"wayland ", "", false},    {"tty", "my-Wayland", true}};
  for (const Case& c : cases) {
    // The last argument makes setenv replace the value left by the previous case. DesktopInfo is
    // built anew after both are set.
    setenv("XDG_SESSION_TYPE", c.session_type, 1);
    setenv("WAYLAND_DISPLAY", c.wayland_display, 1);
    EXPECT_EQ(c.wayland, DesktopInfo().waylandDectected()) << c.session_type << "|" << c.wayland_display;
  }
  // The environment belongs to the whole process, so values left here would reach the tests that
  // run later.
  unsetenv("XDG_SESSION_TYPE");
  unsetenv("WAYLAND_DISPLAY");
}

class CurtainWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before the curtain is built, so the desktop session running the tests does not
    // influence it.
    unsetenv("XDG_SESSION_TYPE");
    unsetenv("WAYLAND_DISPLAY");
    curtain_ = std::make_unique<CurtainWidget>(nullptr);
    // The request is only recorded. Nothing here answers it, so the curtain stays up until a test
    // or TearDown calls exit().
    QObject::connect(curtain_.get(), &CurtainWidget::requestExit, [this](bool accept) { exits_.push_back(accept); });
  }
  // A hide or close is not enough to end a running capture, so the fixture ends it explicitly
  // before the curtain is destroyed.
  void TearDown() override { curtain_->exit(); }

  void Start(QVector<GrabbedScreen> screens) {
    // The source has to be in place before startRoam(), which takes the screens from it.
    curtain_->setScreenSource(std::make_unique<FakeScreens>(std::move(screens)));
    curtain_->startRoam();
  }
  void Mouse(QEvent::Type type, QPoint at) {
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    // One point serves as local, window and global position. Tests count from the curtain's own
    // top-left corner, even when the left screen lies at x -1920.
    QMouseEvent event(type, at, at, at, b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(curtain_.get(), &event);
  }
  void Drag(QPoint from, QPoint to) {
    Mouse(QEvent::MouseButtonPress, from);
    Mouse(QEvent::MouseMove, to);
    Mouse(QEvent::MouseButtonRelease, to);
  }

  QApplication* app_ = App();
  std::unique_ptr<CurtainWidget> curtain_;
  std::vector<bool> exits_;
};

TEST_F(CurtainWidgetTest, AClickWithoutADragLocksNothing) {
  Start(SideBySide(QPoint(0, 0)));
  EXPECT_EQ(CurtainWidget::StateRoam, curtain_->state());
  Mouse(QEvent::MouseButtonPress, QPoint(100, 100));
  // Without a move between press and release there is no region: the state stays roaming, the
  // image is null and the toolbar hidden.
  Mouse(QEvent::MouseButtonRelease, QPoint(100, 100));
  EXPECT_EQ(CurtainWidget::StateRoam, curtain_->state());
  EXPECT_TRUE(curtain_->GetCaptureImage().isNull());
  EXPECT_TRUE(curtain_->toolBar()->isHidden());
}

TEST_F(CurtainWidgetTest, ADragLocksTheRegionAndPlacesBoardAndToolbar) {
  Start(SideBySide(QPoint(0, 0)));
  // Dragged from bottom-right to top-left, so the region has to be normalised. QRect built from
  // two points includes both, giving 201 x 101 pixels.
  Drag(QPoint(300, 200), QPoint(100, 100));
  EXPECT_EQ(CurtainWidget::StateLock, curtain_->state());
  EXPECT_EQ(QRect(QPoint(100, 100), QPoint(300, 200)), curtain_->alternativeRect());
  EXPECT_EQ(QRect(QPoint(100, 100), QPoint(300, 200)), curtain_->board()->geometry());
  EXPECT_FALSE(curtain_->board()->isHidden());
  // The region's last row is 200, so the bar begins at 201. Aligned to the right edge it would
  // start at 300 - 458 + 1 = -157, which is moved to 0.
  EXPECT_FALSE(curtain_->toolBar()->isHidden());
  // Right edges line up; the bar starts at the left screen edge where it is wider than the room.
  EXPECT_EQ(QPoint(0, 201), curtain_->toolBar()->pos());
}

TEST_F(CurtainWidgetTest, ADragBackToItsStartLocksOnePixelWithoutMovingTheBoard) {
  Start(SideBySide(QPoint(0, 0)));
  Mouse(QEvent::MouseButtonPress, QPoint(600, 400));
  Mouse(QEvent::MouseMove, QPoint(700, 500));
  // The moves make this a drag although it ends where it began, so it locks a region of one pixel
  // instead of being dropped like a click.
  Mouse(QEvent::MouseMove, QPoint(600, 400));
  Mouse(QEvent::MouseButtonRelease, QPoint(600, 400));
  EXPECT_EQ(CurtainWidget::StateLock, curtain_->state());
  EXPECT_EQ(QSize(1, 1), curtain_->alternativeRect().size());
  EXPECT_TRUE(curtain_->board()->isHidden());
  EXPECT_FALSE(curtain_->toolBar()->isHidden());
}

TEST_F(CurtainWidgetTest, ARegionAcrossTwoScreensIsComposedFromBoth) {
  // The second layout starts left of the desktop's zero point; the relative rectangles, and so the
  // drag and the image, must come out the same.
  for (QPoint origin : {QPoint(0, 0), QPoint(-1920, 0)}) {
    SCOPED_TRACE(origin.x());
    Start(SideBySide(origin));
    ASSERT_EQ(2, curtain_->screenInfos().size());
    EXPECT_EQ(QRect(0, 0, 1920, 1080), curtain_->screenInfos()[0]->relative_rect);
    EXPECT_EQ(QRect(1920, 0, 1920, 1080), curtain_->screenInfos()[1]->relative_rect);
    EXPECT_EQ(1, curtain_->screenInfos()[1]->number);
    // Columns 1820 to 2119 make 300 and rows 500 to 599 make 100. The border at 1920 splits them
    // into 100 red and 200 blue columns. The centre is near 1969, and a right-aligned bar would
    // start at 2119 - 458 + 1 = 1662, on the other screen.
    Drag(QPoint(1820, 500), QPoint(2119, 599));
    const QImage image = curtain_->GetCaptureImage();
    ASSERT_EQ(QSize(300, 100), image.size());
    EXPECT_EQ(100 * 100, ui_testing::CountPixels(image, QRect(0, 0, 100, 100), Qt::red));
    EXPECT_EQ(200 * 100, ui_testing::CountPixels(image, QRect(100, 0, 200, 100), Qt::blue));
    // The centre lies on the right screen, where the room left of the region's right edge is narrower than the
    // bar: it starts at that screen's left edge.
    EXPECT_EQ(QPoint(1920, 600), curtain_->toolBar()->pos());
    // Ends this capture so that the next layout starts from the waiting state.
    curtain_->exit();
  }
}

TEST_F(CurtainWidgetTest, TheToolbarStaysOnTheScreenAtItsBottomCorner) {
  Start(SideBySide(QPoint(0, 0)));
  Drag(QPoint(1500, 900), QPoint(1919, 1079));
  // Right-aligned, the bar starts at 1462. Below the region it would begin at 1080, off the
  // screen, so it is lifted by twice its height of 44.
  EXPECT_EQ(QPoint(1919 - 458 + 1, 1080 - 88), curtain_->toolBar()->pos());
}

TEST_F(CurtainWidgetTest, ChoosingAToolStartsEditingWithTheToolbarsPenAndKeepsThePicture) {
  Start(SideBySide(QPoint(0, 0)));
  Drag(QPoint(100, 100), QPoint(199, 149));
  EditToolWidget* bar = curtain_->toolBar();
  bar->toolButton(DrawFree)->click();
  EXPECT_EQ(CurtainWidget::StateEdit, curtain_->state());
  EXPECT_TRUE(curtain_->board()->isEditing());
  // Entering edit mode has to hand the toolbar's pen to the board, or the first stroke would not
  // match what the bar shows.
  EXPECT_EQ(bar->pen_, curtain_->board()->paintController()->getPen());
  PaintController* ctl = curtain_->board()->paintController();
  // Draws through the controller instead of mouse events: a green line along y 10 from x 10 to 50,
  // a colour neither screen has.
  ctl->setPen(QPen(Qt::green, 4));
  ctl->setBeginPoint(QPoint(10, 10));
  ctl->setEndPoint(QPoint(50, 10));
  // Changing the tool during editing must not start over with a new background, which would lose
  // the line.
  bar->toolButton(DrawRect)->click();
  EXPECT_EQ(DrawRect, curtain_->board()->toolType());
  EXPECT_EQ(1, ctl->layerCount());
  const QImage image = curtain_->GetCaptureImage();
  // (30, 10) lies on the line, and (30, 40) is far below it, where the red screen has to show
  // through.
  EXPECT_EQ(QColor(Qt::green), image.pixelColor(30, 10));
  EXPECT_EQ(QColor(Qt::red), image.pixelColor(30, 40));
  // With the only layer undone, the same pixel shows the screen again.
  bar->toolButton(Undo)->click();
  EXPECT_EQ(QColor(Qt::red), curtain_->GetCaptureImage().pixelColor(30, 10));
}

TEST_F(CurtainWidgetTest, EveryWayOutAsksForTheRightEnd) {
  struct Case {
    const char* name;
    std::function<void()> act;
    bool accept;
  } cases[] = {
      {"Esc", [this] { PressEscape(curtain_.get()); }, false},
      {"Cancel", [this] { curtain_->toolBar()->toolButton(Cancel)->click(); }, false},
      {"Confirm", [this] { curtain_->toolBar()->toolButton(Confirm)->click(); }, true},
      {"board quit", [this] { emit curtain_->board()->actionQuit(); }, false},
      {"board copy", [this] { emit curtain_->board()->actionCopy(); }, true},
      {"board complete", [this] { emit curtain_->board()->actionComplete(); }, true},
      {"double click", [this] { Mouse(QEvent::MouseButtonDblClick, QPoint(5, 5)); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exits_.clear();
    // The previous case never called exit(), so from the second case on this also starts a capture
    // over one that is still up.
    Start(SideBySide(QPoint(0, 0)));
    Drag(QPoint(10, 10), QPoint(600, 400));
    c.act();
    // Comparing the whole list also catches a way out that asks twice, as well as one that asks
    // for the wrong end.
    EXPECT_EQ(std::vector<bool>{c.accept}, exits_);
    EXPECT_NE(CurtainWidget::StateWait, curtain_->state()) << "only exit() ends the capture";
  }
}

TEST_F(CurtainWidgetTest, SaveAsWritesTheChosenFileAndEndsWithoutAResult) {
  QTemporaryDir dir;
  QString suggested;
  // Takes the place of the file dialog, which would block the test, and records the path suggested
  // to the user.
  curtain_->setSaveFileChooserForTesting([&](const QString& s) {
    suggested = s;
    return dir.filePath("saved.jpg");
  });
  Start(SideBySide(QPoint(0, 0)));
  Drag(QPoint(10, 10), QPoint(109, 59));
  curtain_->toolBar()->toolButton(SaveAs)->click();
  // The end is requested once the file has been dealt with, which can be later than the click, so
  // the test keeps running posted work until then.
  ASSERT_TRUE(WaitWithPosts([this] { return !exits_.empty(); }));
  // The picture already went to the chosen file, so the capture ends as not accepted and the owner
  // gets no result of its own.
  EXPECT_EQ(std::vector<bool>{false}, exits_);
  EXPECT_TRUE(suggested.endsWith("/captrue.jpg"));
  const QImage saved(dir.filePath("saved.jpg"));
  EXPECT_EQ(QSize(100, 50), saved.size());
  // A chooser that returns no path stands for a dismissed dialog. That too asks for an end without
  // a result, and does so before onSaveAs() returns.
  curtain_->setSaveFileChooserForTesting([](const QString&) { return QString(); });
  curtain_->onSaveAs();
  EXPECT_EQ((std::vector<bool>{false, false}), exits_);
}

TEST_F(CurtainWidgetTest, ASaveAsThatCannotWriteSaysSoAndKeepsTheCapture) {
  // Loads the real strings, because the toast is compared with the translated message.
  ASSERT_TRUE(biz::I18NManager::Instance().Initialize(base::FilePath(VONMIR_SOURCE_DIR "/resources/i18n"), "zh_CN"));
  const QString said =
      QString::fromStdString(biz::I18NManager::Instance().GetLocalizedString("pc_screenshot_save_failed"));
  // Should the lookup hand back its own key, the later comparison could pass without a
  // translation; this stops the test first.
  ASSERT_NE(said, "pc_screenshot_save_failed");
  QTemporaryDir dir;
  // A folder with a picture's name: the path exists, but it cannot be opened for writing as a
  // file.
  ASSERT_TRUE(QDir(dir.path()).mkdir("a folder.jpg"));
  struct Case {
    const char* name;
    QString path;
  } cases[] = {
      {"in a folder that is not there", dir.filePath("gone/saved.jpg")},
      {"over a folder", dir.filePath("a folder.jpg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exits_.clear();
    Start(SideBySide(QPoint(0, 0)));
    // Columns 1800 to 2099 put 120 on the left screen and 180 on the right, so the centre, and
    // with it the toast, belongs to the right one.
    Drag(QPoint(1800, 10), QPoint(2099, 209));
    curtain_->toolBar()->toolButton(DrawRect)->click();
    PaintController* ctl = curtain_->board()->paintController();
    // Adds an annotation before the failure, so the comparison with `before` shows that edits
    // survive and not just the region.
    ctl->setBeginPoint(QPoint(10, 10));
    ctl->setEndPoint(QPoint(200, 150));
    const QImage before = curtain_->GetCaptureImage();
    curtain_->setSaveFileChooserForTesting([&](const QString&) { return c.path; });
    curtain_->toolBar()->toolButton(SaveAs)->click();
    // The toast is looked up as a child of the curtain, which is what keeps it above the capture.
    auto* toast = curtain_->findChild<ToastUI*>();
    ASSERT_TRUE(toast);
    ASSERT_TRUE(WaitWithPosts([toast] { return toast->isVisible(); }));
    EXPECT_TRUE(exits_.empty());
    EXPECT_EQ(CurtainWidget::StateEdit, curtain_->state());
    EXPECT_EQ(before, curtain_->GetCaptureImage());
    QStringList texts;
    for (const QLabel* label : toast->findChildren<QLabel*>())
      texts << label->text();
    EXPECT_EQ(QStringList{said}, texts);
    // Over the screen that holds the region, not across both.
    EXPECT_TRUE(QRect(1920, 0, 1920, 1080).contains(toast->geometry())) << toast->x();

    // Tries again on the same capture with a path that works, which shows that the failure left it
    // usable and not half ended.
    curtain_->setSaveFileChooserForTesting([&](const QString&) { return dir.filePath("saved.jpg"); });
    curtain_->toolBar()->toolButton(SaveAs)->click();
    ASSERT_TRUE(WaitWithPosts([this] { return !exits_.empty(); }));
    EXPECT_EQ(std::vector<bool>{false}, exits_);
    EXPECT_EQ(QSize(300, 200), QImage(dir.filePath("saved.jpg")).size());
    curtain_->exit();
    // A toast that outlived the capture would be left hanging over the desktop.
    EXPECT_FALSE(toast->isVisible());
    // Otherwise the next case could read this file and pass without having written its own.
    QFile::remove(dir.filePath("saved.jpg"));
  }
}

TEST_F(CurtainWidgetTest, AHideWhileCapturingIsUndoneOnlyExitHides) {
  Start(SideBySide(QPoint(0, 0)));
  curtain_->hide();
  // The curtain comes back through the event loop and not inside hide(), so the test has to let
  // events run.
  ui_testing::WaitFor([this] { return curtain_->isVisible(); });
  EXPECT_TRUE(curtain_->isVisible());
  // close() returns false when the widget refuses the close event.
  EXPECT_FALSE(curtain_->close());
  EXPECT_TRUE(curtain_->isVisible());
  curtain_->exit();
  EXPECT_FALSE(curtain_->isVisible());
  EXPECT_EQ(CurtainWidget::StateWait, curtain_->state());
  EXPECT_TRUE(curtain_->screenInfos().isEmpty());
}

// The controller over screens of the test's own, with the application's temporary folder in a folder of the test.
class ScreenShotControllerTest : public CurtainWidgetTest {
 protected:
  void SetUp() override {
    // The base fixture also builds its own `curtain_`, but the controller has a separate one;
    // tests of the controller must use ctl_.curtain().
    CurtainWidgetTest::SetUp();
    // Redirects the picture folder into a directory of this test, so no files are left behind and
    // folder listings start empty.
    biz::AppContext::Instance().set_tmp_files_dir(base::FilePath(temp_.path().toStdString()));
    QObject::connect(&ctl_, &ScreenShotController::signalExited,
                     [this](const QString& path) { signalled_.push_back(path); });
  }
  void TearDown() override {
    ctl_.uninit();
    CurtainWidgetTest::TearDown();
  }
  void StartCapture() {
    // The curtain must exist before the fake source can be given to it, and the source must be
    // there before start() grabs the screens.
    ctl_.ensureInit();
    ctl_.curtain()->setScreenSource(std::make_unique<FakeScreens>(SideBySide(QPoint(0, 0))));
    ctl_.start();
  }
  // Repeats the base fixture's drag because Mouse() and Drag() send to `curtain_`, which is not
  // the controller's window.
  void Locked(QPoint from, QPoint to) {
    const Qt::MouseButtons held(Qt::LeftButton);
    for (auto [type, at] : {std::pair{QEvent::MouseButtonPress, from}, std::pair{QEvent::MouseMove, to},
                            std::pair{QEvent::MouseButtonRelease, to}}) {
      QMouseEvent event(type, at, at, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : held, Qt::NoModifier);
      QCoreApplication::sendEvent(ctl_.curtain(), &event);
    }
  }
  QString Folder() const { return temp_.path() + "/vonmirgov_qt_pic"; }

  // Declared before the controller, so it is destroyed after it and the folder outlasts whatever
  // still uses it.
  QTemporaryDir temp_;
  ScreenShotController ctl_{nullptr};
  std::vector<QString> signalled_;
};

TEST_F(ScreenShotControllerTest, ConfirmWritesThePictureIntoAPrivateFolderAndTheClipboard) {
  EXPECT_FALSE(ctl_.isRunning());
  StartCapture();
  EXPECT_TRUE(ctl_.isRunning());
  // Columns 1900 to 1939 and rows 10 to 29 give 40 x 20, with the first 20 columns red and the
  // rest blue.
  Locked(QPoint(1900, 10), QPoint(1939, 29));
  // The file is named after the time in milliseconds, so a moment taken before the click is a
  // lower bound for the name.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  ctl_.curtain()->toolBar()->toolButton(Confirm)->click();
  ASSERT_TRUE(WaitWithPosts([this] { return !signalled_.empty(); }));
  ASSERT_EQ(1u, signalled_.size());
  const QFileInfo file(signalled_[0]);
  EXPECT_EQ(Folder(), file.absolutePath());
  EXPECT_GE(file.completeBaseName().toLongLong(), before);
  EXPECT_EQ("jpg", file.suffix());
  const QImage written(signalled_[0], "JPG");
  ASSERT_EQ(QSize(40, 20), written.size());
  // JPEG does not keep colours exactly, so the strong channel is checked against a threshold.
  EXPECT_GT(written.pixelColor(5, 10).red(), 200);
  EXPECT_GT(written.pixelColor(35, 10).blue(), 200);
  struct stat info;
  // lstat looks at the entry itself, so a link in the folder's place would not pass for the
  // folder. The mode must let only the owner in.
  ASSERT_EQ(0, lstat(Folder().toLocal8Bit().constData(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777);
  EXPECT_EQ(QSize(40, 20), QApplication::clipboard()->image().size());
  EXPECT_FALSE(ctl_.isRunning());
  EXPECT_FALSE(ctl_.curtain()->isVisible());
}

// Whether a decoded JPEG pixel is `expected` within what the encoding changes of flat colours.
bool Near(const QColor& expected, const QColor& seen) {
  // Up to 47 per channel is accepted. The red, blue and green used here differ by 200 or more in
  // at least two channels, so one can't be taken for another.
  return std::abs(expected.red() - seen.red()) < 48 && std::abs(expected.green() - seen.green()) < 48 &&
         std::abs(expected.blue() - seen.blue()) < 48;
}

TEST_F(ScreenShotControllerTest, WhileThePictureIsWrittenTheEditorAnswersAndTheFileComesWholeAsConfirmed) {
  StartCapture();
  // Across both screens (red, then blue from x 120), a rectangle drawn on it with a wide green pen.
  Locked(QPoint(1800, 10), QPoint(2099, 209));
  ctl_.curtain()->toolBar()->toolButton(DrawRect)->click();
  PaintController* painter = ctl_.curtain()->board()->paintController();
  painter->setPen(QPen(QColor(0, 200, 0), 12));
  painter->setBeginPoint(QPoint(20, 20));
  painter->setEndPoint(QPoint(260, 160));
  // Taken before Confirm, this is the reference for both the file and the clipboard.
  const QImage confirmed = ctl_.curtain()->GetCaptureImage();
  ctl_.curtain()->toolBar()->toolButton(Confirm)->click();

  // The click is back before the picture: the editor is up and answers. What it draws now is not in the picture
  // confirmed, and a second Confirm writes no second file.
  EXPECT_TRUE(signalled_.empty());
  EXPECT_TRUE(ctl_.isRunning());
  EXPECT_TRUE(ctl_.curtain()->isVisible());
  // Draws a second rectangle while the first picture may still be being written. Its left side
  // runs through (150, 100), which was plain blue at the time of Confirm.
  painter->setBeginPoint(QPoint(150, 60));
  painter->setEndPoint(QPoint(250, 140));
  EXPECT_EQ(2, painter->layerCount());
  EXPECT_EQ(QColor(0, 200, 0), painter->generateImage().pixelColor(150, 100));
  EXPECT_FALSE(ctl_.curtain()->grab().isNull());
  ctl_.curtain()->toolBar()->toolButton(Confirm)->click();

  ASSERT_TRUE(WaitWithPosts([this] { return !signalled_.empty(); }));
  // First the writers finish, then the UI thread runs what they posted. Only after both would a
  // second file or a second signal have shown up.
  ASSERT_TRUE(PictureWriterPool()->waitForDone(60000));
  ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
  ASSERT_EQ(1u, signalled_.size());
  EXPECT_EQ(QStringList{QFileInfo(signalled_[0]).fileName()}, QDir(Folder()).entryList(QDir::Files));
  EXPECT_FALSE(ctl_.isRunning());
  // Whole: the decoder reads it to its end, and it is the picture as confirmed.
  QImageReader reader(signalled_[0], "JPG");
  // Reading through a reader keeps the decoder's error text for the failure message.
  const QImage written = reader.read();
  ASSERT_FALSE(written.isNull()) << reader.errorString().toStdString();
  ASSERT_EQ(confirmed.size(), written.size());
  // In turn: red inside the rectangle, blue inside it, its top side, its right side, the place
  // where the later stroke went and must be missing, and the last pixel, which a file cut short
  // would lack.
  for (const QPoint at :
       {QPoint(60, 100), QPoint(200, 100), QPoint(200, 20), QPoint(260, 60), QPoint(150, 100), QPoint(299, 199)}) {
    EXPECT_TRUE(Near(confirmed.pixelColor(at), written.pixelColor(at)))
        << at.x() << "," << at.y() << " " << written.pixelColor(at).name().toStdString();
  }
  // The clipboard image is not compressed, so it must match exactly. It is converted first because
  // images of different formats do not compare equal.
  EXPECT_EQ(confirmed, QApplication::clipboard()->image().convertToFormat(confirmed.format()));
}

TEST_F(ScreenShotControllerTest, AResultStillBeingWrittenWhenTheCaptureEndsOrRestartsLeavesNoFile) {
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<QString> delivered;
    bool running;
  } cases[] = {
      {"Esc", [this] { PressEscape(ctl_.curtain()); }, {QString()}, false},
      {"a new capture", [this] { ctl_.start(); }, {}, true},
  };
  // A known text in the clipboard shows afterwards whether an abandoned picture was put there.
  QApplication::clipboard()->setText("before");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signalled_.clear();
    StartCapture();
    Locked(QPoint(10, 10), QPoint(50, 50));
    ctl_.curtain()->toolBar()->toolButton(Confirm)->click();
    // Runs directly after Confirm, without waiting for the writer. Esc must deliver one empty
    // path, while a restart delivers nothing yet because the new capture is still running.
    c.act();
    // Empties the pool, then the UI thread's tasks, then Qt's own events, so a late result has had
    // its chance to appear before the checks.
    ASSERT_TRUE(PictureWriterPool()->waitForDone(60000));
    ASSERT_TRUE(cef_testing::FlushThread(TID_UI));
    QCoreApplication::processEvents();
    EXPECT_EQ(c.delivered, signalled_);
    EXPECT_EQ(c.running, ctl_.isRunning());
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ("before", QApplication::clipboard()->text());
    // One case leaves a capture running; the next has to begin without it.
    ctl_.uninit();
  }
}

TEST_F(ScreenShotControllerTest, NothingWrittenMeansNoPath) {
  struct Case {
    const char* name;
    bool region;
    std::function<void()> act;
  } cases[] = {
      {"double click before a region", false,
       [this] {
         // A double click asks for an accepted end, but with no region locked there is no image,
         // so the path must be empty all the same.
         QMouseEvent twice(QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
         QCoreApplication::sendEvent(ctl_.curtain(), &twice);
       }},
      {"Esc", true, [this] { PressEscape(ctl_.curtain()); }},
      {"Cancel", true, [this] { ctl_.curtain()->toolBar()->toolButton(Cancel)->click(); }},
  };
  QApplication::clipboard()->setText("before");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signalled_.clear();
    StartCapture();
    if (c.region)
      Locked(QPoint(10, 10), QPoint(50, 50));
    c.act();
    ASSERT_TRUE(WaitWithPosts([this] { return !signalled_.empty(); }));
    EXPECT_EQ(std::vector<QString>{QString()}, signalled_);
    // The folder may not exist at all at this point; its listing is then empty too.
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ("before", QApplication::clipboard()->text());
    EXPECT_FALSE(ctl_.isRunning());
  }
}

TEST_F(ScreenShotControllerTest, AFolderThatIsNotOursGivesNoPath) {
  struct Case {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"a link to another folder",
       [this] {
         QDir(temp_.path()).mkdir("elsewhere");
         // The link sits where the picture folder should be, so a writer that followed it would
         // put the file into "elsewhere".
         ASSERT_EQ(
             0, symlink((temp_.path() + "/elsewhere").toLocal8Bit().constData(), Folder().toLocal8Bit().constData()));
       }},
      {"a file", [this] { QFile(Folder()).open(QIODevice::WriteOnly); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // removeRecursively() ends with removing a directory, which does not work on a link or a plain
    // file; QFile::remove() clears those.
    QDir(Folder()).removeRecursively();
    QFile::remove(Folder());
    c.plant();
    signalled_.clear();
    StartCapture();
    Locked(QPoint(10, 10), QPoint(50, 50));
    ctl_.curtain()->toolBar()->toolButton(Confirm)->click();
    // There is no wait here: the folder is refused before anything is written, so the empty path
    // arrives during the click.
    EXPECT_EQ(std::vector<QString>{QString()}, signalled_);
    EXPECT_TRUE(QDir(temp_.path() + "/elsewhere").entryList(QDir::Files).isEmpty());
  }
}

TEST_F(ScreenShotControllerTest, AnOpenFolderOfOursIsClosedAndAnExistingFileNeverOverwritten) {
  ASSERT_TRUE(QDir(temp_.path()).mkdir("vonmirgov_qt_pic"));
  // Set explicitly, because the mode mkdir gives depends on the process's umask.
  chmod(Folder().toLocal8Bit().constData(), 0777);
  StartCapture();
  Locked(QPoint(10, 10), QPoint(50, 50));
  const QString taken = Folder() + "/taken.jpg";
  QFile(taken).open(QIODevice::WriteOnly);
  // Calls quit() with a path that already exists, which a Confirm with its time-based name would
  // hardly produce.
  ctl_.quit(taken);
  ASSERT_TRUE(WaitWithPosts([this] { return !signalled_.empty(); }));
  EXPECT_EQ(std::vector<QString>{QString()}, signalled_);
  // The file was created empty, so a size of 0 shows that the picture was not written over it.
  EXPECT_EQ(0, QFileInfo(taken).size());
  // A folder that belongs to the user is still accepted when its mode is too open; it is narrowed
  // to the owner instead of refused.
  EXPECT_FALSE(ScreenShotController::PictureFolder().isEmpty());
  struct stat info;
  ASSERT_EQ(0, lstat(Folder().toLocal8Bit().constData(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777);
}

TEST_F(ScreenShotControllerTest, ACallbackServesOneCaptureAndTheLatestReplacesAnEarlierOne) {
  std::vector<QString> a, b;
  ctl_.ensureInit();
  // Installed once for all three starts below, since the fake returns the same screens each time
  // it is asked.
  ctl_.curtain()->setScreenSource(std::make_unique<FakeScreens>(SideBySide(QPoint(0, 0))));
  ctl_.startWithCallback([&](const QString& path) { a.push_back(path); });
  // Replaces the first callback while its capture is running. The first is dropped without a call,
  // not even with an empty path.
  ctl_.startWithCallback([&](const QString& path) { b.push_back(path); });
  Locked(QPoint(10, 10), QPoint(50, 50));
  ctl_.curtain()->toolBar()->toolButton(Confirm)->click();
  ASSERT_TRUE(WaitWithPosts([&b] { return !b.empty(); }));
  EXPECT_TRUE(a.empty());
  ASSERT_EQ(1u, b.size());
  EXPECT_FALSE(b[0].isEmpty());
  // A capture started with a callback reports to the callback instead of the signal.
  EXPECT_TRUE(signalled_.empty());
  // Started without a callback, so the end goes to the signal again and `b` must not grow: a
  // callback is used up by its capture.
  ctl_.start();
  PressEscape(ctl_.curtain());
  EXPECT_EQ(1u, b.size());
  EXPECT_EQ(std::vector<QString>{QString()}, signalled_);
}

TEST_F(ScreenShotControllerTest, SaveAsDeliversNoPathAndWritesNothingToTheFolder) {
  QTemporaryDir elsewhere;
  StartCapture();
  ctl_.curtain()->setSaveFileChooserForTesting([&](const QString&) { return elsewhere.filePath("mine.jpg"); });
  Locked(QPoint(10, 10), QPoint(50, 50));
  ctl_.curtain()->toolBar()->toolButton(SaveAs)->click();
  ASSERT_TRUE(WaitWithPosts([this] { return !signalled_.empty(); }));
  // The user's own file is not a result for the caller, so an empty path is signalled although a
  // picture was saved.
  EXPECT_EQ(std::vector<QString>{QString()}, signalled_);
  EXPECT_TRUE(QFileInfo(elsewhere.filePath("mine.jpg")).size() > 0);
  EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty());
}

TEST(ScreenShotControllerInstance, OneControllerServesTheWholeProcess) {
  // The application object has to exist before the controller, which works with widgets.
  App();
  ScreenShotController* first = ScreenShotController::Instance();
  EXPECT_EQ(first, ScreenShotController::Instance());
  // Without a parent, no other QObject deletes the shared controller along with itself.
  EXPECT_EQ(nullptr, first->parent());
  EXPECT_FALSE(first->isRunning());
}

}  // namespace
}  // namespace client_zell
