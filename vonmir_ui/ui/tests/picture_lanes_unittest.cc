// The order received pictures are decoded in, through the real screens offscreen: a picture the user opens in the
// viewer, and an ordinary avatar, show while slow avatars queued before them are still being made (held by their
// decoders), and avatars no longer shown (their window closed, their rows scrolled away) are not decoded at all.
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/crafted_pictures.h"
#include "testing/stalled_pictures.h"
#include "utility/picture_decode_lanes.h"
#include "vonmir_ui/image/image_loader.h"
#include "vonmir_ui/testing/avatar_places.h"
#include "vonmir_ui/testing/ui_queue.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/avatar_pictures.h"
#include "vonmir_ui/ui/picture_decode_pool.h"
#include "vonmir_ui/ui/sketchpad.h"

namespace client_zell {
namespace {

using avatar_places::Kind;
using avatar_places::Place;
using ui_testing::WaitForUiQueue;

// A picture whose header shows it heavier than any avatar (25 megapixels of black), slow as long as its decoder holds
// it (testing/stalled_pictures.h): a test lets it go once it has seen what happens meanwhile.
constexpr int kSlowSide = 5000;

class PictureLanesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui_testing::App();
    folder_ = new QTemporaryDir();
    slow_ = folder_->filePath("slow.png");
    slow_bytes_ = picture_testing::PngOfZeros(kSlowSide, kSlowSide, 8, picture_testing::PngColour::kGrey);
    if (!picture_testing::WriteFile(slow_, slow_bytes_))
      slow_.clear();
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override { stalls_.Stall(slow_bytes_); }
  void TearDown() override {
    stalls_.Release(slow_bytes_);
    // Nothing of this test's own is left decoding.
    EXPECT_TRUE(WaitForUiQueue([] { return !AvatarPictures::Instance().decoding(); }));
    EXPECT_TRUE(WaitForUiQueue([] { return PictureDecodePool()->activeThreadCount() == 0; }));
  }

  // The slow picture as the avatar of a media id of its own: a file of its own, so nothing made before is reused.
  static std::string SlowAvatar() {
    static int count = 0;
    const std::string media_id = "@slow_avatar_" + std::to_string(++count);
    const QString path = folder_->filePath(QString::fromStdString(media_id));
    if (!QFile::copy(slow_, path))
      return std::string();
    ImageLoader::Instance().setImage(media_id, "thumb", path.toStdString());
    return media_id;
  }

  static QTemporaryDir* folder_;
  static QString slow_;
  static QByteArray slow_bytes_;
  picture_testing::StallingDecoders stalls_;
};

QTemporaryDir* PictureLanesTest::folder_ = nullptr;
QString PictureLanesTest::slow_;
QByteArray PictureLanesTest::slow_bytes_;

TEST_F(PictureLanesTest, APictureOpenedShowsWhileSlowAvatarsQueuedBeforeItAreStillBeingMade) {
  ASSERT_FALSE(slow_.isEmpty());
  // Slow avatars in the places that paint avatars, each place in turn, asked for before the viewer's: more than the
  // lane runs at once beside a slow one, so that some are still queued when their places close.
  constexpr int kAvatars = 2 + utility::kMostBesideSlow + 1;
  const int64_t asked = AvatarPictures::Instance().decodes();
  std::vector<Place> places;
  for (int i = 0; i < kAvatars; ++i) {
    const std::string media_id = SlowAvatar();
    ASSERT_FALSE(media_id.empty());
    places.push_back(avatar_places::Make(avatar_places::kKinds[i % std::size(avatar_places::kKinds)], media_id, 4));
    places.back().window->show();
  }
  ASSERT_TRUE(WaitForUiQueue([&] { return AvatarPictures::Instance().decodes() == asked + kAvatars; }));

  QTemporaryDir dir;
  QImage ordinary(300, 200, QImage::Format_RGB32);
  ordinary.fill(Qt::darkGreen);
  const QString opened = dir.filePath("opened.png");
  ASSERT_TRUE(ordinary.save(opened, "PNG"));
  Sketchpad pad(nullptr);
  pad.resize(400, 300);
  pad.show();
  pad.setImage(opened);
  ASSERT_TRUE(WaitForUiQueue([&] { return pad.innerImage()->hasPicture() || !AvatarPictures::Instance().decoding(); }));
  EXPECT_TRUE(pad.innerImage()->hasPicture());
  EXPECT_TRUE(AvatarPictures::Instance().decoding()) << "the opened picture waited for the avatars";
  EXPECT_EQ(pad.innerImage()->originalSize(), QSize(300, 200));

  // Closed, the avatars still queued are dropped: all but the slow one and those let go on beside it.
  const int64_t dropped = AvatarPictures::Instance().dropped();
  places.clear();
  stalls_.Release(slow_bytes_);
  ASSERT_TRUE(WaitForUiQueue([] { return !AvatarPictures::Instance().decoding(); }));
  EXPECT_GE(AvatarPictures::Instance().dropped(), dropped + kAvatars - 1 - utility::kMostBesideSlow);
}

// A long conversation list scrolled to its end: the avatars of the rows scrolled away are not decoded; those shown
// are, and show.
TEST_F(PictureLanesTest, AvatarsOfRowsScrolledAwayAreNotDecoded) {
  ASSERT_FALSE(slow_.isEmpty());
  constexpr int kRows = 24;
  Place place = avatar_places::Make(Kind::kConversationRows, SlowAvatar(), 1);
  auto* list = static_cast<QListView*>(place.painted->parentWidget());
  auto* rows = static_cast<QStandardItemModel*>(list->model());
  // Each row an avatar of its own, in a list that shows a few of them.
  for (int i = 1; i < kRows; ++i) {
    QStandardItem* row = rows->item(0)->clone();
    const std::string media_id = SlowAvatar();
    ASSERT_FALSE(media_id.empty());
    Variant record = row->data(avatar_places::kRowRole).value<IMListItemData>().data;
    record["avatar_media_id"] = Variant(media_id);
    record["cid"] = Variant("cid-scrolled-" + std::to_string(i));
    row->setData(QVariant::fromValue(IMListItemData{record}), avatar_places::kRowRole);
    rows->appendRow(row);
  }
  place.window->resize(avatar_places::kConversationRowWidth, 4 * IMListItemDelegate::kRowHeight);
  list->resize(place.window->size());
  const int64_t asked = AvatarPictures::Instance().decodes();
  const int64_t dropped = AvatarPictures::Instance().dropped();
  place.window->show();
  ASSERT_TRUE(WaitForUiQueue([&] { return AvatarPictures::Instance().decodes() > asked; }));
  const int64_t shown_first = AvatarPictures::Instance().decodes() - asked;
  EXPECT_LT(shown_first, kRows);

  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  stalls_.Release(slow_bytes_);
  ASSERT_TRUE(WaitForUiQueue([] { return !AvatarPictures::Instance().decoding(); }));
  // At most the first decodes, in the places beside the lane's quick one, ran before the scroll; the rest of the
  // rows first shown were dropped.
  EXPECT_GE(AvatarPictures::Instance().dropped() - dropped, shown_first - utility::kMostBesideSlow);
  EXPECT_LT(AvatarPictures::Instance().decodes() - asked, kRows);
}

// The colour shown at the middle of a place's first avatar; none before the window's first flush.
QColor Middle(const Place& place) {
  const QImage shown = QGuiApplication::primaryScreen()->grabWindow(place.window->winId()).toImage();
  const QPoint middle = place.avatar.center();
  return shown.valid(middle) ? shown.pixelColor(middle) : QColor();
}

// Twenty avatars of slow pictures, each a file of its own, then an ordinary one: the ordinary one shows while most
// of the slow ones are still being made, and every slow one shows in its turn.
TEST_F(PictureLanesTest, AnOrdinaryAvatarShowsBeforeTwentySlowOnesQueuedBeforeIt) {
  ASSERT_FALSE(slow_.isEmpty());
  constexpr int kSlowAvatars = 20;
  std::vector<Place> slow;
  for (int i = 0; i < kSlowAvatars; ++i) {
    const std::string media_id = SlowAvatar();
    ASSERT_FALSE(media_id.empty());
    slow.push_back(avatar_places::Make(Kind::kAvatarWidgets, media_id, 1));
    slow.back().window->show();
  }
  QTemporaryDir dir;
  QImage picture(64, 64, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  const QString path = dir.filePath("ordinary.png");
  ASSERT_TRUE(picture.save(path, "PNG"));
  ImageLoader::Instance().setImage("@ordinary_after_slow", "thumb", path.toStdString());
  Place ordinary = avatar_places::Make(Kind::kAvatarWidgets, "@ordinary_after_slow", 1);
  ordinary.window->show();

  ASSERT_TRUE(WaitForUiQueue([&] { return Middle(ordinary) == QColor(Qt::darkGreen); }));
  // The slow pictures are black.
  int shown_before = 0;
  for (const Place& place : slow)
    shown_before += Middle(place) == QColor(Qt::black);
  EXPECT_LE(shown_before, kSlowAvatars / 2);
  stalls_.Release(slow_bytes_);
  for (const Place& place : slow)
    EXPECT_TRUE(WaitForUiQueue([&] { return Middle(place) == QColor(Qt::black); }));
}

}  // namespace
}  // namespace client_zell
