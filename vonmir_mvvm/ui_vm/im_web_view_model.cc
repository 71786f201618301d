/*
 * Turns requests from a web page into notifications for native views. Opening a page or the
 * announcement settings sends a reload request to the side panel under this view-model's own view,
 * while a conversation switch goes to the message view by its full path. Arguments are read by key
 * from the page's value, and an absent target view is passed over in silence.
 */
#include "vonmir_mvvm/ui_vm/im_web_view_model.h"

#include <memory>
#include <string>

#include "biz/biz_others/web_content_manager.h"
#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_base/page_args.h"

namespace client_zell {

namespace {

const char kIMView[] = "MainView.IMView";
const char kSidePanel[] = "SidePanel";
const char kSidePanelViewModel[] = "SidePanelViewModel";
const char kSettingPage[] = "announcementSetting";
const int64_t kSettingPanelWidth = 360;
const int64_t kPagePanelWidth = 588;

// Builds the record that both panel actions send with kViewEventReloadWindow; they differ in the
// title flag, the width and the URL.
VariantPtr SidePanelRequest(bool show_title, int64_t width, const std::string& url) {
  Variant::Map request;
  request["side_panel_vm_name"] = Variant(kSidePanelViewModel);
  request["window_title"] = Variant("");
  request["show_title"] = Variant(show_title);
  request["width"] = Variant(static_cast<long>(width));
  request["url"] = Variant(url);
  return std::make_shared<Variant>(request);
}

}  // namespace

bool IMWebViewModel::actionImpl(int action, VariantPtr vt) {
  switch (action) {
    case im_web_view_mode::kActionOpenSidePannel:
      return openSidePannel(vt);
    case im_web_view_mode::kActionOpenSettingSidePannel:
      return openSettingSidePannel(vt);
    case im_web_view_mode::kActionSwitchConversation:
      return switchConversation(vt);
    default:
      return false;
  }
}

bool IMWebViewModel::switchConversation(VariantPtr vt) {
  // A fresh record is filled instead of forwarding the page's value, so the message view receives
  // the fields set here whatever else the page sent.
  VariantPtr record = ProtoFactory::create(proto_define::swtich_conversation);
  ProtoWriter writer(proto_define::swtich_conversation, record);
  // The group settings pages send only "cid": the others then stay empty.
  writer.set_string("cid", page_args::Text(vt, "cid"));
  writer.set_string("mid", page_args::Text(vt, "mid"));
  writer.set_string("created_at", page_args::Text(vt, "created_at"));
  writer.set_bool("open_setting", false);
  writer.set_bool("scroll", true);
  // Without a message view the record is dropped, and the action still counts as handled.
  if (View* im_view = View::getViewFromPath(kIMView))
    im_view->notify(im_view::kViewEventSwitchConversation, record);
  return true;
}

bool IMWebViewModel::openSettingSidePannel(VariantPtr vt) {
  std::string url = biz::WebContentManager::Instance().GetHtmlPath(kSettingPage);
  // The two keys become the query of the local settings page: "a1" and "m2" give
  // "?appKey=a1&msgKey=m2" after its path.
  url += "?appKey=" + page_args::Text(vt, "app_key") + "&msgKey=" + page_args::Text(vt, "msg_key");
  View* view = getView();
  // The panel is looked up at each call, not kept, and a view-model without a view skips the
  // notification.
  if (View* panel = view ? view->getChild(kSidePanel) : nullptr)
    panel->notify(base_event::kViewEventReloadWindow, SidePanelRequest(false, kSettingPanelWidth, url));
  return true;
}

bool IMWebViewModel::openSidePannel(VariantPtr vt) {
  // The page's tab bar flag decides whether the panel shows its title.
  const bool with_tab_bar = page_args::Bool(vt, "with_tab_bar");
  View* view = getView();
  if (View* panel = view ? view->getChild(kSidePanel) : nullptr)
    panel->notify(base_event::kViewEventReloadWindow,
                  SidePanelRequest(with_tab_bar, kPagePanelWidth, page_args::Text(vt, "redirect_url")));
  return true;
}

}  // namespace client_zell
