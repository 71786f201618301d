/*
 * Runs a hover popup from two flags and two timers. The event filter, installed on the target and
 * on the popup itself, keeps the flags up to date and starts or stops the timers; the timer
 * handlers read the flags again before they show or hide anything. Leaving the target for the
 * popup therefore keeps it open, as long as the pointer arrives before the hide delay ends.
 */
#include "vonmir_ui/ui/easy_float_widget.h"

#include <QEvent>
#include <QIcon>
#include <QTimer>

#include "vonmir_ui/ui/toolkit_resources.h"
#include "vonmir_ui/ui/window_buttons.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

const int kGapAboveTarget = 10;

}  // namespace

EasyFloatWidget::EasyFloatWidget(QWidget* parent) : QWidget(parent) {
  EnsureToolkitResources();
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowIcon(QIcon(":/images/logo.png"));
  setWindowTitle(Localized("pc_conv_toolbar_button_cut_tooltip"));

  // Both timers repeat by default, so their handlers stop them to act once per start.
  timer_ = new QTimer(this);
  timer_->setInterval(hide_delay_);
  connect(timer_, &QTimer::timeout, this, &EasyFloatWidget::onHideTimer);
  show_timer_ = new QTimer(this);
  show_timer_->setInterval(show_delay_);
  connect(show_timer_, &QTimer::timeout, this, &EasyFloatWidget::onShowTimer);
  installEventFilter(this);
}

void EasyFloatWidget::bindWidget(QWidget* target) {
  if (target == target_)
    return;
  if (target_) {
    target_->removeEventFilter(this);
    // onTargetGone does not check who sent the signal: left connected, the old target's end would
    // make the popup forget the new one.
    disconnect(target_, &QObject::destroyed, this, &EasyFloatWidget::onTargetGone);
    target_ = nullptr;
    hover_target_ = false;
    hover_this_ = false;
    timer_->stop();
  }
  if (target) {
    target_ = target;
    target_->installEventFilter(this);
    connect(target_, &QObject::destroyed, this, &EasyFloatWidget::onTargetGone);
  }
}

void EasyFloatWidget::shouldHide() {
  if (!hover_target_ && !hover_this_)
    timer_->start();
}

void EasyFloatWidget::shouldShow() {
  if (target_) {
    // For a target 60 wide at screen position (500, 400) and a hint of 200x100, the popup goes to
    // x = 500 + 30 - 100 = 430 and y = 400 - 100 - 10 = 290. Without a target it opens where it
    // last stood.
    QPoint corner = target_->mapToGlobal(QPoint(0, 0));
    QSize hint = sizeHint();
    move(corner.x() + target_->width() / 2 - hint.width() / 2, corner.y() - hint.height() - kGapAboveTarget);
  }
  raise();
  show();
}

bool EasyFloatWidget::eventFilter(QObject* watched, QEvent* event) {
  const bool is_target = target_ && watched == target_;
  const bool is_this = watched == this;
  if (!is_target && !is_this)
    return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Enter:
      if (is_target) {
        hover_target_ = true;
        show_timer_->start();
      } else {
        hover_this_ = true;
      }
      timer_->stop();
      break;
    case QEvent::Leave:
      if (is_target) {
        hover_target_ = false;
        show_timer_->stop();
      } else {
        hover_this_ = false;
      }
      shouldHide();
      break;
    case QEvent::Destroy:
      if (is_target)
        onTargetGone();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void EasyFloatWidget::onTargetGone() {
  // The event and the signal may both report the same end; the second finds null here. The signal
  // comes from a half-destroyed object, so target_ is tested but not dereferenced.
  if (!target_)
    return;
  // The popup leaves the screen with its target; the object stays with its owner, and the dead target is
  // forgotten so that nothing reaches it later.
  hide();
  destroy(true, true);
  target_ = nullptr;
  hover_target_ = false;
  show_timer_->stop();
}

void EasyFloatWidget::onShowTimer() {
  // bindWidget can clear the flag while this timer still runs; the late timeout then shows
  // nothing.
  if (hover_target_)
    shouldShow();
  show_timer_->stop();
}

void EasyFloatWidget::onHideTimer() {
  if (!hover_target_ && !hover_this_)
    hide();
  timer_->stop();
}

}  // namespace client_zell
