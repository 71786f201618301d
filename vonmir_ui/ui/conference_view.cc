/*
 * Places a web page under a title and a separator line, inside a container supplied by the parent
 * view. ConferenceView::create builds the ConferenceViewUI once, then binds and activates a new
 * view-model on each call; show and hide switch both the model's activity and the widget's
 * visibility. Page events enter at cefHandlerEvent, and the one it accepts passes through notify
 * to become a model action. The widget's address serves as the token under which its page handler
 * is bound and later released.
 */
#include "vonmir_ui/ui/conference_view.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

#include "base/logging.h"
#include "biz/biz_others/web_content_manager.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

const char kConferenceView[] = "ConferenceView";
const char kViewModel[] = "ConferenceViewModel";
const char kPage[] = "onlineMeeting";
const char kShowPrepare[] = "show_prepare";
const int kTopSpacing = 6;
const int kTitleHeight = 26;
const int kTitleIndent = 16;
const int kTitleSpacing = 21;
const int kSeparatorHeight = 1;
const char kSeparatorStyle[] = "QWidget {background-color: #DDDDDD; }";

}  // namespace

ConferenceViewUI::ConferenceViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

ConferenceViewUI::~ConferenceViewUI() {
  // The widget manager may still hold the page: none of this widget's handlers may run afterwards.
  ReleasePageWidget(cef_widget_, token());
}

void ConferenceViewUI::setupUi(VariantPtr args) {
  CefWidgetConfig config;
  config.with_controls = true;
  config.with_osr = false;
  config.url = biz::WebContentManager::Instance().GetHtmlPath(kPage);
  ReleasePageWidget(cef_widget_, token());
  cef_widget_ = MakePageWidget(this, config, "ConferenceViewUI");
  // The handler captures a bare this, which is why the destructor releases the host under the same
  // token.
  cef_widget_->bindHandler(
      token(), [this](const std::string& name, VariantPtr param) { cefHandlerEvent(name, param); }, nullptr);

  title_ = new QLabel(this);
  title_->setFixedHeight(kTitleHeight);
  title_->setIndent(kTitleIndent);
  title_->setFont(GetTitleFont());
  // Keeps QLabel from guessing the format: any markup in the localized text would be shown
  // literally.
  title_->setTextFormat(Qt::PlainText);
  title_->setText(Localized("pc_verticalbar_conference"));
  // Comes last because the layout takes both title_ and cef_widget_, which must exist by now.
  setupLayout(args);
}

void ConferenceViewUI::setupLayout(VariantPtr /*args*/) {
  QWidget* separator = new QWidget(this);
  separator->setFixedHeight(kSeparatorHeight);
  // Has Qt paint the style sheet's background on this otherwise empty widget.
  separator->setAttribute(Qt::WA_StyledBackground);
  separator->setStyleSheet(kSeparatorStyle);
  QVBoxLayout* layout = new QVBoxLayout();
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  // With no margins or default spacing, the heights simply add up: 6 + 26 + 21 puts the separator
  // 53 pixels down, and the page starts at 54.
  layout->addSpacing(kTopSpacing);
  layout->addWidget(title_);
  layout->addSpacing(kTitleSpacing);
  layout->addWidget(separator);
  layout->addWidget(cef_widget_.get());
  setLayout(layout);
  // The widget adds itself to its container's layout. Without a parent, or with one that has no
  // layout, nothing positions it here.
  if (parentWidget() && parentWidget()->layout())
    parentWidget()->layout()->addWidget(this);
}

void ConferenceViewUI::reload() {
  // The browser is made asynchronously: before it exists the page loads fresh anyway.
  if (CefRefPtr<CefBrowser> browser = cef_widget_ ? cef_widget_->GetBrowser() : nullptr)
    browser->Reload();
}

void ConferenceViewUI::cefHandlerEvent(const std::string& name, VariantPtr param) {
  if (name != kShowPrepare)
    return;
  // A page event after the view has gone is dropped.
  if (View* view = getView())
    view->notify(conference_view::kViewEventShowPrepareView, param);
}

ConferenceView::ConferenceView() = default;

ConferenceView::~ConferenceView() = default;

QWidget* ConferenceView::getWidget() {
  return ui_;
}

QWidget* ConferenceView::getContainer() {
  return nullptr;
}

void ConferenceView::create(VariantPtr args) {
  if (!ui_) {
    BaseQtView* parent = getParentQt();
    // Without a parent view the widget gets a null parent, which makes it a top-level window in
    // Qt.
    ui_ = new ConferenceViewUI(parent ? parent->getChildContainer(kConferenceView) : nullptr);
    ui_->createQt(shared_from_this(), args);
  }
  ViewModelPtr view_model = ViewModeFactory::Instance().createObject(kViewModel);
  if (!view_model) {
    // The widget already built stays, but this call neither binds nor activates anything.
    LOG(ERROR) << "ConferenceView::create: no " << kViewModel;
    return;
  }
  bind(view_model);
  activate();
}

void ConferenceView::show() {
  if (!ui_)
    return;
  activate();
  // The page stays loaded while hidden, so it is reloaded here to avoid showing its old state.
  ui_->reload();
  ui_->show();
}

void ConferenceView::hide() {
  if (!ui_)
    return;
  inactivate();
  ui_->hide();
}

void ConferenceView::dispose() {
  DeleteScreen(ui_);
}

void ConferenceView::notify(int event, VariantPtr args) {
  if (event != conference_view::kViewEventShowPrepareView)
    return;
  // With no model bound, the page's request is dropped.
  if (ViewModelPtr model = viewModel())
    model->action(conference_view_mode::kActionShowPrepareView, args);
}

View* ConferenceView::getChild(std::string /*name*/) {
  return nullptr;
}

QWidget* ConferenceView::getChildContainer(std::string /*name*/) {
  return nullptr;
}

QWidget* ConferenceView::getChildWidget(std::string /*name*/) {
  return nullptr;
}

}  // namespace client_zell
