#include "vonmir_ui/ui/avatar_edit.h"

#include <sys/stat.h>

#include <QDir>
#include <QImage>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "testing/claimed_pictures.h"
#include "testing/crafted_pictures.h"
#include "testing/patient_decoders.h"
#include "testing/peak_memory.h"
#include "testing/ui_stall.h"
#include "vonmir_ui/testing/ui_queue.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/ui/picture_decode_pool.h"

namespace client_zell {
namespace {

using ui_testing::App;

QString Picture(const QTemporaryDir& dir, int w, int h) {
  QImage picture(w, h, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  const QString path = dir.filePath(QString("picture_%1x%2.png").arg(w).arg(h));
  picture.save(path, "PNG");
  return path;
}

TEST(AvatarEditTest, FirstSelectionIsACentredSquareMappedToThePicture) {
  App();
  QTemporaryDir dir;
  struct Case {
    int iw, ih;
    QRect label;
    QRect selection;
    QRectF select_rect;
  } cases[] = {
      {600, 400, {0, 50, 300, 200}, {100, 50, 100, 100}, {200, 100, 200, 200}},
      {50,
       80,
       {56, 0, 187, 300},
       {68, 125, 50, 50},
       {50 * 68.0f / 187, 80 * 125.0f / 300, 50 * 50.0f / 187, 80 * 50.0f / 300}},
  };
  for (const Case& c : cases) {
    auto* edit = new AvatarEdit;
    edit->setOriginalAvatar(Picture(dir, c.iw, c.ih));
    ASSERT_TRUE(ui_testing::WaitFor([edit] { return !edit->decoding(); }));
    EXPECT_EQ(edit->board()->pixmapLabel()->geometry(), c.label) << c.iw;
    EXPECT_EQ(edit->board()->selectWidget()->geometry(), c.selection) << c.iw;
    EXPECT_EQ(edit->selectRect(), c.select_rect) << c.iw;
    delete edit;
  }
}

TEST(AvatarEditTest, SelectionPastTheLabelEdgeStaysInsideThePicture) {
  const QRectF mapped = AvatarEdit::MapSelection(QRectF(250, -20, 100, 100), QRectF(0, 0, 300, 200), QSize(600, 400));
  EXPECT_EQ(mapped, QRectF(500, 0, 100, 200));
}

TEST(AvatarEditTest, AcceptSavesThePngInThePrivateTemporaryFolder) {
  App();
  QTemporaryDir dir;
  biz::AppContext::Instance().set_tmp_files_dir(base::FilePath(dir.filePath("temp").toStdString()));
  QString answered;
  bool rejected = false;
  QPointer<AvatarEdit> edit = new AvatarEdit;
  edit->setCallback([&](const QString& path) { answered = path; }, [&] { rejected = true; });
  edit->setOriginalAvatar(Picture(dir, 600, 400));
  ASSERT_TRUE(ui_testing::WaitFor([&edit] { return !edit->decoding(); }));
  edit->show();
  const QImage shot = edit->grab().toImage();
  EXPECT_EQ(shot.size(), QSize(560, 440));
  // A second save within the same millisecond must not replace the first.
  ASSERT_TRUE(edit->saveEditAvatar());
  const QString first = edit->outPath();
  edit->accept();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(edit.isNull());
  EXPECT_FALSE(rejected);
  ASSERT_FALSE(answered.isEmpty());
  EXPECT_NE(answered, first);
  EXPECT_TRUE(answered.startsWith(dir.filePath("temp/vonmirgov_qt_pic/")));
  const QImage saved(answered, "PNG");
  EXPECT_EQ(saved.size(), QSize(200, 200));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("temp/vonmirgov_qt_pic")).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The picked picture is decoded off the UI thread, fitted into what an avatar needs: a large one neither stalls the
// window nor is kept whole, and picking another while the first is decoded shows the one picked last.
TEST(AvatarEditTest, ThePickedPictureIsDecodedOffTheUiThreadAndFitted) {
  App();
  QTemporaryDir dir;
  const QString large = dir.filePath("large.png");
  ASSERT_TRUE(
      picture_testing::WriteFile(large, picture_testing::PngOfZeros(6000, 4000, 8, picture_testing::PngColour::kRgb)));
  const QString small = Picture(dir, 300, 150);
  QPointer<AvatarEdit> edit = new AvatarEdit;
  ui_stall::UiStallMeter meter;
  edit->setOriginalAvatar(large);
  EXPECT_TRUE(edit->decoding());
  // The runtime's queue turned as well: the meter ticks there.
  ASSERT_TRUE(ui_testing::WaitForUiQueue([&edit] { return !edit->decoding(); }));
  EXPECT_LT(meter.LongestStallMs(), picture_testing::kLongestStallMs);
  // 1024 x 682 in the board of 300.
  EXPECT_EQ(QRect(0, 50, 300, 199), edit->board()->pixmapLabel()->geometry());
  // The selection in the picture's pixels: fitted to 1024 x 682, not 6000 x 4000.
  EXPECT_LE(edit->selectRect().right(), kEditedPictureSide);

  edit->setOriginalAvatar(large);
  edit->setOriginalAvatar(small);
  ASSERT_TRUE(ui_testing::WaitFor([&edit] { return !edit->decoding(); }));
  ASSERT_TRUE(PictureDecodePool()->waitForDone(60000));
  QCoreApplication::processEvents();
  EXPECT_EQ(QRect(0, 75, 300, 150), edit->board()->pixmapLabel()->geometry());
  delete edit;
}

// Every received picture picked in the editor, within the bounds of memory and UI stall: shown fitted into what an
// avatar is edited at, or, when it does not decode, the picture shown before stays and a box says so. An ordinary
// picture picked after them shows as ever.
TEST(AvatarEditTest, EveryReceivedPictureIsShownFittedOrSaidNotToBe) {
  App();
  QTemporaryDir dir;
  QPointer<AvatarEdit> edit = new AvatarEdit;
  edit->setOriginalAvatar(Picture(dir, 300, 150));
  ASSERT_TRUE(ui_testing::WaitForUiQueue([&edit] { return !edit->decoding(); }));
  // The box a picture that does not decode brings, closed as the user would.
  int boxes = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&boxes] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++boxes;
      box->reject();
    }
  });
  closer.start(5);
  int made = 0;
  picture_testing::PatientDecoders patient;
  for (const picture_testing::ReceivedPicture& picture : picture_testing::ReceivedPictures()) {
    SCOPED_TRACE(picture.name);
    const QString path = dir.filePath("received-" + QString::number(++made));
    ASSERT_TRUE(picture_testing::WriteFile(path, picture.bytes));
    const QRect before = edit->board()->pixmapLabel()->geometry();
    const int boxes_before = boxes;
    double stall_ms = 0;
    const double growth = peak_memory::PeakGrowthMb([&] {
      ui_stall::UiStallMeter meter;
      edit->setOriginalAvatar(path);
      EXPECT_TRUE(ui_testing::WaitForUiQueue([&edit] { return !edit->decoding(); }));
      stall_ms = meter.LongestStallMs();
    });
    EXPECT_LT(growth, picture_testing::kMostGrowthMb);
    // The box's own loop is not counted: the user sees it.
    if (boxes == boxes_before)
      EXPECT_LT(stall_ms, picture_testing::kLongestStallMs);
    else
      EXPECT_EQ(before, edit->board()->pixmapLabel()->geometry());
    EXPECT_LE(edit->selectRect().right(), kEditedPictureSide);
    EXPECT_LE(edit->selectRect().bottom(), kEditedPictureSide);
  }
  edit->setOriginalAvatar(Picture(dir, 300, 150));
  ASSERT_TRUE(ui_testing::WaitForUiQueue([&edit] { return !edit->decoding(); }));
  EXPECT_EQ(QRect(0, 75, 300, 150), edit->board()->pixmapLabel()->geometry());
  EXPECT_GT(boxes, 0);
  delete edit;
}

TEST(AvatarEditTest, CancelRejectsAndCloses) {
  App();
  bool accepted = false;
  bool rejected = false;
  QPointer<AvatarEdit> edit = new AvatarEdit;
  edit->setCallback([&](const QString&) { accepted = true; }, [&] { rejected = true; });
  edit->reject();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(edit.isNull());
  EXPECT_TRUE(rejected);
  EXPECT_FALSE(accepted);
}

}  // namespace
}  // namespace client_zell
