/*
 * Builds and runs the main window: a navigation bar on the left and five pages sharing one content
 * frame, of which the bar's index picks the visible one. The view creates the window first, then
 * the pages, which ask it for their container by name, and then binds the view-model; disposal
 * takes the pages down before the window. The window widget saves its placement shortly after
 * moves and resizes and restores it at the first show. Showing it also schedules the process's
 * single version check, whose result can bring the window back with the update dialog.
 */
#include "vonmir_ui/ui/main_view.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include <QBoxLayout>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "base/logging.h"
#include "biz/contact/current_user.h"
#include "biz/scheme/open_service/config_centre_manager.h"
#include "utility/picture_decode_lanes.h"
#include "utility/picture_decoders.h"
#include "vonmir_mvvm/ui_vm/main_view_model.h"
#include "vonmir_ui/system/system_manager.h"
#include "vonmir_ui/ui/global_bridge.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui/update_dialog.h"
#include "vonmir_ui/ui/vertical_bar_view.h"
#include "vonmir_ui/ui/window_placement.h"
#include "vonmir_ui/ui_base/delete_screen.h"

namespace client_zell {

namespace {

// The services the window calls exist before the first window does.
[[maybe_unused]] const bool kServicesMade = [] {
  // The constant exists only so that this lambda runs while the file's globals are initialised.
  ViewModeFactory::Instance();
  SystemManager::Instance();
  biz::ConfigCentreManager::Instance();
  biz::CurrentUser::Instance();
  return true;
}();

const char kVerticalBar[] = "VerticalBar";
const char kIMView[] = "IMView";
const char kScheduleView[] = "ScheduleView";
const char kAddressBookView[] = "AddressBookView";
const char kConferenceView[] = "ConferenceView";
const char kWorkbenchView[] = "WorkbenchView";

const char kWhiteStyle[] = "background-color: rgb(255, 255, 255);";
const char kWorkbenchTitleStyle[] = "background-color: rgb(208, 218, 228);";
const char kBlueStyle[] = "background-color: rgb(0, 137, 255);";
constexpr int kWidth = 1440;
constexpr int kHeight = 960;
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 600;
constexpr int kTitleHeight = 30;
constexpr int kLeftWidth = 80;

// On a screen smaller than the window its title buttons would be out of reach: it is fitted into the screen's
// free area (not below its minimum) and centred there.
void PlaceOnScreen(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect area = screen->availableGeometry();
  // The minimum is applied last and so wins: 1440 x 960 becomes 1280 x 720 on a free area of that
  // size, but 800 x 600 on one of 640 x 480, where the window stays larger than the area.
  const QSize size = window->size().boundedTo(area.size()).expandedTo(window->minimumSize());
  window->resize(size);
  window->move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area).topLeft());
}

// Set once the first version check has been scheduled; one check per process.
bool b_singleshot_triggered = false;

std::function<bool()>& TrayAvailabilityForTesting() {
  static std::function<bool()> available;
  return available;
}

bool SystemTrayAvailable() {
  const std::function<bool()>& available = TrayAvailabilityForTesting();
  // An empty function means no test has set an answer, and the real tray is asked.
  return available ? available() : QSystemTrayIcon::isSystemTrayAvailable();
}

std::function<void(UpdateDialog*)>& VersionCheckForTesting() {
  static std::function<void(UpdateDialog*)> check;
  return check;
}

// A page whose screen has not landed: an empty white widget under the page's name in the content frame.
class PendingPageView : public BaseQtView {
 public:
  explicit PendingPageView(std::string name) : name_(std::move(name)) {}

  QWidget* getWidget() override { return widget_; }
  QWidget* getContainer() override { return widget_ ? widget_->parentWidget() : nullptr; }
  void create(VariantPtr args) override {
    // A second create keeps the existing widget instead of putting another into the layout.
    if (widget_)
      return;
    BaseQtView* parent = getParentQt();
    QWidget* container = parent ? parent->getChildContainer(name_) : nullptr;
    widget_ = new QWidget(container);
    widget_->setObjectName(QString::fromStdString(name_));
    if (container && container->layout())
      container->layout()->addWidget(widget_);
  }
  void show() override {
    if (widget_)
      widget_->show();
  }
  void hide() override {
    if (widget_)
      widget_->hide();
  }
  void dispose() override {
    delete widget_;
    // Cleared so that a later show, hide or dispose does nothing and a later create builds the
    // widget anew.
    widget_ = nullptr;
  }
  void notify(int event, VariantPtr args) override {}
  View* getChild(std::string name) override { return nullptr; }

 private:
  std::string name_;
  QWidget* widget_ = nullptr;
};

// Accepts a page that does not exist, so callers can pass their members without checking.
void ShowOrHide(const std::shared_ptr<BaseQtView>& page, bool visible) {
  if (!page)
    return;
  if (visible)
    page->show();
  else
    page->hide();
}

}  // namespace

MainViewUI::MainViewUI(QWidget* parent) : BaseQtUI<ZVWindow>(parent) {
  // The toast, the timers and the dialog are made here rather than in setupUi, because the resize
  // and move handlers use the placement timer without a check and resizing is one of the first
  // things setupUi does.
  view_toast = new ToastUI(this);
  timer_update_checker = new QTimer(this);
  timer_update_checker->setObjectName("timer_update_checker");
  timer_keep_placement = new QTimer(this);
  timer_keep_placement->setObjectName("timer_keep_placement");
  timer_keep_placement->setSingleShot(true);
  timer_keep_placement->setInterval(kKeepPlacementDelayMs);
  connect(timer_keep_placement, &QTimer::timeout, this, [this] {
    // A maximised window is saved with its last normal rectangle plus the flag; saving geometry()
    // instead would lose the size to return to. A window hidden or minimised during the delay is
    // not saved.
    if (isVisible() && !isMinimized())
      SaveWindowPlacement(kPlacementKey, WindowPlacement{isMaximized() ? normal_geometry_ : geometry(), isMaximized()});
  });
  ptr_update_dialog = new UpdateDialog(this);
  connect(ptr_update_dialog, &UpdateDialog::checkVersionResult, this, &MainViewUI::onCheckVersionResult);
  setFocusPolicy(Qt::StrongFocus);
}

MainViewUI::~MainViewUI() = default;

bool MainViewUI::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate)
    emit GlobalBridge::Instance()->signalTopWindowActived(this);
  return QMainWindow::event(event);
}

void MainViewUI::resizeEvent(QResizeEvent* event) {
  ZVWindow::resizeEvent(event);
  keepPlacementSoon();
}

void MainViewUI::moveEvent(QMoveEvent* event) {
  ZVWindow::moveEvent(event);
  keepPlacementSoon();
}

void MainViewUI::keepPlacementSoon() {
  // Only a rectangle from the plain state is remembered, so maximising, minimising or full screen
  // does not overwrite the one to go back to.
  if (!isMaximized() && !isMinimized() && !isFullScreen())
    normal_geometry_ = geometry();
  if (isVisible())
    timer_keep_placement->start();
}

void MainViewUI::changeEvent(QEvent* event) {
  ZVWindow::changeEvent(event);
  // Covers a change between normal and maximised. It leaves the remembered rectangle alone, as
  // geometry() may already be that of the new state.
  if (event->type() == QEvent::WindowStateChange && isVisible())
    timer_keep_placement->start();
}

bool MainViewUI::restorePlacement() {
  WindowPlacement kept;
  if (!LoadWindowPlacement(kPlacementKey, &kept))
    return false;
  // The kept rectangle may come from a screen that is gone or smaller now, so it is fitted to the
  // present free areas. It is applied and remembered before maximising, so that leaving the
  // maximised state has a normal size to return to.
  setGeometry(FitToScreens(kept.normal, minimumSize(), ScreenFreeAreas()));
  normal_geometry_ = geometry();
  if (kept.maximised)
    maxmizeWindow();
  return true;
}

void MainViewUI::setupUi(VariantPtr args) {
  setObjectName("MainWindow");
  resize(kWidth, kHeight);
  setMinimumSize(kMinWidth, kMinHeight);
  setAutoFillBackground(false);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setTabShape(QTabWidget::Rounded);
  // Tool tips read black on white elsewhere; here, as on the navigation bar, white on black.
  setStyleSheet("QToolTip{background:black; color:white;}");

  centralwidget = new QWidget(this);
  centralwidget->setObjectName("centralwidget");
  widget_bg = new QWidget(centralwidget);
  widget_bg->setObjectName("widget_bg");

  frame_content = new QWidget(widget_bg);
  frame_content->setObjectName("frame_content");
  frame_content->setStyleSheet(kWhiteStyle);
  // This and the geometries of the other two frames are only starting values: the layouts made in
  // setupLayout take over their places and sizes.
  frame_content->setGeometry(80, 50, 1151, 671);

  frame_left = new QWidget(widget_bg);
  frame_left->setObjectName("frame_left");
  frame_left->setStyleSheet(kBlueStyle);
  frame_left->setGeometry(0, 0, 81, 721);

  frame_title = new QWidget(widget_bg);
  frame_title->setStyleSheet("background-color: rgb(255, 255, 255); ");
  frame_title->setObjectName("frame_title");
  frame_title->setGeometry(940, 0, 281, 41);

  // Holds the addresses of the button members, so that the loop below can both create each button
  // and store it.
  const struct {
    QToolButton** button;
    const char* name;
    int x;
  } buttons[] = {
      {&button_minimize, "button_minimize", 30},
      {&button_maxmize, "button_maxmize", 80},
      {&button_restor, "button_restor", 140},
      {&button_close, "button_close", 210},
  };
  for (const auto& one : buttons) {
    *one.button = new QToolButton(frame_title);
    (*one.button)->setObjectName(one.name);
    (*one.button)->setGeometry(one.x, 10, 47, 21);
  }

  frame_title->raise();
  frame_content->raise();
  frame_left->raise();
  setCentralWidget(centralwidget);
  // Connects slots by the children's object names, so it has to come after the widgets are created
  // and named.
  QMetaObject::connectSlotsByName(this);

  // The base class receives the frame and the title buttons before its own setupUi runs.
  adoptFrame({widget_bg, frame_title, button_minimize, button_maxmize, button_restor, button_close}, kTitleHeight,
             kWhiteStyle);
  ZVWindow::setupUi(args);

  widget_bg->setStyleSheet(kBlueStyle);
  frame_left->setFixedWidth(kLeftWidth);
  setupLayout(args);
}

void MainViewUI::setupLayout(VariantPtr args) {
  ZVWindow::setupLayout(args);
  auto* background = new QHBoxLayout(widget_bg);
  background->setSpacing(0);
  background->setContentsMargins(1, 1, 1, 1);
  background->addWidget(frame_left);
  // The stretch of 1 gives this frame the width left beside the fixed 80 pixel bar.
  background->addWidget(frame_content, 1);
  // The pages add their widgets below the title strip.
  auto* content = new QVBoxLayout(frame_content);
  content->setSpacing(0);
  content->setContentsMargins(0, 0, 2, 2);
  content->addWidget(frame_title);
}

void MainViewUI::closeWindow() {
  // The dialog goes first, so that it does not stay open without its window. Closing destroys
  // nothing here; the window can be shown again.
  if (ptr_update_dialog)
    ptr_update_dialog->hide();
  // Only the tray icon brings a hidden window back: without a tray the window stays in the task bar.
  if (SystemTrayAvailable())
    hide();
  else
    minimizeWindow();
}

void MainViewUI::SetTrayAvailabilityForTesting(std::function<bool()> available) {
  TrayAvailabilityForTesting() = std::move(available);
}

void MainViewUI::checkNewVersion() {
  // Reached from each show of the window. The flag is set before the delay starts, not when the
  // check runs, so a second show within the delay schedules nothing.
  if (timer_update_checker->isActive() || b_singleshot_triggered)
    return;
  b_singleshot_triggered = true;
  auto* first_check = new QTimer(this);
  first_check->setObjectName("timer_first_check");
  first_check->setSingleShot(true);
  first_check->setTimerType(Qt::CoarseTimer);
  connect(first_check, &QTimer::timeout, this, [this, first_check] {
    // Deleted later rather than at once, because this code runs inside the timer's own signal.
    first_check->deleteLater();
    runFirstCheck();
  });
  first_check->start(kFirstCheckDelayMs);
}

void MainViewUI::runFirstCheck() {
  if (!ptr_update_dialog)
    return;
  if (VersionCheckForTesting())
    VersionCheckForTesting()(ptr_update_dialog);
  else
    ptr_update_dialog->CheckNewVersion(false);
  // Its expiry starts no check of its own: one check per process. It only keeps later shows from scheduling.
  timer_update_checker->setInterval(kAutoCheckIntervalMs);
  timer_update_checker->start();
}

void MainViewUI::resetAutoCheckNewVersionTimer() {
  // Restarts the interval only if it is already running; before the first check there is nothing
  // to reset.
  if (!timer_update_checker->isActive())
    return;
  timer_update_checker->stop();
  timer_update_checker->start();
}

void MainViewUI::onCheckVersionResult(bool show) {
  LOG(INFO) << "UpdateDialog show " << (show ? 1 : 0);
  if (!show)
    return;
  // The parameter hides the method's name, hence the explicit this. The window is shown before the
  // dialog, its child, since it may have been hidden to the tray when the result arrives.
  this->show();
  ptr_update_dialog->show();
  resetAutoCheckNewVersionTimer();
}

void MainViewUI::showToast(VariantPtr arg) {
  view_toast->showToast(arg);
}

void MainViewUI::hideToast() {
  view_toast->hide();
}

void MainViewUI::normalStyleSheet() {
  // Both title styles are set, so the colour stays the same when the window is maximised or
  // restored later.
  setTitleStyleNormal(kWhiteStyle);
  setTitleStyleMaxmized(kWhiteStyle);
}

void MainViewUI::workbenchStyleSheet() {
  setTitleStyleNormal(kWorkbenchTitleStyle);
  setTitleStyleMaxmized(kWorkbenchTitleStyle);
}

void MainViewUI::SetVersionCheckForTesting(std::function<void(UpdateDialog*)> check) {
  VersionCheckForTesting() = std::move(check);
}

void MainViewUI::ResetFirstCheckForTesting() {
  b_singleshot_triggered = false;
}

MainView::MainView() = default;

MainView::~MainView() = default;

QWidget* MainView::getWidget() {
  return ui_;
}

QWidget* MainView::getContainer() {
  return nullptr;
}

// Never returns null: a name the factory cannot serve, or whose object is no BaseQtView, gets the
// empty placeholder.
std::shared_ptr<BaseQtView> MainView::makePage(const std::string& name) {
  if (name == kVerticalBar)
    return std::make_shared<VerticalBarView>();
  // Pages of layers above this window come from the child-view factory.
  if (auto page = std::dynamic_pointer_cast<BaseQtView>(ChildViewFactory::Instance().createObject(name)))
    return page;
  return std::make_shared<PendingPageView>(name);
}

// Returns the address of the member, not the page, so that create can fill an empty one. An
// unknown name gives null, which callers passing names from outside must check.
std::shared_ptr<BaseQtView>* MainView::member(const std::string& name) {
  const struct {
    const char* name;
    std::shared_ptr<BaseQtView>* member;
  } children[] = {
      {kVerticalBar, &vertical_bar_view_},  {kIMView, &im_view_},
      {kScheduleView, &schedule_view_},     {kAddressBookView, &address_book_view_},
      {kConferenceView, &conference_view_}, {kWorkbenchView, &workbench_view_},
  };
  for (const auto& child : children) {
    if (name == child.name)
      return child.member;
  }
  return nullptr;
}

void MainView::create(VariantPtr args) {
  // May be called again: an existing window and existing pages are kept, and only what is missing
  // is built. The window has to come first, because getChildContainer returns null without it.
  if (!ui_) {
    ui_ = new MainViewUI(nullptr);
    ui_->createQt(shared_from_this(), args);
  }
  const struct {
    const char* name;
    bool shown;
  } children[] = {
      {kVerticalBar, true},      {kIMView, true},          {kScheduleView, false},
      {kAddressBookView, false}, {kConferenceView, false}, {kWorkbenchView, false},
  };
  for (const auto& child : children) {
    // Each name in the table above must be known to member(), as its result is dereferenced
    // unchecked.
    std::shared_ptr<BaseQtView>& page = *member(child.name);
    if (page)
      continue;
    page = makePage(child.name);
    // The page gets a weak reference to its parent; a strong one would form a cycle, since this
    // view owns the page.
    page->create(std::weak_ptr<View>(shared_from_this()), args);
    ShowOrHide(page, child.shown);
  }

  // Unlike the pages, the model is created and bound on each call.
  if (ViewModelPtr model = ViewModeFactory::Instance().createObject("MainViewModel")) {
    bind(model);
    activate();
  }
  SystemManager::Instance().init();
  // Long enough for a signed 64-bit number, which takes at most 20 characters with its sign, plus
  // the terminator.
  char tenant_id[32];
  snprintf(tenant_id, sizeof(tenant_id), "%" PRId64, biz::CurrentUser::GetTenantId());
  biz::ConfigCentreManager::Instance().InitFirstGetConfiguration(tenant_id);
}

void MainView::show() {
  if (!ui_)
    return;
  qDebug() << "------------------- show";
  // Placement happens once per window; later shows leave it where the user put it.
  if (!placed_) {
    placed_ = true;
    // The image viewer's decoder starts with the window rather than with the first picture the user opens.
    utility::StartPictureDecode(utility::DecodeLane::kOpened,
                                [] { utility::StartPictureDecoderAhead(utility::DecodeLane::kOpened); });
    if (!ui_->restorePlacement())
      PlaceOnScreen(ui_);
  }
  // Read after the placement, so that a restored maximised state is included, and before show(),
  // so that it is the state the window had while hidden.
  const Qt::WindowStates state = ui_->windowState();
  const bool minimized = ui_->isMinimized();
  ui_->show();
  ui_->checkNewVersion();
  // Takes away only the minimised flag: a window minimised from the maximised state comes back
  // maximised, not at its normal size.
  ui_->setWindowState((minimized ? state & ~Qt::WindowMinimized : state) | Qt::WindowActive);
  ui_->activateWindow();
  ui_->raise();
}

void MainView::hide() {
  if (ui_)
    ui_->hide();
}

void MainView::dispose() {
  // Disposed, then released, in the order they were made.
  std::shared_ptr<BaseQtView>* children[] = {&vertical_bar_view_, &im_view_,         &schedule_view_,
                                             &address_book_view_, &conference_view_, &workbench_view_};
  // The pages' widgets are children of the window's frames. Deleting the window first would
  // destroy them while the pages still hold pointers to them, and the placeholder page would then
  // delete its widget a second time.
  for (auto* child : children) {
    if (*child)
      (*child)->dispose();
  }
  DeleteScreen(ui_);
  for (auto* child : children)
    child->reset();
  // A window created after this is placed anew at its first show.
  placed_ = false;
}

void MainView::notify(int event, VariantPtr args) {
  switch (event) {
    case base_event::kViewEventShowToast:
      if (ui_)
        ui_->showToast(args);
      break;
    case main_view::kViewEventSwitchView:
      // The bar always sends a signed 64-bit index; anything else is ignored.
      if (args && args->isInt64())
        switchView(args->asInt64());
      break;
    case main_view::kViewEventCreateConversation:
      // The window only passes the request on; without a bound view-model it is dropped.
      if (ViewModelPtr model = viewModel())
        model->action(main_view_mode::kActionCreateConversation, args);
      break;
    default:
      break;
  }
}

void MainView::switchView(int64_t index) {
  if (!ui_)
    return;
  // The plain title colour is the starting point for each index; the workbench branch below sets
  // its own over it.
  ui_->normalStyleSheet();
  // Visibility of IMView, ScheduleView, AddressBookView, ConferenceView and WorkbenchView per index.
  const std::shared_ptr<BaseQtView>* pages[] = {&im_view_, &schedule_view_, &address_book_view_, &conference_view_,
                                                &workbench_view_};
  struct Row {
    int64_t index;
    // The flags follow the order of pages[] above. Index 3 has its flag in third place, so
    // AddressBookView is shown and the other four are hidden.
    bool shown[5];
  };
  const Row rows[] = {
      {0, {true, false, false, false, false}},  {2, {false, false, false, false, false}},
      {3, {false, false, true, false, false}},  {4, {false, false, false, true, false}},
      {5, {false, false, false, false, false}}, {6, {false, true, false, false, false}},
  };
  if (index == 1) {
    // A popped-out workbench is a window of its own: the current page and the title stay as they are.
    if (workbench_view_ && workbench_view_->getContainer()) {
      // Stops before the fifth entry, the workbench, which is shown below whether or not it has a
      // container.
      for (int i = 0; i < 4; ++i)
        ShowOrHide(*pages[i], false);
      ui_->workbenchStyleSheet();
    }
    ShowOrHide(workbench_view_, true);
  }
  // Index 1 has no row, so this loop leaves its result alone. Indexes 2 and 5 hide all five pages,
  // and an index found in no row, such as 9, leaves the pages as they are.
  for (const Row& row : rows) {
    if (row.index != index)
      continue;
    for (int i = 0; i < 5; ++i)
      ShowOrHide(*pages[i], row.shown[i]);
    // Once hidden, the title strip stays hidden.
    if (index == 5)
      ui_->frameTitle()->hide();
  }
  ui_->update();
}

void MainView::toast(VariantPtr arg) {
  // A value that is not a map is dropped here, before it reaches the toast widget.
  if (ui_ && arg && arg->isMap())
    ui_->showToast(arg);
}

View* MainView::getChild(std::string name) {
  std::shared_ptr<BaseQtView>* child = member(name);
  // The pointer is borrowed, as the view keeps ownership; it is null for an unknown name and for a
  // page not yet created or already released.
  return child ? child->get() : nullptr;
}

std::vector<std::string> MainView::getChildNames() {
  static const std::vector<std::string> names = {kVerticalBar, kIMView, kAddressBookView};
  return names;
}

QWidget* MainView::getChildContainer(std::string name) {
  if (!ui_ || !member(name))
    return nullptr;
  // The bar has the left frame to itself, and the five pages share the content frame, which is why
  // switchView must hide one page to show another.
  return name == kVerticalBar ? ui_->frameLeft() : ui_->frameContent();
}

QWidget* MainView::getChildWidget(std::string name) {
  std::shared_ptr<BaseQtView>* child = member(name);
  return child && *child ? (*child)->getWidget() : nullptr;
}

}  // namespace client_zell
