/*
 * Supplies the schedule page's address with unread counts in its query, keeps a badge in the
 * vertical bar current, opens pages in a side panel or the workbench, and shows reminders in a
 * dialog. Instances have to come from Create, which registers the observers once a shared pointer
 * owns the object. Observer calls are posted to the UI thread before they touch the view-model.
 * Accepting a reminder replaces the usual address with the reminder's, and dont_update_url_ holds
 * back the usual update meanwhile.
 */
#include "vonmir_mvvm/ui_vm/schedule_view_model.h"

#include <string>
#include <utility>

#include "base/logging.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/im/message_box/message_box_manager.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/url_for_log.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_base/page_args.h"

namespace client_zell {

namespace {

const char kUrl[] = "url";
const char kNeedReload[] = "reload";
const char kSettingTitle[] = "setting_title";
const char kSettingUrl[] = "setting_url";
const char kRedirectUrl[] = "redirect_url";
const char kPage[] = "schedule";
const char kVerticalBar[] = "MainView.VerticalBar";
const char kWorkbench[] = "MainView.WorkbenchView";
const char kSidePanel[] = "SidePanel";
const char kSidePanelViewModel[] = "ScheduleSidePanelViewModel";
const char kScheduleButton[] = "button_schedule";
const char kNotifyDialog[] = "ScheduleNotifyDialog";
constexpr long kSidePanelWidth = 480;
constexpr long kSchedulePageIndex = 6;

VariantPtr Fresh(Variant::Map map) {
  return std::make_shared<Variant>(std::move(map));
}

// A property that is unset or not a string reads as empty text.
std::string PropertyText(ViewModel& model, const char* name) {
  VariantPtr value = model.getProperty(name);
  return value && value->isString() ? value->asConstString() : std::string();
}

}  // namespace

// static
std::shared_ptr<ScheduleViewModel> ScheduleViewModel::Create() {
  // Registration is a second step because the observers capture a weak handle to the object, and
  // none can be had while the constructor is still running.
  auto model = std::make_shared<ScheduleViewModel>();
  model->listen();
  return model;
}

ScheduleViewModel::ScheduleViewModel() {
  // Inactive still: stored, no handler runs.
  setProperty(kSettingTitle, std::make_shared<Variant>(""), true);
  setProperty(kSettingUrl, std::make_shared<Variant>(""), true);
  setProperty(kRedirectUrl, std::make_shared<Variant>(""), true);
  setProperty(kNeedReload, std::make_shared<Variant>(true), true);
  // Called directly to set the first address and badge from the current counts. It checks for the
  // UI thread, so the object has to be created there.
  onTodoUnreadChanged();
}

// Puts null in place of both observers under the same key, this, so that no function stays
// registered for a destroyed object. A task already posted holds only a weak handle.
ScheduleViewModel::~ScheduleViewModel() {
  biz::MessageBoxManager& box = biz::MessageBoxManager::Instance();
  box.registerTodoObserver(this, nullptr);
  box.registerScheduleObserver(this, nullptr);
}

void ScheduleViewModel::listen() {
  const std::weak_ptr<ScheduleViewModel> weak = WeakSelf(this);
  biz::MessageBoxManager& box = biz::MessageBoxManager::Instance();
  // The observers run on the thread that made the change: there they touch nothing of the view-model.
  box.registerTodoObserver(this,
                           [weak] { PostToUi(weak, [](ScheduleViewModel& model) { model.onTodoUnreadChanged(); }); });
  // The notification is copied into the posted task, since the reference is only good for the
  // duration of the observer's call.
  box.registerScheduleObserver(this, [weak](const biz::MessageBoxScheduleNotify& notify) {
    PostToUi(weak, [notify](ScheduleViewModel& model) { model.onScheduleNotify(notify); });
  });
}

bool ScheduleViewModel::actionImpl(int code, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  switch (code) {
    case base_view_mode::kActionRegisterWebEvent:
      browser_id_ = page_args::Int(args, "browser_id");
      return true;
    case schedule_view_model::kActionOpenSetting:
      return openSetting();
    case schedule_view_model::kActionOpenSidePanel:
      return openSidePanel(args);
    default:
      return false;
  }
}

// Rebuilds the address on each activation so that the page comes up with the current counts,
// except while a reminder's address is being shown.
void ScheduleViewModel::activate() {
  CEF_REQUIRE_UI_THREAD();
  ViewModel::activate();
  updateUrl();
}

void ScheduleViewModel::inactivate() {
  CEF_REQUIRE_UI_THREAD();
  ViewModel::inactivate();
}

// With 2 approvals and 5 calendar items the page's path is followed by
// "?approvalNum=2&calendarNum=5".
void ScheduleViewModel::updateUrl() {
  // Set only while onReminderAnswer switches the page, whose address must not be overwritten then.
  if (dont_update_url_)
    return;
  biz::MessageBoxManager& box = biz::MessageBoxManager::Instance();
  const uint32_t approval = box.GetTodoAppUnread(biz::app_approval);
  const uint32_t calendar = box.GetTodoAppUnread(biz::app_calendar);
  const std::string url = biz::WebContentManager::Instance().GetHtmlPath(kPage) +
                          "?approvalNum=" + std::to_string(approval) + "&calendarNum=" + std::to_string(calendar);
  setProperty(kUrl, std::make_shared<Variant>(url), true);
}

void ScheduleViewModel::onTodoUnreadChanged() {
  CEF_REQUIRE_UI_THREAD();
  const long approval = biz::MessageBoxManager::Instance().GetTodoAppUnread(biz::app_approval);
  // The calendar count reaches only the page address, never the badge.
  if (View* bar = View::getViewFromPath(kVerticalBar)) {
    // The badge takes its count as text, "3" for 3, unlike the page's event below, which carries a
    // number.
    bar->notify(vertical_bar_view::kViewEventUpdateRedPoint,
                Fresh({{"button_name", Variant(kScheduleButton)}, {"count", Variant(std::to_string(approval))}}));
  }
  updateUrl();
  // A shown page takes the counts as an event rather than a reload.
  View* view = getView();
  // A hidden page gets no event; its next activation rebuilds the address from the counts of that
  // moment.
  if (view && view->info().is_visible)
    view->notify(schedule_view::kViewFireUnread, Fresh({{"approval", Variant(approval)}, {"calendar", Variant(0L)}}));
}

// Opens whatever the two setting properties hold at this moment; the constructor sets both to
// empty text.
bool ScheduleViewModel::openSetting() {
  reloadSidePanel(PropertyText(*this, kSettingTitle), PropertyText(*this, kSettingUrl));
  return true;
}

// The result tells whether the arguments were usable, not whether a page opened: null, a non-map
// and an empty map give false, while a missing workbench or side panel still gives true.
bool ScheduleViewModel::openSidePanel(VariantPtr args) {
  if (!args || !args->isMap() || args->asConstMap().empty())
    return false;
  const std::string url = page_args::Text(args, "redirect_url");
  const std::string title = page_args::Text(args, "title");
  LOG(INFO) << title << " ###url:" << utility::UrlForLog(url);
  if (page_args::Bool(args, "with_tab_bar")) {
    // The workbench titles its tab itself.
    if (View* workbench = View::getViewFromPath(kWorkbench))
      workbench->notify(workbench_view::kViewEventOpenApp,
                        Fresh({{"redirectUrl", Variant(url)}, {"title", Variant("")}}));
    return true;
  }
  reloadSidePanel(title, url);
  return true;
}

// Looks the panel up on each call instead of keeping a pointer to it. The request names
// ScheduleSidePanelViewModel as the panel's view-model, the class that passes a user selection
// back to the schedule page.
void ScheduleViewModel::reloadSidePanel(const std::string& title, const std::string& url) {
  View* view = getView();
  View* panel = view ? view->getChild(kSidePanel) : nullptr;
  if (!panel) {
    LOG(WARNING) << "ScheduleViewModel: no side panel, page not opened";
    return;
  }
  panel->notify(base_event::kViewEventReloadWindow, Fresh({{"side_panel_vm_name", Variant(kSidePanelViewModel)},
                                                           {"window_title", Variant(title)},
                                                           {"show_title", Variant(true)},
                                                           {"width", Variant(kSidePanelWidth)},
                                                           {"url", Variant(url)}}));
}

void ScheduleViewModel::onScheduleNotify(const biz::MessageBoxScheduleNotify& notify) {
  CEF_REQUIRE_UI_THREAD();
  LOG(INFO) << "onScheduleNotify -------------------------" << notify.id << utility::UrlForLog(notify.url)
            << notify.title << notify.sub_title << notify.subject << notify.location << notify.start_time
            << notify.end_time;
  DialogView* dialog = DialogContainer::Instance().getObject(kNotifyDialog, true);
  // Without the dialog nobody can accept the reminder, so the page's address is left alone as
  // well.
  if (!dialog) {
    LOG(WARNING) << "ScheduleViewModel: no " << kNotifyDialog << ", reminder dropped";
    return;
  }
  // The page's address stays out of the dialog; the answer brings the page there.
  VariantPtr request = Fresh({{"id", Variant(notify.id)},
                              {"title", Variant(notify.title)},
                              {"sub_title", Variant(notify.sub_title)},
                              {"subject", Variant(notify.subject)},
                              {"location", Variant(notify.location)},
                              {"start_time", Variant(static_cast<unsigned long>(notify.start_time))},
                              {"end_time", Variant(static_cast<unsigned long>(notify.end_time))}});
  // The dialog outlives this view-model and answers on the UI thread.
  const std::weak_ptr<ScheduleViewModel> weak = WeakSelf(this);
  // Copied because the notification may be gone by the time the user answers.
  const std::string url = notify.url;
  dialog->showDialog(request, [weak, url](VariantPtr answer) {
    if (std::shared_ptr<ScheduleViewModel> model = weak.lock())
      model->onReminderAnswer(url, answer);
  });
}

// Only an answer of true moves the page; null, a value that is not a boolean, and false change
// nothing.
void ScheduleViewModel::onReminderAnswer(const std::string& url, VariantPtr answer) {
  CEF_REQUIRE_UI_THREAD();
  if (!answer || !answer->isBool() || !answer->asBool())
    return;
  // Raised before the switch because activate calls updateUrl, which would put the usual address
  // over the reminder's. This relies on the switch activating the page before notify returns.
  dont_update_url_ = true;
  setProperty(kUrl, std::make_shared<Variant>(url), true);
  // Switching shows the page even when it is the current one; its activation leaves the reminder's address.
  if (View* bar = View::getViewFromPath(kVerticalBar))
    bar->notify(vertical_bar_view::kViewEventSwitchView, std::make_shared<Variant>(kSchedulePageIndex));
  // Lowered again so that the next count change or activation brings back the usual address.
  dont_update_url_ = false;
}

}  // namespace client_zell
