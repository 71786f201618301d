/*
 * Drives the avatar and image widgets through their setters and checks both the state they report
 * and the pixels they paint. The first tests cover wording, zoom, rotation and the geometry of a
 * picture larger than its widget. The next ones paint real, broken and oversized files, then read
 * the path back, since a file that fails to decode empties it. The last ones fetch by media id
 * while the background file thread is held, which fixes the order of answers. The image loader is
 * shared by the whole process, so its records must be cleared or given ids of their own.
 */
#include "vonmir_ui/ui/avatar.h"

#include <future>
#include <string>

#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "biz/biz_others/media_id_manager.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "platform/cef/testing/cef_task_testing.h"
#include "testing/claimed_pictures.h"
#include "testing/peak_memory.h"
#include "vonmir_ui/image/image_loader.h"
#include "vonmir_ui/testing/avatar_paints.h"
#include "vonmir_ui/testing/test_pictures.h"
#include "vonmir_ui/testing/ui_test_app.h"

namespace client_zell {
namespace {

using ui_testing::App;
using ui_testing::BrokenPicture;
using ui_testing::GrabWithAvatars;
using ui_testing::TwoBandPicture;
using ui_testing::WaitFor;

// Trailing stops go first and the last two characters are taken from what remains, so "abcd."
// gives "cd" and not "d".
TEST(ZVAvatarTest, WordingKeepsTheLastTwoCharactersWithoutTrailingStops) {
  App();
  // The last five: whole characters, never half of one (outside the basic plane, an emoji, one with its skin tone).
  struct Case {
    QString text;
    QString shown;
  } cases[] = {
      {"...", ""},        {"A.", "A"},    {"abcd.", "cd"}, {"李四", "李四"},
      {"张三丰", "三丰"}, {"", ""},       {"ab..", "ab"},  {"李𠀾", "李𠀾"},
      {"王李𠀾", "李𠀾"}, {"Jo😀y", "😀y"}, {"Jo😀", "o😀"},   {"Ann👍🏽", "n👍🏽"},
  };
  // One avatar takes every wording in turn, so text left over from an earlier row would fail a
  // later one.
  ZVAvatar avatar;
  for (const Case& c : cases) {
    avatar.setImageWording(c.text);
    EXPECT_EQ(avatar.imageWording(), c.shown) << c.text.toStdString();
  }
}

TEST(ZVImageTest, ZoomAndRotationStayInRange) {
  App();
  ZVImage image;
  struct ZoomCase {
    int set;
    int kept;
  } zooms[] = {{50, 50}, {100, 50}, {-101, 50}, {99, 99}, {-100, -100}};
  // The order of the rows matters: 100 and -101 lie outside -100 to 99 and are ignored, so both
  // expect the 50 set by the first row.
  for (const ZoomCase& c : zooms) {
    image.setZoom(c.set);
    EXPECT_EQ(image.zoom(), c.kept) << c.set;
  }
  struct RotateCase {
    int set;
    int kept;
  } rotations[] = {{-30, 330}, {720, 360}, {361, 1}, {360, 360}, {0, 0}, {-720, 0}};
  // Unlike the zoom, an angle is folded by whole turns, and both ends of the range are kept apart:
  // 720 comes down to 360, -720 comes up to 0.
  for (const RotateCase& c : rotations) {
    image.setRotate(c.set);
    EXPECT_EQ(image.rotate(), c.kept) << c.set;
  }
}

// The larger of the two side ratios sets the scale, so the picture covers the widget and the
// overhang is split evenly. A 20 x 30 picture in a 30 x 20 widget scales by 1.5 to 30 x 45, and
// (20 - 45) / 2 = -12.5 is kept as -12.
TEST(ZVImageTest, TargetFillsTheWidgetCentred) {
  struct Case {
    QSize widget;
    QSize image;
    QRect target;
  } cases[] = {
      {{40, 20}, {100, 100}, {0, -10, 40, 40}},
      {{20, 40}, {100, 100}, {-10, 0, 40, 40}},
      {{40, 40}, {10, 10}, {0, 0, 40, 40}},
      {{30, 20}, {20, 30}, {0, -12, 30, 45}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZVImage::TargetRect(c.widget, c.image), c.target);
}

TEST(ZVImageTest, SquarePictureInAWideWidgetIsCutAboveAndBelow) {
  App();
  QTemporaryDir dir;
  ZVImage image;
  image.setCircle(false);
  image.resize(40, 20);
  image.setImage(TwoBandPicture(dir, "picture.dat"));
  const QImage shot = GrabWithAvatars(&image);
  // Drawn 40 x 40 at y -10: the colour change of the picture's middle falls on row 10.
  EXPECT_EQ(shot.pixelColor(20, 0), QColor(Qt::red));
  // Rows 8 and 11 stand a little off the change at row 10, so blending there cannot decide the
  // result.
  EXPECT_EQ(shot.pixelColor(20, 8), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(20, 11), QColor(Qt::blue));
  EXPECT_EQ(shot.pixelColor(20, 19), QColor(Qt::blue));
  EXPECT_EQ(image.image(), dir.filePath("picture.dat"));
}

TEST(ZVImageTest, FileThatDoesNotDecodeClearsThePath) {
  App();
  QTemporaryDir dir;
  const QString broken = BrokenPicture(dir, "broken.png");
  ZVAvatar avatar;
  avatar.resize(40, 40);
  avatar.setImageWording("Li");
  avatar.setImage(broken);
  // The picture of this grab is dropped; it is taken so that the decode has failed before the path
  // is read.
  GrabWithAvatars(&avatar);
  EXPECT_TRUE(avatar.image().isEmpty());
  // The fallback then shows: blue with the wording.
  const QImage shot = avatar.grab().toImage();
  // This point is 18 pixels from the centre of a 40 pixel circle, just inside its edge and clear
  // of the wording.
  EXPECT_EQ(shot.pixelColor(2, 20), QColor(50, 150, 250));
}

// A peer's face that claims huge sides is decoded no larger than the avatar needs, or not at all.
TEST(ZVImageTest, APictureClaimingHugeSidesIsDecodedForTheAvatarOnly) {
  App();
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QByteArray bytes;
    bool shown;
  } cases[] = {
      {"photo", picture_testing::JpegClaiming(20000, 20000), true},
      {"plain", picture_testing::PngClaiming(20000, 20000), false},
      {"screen", picture_testing::GifClaiming(65535, 65535), false},
      {"empty", picture_testing::PngClaiming(0, 0), false},
  };
  for (const Case& c : cases) {
    const QString path = dir.filePath(c.name);
    ASSERT_TRUE(picture_testing::WriteFile(path, c.bytes)) << c.name;
    ZVAvatar avatar;
    avatar.resize(42, 42);
    avatar.setImage(path);
    const double growth = peak_memory::PeakGrowthMb([&avatar] { GrabWithAvatars(&avatar); });
    // Held whole at four bytes a pixel, 20000 x 20000 would take 1600 MB, far past this bound.
    EXPECT_LT(growth, 300) << c.name;
    EXPECT_EQ(c.shown, !avatar.image().isEmpty()) << c.name;
  }
}

TEST(ZVAvatarTest, ClickIsAPressThenARelease) {
  App();
  ZVAvatar avatar;
  avatar.resize(40, 40);
  int clicks = 0;
  QObject::connect(&avatar, &ZVAvatar::clicked, [&clicks] { ++clicks; });
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  // The press is of the right button and the release of the left, yet the pair counts as one
  // click: the buttons are not compared.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&avatar, &release);
  EXPECT_EQ(clicks, 0);
  QCoreApplication::sendEvent(&avatar, &press);
  QCoreApplication::sendEvent(&avatar, &release);
  EXPECT_EQ(clicks, 1);
  // The first release used up the press, so a second one alone adds nothing.
  QCoreApplication::sendEvent(&avatar, &release);
  EXPECT_EQ(clicks, 1);
}

TEST(ZVAvatarTest, PictureFetchedOnAWorkerReachesLivingAvatarsOnly) {
  App();
  // The picture this test records is forgotten after it, as at sign-out, so that a later run fetches again.
  struct ForgetRecordedPictures {
    // As a destructor this also runs when an ASSERT returns early, and after the avatars declared
    // below it are gone.
    ~ForgetRecordedPictures() { biz::MediaIdManager::Instance().ClearMediaFiles(); }
  } forget;
  QTemporaryDir dir;
  const QString file = TwoBandPicture(dir, "picture.dat");
  std::promise<void> release;
  auto released = release.get_future().share();
  // Holds the background file thread, so that one avatar can be deleted while its request is still
  // pending.
  CefPostTask(TID_FILE_BACKGROUND, [released] { released.wait(); });

  ZVAvatar first;
  auto* gone = new ZVAvatar;
  first.setImageMediaId("@avatar_media");
  gone->setImageMediaId("@avatar_media");
  EXPECT_TRUE(first.image().isEmpty());
  EXPECT_TRUE(ImageLoader::Instance().IsAleadyRequest("@avatar_media", "thumb"));
  delete gone;
  // Recorded before the thread is let go, so the picture is there when the held work runs.
  ImageLoader::Instance().setImage("@avatar_media", "thumb", file.toStdString());
  release.set_value();
  ASSERT_TRUE(WaitFor([&] { return !first.image().isEmpty(); }));
  EXPECT_EQ(first.image(), file);

  // A new media id starts from the fallback; an empty one asks for nothing.
  first.setImageMediaId("");
  EXPECT_TRUE(first.image().isEmpty());
  EXPECT_FALSE(ImageLoader::Instance().IsAleadyRequest("", "thumb"));
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
}

TEST(ZVAvatarTest, OnlyTheAnswerForTheCurrentMediaIdIsShown) {
  App();
  struct Case {
    const char* name;
    bool earlier_found;  // the earlier fetch brings a picture; otherwise it fails
  };
  const Case cases[] = {{"the earlier picture comes late", true}, {"the earlier fetch fails late", false}};
  // Static, so that the ids stay new even when the test is repeated within one process.
  static int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ids of their own: the loader's record outlives the round.
    const std::string earlier_id = "@late_earlier_" + std::to_string(++round);
    const std::string current_id = "@late_current_" + std::to_string(round);
    QTemporaryDir dir;
    const QString earlier_file = TwoBandPicture(dir, "earlier.dat");
    const QString current_file = TwoBandPicture(dir, "current.dat");
    std::promise<void> release;
    auto released = release.get_future().share();
    // If a check below returns early, destroying the promise also ends this wait, so the thread is
    // not held for good.
    CefPostTask(TID_FILE_BACKGROUND, [released] { released.wait(); });

    ZVAvatar avatar;
    avatar.setImageMediaId(QString::fromStdString(earlier_id));
    // The control stays on the earlier id and shows that its answer did come.
    ZVAvatar control;
    control.setImageMediaId(QString::fromStdString(earlier_id));
    // Set after the media id, which empties the path. Without a picture here, the failing case
    // would find the control empty from the start and prove nothing.
    control.setImage(current_file);
    // The current picture is already recorded when the avatar asks for it, so it shows while the
    // background thread is still held.
    ImageLoader::Instance().setImage(current_id, "thumb", current_file.toStdString());
    avatar.setImageMediaId(QString::fromStdString(current_id));
    ASSERT_TRUE(WaitFor([&] { return avatar.image() == current_file; }));

    if (c.earlier_found)
      ImageLoader::Instance().setImage(earlier_id, "thumb", earlier_file.toStdString());
    release.set_value();
    ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
    const QString control_expected = c.earlier_found ? earlier_file : QString();
    ASSERT_TRUE(WaitFor([&] {
      cef_testing::FlushThread(TID_UI);
      return control.image() == control_expected;
    }));
    // Read only after the control has changed; any sooner, this could pass just because no late
    // answer had arrived.
    EXPECT_EQ(avatar.image(), current_file);
  }
}

}  // namespace
}  // namespace client_zell
