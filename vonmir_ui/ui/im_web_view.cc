/*
 * Shows a web page inside the messages tab, under a row with the search and title bars, and
 * connects the page with the native views. The page's messages come in through two handlers in
 * IMWebViewUI, one for plain events and one for calls that carry a reply. They become events for
 * IMWebView, for the tab or for the title bar, and IMWebView::notify turns its share into
 * view-model actions or acts on its children. A side panel can lie beside the page; the widget
 * watches it and narrows the page to match.
 */
#include "vonmir_ui/ui/im_web_view.h"

#include <QDebug>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/logging.h"
#include "biz/biz_others/i18n_manager.h"
#include "utility/string_helper.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/file_dialog.h"
#include "vonmir_ui/ui/file_dialog_seam.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

const char kSearchBar[] = "SearchBar";
const char kTitleBar[] = "TitleBar";
const char kSidePanel[] = "SidePanel";
const char kWebView[] = "WebView";
const char kViewModel[] = "IMWebViewModel";
// The paths are built from the child names, so the WebView and TitleBar parts have to stay equal
// to the constants above.
const char kIMViewPath[] = "MainView.IMView";
const char kTitleBarPath[] = "MainView.IMView.WebView.TitleBar";
const char kBlankPage[] = "about:blank";
// The same height as the split view's search frame, so the top row stays 52 high when the page
// replaces the splitter.
const int kFrameHeight = 52;
const int kSearchFrameWidth = 295;

// Stands for a child whose screen has not landed: no widget; it keeps what reaches it.
class PendingChildView : public BaseQtView {
 public:
  explicit PendingChildView(std::string name) : name_(std::move(name)) {}

  QWidget* getWidget() override { return nullptr; }
  QWidget* getContainer() override { return nullptr; }
  void create(VariantPtr args) override {
    created_with_ = args;
    LOG(INFO) << name_ << " is not available yet";
  }
  using BaseQtView::create;
  void show() override {}
  void hide() override {}
  void dispose() override {}
  void notify(int event, VariantPtr args) override { events_.emplace_back(event, args); }
  View* getChild(std::string name) override { return nullptr; }

 private:
  std::string name_;
  VariantPtr created_with_;
  std::vector<std::pair<int, VariantPtr>> events_;
};

// Only constructs the child and is never null. IMWebView::create stores it before calling its
// create, so getChild already finds the child while that call runs.
ViewPtr MakeChild(const char* name) {
  if (ViewPtr child = ChildViewFactory::Instance().createObject(name))
    return child;
  return std::make_shared<PendingChildView>(name);
}

}  // namespace

IMWebViewUI::IMWebViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

IMWebViewUI::~IMWebViewUI() {
  // The widget manager may still hold the page: none of this widget's handlers may run afterwards.
  ReleasePageWidget(cef_widget_, token());
}

void IMWebViewUI::setupUi(VariantPtr args) {
  frame_title_ = new QWidget(this);
  frame_title_->setFixedHeight(kFrameHeight);
  frame_search_ = new QWidget(this);
  frame_search_->setStyleSheet(QString());
  frame_search_->setFixedSize(kSearchFrameWidth, kFrameHeight);

  CefWidgetConfig config;
  config.with_controls = true;
  config.with_osr = false;
  // The widget starts on the blank page; the real address arrives later through navigate.
  config.url = kBlankPage;
  config.source_bounds = CefRect(0, 0, width(), height());
  // Lets go of a page widget from an earlier setup before the member is overwritten, under the
  // same token its handlers were bound with.
  ReleasePageWidget(cef_widget_, token());
  cef_widget_ = MakePageWidget(this, config, "IMWebViewUI");
  cef_widget_->setStyleSheet("border:none;");
  // Both lambdas hold a bare this, so they must not outlive the widget. The token given here is
  // what the destructor uses to release them.
  cef_widget_->bindHandler(
      token(), [this](const std::string& name, VariantPtr param) { cefHandlerEvent(name, param); },
      [this](const std::string& name, VariantPtr param, std::function<void(VariantPtr)> reply) {
        cefHandlerCall(name, param, reply);
      });
  // Needs both frames and the page widget, so it runs after they are made.
  setupLayout(args);
}

// Moves the watch from the old panel to the new one; null just ends it and gives the page its full
// width back. The margin is worked out at once, since a panel that is already visible may send no
// further event.
void IMWebViewUI::keepBeside(QWidget* panel) {
  if (panel_)
    panel_->removeEventFilter(this);
  panel_ = panel;
  if (panel_)
    panel_->installEventFilter(this);
  followPanel();
}

// Show, hide and resize are the events that change the room the panel takes. They are only
// observed: each event still goes on to the base class.
bool IMWebViewUI::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_.data()) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Resize)
      followPanel();
  }
  return BaseQtUI<QWidget>::eventFilter(watched, event);
}

// Reserves the panel's width as the page's right margin. With a widget 1000 wide and a visible
// panel of 380, the page keeps 620; with a widget of 300 the margin is capped at 300 and never
// exceeds it. No panel, or one that is not visible, gives 0. The row is null until setupLayout has
// run.
void IMWebViewUI::followPanel() {
  // The title row keeps its width: the panel lies below it.
  const int room = panel_ && panel_->isVisible() ? std::min(panel_->width(), width()) : 0;
  if (page_row_)
    page_row_->setContentsMargins(0, 0, room, 0);
}

void IMWebViewUI::setupLayout(VariantPtr /*args*/) {
  QHBoxLayout* row = new QHBoxLayout();
  row->addWidget(frame_search_);
  row->addWidget(frame_title_);
  QVBoxLayout* layout = new QVBoxLayout();
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(row);
  // The page has a row of its own so that the panel's margin can be set on it without narrowing
  // the title row.
  page_row_ = new QHBoxLayout();
  page_row_->setContentsMargins(0, 0, 0, 0);
  page_row_->addWidget(cef_widget_.get());
  layout->addLayout(page_row_);
  setLayout(layout);
  // The parent's layout is used only if there is one. In the messages tab the parent is the page
  // widget, whose layout already holds the splitter, so the web view lands next to it.
  if (parentWidget() && parentWidget()->layout())
    parentWidget()->layout()->addWidget(this);
}

// Expects UTF-8 and converts it to the wide string the page widget takes.
void IMWebViewUI::navigate(const std::string& url) {
  if (cef_widget_)
    cef_widget_->Navigate(utility::UTF8ToWide(url));
}

// Handles messages that expect no answer; names not listed here are only logged. The view may be
// null, so each use checks it.
void IMWebViewUI::cefHandlerEvent(const std::string& event_name, VariantPtr event_param) {
  qDebug() << "cefHandlerEvent event_name " << QString::fromStdString(event_name);
  View* view = getView();
  if (event_name == "back_native") {
    // The blank page replaces the old content before the tab hides the web view. The null value
    // sent next is what IMView reads as a request to close the page, and the side panel is closed
    // last.
    navigate(kBlankPage);
    if (View* im_view = View::getViewFromPath(kIMViewPath))
      im_view->notify(im_view::kViewEventShowWebView, VariantPtr());
    if (view)
      view->notify(im_web_view::kViewEventHideSidePanel, event_param);
  } else if (event_name == "show_header") {
    // A new header goes straight to the title bar by its path, and the side panel that belonged to
    // the previous content is closed.
    if (View* title_bar = View::getViewFromPath(kTitleBarPath))
      title_bar->notify(title_bar_view::kViewEventUpdateInfo, event_param);
    if (view)
      view->notify(im_web_view::kViewEventHideSidePanel, event_param);
  } else if (event_name == "open_side_panel") {
    if (view)
      view->notify(im_web_view::kViewEventOpenSidePanel, event_param);
  } else if (event_name == "active_conv") {
    if (view)
      view->notify(im_web_view::kViewEventSwitchConversation, event_param);
  } else if (event_name == "show_toast") {
    // The message is shown as it arrives, unlike the toast in cefHandlerCall, whose message is a
    // key to be localized.
    ViewHelper::ShowMainViewToast(page_args::Text(event_param, "message"),
                                  static_cast<int>(page_args::Int(event_param, "type")));
  }
}

// Handles messages that carry a reply; the reply is moved on to the save dialog, which may call it
// once the user has chosen.
void IMWebViewUI::cefHandlerCall(const std::string& event_name, VariantPtr event_param,
                                 std::function<void(VariantPtr)> reply) {
  qDebug() << "cefHandlerCall event_name " << QString::fromStdString(event_name);
  if (event_name == "show_save_file_dialog") {
    showSaveFileDialog(event_param, std::move(reply));
  } else if (event_name == "show_toast") {
    const std::string key = page_args::Text(event_param, "message");
    ViewHelper::ShowMainViewToast(biz::I18NManager::Instance().GetLocalizedString(key),
                                  static_cast<int>(page_args::Int(event_param, "type")));
  }
}

// Asks for a place to save and answers with the path alone; no file is written here. The suggested
// name shapes both the proposed path and the extension filter.
void IMWebViewUI::showSaveFileDialog(VariantPtr event_param, std::function<void(VariantPtr)> reply) {
  const QString file_name = QString::fromStdString(page_args::Text(event_param, "file_name"));
  const FileDialogAnswer answer =
      RunFileDialog(this, Localized("pc_common_save_file"), file_dialog::ProposedSavePath(file_name),
                    file_dialog::ExtensionFilter(file_name),
                    [](QFileDialog& dialog) { dialog.setAcceptMode(QFileDialog::AcceptSave); });
  // An empty list yields an empty string here, so a dialog closed without a choice needs no
  // separate test.
  const QString chosen = answer.files.value(0);
  // A cancelled dialog gets no reply.
  if (chosen.isEmpty() || !reply)
    return;
  // The page receives a map with the single key file_path, holding the path in UTF-8.
  reply(std::make_shared<Variant>(Variant::Map{{"file_path", Variant(chosen.toStdString())}}));
}

IMWebView::IMWebView() = default;

IMWebView::~IMWebView() = default;

QWidget* IMWebView::getWidget() {
  return ui_;
}

QWidget* IMWebView::getContainer() {
  return nullptr;
}

// The widget comes first because the bars ask for its frames, and the title bar before the side
// panel because the panel's place is measured from it. Existing parts are kept on a repeated call,
// while a view-model is created each time.
void IMWebView::create(VariantPtr args) {
  const std::weak_ptr<View> self = shared_from_this();
  if (!ui_) {
    BaseQtView* parent = getParentQt();
    ui_ = new IMWebViewUI(parent ? parent->getChildContainer(kWebView) : nullptr);
    ui_->createQt(self, args);
  }
  if (!search_bar_view_) {
    search_bar_view_ = MakeChild(kSearchBar);
    search_bar_view_->create(self, args);
  }
  if (!title_bar_view_) {
    title_bar_view_ = MakeChild(kTitleBar);
    title_bar_view_->create(self, args);
  }
  if (!side_panel_) {
    side_panel_ = MakeChild(kSidePanel);
    // The panel starts on the line just below the title bar.
    int64_t top = 0;
    // A title bar at y 0 and 52 high gives a top of 52. A placeholder has no widget, and then top
    // stays 0.
    if (QWidget* title_bar = getChildWidget(kTitleBar))
      top = title_bar->y() + title_bar->height();
    Variant::Map placement;
    placement["top"] = Variant(static_cast<long>(top));
    placement["show_title"] = Variant(true);
    side_panel_->create(self, std::make_shared<Variant>(placement));
    if (ui_)
      ui_->keepBeside(side_panel_->getWidget());
  }
  ViewModelPtr view_model = ViewModeFactory::Instance().createObject(kViewModel);
  // The widget and children remain usable for display without a view-model; the actions in notify
  // are skipped while none is bound.
  if (!view_model) {
    LOG(ERROR) << "IMWebView::create: no " << kViewModel;
    return;
  }
  bind(view_model);
  activate();
}

void IMWebView::show() {
  if (ui_)
    ui_->show();
}

// Hides the widget without navigating, so the loaded page stays; it is the back_native message
// that replaces it with the blank page.
void IMWebView::hide() {
  if (ui_)
    ui_->hide();
}

void IMWebView::dispose() {
  if (search_bar_view_)
    search_bar_view_->dispose();
  if (title_bar_view_)
    title_bar_view_->dispose();
  DeleteScreen(ui_);
  search_bar_view_ = nullptr;
  title_bar_view_ = nullptr;
}

// Opening a panel and switching a conversation go through the view-model, while navigating and
// hiding the panel act directly and work without one.
void IMWebView::notify(int event, VariantPtr args) {
  ViewModelPtr model = viewModel();
  switch (event) {
    case im_web_view::kViewEventNavigate:
      if (ui_)
        ui_->navigate(page_args::Text(args, "url"));
      if (title_bar_view_) {
        // Whether the title bar shows is decided anew by each navigation, so it does not carry
        // over from the previous page.
        if (page_args::Bool(args, "show_title"))
          title_bar_view_->show();
        else
          title_bar_view_->hide();
      }
      break;
    case im_web_view::kViewEventOpenSidePanel:
      if (model)
        model->action(im_web_view_mode::kActionOpenSidePannel, args);
      break;
    case im_web_view::kViewEventOpenSettingSidePanel:
      if (model)
        model->action(im_web_view_mode::kActionOpenSettingSidePannel, args);
      break;
    case im_web_view::kViewEventSwitchConversation:
      if (model)
        model->action(im_web_view_mode::kActionSwitchConversation, args);
      break;
    case im_web_view::kViewEventHideSidePanel:
      if (side_panel_)
        side_panel_->hide();
      break;
    default:
      break;
  }
}

View* IMWebView::getChild(std::string name) {
  if (name == kSearchBar)
    return search_bar_view_.get();
  if (name == kTitleBar)
    return title_bar_view_.get();
  if (name == kSidePanel)
    return side_panel_.get();
  return nullptr;
}

std::vector<std::string> IMWebView::getChildNames() {
  return {};
}

// Only the two bars have frames. The side panel gets null here and is placed by the top value that
// create hands it.
QWidget* IMWebView::getChildContainer(std::string name) {
  if (!ui_)
    return nullptr;
  if (name == kSearchBar)
    return ui_->searchFrame();
  if (name == kTitleBar)
    return ui_->titleFrame();
  return nullptr;
}

// Answers for the two bars and gives null for one that does not exist; create takes the side
// panel's widget from the panel itself.
QWidget* IMWebView::getChildWidget(std::string name) {
  if (name == kSearchBar && search_bar_view_)
    return search_bar_view_->getWidget();
  if (name == kTitleBar && title_bar_view_)
    return title_bar_view_->getWidget();
  return nullptr;
}

}  // namespace client_zell
