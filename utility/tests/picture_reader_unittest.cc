#include "utility/picture_reader.h"

#include <time.h>

#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>

#include "gtest/gtest.h"
#include "testing/claimed_pictures.h"
#include "testing/crafted_pictures.h"
#include "testing/peak_memory.h"

namespace utility {
namespace {

using picture_testing::BeforePngData;
using picture_testing::BmpClaiming;
using picture_testing::GifClaiming;
using picture_testing::GifDisposal;
using picture_testing::GifOfFrames;
using picture_testing::JpegBehindStandaloneMarker;
using picture_testing::JpegClaiming;
using picture_testing::JpegOfScans;
using picture_testing::PngAnimationChunks;
using picture_testing::PngChunk;
using picture_testing::PngClaiming;
using picture_testing::PngColour;
using picture_testing::PngOfZeros;
using picture_testing::Written;

constexpr PictureVerdict kDecodes = PictureVerdict::kDecodes;
constexpr PictureVerdict kUnknown = PictureVerdict::kUnknown;
constexpr PictureVerdict kRefused = PictureVerdict::kRefused;

// ThreadSanitizer keeps its shadow of the memory a decode touches resident beside it, a few times its size: the
// bounds on a decode's memory grow as that does.
#if defined(__SANITIZE_THREAD__)
constexpr double kResidentPerByte = 3;
#else
constexpr double kResidentPerByte = 1;
#endif

// What a decode within the budget may add to the process: the budget and a fitted copy, with room for the
// allocator; far below a full decode of any picture past the budget (1.5 GB and more).
constexpr double kMostGrowthMb = 400 * kResidentPerByte;

struct Case {
  std::string name;
  QByteArray bytes;
  QSize fit;
  PictureVerdict verdict;
  QSize sides;    // what InspectPicture reads from the header
  QSize decoded;  // what ReadPicture gives; empty for a null image
};

std::vector<Case> Cases() {
  const QSize none;
  return {
      {"small png", Written(40, 20, "PNG"), none, kDecodes, {40, 20}, {40, 20}},
      {"small png fitted", Written(40, 20, "PNG"), {10, 10}, kDecodes, {40, 20}, {10, 5}},
      {"small png never grown", Written(40, 20, "PNG"), {400, 400}, kDecodes, {40, 20}, {40, 20}},
      {"small jpeg", Written(16, 16, "JPG"), none, kDecodes, {16, 16}, {16, 16}},
      {"small bmp", Written(6, 4, "BMP"), none, kDecodes, {6, 4}, {6, 4}},
      {"png claiming 20000 x 20000", PngClaiming(20000, 20000), none, kRefused, {20000, 20000}, {}},
      {"png claiming 20000 x 20000 fitted", PngClaiming(20000, 20000), {100, 100}, kRefused, {20000, 20000}, {}},
      // Past what libpng takes at all.
      {"png claiming 1 x 2000000000", PngClaiming(1, 2000000000), none, kUnknown, {}, {}},
      {"png claiming 0 x 0", PngClaiming(0, 0), none, kUnknown, {}, {}},
      {"png claiming 0 x 50", PngClaiming(0, 50), none, kUnknown, {}, {}},
      // Five bytes a pixel for 8 bits (a grey one is converted to be scaled), sixteen for 16 bits.
      {"8-bit png of 6000 x 6000",
       PngOfZeros(6000, 6000, 8, PngColour::kRgba),
       {800, 800},
       kDecodes,
       {6000, 6000},
       {800, 800}},
      {"8-bit png of 7000 x 6000", PngOfZeros(7000, 6000, 8, PngColour::kRgb), none, kRefused, {7000, 6000}, {}},
      {"8-bit grey png of 7000 x 6000 fitted",
       PngOfZeros(7000, 6000, 8, PngColour::kGrey),
       {800, 800},
       kRefused,
       {7000, 6000},
       {}},
      // Colour of 8 bits is fitted row by row as it decodes.
      {"8-bit png of 10000 x 10000 fitted",
       PngOfZeros(10000, 10000, 8, PngColour::kRgba),
       {800, 800},
       kDecodes,
       {10000, 10000},
       {800, 800}},
      {"16-bit png of 3000 x 4000",
       PngOfZeros(3000, 4000, 16, PngColour::kRgba),
       none,
       kDecodes,
       {3000, 4000},
       {3000, 4000}},
      {"16-bit grey png of 4000 x 4000",
       PngOfZeros(4000, 4000, 16, PngColour::kGrey),
       {800, 800},
       kRefused,
       {4000, 4000},
       {}},
      // A JPEG past the budget decodes scaled by its decoder's steps; its data runs out, so it is filled in.
      {"jpeg claiming 20000 x 20000", JpegClaiming(20000, 20000), none, kDecodes, {20000, 20000}, {5000, 5000}},
      {"jpeg claiming 20000 x 20000 fitted", JpegClaiming(20000, 20000), {64, 32}, kDecodes, {20000, 20000}, {32, 32}},
      {"jpeg claiming 65500 x 100", JpegClaiming(65500, 100), none, kDecodes, {65500, 100}, {65500, 100}},
      {"jpeg claiming 60000 x 2000", JpegClaiming(60000, 2000), none, kDecodes, {60000, 2000}, {30000, 1000}},
      // Past the ceiling even a scaled decode walks too many blocks.
      {"jpeg claiming 20001 x 20000", JpegClaiming(20001, 20000), {84, 84}, kRefused, {20001, 20000}, {}},
      {"jpeg claiming 65000 x 65000", JpegClaiming(65000, 65000), none, kRefused, {65000, 65000}, {}},
      {"jpeg claiming 0 x 0", JpegClaiming(0, 0), none, kUnknown, {}, {}},
      // A progressive JPEG keeps all its coefficients, two bytes each, scaled or not.
      {"progressive jpeg", Written(16, 16, "JPG", true), none, kDecodes, {16, 16}, {16, 16}},
      {"progressive jpeg claiming 5000 x 5000",
       JpegClaiming(5000, 5000, true),
       {50, 50},
       kDecodes,
       {5000, 5000},
       {50, 50}},
      {"progressive jpeg claiming 6000 x 6000",
       JpegClaiming(6000, 6000, true),
       none,
       kDecodes,
       {6000, 6000},
       {3000, 3000}},
      {"progressive jpeg claiming 9000 x 9000", JpegClaiming(9000, 9000, true), {84, 84}, kRefused, {9000, 9000}, {}},
      // Markers that stand alone are passed over as libjpeg passes them, not read as lengths into a comment.
      {"progressive jpeg behind a temporary marker",
       JpegBehindStandaloneMarker(20000, 20000),
       {84, 84},
       kRefused,
       {20000, 20000},
       {}},
      {"progressive jpeg behind a restart marker",
       JpegBehindStandaloneMarker(20000, 20000, '\xD3'),
       {84, 84},
       kRefused,
       {20000, 20000},
       {}},
      {"small gif", GifClaiming(3, 2), none, kDecodes, {3, 2}, {3, 2}},
      {"gif claiming 65535 x 65535", GifClaiming(65535, 65535), none, kRefused, {65535, 65535}, {}},
      {"gif claiming 6000 x 6000", GifClaiming(6000, 6000), {100, 100}, kDecodes, {6000, 6000}, {100, 100}},
      // Qt reports the frame's size alone and decodes the whole screen.
      {"gif claiming 12000 x 9000 around a 1 x 1 frame", GifClaiming(12000, 9000), none, kRefused, {12000, 9000}, {}},
      {"gif on an empty screen with its frame at 19999 x 19999",
       GifClaiming(0, 0, 19999, 19999),
       none,
       kRefused,
       {20000, 20000},
       {}},
      {"gif on an empty screen", GifClaiming(0, 0), none, kDecodes, {1, 1}, {1, 1}},
      {"gif cut inside its screen", GifClaiming(3, 2).left(12), none, kUnknown, {}, {}},
      // Its first frame lies past what the reader looks through.
      {"gif after a long comment", GifOfFrames(30, 20, 2, 300 * 1024), none, kUnknown, {}, {}},
      {"bmp claiming 3000 x 3000", BmpClaiming(3000, 3000), none, kDecodes, {3000, 3000}, {3000, 3000}},
      {"bmp claiming 3000 x 3000 fitted", BmpClaiming(3000, 3000), {300, 200}, kDecodes, {3000, 3000}, {200, 200}},
      {"bmp claiming 12000 x 12000", BmpClaiming(12000, 12000), none, kRefused, {12000, 12000}, {}},
      {"png cut inside its header", Written(40, 20, "PNG").left(20), none, kUnknown, {}, {}},
      {"jpeg cut before its scan", JpegClaiming(20000, 20000).left(200), none, kUnknown, {}, {}},
      {"no picture", QByteArray("not a picture at all"), none, kUnknown, {}, {}},
      {"empty", QByteArray(), none, kUnknown, {}, {}},
      // Formats Qt reads that pictures from outside do not come in.
      {"pixmap text claiming 100000 x 100000",
       QByteArray("P6\n100000 100000\n255\n") + QByteArray(64, 'x'),
       none,
       kRefused,
       {},
       {}},
      {"icon holding a small png", picture_testing::IconHolding(Written(40, 20, "PNG")), none, kRefused, {}, {}},
  };
}

// Pictures within the budget of memory that cost their decoders far more work than it, or copies the budget must
// count.
std::vector<Case> WorkCases() {
  const QSize none;
  return {
      // libpng walks every row however little it keeps: past 100 megapixels, even fitted as it decodes.
      {"8-bit png of 20000 x 20000 fitted",
       PngOfZeros(20000, 20000, 8, PngColour::kRgba),
       {84, 84},
       kRefused,
       {20000, 20000},
       {}},
      // Interlaced, it is decoded whole and then fitted; libpng's passes cost several times a row each.
      {"interlaced png of 2000 x 1000 fitted",
       PngOfZeros(2000, 1000, 8, PngColour::kRgba, true),
       {84, 84},
       kDecodes,
       {2000, 1000},
       {84, 42}},
      {"interlaced png of 6300 x 6300 fitted",
       PngOfZeros(6300, 6300, 8, PngColour::kRgba, true),
       {84, 84},
       kRefused,
       {6300, 6300},
       {}},
      // Each scan walks every block: a few dozen are a photo's, thousands a decode of a minute.
      {"progressive jpeg of 6000 x 6000 in 20 scans",
       JpegOfScans(6000, 6000, 20),
       {84, 84},
       kDecodes,
       {6000, 6000},
       {84, 84}},
      {"progressive jpeg of 6000 x 6000 in 1000 scans",
       JpegOfScans(6000, 6000, 1000),
       {84, 84},
       kRefused,
       {6000, 6000},
       {}},
      // A frame that restores what it covered keeps a copy of it while it shows.
      {"gif of 7090 x 7090 restoring what its frame covered",
       GifOfFrames(7090, 7090, 1, 0, 10, GifDisposal::kRestorePrevious),
       {84, 84},
       kRefused,
       {7090, 7090},
       {}},
      {"gif of 4800 x 4800 restoring what its frame covered",
       GifOfFrames(4800, 4800, 1, 0, 10, GifDisposal::kRestorePrevious),
       {1920, 1080},
       kRefused,
       {4800, 4800},
       {}},
      {"gif of 4800 x 4800 keeping its frame",
       GifOfFrames(4800, 4800, 1),
       {1920, 1080},
       kDecodes,
       {4800, 4800},
       {1080, 1080}},
      {"gif of 3000 x 3000 restoring what its frame covered",
       GifOfFrames(3000, 3000, 1, 0, 10, GifDisposal::kRestorePrevious),
       {84, 84},
       kDecodes,
       {3000, 3000},
       {84, 84}},
      // Qt's GIF decoder takes seconds for a larger screen.
      {"gif of 5100 x 5000", GifOfFrames(5100, 5000, 1), {84, 84}, kRefused, {5100, 5000}, {}},
      // A decoder's work grows with what it reads, whatever the header says.
      {"png past the largest file",
       Written(40, 20, "PNG") + QByteArray(static_cast<int>(kLargestPictureFile), '\0'),
       none,
       kRefused,
       {},
       {}},
  };
}

void ExpectDecoded(const Case& c, const QImage& image, const char* via) {
  if (c.decoded.isEmpty()) {
    EXPECT_TRUE(image.isNull()) << c.name << " via " << via << ": " << image.width() << " x " << image.height();
  } else {
    EXPECT_EQ(c.decoded, image.size()) << c.name << " via " << via;
    // 8 bits a channel whatever the file holds.
    EXPECT_LE(image.depth(), 32) << c.name << " via " << via;
  }
}

void ExpectReadAsClaimed(const std::vector<Case>& cases) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromStdString(c.name));
    ASSERT_TRUE(picture_testing::WriteFile(path, c.bytes));
    for (const PictureClaim& claim : {InspectPicture(c.bytes, c.fit), InspectPicture(path, c.fit)}) {
      EXPECT_EQ(c.verdict, claim.verdict);
      EXPECT_EQ(c.sides.isValid() ? c.sides : QSize(), claim.sides.isValid() ? claim.sides : QSize());
      EXPECT_EQ(c.decoded.isEmpty() ? QSize() : c.decoded, claim.decoded);
    }
    EXPECT_EQ(c.decoded.isEmpty() ? QSize() : c.decoded, DecodedPictureSize(path, c.fit));
    QImage from_bytes;
    QImage from_file;
    const double growth = peak_memory::PeakGrowthMb([&] {
      from_bytes = ReadPicture(c.bytes, c.fit);
      from_file = ReadPicture(path, c.fit);
    });
    ExpectDecoded(c, from_bytes, "bytes");
    ExpectDecoded(c, from_file, "file");
    EXPECT_LT(growth, kMostGrowthMb);
  }
}

TEST(PictureReaderTest, HeadersAreReadAndWhatDecodingCostsIsBoundedBeforeDecoding) {
  ExpectReadAsClaimed(Cases());
}

TEST(PictureReaderTest, TheDecodersWorkAndCopiesAreCountedBeforeDecoding) {
  ExpectReadAsClaimed(WorkCases());
}

// Frames are fitted one by one as they are decoded; an animation past its budget is its first frame, fitted.
TEST(PictureReaderTest, AnAnimationPlaysWithinItsBudgetOrShowsItsFirstFrame) {
  const QSize screen(1920, 1080);
  const struct Case {
    const char* name;
    QByteArray bytes;
    QSize fit;
    int file_frames;
    int frames;  // read
    QSize frame;
    int delay_ms;
  } cases[] = {
      {"200 frames of 400 x 300", GifOfFrames(400, 300, 200), screen, 200, 200, {400, 300}, 100},
      {"5 frames fitted", GifOfFrames(400, 300, 5), {100, 100}, 5, 5, {100, 75}, 100},
      // A repaint every 10 ms would keep the UI thread busy.
      {"frames of 10 ms", GifOfFrames(40, 30, 3, 0, 1), screen, 3, 3, {40, 30}, 100},
      // Kept, 60 frames of 1000 x 1000 would take 240 MB: shrunk to half the budget.
      {"60 frames of 1000 x 1000", GifOfFrames(1000, 1000, 60), screen, 60, 60, {647, 647}, 100},
      // Each frame's decode would hold 60 MB.
      {"3 frames of 3000 x 2500", GifOfFrames(3000, 2500, 3), screen, 3, 1, {1296, 1080}, 0},
      {"20 frames of 4900 x 4900", GifOfFrames(4900, 4900, 20), screen, 20, 1, {1080, 1080}, 0},
      // 120 megapixels to decode in all.
      {"30 frames of 2000 x 2000", GifOfFrames(2000, 2000, 30), screen, 30, 1, {1080, 1080}, 0},
      {"a still picture", Written(40, 20, "PNG"), screen, 1, 1, {40, 20}, 0},
      // Each frame costs its decode and its keeping beyond its pixels: many tiny ones are a still.
      {"1000 frames of 1 x 1", GifOfFrames(1, 1, 1000), screen, 1000, 1000, {1, 1}, 100},
      {"100000 frames of 1 x 1", GifOfFrames(1, 1, 100000), screen, kUncountedFrames, 1, {1, 1}, 0},
      // A page's decoder plays an animated PNG; Qt shows its default picture.
      {"an animated PNG",
       BeforePngData(Written(40, 20, "PNG"), PngAnimationChunks(40, 20, 3000)),
       screen,
       3000,
       1,
       {40, 20},
       0},
      {"an animated PNG whose animation control follows a chunk past the lead",
       BeforePngData(Written(40, 20, "PNG"),
                     PngChunk("tEXt", QByteArray(300 * 1024, 't')) + PngAnimationChunks(40, 20, 3)),
       screen,
       kUncountedFrames,
       1,
       {40, 20},
       0},
      {"a refused picture", PngClaiming(20000, 20000), screen, 1, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.file_frames, InspectPicture(c.bytes).frames);
    PictureFrames read;
    const double growth = peak_memory::PeakGrowthMb([&] { read = ReadPictureFrames(c.bytes, c.fit); });
    ASSERT_EQ(static_cast<size_t>(c.frames), read.frames.size());
    ASSERT_EQ(read.frames.size(), read.delays_ms.size());
    for (size_t i = 0; i < read.frames.size(); ++i) {
      EXPECT_EQ(c.frame, read.frames[i].size()) << i;
      EXPECT_EQ(c.delay_ms, read.delays_ms[i]) << i;
    }
    EXPECT_LT(growth, kMostGrowthMb);
  }
  // Each frame is its own: the first red, the second green.
  const PictureFrames two = ReadPictureFrames(GifOfFrames(4, 4, 2));
  ASSERT_EQ(2u, two.frames.size());
  EXPECT_EQ(QColor(Qt::red), two.frames[0].pixelColor(1, 1));
  EXPECT_EQ(QColor(Qt::green), two.frames[1].pixelColor(1, 1));
}

// A PNG of 8-bit colour, not interlaced, is fitted as it decodes: what it holds is the fitted picture, whatever its
// sides. Whole, the same picture is past the budget.
TEST(PictureReaderTest, AnEightBitColourPngIsFittedAsItDecodes) {
  constexpr double kFittedMb = 100;
  for (const PngColour colour : {PngColour::kRgb, PngColour::kRgba, PngColour::kGreyAlpha}) {
    SCOPED_TRACE(static_cast<int>(colour));
    const QByteArray png = PngOfZeros(10000, 10000, 8, colour);
    QImage fitted;
    const double growth = peak_memory::PeakGrowthMb([&] { fitted = ReadPicture(png, QSize(1920, 1920)); });
    EXPECT_EQ(QSize(1920, 1920), fitted.size());
    EXPECT_LT(growth, kFittedMb);
    EXPECT_EQ(kRefused, InspectPicture(png).verdict);
  }
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Every received picture of the tests' table, fitted into an avatar or a screen, is read within what the reader
// promises, however much work or memory its few bytes claim. Its thread's processor time, not the clock: a loaded
// machine slows a decode, it does not make it do more.
TEST(PictureReaderTest, EveryReceivedPictureIsReadWithinItsMemoryAndTime) {
  // What a decode fitted into a screen may hold; far above a healthy decode's time (a second), far below what
  // the pictures past the bounds took (up to a minute).
  constexpr double kPromisedMb = 300 * kResidentPerByte;
  constexpr double kMostCpuMs = 4 * kDecodeCpuLimitMs;
  for (const picture_testing::ReceivedPicture& picture : picture_testing::ReceivedPictures()) {
    SCOPED_TRACE(picture.name);
    // The rest is bounded by the decoder process's limits alone, as the roads' tests show.
    if (!picture.counted_by_the_reader)
      continue;
    for (const QSize& fit : {QSize(84, 84), QSize(1920, 1080)}) {
      const double start_ms = ThreadCpuMs();
      const double growth = peak_memory::PeakGrowthMb([&] {
        EXPECT_LE(ReadPicture(picture.bytes, fit).width(), fit.width());
        EXPECT_LE(ReadPictureFrames(picture.bytes, fit).frames.size(), static_cast<size_t>(kMostAnimationFrames));
      });
      EXPECT_LT(ThreadCpuMs() - start_ms, kMostCpuMs) << fit.width();
      EXPECT_LT(growth, kPromisedMb) << fit.width();
    }
  }
}

// Headers of formats Qt or the desktop's image-format plugins read, claiming huge sides.
QByteArray TiffClaiming(uint32_t width, uint32_t height) {
  QByteArray tiff("II*\0\x08\0\0\0\x02\0", 10);
  for (const auto& [tag, value] : {std::pair<int, uint32_t>{256, width}, {257, height}}) {
    QByteArray entry(12, '\0');
    picture_testing::PutLittleEndian(&entry, 0, tag, 2);
    picture_testing::PutLittleEndian(&entry, 2, 4, 2);  // a long
    picture_testing::PutLittleEndian(&entry, 4, 1, 4);
    picture_testing::PutLittleEndian(&entry, 8, value, 4);
    tiff += entry;
  }
  return tiff + QByteArray(4, '\0');
}

QByteArray LayeredClaiming(uint32_t width, uint32_t height) {
  QByteArray psd("8BPS\0\x01\0\0\0\0\0\0\0\x03", 14);
  psd += QByteArray(8, '\0');
  picture_testing::PutBigEndian32(&psd, 14, height);
  picture_testing::PutBigEndian32(&psd, 18, width);
  return psd + QByteArray("\0\x08\0\x03", 4) + QByteArray(64, '\0');
}

QByteArray TgaClaiming(int width, int height) {
  QByteArray tga(18, '\0');
  tga[2] = 2;  // true colour
  picture_testing::PutLittleEndian(&tga, 12, width, 2);
  picture_testing::PutLittleEndian(&tga, 14, height, 2);
  tga[16] = 32;
  return tga + QByteArray(64, '\0');
}

// Only the handlers of the formats pictures come in read a picture, told by its first bytes: whatever else Qt or
// the desktop's image-format plugins (TIFF, layered, GIMP, TGA, portable maps) could read is not decoded, under
// a shown format's name or none.
TEST(PictureReaderTest, OnlyTheShownFormatsAreRead) {
  QByteArray xcf("gimp xcf v011\0", 14);
  xcf += QByteArray(12, '\0');
  picture_testing::PutBigEndian32(&xcf, 14, 30000);
  picture_testing::PutBigEndian32(&xcf, 18, 30000);
  const struct {
    const char* name;
    QByteArray bytes;
  } others[] = {
      {"tiff claiming 30000 x 30000", TiffClaiming(30000, 30000)},
      {"small tiff", Written(40, 20, "TIFF")},
      {"layered picture claiming 30000 x 30000", LayeredClaiming(30000, 30000)},
      {"gimp picture claiming 30000 x 30000", xcf + QByteArray(64, '\0')},
      {"tga claiming 65535 x 65535", TgaClaiming(65535, 65535)},
      {"small tga", Written(40, 20, "TGA")},
      {"portable map claiming 30000 x 30000", QByteArray("P6\n30000 30000\n255\n") + QByteArray(64, 'x')},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const auto& other : others) {
    for (const char* suffix : {".png", ".jpg", ".gif", ""}) {
      SCOPED_TRACE(std::string(other.name) + suffix);
      const QString path = dir.filePath(QString(other.name) + suffix);
      ASSERT_TRUE(picture_testing::WriteFile(path, other.bytes));
      const double growth = peak_memory::PeakGrowthMb([&] {
        EXPECT_NE(kDecodes, InspectPicture(path).verdict);
        EXPECT_TRUE(ReadPicture(path).isNull());
        EXPECT_TRUE(ReadPictureFrames(path, QSize(84, 84)).frames.empty());
        EXPECT_FALSE(DecodedPictureSize(path).isValid());
      });
      EXPECT_LT(growth, 64);
    }
  }
}

TEST(PictureReaderTest, TheDecodedPictureKeepsItsPixels) {
  const QImage image = ReadPicture(Written(40, 20, "PNG"), QSize(20, 20));
  ASSERT_EQ(QSize(20, 10), image.size());
  EXPECT_EQ(QColor(Qt::red), image.pixelColor(10, 1));
  EXPECT_EQ(QColor(Qt::blue), image.pixelColor(10, 8));
}

}  // namespace
}  // namespace utility
