#include "utility/picture_reader.h"

#include <string>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>

#include "gtest/gtest.h"
#include "testing/claimed_pictures.h"
#include "testing/peak_memory.h"

namespace utility {
namespace {

using picture_testing::BmpClaiming;
using picture_testing::GifClaiming;
using picture_testing::JpegClaiming;
using picture_testing::PngClaiming;
using picture_testing::Written;

// Far above what a refused or scaled picture costs, far below a full decode of 20000 x 20000 (1.5 GB and more).
constexpr double kMostGrowthMb = 600;

struct Case {
  std::string name;
  QByteArray bytes;
  QSize fit;
  QSize header;   // what PictureHeaderSize gives
  QSize decoded;  // what ReadPicture gives; empty for a null image
};

std::vector<Case> Cases() {
  const QSize none;
  const QSize square(kOverBudgetSide, kOverBudgetSide);
  return {
      {"small png", Written(40, 20, "PNG"), none, {40, 20}, {40, 20}},
      {"small png fitted", Written(40, 20, "PNG"), {10, 10}, {40, 20}, {10, 5}},
      {"small png never grown", Written(40, 20, "PNG"), {400, 400}, {40, 20}, {40, 20}},
      {"small jpeg", Written(16, 16, "JPG"), none, {16, 16}, {16, 16}},
      {"small bmp", Written(6, 4, "BMP"), none, {6, 4}, {6, 4}},
      {"png claiming 20000 x 20000", PngClaiming(20000, 20000), none, {20000, 20000}, {}},
      {"png claiming 20000 x 20000 fitted", PngClaiming(20000, 20000), {100, 100}, {20000, 20000}, {}},
      // Past what libpng takes at all.
      {"png claiming 1 x 2000000000", PngClaiming(1, 2000000000), none, {}, {}},
      {"png claiming 0 x 0", PngClaiming(0, 0), none, {}, {}},
      {"png claiming 0 x 50", PngClaiming(0, 50), none, {}, {}},
      {"jpeg claiming 20000 x 20000", JpegClaiming(20000, 20000), none, {20000, 20000}, square},
      {"jpeg claiming 20000 x 20000 fitted", JpegClaiming(20000, 20000), {64, 32}, {20000, 20000}, {32, 32}},
      {"jpeg claiming 65500 x 100", JpegClaiming(65500, 100), none, {65500, 100}, {65500, 100}},
      {"jpeg claiming 60000 x 2000", JpegClaiming(60000, 2000), none, {60000, 2000}, {4096, 136}},
      // Past four times the budget even a scaled decode walks too many blocks.
      {"jpeg claiming 20001 x 20000", JpegClaiming(20001, 20000), {84, 84}, {20001, 20000}, {}},
      {"jpeg claiming 65000 x 65000", JpegClaiming(65000, 65000), none, {65000, 65000}, {}},
      {"jpeg claiming 0 x 0", JpegClaiming(0, 0), none, {}, {}},
      // A progressive JPEG keeps all its coefficients, scaled or not: a third of the budget, never scaled past it.
      {"progressive jpeg", Written(16, 16, "JPG", true), none, {16, 16}, {16, 16}},
      {"progressive jpeg claiming 5000 x 5000", JpegClaiming(5000, 5000, true), {50, 50}, {5000, 5000}, {50, 50}},
      {"progressive jpeg claiming 6000 x 6000", JpegClaiming(6000, 6000, true), none, {6000, 6000}, {}},
      {"progressive jpeg claiming 20000 x 20000", JpegClaiming(20000, 20000, true), {84, 84}, {20000, 20000}, {}},
      {"small gif", GifClaiming(3, 2), none, {3, 2}, {3, 2}},
      {"gif claiming 65535 x 65535", GifClaiming(65535, 65535), none, {65535, 65535}, {}},
      // A GIF's screen counts three times over: a third of the budget.
      {"gif claiming 5000 x 5000", GifClaiming(5000, 5000), {100, 100}, {5000, 5000}, {100, 100}},
      {"gif claiming 6000 x 6000", GifClaiming(6000, 6000), {100, 100}, {6000, 6000}, {}},
      // Qt reports the frame's size alone and decodes the whole screen.
      {"gif claiming 12000 x 9000 around a 1 x 1 frame", GifClaiming(12000, 9000), none, {12000, 9000}, {}},
      {"gif on an empty screen with its frame at 19999 x 19999",
       GifClaiming(0, 0, 19999, 19999),
       none,
       {20000, 20000},
       {}},
      {"gif on an empty screen", GifClaiming(0, 0), none, {1, 1}, {1, 1}},
      {"gif cut inside its screen", GifClaiming(3, 2).left(12), none, {}, {}},
      {"bmp claiming 3000 x 3000", BmpClaiming(3000, 3000), none, {3000, 3000}, {3000, 3000}},
      {"bmp claiming 3000 x 3000 fitted", BmpClaiming(3000, 3000), {300, 200}, {3000, 3000}, {200, 200}},
      {"bmp claiming 12000 x 12000", BmpClaiming(12000, 12000), none, {12000, 12000}, {}},
      {"png cut inside its header", Written(40, 20, "PNG").left(20), none, {}, {}},
      {"jpeg cut before its scan", JpegClaiming(20000, 20000).left(200), none, {}, {}},
      {"no picture", QByteArray("not a picture at all"), none, {}, {}},
      {"empty", QByteArray(), none, {}, {}},
      // A text format Qt reads that claims a huge square: not a format of picture messages.
      {"pixmap text claiming 100000 x 100000",
       QByteArray("P6\n100000 100000\n255\n") + QByteArray(64, 'x'),
       none,
       {},
       {}},
  };
}

void ExpectDecoded(const Case& c, const QImage& image, const char* via) {
  if (c.decoded.isEmpty()) {
    EXPECT_TRUE(image.isNull()) << c.name << " via " << via << ": " << image.width() << " x " << image.height();
  } else {
    EXPECT_EQ(c.decoded, image.size()) << c.name << " via " << via;
  }
}

TEST(PictureReaderTest, HeadersAreReadAndWhatTheyClaimIsBoundedBeforeDecoding) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Case& c : Cases()) {
    const QString path = dir.filePath(QString::fromStdString(c.name));
    ASSERT_TRUE(picture_testing::WriteFile(path, c.bytes)) << c.name;
    EXPECT_EQ(c.header.isValid() ? c.header : QSize(), PictureHeaderSize(c.bytes)) << c.name;
    EXPECT_EQ(c.header.isValid() ? c.header : QSize(), PictureHeaderSize(path)) << c.name;
    QImage from_bytes;
    QImage from_file;
    const double growth = peak_memory::PeakGrowthMb([&] {
      from_bytes = ReadPicture(c.bytes, c.fit);
      from_file = ReadPicture(path, c.fit);
    });
    ExpectDecoded(c, from_bytes, "bytes");
    ExpectDecoded(c, from_file, "file");
    EXPECT_LT(growth, kMostGrowthMb) << c.name;
  }
}

TEST(PictureReaderTest, APaintedPictureIsDecodedAtTwiceTheLongerSideOfItsArea) {
  struct Fit {
    QSize area;
    double ratio;
    QSize fit;
  } cases[] = {
      {{42, 42}, 1, {84, 84}},
      {{40, 20}, 1, {80, 80}},
      {{40, 20}, 1.5, {120, 120}},
      {{0, 0}, 1, {1, 1}},
  };
  for (const Fit& c : cases)
    EXPECT_EQ(c.fit, PaintedFit(c.area, c.ratio)) << c.area.width() << " x " << c.area.height() << " at " << c.ratio;
}

TEST(PictureReaderTest, TheDecodedPictureKeepsItsPixels) {
  const QImage image = ReadPicture(Written(40, 20, "PNG"), QSize(20, 20));
  ASSERT_EQ(QSize(20, 10), image.size());
  EXPECT_EQ(QColor(Qt::red), image.pixelColor(10, 1));
  EXPECT_EQ(QColor(Qt::blue), image.pixelColor(10, 8));
}

}  // namespace
}  // namespace utility
