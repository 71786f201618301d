/*
 * Runs a window of browser tabs over a stack of page views. addOnePage files a view under one id
 * in the stack, in cef_widget_map_ and in the tab bar; from then on the bar's signals drive
 * onSwitchPage and onClosePage. current_page_id_ names the page that the title bar buttons act on
 * and whose signals the window follows. A closed view is cut off from the window and deleted
 * later, while cef_widget_cache_ keeps a spare ready. An ordinary close only hides the window;
 * forceClose makes it retire its pages.
 */
#include "vonmir_ui/ui/cef_browser_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStackedWidget>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "cefclient/browser/main_context.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "utility/url_for_log.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/base_cef_view.h"
#include "vonmir_ui/ui/browser_tab_bar.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/window_fit.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {
namespace {

const int kWindowWidth = 1180;
const int kWindowHeight = 710;
const int kMinWidth = 640;
const int kMinHeight = 480;
const int kWindowMargin = 2;
const int kTitleBarHeight = 46;
const int kTabBarHeight = 36;
const QColor kTitleBarColour(208, 218, 228);
const int kButtonGlyphPixels = 18;
const char kPageButtonStyle[] =
    "QToolButton {background: white; color: #3296FA; font-size: 18px; border: none; border-radius: 4px;}"
    "QToolButton:pressed {color: #1648FF;}"
    "QToolButton:disabled {color: lightgray;}";
const char kTitleStyle[] = "QLabel {color: #191F25; font-size: 20px; background: transparent;}";
const int kTitleIconSize = 32;
const int kPageSizeTickMs = 200;
const char kGotFocus[] = "got_focus";
const char kExitFullScreenKey[] = "pc_common_info_exit_fullscreen";

const int kToastHeight = 40;
const int kToastIconSize = 20;
// The text's row: the left margin, the icon's square, the text, the right margin.
const int kToastMarginLeft = 10;
const int kToastMarginRight = 20;
const int kToastTopOffset = 20;
const int kToastMs = 3000;
const char kToastIcon[] = ":/images/icon_toast_info.png";

// Shared by every browser window of the process so that generated ids never collide; UI thread only.
int g_page_key_counter = 0;

// Null when there is no main context, which is why both users test the result before they register
// or unregister.
CefWidgetManager* WidgetManager() {
  MainContext* context = MainContext::Get();
  return context ? context->GetCefWidgetManager() : nullptr;
}

QToolButton* PageButton(QWidget* parent, char16_t glyph, int width, bool enabled) {
  auto* button = new QToolButton(parent);
  button->setFont(GetFontNewIcon(kButtonGlyphPixels));
  button->setText(QString(QChar(glyph)));
  button->setToolTip(QString());
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(kPageButtonStyle);
  button->setFixedSize(width, 22);
  button->setEnabled(enabled);
  return button;
}

}  // namespace

// The ToolTip flag makes this a window of its own in spite of the parent, so the page area does
// not clip it and its position is in screen coordinates.
InnerToast::InnerToast(QWidget* parent) : QWidget(parent, Qt::ToolTip) {
  setFixedHeight(kToastHeight);
  setAutoFillBackground(true);
  setStyleSheet("background-color: rgb(237, 248, 255);");
  icon_ = new QLabel(this);
  icon_->setFixedSize(kToastHeight, kToastHeight);
  text_ = new QLabel(this);
  QFont font("Microsoft Yahei");
  font.setPixelSize(12);
  text_->setFont(font);
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(kToastMarginLeft, 0, kToastMarginRight, 0);
  layout->addWidget(icon_);
  layout->addWidget(text_);
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  timer_->setInterval(kToastMs);
  connect(timer_, &QTimer::timeout, this, &QWidget::hide);
}

void InnerToast::showInfo(const QString& info) {
  // Stopping and starting again gives a new message its full three seconds, even if the previous
  // one was about to vanish.
  timer_->stop();
  icon_->setPixmap(QPixmap(kToastIcon).scaled(kToastIconSize, kToastIconSize, Qt::KeepAspectRatio));
  text_->setText(info);
  // The window is fitted to its text: a text 100 pixels wide gives 10 + 40 + 100 + 20 = 170.
  setFixedWidth(kToastMarginLeft + kToastHeight + QFontMetrics(text_->font()).horizontalAdvance(info) +
                kToastMarginRight);
  timer_->start();
  // Follows the screen the parent is on, with the primary screen as fallback. Adding area.x()
  // matters on a second screen: one that starts at 1920 and is 1920 wide places a toast of 170 at
  // 1920 + 875 = 2795.
  QWidget* anchor = parentWidget() ? parentWidget() : this;
  QScreen* screen = anchor->screen() ? anchor->screen() : QApplication::primaryScreen();
  const QRect area = screen->geometry();
  move(area.x() + (area.width() - width()) / 2, area.y() + kToastTopOffset);
  show();
}

// Each field passes its present value as the fallback, so a missing key keeps the member's
// default, as does a null or non-map value for the whole struct. custom_id and refresh are not
// read from the map.
CefBrowserView::PageInfo::PageInfo(VariantPtr value) {
  if (!value || !value->isMap())
    return;
  url = page_args::Text(*value, "url", url);
  name = page_args::Text(*value, "name", name);
  icon = page_args::Text(*value, "icon", icon);
  can_close = page_args::Bool(*value, "can_close", can_close);
  set_as_current = page_args::Bool(*value, "set_as_current", set_as_current);
}

CefBrowserView::CefBrowserView(QWidget* parent) : EasyWidget(parent) {
  init();
}

CefBrowserView::~CefBrowserView() {
  // The registered callback holds this window's pointer, so it has to go before anything else is
  // torn down.
  if (CefWidgetManager* manager = WidgetManager())
    manager->UnregisterObserver(this);
  // Closing a page view turns the runtime's loop, which may still signal into this half-destroyed window.
  for (BaseCefView* view : stacked_widget_->findChildren<BaseCefView*>(QString(), Qt::FindDirectChildrenOnly))
    disconnect(view, nullptr, this, nullptr);
}

void CefBrowserView::init() {
  if (CefWidgetManager* manager = WidgetManager()) {
    // The callback captures `this`; the destructor takes it back under the same observer key.
    manager->RegisterObserver(this, [this](std::string name, int browser_id) { onPageFocusNotice(name, browser_id); });
  }
  setMoveEnabled(false, false);
  setScaleEnabled(false, 2);
  setFixedResizeMode(false);
  resize(kWindowWidth, kWindowHeight);
  setMinimumSize(kMinWidth, kMinHeight);
  move(100, 100);
  // On its own (not embedded), a smaller screen holds it whole, title bar included.
  if (isWindow())
    FitOnMainScreen(this);
  setCursor(Qt::ArrowCursor);

  buildTitleBar();

  tab_widget_ = new BrowserTabBar(this);
  tab_widget_->setFixedHeight(kTabBarHeight);
  tab_widget_->setCursor(Qt::ArrowCursor);

  stacked_widget_ = new QStackedWidget(this);
  stacked_widget_->setCursor(Qt::ArrowCursor);
  // Asking for the id makes Qt create the stack's native window now, before a page view is put
  // into it.
  stacked_widget_->winId();
  stacked_widget_->setWindowTitle("stacked_widget_");

  toast_ = new InnerToast(stacked_widget_);

  connect(title_widget_, &EasyBar::signalMin, this, &QWidget::showMinimized);
  connect(title_widget_, &EasyBar::signalMax, this, [this]() {
    showMaximized();
    // showMaximized comes from the title bar, so only the button that leads back is decided here,
    // and only if the flags allow it. signalNormal does the same for the maximise button.
    title_widget_->restoreButton()->setVisible(button_flag_ & RestoreVisible);
  });
  connect(title_widget_, &EasyBar::signalNormal, this, [this]() {
    showNormal();
    title_widget_->maxButton()->setVisible(button_flag_ & MaxVisible);
  });
  connect(title_widget_, &EasyBar::signalClose, this, &CefBrowserView::windowCloseClicked);
  connect(full_screen_btn_, &QToolButton::clicked, this, &CefBrowserView::onFullScreen);
  // The page is looked up at click time, so these connections need no change when tabs switch.
  // With no current page a click does nothing.
  connect(go_back_btn_, &QToolButton::clicked, this, [this]() {
    if (BaseCefView* current = getCurrentPage())
      onGoBackClicked(current);
  });
  connect(go_forward_btn_, &QToolButton::clicked, this, [this]() {
    if (BaseCefView* current = getCurrentPage())
      onGoForwardClicked(current);
  });
  connect(reload_btn_, &QToolButton::clicked, this, [this]() {
    if (BaseCefView* current = getCurrentPage())
      onReloadClicked(current);
  });
  // closePageByID and closeAllPages also work through the tab bar, so these two slots serve clicks
  // and calls alike.
  connect(tab_widget_, &BrowserTabBar::tabClosed, this, &CefBrowserView::onClosePage);
  connect(tab_widget_, &BrowserTabBar::currentChanged, this, &CefBrowserView::onSwitchPage);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kWindowMargin, kWindowMargin, kWindowMargin, kWindowMargin);
  layout->setSpacing(0);
  layout->addWidget(title_widget_);
  layout->addWidget(tab_widget_);
  layout->addWidget(stacked_widget_);

  // Creates the timer that addOnePage later starts without a check, and needs the stack to exist
  // because its tick reads it.
  confirmPageSize();
}

void CefBrowserView::buildTitleBar() {
  title_widget_ = new EasyBar(this);
  title_widget_->setCursor(Qt::ArrowCursor);
  title_widget_->setFixedHeight(kTitleBarHeight);
  title_widget_->setColor(kTitleBarColour);

  // Back and forward start disabled as there is no page yet; onSwitchPage and the loading signal
  // enable them.
  go_back_btn_ = PageButton(title_widget_, u'\ue6e4', 26, false);
  go_forward_btn_ = PageButton(title_widget_, u'\ue6e5', 26, false);
  reload_btn_ = PageButton(title_widget_, u'\ue707', 38, true);
  full_screen_btn_ = PageButton(title_widget_, u'\uea05', 38, true);
  title_icon_label_ = new QLabel(title_widget_);
  title_icon_label_->setFixedSize(kTitleIconSize, kTitleIconSize);
  title_icon_label_->setScaledContents(true);
  title_label_ = new QLabel(title_widget_);
  title_label_->setStyleSheet(kTitleStyle);
  // Titles name organisations and pages as their servers give them.
  title_label_->setTextFormat(Qt::PlainText);

  // The bar's own row holds a stretch and its window buttons; the page buttons and the title go in front.
  auto* row = qobject_cast<QHBoxLayout*>(title_widget_->layout());
  // Covers a bar without a horizontal layout: the new one gets the stretch the rest of this method
  // counts on behind the title.
  if (!row) {
    row = new QHBoxLayout(title_widget_);
    row->addStretch();
  }
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Counts positions from the front, so each item lands after the one before it and ahead of what
  // the bar already had. The stretch inserted below and the bar's own one share the free room and
  // hold the title between them.
  int at = 0;
  row->insertSpacing(at++, 15);
  row->insertWidget(at++, go_back_btn_);
  row->insertSpacing(at++, 2);
  row->insertWidget(at++, go_forward_btn_);
  row->insertSpacing(at++, 12);
  row->insertWidget(at++, reload_btn_);
  row->insertSpacing(at++, 12);
  row->insertWidget(at++, full_screen_btn_);
  row->insertStretch(at++);
  row->insertWidget(at++, title_icon_label_);
  row->insertSpacing(at++, 6);
  row->insertWidget(at++, title_label_);
  row->insertSpacing(at++, 33);
}

// value() yields a null pointer for an unknown id and adds no entry. A view that was deleted
// elsewhere also reads as null through its QPointer, so callers need one test for both.
BaseCefView* CefBrowserView::page(const QString& id) const {
  return id.isEmpty() ? nullptr : cef_widget_map_.value(id).data();
}

// Has to follow the creation of each page view, spare ones included; otherwise a view deleted from
// outside would leave its tab and map entry behind.
void CefBrowserView::watchPageView(BaseCefView* view) {
  connect(view, &QObject::destroyed, this, &CefBrowserView::onPageViewGone);
}

// Cleans up after a view that was destroyed without passing through retireCefView, which cuts this
// connection. The view may be a spare, an open page or neither.
void CefBrowserView::onPageViewGone(QObject* gone) {
  // Only addresses are compared: what is left of the view is a bare QObject.
  const auto is_gone = [gone](const QPointer<BaseCefView>& view) { return !view || view.data() == gone; };
  cef_widget_cache_.erase(std::remove_if(cef_widget_cache_.begin(), cef_widget_cache_.end(), is_gone),
                          cef_widget_cache_.end());
  // The ids are collected first because removing entries would upset the iteration, and removeTab
  // leads back into onClosePage, which works on the same map.
  QStringList ids;
  for (auto it = cef_widget_map_.constBegin(); it != cef_widget_map_.constEnd(); ++it) {
    if (is_gone(it.value()))
      ids.append(it.key());
  }
  for (const QString& id : ids) {
    // The entry goes before the tab, so onClosePage finds no view to retire for this id. It still
    // clears the current id and emits lastPageClosed when the map is empty.
    cef_widget_map_.remove(id);
    // The tab goes the way a closed tab goes: the next one becomes current, the last one says so.
    tab_widget_->removeTab(id, true);
  }
}

BaseCefView* CefBrowserView::getCurrentPage() const {
  return page(current_page_id_);
}

// The first window's first unnamed page becomes page_key_0, the next one page_key_1, whichever
// window asks.
QString CefBrowserView::generatePageID() {
  return QString("page_key_%1").arg(g_page_key_counter++);
}

QWidget* CefBrowserView::titleWidget() {
  return title_widget_;
}

QLabel* CefBrowserView::titleLabel() {
  return title_label_;
}

// An id that is already open keeps its view, tab and callbacks; it is only brought forward if
// asked and then reloaded or navigated. A new id takes a spare view or creates one, gets a tab and
// may become current. An empty custom_id counts as new, because an id is generated for it.
void CefBrowserView::addOnePage(const PageInfo& info, std::function<void(long)> created_callback,
                                std::function<void(long)> clossing_callback) {
  qDebug() << "thread " << QThread::currentThread() << "add one page id: " << info.custom_id.c_str()
           << " url: " << utility::UrlForLog(info.url).c_str();
  const QString id = info.custom_id.empty() ? generatePageID() : QString::fromStdString(info.custom_id);

  if (BaseCefView* open = page(id)) {
    if (info.set_as_current) {
      tab_widget_->setCurrentTab(id, true);
      onSwitchPage(current_page_id_, id);
    }
    // A refresh reloads the address the page is on and ignores info.url.
    if (info.refresh)
      open->reload();
    else
      open->navigate(info.url);
    return;
  }

  BaseCefView* view = nullptr;
  if (cef_widget_cache_.isEmpty()) {
    view = new BaseCefView(stacked_widget_);
    watchPageView(view);
    view->init(info.url, createCefView(), created_callback, clossing_callback);
  } else {
    // A spare has already had its one call of init, so it only needs the address. It keeps the
    // callbacks it was prepared with; those given now go to the next spare.
    view = cef_widget_cache_.takeFirst();
    view->navigate(info.url);
    // Keeps one page ready ahead of need: creating a browser is the slow part of a new tab.
    if (cef_widget_cache_.size() <= 1)
      prepareOnePageCache(created_callback, clossing_callback);
  }
  stacked_widget_->addWidget(view);
  // Must be in the map before the tab becomes current, since onSwitchPage finds the view by this
  // id.
  cef_widget_map_.insert(id, view);

  // A name without a text is shown as it is: organisations and applications name their tabs themselves.
  const QString text = Localized(info.name);
  BrowserTabButton* tab = tab_widget_->addTab(
      id, QString::fromStdString(info.icon), text.isEmpty() ? QString::fromStdString(info.name) : text, info.can_close);
  // An unnamed page shows its address until it reports a title and then follows each new title. A
  // named tab keeps its name whatever the page says.
  if (info.name.empty()) {
    tab->onISetText(info.url);
    connect(view, &BaseCefView::titleChanged, tab, &BrowserTabButton::onISetText);
  }

  if (stacked_widget_->count() == 1 || info.set_as_current) {
    // For a first tab the bar has already made it current without a signal and returns early here,
    // so onSwitchPage is also called directly. If the signal did run, current_page_id_ equals id
    // by now, and the second call disconnects and reconnects the same page, leaving a single
    // connection.
    tab_widget_->setCurrentTab(id, true);
    onSwitchPage(current_page_id_, id);
  }
  // The timer stops itself once the sizes agree, so a newly added view has to wake it.
  confirm_timer_->start();
}

// Builds a view with an empty address ahead of need. It is a child of the stack but is not added
// to its pages, so count() and the size timer leave it out until addOnePage takes it.
void CefBrowserView::prepareOnePageCache(std::function<void(long)> created_callback,
                                         std::function<void(long)> clossing_callback) {
  auto* view = new BaseCefView(stacked_widget_);
  watchPageView(view);
  view->init(std::string(), createCefView(), created_callback, clossing_callback);
  cef_widget_cache_.append(view);
  view->hide();
}

void CefBrowserView::onSwitchPage(QString old, QString now) {
  // The old id may be empty or belong to a closed page; then there is nothing to disconnect, as
  // retireCefView has done it.
  if (BaseCefView* previous = page(old)) {
    disconnect(previous, &BaseCefView::loadingStateChanged, this, &CefBrowserView::onCurrentPageLoaddingStateChanged);
    disconnect(previous, &BaseCefView::escapePrePress, this, &CefBrowserView::onEscapePrePress);
  }
  if (BaseCefView* next = page(now)) {
    stacked_widget_->setCurrentWidget(next);
    connect(next, &BaseCefView::loadingStateChanged, this, &CefBrowserView::onCurrentPageLoaddingStateChanged);
    connect(next, &BaseCefView::escapePrePress, this, &CefBrowserView::onEscapePrePress);
    // The page signals only later changes, so the present state is asked for once at the switch.
    go_back_btn_->setEnabled(next->canGoBack());
    go_forward_btn_->setEnabled(next->canGoForward());
  } else {
    go_back_btn_->setEnabled(false);
    go_forward_btn_->setEnabled(false);
  }
  // Stored even when no page has this id; getCurrentPage then returns null and the page buttons do
  // nothing.
  current_page_id_ = now;
}

void CefBrowserView::onCurrentPageLoaddingStateChanged(bool, bool can_go_back, bool can_go_forward) {
  go_back_btn_->setEnabled(can_go_back);
  go_forward_btn_->setEnabled(can_go_forward);
}

// Runs on tabClosed, before the bar chooses the next tab. Clearing the current id here means that
// the following currentChanged starts from no page. A view that is already gone skips the middle
// part, but the test for the last page still runs.
void CefBrowserView::onClosePage(QString id) {
  if (id == current_page_id_)
    current_page_id_.clear();
  if (BaseCefView* closed = page(id)) {
    cef_widget_map_.remove(id);
    // One fresh view stays ready for the next tab, with the callbacks the closed one had.
    if (cef_widget_cache_.isEmpty())
      prepareOnePageCache(closed->createdCallback(), closed->clossingCallback());
    // Comes after the callbacks were copied from the view for the new spare.
    retireCefView(closed);
  }
  if (cef_widget_map_.isEmpty())
    emit lastPageClosed();
}

void CefBrowserView::retireCefView(BaseCefView* view) {
  // This cuts the destroyed signal too, so an intended close does not come back through
  // onPageViewGone. removeWidget leaves the stack as parent, so the view is still freed if the
  // window dies first.
  disconnect(view, nullptr, this, nullptr);
  stacked_widget_->removeWidget(view);
  view->hide();
  // Its destructor closes the page with force; later, since a call into this view may be under way.
  view->deleteLater();
}

void CefBrowserView::closePageByID(int browser_id) {
  for (auto it = cef_widget_map_.constBegin(); it != cef_widget_map_.constEnd(); ++it) {
    if (it.value() && it.value()->getBrowserID() == browser_id) {
      // Ends in onClosePage, which removes the entry the iterator points to, so the loop must
      // return at once.
      tab_widget_->removeTab(it.key(), true);
      return;
    }
  }
}

// The bar emits tabClosed for each tab, and onClosePage retires the pages one by one;
// lastPageClosed comes when the map has run empty.
void CefBrowserView::closeAllPages() {
  tab_widget_->removeAllTabs(true);
}

void CefBrowserView::onGoBackClicked(BaseCefView* page) {
  page->goBack();
}

void CefBrowserView::onGoForwardClicked(BaseCefView* page) {
  page->goForward();
}

void CefBrowserView::onReloadClicked(BaseCefView* page) {
  page->reload();
}

void CefBrowserView::confirmPageSize() {
  // One timer per window; a second call leaves the existing one as it is.
  if (confirm_timer_)
    return;
  confirm_timer_ = new QTimer(this);
  confirm_timer_->setInterval(kPageSizeTickMs);
  connect(confirm_timer_, &QTimer::timeout, this, [this]() {
    // A tick that had to resize something keeps the timer running, and the next one, 200 ms later,
    // checks whether the size held. Only a tick that finds all pages equal to the stack stops it.
    bool all_match = true;
    for (int i = 0; i < stacked_widget_->count(); ++i) {
      QWidget* view = stacked_widget_->widget(i);
      if (view->size() != stacked_widget_->size()) {
        view->resize(stacked_widget_->size());
        all_match = false;
      }
    }
    if (all_match)
      confirm_timer_->stop();
  });
  confirm_timer_->start();
}

void CefBrowserView::setTitle(const QString& title, const QString& icon) {
  title_label_->setText(title);
  title_icon_label_->setVisible(!icon.isEmpty());
  if (!icon.isEmpty())
    title_icon_label_->setPixmap(QPixmap(icon));
  setWindowTitle(title);
}

void CefBrowserView::setButtonFlag(int flag) {
  // Remembered because the maximise, restore and backToNormal paths consult it later. Maximise and
  // restore are not shown together here: with both flags set, full screen shows restore and
  // otherwise maximise appears.
  button_flag_ = flag;
  go_back_btn_->setVisible(flag & GoBackVisible);
  go_forward_btn_->setVisible(flag & GoForwardVisible);
  reload_btn_->setVisible(flag & ReloadVisible);
  full_screen_btn_->setVisible(flag & FullScreenVisible);
  title_widget_->minButton()->setVisible(flag & MinVisible);
  title_widget_->maxButton()->setVisible((flag & MaxVisible) && !isFullScreen());
  title_widget_->closeButton()->setVisible(flag & CloseVisible);
  title_widget_->restoreButton()->setVisible((flag & RestoreVisible) && isFullScreen());
}

void CefBrowserView::backToNormal() {
  title_widget_->maxButton()->setVisible(button_flag_ & MaxVisible);
  title_widget_->restoreButton()->setVisible(false);
  showNormal();
}

void CefBrowserView::forceClose() {
  // Set before close(), because closeEvent reads it. Nothing here resets it, so later closes are
  // real ones as well.
  force_close_ = true;
  close();
}

// Notices about other browsers, other events or a hidden window are ignored. Once the current page
// has had focus it can report Escape itself, so the window gives up the keyboard it may have
// grabbed in onFullScreen.
void CefBrowserView::onPageFocusNotice(const std::string& name, int browser_id) {
  if (name != kGotFocus || !isVisible())
    return;
  BaseCefView* current = getCurrentPage();
  if (!current || current->getBrowserID() != browser_id)
    return;
  current->setGotFocusOnce();
  releaseKeyboard();
}

void CefBrowserView::onFullScreen() {
  // Until the page has had focus its browser does not report Escape, so the window listens itself.
  BaseCefView* current = getCurrentPage();
  if (current && !current->hasGotFocusOnce())
    grabKeyboard();
  // Must be saved before the bars are hidden and the window changes. A non-empty value also tells
  // onExitFullScreen that there is something to restore.
  geometry_ = saveGeometry();
  title_widget_->hide();
  tab_widget_->hide();
  layout()->setContentsMargins(0, 0, 0, 0);
  showFullScreen();
  // Posted to the event loop, so the toast comes up after this method has finished the switch to
  // full screen.
  QTimer::singleShot(0, this, [this]() { toast_->showInfo(Localized(kExitFullScreenKey)); });
}

void CefBrowserView::onExitFullScreen() {
  // Comes before the early return, so the keyboard is released even when no geometry was saved.
  releaseKeyboard();
  if (geometry_.isEmpty())
    return;
  toast_->hide();
  title_widget_->show();
  tab_widget_->show();
  // The saved data includes the window state, so this also leaves full screen, and a window that
  // was maximised before comes back maximised.
  restoreGeometry(geometry_);
  layout()->setContentsMargins(kWindowMargin, kWindowMargin, kWindowMargin, kWindowMargin);
  geometry_.clear();
}

// Reached from the page's signal and from the window's own key handler. The test makes a second
// report of the same key press harmless.
void CefBrowserView::onEscapePrePress() {
  if (isFullScreen())
    onExitFullScreen();
}

void CefBrowserView::keyPressEvent(QKeyEvent* event) {
  // F11 only leaves full screen here; entering it is up to the button. The event goes on to the
  // base class in either case.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F11)
    onEscapePrePress();
  EasyWidget::keyPressEvent(event);
}

void CefBrowserView::keyReleaseEvent(QKeyEvent* event) {
  EasyWidget::keyReleaseEvent(event);
}

void CefBrowserView::resizeEvent(QResizeEvent* event) {
  EasyWidget::resizeEvent(event);
}

void CefBrowserView::closeEvent(QCloseEvent* event) {
  // Closing by the user only hides the window: the event is ignored, and the pages and tabs stay
  // for the next show.
  if (!force_close_) {
    hide();
    event->ignore();
    return;
  }
  // The views are copied out and the map is emptied first, so lookups by id find nothing while
  // they are retired. This bypasses the tab bar, so neither tabClosed nor lastPageClosed is
  // emitted, and no new spare is prepared.
  const QList<QPointer<BaseCefView>> views = cef_widget_map_.values();
  cef_widget_map_.clear();
  for (const QPointer<BaseCefView>& view : views) {
    if (view)
      retireCefView(view);
  }
  event->accept();
}

}  // namespace client_zell
