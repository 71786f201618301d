/*
 * Opens a conversation in the main window through a chain of asynchronous engine calls, and turns
 * a conversation into a record for the views. A switch reads the conversation, unhides it if
 * needed, lists its members and has their profiles looked up, and then posts Select to the UI
 * thread. The ticket taken at the start travels with the chain, so that an overtaken switch
 * selects nothing. A failure before the profile lookup ends the chain without a selection; a
 * failure of the lookup itself does not.
 */
#include "vonmir_mvvm/ui_vm/im_view_mode.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/current_user.h"
#include "biz/im/im_conversation.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/base_proto.h"
#include "vonmir_mvvm/ui_base/base_proto_define.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_base/view_events.h"

namespace client_zell {

namespace {

using ostrel::yorb::OVXConversation;

// The navigation bar's index of the messages page.
constexpr long kMessagesPage = 0;

// On the UI thread: the record takes the conversation's parent, the navigation bar shows the messages page and
// the list selects the record.
void Select(const VariantPtr& record, const OVXConversation& conversation) {
  // The parent is written into the caller's own record, before the list is notified with that same
  // record.
  if (record && record->isMap())
    ProtoWriter(proto_define::swtich_conversation, record).set_string("parent_cid", conversation.parent_id);
  if (View* bar = View::getViewFromPath("MainView.VerticalBar"))
    bar->notify(vertical_bar_view::kViewEventSwitchView, std::make_shared<Variant>(kMessagesPage));
  if (View* list = View::getViewFromPath("MainView.IMView.ListView"))
    list->notify(im_list_view::kViewEventSelectConversation, record);
}

}  // namespace

IMViewModel::IMViewModel() : switches_(std::make_unique<LatestRequest>()) {}

// Defined here because the header only forward-declares LatestRequest, and unique_ptr needs the
// complete type to delete it.
IMViewModel::~IMViewModel() = default;

bool IMViewModel::actionImpl(int code, VariantPtr value) {
  CEF_REQUIRE_UI_THREAD();
  if (code == im_view_mode::kActionSwitchConversation)
    return switchConversation(value);
  return false;
}

bool IMViewModel::switchConversation(VariantPtr record) {
  CEF_REQUIRE_UI_THREAD();
  // Stays empty when the record is null or not a map; the chain below starts all the same.
  std::string cid;
  if (record && record->isMap())
    cid = ProtoReader(proto_define::swtich_conversation, record).get_string("cid");
  // The ticket is drawn now, not when the answers arrive. If switch A starts, then switch B, and
  // A's chain ends last, A's older ticket keeps it from replacing B's selection.
  auto select_on_ui = [weak = WeakSelf(this), ticket = switches_->Next(), record](const OVXConversation& conversation) {
    PostToUi(weak, ticket, [record, conversation](IMViewModel&) { Select(record, conversation); });
  };
  auto list_members = [cid, select_on_ui](const OVXConversation& conversation) {
    biz::IMConversation::Instance().ListMembers(
        cid, 0, 9999,
        [select_on_ui, conversation](const std::vector<ostrel::yorb::OVXGroupMember>& members) {
          const int64_t own_id = biz::CurrentUser::GetOpenId();
          std::vector<int64_t> uids;
          for (const auto& member : members) {
            // Zero marks a text without leading digits: "12ab" gives 12 and is kept, "ab" leaves 0
            // and is skipped below.
            int64_t uid = 0;
            // Best effort: an imperfect text still gives what it starts with.
            base::StringToInt64(member.uid.uid, &uid);
            if (uid != 0 && uid != own_id)
              uids.push_back(uid);
          }
          // The returned profiles are not read here; the call matters for its order, since the
          // selection waits for its answer. It is also made when uids is empty, as in a group
          // whose one member is the current user.
          biz::ContactManager::Instance().GetUserProfileLightByIds(
              uids,
              [select_on_ui, conversation](const std::list<biz::ContactManager::UserProfilePtr>&) {
                select_on_ui(conversation);
              },
              [select_on_ui, conversation](const biz::ErrorResult& error) {
                LOG(ERROR) << "GetUserProfileLightByIds error=" << error.debugString();
                // Missing profiles do not stop the switch, so the failure path selects just as the
                // success path does.
                select_on_ui(conversation);
              });
        },
        [](const biz::ErrorResult& error) { LOG(ERROR) << "ListMembers error=" << error.debugString(); });
  };
  biz::IMConversation::Instance().GetConversation(
      cid,
      [list_members](const OVXConversation& conversation) {
        if (conversation.status != ostrel::yorb::CONV_STATUS_HIDE)
          return list_members(conversation);
        // The members are listed only after the conversation has been made visible. The copy
        // passed on was read before that, so its status still says hidden; Select uses nothing but
        // its parent_id.
        biz::IMConversation::Instance().ShowConversation(
            conversation.cid, [list_members, conversation] { list_members(conversation); },
            [](const biz::ErrorResult&) {});
      },
      [](const biz::ErrorResult&) {});
  // True means that the chain was started, not that the conversation was found.
  return true;
}

VariantPtr OVXConversationToConvVariant(const OVXConversation& conversation) {
  auto record = std::make_shared<Variant>(Variant::Map());
  Variant& r = *record;
  r["cid"] = Variant(conversation.cid);
  int64_t uid = 0;
  if (conversation.type == ostrel::yorb::CONV_TYPE_SINGLE && conversation.userids.size() >= 2) {
    int64_t first = 0;
    int64_t second = 0;
    // Both ids must parse before "uid" and "type" are written, so a record has both keys or
    // neither.
    if (page_args::IntFromText(conversation.userids[0].uid, &first) &&
        page_args::IntFromText(conversation.userids[1].uid, &second)) {
      // The peer is whichever id is not the current user's: with own id 7, the pairs 7, 9 and 9, 7
      // both give 9.
      r["uid"] = Variant(static_cast<long>(first == biz::CurrentUser::GetOpenId() ? second : first));
      r["type"] = Variant("single");
    }
  } else if (conversation.type == ostrel::yorb::CONV_TYPE_GROUP &&
             page_args::IntFromText(conversation.owner_uid.uid, &uid)) {
    r["uid"] = Variant(static_cast<long>(uid));
    r["type"] = Variant("group");
  }
  r["icon"] = Variant(conversation.icon);
  return record;
}

}  // namespace client_zell
