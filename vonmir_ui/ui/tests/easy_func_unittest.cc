/*
 * Checks the free UI helpers for layouts, window centring, elided text, time texts and avatars on
 * real Qt objects. The time helpers get a fixed "now" next to the time to print, so their expected
 * texts do not depend on the day of the run. The avatar cases paint through a small widget that
 * calls drawAvatar and then read single pixels back. They share the process-wide ImageLoader, so
 * each one that stores a picture uses a media id of its own. Each test calls App() first, before
 * it touches widgets or fonts.
 */
#include "vonmir_ui/ui/easy_func.h"

#include <ctime>
#include <future>

#include <QBoxLayout>
#include <QDesktopWidget>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/biz_others/i18n_manager.h"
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

// Must equal the fill that drawAvatar uses without a picture. Its red part is only 50, which lets
// InkColumns tell white text from it by the red channel alone.
const QColor kPlaceholder(50, 150, 250);

// The shipped Chinese table, so that the yesterday text is the real one.
QString LoadYesterday() {
  // The manager is a process-wide singleton, so the table has to be loaded before a time helper is
  // asked for the text of the day before.
  biz::I18NManager& i18n = biz::I18NManager::Instance();
  EXPECT_TRUE(i18n.Initialize(base::FilePath(VONMIR_SOURCE_DIR "/resources/i18n"), "zh_CN"));
  return QString::fromUtf8("昨天");
}

TEST(EasyFuncTest, LayoutsHaveNoMarginsAndNoSpacing) {
  App();
  QWidget holder;
  // The holder owns its layout and that layout owns the row added to it, so neither is deleted by
  // hand.
  holder.setLayout(CreateVLayout());
  auto* row = CreateHLayout();
  holder.layout()->addItem(row);
  for (QLayout* layout : {holder.layout(), static_cast<QLayout*>(row)}) {
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->spacing(), 0);
  }
  EXPECT_NE(qobject_cast<QVBoxLayout*>(holder.layout()), nullptr);
}

TEST(EasyFuncTest, CentringHalvesDesktopLessOneAndTheWidgetTruncating) {
  App();
  const int dw = QApplication::desktop()->width();
  const int dh = QApplication::desktop()->height();
  ASSERT_GT(dw, 300);
  // Both halves are cut to whole numbers before they are subtracted, so 200 x 100 and 201 x 101
  // land on the same point. A window larger than the desktop gets a negative position: with a
  // width of 800, 799 / 2 - 803 / 2 = 399 - 401 = -2.
  struct Case {
    QSize size;
    QPoint expected;
  } cases[] = {
      {{200, 100}, {(dw - 1) / 2 - 100, (dh - 1) / 2 - 50}},
      {{201, 101}, {(dw - 1) / 2 - 100, (dh - 1) / 2 - 50}},
      {{dw + 3, dh + 3}, {(dw - 1) / 2 - (dw + 3) / 2, (dh - 1) / 2 - (dh + 3) / 2}},
  };
  for (const Case& c : cases) {
    QWidget window;
    window.resize(c.size);
    moveToDesktopCenter(&window);
    // The windows are never shown, so no window manager can shift them and pos() is exactly what
    // the helper set.
    EXPECT_EQ(window.pos(), c.expected) << c.size.width();
  }
  // The offscreen desktop is 800 x 600: a window of 201 x 101 lands at (299, 249).
  if (dw == 800 && dh == 600) {
    QWidget window;
    window.resize(201, 101);
    moveToDesktopCenter(&window);
    EXPECT_EQ(window.pos(), QPoint(299, 249));
  }
}

// Runs the given painting on a white image of fixed size with a black pen. Two ways of drawing the
// same text can then be compared pixel by pixel, without knowing how the font looks.
QImage Draw(const std::function<void(QPainter*)>& paint) {
  QImage image(200, 30, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::black);
  paint(&painter);
  // Painting must be finished before the image is handed out, as the painter still refers to it.
  painter.end();
  return image;
}

TEST(EasyFuncTest, ElidedTextIsWholeWhenItFitsAndEndsInAnEllipsisOtherwise) {
  App();
  const QString text = "Quarterly planning notes";
  const int full = QFontMetrics(QFont()).horizontalAdvance(text);
  // The rect is exactly as wide as the text, which is the limit case that must still be drawn
  // whole.
  const QRectF fits(0, 0, full, 30);
  EXPECT_EQ(Draw([&](QPainter* p) { drawElidedText(p, fits, text); }),
            Draw([&](QPainter* p) { p->drawText(fits, text); }));

  // The 0.7 shows that the fraction of the width is dropped: for a text 151 wide the rect is 75.7
  // wide, and the text is shortened to 75.
  const QRectF narrow(0, 0, full / 2 + 0.7, 30);
  const QString elided = QFontMetrics(QFont()).elidedText(text, Qt::ElideRight, full / 2);
  // Without this check the comparison below would prove nothing if the text happened to fit.
  ASSERT_TRUE(elided.endsWith(QChar(0x2026)));
  EXPECT_EQ(Draw([&](QPainter* p) { drawElidedText(p, narrow, text); }),
            Draw([&](QPainter* p) { p->drawText(narrow, elided); }));
}

// Builds a local time from ordinary calendar numbers. The tm fields count years from 1900 and
// months from 0, so March 2026 becomes 126 and 2. An isdst of -1 leaves it to mktime to find out
// whether summer time applies.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

TEST(EasyFuncTest, SecondsTextByLocalMidnightAndOneDayBefore) {
  App();
  const QString yesterday = LoadYesterday();
  const std::time_t now = LocalTime(2026, 3, 10, 15, 30, 0);
  const std::time_t midnight = LocalTime(2026, 3, 10, 0, 0, 0);
  // The borders are local midnight and 86400 seconds before it. One second before midnight and
  // exactly 86400 before it both read as yesterday, while 86401 before it is 23:59:59 on 8 March
  // and prints as "03-08". A time of 0 gives an empty text.
  struct Case {
    long time;
    QString expected;
  } cases[] = {
      {0, ""},
      {static_cast<long>(midnight), "00:00"},
      {static_cast<long>(LocalTime(2026, 3, 10, 9, 5, 0)), "09:05"},
      {static_cast<long>(LocalTime(2026, 3, 12, 23, 59, 0)), "23:59"},  // the future counts as today
      {static_cast<long>(midnight - 1), yesterday},
      {static_cast<long>(midnight - 86400), yesterday},
      {static_cast<long>(midnight - 86401), "03-08"},
      {static_cast<long>(LocalTime(2026, 3, 7, 12, 0, 0)), "03-07"},
      {static_cast<long>(LocalTime(2025, 11, 30, 12, 0, 0)), "11-30"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(timeToStringToDelAt(c.time, now), c.expected) << c.time;

  long zero = 0;
  EXPECT_EQ(timeToStringToDel(zero), "");
  long now_too = static_cast<long>(std::time(nullptr));
  // This call takes "now" from the real clock, so only the shape of an hour and minute is checked,
  // not the value.
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d$").match(timeToStringToDel(now_too)).hasMatch());
}

TEST(EasyFuncTest, MillisecondsTextByCalendarDate) {
  App();
  const QString yesterday = LoadYesterday();
  // Reads date and time as local time, as the expected texts are local too, and returns
  // milliseconds, where the helper of the test above takes seconds.
  auto ms = [](const QDate& date, const QTime& time) {
    return static_cast<long>(QDateTime(date, time).toMSecsSinceEpoch());
  };
  // Here the calendar date decides, not a distance in seconds. A coming day is printed as a date
  // ("03-11"), unlike in the seconds version, where the future counts as today.
  struct Case {
    QDateTime now;
    long time;
    QString expected;
  } cases[] = {
      {{{2026, 3, 10}, {15, 30}}, ms({2026, 3, 10}, {8, 4}), "08:04"},
      {{{2026, 3, 10}, {15, 30}}, ms({2026, 3, 10}, {0, 0}), "00:00"},
      {{{2026, 3, 10}, {15, 30}}, ms({2026, 3, 9}, {23, 59}), yesterday},
      {{{2026, 3, 10}, {15, 30}}, ms({2026, 3, 9}, {0, 0}), yesterday},
      {{{2026, 3, 10}, {15, 30}}, ms({2026, 3, 8}, {23, 59}), "03-08"},
      // A month earlier on the same day of the month is not today.
      {{{2026, 3, 10}, {15, 30}}, ms({2026, 2, 10}, {15, 30}), "02-10"},
      // On the first, the last day of the month before is yesterday.
      {{{2026, 3, 1}, {9, 0}}, ms({2026, 2, 28}, {22, 15}), yesterday},
      {{{2026, 1, 1}, {9, 0}}, ms({2025, 12, 31}, {22, 15}), yesterday},
      {{{2026, 3, 10}, {15, 30}}, ms({2026, 3, 11}, {1, 0}), "03-11"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(timeToStringAt(c.time, c.now), c.expected) << c.now.toString().toStdString() << " " << c.time;
}

// A list row stand-in that paints one avatar and counts its paints.
class AvatarRow : public QWidget {
 public:
  AvatarRow(const QString& media_id, const QString& holder) : media_id_(media_id), holder_(holder) { resize(60, 50); }
  int paints = 0;
  QImage last_frame;  // what the latest paint drew

 protected:
  // Draws into an image first and copies that to the widget, so a test can look at the latest
  // paint without grabbing the row, which would itself cause one more paint. The row passes itself
  // to drawAvatar so that it can be repainted when its picture arrives.
  void paintEvent(QPaintEvent*) override {
    ++paints;
    last_frame = QImage(size(), QImage::Format_ARGB32);
    QPainter frame(&last_frame);
    frame.fillRect(rect(), Qt::white);
    // The avatar covers x 10 to 49 and y 5 to 44 of the 60 x 50 row, which leaves white background
    // on all sides for the pixel checks.
    drawAvatar(&frame, QRect(10, 5, 40, 40), media_id_, holder_, this);
    frame.end();
    QPainter(this).drawImage(0, 0, last_frame);
  }

 private:
  QString media_id_;
  QString holder_;
};

TEST(DrawAvatarTest, CachedPictureFillsTheRectWithRoundedCorners) {
  App();
  QTemporaryDir dir;
  // The picture is recorded before the first paint, so drawing finds it in the cache and no
  // request may be left open at the end.
  ImageLoader::Instance().setImage("@row_cached", "thumb", TwoBandPicture(dir, "cached").toStdString());
  AvatarRow row("@row_cached", "Li Lei");
  const QImage shot = GrabWithAvatars(&row);
  EXPECT_EQ(shot.pixelColor(30, 8), QColor(Qt::red));
  // The rect's middle is at y = 25, so 24 is still in the upper, red band and 26 already in the
  // blue one.
  EXPECT_EQ(shot.pixelColor(30, 24), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(30, 26), QColor(Qt::blue));
  EXPECT_EQ(shot.pixelColor(30, 43), QColor(Qt::blue));
  // Outside the rect, and the very corner cut by the rounding, keep the row's background.
  EXPECT_EQ(shot.pixelColor(8, 20), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(10, 5), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(52, 20), QColor(Qt::white));
  EXPECT_FALSE(ImageLoader::Instance().IsAleadyRequest("@row_cached", "thumb"));
}

TEST(DrawAvatarTest, ACachedPictureClaimingHugeSidesIsDecodedForTheRowOnly) {
  App();
  QTemporaryDir dir;
  const QString path = dir.filePath("claims");
  ASSERT_TRUE(picture_testing::WriteFile(path, picture_testing::JpegClaiming(20000, 20000)));
  ImageLoader::Instance().setImage("@row_claims", "thumb", path.toStdString());
  AvatarRow row("@row_claims", "Li Lei");
  QImage shot;
  // Decoded at its claimed size, the picture would need 20000 x 20000 x 4 bytes, about 1.6 GB.
  // Staying under 300 MB shows that it was decoded at a reduced size.
  EXPECT_LT(peak_memory::PeakGrowthMb([&] { shot = GrabWithAvatars(&row); }), 300);
  // Neither the placeholder's colour nor the background may show here, so the picture really was
  // painted, not just refused.
  EXPECT_NE(shot.pixelColor(30, 30), kPlaceholder);
  EXPECT_NE(shot.pixelColor(30, 30), QColor(Qt::white));
}

TEST(DrawAvatarTest, CachedFileThatDoesNotDecodePaintsThePlaceholder) {
  App();
  QTemporaryDir dir;
  ImageLoader::Instance().setImage("@row_broken", "thumb", BrokenPicture(dir, "broken").toStdString());
  AvatarRow row("@row_broken", "Li Lei");
  const QImage shot = GrabWithAvatars(&row);
  // x = 12 is inside the avatar but left of the centred text, so the plain fill shows there.
  EXPECT_EQ(shot.pixelColor(12, 25), kPlaceholder);
  EXPECT_EQ(shot.pixelColor(8, 25), QColor(Qt::white));
  EXPECT_FALSE(ImageLoader::Instance().IsAleadyRequest("@row_broken", "thumb"));
}

// White text on the placeholder: the columns that hold any white pixel.
int InkColumns(const QImage& shot, int left, int right) {
  int columns = 0;
  for (int x = left; x <= right; ++x) {
    for (int y = 6; y < 44; ++y) {
      if (shot.pixelColor(x, y).red() > 200) {
        ++columns;
        break;
      }
    }
  }
  return columns;
}

TEST(DrawAvatarTest, PlaceholderShowsTheShortenedHolderCentred) {
  App();
  AvatarRow two("", "ab..");
  AvatarRow three("", "xab");
  AvatarRow none("", "...");
  // An empty id is never fetched, so these stay placeholders.
  const QImage shot_two = two.grab().toImage();
  // "ab.." and "xab" must give the same picture and "..." no text at all, so neither the dots nor
  // the leading x are drawn.
  EXPECT_EQ(shot_two, three.grab().toImage());
  EXPECT_GT(InkColumns(shot_two, 11, 48), 0);
  EXPECT_EQ(InkColumns(none.grab().toImage(), 11, 48), 0);
  // Centred: as much free placeholder to the left of the ink as to the right, within a pixel.
  int first = -1;
  int last = -1;
  for (int x = 11; x <= 48; ++x) {
    if (InkColumns(shot_two, x, x)) {
      first = first < 0 ? x : first;
      last = x;
    }
  }
  // Free columns are first - 10 on the left and 49 - last on the right: ink from 22 to 37 leaves
  // 12 on each side. A shift by one pixel changes the difference by 2, hence the limit.
  EXPECT_LE(std::abs((first - 10) - (49 - last)), 2) << first << " " << last;
}

TEST(DrawAvatarTest, UncachedPictureIsFetchedOnceAndRepaintsLivingRowsOnly) {
  App();
  // The picture this test records is forgotten after it, as at sign-out, so that a later run fetches again.
  struct ForgetRecordedPictures {
    // As a destructor this also runs when an ASSERT leaves the test early.
    ~ForgetRecordedPictures() { biz::MediaIdManager::Instance().ClearMediaFiles(); }
  } forget;
  QTemporaryDir dir;
  const QString file = TwoBandPicture(dir, "fetched");
  std::promise<void> release;
  auto released = release.get_future().share();
  // Parks the file thread until the promise is set, so work queued behind it cannot run and the
  // waiting state can be looked at. If the test ends early, destroying the promise ends the wait
  // as well. The future is shared because the closure holding it must be copyable.
  CefPostTask(TID_FILE_BACKGROUND, [released] { released.wait(); });

  AvatarRow row("@row_fetched", "Li Lei");
  auto* gone = new AvatarRow("@row_fetched", "Han Meimei");
  row.show();
  ASSERT_TRUE(WaitFor([&] { return row.paints > 0; }));
  QImage shot = row.grab().toImage();
  EXPECT_EQ(shot.pixelColor(12, 25), kPlaceholder);
  EXPECT_TRUE(ImageLoader::Instance().IsAleadyRequest("@row_fetched", "thumb"));
  // Later paints while the fetch runs join it and still show the placeholder.
  gone->grab();
  shot = row.grab().toImage();
  EXPECT_EQ(shot.pixelColor(12, 25), kPlaceholder);
  // The second row dies while the fetch it joined is still held back, so the fetch's end must not
  // reach a deleted widget.
  delete gone;

  const int paints_before = row.paints;
  // The file is recorded before the thread is let go, so it is already there when the held-back
  // fetch runs. The paint count was taken earlier still, so a repaint caused by either step is
  // noticed.
  ImageLoader::Instance().setImage("@row_fetched", "thumb", file.toStdString());
  release.set_value();
  ASSERT_TRUE(WaitFor([&] { return row.paints > paints_before; }));
  EXPECT_FALSE(ImageLoader::Instance().IsAleadyRequest("@row_fetched", "thumb"));
  // That paint asked for the picture's decode; once made, it repaints the row by itself (nothing grabs it).
  ASSERT_TRUE(WaitFor([&] { return row.last_frame.pixelColor(30, 10) == QColor(Qt::red); }));
  shot = row.last_frame;
  EXPECT_EQ(shot.pixelColor(30, 10), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(30, 40), QColor(Qt::blue));
  // Lets the file thread work off what is queued before the temporary folder is removed.
  ASSERT_TRUE(cef_testing::FlushThread(TID_FILE_BACKGROUND));
}

}  // namespace
}  // namespace client_zell
