#include "vonmir_ui/ui/tray_view.h"

#include <chrono>
#include <memory>
#include <utility>

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include "base/logging.h"
#include "utility/process_seam.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/tray_popup_dialog_model.h"
#include "vonmir_mvvm/ui_vm/tray_view_model.h"
#include "vonmir_ui/ui/toolkit_resources.h"
#include "vonmir_ui/ui/window_buttons.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

// Qt's macro must be used outside any namespace.
static void InitTrayResources() {
  Q_INIT_RESOURCE(shell_window);
}

namespace client_zell {

namespace {

const char kLogo[] = ":/images/logo.png";
const char kLogoTwinkle[] = ":/images/logo_twinkle.png";
const char kIconQuit[] = ":/images/icon_quit.png";

constexpr int kTwinkleMs = 500;
constexpr int kSecondClickMs = 500;
constexpr int kBalloonMs = 10000;

// Process-wide, as the tray is: the picture due next while flashing (true: the empty one), and the time of
// the previous click.
bool visible_icon = true;
int64_t last_trigger_time = 0;

std::function<int64_t()>& TestClock() {
  static std::function<int64_t()> clock;
  return clock;
}

std::function<void(const QString&, const QString&)>& BalloonSink() {
  static std::function<void(const QString&, const QString&)> sink;
  return sink;
}

std::function<void()>& ShowClientWindow() {
  static std::function<void()> show;
  return show;
}

int64_t NowMs() {
  if (TestClock())
    return TestClock()();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A 32 × 32 fully transparent picture: the "off" half of the flashing.
const QIcon& EmptyIcon() {
  static const QIcon icon = [] {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 0, 0));
    return QIcon(QPixmap::fromImage(image));
  }();
  return icon;
}

}  // namespace

TrayViewUI::TrayViewUI(QWidget* parent) : BaseQtUI<QSystemTrayIcon>(parent) {}

// The tray does not own its context menu, and the menu has no parent.
TrayViewUI::~TrayViewUI() {
  delete menu_;
}

void TrayViewUI::setupUi(VariantPtr args) {
  EnsureToolkitResources();
  static const bool resources = (InitTrayResources(), true);
  (void)resources;
  setToolTip(Localized("pc_env_app_name"));
  setIcon(QIcon(kLogo));
  menu_ = new QMenu();
  QAction* show_view = new QAction(Localized("pc_tray_show_view"), this);
  QAction* exit_app = new QAction(QIcon(kIconQuit), Localized("pc_tray_exit"), this);
  menu_->addAction(show_view);
  menu_->addSeparator();
  menu_->addAction(exit_app);
  connect(show_view, &QAction::triggered, this, [this] { notifyOwnView(tray_view::kViewEventShowMainView, nullptr); });
  connect(exit_app, &QAction::triggered, this, [this] { notifyOwnView(tray_view::kViewEventExitApp, nullptr); });
  connect(this, &QSystemTrayIcon::activated, this, &TrayViewUI::onActivated);
  setContextMenu(menu_);
  setupLayout(args);
}

void TrayViewUI::setupLayout(VariantPtr args) {}

void TrayViewUI::onActivated(QSystemTrayIcon::ActivationReason reason) {
  // The context menu is the tray's own business; a modal window owns the input.
  if (reason != QSystemTrayIcon::Trigger || QGuiApplication::modalWindow())
    return;
  const int64_t now = NowMs();
  const int64_t previous = last_trigger_time;
  last_trigger_time = now;
  if (now - previous < kSecondClickMs) {
    LOG(INFO) << "trigger should show";
    notifyOwnView(tray_view::kViewEventDBClicked, nullptr);
  }
  const std::pair<int, int> cursor = SystemManager::Instance().GetCurrentCursorPosition();
  auto point = std::make_shared<Variant>(Variant::Map());
  (*point)["x"] = Variant(static_cast<long>(cursor.first));
  (*point)["y"] = Variant(static_cast<long>(cursor.second));
  notifyOwnView(tray_view::kViewEventEnter, point);
}

void TrayViewUI::showTrayMessage(VariantPtr arg) {
  const bool able = BalloonSink() || (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages());
  std::string title;
  std::string message;
  if (!able || !page_args::ReadText(arg, "title", &title) || !page_args::ReadText(arg, "message", &message))
    return;
  balloon(QString::fromStdString(title), QString::fromStdString(message));
}

void TrayViewUI::setNotifyNewMsg(VariantPtr old_value, VariantPtr new_value) {
  std::string title;
  std::string text;
  if (!page_args::ReadText(new_value, "title", &title) || !page_args::ReadText(new_value, "text", &text))
    return;
  balloon(QString::fromStdString(title), QString::fromStdString(text));
}

void TrayViewUI::playSound(VariantPtr old_value, VariantPtr new_value) {
  if (!new_value)
    return;
  const std::string type = page_args::Text(new_value, "type");
  SystemManager::Instance().playSound(type == "zell" ? SystemManager::notify_sound_zell
                                                     : SystemManager::notify_sound_message);
}

void TrayViewUI::startTwinkleTray() {
  setToolTip(QString());
  if (!twinkle_timer_) {
    twinkle_timer_ = new QTimer(this);
    twinkle_timer_->setInterval(kTwinkleMs);
    connect(twinkle_timer_, &QTimer::timeout, this, &TrayViewUI::twinkleStep);
  }
  twinkleStep();
  twinkle_timer_->start();
}

void TrayViewUI::stopTwinkleTray() {
  setToolTip(Localized("pc_env_app_name"));
  if (twinkle_timer_)
    twinkle_timer_->stop();
  // visible_icon stays: the next flashing goes on with the picture that is due.
  setIcon(QIcon(kLogo));
}

void TrayViewUI::twinkleStep() {
  setIcon(visible_icon ? EmptyIcon() : QIcon(kLogoTwinkle));
  visible_icon = !visible_icon;
}

void TrayViewUI::balloon(const QString& title, const QString& text) {
  if (BalloonSink())
    BalloonSink()(title, text);
  else
    showMessage(title, text, QSystemTrayIcon::Information, kBalloonMs);
}

void TrayViewUI::notifyOwnView(int event, VariantPtr value) {
  if (View* view = getView())
    view->notify(event, value);
}

void TrayViewUI::SetClockForTesting(std::function<int64_t()> clock) {
  TestClock() = std::move(clock);
}

void TrayViewUI::SetBalloonSinkForTesting(std::function<void(const QString&, const QString&)> sink) {
  BalloonSink() = std::move(sink);
}

void TrayViewUI::ResetForTesting() {
  visible_icon = true;
  last_trigger_time = 0;
}

// ---------------------------------------------------------------------------------------------------------------

TrayView::TrayView() = default;

// The widget goes with dispose() only: the registry that holds this view ends with the process, when the
// windowing system may be gone already.
TrayView::~TrayView() = default;

QWidget* TrayView::getWidget() {
  return nullptr;
}

QWidget* TrayView::getContainer() {
  return nullptr;
}

void TrayView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  std::weak_ptr<View> self = shared_from_this();
  auto to_ui = [self](void (TrayViewUI::*handler)(VariantPtr, VariantPtr)) {
    return [self, handler](VariantPtr old_value, VariantPtr new_value) {
      ViewPtr view = self.lock();
      if (TrayViewUI* ui = view ? static_cast<TrayView*>(view.get())->ui_ : nullptr)
        (ui->*handler)(old_value, new_value);
    };
  };
  view_model->bind("notify_msg", to_ui(&TrayViewUI::setNotifyNewMsg));
  view_model->bind("play_sound", to_ui(&TrayViewUI::playSound));
}

void TrayView::create(VariantPtr args) {
  if (ui_)
    return;
  ui_ = new TrayViewUI(nullptr);
  ui_->createQt(shared_from_this(), args);
  ViewModelPtr model = ViewModeFactory::Instance().createObject("TrayViewModel");
  if (!model)
    return;
  bind(model);
  activate();
}

void TrayView::show() {
  if (ui_)
    ui_->setVisible(true);
}

void TrayView::hide() {
  if (ui_)
    ui_->setVisible(false);
}

void TrayView::dispose() {
  DeleteScreen(ui_);
}

void TrayView::notify(int event, VariantPtr args) {
  switch (event) {
    case tray_view::kViewEventEnter:
      if (ViewModelPtr model = viewModel())
        model->action(tray_view_mode::kActionHoverIcon, args);
      return;
    case tray_view::kViewEventLeave:
      if (DialogView* popup = DialogContainer::Instance().getObject("TrayPopupDialog", true))
        popup->notify(tray_popup_dialog::kViewActionShouldHide, nullptr);
      return;
    case tray_view::kViewEventDBClicked:
    case tray_view::kViewEventShowMainView:
      if (ShowClientWindow())
        ShowClientWindow()();
      return;
    case tray_view::kViewEventExitApp:
      // At once: the ordered shutdown does not run.
      utility::CurrentProcessSeam().KillSelf();
      return;
    default:
      break;
  }
  if (!ui_)
    return;
  const bool flag = args && args->isBool() && args->asBool();
  switch (event) {
    case tray_view::kViewActionShowMessage:
      if (enable_show_message_)
        ui_->showTrayMessage(args);
      return;
    case tray_view::kViewActionEnableShowMessage:
      if (args && args->isBool())
        enable_show_message_ = flag;
      return;
    case tray_view::kViewActionTwinkle:
      if (!args || !args->isBool())
        return;
      if (flag)
        ui_->startTwinkleTray();
      else
        ui_->stopTwinkleTray();
      return;
    case tray_view::kViewActionTooltipEnable:
      if (args && args->isBool())
        ui_->setToolTip(flag ? Localized("pc_env_app_name") : QString());
      return;
    default:
      return;
  }
}

View* TrayView::getChild(std::string name) {
  return nullptr;
}

QWidget* TrayView::getChildContainer(std::string name) {
  return nullptr;
}

QWidget* TrayView::getChildWidget(std::string name) {
  return nullptr;
}

void TrayView::SetShowClientWindow(std::function<void()> show) {
  ShowClientWindow() = std::move(show);
}

}  // namespace client_zell
