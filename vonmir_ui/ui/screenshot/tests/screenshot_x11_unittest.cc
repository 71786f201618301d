// The screenshot tool end to end on an X server of the test's own: a window of a known picture, the real grab,
// a drag and clicks and keys sent through the X server (xdotool), the JPEG checked by an independent decoder,
// the clipboard read back by xclip.
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "platform/cef/testing/xvfb_environment.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/screenshot/board_widget.h"
#include "vonmir_ui/ui/screenshot/curtain_widget.h"
#include "vonmir_ui/ui/screenshot/edit_tool_widget.h"
#include "vonmir_ui/ui/screenshot/screenshot_controller.h"
#include "vonmir_ui/ui/screenshot/tests/screenshot_test_support.h"

namespace client_zell {
namespace {

const ::testing::Environment* const kXvfb = ::testing::AddGlobalTestEnvironment(new cef_testing::XvfbEnvironment);

using ui_testing::WaitFor;

// The whole 1280 x 800 screen: four coloured quarters with a grey bar across the middle.
QColor PatternAt(int x, int y) {
  if (y >= 380 && y < 420)
    return QColor(128, 128, 128);
  if (y < 400)
    return x < 640 ? QColor(220, 30, 30) : QColor(30, 160, 40);
  return x < 640 ? QColor(30, 60, 200) : QColor(240, 220, 40);
}

class PatternWindow : public QWidget {
 public:
  PatternWindow() {
    setWindowFlags(Qt::FramelessWindowHint);
    setGeometry(0, 0, 1280, 800);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    for (QRect part : {QRect(0, 0, 640, 400), QRect(640, 0, 640, 400), QRect(0, 400, 640, 400),
                       QRect(640, 400, 640, 400), QRect(0, 380, 1280, 40)})
      painter.fillRect(part, PatternAt(part.center().x(), part.center().y()));
  }
};

QApplication* XcbApp() {
  qputenv("QT_QPA_PLATFORM", "xcb");
  return ui_testing::App();
}

// Runs a command to its end while the event loop goes on, so the client can answer the X server meanwhile.
QByteArray RunToEnd(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  WaitFor([&] { return process.state() == QProcess::NotRunning; });
  return process.readAllStandardOutput();
}

void Xdotool(const QStringList& args) {
  RunToEnd("xdotool", args);
}

class ScreenshotX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = XcbApp();
    ASSERT_EQ("xcb", QGuiApplication::platformName());
    biz::AppContext::Instance().set_tmp_files_dir(base::FilePath(temp_.path().toStdString()));
    pattern_ = std::make_unique<PatternWindow>();
    pattern_->show();
    ASSERT_TRUE(WaitFor([] {
      const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
      return screen.pixelColor(1000, 700) == PatternAt(1000, 700) && screen.pixelColor(10, 10) == PatternAt(10, 10);
    }));
    QObject::connect(&ctl_, &ScreenShotController::signalExited, [this](const QString& p) { delivered_.push_back(p); });
  }
  void TearDown() override { ctl_.uninit(); }

  void StartCapture() {
    ctl_.start();
    CurtainWidget* curtain = ctl_.curtain();
    ASSERT_TRUE(WaitFor([curtain] { return curtain->windowHandle() && curtain->windowHandle()->isExposed(); }));
    // No window manager runs here to give the new window the focus; the test gives it as one would, again
    // while a focus change of the last test still arrives.
    // Keys go to the focus window.
    auto focused = [curtain] { return QGuiApplication::focusWindow() == curtain->windowHandle(); };
    ASSERT_TRUE(WaitFor([&] {
      if (!focused())
        Xdotool({"windowfocus", "--sync", QString::number(curtain->winId())});
      return focused();
    }));
  }
  void ClickGlobal(QPoint at, int times = 1) {
    Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat", QString::number(times),
             "--delay", "60", "1"});
  }
  QString Folder() const { return temp_.path() + "/vonmirgov_qt_pic"; }

  QApplication* app_ = nullptr;
  QTemporaryDir temp_;
  std::unique_ptr<PatternWindow> pattern_;
  ScreenShotController ctl_{nullptr};
  std::vector<QString> delivered_;
};

TEST_F(ScreenshotX11Test, ADraggedRegionIsWrittenCopiedAndDelivered) {
  StartCapture();
  ASSERT_EQ(1, ctl_.curtain()->screenInfos().size());
  EXPECT_EQ(QRect(0, 0, 1280, 800), ctl_.curtain()->screenInfos()[0]->rect);
  // Across all four quarters and the grey bar.
  Xdotool({"mousemove", "560", "300", "mousedown", "1", "mousemove", "640", "360", "mousemove", "719", "459", "mouseup",
           "1"});
  ASSERT_TRUE(WaitFor([this] { return ctl_.curtain()->state() == CurtainWidget::StateLock; }));
  EXPECT_EQ(QRect(QPoint(560, 300), QPoint(719, 459)), ctl_.curtain()->alternativeRect());
  QToolButton* confirm = ctl_.curtain()->toolBar()->toolButton(Confirm);
  ASSERT_TRUE(WaitFor([confirm] { return confirm->isVisible(); }));
  ClickGlobal(confirm->mapToGlobal(confirm->rect().center()));
  ASSERT_TRUE(WaitWithPosts([this] { return !delivered_.empty(); }));
  ASSERT_EQ(1u, delivered_.size());
  const QString path = delivered_[0];
  EXPECT_TRUE(path.startsWith(Folder() + "/"));
  EXPECT_FALSE(ctl_.isRunning());

  // The expected picture, and the JPEG compared with it by Pillow's decoder: size and mean error per channel.
  QImage expected(160, 160, QImage::Format_RGB32);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 160; ++x)
      expected.setPixelColor(x, y, PatternAt(560 + x, 300 + y));
  const QString expected_png = temp_.filePath("expected.png");
  ASSERT_TRUE(expected.save(expected_png));
  const QString compare =
      "import sys\nfrom PIL import Image, ImageChops, ImageStat\n"
      "a = Image.open(sys.argv[1]).convert('RGB')\nb = Image.open(sys.argv[2]).convert('RGB')\n"
      "print(a.size[0], a.size[1], max(ImageStat.Stat(ImageChops.difference(a, b)).mean) if a.size == b.size "
      "else 999)\n";
  const QStringList verdict =
      QString::fromUtf8(RunToEnd("/usr/bin/python3", {"-c", compare, path, expected_png})).trimmed().split(' ');
  ASSERT_EQ(3, verdict.size()) << verdict.join(' ').toStdString();
  EXPECT_EQ("160", verdict[0]);
  EXPECT_EQ("160", verdict[1]);
  EXPECT_LT(verdict[2].toDouble(), 4.0);
  EXPECT_EQ(QByteArray("\xff\xd8\xff", 3), [&] {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.read(3);
  }());

  // The clipboard holds the same picture for other programs.
  const QByteArray png = RunToEnd("xclip", {"-o", "-selection", "clipboard", "-t", "image/png"});
  const QImage pasted = QImage::fromData(png, "PNG");
  ASSERT_EQ(QSize(160, 160), pasted.size());
  EXPECT_EQ(PatternAt(560, 300), pasted.pixelColor(0, 0));
  EXPECT_EQ(PatternAt(719, 459), pasted.pixelColor(159, 159));
}

TEST_F(ScreenshotX11Test, EscAndADoubleClickWithoutARegionDeliverNothing) {
  StartCapture();
  Xdotool({"key", "Escape"});
  ASSERT_TRUE(WaitFor([this] { return delivered_.size() == 1; }));
  StartCapture();
  ClickGlobal(QPoint(900, 200), 2);
  ASSERT_TRUE(WaitWithPosts([this] { return delivered_.size() == 2; }));
  EXPECT_EQ((std::vector<QString>{QString(), QString()}), delivered_);
  EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty());
  EXPECT_FALSE(ctl_.isRunning());
}

TEST_F(ScreenshotX11Test, AfterTheTextBoxHidesKeysReachAnotherWindow) {
  BoardWidget board(nullptr);
  board.setGeometry(100, 100, 300, 200);
  board.show();
  QImage white(300, 200, QImage::Format_ARGB32);
  white.fill(Qt::white);
  board.startEdit(EmbedText, white);
  QLineEdit other;
  other.setGeometry(600, 100, 300, 40);
  other.show();
  ASSERT_TRUE(WaitFor([&] { return board.windowHandle()->isExposed() && other.windowHandle()->isExposed(); }));

  board.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return board.isActiveWindow(); }));
  board.showTextEdit(QPoint(10, 10));
  Xdotool({"type", "--delay", "20", "ab"});
  ASSERT_TRUE(WaitFor([&] { return board.textEdit()->toPlainText() == "ab"; }));

  board.onEditTypeChanged(DrawRect);
  EXPECT_FALSE(board.isTextEditVisible());
  other.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return other.isActiveWindow(); }));
  other.setFocus();
  Xdotool({"type", "--delay", "20", "cd"});
  ASSERT_TRUE(WaitFor([&] { return other.text() == "cd"; }));
  EXPECT_EQ(1, board.paintController()->layerCount());
}

}  // namespace
}  // namespace client_zell
