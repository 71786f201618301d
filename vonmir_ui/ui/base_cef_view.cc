/*
 * Embeds browser pages in Qt widgets: one view filled by a page, and a panel laid over its right
 * side with a page of its own. The view's init hands a page widget made by the caller to the
 * widget manager, and the rest follows in callbacks once the browser exists: the page joins the
 * layout, a kept address is loaded, the caller learns the browser id. Until then the calls that
 * need a browser do nothing or return a neutral value, apart from navigate, which keeps its
 * address. A page request reaches openSliderPanel, which checks it, builds the panel on first use
 * and answers the page.
 */
#include "vonmir_ui/ui/base_cef_view.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "base/logging.h"
#include "cefclient/browser/main_context.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/string_helper.h"
#include "vonmir_ui/ui/work_bench_cef_view.h"
#include "vonmir_ui/ui_base/base_view.h"

namespace client_zell {

namespace {

const int kPanelWidth = 800;
const int kPanelTitleHeight = 48;
const int kCloseButtonSize = 22;
const int kCloseIconPixels = 16;
const char kBlankPage[] = "about:blank";
const char kPanelStyle[] = "background-color:#ffffff;";
const char kTitleBarStyle[] = "QWidget {background-color:#E6EBF0;}";
const char kTitleStyle[] = "QLabel {font-size: 18px; color: black; background: transparent;}";
const char kCloseButtonStyle[] =
    "QToolButton {background: transparent; color: #cccccc; font-size: 22px; border:none;}"
    "                                 "
    "QToolButton:pressed {color: #1648FF;}";
const char kSeparatorStyle[] = "background: #cccccc;";
// A private use code point: it shows as a close icon only in the font that GetFontIcon returns, so
// the button needs that font as well as this text.
const char16_t kCloseGlyph = u'\ue6f2';

// Null when there is no main context; both init methods check for this before they create a page.
CefWidgetManager* WidgetManager() {
  MainContext* context = MainContext::Get();
  return context ? context->GetCefWidgetManager() : nullptr;
}

std::wstring Wide(const std::string& url) {
  return utility::UTF8ToWide(url);
}

}  // namespace

InsideSliderPanel::InsideSliderPanel(QWidget* parent) : QWidget(parent, Qt::WindowFlags()) {}

InsideSliderPanel::~InsideSliderPanel() {
  if (!ptr_cef_)
    return;
  // Detached before closing, because a QWidget deletes its children when it is destroyed, while
  // the page widget is held by reference count.
  ptr_cef_->setParent(nullptr);
  ptr_cef_->Close(true);
  ptr_cef_ = nullptr;
}

// The first call builds the panel with the address as its first page; later calls reuse the same
// page widget and only navigate it. The title is set last because init is what creates the label.
void InsideSliderPanel::setContent(const std::string& title, const std::string& url) {
  if (!ptr_cef_)
    init(url);
  else
    ptr_cef_->Navigate(Wide(url));
  if (title_)
    title_->setText(QString::fromStdString(title));
}

void InsideSliderPanel::init(const std::string& url) {
  setFixedWidth(kPanelWidth);
  setStyleSheet(kPanelStyle);

  QWidget* title_bar = new QWidget(this);
  title_bar->setFixedHeight(kPanelTitleHeight);
  title_bar->setStyleSheet(kTitleBarStyle);
  title_ = new QLabel();
  title_->setStyleSheet(kTitleStyle);
  // Titles come from pages.
  title_->setTextFormat(Qt::PlainText);
  close_button_ = new QToolButton(title_bar);
  close_button_->setFixedSize(kCloseButtonSize, kCloseButtonSize);
  close_button_->setText(QString(QChar(kCloseGlyph)));
  close_button_->setCursor(Qt::PointingHandCursor);
  close_button_->setToolTip(QString());
  close_button_->setStyleSheet(kCloseButtonStyle);
  close_button_->setFont(GetFontIcon(kCloseIconPixels));
  // Closing only hides the panel. Its page stays alive, and the next setContent navigates it
  // instead of building another.
  connect(close_button_, &QToolButton::clicked, this, &QWidget::hide);
  QHBoxLayout* title_layout = new QHBoxLayout(title_bar);
  title_layout->setContentsMargins(20, 0, 20, 0);
  title_layout->setSpacing(0);
  title_layout->addWidget(title_);
  title_layout->addStretch();
  title_layout->addWidget(close_button_);

  QWidget* separator = new QWidget(this);
  separator->setFixedHeight(1);
  separator->setStyleSheet(kSeparatorStyle);
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(title_bar);
  layout->addWidget(separator);
  // Holds the bar at the top until the page arrives, which takes the stretch's place.
  layout->addStretch();

  CefWidgetConfig config;
  config.url = url.empty() ? kBlankPage : url;
  config.always_on_top = true;
  config.with_controls = true;
  config.with_osr = false;
  // Guarded, since the page widget may report its creation after the panel is gone. The layout
  // needs no guard of its own: it belongs to the panel and is touched only after this check.
  QPointer<InsideSliderPanel> panel(this);
  config.created_callback = [panel, layout] {
    if (!panel || !panel->ptr_cef_ || !panel->ptr_cef_->GetBrowser())
      return;
    // The stretch is the last item until the page is added. The spacerItem test keeps a repeated
    // call from taking out the page itself, which would then be last.
    if (QLayoutItem* stretch = layout->itemAt(layout->count() - 1); stretch && stretch->spacerItem())
      delete layout->takeAt(layout->count() - 1);
    layout->addWidget(panel->ptr_cef_.get());
  };

  CefWidgetManager* manager = WidgetManager();
  if (!manager) {
    LOG(ERROR) << "InsideSliderPanel: no widget manager, the panel has no page";
    return;
  }
  // Assigned before Create, because created_callback finds the page through ptr_cef_ and gives up
  // when it is null.
  ptr_cef_ = new WorkBenchCefView(this);
  ptr_cef_->Create(ptr_cef_->GetXdisplay(), ptr_cef_->GetHandle(), config, CefBrowserSettings(), config.url);
  manager->OnCefWidgetCreated(ptr_cef_.get());
}

BaseCefView::BaseCefView(QWidget* parent) : QWidget(parent, Qt::WindowFlags()) {
  setAttribute(Qt::WA_NativeWindow);
}

BaseCefView::~BaseCefView() {
  if (!ptr_cef_)
    return;
  // Nothing of this view may run once it is gone: not the handlers, not the destroy callback.
  ptr_cef_->unbindHandler(token());
  ptr_cef_->SetDestroyCallBack(nullptr);
  ptr_cef_->setParent(nullptr);
  ptr_cef_->Close(true);
  ptr_cef_ = nullptr;
}

void BaseCefView::init(const std::string& url, ZVCefView* view, std::function<void(long)> created_callback,
                       std::function<void(long)> clossing_callback) {
  if (ptr_cef_)
    return;
  if (!view) {
    LOG(ERROR) << "BaseCefView::init without a page widget";
    return;
  }
  CefWidgetManager* manager = WidgetManager();
  if (!manager) {
    LOG(ERROR) << "BaseCefView::init: no widget manager";
    return;
  }
  // Set only after every refusal above, so an init that failed leaves the view unchanged and can
  // be called again, while one that got this far makes later calls return at once.
  ptr_cef_ = view;
  created_callback_ = created_callback;
  clossing_callback_ = clossing_callback;

  CefWidgetConfig config;
  config.url = url.empty() ? kBlankPage : url;
  config.always_on_top = true;
  config.with_controls = false;
  config.with_osr = false;
  QPointer<BaseCefView> self(this);
  // The widget keeps these callbacks for its own life: they reach the view only while it lives.
  config.created_callback = [self, view, created_callback] {
    if (!self)
      return;
    QHBoxLayout* layout = new QHBoxLayout();
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    self->setLayout(layout);
    CefRefPtr<CefBrowser> browser = view->GetBrowser();
    // After the browser's own first load has started, which would otherwise win.
    if (browser && !self->pending_url_.empty()) {
      // The address is tested again when the timer fires. The exchange empties pending_url_ before
      // navigate runs, so if the browser has gone by then, navigate can store the address again
      // without it being wiped.
      QTimer::singleShot(0, self, [self] {
        if (self && !self->pending_url_.empty())
          self->navigate(std::exchange(self->pending_url_, std::string()));
      });
    }
    if (browser && created_callback)
      created_callback(browser->GetIdentifier());
  };
  // Built from the page widget alone, without self, so it does not depend on this view being
  // alive; whatever clossing_callback captures must allow for that.
  config.clossing_callback = [view, clossing_callback] {
    CefRefPtr<CefBrowser> browser = view->GetBrowser();
    if (browser && clossing_callback)
      clossing_callback(browser->GetIdentifier());
  };
  // The manager asks a factory for the widget; this one returns the caller's, so no second is
  // made.
  manager->CreateCefWidget<ZVCefView>(config, std::function<CefRefPtr<ZVCefView>()>([view] { return view; }));

  // Deleted later rather than at once, because this runs from inside a call made by the page
  // widget, which the destructor still uses.
  view->SetDestroyCallBack([self] {
    if (self)
      self->deleteLater();
  });
  connect(view, &ZVCefView::loadingStateChanged, this, &BaseCefView::loadingStateChanged);
  connect(view, &ZVCefView::escapePrePress, this, &BaseCefView::escapePrePress);
  connect(view, &ZVCefView::titleChanged, this, &BaseCefView::titleChanged);
  // These handlers hold a plain this, so the destructor has to unbind them with the same token.
  view->bindHandler(
      token(), [this](const std::string& name, VariantPtr param) { cefHandlerEvent(name, param); },
      [this](const std::string& name, VariantPtr param, std::function<void(VariantPtr)> reply) {
        cefHandlerCall(name, param, reply);
      });
}

CefRefPtr<CefBrowser> BaseCefView::browser() const {
  return ptr_cef_ ? ptr_cef_->GetBrowser() : nullptr;
}

void BaseCefView::navigate(const std::string& url) {
  if (!ptr_cef_)
    return;
  // A view taken from the cache at once has no browser yet; the page widget would drop the address.
  if (!browser()) {
    // Only the latest address is kept: navigate to A, then to B, before the browser exists, and
    // only B is loaded. With no page widget at all the address is dropped above.
    pending_url_ = url;
    return;
  }
  ptr_cef_->Navigate(Wide(url));
}

void BaseCefView::goBack() {
  if (CefRefPtr<CefBrowser> page = browser())
    page->GoBack();
}

void BaseCefView::goForward() {
  if (CefRefPtr<CefBrowser> page = browser())
    page->GoForward();
}

void BaseCefView::reload() {
  if (CefRefPtr<CefBrowser> page = browser())
    page->Reload();
}

bool BaseCefView::canGoBack() {
  CefRefPtr<CefBrowser> page = browser();
  return page && page->CanGoBack();
}

bool BaseCefView::canGoForward() {
  CefRefPtr<CefBrowser> page = browser();
  return page && page->CanGoForward();
}

int BaseCefView::getBrowserID() const {
  CefRefPtr<CefBrowser> page = browser();
  return page ? page->GetIdentifier() : -1;
}

CefWindowHandle BaseCefView::GetHandle() {
  return ptr_cef_ ? ptr_cef_->GetHandle() : 0;
}

uint64_t BaseCefView::GetDisplay() {
  return ptr_cef_ ? ptr_cef_->GetXdisplay() : 0;
}

void BaseCefView::forceUpdateCef() {
  if (ptr_cef_)
    ptr_cef_->forceUpdateCef();
}

void BaseCefView::setNativeFocus() {
  if (ptr_cef_)
    ptr_cef_->SetNativeFocus();
}

void BaseCefView::cefHandlerEvent(const std::string& /*event_name*/, VariantPtr /*event_param*/) {}

// Takes a map with a text "title" and an optional "url" or "redirectUrl", and replies with
// "result" true or false. The lambda returns pointers into event_param, valid while this call
// holds it.
void BaseCefView::openSliderPanel(VariantPtr event_param, std::function<void(VariantPtr)> callback) {
  // What a page sent: a wrong kind is refused here rather than thrown through the runtime's task.
  const auto text = [&event_param](const char* key) -> const std::string* {
    if (!event_param || !event_param->isMap() || !event_param->has(key) || !event_param->at(key).isString())
      return nullptr;
    return &event_param->at(key).asConstString();
  };
  const std::string* title = text("title");
  if (!title) {
    LOG(WARNING) << "open_slider_panel without a title";
    // The page hears of the refusal instead of waiting for ever.
    if (callback)
      callback(std::make_shared<Variant>(Variant::Map{{"result", Variant(false)}}));
    return;
  }
  // Safe to dereference: a title was found, so event_param is not null and is a map.
  const Variant& param = *event_param;
  std::string address;
  // The presence of "url" decides, not its kind: with "url" as a number and "redirectUrl" as text,
  // the address is empty and "redirectUrl" is not consulted. An empty address opens a new panel on
  // the blank page.
  if (param.has("url"))
    address = text("url") ? *text("url") : std::string();
  else if (param.has("redirectUrl"))
    address = text("redirectUrl") ? *text("redirectUrl") : std::string();
  if (!slider_panel_)
    slider_panel_ = new InsideSliderPanel(this);
  // Comes before updatePanel, because the first call runs init, which fixes the width at 800 and
  // would undo the fit to a narrower view.
  slider_panel_->setContent(*title, address);
  updatePanel();
  slider_panel_->raise();
  slider_panel_->show();
  if (callback) {
    Variant::Map reply;
    reply["result"] = Variant(true);
    callback(std::make_shared<Variant>(reply));
  }
}

// Needs slider_panel_ to exist. A view 1200 wide gives a panel of 800 at x 400; one 500 wide gives
// 500 at x 0. The width never goes below 1, even in a view of no width.
void BaseCefView::updatePanel() {
  // In a view narrower than the panel its title and close control would leave the view.
  slider_panel_->setFixedWidth(std::max(1, std::min(kPanelWidth, width())));
  slider_panel_->setFixedHeight(height());
  slider_panel_->move(width() - slider_panel_->width(), 0);
}

void BaseCefView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A hidden panel is left alone, since openSliderPanel fits it again before showing it.
  if (slider_panel_ && slider_panel_->isVisible())
    updatePanel();
}

void BaseCefView::closeEvent(QCloseEvent* event) {
  if (ptr_cef_) {
    ptr_cef_->setParent(nullptr);
    ptr_cef_->Close(true);
  }
  QWidget::closeEvent(event);
}

void BaseCefView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
}

void BaseCefView::hideEvent(QHideEvent* event) {
  // Hidden explicitly, so that Qt does not bring the panel back by itself when the view is shown
  // again.
  if (slider_panel_)
    slider_panel_->hide();
  QWidget::hideEvent(event);
}

}  // namespace client_zell
