/*
 * Shows a web page in a frameless dialog and hands its result back to the opener through a
 * callback. The widget half turns the close button, Escape and the page's own events into view
 * events; the view half holds the pending callback and the data the page has sent, and delivers
 * them when it hides. create() comes first, then a reload event sets title, size and address, and
 * doModal() or showDialog() puts the dialog on screen. Hiding blanks the page, so every further
 * opening needs its own reload.
 */
#include "vonmir_ui/ui/web_modal.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/logging.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/web_content_manager.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "cefclient/browser/main_context.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "utility/string_helper.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/avatar_edit.h"
#include "vonmir_ui/ui/dialog.h"
#include "vonmir_ui/ui/toast.h"
#include "vonmir_ui/ui/window_fit.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"

namespace client_zell {

namespace {

const int kDefaultWidth = 640;
const int kDefaultHeight = 480;
// The title bar (48), its separator (1) and the window's borders.
const int kFrameHeight = 52;
const int kTitleBarHeight = 48;
const int kCloseButtonSize = 22;
const int kCloseIconPixels = 16;
const char kBlankPage[] = "about:blank";
const char kMainView[] = "MainView";
const char kViewModel[] = "WebModalModel";
const char kWindowStyle[] = "QWidget {border:none;background: darkgray;}";
const char kTitleBarStyle[] = "QWidget {background-color:#E6EBF0;}";
const char kTitleStyle[] = "QLabel {font-size: 16px; color: black; background: transparent;}";
const char kCloseButtonStyle[] =
    "QToolButton {background: transparent; color: black; font-size: 16px; border:none;}"
    "                                 "
    "QToolButton:pressed {color: #1648FF;}";
const char kSeparatorStyle[] = "background: #cccccc;";
const char kPageStyle[] = "border:1px groove gray;";
const char16_t kCloseGlyph = u'\ue6f2';
const char* const kPageEvents[] = {"openapi.event.emit", "im.conversation.disableRead",
                                   "im.conversation.banwordsTypeChange"};

void EditAvatar(std::function<void(const QString&)> accept, std::function<void()> reject) {
  // Deletes itself when it closes.
  AvatarEdit* editor = new AvatarEdit(nullptr);
  editor->setCallback(std::move(accept), std::move(reject));
  editor->showUp();
}

// One editor function is shared by all dialogs. It is returned by reference so that the setter
// below can swap it for every later pick.
AvatarEditorSeam& EditorSeam() {
  static AvatarEditorSeam seam = &EditAvatar;
  return seam;
}

// Builds a new map on each call, so a receiver that modifies its answer does not affect another's.
VariantPtr EmptyMap() {
  return std::make_shared<Variant>(Variant::Map());
}

}  // namespace

// Expects a window that has no layout yet, since the QVBoxLayout created here installs itself on
// it. The returned struct holds plain pointers: the window owns the widgets through Qt's parent
// chain. The layout ends after the separator, and the caller adds the page beneath it.
WebPageFrame MakeWebPageFrame(QWidget* window) {
  WebPageFrame frame;
  frame.title_bar = new QWidget(window);
  frame.title_bar->setFixedHeight(kTitleBarHeight);
  frame.title_bar->setStyleSheet(kTitleBarStyle);
  frame.title = new QLabel(frame.title_bar);
  frame.title->setStyleSheet(kTitleStyle);
  // Titles come from pages and openers.
  frame.title->setTextFormat(Qt::PlainText);
  frame.close_button = new QToolButton(frame.title_bar);
  frame.close_button->setFixedSize(kCloseButtonSize, kCloseButtonSize);
  frame.close_button->setText(QString(QChar(kCloseGlyph)));
  frame.close_button->setCursor(Qt::PointingHandCursor);
  frame.close_button->setToolTip(QString());
  frame.close_button->setStyleSheet(kCloseButtonStyle);
  frame.close_button->setFont(GetFontIcon(kCloseIconPixels));
  QHBoxLayout* title_layout = new QHBoxLayout(frame.title_bar);
  title_layout->setContentsMargins(20, 0, 20, 0);
  title_layout->setSpacing(0);
  title_layout->addWidget(frame.title);
  title_layout->addStretch();
  title_layout->addWidget(frame.close_button);

  QWidget* separator = new QWidget(window);
  separator->setFixedHeight(1);
  separator->setStyleSheet(kSeparatorStyle);
  frame.layout = new QVBoxLayout(window);
  // The one-pixel margin leaves the window's own background visible as a border. navigate() starts
  // the page with the same inset.
  frame.layout->setContentsMargins(1, 1, 1, 1);
  frame.layout->setSpacing(0);
  frame.layout->addWidget(frame.title_bar);
  frame.layout->addWidget(separator);
  return frame;
}

// A null seam restores the real editor.
void SetAvatarEditorSeamForTesting(AvatarEditorSeam seam) {
  EditorSeam() = seam ? std::move(seam) : AvatarEditorSeam(&EditAvatar);
}

WebModalUI::WebModalUI(QWidget* parent) : BaseQtUI<EasyWidget>(parent) {
  view_toast = new ToastUI(this);
}

WebModalUI::~WebModalUI() {
  // The token is the one navigate() gave to bindHandler.
  ReleasePageWidget(cef_widget_, token());
}

void WebModalUI::setupUi(VariantPtr args) {
  setScaleEnabled(false, 10);
  setMoveEnabled(true, true);
  setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
  setObjectName("web_modal");
  setStyleSheet(kWindowStyle);

  // The layout pointer is not kept; navigate() gets it back through layout() when the page is
  // ready to be added.
  const WebPageFrame frame = MakeWebPageFrame(this);
  title_widget_ = frame.title_bar;
  title_ = frame.title;
  close_button_ = frame.close_button;
  connect(close_button_, &QToolButton::clicked, this, &WebModalUI::closeByUser);

  // The title bar starts hidden unless the creation arguments ask for it. reloadWindow() decides
  // again on every load, and there a missing "show_title" means shown.
  title_widget_->hide();
  if (page_args::Has(args, "show_title"))
    title_widget_->setVisible(page_args::Bool(args, "show_title"));
}

// Goes through the view because the opener's callback is kept there: the close event clears any
// page data and then hides, which sends the null. Hiding the widget directly would leave the
// opener waiting.
void WebModalUI::closeByUser() {
  // The opener is answered (null), as for the page's own close.
  if (View* view = getView())
    view->notify(base_event::kViewEventCloseWindow, VariantPtr());
  else
    QWidget::hide();
}

// Covers Escape while the dialog itself has the keyboard; the page reports its own through
// escapePressed. The key is not passed to the base, other keys are.
void WebModalUI::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    closeByUser();
    return;
  }
  BaseQtUI<EasyWidget>::keyPressEvent(event);
}

void WebModalUI::navigate(const std::string& url) {
  // The browser is made once and then reused, so the handlers and event registrations further down
  // are set up a single time.
  if (cef_widget_) {
    cef_widget_->Navigate(utility::UTF8ToWide(url));
    return;
  }
  MainContext* context = MainContext::Get();
  CefWidgetManager* manager = context ? context->GetCefWidgetManager() : nullptr;
  // cef_widget_ stays null here, so the next navigate() tries again from the start.
  if (!manager) {
    LOG(ERROR) << "WebModalUI::navigate: no widget manager, the dialog has no page";
    return;
  }
  CefWidgetConfig config;
  config.with_controls = true;
  config.with_osr = false;
  config.url = url;
  // Reads the window's current size, so the size has to be set before navigate() is called, as
  // reloadWindow() does. The default 640 x 480 page gives a 640 x 532 window and a starting
  // rectangle of 638 x 530 at (1, 1).
  config.source_bounds = CefRect(1, 1, width() - 2, height() - 2);
  QPointer<WebModalUI> self(this);
  // Runs once the browser exists, which is the earliest moment its identifier can be reported and
  // the page put into the layout. The QPointer covers a dialog destroyed before that.
  config.created_callback = [self] {
    if (!self || !self->cef_widget_ || !self->cef_widget_->GetBrowser())
      return;
    if (View* view = self->getView()) {
      view->notify(base_event::kViewEventSetBrowserID,
                   std::make_shared<Variant>(static_cast<long>(self->cef_widget_->GetBrowser()->GetIdentifier())));
    }
    self->layout()->addWidget(self->cef_widget_.get());
  };
  // Stored before Create() is called, because the created callback returns early when cef_widget_
  // is null; a callback that fires during Create() would otherwise be lost.
  cef_widget_ = new ZVCefView(this);
  cef_widget_->Create(cef_widget_->GetXdisplay(), cef_widget_->GetHandle(), config, CefBrowserSettings(), url);
  manager->OnCefWidgetCreated(cef_widget_.get());
  cef_widget_->setStyleSheet(kPageStyle);
  // Plain page events arrive at the first handler; calls that carry a reply function arrive at the
  // second.
  cef_widget_->bindHandler(
      token(), [this](const std::string& name, VariantPtr args) { cefHandlerEvent(name, args); },
      [this](const std::string& name, VariantPtr args, std::function<void(VariantPtr)> reply) {
        cefHandlerCall(name, args, reply);
      });
  for (const char* event : kPageEvents)
    CefJsEventCenter::Instance().RegistrEvent(event, cef_widget_.get());
  // Escape pressed in the page, which has the keys once clicked: a release whose press closed another window over
  // the dialog leaves it open.
  connect(cef_widget_.get(), &ZVCefView::escapePressed, this, [this] {
    if (isVisible())
      closeByUser();
  });
}

void WebModalUI::setTitle(const std::string& title) {
  title_->setText(QString::fromStdString(title));
}

void WebModalUI::showTitle(bool show) {
  title_widget_->setVisible(show);
}

// Only moves the window, despite the name; its size is set in reloadWindow().
void WebModalUI::updateSizeAndPostion() {
  View* main = View::getViewFromPath(kMainView);
  QWidget* main_widget = main ? main->getWidget() : nullptr;
  // Only after sign-in is there a main window; without one the window stays where it is.
  if (!main_widget)
    return;
  // A fixed size is the one given: size() can still hold the old one from a configure event the X server sent
  // before the last resize.
  const QSize placed = minimumSize() == maximumSize() ? maximumSize() : size();
  // Centred on a main window partly off its screen, the title bar stays on the screen.
  move(KeptInside(DialogUI::getProperPos(main_widget, placed), MainScreenArea()).topLeft());
}

// Returns -1 until the browser has been created, so -1 means "no page yet" and not an identifier.
int64_t WebModalUI::GetBrowserId() {
  if (!cef_widget_ || !cef_widget_->GetBrowser())
    return -1;
  return cef_widget_->GetBrowser()->GetIdentifier();
}

void WebModalUI::showToast(VariantPtr toast) {
  view_toast->showToast(toast);
}

void WebModalUI::hideToast() {
  view_toast->hide();
}

bool WebModalUI::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    QPointer<WebModalUI> self(this);
    // An event filter runs before the watched object handles the event. The zero timer puts the
    // move off until control is back in the event loop, when the parent has dealt with its own
    // change.
    QTimer::singleShot(0, this, [self] {
      if (self)
        self->updateSizeAndPostion();
    });
  }
  return BaseQtUI<EasyWidget>::eventFilter(watched, event);
}

void WebModalUI::showEvent(QShowEvent* event) {
  BaseQtUI<EasyWidget>::showEvent(event);
}

// After this the old address is gone: showing the dialog again without a new reload displays the
// blank page.
void WebModalUI::hideEvent(QHideEvent* event) {
  // A page never keeps running in a hidden dialog.
  if (cef_widget_)
    cef_widget_->Navigate(utility::UTF8ToWide(kBlankPage));
  BaseQtUI<EasyWidget>::hideEvent(event);
}

void WebModalUI::cefHandlerEvent(const std::string& event_name, const VariantPtr& args) {
  qDebug() << "cefHandlerEvent event_name " << QString::fromStdString(event_name);
  View* view = getView();
  if (!view)
    return;
  // Both events end the dialog. The first delivers the page's data to the opener, the second
  // delivers null; other names have no effect here.
  if (event_name == "set_browser_data")
    view->notify(web_modal::kViewEventSetBrowserData, args);
  else if (event_name == "close_window")
    view->notify(base_event::kViewEventCloseWindow, VariantPtr());
}

void WebModalUI::cefHandlerCall(const std::string& event_name, VariantPtr args, std::function<void(VariantPtr)> reply) {
  qDebug() << "cefHandlerCall event_name " << QString::fromStdString(event_name);
  if (event_name == "group_select_custom_avatar")
    selectGroupAvatar(args, std::move(reply));
}

// Opens the avatar editor and returns without a result; the outcome arrives through one of the two
// callbacks below. The conversation id is read now and captured by value, since the pick may
// finish much later. The editor has no parent and can outlive the dialog, hence the QPointer.
void WebModalUI::selectGroupAvatar(VariantPtr args, std::function<void(VariantPtr)> reply) {
  const std::string cid = page_args::Text(args, "cid");
  QPointer<WebModalUI> self(this);
  // A cancelled pick is answered too, with the empty map, and the dialog stays open.
  auto cancelled = [reply] {
    if (reply)
      reply(EmptyMap());
  };
  auto accepted = [self, cid, reply](const QString& path) {
    // An empty path counts as a cancelled pick: the page gets the empty map and the dialog stays
    // open.
    if (path.isEmpty()) {
      if (reply)
        reply(EmptyMap());
      return;
    }
    View* view = self ? self->getView() : nullptr;
    if (!view) {
      LOG(WARNING) << "group_select_custom_avatar: the dialog is gone";
      return;
    }
    Variant::Map request;
    request["cid"] = Variant(cid);
    request["avatar_path"] = Variant(path.toStdString());
    // The reply function travels inside the request, so the page is answered by whoever carries
    // out the change and not at this point.
    request["callback"] = Variant(Variant::Function(reply));
    view->notify(web_modal::kViewEventChangeGroupAvatar, std::make_shared<Variant>(request));
    // Hiding also runs the opener's callback if one is waiting, so the request is sent first.
    view->hide();
  };
  EditorSeam()(accepted, cancelled);
}

WebModal::WebModal() = default;

WebModal::~WebModal() = default;

QWidget* WebModal::getWidget() {
  return ui_;
}

QWidget* WebModal::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

void WebModal::create(VariantPtr args) {
  if (!ui_) {
    ui_ = new WebModalUI(nullptr);
    ui_->createQt(shared_from_this(), args);
  }
  // Unlike the widget, the view-model is made anew on each call. If the factory has none, the
  // dialog can still be shown, and notify() skips the events meant for the model.
  ViewModelPtr view_model = ViewModeFactory::Instance().createObject(kViewModel);
  if (!view_model) {
    LOG(ERROR) << "WebModal::create: no " << kViewModel;
    return;
  }
  bind(view_model);
}

void WebModal::hide() {
  if (ui_)
    ui_->hide();
  if (!callback_)
    return;
  // The callback is taken out and the member cleared before it is called, because the opener may
  // open the dialog again from inside it. Clearing afterwards would erase the callback of that new
  // opening. It also makes a second hide() answer nobody. The opener receives a copy of the data,
  // so changing it leaves browser_data_ untouched.
  AlertCallback callback = std::move(callback_);
  callback_ = nullptr;
  callback(browser_data_ ? std::make_shared<Variant>(*browser_data_) : VariantPtr());
}

void WebModal::dispose() {
  DeleteScreen(ui_);
}

// The widget's events and those of other code meet here. Closing and setting browser data end the
// dialog, reload and title change its content, and the browser id and avatar change go on to the
// view-model.
void WebModal::notify(int event, VariantPtr args) {
  switch (event) {
    case base_event::kViewEventCloseWindow:
      // Cleared before hiding, so that hide() answers with null.
      browser_data_ = nullptr;
      hide();
      break;
    case base_event::kViewEventReloadWindow:
      reloadWindow(args);
      break;
    case base_event::kViewEventSetWindowTitle:
      setWindowTitle(args);
      break;
    case base_event::kViewEventSetBrowserID:
      if (ViewModelPtr model = viewModel())
        model->action(base_view_mode::kActionSetBrowserID, args);
      break;
    case web_modal::kViewEventChangeGroupAvatar:
      if (ViewModelPtr model = viewModel())
        model->action(web_modal_model::kActionChangeGroupAvatar, args);
      break;
    case web_modal::kViewEventSetBrowserData:
      browser_data_ = args;
      hide();
      break;
    default:
      break;
  }
}

// Returns at once: the modality blocks the application's other windows, but no nested event loop
// runs, and the result comes only through the callback. The arguments are unused because the
// content arrives with the reload event.
void WebModal::doModal(VariantPtr /*args*/, AlertCallback callback) {
  open(Qt::ApplicationModal, std::move(callback));
}

void WebModal::showDialog(VariantPtr /*args*/, AlertCallback callback) {
  open(Qt::NonModal, std::move(callback));
}

void WebModal::open(Qt::WindowModality modality, AlertCallback callback) {
  // Every opening answers once: the one it replaces gets null now.
  if (callback_) {
    // Moved out and cleared before the call, so that a replaced opener which calls back into this
    // object does not get a second answer.
    AlertCallback replaced = std::move(callback_);
    callback_ = nullptr;
    replaced(VariantPtr());
  }
  // Drops the previous opening's result, which would otherwise be handed to the new opener on a
  // plain hide().
  browser_data_ = nullptr;
  callback_ = std::move(callback);
  if (!ui_)
    return;
  // Qt applies a changed modality only when a window is next shown, so it is set before show().
  ui_->setWindowModality(modality);
  ui_->updateSizeAndPostion();
  ui_->show();
  ui_->raise();
}

void WebModal::reloadWindow(VariantPtr args) {
  // Without a "url" key nothing changes, neither title nor size nor page. The key has to be
  // present even for a packed page, where its value is empty.
  if (!page_args::Has(args, "url"))
    return;
  std::string url = page_args::Text(args, "url");
  if (page_args::Has(args, "appurl_file") && url.empty()) {
    // "appurl_param" is appended exactly as given, so it has to bring its own "?" or "#".
    url = biz::WebContentManager::Instance().GetHtmlPath(page_args::Text(args, "appurl_file")) +
          page_args::Text(args, "appurl_param");
  }
  std::string title = page_args::Text(args, "window_title");
  const std::string title_key = page_args::Text(args, "app_inner_title");
  // A literal title wins over the localized key; with neither, the title is set to empty text.
  if (title.empty() && !title_key.empty())
    title = biz::I18NManager::Instance().GetLocalizedString(title_key);
  if (!ui_)
    return;
  ui_->setTitle(title);
  ui_->showTitle(page_args::Bool(args, "show_title", true));
  // Pages and apps ask for any size: the window fits the main window's screen, and holds its title bar with the
  // close control and a usable page.
  const QRect area = MainScreenArea();
  // Zero is kept for an unknown screen area. For a known one the room is at least 1, even where
  // the frame is taller than the screen: a height of 1080 leaves 1080 - 52 = 1028 for the page.
  const int64_t page_room = area.isEmpty() ? 0 : std::max<int64_t>(1, int64_t{area.height()} - kFrameHeight);
  const int width =
      BoundedSide(page_args::Int(args, "width", kDefaultWidth), kDefaultWidth, kLeastPageWidth, area.width());
  const int height =
      BoundedSide(page_args::Int(args, "height", kDefaultHeight), kDefaultHeight, kLeastPageHeight, page_room);
  // The requested height is the page's, so the frame is added on top: 480 becomes 532. Fixing the
  // size makes minimum and maximum equal, which updateSizeAndPostion() checks in order to pick the
  // right size for centring.
  ui_->setFixedSize(width, height + kFrameHeight);
  ui_->updateSizeAndPostion();
  ui_->navigate(url);
}

void WebModal::setWindowTitle(VariantPtr args) {
  // An absent title leaves the current one; a present but empty one clears it.
  if (ui_ && page_args::Has(args, "window_title"))
    ui_->setTitle(page_args::Text(args, "window_title"));
}

}  // namespace client_zell
