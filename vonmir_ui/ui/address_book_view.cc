/*
 * Puts a native title and a thin line above a web page and carries messages both ways between that
 * page and the rest of the client. What the page sends arrives in cefHandlerEvent, which opens a
 * profile card through a shell hook or passes a conversation request to the view's notify, and
 * from there it goes to the view-model as an action. In the other direction, notify turns events
 * into a navigation or into a JS event fired inside the page. The view's create has to run first,
 * since it builds the widget and binds the view-model; until then show, hide and the page events
 * of notify do nothing.
 */
#include "vonmir_ui/ui/address_book_view.h"

#include <memory>
#include <utility>

#include <QCursor>
#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

#include "base/logging.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/contact/current_user.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "include/cef_values.h"
#include "utility/string_helper.h"
#include "vonmir_mvvm/ui_vm/address_book_view_model.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_ui/ui/cef_view.h"
#include "vonmir_ui/ui/page_popup_support.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

constexpr char kPageName[] = "contact";
constexpr char kChildName[] = "AddressBookView";
constexpr char kViewModel[] = "AddressBookViewModel";
constexpr char kTitleKey[] = "pc_verticalbar_addresslist";
constexpr char kModifyRemarks[] = "contact.modifyRemarks";
constexpr char kShowProfile[] = "show_profile";
constexpr char kActiveConv[] = "active_conv";
constexpr char kSeparatorStyle[] = "QWidget {background-color: #DDDDDD; }";
constexpr int kTitleHeight = 26;
constexpr int kTitleIndent = 16;
constexpr int kSpaceAboveTitle = 6;
constexpr int kSpaceBelowTitle = 21;

// Pairs the payload key with the JS event to fire. The key is used twice: it selects the row, and
// it becomes the field name in the argument the page receives.
const struct {
  const char* key;
  const char* event;
} kJumps[] = {
    {"showOrgCode", "contact.switchToOrgDept"},
    {"showStripLine", "contact.switchToStripLine"},
};

// Text for the log; a missing payload gets a fixed text, so the log line can be written without a
// null check at the call.
std::string PayloadText(const VariantPtr& value) {
  return value ? value->dump() : std::string("pointer nullptr.");
}

std::string PageUrl() {
  return biz::WebContentManager::Instance().GetHtmlPath(kPageName);
}

// Ids come as decimal text; what does not convert opens the card with 0, as the page asked for nothing better.
int64_t DecimalOf(const VariantPtr& value, const char* key) {
  int64_t number = 0;
  utility::StringToInt64(page_args::Text(value, key), &number);
  return number;
}

}  // namespace

AddressBookViewUI::AddressBookViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

AddressBookViewUI::~AddressBookViewUI() {
  // The page is null when the widget goes away before setupUi ran. Unregistering comes before the
  // release because it needs the same raw pointer that setupUi registered.
  if (cef_widget_)
    CefJsEventCenter::Instance().UnregistrEvent(kModifyRemarks, cef_widget_.get());
  ReleasePageWidget(cef_widget_, token());
}

// The page and the title must both exist before setupLayout, which adds them to the layout.
void AddressBookViewUI::setupUi(VariantPtr args) {
  cef_widget_ = MakePopupPage(this, PageUrl());
  BindPageEvents(cef_widget_.get(), this, &AddressBookViewUI::cefHandlerEvent);
  // The profile card tells the page of a changed alias for as long as the page lives.
  CefJsEventCenter::Instance().RegistrEvent(kModifyRemarks, cef_widget_.get());

  title_ = new QLabel(this);
  title_->setFixedHeight(kTitleHeight);
  title_->setIndent(kTitleIndent);
  title_->setFont(GetTitleFont());
  title_->setText(Localized(kTitleKey));
  setupLayout(args);
}

// With spacing and margins at zero, the heights simply add up: 6 above the title, 26 for it, 21
// below and 1 for the line put the page 54 pixels from the top.
void AddressBookViewUI::setupLayout(VariantPtr /*args*/) {
  QWidget* separator = new QWidget(this);
  separator->setFixedHeight(1);
  separator->setStyleSheet(kSeparatorStyle);
  QVBoxLayout* layout = new QVBoxLayout();
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addSpacing(kSpaceAboveTitle);
  layout->addWidget(title_);
  layout->addSpacing(kSpaceBelowTitle);
  layout->addWidget(separator);
  layout->addWidget(cef_widget_.get());
  setLayout(layout);
  // The widget adds itself to the container's layout, if there is one; otherwise it is a plain
  // child of the container and nothing here gives it a size.
  if (QWidget* parent = parentWidget()) {
    if (QLayout* parent_layout = parent->layout())
      parent_layout->addWidget(this);
  }
}

// The suffix is appended as it stands, so the caller brings its own "?" or "#". Nothing is loaded
// before setupUi has made the page.
void AddressBookViewUI::reload(const std::string& suffix) {
  if (!cef_widget_)
    return;
  cef_widget_->Navigate(utility::UTF8ToWide(PageUrl() + suffix));
}

// For example, {key: "showOrgCode", code: "12"} fires "contact.switchToOrgDept" with
// [{"showOrgCode": "12"}]. The loop ends at the first match.
void AddressBookViewUI::fireJSEvent(VariantPtr value) {
  const std::string key = page_args::Text(value, "key");
  const std::string code = page_args::Text(value, "code");
  for (const auto& jump : kJumps) {
    if (key != jump.key)
      continue;
    CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
    dictionary->SetString(key, code);
    CefRefPtr<CefListValue> arguments = CefListValue::Create();
    arguments->SetDictionary(0, dictionary);
    if (cef_widget_)
      cef_widget_->FireJsEvent(jump.event, arguments);
    qDebug() << "AddressBookViewUI::fireJSEvent" << jump.event << QString::fromStdString(key)
             << QString::fromStdString(code);
    return;
  }
}

void AddressBookViewUI::cefHandlerEvent(const std::string& name, VariantPtr value) {
  LOG(INFO) << "AddressBookViewUI::cefHandlerEvent " << PayloadText(value);
  if (name == kShowProfile) {
    // The cursor position is in global screen coordinates, so the hook can place the card without
    // knowing where this widget lies. If no hook is installed, the request is dropped.
    const QPoint cursor = QCursor::pos();
    const int64_t uid = DecimalOf(value, "uid");
    const int64_t apply_id = DecimalOf(value, "apply_id");
    const bool is_from_contact = page_args::Bool(value, "is_from_contact");
    // The card is the signed-in user's tenant's: a tenant the page names is not trusted.
    if (auto show = GetShellViewModelHooks().show_profile_popup)
      show(cursor.x(), cursor.y(), uid, biz::CurrentUser::GetTenantId(), apply_id, is_from_contact);
  } else if (name == kActiveConv) {
    // createQt was given a weak pointer to the view, so the view is looked up for each event and
    // may be missing.
    if (View* view = getView())
      view->notify(address_book_view::kViewEventSwitchConversation, value);
  }
}

AddressBookView::AddressBookView() = default;

AddressBookView::~AddressBookView() = default;

QWidget* AddressBookView::getWidget() {
  return ui_;
}

QWidget* AddressBookView::getContainer() {
  return nullptr;
}

// A second call changes nothing while ui_ is set. Without a parent view the widget is made without
// a parent widget.
void AddressBookView::create(VariantPtr args) {
  if (ui_)
    return;
  BaseQtView* parent = getParentQt();
  ui_ = new AddressBookViewUI(parent ? parent->getChildContainer(kChildName) : nullptr);
  // shared_from_this needs the view to be owned by a shared_ptr already, so create cannot be
  // called from a constructor.
  ui_->createQt(std::weak_ptr<View>(shared_from_this()), args);
  ViewModelPtr view_model = ViewModeFactory::Instance().createObject(kViewModel);
  // The widget stays in place without its view-model: the page can still be shown, and notify
  // checks for a model before it passes on a conversation.
  if (!view_model) {
    LOG(ERROR) << "AddressBookView::create: no " << kViewModel;
    return;
  }
  bind(view_model);
}

void AddressBookView::show() {
  if (!ui_)
    return;
  // The empty suffix leads back to the plain page, so a place reached earlier by a navigation or a
  // jump is not kept across hide and show.
  ui_->reload(std::string());
  ui_->show();
}

void AddressBookView::hide() {
  if (ui_)
    ui_->hide();
}

void AddressBookView::dispose() {
  DeleteScreen(ui_);
}

void AddressBookView::notify(int event, VariantPtr value) {
  switch (event) {
    case address_book_view::kViewEventSwitchConversation:
      if (ViewModelPtr model = viewModel())
        model->action(address_book_view_model::kActionSwitchConversation, value);
      break;
    case address_book_view::kViewEventNavigate:
      // The payload must be a string, the suffix for reload; other types are ignored. The jump
      // event below instead takes an object with "key" and "code".
      if (ui_ && value && value->isString())
        ui_->reload(value->asConstString());
      break;
    case address_book_view::kViewEventNavigateByJsEvent:
      if (ui_ && value)
        ui_->fireJSEvent(value);
      break;
    default:
      break;
  }
}

View* AddressBookView::getChild(std::string /*name*/) {
  return nullptr;
}

std::vector<std::string> AddressBookView::getChildNames() {
  static const std::vector<std::string> names = {"SearchBar", "TitleBar"};
  return names;
}

QWidget* AddressBookView::getChildContainer(std::string /*name*/) {
  return nullptr;
}

QWidget* AddressBookView::getChildWidget(std::string /*name*/) {
  return nullptr;
}

}  // namespace client_zell
