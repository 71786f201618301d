/*
 * Carries requests from a web page to a view and on to its view-model. SidePanelUI receives the
 * page's events and calls, serves some through other views and dialogs, and passes the rest to
 * SidePanel through notifyView; SidePanel::notify then hides, reloads, retitles or looks the event
 * up in kActions. Content comes in through reload, which binds a new view-model before it
 * navigates, while hiding sends the page back to the blank one. create has to come first, and
 * since ui_ turns null when the widget is deleted, the view's methods test it.
 */
#include "vonmir_ui/ui/side_panel.h"

#include <QCursor>
#include <QEvent>
#include <QHideEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QToolButton>

#include <memory>
#include <utility>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/current_user.h"
#include "biz/im/im_file_downloader.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "cefclient/browser/main_context.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "utility/string_helper.h"
#include "utility/url_for_log.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"
#include "vonmir_ui/ui/web_modal.h"
#include "vonmir_ui/ui/window_fit.h"
#include "vonmir_ui/ui_base/base_view.h"
#include "vonmir_ui/ui_base/delete_screen.h"

namespace client_zell {

namespace {

using page_args::Has;
using page_args::Text;

const char kBlankPage[] = "about:blank";
const char kDefaultViewModel[] = "SidePanelViewModel";
const char kOpenedViewModel[] = "ScheduleSidePanelViewModel";
const char kConversationListPath[] = "MainView.IMView.ListView";
const char kWorkbenchPath[] = "MainView.WorkbenchView";
const char kMsgBoxDialog[] = "MsgBoxDialog";
const char kWebModal[] = "WebModal";
const char kFileDialog[] = "FileDialog";
const char kOffsetY[] = "offset_y";
constexpr int kDefaultWidth = 588;
constexpr int64_t kOpenedWidth = 480;
constexpr int64_t kMessageBoxWidth = 430;
constexpr int64_t kMessageBoxHeight = 240;
constexpr int kSuccessToast = 0;
const char kPageStyle[] = "border:1px groove gray;";
const char* const kPageEvents[] = {"openapi.event.emit", "im.conversation.disableRead",
                                   "im.conversation.banwordsTypeChange"};

// The view events that become actions of the bound view-model.
const struct {
  int event;
  int action;
} kActions[] = {
    {side_panel::kViewEventCreateConversation, 1004},     {side_panel::kViewEventAddMembers, 1005},
    {side_panel::kViewEventAddGroupAdmin, 1006},          {side_panel::kViewEventAddSilencedMember, 1007},
    {side_panel::kViewEventAddSilencedWhiteMember, 1008}, {side_panel::kViewEventSelectUsers, 256},
    {side_panel::kViewEventSwitchConversation, 1009},
};

// The host events handed to the view as they came.
const struct {
  const char* name;
  int event;
} kPassedOn[] = {
    {"create_conversation", side_panel::kViewEventCreateConversation},
    {"active_conv", side_panel::kViewEventSwitchConversation},
    {"set_window_title", base_event::kViewEventSetWindowTitle},
};

// The host calls whose record, with the page's reply stored as "callback", goes to the view.
const struct {
  const char* name;
  int event;
} kContactRequests[] = {
    {"add_members", side_panel::kViewEventAddMembers},
    {"add_group_admin", side_panel::kViewEventAddGroupAdmin},
    {"add_silenced_member", side_panel::kViewEventAddSilencedMember},
    {"add_silenced_white_member", side_panel::kViewEventAddSilencedWhiteMember},
    {"select_users", side_panel::kViewEventSelectUsers},
};

DialogView* Dialog(const char* name) {
  return DialogContainer::Instance().getObject(name, name, true);
}

}  // namespace

SidePanelUI::SidePanelUI(QWidget* parent) : BaseQtUI<EasyPopupWindow>(parent) {}

SidePanelUI::~SidePanelUI() {
  // The event centre keeps bare pointers: none may outlive this page.
  if (cef_widget_) {
    for (const char* name : kPageEvents)
      CefJsEventCenter::Instance().UnregistrEvent(name, cef_widget_.get());
  }
  // Comes after the loop, which still needs the page pointer that is given up here.
  ReleasePageWidget(cef_widget_, token());
}

void SidePanelUI::setupUi(VariantPtr args) {
  const WebPageFrame frame = MakeWebPageFrame(this);
  title_widget_ = frame.title_bar;
  title_ = frame.title;
  close_button_ = frame.close_button;
  connect(close_button_, &QToolButton::clicked, this, &QWidget::hide);

  CefWidgetConfig config;
  config.with_controls = true;
  config.with_osr = false;
  config.url = kBlankPage;
  ReleasePageWidget(cef_widget_, token());
  MainContext* context = MainContext::Get();
  CefWidgetManager* manager = context ? context->GetCefWidgetManager() : nullptr;
  if (manager) {
    // The manager gets a factory rather than a finished widget, so the page widget is made inside
    // its call, with this panel as parent.
    cef_widget_ = manager->CreateCefWidget<ZVCefView>(
        config, std::function<CefRefPtr<ZVCefView>()>([this] { return new ZVCefView(this); }));
  } else {
    LOG(ERROR) << "SidePanelUI: no widget manager, the panel has no page";
    // A directly made widget keeps cef_widget_ non-null, which the styling, layout and binding
    // below rely on.
    cef_widget_ = new ZVCefView(this);
  }
  cef_widget_->setStyleSheet(kPageStyle);
  frame.layout->addWidget(cef_widget_.get());

  if (Has(args, "show_title"))
    showTitle(page_args::Bool(args, "show_title"));
  // Both handlers capture this, so they must not outlive the panel; the token, this object's
  // address, is what the destructor passes to have them unbound. The first handler takes one-way
  // events, the second calls that carry a reply.
  cef_widget_->bindHandler(
      token(), [this](const std::string& name, VariantPtr param) { cefHandlerEvent(name, param); },
      [this](const std::string& name, VariantPtr param, std::function<void(VariantPtr)> reply) {
        cefHandlerCall(name, param, std::move(reply));
      });
  for (const char* name : kPageEvents)
    CefJsEventCenter::Instance().RegistrEvent(name, cef_widget_.get());
}

void SidePanelUI::updateSizeAndPostion() {
  QWidget* parent = parentWidget();
  if (!parent)
    return;
  const int offset = property(kOffsetY).toInt();
  // The height is set first because size() below reads it. With an owner at (200, 100) of 1000 x
  // 700, offset 60 and width 588, the panel is 640 high and starts at x 200 + 1000 - 588 = 612, y
  // 160.
  setFixedHeight(parent->height() - offset);
  const QPoint origin = parent->mapToGlobal(QPoint(0, 0));
  const QRect flush_right(QPoint(origin.x() + parent->width() - width(), origin.y() + offset), size());
  // Beside an owner narrower than the panel it would start off the screen: across, it stays on the screen;
  // down, it spans its owner.
  const QRect area = MainScreenArea();
  // The bounding area borrows the panel's own y and height, so only x can change. An owner 400
  // wide at x 0 would give 400 - 588 = -188, the case this is for.
  move(KeptInside(flush_right, QRect(area.x(), flush_right.y(), area.width(), flush_right.height())).topLeft());
}

void SidePanelUI::navigate(const std::string& url) {
  if (cef_widget_)
    cef_widget_->Navigate(utility::UTF8ToWide(url));
}

int64_t SidePanelUI::GetBrowserId() {
  if (!cef_widget_ || !cef_widget_->GetBrowser())
    return -1;
  return cef_widget_->GetBrowser()->GetIdentifier();
}

void SidePanelUI::setTitle(const std::string& text) {
  // The label comes from setupUi and is not tested, so setup must have run; the same holds for the
  // title bar in showTitle.
  title_->setText(QString::fromStdString(text));
}

void SidePanelUI::showTitle(bool visible) {
  title_widget_->setVisible(visible);
}

bool SidePanelUI::eventFilter(QObject* watched, QEvent* event) {
  // The filter runs before the parent has handled the event, so placement waits for the event
  // loop. With this as the timer's context, nothing runs if the panel is deleted meanwhile.
  if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    QTimer::singleShot(0, this, &SidePanelUI::updateSizeAndPostion);
  return BaseQtUI<EasyPopupWindow>::eventFilter(watched, event);
}

void SidePanelUI::showEvent(QShowEvent* event) {
  // Installing the same filter object again does not make it run twice, so repeated show events do
  // no harm.
  if (QWidget* parent = parentWidget())
    parent->installEventFilter(this);
  BaseQtUI<EasyPopupWindow>::showEvent(event);
}

void SidePanelUI::hideEvent(QHideEvent* event) {
  // A hidden panel holds no page.
  navigate(kBlankPage);
  if (QWidget* parent = parentWidget())
    parent->removeEventFilter(this);
  BaseQtUI<EasyPopupWindow>::hideEvent(event);
}

void SidePanelUI::notifyView(int event, VariantPtr args) {
  // Without a view the event is dropped.
  if (View* view = getView())
    view->notify(event, std::move(args));
}

void SidePanelUI::cefHandlerEvent(const std::string& name, VariantPtr args) {
  for (const auto& passed_on : kPassedOn) {
    if (name == passed_on.name) {
      // The same record goes on, not a copy, and the first matching name ends the search; a name
      // found neither here nor below is ignored.
      notifyView(passed_on.event, args);
      return;
    }
  }
  // Goes straight to the conversation list instead of this panel's view, and is lost when that
  // list does not exist.
  if (name == "quit_group") {
    if (View* list = View::getViewFromPath(kConversationListPath))
      list->notify(im_list_view::kViewEventRemoveConversation, args);
  } else if (name == "show_view_toast") {
    ViewHelper::ShowMainViewToast(Text(args, "text"), static_cast<int>(page_args::Int(args, "type")));
  } else if (name == "show_toast") {
    // Differs from the event above only in the key that holds the text: "message" here, "text"
    // there.
    ViewHelper::ShowMainViewToast(Text(args, "message"), static_cast<int>(page_args::Int(args, "type")));
  } else if (name == "show_profile") {
    showProfile(args);
  } else if (name == "close_window") {
    notifyView(base_event::kViewEventCloseWindow, VariantPtr());
  } else if (name == "close_local_side_panel") {
    notifyView(side_panel::kViewEventCloseLocalSidePanel, VariantPtr());
  } else if (name == "open_side_panel") {
    openSidePanel(args);
  }
}

void SidePanelUI::showProfile(VariantPtr args) {
  LOG(INFO) << "show_profile " << (args ? args->dump() : std::string());
  const QPoint cursor = QCursor::pos();
  // Best effort, as pages send it: leading blanks skipped, the leading number taken, else 0.
  int64_t uid = 0;
  // The result is ignored because the conversion reports failure for text such as "42x" yet still
  // leaves 42 in uid.
  base::StringToInt64(Text(args, "uid"), &uid);
  const bool from_contact = page_args::Bool(args, "is_from_contact");
  if (auto show = GetShellViewModelHooks().show_profile_popup)
    show(cursor.x(), cursor.y(), uid, biz::CurrentUser::GetTenantId(), 0, from_contact);
}

void SidePanelUI::openSidePanel(VariantPtr args) {
  const std::string url = Text(args, "redirect_url");
  // With a tab bar the address goes to the workbench, and this panel stays as it is even when
  // there is no workbench to take it.
  if (page_args::Bool(args, "with_tab_bar")) {
    // The workbench titles its page itself.
    if (View* workbench = View::getViewFromPath(kWorkbenchPath)) {
      workbench->notify(workbench_view::kViewEventOpenApp,
                        std::make_shared<Variant>(Variant::Map{{"redirectUrl", Variant(url)}, {"title", Variant("")}}));
    }
    return;
  }
  // The panel reuses itself: the event comes back through SidePanel::notify to reload, which swaps
  // in the named view-model and narrows the panel from the default 588 to 480.
  notifyView(base_event::kViewEventReloadWindow,
             std::make_shared<Variant>(Variant::Map{{"side_panel_vm_name", Variant(kOpenedViewModel)},
                                                    {"window_title", Variant(Text(args, "title"))},
                                                    {"show_title", Variant(true)},
                                                    {"width", Variant(static_cast<long>(kOpenedWidth))},
                                                    {"url", Variant(url)}}));
}

// The reply is moved into at most one branch, each of which returns or ends the function, so it is
// not touched after the move. As a call, "open_side_panel" opens a modal page, while the event of
// that name reloads this panel.
void SidePanelUI::cefHandlerCall(const std::string& name, VariantPtr args, std::function<void(VariantPtr)> reply) {
  if (name == "show_msg_box") {
    showMessageBox(args, std::move(reply));
    return;
  }
  for (const auto& request : kContactRequests) {
    if (name == request.name) {
      // The reply is written into the page's own record, which therefore has to be a map.
      if (!args || !args->isMap()) {
        LOG(WARNING) << "SidePanelUI: " << name << " without a record";
        return;
      }
      (*args)["callback"] = Variant(Variant::Function(std::move(reply)));
      // From here "add_members", for example, reaches SidePanel::notify as kViewEventAddMembers
      // and the view-model as action 1005, with the reply still inside the record.
      notifyView(request.event, args);
      return;
    }
  }
  if (name == "open_side_panel")
    openModalPage(args, std::move(reply));
  else if (name == "show_save_file_dialog")
    SavePageAttachment(args);
}

void SidePanelUI::showMessageBox(VariantPtr args, std::function<void(VariantPtr)> reply) {
  DialogView* box = Dialog(kMsgBoxDialog);
  // Style, width and height are written into the record below, replacing what the page sent, so it
  // must be a map.
  if (!box || !args || !args->isMap())
    return;
  (*args)["style"] = Variant("normal");
  (*args)["width"] = Variant(static_cast<long>(kMessageBoxWidth));
  (*args)["height"] = Variant(static_cast<long>(kMessageBoxHeight));
  box->doModal(args, [reply](VariantPtr result) {
    if (!reply)
      return;
    // Only index 0 counts as the left button and answers 1; index 1, or an answer without the key,
    // gives 0.
    const bool left = Has(result, "buttonIndex") && page_args::Int(result, "buttonIndex", -1) == 0;
    reply(std::make_shared<Variant>(Variant::Map{{"result", Variant(left ? 1L : 0L)}}));
  });
}

void SidePanelUI::openModalPage(VariantPtr args, std::function<void(VariantPtr)> reply) {
  DialogView* modal = Dialog(kWebModal);
  if (!modal)
    return;
  Variant::Map request{{"window_title", Variant(Text(args, "window_title"))},
                       {"show_title", Variant(true)},
                       {"url", Variant(Text(args, "url"))}};
  // A side the page did not give stays absent from the request instead of becoming 0.
  for (const char* key : {"width", "height"}) {
    if (Has(args, key))
      request[key] = Variant(static_cast<long>(page_args::Int(args, key)));
  }
  // The content request goes ahead of doModal, which itself carries no arguments.
  modal->notify(base_event::kViewEventReloadWindow, std::make_shared<Variant>(request));
  modal->doModal(VariantPtr(), [reply](VariantPtr result) {
    if (reply)
      reply(result);
  });
}

void SavePageAttachment(VariantPtr args) {
  LOG(INFO) << "show_save_file_dialog " << (args ? args->dump() : std::string());
  DialogView* dialog = Dialog(kFileDialog);
  if (!dialog)
    return;
  const std::string file_name = Text(args, "fileName");
  const std::string media_id = Text(args, "url");
  // The name and media id are captured by value, since the callback may run after this function
  // has returned.
  dialog->doModal(std::make_shared<Variant>(Variant::Map{{"file_name", Variant(file_name)}}), [file_name, media_id](
                                                                                                  VariantPtr chosen) {
    // No path means no file was chosen, and nothing is downloaded.
    const std::string path = Text(chosen, "save_path");
    if (path.empty())
      return;
    // Both answers may come on the download's own thread: they only log and post a toast.
    biz::IMFileDownloader::Instance().DownloadCommonFile(
        media_id, path, nullptr, nullptr, nullptr,
        [file_name](const std::string& saved) {
          LOG(INFO) << "Download Success " << saved;
          std::string text = biz::I18NManager::Instance().GetLocalizedString("pc_schedule_download_attachment_success");
          // The toast shows the name the page gave, even if the user saved under another:
          // "{file_name} saved" becomes "report.pdf saved".
          base::ReplaceSubstringsAfterOffset(&text, 0, "{file_name}", file_name);
          ShowPageToast(text, kSuccessToast);
        },
        [](const biz::ErrorResult& error) { LOG(WARNING) << "Download Failure" << error.reasonA(); });
  });
}

SidePanel::SidePanel() = default;

SidePanel::~SidePanel() = default;

QWidget* SidePanel::getWidget() {
  return ui_.data();
}

QWidget* SidePanel::getContainer() {
  return ui_ ? ui_->parentWidget() : nullptr;
}

void SidePanel::create(VariantPtr args) {
  top_ = page_args::Int(args, "top");
  if (ui_)
    return;
  View* parent = getParent();
  QWidget* parent_widget = parent ? parent->getWidget() : nullptr;
  ui_ = new SidePanelUI(parent_widget);
  LOG(INFO) << "SidePanel: " << parent_widget;
  // shared_from_this needs the view to be owned by a shared pointer already, so create cannot be
  // called from a constructor.
  ui_->createQt(shared_from_this(), args);
  // Read back by updateSizeAndPostion; until it is set, the missing property converts to an offset
  // of 0.
  ui_->setProperty(kOffsetY, static_cast<int>(top_));
}

void SidePanel::show() {
  if (!ui_)
    return;
  // Placed before it is shown, so it does not appear at an earlier position first; the owner may
  // have moved while the panel was hidden and not following it.
  ui_->updateSizeAndPostion();
  ui_->show();
  ui_->raise();
}

void SidePanel::hide() {
  if (ui_)
    ui_->hide();
}

void SidePanel::dispose() {
  DeleteScreen(ui_);
}

void SidePanel::notify(int event, VariantPtr args) {
  switch (event) {
    case base_event::kViewEventCloseWindow:
    case side_panel::kViewEventCloseLocalSidePanel:
      hide();
      return;
    case base_event::kViewEventReloadWindow:
      reload(args);
      return;
    case base_event::kViewEventSetWindowTitle:
      setWindowTitle(args);
      return;
    default:
      break;
  }
  // An event absent from the table is ignored, and so is a listed one while no view-model is
  // bound, as before the first reload.
  for (const auto& row : kActions) {
    if (row.event == event) {
      if (ViewModelPtr model = viewModel())
        model->action(row.action, args);
      return;
    }
  }
}

void SidePanel::reload(VariantPtr args) {
  // Without its widget (the owner's went) the panel takes no view-model either.
  if (!ui_ || !Has(args, "url"))
    return;
  // The opener keeps its own record.
  const VariantPtr request = std::make_shared<Variant>(*args);
  const std::string url = Text(request, "url");
  LOG(INFO) << "SidePanel url: " << utility::UrlForLog(url);
  const std::string name = Has(request, "side_panel_vm_name") ? Text(request, "side_panel_vm_name") : kDefaultViewModel;
  ViewModelPtr model = ViewModeFactory::Instance().createObject(name);
  // Checked before anything changes: an unknown name leaves the bound view-model, title and page
  // as they were.
  if (!model) {
    LOG(WARNING) << "SidePanel: no view-model " << name << ", reload refused";
    return;
  }
  // The earlier view-model goes here, withdrawing its registrations before the new one registers.
  bind(model);
  // Registration precedes navigation, so the view-model knows its browser before the new page
  // starts to load. The id is -1 if the page has no browser yet.
  model->action(
      base_view_mode::kActionRegisterWebEvent,
      std::make_shared<Variant>(Variant::Map{{"browser_id", Variant(static_cast<long>(ui_->GetBrowserId()))}}));
  ui_->setTitle(Text(request, "window_title"));
  // The title bar is shown unless the opener says otherwise.
  ui_->showTitle(page_args::Bool(request, "show_title", true));
  // No wider than the main window's screen nor narrower than a usable page, whatever its opener asked.
  ui_->setFixedWidth(BoundedSide(page_args::Int(request, "width", kDefaultWidth), kDefaultWidth, kLeastPageWidth,
                                 MainScreenArea().width()));
  // A new width moves the left edge, because the panel is aligned by its right one.
  ui_->updateSizeAndPostion();
  ui_->navigate(url);
  show();
}

void SidePanel::setWindowTitle(VariantPtr args) {
  // Without the key the present title stays, instead of being cleared.
  if (ui_ && Has(args, "window_title"))
    ui_->setTitle(Text(args, "window_title"));
}

// The panel is a leaf in the view tree: this and the three methods below answer with nothing for
// whatever name is asked.
View* SidePanel::getChild(std::string /*name*/) {
  return nullptr;
}

std::vector<std::string> SidePanel::getChildNames() {
  return {};
}

QWidget* SidePanel::getChildContainer(std::string /*name*/) {
  return nullptr;
}

QWidget* SidePanel::getChildWidget(std::string /*name*/) {
  return nullptr;
}

}  // namespace client_zell
