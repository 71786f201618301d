#include "vonmir_mvvm/ui_vm/conv_setting_side_panel_view_model.h"

#include <vector>

#include "base/logging.h"
#include "biz/im/im_conversation.h"
#include "cef_jsapi/browser/cef_js_event_center.h"
#include "cefclient/browser/main_context.h"
#include "cefclient/browser/qt/cef_window_manager.h"
#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_base/page_args.h"

namespace client_zell {

namespace {

using namespace conv_setting_side_panel_view_mode;

const char kMainViewPath[] = "MainView";
const char kIMViewPath[] = "MainView.IMView";

CefRefPtr<CefWidget> PageWidget(int64_t browser_id) {
  MainContext* context = MainContext::Get();
  CefWidgetManager* manager = context ? context->GetCefWidgetManager() : nullptr;
  if (!manager || browser_id < 0)
    return nullptr;
  return manager->GetWindowForBrowser(static_cast<int>(browser_id));
}

void Fire(const char* name, CefRefPtr<CefDictionaryValue> entry) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDictionary(0, entry);
  CefJsEventCenter::Instance().FireEvent(name, list);
}

}  // namespace

struct ConvSettingSidePanelViewModel::RegisteredPage {
  CefRefPtr<CefWidget> widget;
};

const char* const ConvSettingSidePanelViewModel::kPageEvents[15] = {
    "im.conversation.top",
    "im.conversation.notifyoff",
    "im.conversation.authorityChange",
    "im.conversation.searchableChange",
    "im.conversation.groupValidationInfoChange",
    "im.conversation.groupLiveEnableChange",
    "im.conversation.showHistoryTypeChange",
    "im.conversation.ownerChange",
    "im.conversation.memberCountChange",
    "im.conversation.titleChange",
    "im.conversation.tagChange",
    "im.conversation.computedIconChange",
    "im.streamLineMode.groupNameChange",
    "im.conversation.atAllTypeChange",
    "im.conversation.memberExtensionChange",
};

ConvSettingSidePanelViewModel::ConvSettingSidePanelViewModel() {
  // The registry's lock keeps these from running once the destructor removed them.
  biz::IMConversation::Instance().AddConvCallback(
      token(), nullptr,
      [this](const std::vector<ostrel::yorb::OVXConversation>& conversations) {
        for (const auto& conversation : conversations)
          OnUpdateConversation(conversation);
      },
      nullptr, nullptr, nullptr);
  biz::IMConversation::Instance().AddCallbackConvMemberCountChanged(
      token(), [this](const std::string& cid, int64_t count) { OnUpdateConvMemberCountChanged(cid, count); });
}

ConvSettingSidePanelViewModel::~ConvSettingSidePanelViewModel() {
  biz::IMConversation::Instance().RemoveConvCallback(token());
  biz::IMConversation::Instance().RemoveCallbackConvMemberCountChanged(token());
  if (registered_page_) {
    for (const char* name : kPageEvents)
      CefJsEventCenter::Instance().UnregistrEvent(name, registered_page_->widget.get());
  }
}

bool ConvSettingSidePanelViewModel::actionImpl(int code, VariantPtr args) {
  if (SidePanelViewModel::actionImpl(code, args))
    return true;
  switch (code) {
    case kActionCreateConversation:
      return createConversationWebEvent(args);
    case kActionAddMembers:
      return addMembers(args);
    case kActionAddGroupAdmin:
      return addGroupAdmin(args);
    case kActionAddSilencedMember:
      return addSilencedMember(args);
    case kActionAddSilencedWhiteMember:
      return addSilencedWhiteMember(args);
    case kActionSwitchConversation:
      return switchConversation(args);
    case kActionSelectUsers:
      return selectUsers(args);
    default:
      return false;
  }
}

bool ConvSettingSidePanelViewModel::registerWebEvent(VariantPtr args) {
  if (!page_args::Has(args, "browser_id")) {
    LOG(WARNING) << "ConvSettingSidePanelViewModel: no browser id to register";
    return true;
  }
  browser_id_ = page_args::Int(args, "browser_id", -1);
  // The panel registers each new view-model once; a second registration would double every event.
  if (registered_page_)
    return true;
  CefRefPtr<CefWidget> page = PageWidget(browser_id_);
  if (!page)
    return true;
  for (const char* name : kPageEvents)
    CefJsEventCenter::Instance().RegistrEvent(name, page.get());
  registered_page_.reset(new RegisteredPage{page});
  return true;
}

void ConvSettingSidePanelViewModel::OnUpdateConversation(const ostrel::yorb::OVXConversation& conversation) {
  if (conversation.type != ostrel::yorb::CONV_TYPE_GROUP)
    return;
  CefRefPtr<CefDictionaryValue> icon = CefDictionaryValue::Create();
  icon->SetString("cId", conversation.cid);
  icon->SetString("computedIcon", conversation.icon);
  Fire("im.conversation.computedIconChange", icon);
  CefRefPtr<CefDictionaryValue> title = CefDictionaryValue::Create();
  title->SetString("cId", conversation.cid);
  title->SetString("title", conversation.title);
  Fire("im.conversation.titleChange", title);
}

void ConvSettingSidePanelViewModel::OnUpdateConvMemberCountChanged(const std::string& cid, int64_t count) {
  CefRefPtr<CefDictionaryValue> entry = CefDictionaryValue::Create();
  entry->SetString("cId", cid);
  entry->SetInt("memberCount", static_cast<int32_t>(count));
  Fire("im.conversation.memberCountChange", entry);
}

bool ConvSettingSidePanelViewModel::createConversationWebEvent(VariantPtr args) {
  if (View* main = View::getViewFromPath(kMainViewPath))
    main->notify(main_view::kViewEventCreateConversation, args);
  return true;
}

bool ConvSettingSidePanelViewModel::switchConversation(VariantPtr args) {
  VariantPtr record = ProtoFactory::create(proto_define::swtich_conversation);
  ProtoWriter writer(proto_define::swtich_conversation, record);
  writer.set_string("cid", page_args::Text(args, "cid"));
  writer.set_bool("open_setting", false);
  writer.set_bool("scroll", true);
  writer.set_bool("next", true);
  if (View* im_view = View::getViewFromPath(kIMViewPath))
    im_view->notify(im_view::kViewEventSwitchConversation, record);
  return true;
}

bool ConvSettingSidePanelViewModel::addMembers(VariantPtr args) {
  notifyOwner(chat_view::kViewEventAddMembers, args);
  return true;
}

bool ConvSettingSidePanelViewModel::addGroupAdmin(VariantPtr args) {
  notifyOwner(chat_view::kViewEventAddGroupAdmin, args);
  return true;
}

bool ConvSettingSidePanelViewModel::addSilencedMember(VariantPtr args) {
  notifyOwner(chat_view::kViewEventAddSilencedMember, args);
  return true;
}

bool ConvSettingSidePanelViewModel::addSilencedWhiteMember(VariantPtr args) {
  notifyOwner(chat_view::kViewEventAddSilencedWhiteMember, args);
  return true;
}

bool ConvSettingSidePanelViewModel::selectUsers(VariantPtr args) {
  notifyOwner(chat_view::kViewEventSelectUsers, args);
  return true;
}

}  // namespace client_zell
