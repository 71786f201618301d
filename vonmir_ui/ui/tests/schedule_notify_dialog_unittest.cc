// The schedule reminder window offscreen, its time read through the clock seam: the minute count around the
// start, both forms of the time range in a fixed time zone checked against date(1), elision at 300 pixels, the
// location row, the answers of its buttons and of the event's end, replacing reminders, and its place at the
// bottom right of the desktop.
#include "vonmir_ui/ui/schedule_notify_dialog.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDesktopWidget>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "base/files/file_path.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/i18n_manager.h"
#include "vonmir_ui/testing/client_texts.h"
#include "vonmir_ui/testing/ui_test_app.h"
#include "vonmir_ui/vonmir_application.h"

namespace client_zell {
namespace {

// An hour from 2026-12-14 23:30 UTC: one morning in the zone below, two dates in UTC.
constexpr uint64_t kStart = 1797291000000ULL;
constexpr uint64_t kHour = 3600000;
constexpr uint64_t kMinute = 60000;
const char kZone[] = "Asia/Shanghai";

// The expected wording is looked up by key at run time, so the tests keep no copy of the shipped
// texts. It needs the texts that SetUpTestSuite() loads.
std::string Text(const std::string& key) {
  return biz::I18NManager::Instance().GetLocalizedString(key);
}

// What date(1) prints for `ms` in the test's zone.
std::string Date(uint64_t ms, const std::string& format) {
  // The command sets TZ for itself, so the result does not depend on the time zone of this
  // process. date takes seconds, hence the division: kStart becomes @1797291000, and "%H:%M"
  // prints 07:30. The format stands in single quotes and must not contain one.
  const std::string command =
      std::string("TZ=") + kZone + " date -d @" + std::to_string(ms / 1000) + " +'" + format + "'";
  // Stays empty when the pipe cannot be opened, which then fails the comparison with the fixed
  // "07:30 2" in the range test.
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[128];
    // fgets hands over at most 127 characters at a time, so pieces are joined until the end of the
    // output.
    while (fgets(buffer, sizeof(buffer), pipe))
      out += buffer;
    pclose(pipe);
  }
  // date ends its line with a newline that the labels do not have.
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

// Times are milliseconds since the epoch. They go in as unsigned long, which on 64-bit Linux is as
// wide as uint64_t, so nothing is cut off. The id, title and sub-title are the same in all
// reminders, so tests tell two reminders apart by subject.
VariantPtr Reminder(const std::string& subject, const std::string& location, uint64_t start, uint64_t end) {
  return std::make_shared<Variant>(Variant::Map{{"id", Variant("e1")},
                                                {"title", Variant("日程提醒")},
                                                {"sub_title", Variant("sub")},
                                                {"subject", Variant(subject)},
                                                {"location", Variant(location)},
                                                {"start_time", Variant(static_cast<unsigned long>(start))},
                                                {"end_time", Variant(static_cast<unsigned long>(end))}});
}

// Each test gets its own dialog and its own clock. The clock stands still at `now_` until a test
// moves it, so results depend on neither the machine's time nor the speed of the run.
class ScheduleNotifyDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process gets the zone that Date() hands to date(1), so local times formatted here can be
    // compared with its output. tzset() makes the C library take up the new value.
    setenv("TZ", kZone, 1);
    tzset();
    ui_testing::App();
    // Both sides of most text comparisons come from the same lookup, so missing texts could go
    // unnoticed there. Loading is therefore asserted once, here.
    ASSERT_TRUE(ui_testing::LoadShippedTexts());
    // The icon fonts, so that the row icons have ink.
    biz::AppContext::Instance().set_app_resources_path(base::FilePath(VONMIR_SOURCE_DIR).Append("resources"));
    VonmirApplication::Instance().InitFonts();
  }

  void SetUp() override {
    // The lambda reads `now_` at each call, so assigning the member is enough to move time. It
    // holds `this`, which is why TearDown() has to take it out again.
    SetReminderClockForTesting([this] { return now_; });
    dialog_->create(nullptr);
    // Borrowed from the dialog and valid until TearDown() resets it.
    ui_ = dialog_->ui();
    ASSERT_NE(nullptr, ui_);
  }
  void TearDown() override {
    // The dialog goes before the clock, so it cannot ask the test's clock once that is gone. The
    // clock goes before the fixture that its lambda points to.
    dialog_.reset();
    SetReminderClockForTesting(nullptr);
  }

  // Answers are kept as JSON text, "true" or "false", and a null pointer as "null", so a test
  // compares plain strings. The vector is held by pointer and must outlive each call of the
  // handler.
  AlertCallback Record(std::vector<std::string>* answers) {
    return [answers](VariantPtr answer) { answers->push_back(answer ? answer->dump() : "null"); };
  }
  // Without a vector the dialog gets an empty callback, for tests that look at the window alone.
  void Show(VariantPtr reminder, std::vector<std::string>* answers = nullptr) {
    dialog_->showDialog(reminder, answers ? Record(answers) : AlertCallback());
  }
  // One tick at `now`.
  void TickAt(uint64_t now) {
    // The clock moves first and then the timer's slot is called directly, so a test can step over
    // an hour without waiting for the real timer.
    now_ = now;
    ui_->onTimeChanged();
  }
  // The time row as the user reads it: the text, and the badge when it shows.
  std::string TimeRow() {
    std::string row = ui_->timeLabel()->text().toStdString();
    // isHidden() tells whether the badge itself was hidden, while isVisible() would also be false
    // whenever the window is not on screen.
    if (!ui_->timeColorLabel()->isHidden())
      row += " [" + ui_->timeColorLabel()->text().toStdString() + "]";
    return row;
  }

  // Twenty minutes ahead of the start, so a reminder starting at kStart is still to come unless
  // the test sets another time.
  uint64_t now_ = kStart - 20 * kMinute;
  std::shared_ptr<ScheduleNotifyDialog> dialog_ = std::make_shared<ScheduleNotifyDialog>();
  ScheduleNotifyDialogUI* ui_ = nullptr;
};

TEST_F(ScheduleNotifyDialogTest, BuildsAFramelessWindowOnTopWithItsButtonsAndIcons) {
  EXPECT_EQ(nullptr, dialog_->getContainer());
  EXPECT_EQ(ui_, dialog_->getWidget());
  // Created without a container, the widget has no parent and is a top-level window of its own. It
  // also stays hidden until a reminder is shown.
  EXPECT_EQ(nullptr, ui_->parentWidget());
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(QSize(360, 170), ui_->size());
  // Equal minimum and maximum sizes keep the window from being resized.
  EXPECT_EQ(QSize(360, 170), ui_->minimumSize());
  EXPECT_EQ(QSize(360, 170), ui_->maximumSize());
  const Qt::WindowFlags flags = ui_->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Dialog));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(Text("pc_schedule_checkout"), ui_->acceptButton()->text().toStdString());
  EXPECT_EQ(Text("vx_zell_notification_confirm_zell"), ui_->ignoreButton()->text().toStdString());
  for (QPushButton* button : {ui_->acceptButton(), ui_->ignoreButton()}) {
    EXPECT_EQ(QSize(120, 28), button->size());
    EXPECT_EQ(Qt::PointingHandCursor, button->cursor().shape());
  }
  std::vector<ushort> icons;
  for (QLabel* label : ui_->findChildren<QLabel*>()) {
    // Icon labels are recognised by their text, a single character from 0xE000 up, where the
    // private use area begins. findChildren() walks the widget tree in order, so the comparison
    // below fixes the order of the icons as well as their codes.
    if (label->text().size() == 1 && label->text()[0].unicode() >= 0xE000)
      icons.push_back(label->text()[0].unicode());
  }
  EXPECT_EQ((std::vector<ushort>{0xE9AF, 0xE8F3, 0xEB18}), icons);
  EXPECT_EQ(1000, ui_->timer()->interval());
  EXPECT_FALSE(ui_->timer()->isSingleShot());
}

TEST_F(ScheduleNotifyDialogTest, TheTimeRowCountsWholeMinutesTowardZeroAroundTheStart) {
  const std::string later = Text("pc_schedule_minutes_later");
  const std::string now = Text("pc_schedule_now");
  const std::string started = Text("pc_schedule_start_already") + " [%1" + Text("pc_schedule_minutes") + "]";
  // QString::arg puts the number in place of %1, so badge(5) is the started text followed by the
  // bracketed 5 and the minutes unit, in the form that TimeRow() builds.
  auto badge = [&](int minutes) { return QString::fromStdString(started).arg(minutes).toStdString(); };
  // Division toward zero gives 0 for -59999 / 60000 as well as for 59999 / 60000, so the "now"
  // text covers almost a minute on both sides of the start. The first counted minute appears at
  // exactly 60000 ms either way.
  const struct {
    int64_t offset;  // from the start, in milliseconds
    std::string row;
  } cases[] = {
      {-15 * 60000, "15" + later}, {-60000, "1" + later}, {-59999, now},        {0, now}, {30000, now}, {59999, now},
      {60000, badge(1)},           {5 * 60000, badge(5)}, {3600000, badge(60)},
  };
  // One reminder serves the whole table, whose offsets rise like real time. The last one, 3600000,
  // is exactly the event's end, where the window must still be open.
  Show(Reminder("季度评审会", "三楼会议室", kStart, kStart + kHour));
  for (const auto& c : cases) {
    TickAt(kStart + c.offset);
    EXPECT_EQ(c.row, TimeRow()) << c.offset;
    EXPECT_TRUE(ui_->isVisible()) << c.offset;
  }
}

TEST_F(ScheduleNotifyDialogTest, TheRangeShowsOneDateWithItsWeekdayOrBothDatesInTheLocalZone) {
  const std::string month = Text("pc_schedule_month");
  const std::string day = Text("pc_schedule_day");
  // The form used when start and end fall on different dates. For kStart + 16 hours it gives 12
  // and the month unit, 15 and the day unit, then 23:30.
  auto month_day = [&](uint64_t ms) { return Date(ms, "%m") + month + Date(ms, "%d") + day + " " + Date(ms, "%H:%M"); };
  // In the test's zone the cases run from 07:30 to 08:30 on 15 December, from 23:30 to 01:30 the
  // next day, and from 07:30 to 08:30 on Sunday the 20th. Formatting in UTC would turn the first
  // into 23:30 to 00:30 and so into the form with two dates.
  const struct {
    const char* label;
    uint64_t start;
    uint64_t end;
    std::string range;
  } cases[] = {
      {"one morning here, two dates in UTC", kStart, kStart + kHour,
       Date(kStart, "%m/%d") + Text("pc_schedule_week_" + Date(kStart, "%u")) + " " + Date(kStart, "%H:%M") + " - " +
           Date(kStart + kHour, "%H:%M")},
      {"over midnight here", kStart + 16 * kHour, kStart + 18 * kHour,
       month_day(kStart + 16 * kHour) + " - " + month_day(kStart + 18 * kHour)},
      {"a Sunday", kStart + 5 * 24 * kHour, kStart + 5 * 24 * kHour + kHour,
       Date(kStart + 5 * 24 * kHour, "%m/%d") + Text("pc_schedule_week_7") + " " +
           Date(kStart + 5 * 24 * kHour, "%H:%M") + " - " + Date(kStart + 5 * 24 * kHour + kHour, "%H:%M")},
  };
  // The zone is the test's, not the machine's: 07:30 on a Tuesday.
  ASSERT_EQ("07:30 2", Date(kStart, "%H:%M %u"));
  // %u counts from 1 for Monday to 7 for Sunday, unlike tm_wday, where Sunday is 0. The text key
  // for Sunday therefore ends in 7.
  ASSERT_EQ("7", Date(kStart + 5 * 24 * kHour, "%u"));
  for (const auto& c : cases) {
    // The clock follows the case, so each reminder appears ten minutes before its start with its
    // end still ahead.
    now_ = c.start - kMinute * 10;
    Show(Reminder("s", "", c.start, c.end));
    EXPECT_EQ(c.range, ui_->rangeLabel()->text().toStdString()) << c.label;
  }
}

TEST_F(ScheduleNotifyDialogTest, SubjectAndLocationAreCutAt300PixelsAndAnEmptyLocationHidesItsRow) {
  // A reminder is shown before measuring, so the font is read from a label that Qt has already
  // styled for display. The same metrics then measure the location too, which takes for granted
  // that both rows use one font.
  Show(Reminder("x", "y", kStart, kStart + kHour));
  const QFontMetrics metrics(ui_->subjectLabel()->font());
  // Longest prefix of a long text that still fits whole.
  const QString long_text = QString::fromUtf8("第四季度预算评审与明年工作计划讨论会议（全体部门负责人参加）请准时出席");
  QString fitting = long_text;
  while (metrics.horizontalAdvance(fitting) > 300)
    fitting.chop(1);
  // Should the font be so narrow that the whole text fits, the cut case would prove nothing, so
  // the test stops here. Otherwise `fitting` is the widest prefix that must come through whole.
  ASSERT_LT(fitting.size(), long_text.size());
  const struct {
    QString subject;
    QString location;
    bool cut;
  } cases[] = {
      {fitting, fitting, false},
      {long_text, long_text, true},
      {QString::fromUtf8("<b>季度评审会</b>"), QString(), false},
  };
  for (const auto& c : cases) {
    Show(Reminder(c.subject.toStdString(), c.location.toStdString(), kStart, kStart + kHour));
    for (QLabel* label : {ui_->subjectLabel(), ui_->locationLabel()}) {
      if (label == ui_->locationLabel() && c.location.isEmpty())
        continue;
      const QString shown = label->text();
      EXPECT_LE(metrics.horizontalAdvance(shown), 300) << shown.toStdString();
      // A cut text ends in the single character U+2026, and what stands before it must be the
      // beginning of the original, so the cut is at the right. The limit of 300 includes the
      // ellipsis.
      if (c.cut) {
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(long_text.startsWith(shown.left(shown.size() - 1))) << shown.toStdString();
      } else {
        EXPECT_EQ(label == ui_->subjectLabel() ? c.subject : c.location, shown);
      }
    }
    // Pushed texts are shown as written, never read as markup.
    EXPECT_EQ(Qt::PlainText, ui_->subjectLabel()->textFormat());
    EXPECT_EQ(Qt::PlainText, ui_->titleLabel()->textFormat());
    EXPECT_EQ(c.location.isEmpty(), ui_->locationLabel()->isHidden());
    EXPECT_EQ(c.location.isEmpty(), ui_->locationIconLabel()->isHidden());
  }
}

// Each way to close the window is tried after one reminder has replaced another: either button, or
// a tick one millisecond past the end.
TEST_F(ScheduleNotifyDialogTest, TheButtonsAndTheEventsEndAnswerTheLatestHandlerOnce) {
  const struct {
    const char* label;
    std::function<void(ScheduleNotifyDialogUI*)> act;
    std::string answer;
  } cases[] = {
      {"view", [](ScheduleNotifyDialogUI* ui) { ui->acceptButton()->click(); }, "true"},
      {"ignore", [](ScheduleNotifyDialogUI* ui) { ui->ignoreButton()->click(); }, "false"},
      {"the end passes", [this](ScheduleNotifyDialogUI*) { TickAt(kStart + kHour + 1); }, "false"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> first;
    std::vector<std::string> second;
    // A case may have moved the clock past the end, so each one starts again before the event.
    now_ = kStart - 20 * kMinute;
    Show(Reminder("a", "", kStart, kStart + kHour), &first);
    // The second replaces the first on screen; only its handler hears the answer.
    Show(Reminder("b", "", kStart, kStart + kHour), &second);
    EXPECT_TRUE(ui_->isVisible()) << c.label;
    EXPECT_TRUE(ui_->timer()->isActive()) << c.label;
    EXPECT_EQ("b", ui_->subjectLabel()->text().toStdString()) << c.label;
    c.act(ui_);
    EXPECT_FALSE(ui_->isVisible()) << c.label;
    EXPECT_FALSE(ui_->timer()->isActive()) << c.label;
    // The replaced handler hears nothing at all, not even that its reminder has gone.
    EXPECT_TRUE(first.empty()) << c.label;
    EXPECT_EQ(std::vector<std::string>{c.answer}, second) << c.label;
  }
  // At the end the event's exact end still counts as running.
  std::vector<std::string> answers;
  now_ = kStart;
  Show(Reminder("c", "", kStart, kStart + kHour), &answers);
  TickAt(kStart + kHour);
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_TRUE(answers.empty());
  // Closes the window while `answers` is still in scope, since the handler writes into it.
  ui_->ignoreButton()->click();
}

// The latest handler stays with the dialog: every hide answers it with what the window last heard from its user.
TEST_F(ScheduleNotifyDialogTest, TheLatestHandlerStaysAndHearsEveryHide) {
  std::vector<std::string> viewed;
  Show(Reminder("a", "", kStart, kStart + kHour), &viewed);
  ui_->acceptButton()->click();
  // The click has already hidden the window and given the first answer. This hide gives the same
  // answer again, so callers must be ready for more than one call.
  dialog_->hide();
  EXPECT_EQ((std::vector<std::string>{"true", "true"}), viewed);

  std::vector<std::string> ignored;
  Show(Reminder("b", "", kStart, kStart + kHour), &ignored);
  ui_->ignoreButton()->click();
  dialog_->hide();
  EXPECT_EQ((std::vector<std::string>{"false", "false"}), ignored);
  // Once a new handler is in place, the old one gets no further answers.
  EXPECT_EQ((std::vector<std::string>{"true", "true"}), viewed);
}

TEST_F(ScheduleNotifyDialogTest, AnEndedReminderReplacingAShownOneClosesAtTheFirstTick) {
  std::vector<std::string> first;
  std::vector<std::string> ended;
  // Two hours after the start, the first reminder has an hour left and the second ended an hour
  // ago.
  now_ = kStart + 2 * kHour;
  Show(Reminder("running", "", kStart, kStart + 3 * kHour), &first);
  ASSERT_TRUE(ui_->isVisible());
  Show(Reminder("ended", "", kStart, kStart + kHour), &ended);
  // Shown, and counting: the next tick closes it.
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_EQ("ended", ui_->subjectLabel()->text().toStdString());
  EXPECT_TRUE(ui_->timer()->isActive());
  EXPECT_TRUE(ended.empty());
  // One timer interval later. The event is long over, but it is the tick that closes the window
  // and answers, not showDialog().
  TickAt(now_ + 1000);
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(std::vector<std::string>{"false"}, ended);

  // Also on a hidden window.
  std::vector<std::string> alone;
  Show(Reminder("ended", "", kStart, kStart + kHour), &alone);
  EXPECT_TRUE(ui_->isVisible());
  EXPECT_TRUE(ui_->timer()->isActive());
  TickAt(now_ + 1000);
  EXPECT_FALSE(ui_->isVisible());
  EXPECT_EQ(std::vector<std::string>{"false"}, alone);
}

// The position is taken from the desktop's full rectangle with 5 pixels left free at the right and
// bottom: on 1920 by 1080 the corner would be at (1555, 905).
TEST_F(ScheduleNotifyDialogTest, TheWindowSitsAtTheBottomRightOfTheDesktop) {
  Show(Reminder("季度评审会", "三楼会议室", kStart, kStart + kHour));
  const QRect desktop = QApplication::desktop()->rect();
  EXPECT_EQ(QPoint(desktop.width() - 360 - 5, desktop.height() - 170 - 5), ui_->pos());
  // Five minutes into the event, so the picture includes the badge.
  TickAt(kStart + 5 * kMinute);
  const QImage picture = ui_->grab().toImage();
  if (const char* dir = getenv("VONMIR_SCREENSHOT_DIR")) {
    picture.save(QString(dir) + "/schedule_reminder.png");
    // On an X display, the whole screen too, for a look at where the window sits.
    if (getenv("DISPLAY") && QGuiApplication::platformName() == "xcb") {
      // The screen is grabbed by another process, so the window must first be shown and its
      // pending paint events handled here.
      ui_testing::WaitFor([this] { return ui_->isVisible(); });
      for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      const std::string grab = std::string("/usr/bin/python3 -c \"import os; from PIL import ImageGrab; ") +
                               "ImageGrab.grab(xdisplay=os.environ['DISPLAY']).save('" + dir +
                               "/schedule_reminder_screen.png')\"";
      EXPECT_EQ(0, system(grab.c_str()));
    }
  }
  // A white window inside a grey line (the antialiased pen lies half outside).
  const QColor edge = picture.pixelColor(0, 80);
  EXPECT_EQ(edge.red(), edge.green());
  EXPECT_EQ(edge.red(), edge.blue());
  EXPECT_LT(edge.red(), 0xD0);
  EXPECT_EQ(QColor(Qt::white).rgb(), picture.pixelColor(4, 80).rgb());
  ui_->ignoreButton()->click();
}

}  // namespace
}  // namespace client_zell
