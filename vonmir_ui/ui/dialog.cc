/*
 * Builds a dialog's widget tree, stacks it and turns what the user does into events for the view.
 * setupUi makes the widgets that setupLayout needs, and both work on members inherited from
 * ZVWindow. The back button, Esc and closeWindow end in tellView, which closes nothing itself;
 * Enter instead clicks a button and leaves the rest to that button's own handlers. setupUi centres
 * the window once, and showProperly centres it again with the size it has by then.
 */
#include "vonmir_ui/ui/dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "vonmir_ui/ui/popup.h"

namespace client_zell {

DialogUI::DialogUI(QWidget* parent) : BaseQtUI<ZVWindow>(parent) {}

DialogUI::~DialogUI() = default;

bool DialogUI::event(QEvent* event) {
  return QMainWindow::event(event);
}

void DialogUI::setupUi(VariantPtr args) {
  move(DesktopCentre(size()));
  setObjectName("LoginWindow");
  setAutoFillBackground(false);
  setStyleSheet("background-color: darkgray;");
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setTabShape(QTabWidget::Rounded);

  central_widget_ = new QWidget(this);
  central_widget_->setObjectName("central_widget");
  setCentralWidget(central_widget_);
  widget_bg_ = new QWidget(central_widget_);
  title_widget_ = new QWidget(widget_bg_);
  title_line_ = new QWidget(widget_bg_);
  frame_content_ = new QWidget(widget_bg_);
  button_minimize_ = new QToolButton(title_widget_);
  button_maxmize_ = new QToolButton(title_widget_);
  button_restore_ = new QToolButton(title_widget_);
  button_close_ = new QToolButton(title_widget_);
  button_goback_ = new QToolButton(title_widget_);
  label_title_ = new QLabel(title_widget_);
  label_debug_info_ = new QLabel(title_widget_);

  ZVWindow::setupUi(args);
  connect(button_goback_, &QToolButton::clicked, this, &DialogUI::gobackClick);
}

void DialogUI::setupLayout(VariantPtr args) {
  ZVWindow::setupLayout(args);
  auto* content = new QVBoxLayout(frame_content_);
  content->setSpacing(0);
  content->setContentsMargins(0, 0, 0, 0);
  auto* background = new QVBoxLayout(widget_bg_);
  background->setSpacing(0);
  background->setContentsMargins(0, 0, 0, 0);
  background->addWidget(title_widget_);
  background->addWidget(title_line_);
  background->addWidget(frame_content_);
  // The one-pixel frame of the window.
  auto* central = new QVBoxLayout(central_widget_);
  central->setSpacing(0);
  central->setContentsMargins(1, 1, 1, 1);
  central->addWidget(widget_bg_);
}

void DialogUI::closeWindow() {
  tellView(base_event::kViewEventCloseWindow);
}

void DialogUI::gobackClick() {
  tellView(base_event::kViewEventGoBackWindow);
}

void DialogUI::keyPressEvent(QKeyEvent* event) {
  // The numeric keypad's Enter arrives with KeypadModifier set; masking that bit lets it pass the
  // no-modifier test below as Return does.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  const bool escape = key == Qt::Key_Escape;
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (modifiers != Qt::NoModifier || (!escape && !enter)) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  // Accepted even when no button can be pressed, because an ignored key event would travel on to
  // the parent widget.
  event->accept();
  // A held key repeats: the dialog it answered may be gone, and the next one must not take the repeats.
  if (event->isAutoRepeat())
    return;
  if (escape) {
    closeWindow();
    return;
  }
  for (QAbstractButton* button : defaultButtons()) {
    if (button && button->isVisibleTo(this) && button->isEnabled()) {
      button->click();
      // Leaves at once: a handler of the click may have ended the dialog, so no member is touched
      // afterwards.
      return;
    }
  }
}

void DialogUI::tellView(int event) {
  if (View* view = getView())
    view->notify(event, nullptr);
}

QRect DialogUI::getProperPos(QWidget* parent, const QSize& size) {
  // A top-level parent's geometry is in screen coordinates, which is what showProperly's move
  // needs. A 400x300 dialog over a 1000x800 parent at (100, 100) lands at x = 100 + 500 - 200 =
  // 400 and y = 100 + 400 - 150 = 350.
  QRect area = parent ? parent->geometry() : QApplication::desktop()->geometry();
  return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area);
}

QRect DialogUI::getProperPos(QWidget* parent, QWidget* dialog) {
  return getProperPos(parent, dialog->size());
}

void DialogUI::showProperly(QWidget* parent) {
  if (!parent) {
    if (View* main = View::getViewFromPath("MainView"))
      parent = main->getWidget();
  }
  move(getProperPos(parent, this).topLeft());
  show();
}

}  // namespace client_zell
