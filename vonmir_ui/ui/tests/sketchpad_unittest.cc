#include "vonmir_ui/ui/sketchpad.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "include/cef_app.h"
#include "testing/claimed_pictures.h"
#include "testing/crafted_pictures.h"
#include "testing/stalled_pictures.h"
#include "testing/peak_memory.h"
#include "utility/fatal_pictures.h"
#include "utility/picture_decoder_process.h"
#include "utility/picture_decoders.h"
#include "utility/picture_file.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/test_pictures.h"
#include "vonmir_ui/testing/ui_queue.h"
#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

class SketchpadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_testing::App();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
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
  static bool PumpUntil(const std::function<bool()>& done) { return ui_testing::WaitForUiQueue(done); }
  bool Decoded() {
    return PumpUntil([this] { return pad_.innerImage()->hasPicture(); });
  }
  // Decoded, or refused.
  bool Settled() {
    return PumpUntil([this] { return !pad_.innerImage()->decoding(); });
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
  pad_.setImage(Still(500, 300, "wide.png"));
  ASSERT_TRUE(Decoded());
  EXPECT_FALSE(pad_.isGif());
  EXPECT_EQ(QSize(500, 300), pad_.innerImage()->size());
  const struct { int asked, stored; } turns[] = {{-90, 270}, {450, 90}, {360, 360}, {-450, 270}};
  for (const auto& turn : turns) {
    pad_.setRotate(turn.asked);
    EXPECT_EQ(turn.stored, pad_.rotate()) << turn.asked;
  }
  pad_.setRotate(-90);
  EXPECT_EQ(QSize(300, 500), pad_.innerImage()->size());
  pad_.setRotate(0);
  pad_.setZoom(-3);
  EXPECT_EQ(QSize(256, 153), pad_.innerImage()->size());
  for (int ignored : {15, -15}) {
    pad_.setZoom(ignored);
    EXPECT_EQ(-3, pad_.zoom());
    EXPECT_EQ(QSize(256, 153), pad_.innerImage()->size());
  }
  // A new picture starts over.
  pad_.setRotate(90);
  pad_.setImage(Still(100, 50, "small.png"));
  EXPECT_EQ(0, pad_.zoom());
  EXPECT_EQ(0, pad_.rotate());
  ASSERT_TRUE(Decoded());
}

std::vector<std::string>& DebugLines() {
  static std::vector<std::string> lines;
  return lines;
}

void CollectDebugLine(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtDebugMsg)
    DebugLines().push_back(text.toStdString());
}

// The canvas writes its picture's size once it is set, and its own size at each resize, through the Qt debug
// stream.
TEST_F(SketchpadTest, SettingAPictureAndResizingWriteTheirDebugLines) {
  DebugLines().clear();
  const QtMessageHandler previous = qInstallMessageHandler(&CollectDebugLine);
  const QString path = Still(50, 30, "small.png");
  pad_.setImage(path);
  const bool decoded = Decoded();
  pad_.show();
  pad_.resize(420, 310);
  QApplication::processEvents();
  qInstallMessageHandler(previous);
  ASSERT_TRUE(decoded);
  const std::string set_line =
      "set image size:  QSize(50, 30)  path:  \"" + path.toStdString() + "\"  zoom  0  wsize  QSize(50, 30)";
  EXPECT_NE(DebugLines().end(), std::find(DebugLines().begin(), DebugLines().end(), set_line));
  EXPECT_NE(DebugLines().end(),
            std::find(DebugLines().begin(), DebugLines().end(), "#######  QSize(420, 310) QSize(50, 30)"));
}

TEST_F(SketchpadTest, FitOnlyShrinks) {
  pad_.setImage(Still(500, 300, "wide.png"));
  // Asked for before the picture has come: made once it has.
  pad_.showFit();
  ASSERT_TRUE(Decoded());
  // 400 x 300: 0.8 gives 400 x 240.
  EXPECT_EQ(-1, pad_.zoom());
  // A resize fits nothing again, smaller or larger.
  for (const QSize& size : {QSize(200, 150), QSize(1600, 1200)}) {
    pad_.resize(size);
    QCoreApplication::processEvents();
    EXPECT_EQ(-1, pad_.zoom()) << size.width();
  }
  pad_.resize(400, 300);
  pad_.setImage(Still(100, 50, "small.png"));
  ASSERT_TRUE(Decoded());
  pad_.showFit();
  EXPECT_EQ(0, pad_.zoom());
  // Not below -14, however little room there is.
  pad_.resize(10, 10);
  pad_.setImage(Still(700, 10, "long.png"));
  ASSERT_TRUE(Decoded());
  pad_.showFit();
  EXPECT_EQ(-14, pad_.zoom());
  // A file that is no picture: nothing to fit, nothing shown.
  QFile text(dir_.path() + "/note.png");
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture");
  text.close();
  pad_.setImage(text.fileName());
  pad_.showFit();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(0, pad_.zoom());
  EXPECT_EQ(QSize(0, 0), pad_.innerImage()->size());
}

// A GIF's frames come decoded from its decoder and take turns on a timer; it does not turn.
TEST_F(SketchpadTest, GifToldByContent) {
  const QString animated = Animated("anim.png");
  pad_.setImage(animated);
  ASSERT_TRUE(PumpUntil([&] { return pad_.isGif(); }));
  EXPECT_EQ(QSize(60, 40), pad_.innerImage()->size());
  EXPECT_EQ(2, pad_.innerImage()->frameCount());
  const int first = pad_.innerImage()->currentFrame();
  EXPECT_TRUE(PumpUntil([&] { return pad_.innerImage()->currentFrame() != first; }));
  pad_.setRotate(-90);
  EXPECT_EQ(0, pad_.rotate());
  EXPECT_EQ(QSize(60, 40), pad_.innerImage()->size());

  pad_.setImage(Still(60, 40, "still.gif"));
  ASSERT_TRUE(Decoded());
  EXPECT_FALSE(pad_.isGif());
  EXPECT_EQ(0, pad_.innerImage()->frameCount());
  pad_.setRotate(-90);
  EXPECT_EQ(270, pad_.rotate());
}

TEST_F(SketchpadTest, DragMovesTheScrollBars) {
  pad_.show();
  QCoreApplication::processEvents();
  pad_.setImage(Still(2000, 1500, "big.png"));
  ASSERT_TRUE(Decoded());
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

// Nothing larger than the screen (800 x 600 offscreen) is decoded; a picture refused says so.
TEST_F(SketchpadTest, APictureClaimingHugeSidesIsShownFittedIntoTheScreenOrNotAtAll) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QSize shown;  // at zoom 0; empty when refused
  } cases[] = {
      {"photo.jpg", picture_testing::JpegClaiming(20000, 20000), {600, 600}},
      {"wide.jpg", picture_testing::JpegClaiming(60000, 3000), {800, 40}},
      {"large.png", picture_testing::Written(2000, 1500, "PNG"), {800, 600}},
      {"plain.png", picture_testing::PngClaiming(20000, 20000), {0, 0}},
      {"screen.gif", picture_testing::GifClaiming(65535, 65535), {0, 0}},
      {"empty.png", picture_testing::PngClaiming(0, 0), {0, 0}},
      {"cut.png", picture_testing::Written(40, 20, "PNG").left(24), {0, 0}},
  };
  pad_.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Written(c.bytes, c.name);
    const double growth = peak_memory::PeakGrowthMb([&] {
      pad_.reset();
      pad_.setImage(path);
      pad_.showFit();
      EXPECT_TRUE(Settled());
      pad_.setZoom(0);
      pad_.repaint();
    });
    EXPECT_EQ(c.shown, pad_.innerImage()->size());
    EXPECT_FALSE(pad_.isGif());
    EXPECT_EQ(c.shown.isEmpty(), pad_.innerImage()->refused());
    EXPECT_EQ(c.shown.isEmpty(), pad_.refusal()->isVisible());
    EXPECT_LT(growth, kMostGrowthMb);
  }
}

// A picture whose data does not hold what its header promised is refused once its decoder finds out; until then
// nothing is said.
TEST_F(SketchpadTest, APictureWhoseDataDoesNotDecodeSaysItCannotBeShown) {
  pad_.show();
  QByteArray cut = picture_testing::Written(400, 300, "PNG");
  cut.truncate(cut.size() / 2);
  cut.append("not the rest of a picture");
  pad_.setImage(Written(cut, "cut-later.png"));
  EXPECT_TRUE(pad_.innerImage()->decoding());
  EXPECT_FALSE(pad_.refusal()->isVisible());
  ASSERT_TRUE(PumpUntil([this] { return pad_.innerImage()->refused(); }));
  EXPECT_EQ(QSize(0, 0), pad_.innerImage()->size());
  EXPECT_TRUE(pad_.refusal()->isVisible());
  EXPECT_EQ(QString::fromUtf8("图片无法显示"), pad_.refusal()->text());
  // The next picture takes the words away.
  pad_.setImage(Still(40, 30, "next.png"));
  EXPECT_FALSE(pad_.refusal()->isVisible());
  ASSERT_TRUE(Decoded());
}

// The decoder killed while it decodes the picture the user opened (as a picture that takes it over would end it),
// and the fresh one that tries it once more killed too, costs that picture alone: the viewer says it cannot be
// shown, and the next picture shows.
TEST_F(SketchpadTest, ADecoderKilledWhileItDecodesCostsThatPictureAlone) {
  picture_testing::StallingDecoders stalls;
  pad_.show();
  // Held by its decoder while the test kills it.
  const QByteArray slow_picture = picture_testing::Written(640, 480, "PNG");
  const QString slow = Written(slow_picture, "slow.png");
  stalls.Stall(slow_picture);
  pad_.setImage(Still(40, 30, "first.png"));
  ASSERT_TRUE(Decoded());
  const pid_t decoder = utility::PictureDecoderPid(utility::DecodeLane::kOpened);
  ASSERT_GT(decoder, 0);
  pad_.setImage(slow);
  pid_t killed = -1;
  for (int death = 1; death <= 2; ++death) {
    // The retry's decoder is a fresh one.
    ASSERT_TRUE(PumpUntil([&] { return stalls.Held(slow_picture) >= death || !pad_.innerImage()->decoding(); }));
    ASSERT_TRUE(pad_.innerImage()->decoding()) << "answered before the decoder was killed";
    const pid_t decoding = utility::PictureDecoderPid(utility::DecodeLane::kOpened);
    ASSERT_EQ(death == 1, decoding == decoder);
    ASSERT_NE(killed, decoding);
    ASSERT_EQ(0, kill(decoding, SIGKILL));
    killed = decoding;
  }
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(pad_.innerImage()->refused());
  EXPECT_TRUE(pad_.refusal()->isVisible());
  EXPECT_EQ(QString::fromUtf8("图片无法显示"), pad_.refusal()->text());

  pad_.setImage(Still(60, 40, "next.png"));
  ASSERT_TRUE(Decoded());
  EXPECT_FALSE(pad_.refusal()->isVisible());
  EXPECT_EQ(QSize(60, 40), pad_.innerImage()->size());
  EXPECT_NE(decoder, utility::PictureDecoderPid(utility::DecodeLane::kOpened));
  EXPECT_NE(killed, utility::PictureDecoderPid(utility::DecodeLane::kOpened));
  // Opened again, the picture that killed its decoder is not handed to one: it says so at once.
  stalls.Release(slow_picture);
  const int64_t asked = utility::PictureDecoderRequests();
  pad_.setImage(slow);
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(pad_.refusal()->isVisible());
  EXPECT_EQ(asked, utility::PictureDecoderRequests());
  utility::ForgetFatalPicturesForTesting();
}

// An animation's first frame shows as soon as its decoder has it, laid out at the animation's size, and the
// animation plays once the rest have come. Its decoder killed while it decodes the rest (200 frames) costs the
// rest alone: killed once, as from outside, a fresh decoder brings them; killed again, the first frame stays shown
// as a still picture.
TEST_F(SketchpadTest, AnAnimationsFirstFrameShowsBeforeItPlaysAndStaysWhenItsDecoderDies) {
  picture_testing::StallingDecoders stalls;
  pad_.show();
  struct Shown {
    bool picture;
    bool gif;
    QSize size;
  };
  std::vector<Shown> shown;
  QObject::connect(pad_.innerImage(), &InnerImage::sizeChanged, &pad_, [&] {
    shown.push_back({pad_.innerImage()->hasPicture(), pad_.isGif(), pad_.innerImage()->originalSize()});
  });
  const auto first_shown = [&]() -> Shown {
    for (const Shown& state : shown) {
      if (state.picture)
        return state;
    }
    return {};
  };
  pad_.setImage(Written(picture_testing::GifOfFrames(480, 360, 24), "24.gif"));
  ASSERT_TRUE(PumpUntil([&] { return pad_.isGif(); }))
      << "shown: picture " << pad_.innerImage()->hasPicture() << ", frames " << pad_.innerImage()->frameCount()
      << ", refused " << pad_.innerImage()->refused() << ", first frame shown " << first_shown().picture;
  EXPECT_EQ(24, pad_.innerImage()->frameCount());
  EXPECT_FALSE(first_shown().gif) << "the first frame did not show before the animation played";
  EXPECT_EQ(QSize(480, 360), first_shown().size);

  for (int kills : {1, 2}) {
    SCOPED_TRACE(kills);
    // Another picture for each: one condemned is not tried again. Its decoders hold the rest while the test kills
    // them.
    const QByteArray animation = picture_testing::GifOfFrames(480, 360, 200, 0, 10 + kills);
    const QString path = Written(animation, QString("200-%1.gif").arg(kills));
    stalls.Stall(animation, "rest");
    pad_.setImage(path);
    // Setting it lays out the picture before as it goes.
    shown.clear();
    ASSERT_TRUE(Decoded());
    ASSERT_FALSE(pad_.isGif()) << "the rest came before the decoder was killed";
    // Known as an animation from its first frame: not turned while the rest come.
    EXPECT_TRUE(pad_.isAnimation());
    pad_.setRotate(90);
    EXPECT_EQ(0, pad_.rotate());
    pid_t killed = -1;
    for (int kill_count = 1; kill_count <= kills; ++kill_count) {
      // The fresh decoder tries the picture from its start: it is killed once it holds what follows its first frame.
      ASSERT_TRUE(PumpUntil([&] { return stalls.Held(animation) >= kill_count || pad_.isGif(); }));
      ASSERT_FALSE(pad_.isGif()) << "the rest came before the decoder was killed";
      const pid_t decoding = utility::PictureDecoderPid(utility::DecodeLane::kOpened);
      ASSERT_NE(killed, decoding);
      ASSERT_EQ(0, kill(decoding, SIGKILL));
      killed = decoding;
    }
    // The fresh decoder after the last kill gives the rest.
    stalls.Release(animation);
    // Shown, and then either playing or, laid out once more as the rest failed, still.
    ASSERT_TRUE(PumpUntil([&] {
      return pad_.isGif() ||
             (shown.size() >= 2 && utility::IsFatalPicture(utility::PictureFile::Open(path.toStdString())));
    }));
    // Its frames shrunk to keep 200 of them: the first frame laid out as the whole.
    for (const Shown& state : shown) {
      if (state.picture) {
        EXPECT_EQ(first_shown().size, state.size);
      }
    }
    EXPECT_TRUE(pad_.innerImage()->hasPicture());
    EXPECT_FALSE(pad_.innerImage()->refused());
    EXPECT_FALSE(pad_.refusal()->isVisible());
    EXPECT_EQ(kills == 1, pad_.isGif());
    // Left as a still picture, it turns again.
    EXPECT_EQ(kills == 1, pad_.isAnimation());
    EXPECT_EQ(kills == 1 ? 200 : 0, pad_.innerImage()->frameCount());
  }
  utility::ForgetFatalPicturesForTesting();
}

// Zoom, turn and paint work on the picture decoded when it was set: the file is not read again.
TEST_F(SketchpadTest, ThePictureIsDecodedOnceAndKeptWithItsTurnedCopy) {
  pad_.resize(300, 300);
  pad_.show();
  const QString path = ui_testing::TwoBandPicture(dir_, "bands");
  pad_.setImage(path);
  ASSERT_TRUE(Decoded());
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

// Laid out and painted once its decoder has decoded it, with the fit asked for meanwhile; a picture set meanwhile
// wins.
TEST_F(SketchpadTest, APictureDecodesOffTheUiThread) {
  pad_.resize(400, 300);
  pad_.show();
  const QString large = Still(700, 500, "large.png");
  const QString small = Still(40, 30, "small.png", "BMP");
  pad_.setImage(large);
  EXPECT_TRUE(pad_.innerImage()->decoding());
  EXPECT_FALSE(pad_.innerImage()->hasPicture());
  pad_.showFit();
  ASSERT_TRUE(Decoded());
  EXPECT_EQ(QSize(700, 500), pad_.innerImage()->originalSize());
  // 400 x 300: 0.8^3 gives 358 x 256.
  EXPECT_EQ(-3, pad_.zoom());
  const QImage shown = pad_.innerImage()->grab().toImage();
  EXPECT_EQ(QSize(358, 256), shown.size());
  EXPECT_EQ(QColor(Qt::red), shown.pixelColor(150, 100));

  pad_.setImage(large);
  pad_.setImage(small);
  ASSERT_TRUE(Decoded());
  // Decodes run one after another: once a later one has arrived, the large picture's answer has come and gone.
  Sketchpad other(nullptr);
  other.setImage(Still(600, 400, "later.png"));
  ASSERT_TRUE(PumpUntil([&other] { return other.innerImage()->hasPicture(); }));
  EXPECT_EQ(QSize(40, 30), pad_.innerImage()->size());
  EXPECT_EQ(QColor(Qt::red), pad_.innerImage()->grab().toImage().pixelColor(20, 15));
}

}  // namespace
}  // namespace client_zell
