// The avatar painter through its three real places offscreen (conversation rows, member rows, ZVAvatar widgets),
// each showing eight avatars of one picture: large pictures (a 10000 x 10000 8-bit PNG, a 16-bit one) never hold
// the UI thread while they are painted again and again, measured as the UI benchmark measures, and are decoded
// once per size; every received picture of the tests' table is made within the reader's bounds; a new file at the same
// path shows once made, without another paint being asked for. What the screen shows is read from the window's backing
// store, so only paints the client itself made are seen.
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "testing/crafted_pictures.h"
#include "testing/large_pngs.h"
#include "testing/patient_decoders.h"
#include "utility/fatal_pictures.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_decoder_process.h"
#include "utility/picture_decoders.h"
#include "utility/picture_reader.h"
#include "vonmir_ui/benchmarks/ui_stall_meter.h"
#include "vonmir_ui/image/image_loader.h"
#include "vonmir_ui/testing/avatar_paints.h"
#include "vonmir_ui/testing/avatar_places.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/avatar_pictures.h"

namespace client_zell {
namespace {

using avatar_places::Kind;
using avatar_places::Place;
using ui_testing::WaitFor;

constexpr int kAvatars = 8;
// Far above a healthy run (a few milliseconds) and far under what decoding on every paint took (seconds).
constexpr double kStallBoundMs = 1000;
const QColor kPlaceholder(50, 150, 250);
constexpr large_pngs::Rgba kRed{255, 0, 0, 255};
constexpr large_pngs::Rgba kBlue{0, 0, 255, 255};

// What the window last painted, without painting it again.
QImage Shown(const Place& place) {
  return QGuiApplication::primaryScreen()->grabWindow(place.window->winId()).toImage();
}

// The colour at `x`, `y` of what is shown; none before the window's first flush, when nothing is shown there.
QColor At(const QImage& shown, int x, int y) {
  return shown.valid(x, y) ? shown.pixelColor(x, y) : QColor();
}

// The colour shown in the first avatar at its upper and lower quarter.
QColor Upper(const QImage& shown, const Place& place) {
  return At(shown, place.avatar.center().x(), place.avatar.top() + place.avatar.height() / 4);
}
QColor Lower(const QImage& shown, const Place& place) {
  return At(shown, place.avatar.center().x(), place.avatar.bottom() - place.avatar.height() / 4);
}

bool ShowsBands(const Place& place, const QColor& upper, const QColor& lower) {
  const QImage shown = Shown(place);
  return Upper(shown, place) == upper && Lower(shown, place) == lower;
}

// A picture file of its own (a new path: nothing the painter made before is reused), recorded for `media_id`.
QString Recorded(const QTemporaryDir& dir, const QString& source, const std::string& media_id) {
  static int count = 0;
  const QString path = dir.filePath("avatar-" + QString::number(++count));
  if (!QFile::copy(source, path))
    return QString();
  ImageLoader::Instance().setImage(media_id, "thumb", path.toStdString());
  return path;
}

class AvatarPicturesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui_testing::App();
    folder_ = new QTemporaryDir();
    struct Made {
      QString* path;
      const char* name;
      uint32_t side;
      int bits;
    } made[] = {{&eight_bit_, "eight-bit.png", 10000, 8}, {&sixteen_bit_, "sixteen-bit.png", 5000, 16}};
    for (const Made& m : made) {
      *m.path = folder_->filePath(m.name);
      if (!large_pngs::WriteTwoBandPng(m.path->toStdString(), m.side, m.side, m.bits, kRed, kBlue))
        m.path->clear();
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  static QTemporaryDir* folder_;
  static QString eight_bit_;
  static QString sixteen_bit_;
};

QTemporaryDir* AvatarPicturesTest::folder_ = nullptr;
QString AvatarPicturesTest::eight_bit_;
QString AvatarPicturesTest::sixteen_bit_;

TEST_F(AvatarPicturesTest, LargePicturesPaintedAgainAndAgainNeverHoldTheUiThreadAndAreDecodedOncePerSize) {
  ASSERT_FALSE(eight_bit_.isEmpty());
  ASSERT_FALSE(sixteen_bit_.isEmpty());
  static int round = 0;
  for (Kind kind : avatar_places::kKinds) {
    for (const QString& source : {eight_bit_, sixteen_bit_}) {
      SCOPED_TRACE(std::string(avatar_places::Name(kind)) + ", " + source.toStdString());
      const std::string media_id = "@large_avatar_" + std::to_string(++round);
      const QString path = Recorded(*folder_, source, media_id);
      ASSERT_FALSE(path.isEmpty());
      Place place = avatar_places::Make(kind, media_id, kAvatars);
      const int64_t decodes = AvatarPictures::Instance().decodes();

      vonmir_bench::StallMeter meter("avatars");
      const vonmir_bench::StepResult result =
          avatar_places::PaintedUntilMade(meter, "painted until made", place, 60000);
      EXPECT_TRUE(result.finished);
      EXPECT_LT(result.longest_stall_ms, kStallBoundMs);
      EXPECT_EQ(decodes + 1, AvatarPictures::Instance().decodes());

      // Once made, the picture shows: the reader's, or the placeholder for a picture it refuses at the size painted.
      const QSize fit = utility::PaintedFit(place.avatar.size(), place.painted->devicePixelRatioF());
      if (utility::DecodedPictureSize(path, fit).isValid())
        EXPECT_TRUE(WaitFor([&] { return ShowsBands(place, Qt::red, Qt::blue); }));
      else
        EXPECT_TRUE(WaitFor([&] { return ShowsBands(place, kPlaceholder, kPlaceholder); }));
      place.painted->repaint();
      EXPECT_EQ(decodes + 1, AvatarPictures::Instance().decodes());
    }
  }
}

// Every received picture of the tests' table painted as an avatar is made within what the reader promises a decode
// fitted into a screen (under 300 MB) and in a bounded time, without holding the UI thread: the copies a decoder
// makes and the work a few bytes claim (frames, scans) counted as well as the pixels.
TEST_F(AvatarPicturesTest, EveryReceivedPictureIsMadeWithinTheReadersPromise) {
  constexpr double kPromisedMb = 300;
  // Far above a healthy decode (a second or two), far under the minute a JPEG of thousands of scans took.
  constexpr int kMadeWithinMs = 20000;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  int made = 0;
  picture_testing::PatientDecoders patient;
  for (const picture_testing::ReceivedPicture& picture : picture_testing::ReceivedPictures()) {
    SCOPED_TRACE(picture.name);
    const QString path = dir.filePath("received-" + QString::number(++made));
    ASSERT_TRUE(picture_testing::WriteFile(path, picture.bytes));
    const std::string media_id = "@received_avatar_" + std::to_string(made);
    ImageLoader::Instance().setImage(media_id, "thumb", path.toStdString());
    Place place = avatar_places::Make(Kind::kAvatarWidgets, media_id, 1);
    vonmir_bench::StallMeter meter("avatars");
    const vonmir_bench::StepResult result =
        avatar_places::PaintedUntilMade(meter, "painted until made", place, kMadeWithinMs);
    EXPECT_TRUE(result.finished);
    EXPECT_LT(result.longest_stall_ms, kStallBoundMs);
    EXPECT_LT(result.growth_mb, kPromisedMb);
  }
}

// An avatar whose decoder goes past its memory limit (or is killed with it) costs that avatar alone: its placeholder
// shows, and the next avatar is made.
TEST_F(AvatarPicturesTest, ADecoderPastItsMemoryLimitCostsOneAvatarAndTheNextShows) {
  QTemporaryDir dir;
  const QString ordinary = dir.filePath("ordinary.png");
  ASSERT_TRUE(large_pngs::WriteTwoBandPng(ordinary.toStdString(), 100, 100, 8, kRed, kBlue));
  // Decoded whole, in seven passes: about 40 MB within every bound of the reader.
  const QString large = dir.filePath("large.png");
  ASSERT_TRUE(picture_testing::WriteFile(
      large, picture_testing::PngOfZeros(2500, 2500, 8, picture_testing::PngColour::kRgba, true)));
  ImageLoader::Instance().setImage("@first_avatar", "thumb", ordinary.toStdString());
  Place first = avatar_places::Make(Kind::kAvatarWidgets, "@first_avatar", 1);
  first.window->show();
  ASSERT_TRUE(WaitFor([&] { return ShowsBands(first, Qt::red, Qt::blue); }));
  const pid_t decoder = utility::PictureDecoderPid(utility::DecodeLane::kBackground);
  ASSERT_GT(decoder, 0);
  std::ifstream status("/proc/" + std::to_string(decoder) + "/status");
  long idle_kb = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0)
      idle_kb = std::stol(line.substr(7));
  }
  ASSERT_GT(idle_kb, 0);
  // Within its usual limit the decoder makes it.
  std::promise<bool> decoded;
  utility::StartPictureDecode(utility::DecodeLane::kBackground, [&decoded, large] {
    decoded.set_value(utility::DecodeStill(utility::DecodeLane::kBackground, large, QSize(80, 80)).decoded());
  });
  ASSERT_TRUE(decoded.get_future().get());

  utility::PictureDecoderLimits limits;
  limits.memory_mb = static_cast<int>(idle_kb / 1024) + 16;
  utility::PictureDecoderProcess::SetLimitsForTesting(limits);
  utility::EndPictureDecodes();
  ImageLoader::Instance().setImage("@large_avatar", "thumb", large.toStdString());
  Place place = avatar_places::Make(Kind::kAvatarWidgets, "@large_avatar", 1);
  place.window->show();
  ASSERT_TRUE(ui_testing::WaitForAvatars());
  EXPECT_TRUE(WaitFor([&] { return ShowsBands(place, kPlaceholder, kPlaceholder); }));

  const QString next = dir.filePath("next.png");
  ASSERT_TRUE(large_pngs::WriteTwoBandPng(next.toStdString(), 100, 100, 8, kBlue, kRed));
  ImageLoader::Instance().setImage("@next_avatar", "thumb", next.toStdString());
  Place after = avatar_places::Make(Kind::kAvatarWidgets, "@next_avatar", 1);
  after.window->show();
  EXPECT_TRUE(WaitFor([&] { return ShowsBands(after, Qt::blue, Qt::red); }));
  utility::PictureDecoderProcess::SetLimitsForTesting(utility::PictureDecoderLimits());
  utility::ForgetFatalPicturesForTesting();
}

TEST_F(AvatarPicturesTest, ANewFileAtTheSamePathShowsOnceMade) {
  QTemporaryDir dir;
  static int round = 0;
  for (Kind kind : avatar_places::kKinds) {
    SCOPED_TRACE(avatar_places::Name(kind));
    const std::string media_id = "@renewed_avatar_" + std::to_string(++round);
    const QString path = dir.filePath(QString::fromStdString(media_id));
    ASSERT_TRUE(large_pngs::WriteTwoBandPng(path.toStdString(), 100, 100, 8, kRed, kBlue));
    ImageLoader::Instance().setImage(media_id, "thumb", path.toStdString());
    Place place = avatar_places::Make(kind, media_id, kAvatars);
    place.window->show();
    ASSERT_TRUE(WaitFor([&] { return ShowsBands(place, Qt::red, Qt::blue); }));

    // A new avatar fetched over the old file: another picture, of another size.
    const int64_t decodes = AvatarPictures::Instance().decodes();
    ASSERT_TRUE(large_pngs::WriteTwoBandPng(path.toStdString(), 120, 120, 8, kBlue, kRed));
    place.renew();
    EXPECT_TRUE(WaitFor([&] { return ShowsBands(place, Qt::blue, Qt::red); }));
    EXPECT_EQ(decodes + 1, AvatarPictures::Instance().decodes());
    if (const char* folder = getenv("AVATAR_PICTURES"))
      Shown(place).save(QString(folder) + "/" + QString(avatar_places::Name(kind)).replace(' ', '_') + ".png");
    ASSERT_TRUE(ui_testing::WaitForAvatars());
  }
}

// A picture built into the client (a Qt resource, as the group avatar is) is read through Qt's resources, once per
// size, in every place, without a decoder.
TEST_F(AvatarPicturesTest, ABuiltInPictureIsDrawnInEveryPlace) {
  const QImage logo(":/images/logo.png");
  ASSERT_FALSE(logo.isNull());
  for (Kind kind : avatar_places::kKinds) {
    SCOPED_TRACE(avatar_places::Name(kind));
    const int64_t requests = utility::PictureDecoderRequests();
    Place place = avatar_places::Make(kind, "#group_avatar", kAvatars);
    place.window->show();
    EXPECT_TRUE(WaitFor([&] { return ui_testing::ShowsPicture(Shown(place), place.avatar, logo); }));
    if (const char* folder = getenv("AVATAR_PICTURES"))
      Shown(place).save(QString(folder) + "/builtin-" + QString(avatar_places::Name(kind)).replace(' ', '_') + ".png");
    EXPECT_EQ(requests, utility::PictureDecoderRequests());
    ASSERT_TRUE(ui_testing::WaitForAvatars());
  }
}

}  // namespace
}  // namespace client_zell
