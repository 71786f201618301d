/*
 * Shows one calendar reminder at a time and reports how it ended. showDialog fills the window
 * through setContent, places it and then stores the handler; from there a one-second timer calls
 * onTimeChanged, which rewrites the countdown or ends the reminder. The buttons and that tick meet
 * in answer, which records the choice and hides the view. ScheduleNotifyDialog::hide then reads
 * the choice back and passes it to the handler.
 */
#include "vonmir_ui/ui/schedule_notify_dialog.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDesktopWidget>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <string>
#include <utility>

#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/system/system_manager.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 170;
constexpr int kMargin = 12;
constexpr int kEdgeGap = 5;
// Longer text is cut so that a row fits between the margins: 14 icon + 10 gap + 300 text = 324,
// while 360 - 2 * 12 leaves 336.
constexpr int kTextWidth = 300;
constexpr int kIconGap = 10;
constexpr int kIconSize = 14;
constexpr int kButtonGap = 16;
constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 28;
constexpr int kTickMs = 1000;
constexpr int64_t kMinuteMs = 60000;

const char kTitleStyle[] = "QLabel {color: rgb(82, 180, 95); font: Medium 16px;}";
const char kTimeStyle[] = "QLabel {color: rgb(20, 31, 43); font: Medium 16px;}";
const char kTimeColorStyle[] = "QLabel {background-color: rgb(234, 106, 62); color: white; font: Medium 16px;}";
const char kRowStyle[] = "QLabel {color: rgb(123, 129, 136); font-size: 14px;}";
const char kAcceptStyle[] = "QPushButton {color: white; background: rgb(55, 138, 247); border:none;}";
const char kIgnoreStyle[] = "QPushButton {color: rgb(55, 138, 247); background: white; border:none; }";
const char kSubjectIcon[] = u8"\uE9AF";
const char kRangeIcon[] = u8"\uE8F3";
const char kLocationIcon[] = u8"\uEB18";

uint64_t SystemNow() {
  return static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch());
}

// The static is built, empty, at the first call. While it is empty, Now() reads the system time.
ReminderClock& Clock() {
  static ReminderClock clock;
  return clock;
}

uint64_t Now() {
  return Clock() ? Clock()() : SystemNow();
}

uint64_t Milliseconds(const VariantPtr& args, const char* key) {
  return static_cast<uint64_t>(page_args::Int(args, key));
}

QLabel* MakeLabel(QWidget* parent, const char* style, const QString& text = QString()) {
  auto* label = new QLabel(parent);
  label->setStyleSheet(style);
  // The texts come from the reminder's sender: shown, never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* style, const char* key) {
  auto* button = new QPushButton(Localized(key), parent);
  button->setStyleSheet(style);
  button->setFixedSize(kButtonWidth, kButtonHeight);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QHBoxLayout* Row() {
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  return row;
}

QHBoxLayout* IconRow(QLabel* icon, QLabel* text) {
  QHBoxLayout* row = Row();
  row->addWidget(icon);
  row->addSpacing(kIconGap);
  row->addWidget(text);
  row->addStretch();
  return row;
}

// The whole text when it fits in 300 pixels of the label's font, else cut at the right with an ellipsis.
void SetElided(QLabel* label, const QString& text) {
  // Applies the style sheet first: until then font() may still be the default one, and the width
  // would be measured in the wrong size.
  label->ensurePolished();
  const QFontMetrics metrics(label->font());
  label->setText(metrics.horizontalAdvance(text) > kTextWidth ? metrics.elidedText(text, Qt::ElideRight, kTextWidth)
                                                              : text);
}

// Formats 3 April as 04+03= 09:05, then puts the localized words in place of the two signs. In the
// format string itself, letters such as d, m or h in those words would be read as date fields.
QString MonthDay(const QDateTime& time) {
  QString text = time.toString("MM+dd= hh:mm");
  text.replace("+", Localized("pc_schedule_month"));
  text.replace("=", Localized("pc_schedule_day"));
  return text;
}

}  // namespace

// Hands back the replaced clock so that a test can restore it. The assignment must follow the
// move, which leaves the old std::function with an unspecified value.
ReminderClock SetReminderClockForTesting(ReminderClock clock) {
  ReminderClock previous = std::move(Clock());
  Clock() = std::move(clock);
  return previous;
}

ScheduleNotifyDialogUI::ScheduleNotifyDialogUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

ScheduleNotifyDialogUI::~ScheduleNotifyDialogUI() = default;

void ScheduleNotifyDialogUI::setupUi(VariantPtr /*args*/) {
  setWindowFlag(Qt::Dialog, true);
  setWindowFlag(Qt::FramelessWindowHint, true);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::ArrowCursor);

  title_label_ = MakeLabel(this, kTitleStyle);
  time_label_ = MakeLabel(this, kTimeStyle);
  time_color_label_ = MakeLabel(this, kTimeColorStyle);
  sub_title_icon_label_ = MakeLabel(this, kRowStyle, QString::fromUtf8(kSubjectIcon));
  sub_title_text_label_ = MakeLabel(this, kRowStyle);
  range_icon_label_ = MakeLabel(this, kRowStyle, QString::fromUtf8(kRangeIcon));
  range_text_label_ = MakeLabel(this, kRowStyle);
  location_icon_label_ = MakeLabel(this, kRowStyle, QString::fromUtf8(kLocationIcon));
  location_text_label_ = MakeLabel(this, kRowStyle);
  // The glyphs live in the client's icon font; the style sheet gives their size. One width keeps the texts of the
  // three rows in line.
  for (QLabel* icon : {sub_title_icon_label_, range_icon_label_, location_icon_label_}) {
    icon->setFont(GetFontIcon(kIconSize));
    icon->setFixedWidth(kIconSize);
    icon->setAlignment(Qt::AlignCenter);
  }
  accept_button_ = MakeButton(this, kAcceptStyle, "pc_schedule_checkout");
  ignore_button_ = MakeButton(this, kIgnoreStyle, "vx_zell_notification_confirm_zell");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->setSpacing(0);
  QHBoxLayout* title_row = Row();
  title_row->addWidget(title_label_);
  title_row->addStretch();
  layout->addLayout(title_row);
  QHBoxLayout* time_row = Row();
  time_row->addWidget(time_label_);
  time_row->addSpacing(2);
  time_row->addWidget(time_color_label_);
  time_row->addStretch();
  layout->addLayout(time_row);
  layout->addLayout(IconRow(sub_title_icon_label_, sub_title_text_label_));
  layout->addLayout(IconRow(range_icon_label_, range_text_label_));
  layout->addLayout(IconRow(location_icon_label_, location_text_label_));
  layout->addStretch();
  QHBoxLayout* button_row = Row();
  button_row->addStretch();
  button_row->addWidget(ignore_button_);
  button_row->addSpacing(kButtonGap);
  button_row->addWidget(accept_button_);
  layout->addLayout(button_row);

  timer_ = new QTimer(this);
  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, &ScheduleNotifyDialogUI::onTimeChanged);
  connect(accept_button_, &QPushButton::clicked, this, [this] { answer(true); });
  connect(ignore_button_, &QPushButton::clicked, this, [this] { answer(false); });
}

// Common end for both buttons and for an event that has run out. The choice is stored before the
// view hides, because the view's hide() reads accept() to answer the handler.
void ScheduleNotifyDialogUI::answer(bool accept) {
  accept_ = accept;
  if (View* view = getView())
    view->hide();
}

void ScheduleNotifyDialogUI::setContent(VariantPtr args) {
  title_label_->setText(QString::fromStdString(page_args::Text(args, "title")));
  SetElided(sub_title_text_label_, QString::fromStdString(page_args::Text(args, "subject")));
  const QString location = QString::fromStdString(page_args::Text(args, "location"));
  // The window is reused, so both widgets are switched on or off for each reminder; hidden ones
  // give up their place in the layout.
  location_icon_label_->setVisible(!location.isEmpty());
  location_text_label_->setVisible(!location.isEmpty());
  if (!location.isEmpty())
    SetElided(location_text_label_, location);

  start_time_ = Milliseconds(args, "start_time");
  end_time_ = Milliseconds(args, "end_time");
  const QDateTime start = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(start_time_));
  const QDateTime end = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(end_time_));
  QString range;
  // Dates are compared in local time. Within one day the date stands once, with a weekday key from
  // pc_schedule_week_1 for Monday to pc_schedule_week_7 for Sunday, then 09:00 - 10:30. An event
  // from 23:30 to 00:30 takes the long form with two dates.
  if (start.date() == end.date()) {
    range = start.toString("MM/dd") +
            Localized(QString("pc_schedule_week_%1").arg(start.date().dayOfWeek()).toStdString()) + " " +
            start.toString("hh:mm") + " - " + end.toString("hh:mm");
  } else {
    const QString end_text = MonthDay(end);
    range = MonthDay(start) + " - " + end_text;
  }
  range_text_label_->setText(range);
  // Started before the first tick, since that tick can hide the window and so stop the timer; the
  // other order would restart a count that had just ended.
  timer_->start();
  onTimeChanged();
}

void ScheduleNotifyDialogUI::onTimeChanged() {
  const uint64_t now = Now();
  // Strictly past the end: at exactly end_time_ the reminder still counts.
  if (end_time_ < now) {
    answer(false);
    return;
  }
  // Both times turn signed first; before the start, an unsigned difference would wrap to a huge
  // number.
  const int64_t since_start = static_cast<int64_t>(now) - static_cast<int64_t>(start_time_);
  // Division cuts towards zero, so everything from 59999 ms before to 59999 ms after the start
  // gives 0 and reads as now. 150000 ms after gives 2 minutes since the start; 90000 ms before
  // gives -1, shown as 1 minute to go.
  const int64_t minutes = since_start / kMinuteMs;
  if (minutes == 0) {
    time_label_->setText(Localized("pc_schedule_now"));
    time_color_label_->hide();
  } else if (since_start >= -(kMinuteMs - 1)) {
    time_label_->setText(Localized("pc_schedule_start_already"));
    time_color_label_->setText(QString::number(minutes) + Localized("pc_schedule_minutes"));
    time_color_label_->show();
  } else {
    time_label_->setText(QString::number(-minutes) + Localized("pc_schedule_minutes_later"));
    time_color_label_->hide();
  }
  update();
}

// Uses the full desktop rectangle, not the area free of task bars: on 1920 x 1080 the corner goes
// to 1555, 905. The move comes first, so the window does not appear elsewhere and jump.
void ScheduleNotifyDialogUI::showRightBottom() {
  const QRect desktop = QApplication::desktop()->rect();
  move(desktop.width() - width() - kEdgeGap, desktop.height() - height() - kEdgeGap);
  show();
  raise();
}

void ScheduleNotifyDialogUI::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setPen(QPen(Qt::darkGray, 1));
  painter.drawRect(rect());
}

void ScheduleNotifyDialogUI::showEvent(QShowEvent* event) {
  // A reminder that replaced the one on screen may have stopped the count by its own first tick.
  if (!timer_->isActive())
    timer_->start();
  BaseQtUI<QWidget>::showEvent(event);
}

// However the window is hidden, the count stops; a timer left running would reach the end time and
// answer the handler again.
void ScheduleNotifyDialogUI::hideEvent(QHideEvent* event) {
  timer_->stop();
  BaseQtUI<QWidget>::hideEvent(event);
}

ScheduleNotifyDialog::ScheduleNotifyDialog() = default;

ScheduleNotifyDialog::~ScheduleNotifyDialog() {
  // The container may go at the process's end, after the Qt application: a window is deleted only before.
  if (QApplication::instance())
    delete dialog_;
}

QWidget* ScheduleNotifyDialog::getWidget() {
  return dialog_;
}

QWidget* ScheduleNotifyDialog::getContainer() {
  return nullptr;
}

// shared_from_this needs a shared_ptr to own the dialog already, so this cannot be done in the
// constructor. Until it has run, showDialog returns without a sound and without keeping its
// handler.
void ScheduleNotifyDialog::create(VariantPtr /*args*/) {
  if (dialog_)
    return;
  dialog_ = new ScheduleNotifyDialogUI(nullptr);
  dialog_->createQt(shared_from_this(), nullptr);
}

// The window is off the screen before the handler runs. A call with the window already hidden
// answers the held handler as well.
void ScheduleNotifyDialog::hide() {
  if (dialog_)
    dialog_->hide();
  if (callback_)
    callback_(std::make_shared<Variant>(dialog_ && dialog_->accept()));
}

void ScheduleNotifyDialog::notify(int /*event*/, VariantPtr /*args*/) {}

void ScheduleNotifyDialog::doModal(VariantPtr /*args*/, AlertCallback /*done*/) {}

void ScheduleNotifyDialog::showDialog(VariantPtr args, AlertCallback done) {
  if (!dialog_)
    return;
  SystemManager::Instance().playSound(SystemManager::notify_sound_message);
  dialog_->setContent(args);
  dialog_->showRightBottom();
  // Stored last, so a hide during setContent still answers the handler held before. For an event
  // already over, the window is shown all the same, and the next tick, about a second later,
  // closes it and gives `done` false.
  callback_ = std::move(done);
}

}  // namespace client_zell
