/*
 * Routes a title bar click, given as an action code and a conversation record, to one of four
 * handlers, which log the record and then branch on its "type" text. The handlers draw nothing
 * themselves: they pack ids, titles and page URLs into a call or a fresh map and pass it to a
 * hook, another view or a dialog. A missing receiver is skipped quietly, so true means the code
 * was known, not that something opened. Nothing is kept between clicks, so the handlers can run in
 * any order.
 */
#include "vonmir_mvvm/ui_vm/chat_title_bar_view_model.h"

#include <cstdint>
#include <memory>
#include <string>

#include "base/logging.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/contact/current_user.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_hooks.h"

namespace client_zell {

namespace {

constexpr int64_t kSidePanelWidth = 360;

// Compared with the record's "type" as exact, case-sensitive text; another spelling falls into the
// unknown branch of a handler.
const char kSingle[] = "single";
const char kGroup[] = "group";

using page_args::Int;
using page_args::Text;

// Settles a null record itself, so the "null" text of ConversationLogText does not appear in these
// lines.
void LogAction(const char* name, const VariantPtr& value) {
  LOG(INFO) << name << (value ? ConversationLogText(value) : std::string("pointer nullptr."));
}

}  // namespace

// A single chat with cid "c7" and uid 42 gives "type=single cid=c7 uid=42"; the parent id would
// stand between the two ids.
std::string ConversationLogText(const VariantPtr& record) {
  if (!record)
    return "null";
  std::string text = "type=" + Text(record, "type") + " cid=" + Text(record, "cid");
  const std::string parent = Text(record, "parent_cid");
  if (!parent.empty())
    text += " parent_cid=" + parent;
  const int64_t uid = Int(record, "uid");
  // Zero counts as no uid and is left out of the line.
  if (uid != 0)
    text += " uid=" + std::to_string(uid);
  return text;
}

bool ChatTitleBarViewModel::actionImpl(int action, VariantPtr value) {
  CEF_REQUIRE_UI_THREAD();
  switch (action) {
    case chat_title_bar_view_mode::kActionShowProfile:
      return showProfile(value);
    case chat_title_bar_view_mode::kActionAddChatMember:
      return addChatMember(value);
    case chat_title_bar_view_mode::kActionOpenSetting:
      return openSetting(value);
    case chat_title_bar_view_mode::kActionOpenHistoryRecord:
      return openHistoryRecord(value);
    default:
      return false;
  }
}

bool ChatTitleBarViewModel::showProfile(VariantPtr value) {
  LogAction("showProfile ", value);
  const std::string type = Text(value, "type");
  // An unknown type still returns true: the action was recognised, and only its record could not
  // be served.
  if (type != kSingle) {
    LOG(WARNING) << "unknown chat_type = " << type;
    return true;
  }
  // The card opens where the avatar was clicked.
  if (auto show = GetShellViewModelHooks().show_profile_popup)
    show(Int(value, "px"), Int(value, "py"), Int(value, "uid"), biz::CurrentUser::GetTenantId(), 0, false);
  return true;
}

bool ChatTitleBarViewModel::openSetting(VariantPtr value) {
  LogAction("openSetting ", value);
  const std::string type = Text(value, "type");
  // The user's own id as text, because it goes into the page's query string.
  const std::string own_id = std::to_string(biz::CurrentUser::GetOpenId());
  std::string title;
  std::string url;
  if (type == kSingle) {
    title = biz::I18NManager::Instance().GetLocalizedString("pc_conv_single_setting_window_title");
    // The two pages read the own id under different names, "myId" here and "uId" for a group, so
    // the branches cannot share this line.
    url = biz::WebContentManager::Instance().GetHtmlPath("singleConvSetting") + "?myId=" + own_id;
  } else if (type == kGroup) {
    title = biz::I18NManager::Instance().GetLocalizedString("pc_conv_group_setting_window_title");
    url = biz::WebContentManager::Instance().GetHtmlPath("groupsetting") + "?uId=" + own_id;
  } else {
    LOG(WARNING) << "unknown chat_type = " << type;
    return true;
  }
  // Joined with "&" because both branches have already opened the query with "?"; for own id 5 and
  // cid "c7" the single page's URL ends in "?myId=5&cid=c7".
  url += "&cid=" + Text(value, "cid");

  auto record = std::make_shared<Variant>(Variant::Map());
  (*record)["side_panel_vm_name"] = Variant("ConvSettingSidePanelViewModel");
  (*record)["window_title"] = Variant(title);
  (*record)["show_title"] = Variant(false);
  (*record)["width"] = Variant(static_cast<long>(kSidePanelWidth));
  (*record)["url"] = Variant(url);

  // The side panel is a sibling of the bar, so the lookup climbs to the parent and down again.
  // Each step may yield null, and then the finished record is dropped.
  View* view = getView();
  View* parent = view ? view->getParent() : nullptr;
  View* side_panel = parent ? parent->getChild("SidePanel") : nullptr;
  if (side_panel)
    side_panel->notify(base_event::kViewEventReloadWindow, record);
  return true;
}

bool ChatTitleBarViewModel::addChatMember(VariantPtr value) {
  LogAction("addChatMember ", value);
  const std::string type = Text(value, "type");
  if (type == kGroup) {
    // The bar shows no add button in a group chat.
    LOG(ERROR) << "Unimplementd, " << type;
    return true;
  }
  // Other types end here without a log line of their own; LogAction has already written the type.
  if (type != kSingle)
    return true;
  Variant::Array uids;
  // The own id goes first, then the peer's: own id 5 and peer 9 give [5, 9].
  uids.push_back(Variant(static_cast<long>(biz::CurrentUser::GetOpenId())));
  uids.push_back(Variant(static_cast<long>(Int(value, "uid"))));
  auto record = std::make_shared<Variant>(Variant::Map());
  (*record)["uids"] = Variant(uids);
  if (View* main_view = View::getViewFromPath("MainView"))
    main_view->notify(main_view::kViewEventCreateConversation, record);
  return true;
}

bool ChatTitleBarViewModel::openHistoryRecord(VariantPtr value) {
  LogAction("openHistoryRecord ", value);
  // Made on this first request whatever the chat type, as the dialog container keeps it from then on.
  DialogView* dialog = DialogContainer::Instance().getObject("HistoryMessageDialog", true);
  const std::weak_ptr<ViewModel> weak = weak_from_this();
  const std::string type = Text(value, "type");
  if (type != kSingle && type != kGroup) {
    LOG(WARNING) << "unknown chat_type = " << type;
    return true;
  }
  // Tested after the type, so an unknown type is logged even when there is no dialog.
  if (!dialog)
    return true;
  // Title and URL are fixed now, at the click; the posted task shares this map and does not read
  // the clicked record again.
  auto record = std::make_shared<Variant>(Variant::Map());
  (*record)["window_title"] =
      Variant(biz::I18NManager::Instance().GetLocalizedString("pc_conv_history_record_window_title"));
  (*record)["url"] =
      Variant(biz::WebContentManager::Instance().GetHtmlPath("searchMore") + "?cid=" + Text(value, "cid"));
  // Shown after the click handler has returned; the container keeps the dialog for the life of the process.
  CefPostTask(TID_UI, [dialog, record, weak] {
    dialog->showDialog(record, [weak](VariantPtr) {
      // What the user picks is the dialog's own view-model's business.
      if (!weak.lock())
        return;
    });
  });
  return true;
}

}  // namespace client_zell
