/*
 * Shows a web page given by a view-model in a window of its own and relays the page's events back.
 * showDialog hands its request to the model, whose "url" property then reaches onSetUrl and
 * navigatge; page events run the other way, through cefHandlerEvent and notify to model actions.
 * The title bar's close button and closeEvent both end in ConferenceVideoView::hide, which keeps
 * the window and its page host for reuse. create must come before showDialog, which does nothing
 * without a window.
 */
#include "vonmir_ui/ui/conference_video_view.h"

#include <QCloseEvent>
#include <QColor>
#include <QIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "vonmir_mvvm/ui_vm/conference_video_view_model.h"
#include "vonmir_ui/ui/window_fit.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

const char kViewModel[] = "ConferenceVideoViewModel";
const char kBlank[] = "about:blank";
const char kInviteMember[] = "invite_member";
const char kMeetingEnding[] = "meeting_ending";
const char kTitleStyle[] = "background: #E6EBF0";
const char kTitleColour[] = "#E6EBF0";
constexpr int kWidth = 1180;
constexpr int kHeight = 710;
constexpr int kLeft = 100;
constexpr int kTop = 100;
constexpr int kTitleHeight = 46;
using conference_video_view_mode::kActionInviteMember;
using conference_video_view_mode::kActionMeetingEnding;
using conference_video_view_mode::kActionSetInfo;

}  // namespace

ConferenceVideoViewUI::ConferenceVideoViewUI(QWidget* parent) : BaseQtUI<EasyWidget>(parent) {}

ConferenceVideoViewUI::~ConferenceVideoViewUI() {
  uninitWebContent();
}

void ConferenceVideoViewUI::setupUi(VariantPtr /*value*/) {
  setWindowTitle(Localized("pc_verticalbar_conference"));
  setWindowIcon(QIcon(":/images/logo.png"));
  setMoveEnabled(true, false);
  setScaleEnabled(false, 10);
  resize(kWidth, kHeight);
  move(kLeft, kTop);
  // A smaller screen holds it whole, title bar included.
  FitOnMainScreen(this);

  auto* bar = new EasyBar(this);
  bar->setCursor(Qt::ArrowCursor);
  bar->setFixedHeight(kTitleHeight);
  bar->setStyleSheet(kTitleStyle);
  // The bar paints its own background: the same colour as its style sheet.
  bar->setColor(QColor(kTitleColour));
  connect(bar, &EasyBar::signalMin, this, &QWidget::showMinimized);
  connect(bar, &EasyBar::signalMax, this, &QWidget::showMaximized);
  connect(bar, &EasyBar::signalNormal, this, &QWidget::showNormal);
  // The close button takes the same path as closeEvent, so the view also goes inactive and the
  // page is emptied.
  connect(bar, &EasyBar::signalClose, this, &ConferenceVideoViewUI::hideView);
  title_widget_ = bar;

  auto* layout = new QVBoxLayout();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(title_widget_);
  // Only the title bar is in the layout so far. navigatge appends the page host below it through
  // layout(), so the layout must be installed before the first address arrives.
  setLayout(layout);
  setupLayout();
}

void ConferenceVideoViewUI::setupLayout() {}

void ConferenceVideoViewUI::navigatge(const std::string& url) {
  if (cef_widget_) {
    cef_widget_->Navigate(base::UTF8ToWide(url));
    return;
  }
  CefWidgetConfig config;
  config.with_controls = true;
  config.with_osr = false;
  config.url = url.empty() ? kBlank : url;
  ReleasePageWidget(cef_widget_, token());
  cef_widget_ = MakePageWidget(this, config, "ConferenceVideoViewUI");
  // The handler captures a bare this. The token, this object's address, is the same one
  // uninitWebContent passes to ReleasePageWidget, so the destructor can let go of the host under
  // the key it was bound with.
  cef_widget_->bindHandler(
      token(), [this](const std::string& name, VariantPtr value) { cefHandlerEvent(name, value); }, nullptr);
  layout()->addWidget(cef_widget_.get());
  // The native browser window takes its size once the layout has placed the page host.
  CefRefPtr<ZVCefView> page = cef_widget_;
  // The zero timer fires from the event loop, after this call has returned. The copied reference
  // keeps the host alive until then, and with this as context Qt drops the call if the window is
  // destroyed first.
  QTimer::singleShot(0, this, [page] { page->forceUpdateCef(); });
  connect(cef_widget_.get(), &ZVCefView::requestFullscreenMode, this, &ConferenceVideoViewUI::onRequestFullScreen);
}

// If no address was ever loaded, this makes the page host, already on the blank page.
void ConferenceVideoViewUI::reset() {
  navigatge(kBlank);
}

int ConferenceVideoViewUI::getBrowserID() {
  CefRefPtr<CefBrowser> browser = cef_widget_ ? cef_widget_->GetBrowser() : nullptr;
  return browser ? browser->GetIdentifier() : 0;
}

void ConferenceVideoViewUI::cefHandlerEvent(const std::string& name, VariantPtr value) {
  View* view = getView();
  if (!view)
    return;
  if (name == kInviteMember)
    view->notify(conference_video_view::kViewEventInviteMemberClicked, value);
  else if (name == kMeetingEnding)
    view->notify(conference_video_view::kViewEventConferenceEnding, value);
}

void ConferenceVideoViewUI::onRequestFullScreen(bool full) {
  LOG(INFO) << "ConferenceVideoViewUI::onRequestFullScreen " << full << " saved " << geometry_.toHex().constData();
  // A repeated request must stop here: a second true would overwrite geometry_ with the
  // full-screen geometry, leaving nothing to return to, and a false outside full screen would
  // restore an outdated one.
  if (full == isFullScreen())
    return;
  if (full) {
    // Saved before the title bar is hidden and the window changes state, so that it describes the
    // ordinary window.
    geometry_ = saveGeometry();
    title_widget_->hide();
    showFullScreen();
  } else {
    title_widget_->show();
    // restoreGeometry also brings back the saved window state, so it leaves full screen without a
    // showNormal, and a window that was maximized becomes maximized again.
    restoreGeometry(geometry_);
  }
}

void ConferenceVideoViewUI::closeEvent(QCloseEvent* event) {
  hideView();
  event->ignore();
}

void ConferenceVideoViewUI::uninitWebContent() {
  ReleasePageWidget(cef_widget_, token());
}

// Goes through the view instead of hiding the widget directly, because the view's hide also makes
// it inactive and resets the page.
void ConferenceVideoViewUI::hideView() {
  if (View* view = getView())
    view->hide();
}

ConferenceVideoView::ConferenceVideoView() = default;

ConferenceVideoView::~ConferenceVideoView() = default;

QWidget* ConferenceVideoView::getWidget() {
  return dialog_;
}

QWidget* ConferenceVideoView::getContainer() {
  return dialog_ ? dialog_->parentWidget() : nullptr;
}

// The model is dereferenced here, so it must not be null; create checks that before calling.
void ConferenceVideoView::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  view_model->bind("url", [this](VariantPtr old_value, VariantPtr new_value) { onSetUrl(old_value, new_value); });
}

void ConferenceVideoView::create(VariantPtr value) {
  if (!dialog_) {
    dialog_ = new ConferenceVideoViewUI(nullptr);
    // shared_from_this needs the view to be owned by a shared_ptr already, so create can't be
    // called from a constructor.
    dialog_->createQt(shared_from_this(), value);
  }
  ViewModelPtr view_model = ViewModeFactory::Instance().createObject(kViewModel);
  if (!view_model) {
    LOG(ERROR) << "ConferenceVideoView::create: no " << kViewModel;
    return;
  }
  bind(view_model);
}

// A null or non-string value is passed on as an empty address.
void ConferenceVideoView::onSetUrl(VariantPtr /*old_value*/, VariantPtr new_value) {
  if (dialog_)
    dialog_->navigatge(new_value && new_value->isString() ? new_value->asConstString() : std::string());
}

void ConferenceVideoView::showDialog(VariantPtr request, AlertCallback /*callback*/) {
  if (!dialog_)
    return;
  activate();
  if (ViewModelPtr model = viewModel())
    model->action(kActionSetInfo, request);
  // Set before show, because Qt ignores a modality change on a window that is already visible.
  dialog_->setWindowModality(Qt::NonModal);
  dialog_->show();
  dialog_->activateWindow();
  dialog_->raise();
}

void ConferenceVideoView::doModal(VariantPtr /*request*/, AlertCallback /*callback*/) {}

void ConferenceVideoView::hide() {
  inactivate();
  if (!dialog_)
    return;
  // Hiding the widget alone would leave the meeting page loaded and running, so it is replaced by
  // the blank page first.
  dialog_->reset();
  dialog_->hide();
}

// Deleting the window also releases its page host through the destructor. With the pointer
// cleared, showDialog and onSetUrl do nothing, and a later create builds a new window.
void ConferenceVideoView::dispose() {
  inactivate();
  delete dialog_;
  dialog_ = nullptr;
}

void ConferenceVideoView::notify(int event, VariantPtr value) {
  ViewModelPtr model = viewModel();
  switch (event) {
    case base_event::kViewEventCloseWindow:
      hide();
      break;
    case conference_video_view::kViewEventInviteMemberClicked:
      // The page's own value is not forwarded for an invitation, unlike the meeting's ending
      // below, which passes it on.
      if (model)
        model->action(kActionInviteMember, nullptr);
      break;
    case conference_video_view::kViewEventConferenceEnding:
      if (model)
        model->action(kActionMeetingEnding, value);
      break;
    // A query rather than a click: the caller puts a function in value and gets the id through it
    // before notify returns, or 0 when there is no window, page host or browser yet.
    case conference_video_view::kViewActionGetBrowserID: {
      const long id = dialog_ ? dialog_->getBrowserID() : 0;
      if (value && value->isFunction())
        value->asFunction()(std::make_shared<Variant>(id));
      break;
    }
    default:
      break;
  }
}

}  // namespace client_zell
