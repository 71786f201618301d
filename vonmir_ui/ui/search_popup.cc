/*
 * Hosts the web page "search" in a frameless panel and carries traffic between that page, the view
 * and its view-model. Named page events enter cefHandlerEvent, which turns them into view events,
 * a profile card or a report; SearchPopup::notify then passes view events on as view-model actions
 * or to the stored callback. In the other direction, "cur_state" reaches setCurState, which can
 * only hide the panel, while showPopup places, shows and focuses it. create has to run before
 * showPopup can display anything, and the focus observer is registered only once the page's
 * browser exists.
 */
#include "vonmir_ui/ui/search_popup.h"

#include <memory>
#include <utility>

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/contact/current_user.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "cefclient/browser/main_context.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "vonmir_mvvm/ui_vm/search_popup_view_model.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui_base/widget_binding.h"

namespace client_zell {

namespace {

constexpr char kPageName[] = "search";
constexpr char kStyle[] = "QWidget {border:1px groove gray;background: white;}";
constexpr char kCallSearch[] = "search.main.callSearch";
constexpr char kPressKey[] = "search.main.pressKey";
constexpr char kEvent[] = "event";
// The state in which the popup may stay open.
constexpr int kOpenState = 24;

// A uid only when the whole text is a decimal number above 0: a half-read "12abc" must not open user 12.
bool ReadUid(const Variant& value, int64_t* uid) {
  if (!value.isString())
    return false;
  const std::string& text = value.asConstString();
  if (text.empty())
    return false;
  // The digit loop also keeps out a sign, which the conversion below would accept: "-5" stops here
  // at its first character.
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  // A number too large for int64_t fails the conversion, and "0" converts but fails the second
  // test. `uid` may have been written even when the result is false, so callers may use it only
  // after true.
  return base::StringToInt64(text, uid) && *uid > 0;
}

// {"event": name} with the argument's `key`, when the argument has it.
VariantPtr Report(const std::string& name, const VariantPtr& value, const char* key) {
  // A null argument, or one without `key`, still gives a report, for example {"event":
  // "set_focus"} alone, so the receiver has to test for the key. Other keys of the argument are
  // left out.
  Variant::Map report;
  report[kEvent] = Variant(name);
  if (value && value->isMap() && value->has(key))
    report[key] = value->at(key);
  return std::make_shared<Variant>(report);
}

}  // namespace

CefWidgetManager* PageWidgetManager() {
  MainContext* context = MainContext::Get();
  return context ? context->GetCefWidgetManager() : nullptr;
}

SearchPopupUI::SearchPopupUI(QWidget* parent) : PopupUI(parent) {}

SearchPopupUI::~SearchPopupUI() {
  // Only the process's one popup observes focus; a popup made again (tests) must not leave a stale one.
  if (CefWidgetManager* manager = PageWidgetManager())
    manager->UnregisterObserver(this);
  // Moving the reference out empties the member first, so code reached during the teardown finds
  // no page there, while the local reference keeps the page alive to the end of the function.
  CefRefPtr<ZVCefView> page = std::move(cef_widget_);
  if (!page)
    return;
  // The key is this object's address and must stay the same value that setupUi gave to
  // bindHandler.
  page->unbindHandler(reinterpret_cast<uint64_t>(this));
  CefJsEventCenter::Instance().UnregistrEvent(kCallSearch, page.get());
  CefJsEventCenter::Instance().UnregistrEvent(kPressKey, page.get());
  // Detached before the QWidget destructor runs, which would otherwise delete the page as a Qt
  // child although references count its lifetime.
  page->setParent(nullptr);
  // Closed, not only let go: the widget manager keeps its page widgets.
  page->Close(true);
}

void SearchPopupUI::setupUi(VariantPtr value) {
  PopupUI::setupUi(value);
  // A child inside the main window, not a Qt popup window of its own.
  setWindowFlags(Qt::FramelessWindowHint);
  // Has to come before the page's bounds are read from width() and height() below.
  setFixedSize(kWidth, kHeight);
  setStyleSheet(kStyle);
  setFocusPolicy(Qt::NoFocus);

  CefWidgetConfig config;
  config.with_controls = true;
  config.with_osr = false;
  config.url = biz::WebContentManager::Instance().GetHtmlPath(kPageName);
  config.source_bounds = CefRect(0, 0, width(), height());
  // The callbacks hold a QPointer instead of a bare pointer: the page is reference-counted and may
  // outlive the popup, and a late call then finds null and does nothing.
  QPointer<SearchPopupUI> self(this);
  config.created_callback = [self] {
    if (self)
      self->onPageCreated();
  };
  cef_widget_ = new ZVCefView(this);
  cef_widget_->Create(cef_widget_->GetXdisplay(), cef_widget_->GetHandle(), config, CefBrowserSettings(), config.url);
  if (CefWidgetManager* manager = PageWidgetManager())
    manager->OnCefWidgetCreated(cef_widget_.get());
  cef_widget_->setStyleSheet(kStyle);
  // The popup answers no host calls.
  cef_widget_->bindHandler(
      reinterpret_cast<uint64_t>(this),
      [self](const std::string& name, VariantPtr param) {
        if (self)
          self->cefHandlerEvent(name, param);
      },
      CefWidget::CallHandler());
  // Both registrations have their counterpart in the destructor; a name added here must be
  // unregistered there too.
  CefJsEventCenter::Instance().RegistrEvent(kCallSearch, cef_widget_.get());
  CefJsEventCenter::Instance().RegistrEvent(kPressKey, cef_widget_.get());
  setupLayout(value);
}

void SearchPopupUI::setupLayout(VariantPtr value) {
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(cef_widget_.get());
}

int SearchPopupUI::GetBrowserID() {
  CefRefPtr<CefBrowser> browser = cef_widget_ ? cef_widget_->GetBrowser() : nullptr;
  return browser ? browser->GetIdentifier() : -1;
}

bool SearchPopupUI::holdsWidget(QWidget* widget) {
  if (!widget)
    return false;
  if (isAncestorOf(widget))
    return true;
  CefRefPtr<CefBrowser> browser = cef_widget_ ? cef_widget_->GetBrowser() : nullptr;
  // QWidget::find knows only native windows that belong to Qt widgets of this process. For another
  // kind of browser window it returns null, and the answer is false.
  QWidget* window = browser ? QWidget::find(static_cast<WId>(browser->GetHost()->GetWindowHandle())) : nullptr;
  return window && (window == widget || window->isAncestorOf(widget));
}

void SearchPopupUI::setNativeFocus() {
  if (cef_widget_)
    cef_widget_->SetNativeFocus();
}

void SearchPopupUI::onPageCreated() {
  const int browser_id = GetBrowserID();
  if (browser_id == -1)
    return;
  notifyView(base_event::kViewEventSetBrowserID, std::make_shared<Variant>(static_cast<long>(browser_id)));
  if (CefWidgetManager* manager = PageWidgetManager()) {
    // A page that asks for focus takes the keyboard from native edits; the result page never does.
    manager->RegisterObserver(this, [browser_id](std::string name, int asking) {
      // The browser id is captured by value, so the observer never touches the popup. With id 7, a
      // request from page 7 returns here, while one from page 9 clears the focus of a line or text
      // edit; other focused widgets keep it.
      if (name != "set_focus" || asking == browser_id)
        return;
      QWidget* focused = QApplication::focusWidget();
      if (qobject_cast<QLineEdit*>(focused) || qobject_cast<QTextEdit*>(focused))
        focused->clearFocus();
    });
  }
}

void SearchPopupUI::setCurState(VariantPtr old_value, VariantPtr new_value) {
  LOG(INFO) << "SearchPopupUI::setCurState " << (new_value ? new_value->dump() : std::string("pointer nullptr."));
  if (!new_value || !new_value->isMap() || !new_value->has("cur_state"))
    return;
  const Variant& state = new_value->at("cur_state");
  // A state that is not a 64-bit integer, such as a string, reads as 0 and therefore hides the
  // popup, whereas an argument without "cur_state" has already returned and changes nothing.
  const int64_t code = state.isInt64()    ? state.asInt64()
                       : state.isUint64() ? static_cast<int64_t>(state.asUint64())
                                          : 0;
  if (static_cast<int32_t>(code) != kOpenState) {
    LOG(INFO) << "setCurState hide()";
    hide();
  }
}

void SearchPopupUI::cefHandlerEvent(const std::string& name, VariantPtr value) {
  if (name == "active_conv") {
    notifyView(search_popup::kViewEventSwitchConversation, value);
  } else if (name == "show_profile") {
    showProfile(value);
  } else if (name == "set_place_holder") {
    // Here the page's whole map goes along, unlike the two single-key reports below. "event" is
    // written last, so a key of that name sent by the page cannot replace it.
    Variant::Map report = value && value->isMap() ? value->asConstMap() : Variant::Map();
    report[kEvent] = Variant(name);
    notifyView(base_popup::kViewEventNotify, std::make_shared<Variant>(report));
  } else if (name == "set_focus") {
    notifyView(base_popup::kViewEventNotify, Report(name, value, "focus"));
  } else if (name == "set_keyword") {
    notifyView(base_popup::kViewEventNotify, Report(name, value, "keyword"));
  }
}

void SearchPopupUI::showProfile(VariantPtr value) {
  int64_t uid = 0;
  if (!value || !value->isMap() || !value->has("uid") || !ReadUid(value->at("uid"), &uid)) {
    LOG(WARNING) << "SearchPopupUI: show_profile without a valid uid";
    return;
  }
  // The card is opened through a hook; while none is installed the request is dropped.
  const ShellViewModelHooks hooks = GetShellViewModelHooks();
  if (!hooks.show_profile_popup)
    return;
  const QPoint cursor = QCursor::pos();
  hooks.show_profile_popup(cursor.x(), cursor.y(), uid, biz::CurrentUser::GetTenantId(), 0, false);
}

// Qt sends this only when the panel itself loses the focus, not when a child widget does.
void SearchPopupUI::focusOutEvent(QFocusEvent* event) {
  LOG(INFO) << "SearchPopupUI::focusOutEvent";
  hide();
}

void SearchPopupUI::notifyView(int event, VariantPtr value) {
  if (View* view = getView())
    view->notify(event, value);
}

SearchPopup::SearchPopup() = default;

SearchPopup::~SearchPopup() = default;

QWidget* SearchPopup::getWidget() {
  return popup_;
}

QWidget* SearchPopup::getContainer() {
  return popup_ ? popup_->parentWidget() : nullptr;
}

void SearchPopup::bind(ViewModelPtr view_model) {
  View::bind(view_model);
  // Bound before activate(), so a state that activation sets already finds its handler.
  BindToWidget(*this, *view_model, "cur_state", &SearchPopup::ui, &SearchPopupUI::setCurState);
  activate();
}

void SearchPopup::create(VariantPtr value) {
  // popup_ becomes null when the main window's widget deletes the popup, so a later call can build
  // a new one.
  if (popup_)
    return;
  View* main = View::getViewFromPath("MainView");
  popup_ = new SearchPopupUI(main ? main->getWidget() : nullptr);
  // shared_from_this() needs the view to be owned by a shared_ptr already, so create cannot be
  // called from a constructor. The widget gets only a weak reference and does not keep the view
  // alive.
  popup_->createQt(std::weak_ptr<View>(shared_from_this()), value);
  if (ViewModelPtr view_model = ViewModeFactory::Instance().createObject("SearchPopupViewModel"))
    bind(view_model);
  else
    LOG(ERROR) << "SearchPopup::create: no SearchPopupViewModel";
}

void SearchPopup::hide() {
  if (popup_)
    popup_->hide();
}

void SearchPopup::notify(int event, VariantPtr value) {
  switch (event) {
    case base_event::kViewEventSetBrowserID:
      if (ViewModelPtr model = viewModel())
        model->action(base_view_mode::kActionSetBrowserID, value);
      break;
    case base_popup::kViewEventNotify:
      // The pointer is null before the first showPopup, and the function in it may be empty. It
      // stays stored after the call, so one opening can receive many reports.
      if (callback_ && *callback_)
        (*callback_)(value);
      break;
    case search_popup::kViewEventSwitchConversation:
      if (ViewModelPtr model = viewModel())
        model->action(seach_popup_view_model::kActionSwitchConversation, value);
      break;
    case search_popup::kViewEventGetCefBrowserID:
      // The asker sends a function as the value and is answered through it before notify returns,
      // with -1 while there is no browser.
      if (popup_ && value && value->isFunction() && value->asFunction())
        value->asFunction()(std::make_shared<Variant>(static_cast<long>(popup_->GetBrowserID())));
      break;
    case search_popup::kViewEventNativeFocus:
      if (popup_) {
        // show() does nothing on a visible widget, so hiding first makes it a real show each time.
        popup_->hide();
        popup_->show();
        popup_->setNativeFocus();
      }
      break;
    case search_popup::kViewEventFakeCefFocus:
      if (popup_) {
        // The order is the reverse of the case above and leaves the popup hidden.
        popup_->show();
        popup_->hide();
        popup_->setNativeFocus();
      }
      break;
    case search_popup::kViewEventGetCursorPosition:
      if (value && value->isFunction() && value->asFunction()) {
        const QPoint cursor = QCursor::pos();
        Variant::Map position;
        position["x"] = Variant(static_cast<long>(cursor.x()));
        position["y"] = Variant(static_cast<long>(cursor.y()));
        value->asFunction()(std::make_shared<Variant>(position));
      }
      break;
    default:
      // Including the reports of the base popup as it hides.
      break;
  }
}

void SearchPopup::showPopup(VariantPtr value, AlertCallback done) {
  LOG(INFO) << "showPopup " << (value ? value->dump() : std::string());
  // Only a real bool true takes this path, which leaves the position, the visibility and the
  // stored callback as they were.
  if (value && value->isMap() && value->has("hide_check") && value->at("hide_check").isBool() &&
      value->at("hide_check").asBool()) {
    if (ViewModelPtr model = viewModel())
      model->action(seach_popup_view_model::kActionGetCurState, nullptr);
    return;
  }
  if (popup_) {
    auto read = [&value](const char* key) -> int64_t {
      if (!value || !value->isMap() || !value->has(key) || !value->at(key).isInt64())
        return 0;
      return value->at(key).asInt64();
    };
    // The point is in global coordinates, and a missing or non-integer key counts as 0. For (300,
    // 120) the target is (300, 170); with the parent's top left corner at (100, 50) on the screen,
    // the popup moves to (200, 120) inside it.
    const QPoint target(static_cast<int>(read("popup_px")),
                        static_cast<int>(read("popup_py")) + SearchPopupUI::kOffsetY);
    QWidget* parent = popup_->parentWidget();
    popup_->move(parent ? parent->mapFromGlobal(target) : target);
    popup_->show();
    popup_->setNativeFocus();
  }
  // From here on reports go to this opener; the previous one hears nothing more.
  callback_ = std::make_shared<AlertCallback>(std::move(done));
}

}  // namespace client_zell
