// The dialog "ScheduleNotifyDialog": the reminder of a calendar event in a small frameless window on top of all
// others at the bottom right of the desktop, with the title, subject, time range and location, the minutes to
// the start counted once a second, and two buttons. The answer handler of the latest showDialog gets true after
// the view button, false after ignore or once the event has ended. One window for the life of the process; a
// new reminder replaces the one on screen. UI thread only.
#ifndef VONMIR_UI_UI_SCHEDULE_NOTIFY_DIALOG_H_
#define VONMIR_UI_UI_SCHEDULE_NOTIFY_DIALOG_H_

#include <QWidget>

#include <cstdint>
#include <functional>

#include "vonmir_mvvm/ui_base/base_router.h"

class QLabel;
class QPushButton;
class QTimer;

namespace client_zell {

// Milliseconds since the epoch. The reminder reads the time through this, so that tests can set it.
using ReminderClock = std::function<uint64_t()>;
// Installs `clock` (empty: the system clock again) and returns the one it replaces. Tests only.
ReminderClock SetReminderClockForTesting(ReminderClock clock);

class ScheduleNotifyDialogUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit ScheduleNotifyDialogUI(QWidget* parent);
  ~ScheduleNotifyDialogUI() override;

  // {"title", "subject", "location", "start_time", "end_time"}; runs the first tick at once.
  void setContent(VariantPtr args);
  // One tick: the minutes to the start, or the end of the reminder once the event has ended.
  void onTimeChanged();
  // Bottom right of the whole desktop, 5 pixels in from both edges; shown and raised.
  void showRightBottom();
  bool accept() const { return accept_; }

  QLabel* titleLabel() const { return title_label_; }
  QLabel* timeLabel() const { return time_label_; }
  QLabel* timeColorLabel() const { return time_color_label_; }
  QLabel* subjectLabel() const { return sub_title_text_label_; }
  QLabel* rangeLabel() const { return range_text_label_; }
  QLabel* locationIconLabel() const { return location_icon_label_; }
  QLabel* locationLabel() const { return location_text_label_; }
  QPushButton* acceptButton() const { return accept_button_; }
  QPushButton* ignoreButton() const { return ignore_button_; }
  QTimer* timer() const { return timer_; }

 protected:
  void setupUi(VariantPtr args) override;
  void paintEvent(QPaintEvent* event) override;
  // The count runs exactly while the window is shown.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void answer(bool accept);

  QLabel* title_label_ = nullptr;
  QLabel* time_label_ = nullptr;
  QLabel* time_color_label_ = nullptr;
  QLabel* sub_title_icon_label_ = nullptr;
  QLabel* sub_title_text_label_ = nullptr;
  QLabel* range_icon_label_ = nullptr;
  QLabel* range_text_label_ = nullptr;
  QLabel* location_icon_label_ = nullptr;
  QLabel* location_text_label_ = nullptr;
  QPushButton* accept_button_ = nullptr;
  QPushButton* ignore_button_ = nullptr;
  QTimer* timer_ = nullptr;
  uint64_t start_time_ = 0;
  uint64_t end_time_ = 0;
  bool accept_ = false;
};

class ScheduleNotifyDialog : public BaseQtDialogView {
 public:
  ScheduleNotifyDialog();
  // The window has no parent: it goes with the dialog while the Qt application exists.
  ~ScheduleNotifyDialog() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // The first call builds the hidden window; later calls do nothing. The request is unread.
  void create(VariantPtr args) override;
  using DialogView::create;
  // Hides the window, then answers the latest handler with the window's answer; the handler stays.
  void hide() override;
  void notify(int event, VariantPtr args) override;
  void doModal(VariantPtr args, AlertCallback done) override;
  // Sound, content, placement, then `done` replaces the held handler.
  void showDialog(VariantPtr args, AlertCallback done) override;

  ScheduleNotifyDialogUI* ui() const { return dialog_; }

 private:
  ScheduleNotifyDialogUI* dialog_ = nullptr;
  AlertCallback callback_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_SCHEDULE_NOTIFY_DIALOG_H_
