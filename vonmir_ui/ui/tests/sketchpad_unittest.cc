#include "vonmir_ui/ui/sketchpad.h"

#include <cstdlib>
#include <string>

#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QMovie>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "include/cef_app.h"
#include "testing/claimed_pictures.h"
#include "testing/peak_memory.h"
#include "utility/picture_reader.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/test_pictures.h"
#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

class SketchpadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_testing::App();
    ASSERT_TRUE(dir_.isValid());
    pad_.resize(400, 300);
  }

  // A still picture of one colour, written by Qt in `format` whatever the name says.
  QString Still(int width, int height, const QString& name, const char* format = "PNG") {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = dir_.path() + "/" + name;
    EXPECT_TRUE(image.save(path, format)) << name.toStdString();
    return path;
  }
  // Runs the Qt loop and the UI thread's tasks, where a decoded picture arrives, until `done`.
  static bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
      if (elapsed.elapsed() > 60000)
        return false;
      CefDoMessageLoopWork();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  bool Decoded() {
    return PumpUntil([this] { return pad_.innerImage()->hasPicture(); });
  }
  QString Written(const QByteArray& bytes, const QString& name) {
    const QString path = dir_.path() + "/" + name;
    EXPECT_TRUE(picture_testing::WriteFile(path, bytes)) << name.toStdString();
    return path;
  }
  QString Animated(const QString& name) {
    const QString path = ui_testing::AnimatedGif(dir_, name);
    EXPECT_FALSE(path.isEmpty()) << name.toStdString();
    return path;
  }

  QApplication* app_ = ui_testing::App();
  QTemporaryDir dir_;
  Sketchpad pad_{nullptr};
};

TEST_F(SketchpadTest, SizeRule) {
  struct Case {
    int zoom, rotation;
    QSize size;
  };
  const Case cases[] = {
      {0, 0, {1000, 600}},   {-3, 0, {512, 307}},   {1, 0, {1200, 720}},    {-1, 0, {800, 480}},   {0, 90, {600, 1000}},
      {0, 270, {600, 1000}}, {0, 360, {1000, 600}}, {14, 0, {12839, 7703}}, {-3, -90, {307, 512}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.size, InnerImage::calculateSize(1000, 600, c.zoom, c.rotation)) << c.zoom << " " << c.rotation;
}

TEST_F(SketchpadTest, ZoomAndRotationOfAStillPicture) {
  pad_.setImage(Still(1000, 600, "wide.png"));
  EXPECT_FALSE(pad_.isGif());
  EXPECT_EQ(QSize(1000, 600), pad_.innerImage()->size());
  const struct { int asked, stored; } turns[] = {{-90, 270}, {450, 90}, {360, 360}, {-450, 270}};
  for (const auto& turn : turns) {
    pad_.setRotate(turn.asked);
    EXPECT_EQ(turn.stored, pad_.rotate()) << turn.asked;
  }
  pad_.setRotate(-90);
  EXPECT_EQ(QSize(600, 1000), pad_.innerImage()->size());
  pad_.setRotate(0);
  pad_.setZoom(-3);
  EXPECT_EQ(QSize(512, 307), pad_.innerImage()->size());
  for (int ignored : {15, -15}) {
    pad_.setZoom(ignored);
    EXPECT_EQ(-3, pad_.zoom());
    EXPECT_EQ(QSize(512, 307), pad_.innerImage()->size());
  }
  // A new picture starts over.
  pad_.setRotate(90);
  pad_.setImage(Still(100, 50, "small.png"));
  EXPECT_EQ(0, pad_.zoom());
  EXPECT_EQ(0, pad_.rotate());
}

TEST_F(SketchpadTest, FitOnlyShrinks) {
  pad_.setImage(Still(1000, 600, "wide.png"));
  pad_.showFit();
  // 400 x 300: 0.8^3 gives 512 wide, 0.8^4 409, 0.8^5 327 x 196.
  EXPECT_EQ(-5, pad_.zoom());
  // A resize fits nothing again, smaller or larger.
  for (const QSize& size : {QSize(200, 150), QSize(1600, 1200)}) {
    pad_.resize(size);
    QCoreApplication::processEvents();
    EXPECT_EQ(-5, pad_.zoom()) << size.width();
  }
  pad_.resize(400, 300);
  pad_.setImage(Still(100, 50, "small.png"));
  pad_.showFit();
  EXPECT_EQ(0, pad_.zoom());
  pad_.setImage(Still(20000, 10, "long.png"));
  pad_.showFit();
  EXPECT_EQ(-14, pad_.zoom());
  // A file that is no picture: nothing to fit, nothing shown.
  QFile text(dir_.path() + "/note.png");
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture");
  text.close();
  pad_.setImage(text.fileName());
  pad_.showFit();
  EXPECT_EQ(0, pad_.zoom());
  EXPECT_EQ(QSize(0, 0), pad_.innerImage()->size());
}

TEST_F(SketchpadTest, GifToldByContent) {
  const QString animated = Animated("anim.png");
  pad_.setImage(animated);
  EXPECT_TRUE(pad_.isGif());
  EXPECT_EQ(QSize(60, 40), pad_.innerImage()->size());
  QMovie* movie = pad_.innerImage()->findChild<QMovie*>();
  ASSERT_NE(nullptr, movie);
  EXPECT_EQ(QMovie::Running, movie->state());
  EXPECT_EQ(2, movie->frameCount());
  pad_.setRotate(-90);
  EXPECT_EQ(0, pad_.rotate());
  EXPECT_EQ(QSize(60, 40), pad_.innerImage()->size());

  pad_.setImage(Still(60, 40, "still.gif"));
  EXPECT_FALSE(pad_.isGif());
  EXPECT_NE(QMovie::Running, movie->state());
  pad_.setRotate(-90);
  EXPECT_EQ(270, pad_.rotate());
}

TEST_F(SketchpadTest, DragMovesTheScrollBars) {
  pad_.show();
  QCoreApplication::processEvents();
  pad_.setImage(Still(2000, 1500, "big.png"));
  // Centred after the size change.
  ASSERT_GT(pad_.horizontalScrollBar()->maximum(), 100);
  const int h = pad_.horizontalScrollBar()->value();
  const int v = pad_.verticalScrollBar()->value();
  EXPECT_EQ((pad_.horizontalScrollBar()->minimum() + pad_.horizontalScrollBar()->maximum()) / 2, h);
  EXPECT_EQ((pad_.verticalScrollBar()->minimum() + pad_.verticalScrollBar()->maximum()) / 2, v);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pad_.viewport(), &press);
  QMouseEvent move(QEvent::MouseMove, QPointF(130, 80), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pad_.viewport(), &move);
  EXPECT_EQ(h - 30, pad_.horizontalScrollBar()->value());
  EXPECT_EQ(v + 20, pad_.verticalScrollBar()->value());
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(130, 80), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pad_.viewport(), &release);
  QMouseEvent later(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pad_.viewport(), &later);
  EXPECT_EQ(h - 30, pad_.horizontalScrollBar()->value());
}

// Far above what a bounded picture costs, far below what a picture claiming 20000 x 20000 takes decoded in full.
constexpr double kMostGrowthMb = 600;

TEST_F(SketchpadTest, APictureClaimingHugeSidesIsShownScaledOrNotAtAll) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize shown;  // at zoom 0
  } cases[] = {
      {"photo.jpg", picture_testing::JpegClaiming(20000, 20000), {5000, 5000}},
      {"wide.jpg", picture_testing::JpegClaiming(60000, 3000), {30000, 1500}},
      {"plain.png", picture_testing::PngClaiming(20000, 20000), {0, 0}},
      {"screen.gif", picture_testing::GifClaiming(65535, 65535), {0, 0}},
      {"empty.png", picture_testing::PngClaiming(0, 0), {0, 0}},
      {"cut.png", picture_testing::Written(40, 20, "PNG").left(24), {0, 0}},
  };
  pad_.show();
  for (const Case& c : cases) {
    const QString path = Written(c.bytes, c.name);
    const double growth = peak_memory::PeakGrowthMb([&] {
      pad_.reset();
      pad_.setImage(path);
      pad_.showFit();
      pad_.setZoom(0);
      if (!c.shown.isEmpty()) {
        EXPECT_TRUE(Decoded()) << c.name;
      }
      pad_.repaint();
    });
    EXPECT_EQ(c.shown, pad_.innerImage()->size()) << c.name;
    EXPECT_FALSE(pad_.isGif()) << c.name;
    EXPECT_LT(growth, kMostGrowthMb) << c.name;
  }
}

// Zoom, turn and paint work on the picture decoded when it was set: the file is not read again.
TEST_F(SketchpadTest, ThePictureIsDecodedOnceAndKeptWithItsTurnedCopy) {
  pad_.resize(300, 300);
  pad_.show();
  const QString path = ui_testing::TwoBandPicture(dir_, "bands");
  pad_.setImage(path);
  ASSERT_TRUE(QFile::remove(path));
  // Red above and blue below; a quarter turn anticlockwise puts red on the left, a whole turn back above.
  struct Turn {
    int degrees;
    QPoint red, blue;
  } turns[] = {
      {-90, {20, 50}, {80, 50}}, {90, {80, 50}, {20, 50}}, {180, {50, 80}, {50, 20}}, {360, {50, 20}, {50, 80}}};
  for (const Turn& turn : turns) {
    pad_.setRotate(turn.degrees);
    const QImage shown = pad_.innerImage()->grab().toImage();
    ASSERT_EQ(QSize(100, 100), shown.size()) << turn.degrees;
    EXPECT_EQ(QColor(Qt::red), shown.pixelColor(turn.red)) << turn.degrees;
    EXPECT_EQ(QColor(Qt::blue), shown.pixelColor(turn.blue)) << turn.degrees;
  }
  pad_.setZoom(2);
  const QImage zoomed = pad_.innerImage()->grab().toImage();
  ASSERT_EQ(QSize(144, 144), zoomed.size());
  EXPECT_GT(ui_testing::CountPixels(zoomed, QRect(0, 0, 144, 60), QColor(Qt::red)), 144 * 50);
  EXPECT_GT(ui_testing::CountPixels(zoomed, QRect(0, 84, 144, 60), QColor(Qt::blue)), 144 * 50);
  pad_.showFit();
  EXPECT_EQ(2, pad_.zoom());
}

// Sized from its header at once, painted once a worker has decoded it; a picture set meanwhile wins.
TEST_F(SketchpadTest, ALargePictureDecodesOffTheUiThread) {
  pad_.resize(400, 300);
  pad_.show();
  const QString large = Still(2000, 1500, "large.png");
  const QString small = Still(40, 30, "small.png", "BMP");
  pad_.setImage(large);
  EXPECT_EQ(QSize(2000, 1500), pad_.innerImage()->size());
  EXPECT_FALSE(pad_.innerImage()->hasPicture());
  pad_.showFit();
  // 400 x 300: 0.8^8 gives 335 x 251.
  EXPECT_EQ(-8, pad_.zoom());
  ASSERT_TRUE(Decoded());
  const QImage shown = pad_.innerImage()->grab().toImage();
  EXPECT_EQ(QSize(335, 251), shown.size());
  EXPECT_EQ(QColor(Qt::red), shown.pixelColor(150, 100));

  pad_.setImage(large);
  pad_.setImage(small);
  ASSERT_TRUE(pad_.innerImage()->hasPicture());
  // Decodes run one after another: once a later one has arrived, the large picture's answer has come and gone.
  Sketchpad other(nullptr);
  other.setImage(Still(1800, 1200, "later.png"));
  ASSERT_TRUE(PumpUntil([&other] { return other.innerImage()->hasPicture(); }));
  EXPECT_EQ(QSize(40, 30), pad_.innerImage()->size());
  EXPECT_EQ(QColor(Qt::red), pad_.innerImage()->grab().toImage().pixelColor(20, 15));
}

}  // namespace
}  // namespace client_zell
