/*
 * Hosts a web page inside the main window and carries requests between it, the view-model and the
 * shared dialogs. ScheduleView runs the life cycle: create builds the widget and the side panel
 * and binds a view-model, show activates that model before reading the address to load, and hide
 * puts a blank page back. The page reaches ScheduleViewUI by two routes: one-way events, partly
 * passed on to ScheduleView::notify, and calls with a reply function. Dialog handlers keep their
 * own copy of that reply, since the answer may come after the call has returned.
 */
#include "vonmir_ui/ui/schedule_view.h"

#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/contact/current_user.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "utility/os_shell.h"
#include "utility/string_helper.h"
#include "utility/url_for_log.h"
#include "utility/url_host.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_ui/ui/file_dialog_seam.h"
#include "vonmir_ui/ui/side_panel.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

namespace {

using page_args::Text;

const char kContainerName[] = "WorkbenchView";
const char kViewModel[] = "ScheduleViewModel";
const char kSidePanel[] = "SidePanel";
const char kBlankPage[] = "about:blank";
const char kWorkbenchPath[] = "MainView.WorkbenchView";
const char kSelectContactsDialog[] = "SelectContactsDialog";
const char kMsgBoxDialog[] = "MsgBoxDialog";
const char kTodoEvent[] = "TodoNumChanged";
const char* const kFileTaskEvents[] = {"im.fileTask.addNewTask", "im.fileTask.updateTask"};
// Same number as kTitleBarHeight but a separate constant: this one goes to the side panel as
// "top", so a change of the bar's height does not carry over.
constexpr int64_t kSidePanelTop = 53;
constexpr int kTitleBarHeight = 53;
constexpr int kTitleHeight = 30;
constexpr int kTitleIndent = 16;
constexpr int kTitleTopSpacing = 4;
constexpr int kRightSpacing = 15;
constexpr int kButtonBottomSpacing = 11;
constexpr int kButtonSize = 32;
constexpr int kButtonIconSize = 20;
constexpr int kSeparatorHeight = 1;
constexpr int64_t kMessageBoxWidth = 430;
constexpr int64_t kMessageBoxHeight = 240;
const char kSettingGlyph[] = "&#xe619;";
const char kSettingStyle[] =
    "QToolButton{border:none;background-color:#FFFFFF;color:#565A5F;}QToolButton:hover "
    "{background-color:#E5E5E5;color:#3296FA;}QToolTip{background-color:black;color:white;}";
const char kSeparatorStyle[] = "QWidget {background-color: #DDDDDD; }";

DialogView* Dialog(const char* name) {
  return DialogContainer::Instance().getObject(name, name, true);
}

void Reply(const std::function<void(VariantPtr)>& reply, Variant::Map map) {
  if (reply)
    reply(std::make_shared<Variant>(std::move(map)));
}

// What a page learns of the contact picker: the picked value, or that the user closed the window.
Variant::Map PickerReply(const VariantPtr& picked) {
  // Null means a closed window and gives code 1 with a message; otherwise the picked value is
  // copied under "result". The page's own call and selectUsers share this shape.
  if (!picked)
    return {{"code", Variant(1L)}, {"message", Variant("user closed window")}};
  return {{"result", Variant(*picked)}};
}

// Only ordinary web addresses go to the desktop's opener: it would open a local file or start the program of
// any other scheme as well.
bool IsWebAddress(const std::string& url) {
  utility::UrlOrigin origin;
  return utility::ParseUrlOrigin(url, &origin) && (origin.scheme == "http" || origin.scheme == "https") &&
         !origin.host.empty();
}

}  // namespace

ScheduleViewUI::ScheduleViewUI(QWidget* parent) : BaseQtUI<QWidget>(parent) {}

ScheduleViewUI::~ScheduleViewUI() {
  // The event centre keeps bare pointers: none may outlive this page.
  if (cef_widget_) {
    for (const char* name : kFileTaskEvents)
      CefJsEventCenter::Instance().UnregistrEvent(name, cef_widget_.get());
  }
  // Stands outside the check, so it also runs with a null widget. The token, this object's
  // address, is the value bindHandler got; the handlers capture this and must be unbound before
  // the object goes.
  ReleasePageWidget(cef_widget_, token());
}

void ScheduleViewUI::setupUi(VariantPtr args) {
  button_setting_ = new QToolButton(this);
  button_setting_->setObjectName("button_setting_");
  button_setting_->setFixedSize(kButtonSize, kButtonSize);
  button_setting_->setCursor(Qt::PointingHandCursor);
  button_setting_->setFont(GetFontIcon(kButtonIconSize));
  button_setting_->setText(IconFontText(kSettingGlyph));
  button_setting_->setStyleSheet(kSettingStyle);
  connect(button_setting_, &QToolButton::clicked, this, &ScheduleViewUI::onSettingClicked);

  CefWidgetConfig config;
  config.with_controls = true;
  config.with_osr = false;
  config.url = kBlankPage;
  // Lets go of a page from an earlier run before the member is overwritten; on the first run it is
  // null.
  ReleasePageWidget(cef_widget_, token());
  cef_widget_ = MakePageWidget(this, config, "ScheduleViewUI");
  cef_widget_->setFocusPolicy(Qt::NoFocus);
  cef_widget_->bindHandler(
      token(), [this](const std::string& name, VariantPtr param) { cefHandlerEvent(name, param); },
      [this](const std::string& name, VariantPtr param, std::function<void(VariantPtr)> reply) {
        cefHandlerCall(name, param, std::move(reply));
      });
  for (const char* name : kFileTaskEvents)
    CefJsEventCenter::Instance().RegistrEvent(name, cef_widget_.get());

  title_ = new QLabel(this);
  title_->setFixedHeight(kTitleHeight);
  title_->setIndent(kTitleIndent);
  title_->setFont(GetTitleFont());
  title_->setText(Localized("pc_verticalbar_schedule"));
  setupLayout(args);
}

void ScheduleViewUI::setupLayout(VariantPtr /*args*/) {
  // The bar is 53 high. On the left, 4 of spacing and the 30 high title leave 19 below for the
  // stretch; on the right, the 32 high button and 11 of spacing leave 10 above.
  auto* left = new QVBoxLayout();
  left->setSpacing(0);
  left->setContentsMargins(0, 0, 0, 0);
  left->addSpacing(kTitleTopSpacing);
  left->addWidget(title_);
  left->addStretch();
  auto* right = new QVBoxLayout();
  right->setSpacing(0);
  right->setContentsMargins(0, 0, 0, 0);
  right->addStretch();
  right->addWidget(button_setting_);
  right->addSpacing(kButtonBottomSpacing);

  auto* title_bar = new QWidget(this);
  title_bar->setFixedHeight(kTitleBarHeight);
  auto* bar = new QHBoxLayout(title_bar);
  bar->setSpacing(0);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->addLayout(left);
  bar->addStretch();
  bar->addLayout(right);
  bar->addSpacing(kRightSpacing);

  auto* separator = new QWidget(this);
  separator->setFixedHeight(kSeparatorHeight);
  separator->setAttribute(Qt::WA_StyledBackground);
  separator->setStyleSheet(kSeparatorStyle);

  auto* layout = new QVBoxLayout();
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(title_bar);
  layout->addWidget(separator);
  layout->addWidget(cef_widget_.get());
  setLayout(layout);
  // Joins the layout of the container the widget was created in; without a parent, or with a
  // parent that has no layout, it is not placed here.
  if (parentWidget() && parentWidget()->layout())
    parentWidget()->layout()->addWidget(this);
}

void ScheduleViewUI::navigate(const std::string& url) {
  if (cef_widget_)
    cef_widget_->Navigate(utility::UTF8ToWide(url));
}

void ScheduleViewUI::fireUnreadEvent(VariantPtr args) {
  if (!cef_widget_)
    return;
  CefRefPtr<CefDictionaryValue> counts = CefDictionaryValue::Create();
  counts->SetInt("approval", static_cast<int32_t>(page_args::Int(args, "approval")));
  counts->SetInt("calendar", static_cast<int32_t>(page_args::Int(args, "calendar")));
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDictionary(0, counts);
  // This page only, not every page that listens through the event centre.
  cef_widget_->FireJsEvent(kTodoEvent, list);
}

void ScheduleViewUI::setSettingButtonVisible(bool visible) {
  button_setting_->setVisible(visible);
}

// Sent without arguments: initSetting has already stored the settings' address and title in the
// view-model at the last tab switch.
void ScheduleViewUI::onSettingClicked() {
  notifyView(schedule_view::kViewEventOpenSetting, VariantPtr());
}

void ScheduleViewUI::notifyView(int event, VariantPtr args) {
  if (View* view = getView())
    view->notify(event, std::move(args));
}

// One-way messages: the page gets no answer, and an unknown name is logged and dropped. The
// profile card is opened from here; the other two go to the view, which holds the view-model and
// the side panel.
void ScheduleViewUI::cefHandlerEvent(const std::string& name, VariantPtr args) {
  LOG(INFO) << "cefHandlerEvent " << name;
  if (name == "show_profile")
    showProfile(args);
  else if (name == "switch_tab")
    notifyView(schedule_view::kViewEventInitSetting, args);
  else if (name == "open_side_panel")
    notifyView(schedule_view::kViewEventOpenSidePanel, args);
}

void ScheduleViewUI::showProfile(VariantPtr args) {
  const QPoint cursor = QCursor::pos();
  // Best effort, as pages send it: the leading number taken, else 0.
  int64_t uid = 0;
  // The return value is unread because uid holds a usable number even after a failed parse: "12ab"
  // leaves 12, an empty text 0, and a number too large the int64 limit.
  base::StringToInt64(Text(args, "uid"), &uid);
  if (auto show = GetShellViewModelHooks().show_profile_popup)
    show(-cursor.x(), cursor.y(), uid, biz::CurrentUser::GetTenantId(), 0, false);
}

// Runs a request that may carry an answer. The contact picker and the message box answer from
// their handlers, links and file choosing before this returns; the toast, the save dialog and an
// unknown name leave reply uncalled.
void ScheduleViewUI::cefHandlerCall(const std::string& name, VariantPtr args, std::function<void(VariantPtr)> reply) {
  LOG(INFO) << "cefHandlerCall " << name;
  if (name == "select_users") {
    if (DialogView* picker = Dialog(kSelectContactsDialog))
      picker->doModal(args, [reply](VariantPtr picked) { Reply(reply, PickerReply(picked)); });
  } else if (name == "show_msg_box") {
    showMessageBox(args, std::move(reply));
  } else if (name == "open_link") {
    openLink(args, std::move(reply));
  } else if (name == "show_choose_file_dialog") {
    chooseFiles(args, std::move(reply));
  } else if (name == "show_toast") {
    ViewHelper::ShowMainViewToast(Text(args, "message"), static_cast<int>(page_args::Int(args, "type")));
  } else if (name == "show_save_file_dialog") {
    SavePageAttachment(args);
  }
}

// Changes the passed map in place: style, width and height overwrite what the page sent, and the
// other keys go to the box as they are. isMap is checked first because writing by key needs a map.
void ScheduleViewUI::showMessageBox(VariantPtr args, std::function<void(VariantPtr)> reply) {
  DialogView* box = Dialog(kMsgBoxDialog);
  if (!box || !args || !args->isMap())
    return;
  (*args)["style"] = Variant("normal");
  (*args)["width"] = Variant(static_cast<long>(kMessageBoxWidth));
  (*args)["height"] = Variant(static_cast<long>(kMessageBoxHeight));
  box->doModal(args, [reply](VariantPtr result) {
    LOG(INFO) << "show_msg_box return value " << (result ? result->dump() : std::string());
    // The page gets 0 when the box ended without a result, 1 for the button with index 0 and 2 for
    // any other. A result without buttonIndex reads as -1 and so gives 2.
    long answer = 0;
    if (result)
      answer = page_args::Int(result, "buttonIndex", -1) == 0 ? 1 : 2;
    Reply(reply, {{"result", Variant(answer)}});
  });
}

// With xvtab the address goes to the workbench view as an app to open, otherwise to the desktop if
// IsWebAddress accepts it. A refused address is answered with false and returns early, so the
// closing true is not sent as well.
void ScheduleViewUI::openLink(VariantPtr args, std::function<void(VariantPtr)> reply) {
  const bool in_tab = page_args::Bool(args, "xvtab");
  const std::string url = Text(args, "url");
  LOG(INFO) << "xvtab " << (in_tab ? "true" : "false") << " url " << utility::UrlForLog(url);
  if (in_tab) {
    if (View* workbench = View::getViewFromPath(kWorkbenchPath)) {
      workbench->notify(workbench_view::kViewEventOpenApp,
                        std::make_shared<Variant>(Variant::Map{{"title", Variant("")}, {"redirectUrl", Variant(url)}}));
    }
  } else if (IsWebAddress(url)) {
    utility::OsShell::ShellStartOpenFile(url);
  } else {
    LOG(WARNING) << "open_link: not a web address, not opened";
    Reply(reply, {{"result", Variant(false)}});
    return;
  }
  Reply(reply, {{"result", Variant(true)}});
}

// An empty list counts as a cancelled dialog and is answered with code 1 and a message, in the
// shape of a closed contact picker. Otherwise the page gets an array of absolute paths, even for a
// single file.
void ScheduleViewUI::chooseFiles(VariantPtr args, std::function<void(VariantPtr)> reply) {
  const QStringList chosen =
      ChoosePageFiles(this, page_args::Bool(args, "multiSelection"), page_args::Int(args, "openType"));
  if (chosen.isEmpty()) {
    Reply(reply, {{"code", Variant(1L)}, {"message", Variant("GetOpenFileName canceled")}});
    return;
  }
  Variant::Array paths;
  for (const QString& path : chosen)
    paths.push_back(Variant(QFileInfo(path).absoluteFilePath().toStdString()));
  Reply(reply, {{"result", Variant(paths)}});
}

ScheduleView::ScheduleView() = default;

ScheduleView::~ScheduleView() {
  side_panel_.reset();
}

QWidget* ScheduleView::getWidget() {
  return ui_;
}

QWidget* ScheduleView::getContainer() {
  return nullptr;
}

void ScheduleView::create(VariantPtr args) {
  if (!ui_) {
    BaseQtView* parent = getParentQt();
    ui_ = new ScheduleViewUI(parent ? parent->getChildContainer(kContainerName) : nullptr);
    ui_->createQt(shared_from_this(), args);
  }
  if (!side_panel_) {
    side_panel_ = std::make_shared<SidePanel>();
    // The panel gets a weak reference: this view owns the panel, and a strong one back would keep
    // both alive for good.
    side_panel_->create(std::weak_ptr<View>(shared_from_this()),
                        std::make_shared<Variant>(Variant::Map{{"top", Variant(static_cast<long>(kSidePanelTop))},
                                                               {"show_title", Variant(true)}}));
  }
  if (ViewModelPtr model = ViewModeFactory::Instance().createObject(kViewModel))
    bind(model);
  else
    LOG(ERROR) << "ScheduleView::create: no " << kViewModel;
}

void ScheduleView::show() {
  if (!ui_)
    return;
  // Activation rebuilds the address; the page loads afresh at every show.
  activate();
  ViewModelPtr model = viewModel();
  // With no view-model, or a url that is not a string, the blank page is loaded instead.
  VariantPtr url = model ? model->getProperty("url") : nullptr;
  ui_->navigate(url && url->isString() ? url->asConstString() : kBlankPage);
  ui_->show();
}

void ScheduleView::hide() {
  if (!ui_)
    return;
  inactivate();
  // Replacing the page ends it, so its scripts do not go on running behind a hidden widget.
  ui_->navigate(kBlankPage);
  ui_->hide();
}

void ScheduleView::dispose() {
  DeleteScreen(ui_);
}

// The widget sends the first three codes through notifyView. Opening settings or a side page is
// dropped without a view-model, and unread counts are dropped without a widget.
void ScheduleView::notify(int event, VariantPtr args) {
  ViewModelPtr model = viewModel();
  switch (event) {
    case schedule_view::kViewEventOpenSetting:
      if (model)
        model->action(schedule_view_model::kActionOpenSetting, args);
      break;
    case schedule_view::kViewEventInitSetting:
      initSetting(args);
      break;
    case schedule_view::kViewEventOpenSidePanel:
      if (model)
        model->action(schedule_view_model::kActionOpenSidePanel, args);
      break;
    case schedule_view::kViewFireUnread:
      if (ui_)
        ui_->fireUnreadEvent(args);
      break;
    case schedule_view::kViewSelectUsers:
      selectUsers(args);
      break;
    default:
      break;
  }
}

// Runs when the page switches tabs. An empty url hides the settings button but is still written to
// the view-model, so that the former tab's address does not stay there. The side panel closes
// because it may still show what that tab opened.
void ScheduleView::initSetting(VariantPtr args) {
  const std::string url = Text(args, "url");
  const std::string title = Text(args, "title");
  if (ui_)
    ui_->setSettingButtonVisible(!url.empty());
  if (side_panel_)
    side_panel_->hide();
  if (ViewModelPtr model = viewModel()) {
    model->setProperty("setting_url", std::make_shared<Variant>(url), true);
    model->setProperty("setting_title", std::make_shared<Variant>(title), true);
  }
}

// Opens the same picker as the page's select_users, for a caller that passes a function under
// "callback". Without one nothing opens, as the result would have nowhere to go. Has comes first
// so that at() is not reached for an absent key.
void ScheduleView::selectUsers(VariantPtr args) {
  if (!page_args::Has(args, "callback") || !args->at("callback").isFunction()) {
    LOG(WARNING) << "ScheduleView: select_users without a callback";
    return;
  }
  Variant held = args->at("callback");
  const Variant::Function callback = held.asFunction();
  DialogView* picker = Dialog(kSelectContactsDialog);
  if (!picker)
    return;
  // The function is captured by value, because the locals here may be gone when the picker
  // answers.
  picker->doModal(args, [callback](VariantPtr picked) {
    const VariantPtr reply = std::make_shared<Variant>(PickerReply(picked));
    if (picked)
      LOG(INFO) << "done ----- " << reply->dump();
    if (callback)
      callback(reply);
  });
}

// The returned pointer stays owned by this view, and it is null until create has made the panel.
View* ScheduleView::getChild(std::string name) {
  return name == kSidePanel ? side_panel_.get() : nullptr;
}

QWidget* ScheduleView::getChildContainer(std::string /*name*/) {
  return nullptr;
}

QWidget* ScheduleView::getChildWidget(std::string /*name*/) {
  return nullptr;
}

}  // namespace client_zell
