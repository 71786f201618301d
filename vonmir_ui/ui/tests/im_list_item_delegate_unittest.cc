// The conversation row painter offscreen: rows painted into pictures and sampled (fills, badge, muted dot and
// icon, pinned corner, avatar, markers and emoticons), the time column against `date` under two zones, and the
// clicks. The emoticon table is the fixture of the loader's tests; the client's fonts and texts are loaded.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "vonmir_mvvm/ui_vm/im_list_item_record.h"
#include "vonmir_ui/image/image_loader.h"
#include "vonmir_ui/testing/avatar_paints.h"
#include "vonmir_ui/testing/client_fonts.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/pixels.h"
#include "vonmir_ui/ui/easy_func.h"
#include "vonmir_ui/ui/im_list_item_delegate.h"
#include "vonmir_ui/ui/tests/im_list_test_rows.h"

namespace client_zell {
namespace {

// Paints single conversation rows into a white image and checks the pixels, then feeds mouse
// events straight to the same delegate. Put stores a record in the fixture's model under the role
// the tests read it from; Paint hands that index to the delegate with an option placed at the
// origin, so image coordinates are row coordinates. Most checks compare two paintings or count one
// colour inside a rectangle. Resources path, locale, image cache, time zone and override cursor
// belong to the whole process, so the order of setting and restoring them matters.
constexpr int kWidth = 280;  // right = 279
// The value QRect::right() gives for a row 280 wide starting at 0, since right() is x + width - 1.
// Positions written as kRight - n are therefore measured from the last pixel column, not from the
// width.
constexpr int kRight = kWidth - 1;
const QColor kYellowEmoji(250, 200, 0);
// The same value as Qt::gray, so grey text could match it too. The muted rows below carry no
// message and no time, which keeps the count to the icon.
const QColor kMutedGrey(160, 160, 164);
const QColor kMutedSelectedGrey(110, 112, 118);
const QRect kIcon(16, 12, 42, 42);
// Covers x 68 to 246 and y 38 to 62, ending left of the badge at x 259. Images cut with it restart
// at (0, 0), so offsets in the text tests count from the start of the second line.
const QRect kLine(68, 38, kRight - 100, 25);
const QRect kBadge(kRight - 20, 38, 16, 16);

// Starts from a read, unmuted row without badge, message or time; `change` runs last and may
// override any key. The title's trailing dots are there for the avatar's initials.
Variant Row(std::function<void(Variant&)> change = nullptr) {
  return ui_testing::ListRow("1001:1002", "Team Alpha...", change);
}

class RowPainterTest : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body. The resources path is switched before the
  // delegate is made, so whatever the delegate reads from it, at construction or later, comes from
  // the test's emoticons.
  void SetUp() override {
    ui_testing::LoadFonts();
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    biz::AppContext& context = biz::AppContext::Instance();
    saved_path_ = context.app_resources_path();
    context.set_app_resources_path(base::FilePath(VONMIR_SOURCE_DIR "/vonmir_ui/ui/tests/testdata/emoji"));
    context.set_locale("zh_CN");
    delegate_ = std::make_unique<IMListItemDelegate>(nullptr);
    model_.clear();
  }

  // The delegate goes before the path is put back, so it never works with two resource folders.
  // The context is shared by the whole process; without the restore later tests would look in this
  // folder.
  void TearDown() override {
    delegate_.reset();
    biz::AppContext::Instance().set_app_resources_path(saved_path_);
  }

  // Appends and never replaces, so each call gets a row number of its own: two calls in a fresh
  // fixture give rows 0 and 1. The model owns the item.
  QModelIndex Put(const Variant& record) {
    auto* item = new QStandardItem();
    item->setData(QVariant::fromValue(IMListItemData{record}), Qt::UserRole + 1);
    model_.appendRow(item);
    return model_.index(model_.rowCount() - 1, 0);
  }

  // The white fill is needed because a new QImage holds undefined pixels. The painter ends before
  // the image is returned, so nothing is still drawing on it when a caller copies or compares it.
  // The record's row number in the model does not move the drawing.
  QImage Paint(const Variant& record, QStyle::State state = QStyle::State_None) {
    const QModelIndex index = Put(record);
    QImage image(kWidth, IMListItemDelegate::kRowHeight, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, kWidth, IMListItemDelegate::kRowHeight);
    option.state = state;
    delegate_->paint(&painter, option, index);
    painter.end();
    return image;
  }

  std::unique_ptr<IMListItemDelegate> delegate_;
  QStandardItemModel model_;
  base::FilePath saved_path_;
};

int Count(const QImage& image, const QRect& area, const QColor& color) {
  return ui_testing::CountPixels(image, area, color);
}

// Text drawn in gray on white: equal channels, darker than the ground.
bool Greyish(const QColor& c) {
  // The limit of 245 leaves out white and the faintest edges of glyphs. Coloured markers fail on
  // channel distance: (216, 158, 108) has 58 between red and green. The hover fill (235, 236, 237)
  // would pass, so use this on rows that are not hovered.
  return c.red() < 245 && std::abs(c.red() - c.green()) <= 4 && std::abs(c.green() - c.blue()) <= 8;
}

// The leftmost column of the area that holds a pixel `test` accepts; -1 for none.
int LeftmostWhere(const QImage& image, const QRect& area, const std::function<bool(const QColor&)>& test) {
  // Goes column by column, so the first hit is the leftmost. The area must lie inside the image:
  // pixelColor gives an invalid colour outside it, whose channels read 0, and Greyish would take
  // that for ink.
  for (int x = area.left(); x <= area.right(); ++x)
    for (int y = area.top(); y <= area.bottom(); ++y)
      if (test(image.pixelColor(x, y)))
        return x;
  return -1;
}

TEST_F(RowPainterTest, RowsAreSixtyFourHighWhateverTheFont) {
  const QModelIndex index = Put(Row());
  // Font sizes far apart show that the height does not come from the font metrics.
  for (int pixels : {8, 14, 40}) {
    QStyleOptionViewItem option;
    QFont font;
    font.setPixelSize(pixels);
    option.font = font;
    EXPECT_EQ(64, delegate_->sizeHint(option, index).height()) << pixels;
  }
  // A null editor means the view has nothing to open for editing in place.
  EXPECT_EQ(nullptr, delegate_->createEditor(nullptr, QStyleOptionViewItem(), index));
}

TEST_F(RowPainterTest, HoverThenSelectionFillTheRow) {
  struct Case {
    QStyle::State state;
    QColor fill;
  };
  const Case cases[] = {
      {QStyle::State_None, Qt::white},
      {QStyle::State_MouseOver, QColor("#ebeced")},
      {QStyle::State_Selected, QColor("#e3e3e5")},
      {QStyle::State_MouseOver | QStyle::State_Selected, QColor("#e3e3e5")},
  };
  for (const Case& c : cases) {
    const QImage row = Paint(Row(), c.state);
    // One point near the top and one near the bottom right show that the whole row is filled. The
    // second, at (219, 60), lies inside the text line, which is blank here because the plain
    // record has no message.
    EXPECT_EQ(c.fill, row.pixelColor(100, 5)) << int(c.state);
    EXPECT_EQ(c.fill, row.pixelColor(kRight - 60, 60)) << int(c.state);
  }
  // The separator runs along the top from x0 + 10 to right - 5.
  const QImage plain = Paint(Row());
  // Checked on a plain row because the separator has the hover colour and could not be told from a
  // hovered row's fill. Column 9 is the last one still white before it starts.
  EXPECT_EQ(QColor("#ebeced"), plain.pixelColor(10, 0));
  EXPECT_EQ(QColor("#ebeced"), plain.pixelColor(kRight - 5, 0));
  EXPECT_EQ(QColor(Qt::white), plain.pixelColor(9, 0));
}

// The close glyph at the row's left edge on hover, except on entrances; the time is drawn all the same.
TEST_F(RowPainterTest, CloseGlyphOnHoverExceptOnEntrances) {
  // Covers x 2 to 13 and y 27 to 38, left of the avatar that begins at x 16, so dark pixels in it
  // can only be the glyph's.
  const QRect close(2, 27, 12, 12);
  auto ink = [&](const QImage& image) {
    return LeftmostWhere(image, close, [](const QColor& c) { return c.lightness() < 100; }) >= 0;
  };
  EXPECT_TRUE(ink(Paint(Row(), QStyle::State_MouseOver)));
  EXPECT_FALSE(ink(Paint(Row())));
  EXPECT_FALSE(ink(Paint(Row([](Variant& r) { r["type"] = Variant("entrance"); }), QStyle::State_MouseOver)));
  // The record holds milliseconds while time() gives seconds, hence the factor 1000.
  auto timed = [](Variant& r) { r["last_msg_time"] = Variant(static_cast<long>(time(nullptr)) * 1000); };
  const QRect time_column(kRight - 35, 12, 35, 20);
  const QImage hovered = Paint(Row(timed), QStyle::State_MouseOver);
  // Lightness is used instead of Greyish because the hover fill, at about 236, would itself count
  // as grey.
  EXPECT_TRUE(LeftmostWhere(hovered, time_column, [](const QColor& c) { return c.lightness() < 200; }) >= 0);
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR"))
    hovered.save(QString(dir) + "/conversation-row-hovered.png");
}

TEST_F(RowPainterTest, BadgeAtRightMinusTwentyWith99PlusAboveNinetyNine) {
  // Returns only the 16 x 16 badge area, so whole images can be compared for equal text.
  auto badge = [&](long count) {
    return Paint(Row([count](Variant& r) { r["red_point"] = Variant(count); })).copy(kBadge);
  };
  const QImage ninety_nine = badge(99);
  const QImage hundred = badge(100);
  EXPECT_GT(Count(hundred, hundred.rect(), Qt::red), 60);
  EXPECT_GT(Count(ninety_nine, ninety_nine.rect(), Qt::red), 60);
  // From 100 on the text is the same "99+"; 99 is written out.
  EXPECT_EQ(hundred, badge(5000));
  EXPECT_NE(hundred, ninety_nine);
  // Zero and negative counts both mean no badge. The row is not muted, so there is no dot either
  // and no red may appear anywhere.
  for (long none : {0L, -3L}) {
    const QImage row = Paint(Row([none](Variant& r) { r["red_point"] = Variant(none); }));
    EXPECT_EQ(0, Count(row, row.rect(), Qt::red)) << none;
  }
  // Nothing red left of the badge.
  const QImage row = Paint(Row([](Variant& r) { r["red_point"] = Variant(7L); }));
  EXPECT_EQ(0, Count(row, QRect(0, 0, kRight - 20, 64), Qt::red));
}

// In this table a count wins over everything: four unread messages give the badge without dot or
// icon, though new messages are flagged. Without a count the icon sits at x 259, or at x 239 when
// the dot takes that place.
TEST_F(RowPainterTest, MutedRowsShowTheDotAndTheIconOrTheBadge) {
  struct Case {
    const char* label;
    long red_point;
    bool receive_new;
    QStyle::State state;
    int dot_x;   // -1: no dot
    int icon_x;  // -1: no icon
    QColor icon_colour;
  };
  const Case cases[] = {
      {"new messages: dot, icon 20 px left", 0, true, QStyle::State_None, kRight - 20, kRight - 40, kMutedGrey},
      {"nothing new: icon only", 0, false, QStyle::State_None, -1, kRight - 20, kMutedGrey},
      {"selected: the darker icon", 0, false, QStyle::State_Selected, -1, kRight - 20, kMutedSelectedGrey},
      {"a count shows the badge and no icon", 4, true, QStyle::State_None, -1, -1, QColor()},
  };
  for (const Case& c : cases) {
    const QImage row = Paint(Row([&c](Variant& r) {
                               r["is_notify_off"] = Variant(true);
                               r["is_receive_new"] = Variant(c.receive_new);
                               r["red_point"] = Variant(c.red_point);
                             }),
                             c.state);
    const int red = Count(row, row.rect(), Qt::red);
    if (c.dot_x >= 0) {
      EXPECT_GT(Count(row, QRect(c.dot_x, 38, 10, 10), Qt::red), 40) << c.label;
      // The red in the dot's square equals the red of the whole row, so no badge or second dot is
      // drawn elsewhere. For the row with a count neither branch applies, as its red is the badge.
      EXPECT_EQ(red, Count(row, QRect(c.dot_x, 38, 10, 10), Qt::red)) << c.label;
    } else if (c.red_point == 0) {
      EXPECT_EQ(0, red) << c.label;
    }
    const QColor muted[] = {kMutedGrey, kMutedSelectedGrey};
    // Both greys are tried in every case. The one that is not expected must stay at 20 pixels or
    // fewer, which catches a selected row drawn with the normal icon and the reverse.
    for (const QColor& colour : muted) {
      const bool expected = c.icon_x >= 0 && colour == c.icon_colour;
      const int at_icon = c.icon_x >= 0 ? Count(row, QRect(c.icon_x, 38, 16, 16), colour) : 0;
      EXPECT_EQ(expected, at_icon > 20) << c.label;
      // The icon's colour is nowhere else, so the icon is where it belongs.
      if (expected) {
        EXPECT_EQ(at_icon, Count(row, QRect(kRight - 60, 36, 60, 24), colour)) << c.label;
      }
    }
    if (c.icon_x < 0) {
      EXPECT_EQ(0, Count(row, row.rect(), kMutedSelectedGrey)) << c.label;
    }
  }
}

TEST_F(RowPainterTest, PinnedCornerOnlyAboveRankZero) {
  const QColor pinned(204, 230, 255);
  struct Case {
    long rank;
    bool pinned;
  };
  // Rank -1 is in the list beside 0 to show that the sign decides: a test for "not zero" would pin
  // it.
  for (const Case& c : {Case{1, true}, Case{3, true}, Case{0, false}, Case{-1, false}}) {
    const QImage row = Paint(Row([&c](Variant& r) { r["top_rank"] = Variant(c.rank); }));
    EXPECT_EQ(c.pinned, row.pixelColor(kRight - 1, 1) == pinned) << c.rank;
    EXPECT_EQ(c.pinned, Count(row, QRect(kRight - 8, 0, 10, 10), pinned) > 15) << c.rank;
  }
}

TEST_F(RowPainterTest, AvatarIsTheCachedPictureOrTheInitialsOnBlue) {
  const QColor placeholder(50, 150, 250);
  // Cuts out the 42 x 42 avatar, so titles can differ without the title text spoiling the
  // comparison.
  auto icon = [&](const char* title, const char* media_id = "") {
    return Paint(Row([&](Variant& r) {
             r["title"] = Variant(title);
             r["avatar_media_id"] = Variant(media_id);
           }))
        .copy(kIcon);
  };
  // Trailing dots go, then the last two characters.
  EXPECT_EQ(icon("Team Alpha..."), icon("ha"));
  EXPECT_NE(icon("Team Alpha..."), icon("xy"));
  // A title shorter than two characters is used whole once its dots are gone.
  EXPECT_EQ(icon("a"), icon("a."));
  const QImage dots = icon("...");
  // Stays 4 px off the icon's edge, leaving 34 x 34 = 1156 pixels that must all have the flat
  // colour. A title of dots alone leaves no initials, so the placeholder fills them all.
  const QRect inner(4, 4, 34, 34);
  EXPECT_EQ(inner.width() * inner.height(), Count(dots, inner, placeholder));
  EXPECT_GT(Count(icon("ha"), inner, Qt::white), 5);

  // A cached file without a telling name: decoded by its content.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.path() + "/avatar-blob";
  QImage green(60, 60, QImage::Format_ARGB32);
  green.fill(QColor(0, 200, 0));
  // The format is named because QImage::save otherwise goes by the suffix, and this file has none.
  ASSERT_TRUE(green.save(file, "PNG"));
  ImageLoader::Instance().setImage("row-avatar-1", "thumb", file.toStdString());
  // The first paint shows the placeholder and asks for the picture, decoded on a worker.
  EXPECT_EQ(icon("Team Alpha..."), icon("Team Alpha...", "row-avatar-1"));
  // Without this wait the next paint could still find the picture undecoded and show the
  // placeholder again.
  ASSERT_TRUE(ui_testing::WaitForAvatars());
  const QImage picture = icon("Team Alpha...", "row-avatar-1");
  EXPECT_EQ(inner.width() * inner.height(), Count(picture, inner, QColor(0, 200, 0)));
  ImageLoader::Instance().setImage("row-avatar-2", "thumb", (dir.path() + "/missing").toStdString());
  EXPECT_EQ(icon("Team Alpha..."), icon("Team Alpha...", "row-avatar-2"));
}

TEST_F(RowPainterTest, SecondLineMarkersAndPreview) {
  auto line = [&](std::function<void(Variant&)> change) { return Paint(Row(change)).copy(kLine); };
  auto text = [](const char* t) { return [t](Variant& r) { r["last_msg_text"] = Variant(t); }; };
  const QColor marker(216, 158, 108);

  // A draft hides the markers and the message, whatever they are.
  const QImage draft_only = line([](Variant& r) { r["draft"] = Variant("my draft"); });
  EXPECT_EQ(draft_only, line([](Variant& r) {
              r["draft"] = Variant("my draft");
              r["is_at_me"] = Variant(true);
              r["last_msg_is_read"] = Variant(false);
              r["last_msg_text"] = Variant("hello");
            }));
  EXPECT_GT(Count(draft_only, draft_only.rect(), marker), 0);
  // The search starts at x 30, so the result is 30 or more, or -1. The line thus fails only when
  // no grey draft text follows the marker.
  EXPECT_GE(LeftmostWhere(draft_only, QRect(30, 0, kLine.width() - 30, 25), Greyish), 30);

  // First line only, before "\r" else "\n".
  EXPECT_EQ(line(text("one")), line(text("one\r\ntwo")));
  EXPECT_EQ(line(text("one")), line(text("one\ntwo")));
  EXPECT_NE(line(text("one")), line(text("two")));
  // The sender leads.
  EXPECT_EQ(line(text("Bob:hello")), line([](Variant& r) {
              r["last_msg_text"] = Variant("hello");
              r["last_msg_sender"] = Variant("Bob");
            }));
  EXPECT_EQ(line(text("hello")), line([](Variant& r) {
              r["last_msg_text"] = Variant("hello");
              r["last_msg_sender"] = Variant("");
            }));

  // With both markers the preview starts 86 px in.
  const QImage plain = line(text("MMMM"));
  const QImage marked = line([](Variant& r) {
    r["last_msg_text"] = Variant("MMMM");
    r["is_at_me"] = Variant(true);
    r["last_msg_is_read"] = Variant(false);
  });
  EXPECT_LT(LeftmostWhere(plain, plain.rect(), Greyish), 4);
  EXPECT_EQ(LeftmostWhere(plain, plain.rect(), Greyish) + 86, LeftmostWhere(marked, marked.rect(), Greyish));
  EXPECT_GT(Count(marked, marked.rect(), marker), 0);
  EXPECT_GT(Count(marked, marked.rect(), QColor(41, 153, 251)), 0);
}

TEST_F(RowPainterTest, EmoticonsArePicturesTextOrNothingOnceTheLineIsFull) {
  auto line = [&](const char* t) {
    return Paint(Row([t](Variant& r) { r["last_msg_text"] = Variant(t); })).copy(kLine);
  };
  const QImage smile = line("[smile]");
  // The 20 x 20 picture at left + 4, line top - 4: rows 0 to 15 of the line are inside.
  EXPECT_EQ(16 * 20, Count(smile, QRect(4, 0, 20, 25), kYellowEmoji));
  EXPECT_EQ(Count(smile, smile.rect(), kYellowEmoji), Count(smile, QRect(4, 0, 20, 16), kYellowEmoji));
  // After the picture the line goes on 28 px further.
  const QImage after = line("[smile]M");
  // The search begins at column 24, just past the picture's last column 23. The tolerance of 2
  // covers the blank margin in front of the M.
  EXPECT_NEAR(28, LeftmostWhere(after, QRect(24, 0, 60, 25), Greyish), 2);
  // A name without a picture is written out.
  EXPECT_EQ(0, Count(line("x[ghost]y"), QRect(0, 0, kLine.width(), 25), kYellowEmoji));
  // Compared with an empty line to show that the unknown name is drawn as text and not silently
  // dropped.
  EXPECT_NE(line("[ghost]"), line(""));
  // Text before the token that does not fit ends the line: no picture after it.
  const std::string long_text(200, 'W');
  EXPECT_EQ(0, Count(line((long_text + "[smile]").c_str()), QRect(0, 0, kLine.width(), 25), kYellowEmoji));
  EXPECT_GT(Count(line("WW[smile]"), QRect(0, 0, kLine.width(), 25), kYellowEmoji), 100);
}

// The zone's midnight and the expected text by `date` itself.
std::string DateOf(long t, const char* format) {
  // The child process inherits TZ, so the zone must be set before the call. The format goes to the
  // shell unquoted and must hold no spaces or shell characters. If the command cannot be started
  // the result is empty.
  const std::string command = "date -d @" + std::to_string(t) + " +" + format;
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[64];
    while (fgets(buffer, sizeof buffer, pipe))
      out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

// Asks `date` for today's start in the zone TZ names at this moment. The newline after the number
// does not disturb stol, but empty output makes it throw and so fails the test.
long MidnightByDate() {
  std::string out;
  if (FILE* pipe = popen("date -d 'today 00:00:00' +%s", "r")) {
    char buffer[64];
    while (fgets(buffer, sizeof buffer, pipe))
      out += buffer;
    pclose(pipe);
  }
  return std::stol(out);
}

TEST_F(RowPainterTest, TimeColumnFollowsTheLocalCalendarInTwoZones) {
  const std::string yesterday = biz::I18NManager::Instance().GetLocalizedString("pc_conv_list_time_yesterday");
  const char* saved = std::getenv("TZ");
  // Copied because a later setenv may invalidate the text getenv returned. The pointer is used
  // afterwards only to tell an unset variable from an empty one.
  const std::string saved_tz = saved ? saved : "";
  for (const char* zone : {"Asia/Shanghai", "America/New_York"}) {
    setenv("TZ", zone, 1);
    // Makes the C library read the changed TZ; the midnight below must be taken after it, since
    // each zone has its own.
    tzset();
    const long midnight = MidnightByDate();
    struct Case {
      long t;
      std::string expected;
    };
    // The edges around midnight: one second before it is already yesterday, and 86400 seconds
    // before it still is. One second further back the text becomes month and day. Time 0 stands
    // for no message and gives an empty text.
    const Case cases[] = {
        {midnight, "00:00"},
        {midnight + 9 * 3600 + 5 * 60, "09:05"},
        {midnight - 1, yesterday},
        {midnight - 86400, yesterday},
        {midnight - 86401, DateOf(midnight - 86401, "%m-%d")},
        {midnight - 40 * 86400, DateOf(midnight - 40 * 86400, "%m-%d")},
        {0, ""},
    };
    for (const Case& c : cases) {
      long t = c.t;
      EXPECT_EQ(c.expected, timeToStringToDel(t).toStdString()) << zone << " " << c.t;
    }
    // The row shows it in the time column, from milliseconds.
    const QRect time(kRight - 35, 12, 35, 20);
    const QImage none = Paint(Row()).copy(time);
    const QImage today = Paint(Row([midnight](Variant& r) { r["last_msg_time"] = Variant((midnight + 60) * 1000); }));
    EXPECT_NE(none, today.copy(time)) << zone;
    // LeftmostWhere gives -1 for no ink, so adding 1 must give 0: a row without a time leaves the
    // column blank.
    EXPECT_EQ(0, LeftmostWhere(none, none.rect(), Greyish) + 1) << zone;
  }
  if (saved)
    setenv("TZ", saved_tz.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// The delegate reports a release in the close area for entrances as well, although it draws no
// glyph there; ignoring it is left to the list. The area ends at x 13, so x 14 already selects.
TEST_F(RowPainterTest, LeftReleaseInTheCloseAreaDeletesElsewhereSelects) {
  const QModelIndex single = Put(Row());
  const QModelIndex entrance = Put(Row([](Variant& r) { r["type"] = Variant("entrance"); }));
  QSignalSpy deleted(delegate_.get(), &IMListItemDelegate::deleteClicked);
  QSignalSpy selected(delegate_.get(), &IMListItemDelegate::selectClicked);
  struct Case {
    const char* label;
    QModelIndex index;
    QPoint at;
    Qt::MouseButton button;
    QEvent::Type type;
    int deletes;
    int selects;
  };
  const int top = 64;  // the second row
  const Case cases[] = {
      {"close area", single, QPoint(7, 32), Qt::LeftButton, QEvent::MouseButtonRelease, 1, 0},
      {"close area's corner", single, QPoint(2, 27), Qt::LeftButton, QEvent::MouseButtonRelease, 1, 0},
      {"entrance's close area", entrance, QPoint(7, top + 32), Qt::LeftButton, QEvent::MouseButtonRelease, 1, 0},
      {"just outside", single, QPoint(14, 32), Qt::LeftButton, QEvent::MouseButtonRelease, 0, 1},
      {"title", single, QPoint(120, 20), Qt::LeftButton, QEvent::MouseButtonRelease, 0, 1},
      {"right button", single, QPoint(7, 32), Qt::RightButton, QEvent::MouseButtonRelease, 0, 0},
      {"right button elsewhere", single, QPoint(120, 20), Qt::RightButton, QEvent::MouseButtonRelease, 0, 0},
      {"press", single, QPoint(7, 32), Qt::LeftButton, QEvent::MouseButtonPress, 0, 0},
  };
  for (const Case& c : cases) {
    deleted.clear();
    selected.clear();
    QStyleOptionViewItem option;
    // The click is tested against option.rect, so the second row needs its own offset: y 96 there
    // is y 32 inside the row.
    option.rect = QRect(0, c.index.row() * 64, kWidth, 64);
    QMouseEvent event(c.type, QPointF(c.at), c.button, c.button, Qt::NoModifier);
    // False leaves the event unconsumed, so the view goes on with its own handling.
    EXPECT_FALSE(delegate_->editorEvent(&event, &model_, option, c.index)) << c.label;
    EXPECT_EQ(c.deletes, deleted.count()) << c.label;
    EXPECT_EQ(c.selects, selected.count()) << c.label;
    if (deleted.count()) {
      EXPECT_EQ(c.index, deleted.at(0).at(0).value<QModelIndex>()) << c.label;
    }
  }
  // The hand over the close area, and back.
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, kWidth, 64);
  QMouseEvent over(QEvent::MouseMove, QPointF(7, 32), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  EXPECT_FALSE(delegate_->editorEvent(&over, &model_, option, single));
  ASSERT_NE(nullptr, QApplication::overrideCursor());
  EXPECT_EQ(Qt::PointingHandCursor, QApplication::overrideCursor()->shape());
  QMouseEvent away(QEvent::MouseMove, QPointF(120, 32), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  EXPECT_FALSE(delegate_->editorEvent(&away, &model_, option, single));
  // Override cursors form a stack for the whole application. A null cursor shows that leaving the
  // area removed what entering it pushed, so no hand stays behind for other widgets.
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
}

}  // namespace
}  // namespace client_zell
