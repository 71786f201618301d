#include "vonmir_ui/ui/emoji_popup.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include "base/logging.h"
#include "biz/biz_others/web_content_manager.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/page_popup_support.h"
#include "cefclient/browser/main_context.h"
#include "cefclient/browser/qt/cef_window_manager.h"

namespace client_zell {

namespace {

constexpr char kPageName[] = "emotionbox";
constexpr char kStyle[] = "background-color: rgb(70, 141, 212);";
constexpr char kInsertEmotion[] = "insert_emotion";
constexpr char kGotFocus[] = "got_focus";

CefWidgetManager* PageWidgetManager() {
  MainContext* context = MainContext::Get();
  return context ? context->GetCefWidgetManager() : nullptr;
}

}  // namespace

EmojiPopupUI::EmojiPopupUI(QWidget* parent) : PopupUI(parent) {}

EmojiPopupUI::~EmojiPopupUI() {
  if (CefWidgetManager* manager = PageWidgetManager())
    manager->UnregisterObserver(this);
  ReleasePageWidget(cef_widget_, token());
}

void EmojiPopupUI::setupUi(VariantPtr args) {
  PopupUI::setupUi(args);
  // A plain window: a self-closing Qt popup would grab the pointer from the page inside it.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setFixedSize(kWidth, kHeight);
  setStyleSheet(kStyle);

  ReleasePageWidget(cef_widget_, token());
  cef_widget_ = MakePopupPage(this, biz::WebContentManager::Instance().GetHtmlPath(kPageName));
  BindPageEvents(cef_widget_.get(), this, &EmojiPopupUI::cefHandlerEvent);
  setupLayout(args);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { onFocusChanged(now); });
  QPointer<EmojiPopupUI> self(this);
  if (CefWidgetManager* manager = PageWidgetManager()) {
    manager->RegisterObserver(this, [self](std::string name, int browser_id) {
      if (self)
        self->onFocusNotice(name, browser_id);
    });
  }
}

void EmojiPopupUI::setupLayout(VariantPtr args) {
  // The blue background shows as a one-pixel frame around the page.
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(cef_widget_.get());
}

int EmojiPopupUI::GetBrowserID() {
  CefRefPtr<CefBrowser> browser = cef_widget_ ? cef_widget_->GetBrowser() : nullptr;
  return browser ? browser->GetIdentifier() : -1;
}

void EmojiPopupUI::cefHandlerEvent(const std::string& name, VariantPtr value) {
  if (name != kInsertEmotion)
    return;
  // A view that has gone takes no pick.
  if (View* view = getView())
    view->notify(base_popup::kViewEventSuccess, value);
}

void EmojiPopupUI::onFocusNotice(const std::string& name, int browser_id) {
  if (name != kGotFocus || !isVisible() || browser_id == GetBrowserID())
    return;
  // Another page took the focus: the picker closes, whether it or its page held the keyboard.
  hide();
}

void EmojiPopupUI::mouseReleaseEvent(QMouseEvent* event) {}

void EmojiPopupUI::focusInEvent(QFocusEvent* event) {
  PopupUI::focusInEvent(event);
}

void EmojiPopupUI::focusOutEvent(QFocusEvent* event) {
  PopupUI::focusOutEvent(event);
  // A click in the page takes the keyboard into the page, and its pick comes after: stay for it. Qt has already
  // made the engine's widget the focus widget here, where the engine has one; otherwise the page's own window
  // holds the X focus.
  if (ownsFocusOf(QApplication::focusWidget()) || (cef_widget_ && cef_widget_->HoldsNativeFocus()))
    return;
  hide();
}

void EmojiPopupUI::onFocusChanged(QWidget* now) {
  // With the keyboard in our page the picker has no Qt focus to lose: a widget elsewhere taking it closes it.
  if (!isVisible() || !now || ownsFocusOf(now))
    return;
  hide();
}

bool EmojiPopupUI::ownsFocusOf(QWidget* widget) {
  if (!widget)
    return false;
  if (widget == this || isAncestorOf(widget))
    return true;
  // The engine's own widget inside our page is ours too.
  return cef_widget_ && cef_widget_->ContainsNativeWindow(widget->window()->winId());
}

void EmojiPopupUI::setVisible(bool visible) {
  // Closed while its page holds the keyboard: the keyboard goes back to the chat, so typing goes on in its box.
  // Before the window goes, which would drop the keyboard to the desktop.
  if (!visible && isVisible() && cef_widget_ && parentWidget())
    cef_widget_->ReturnNativeFocus(parentWidget()->window()->winId());
  PopupUI::setVisible(visible);
}

void EmojiPopupUI::paintEvent(QPaintEvent* event) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

EmojiPopup::EmojiPopup() = default;

EmojiPopup::~EmojiPopup() = default;

QWidget* EmojiPopup::getWidget() {
  return popup_;
}

QWidget* EmojiPopup::getContainer() {
  return popup_ ? popup_->parentWidget() : nullptr;
}

void EmojiPopup::create(VariantPtr args) {
  if (popup_)
    return;
  View* main = View::getViewFromPath("MainView");
  popup_ = new EmojiPopupUI(main ? main->getWidget() : nullptr);
  popup_->createQt(std::weak_ptr<View>(shared_from_this()), args);
  popup_->hide();
}

void EmojiPopup::hide() {
  if (popup_)
    popup_->hide();
}

void EmojiPopup::notify(int event, VariantPtr value) {
  if (event != base_popup::kViewEventSuccess && event != base_popup::kViewEventFailed)
    return;
  // Dropped before the call: the hide below reports 1012 again, which must find nothing to answer.
  AlertCallbackPtr callback = std::move(callback_);
  callback_.reset();
  if (callback && *callback)
    (*callback)(value);
  hide();
}

void EmojiPopup::showPopup(VariantPtr args, AlertCallback done) {
  if (!popup_) {
    LOG(WARNING) << "EmojiPopup::showPopup before create";
    return;
  }
  const int px = static_cast<int>(page_args::Int(args, "popup_px"));
  const int py = static_cast<int>(page_args::Int(args, "popup_py"));
  popup_->move(px, py - popup_->height());
  popup_->show();
  popup_->raise();
  popup_->activateWindow();
  popup_->setFocus();
  popup_->setFocusPolicy(Qt::StrongFocus);
  callback_ = std::make_shared<AlertCallback>(std::move(done));
}

}  // namespace client_zell
