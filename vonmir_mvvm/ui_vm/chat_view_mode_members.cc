// Members and rights: adding people to the group on show, a picker on another screen's page, the rights of the
// conversation on show as the facade reports it changed, and the conference of the conversation on show.
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/current_user.h"
#include "biz/contact/user_profile.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_conversation_util.h"
#include "include/wrapper/cef_helpers.h"
#include "rapidjson/document.h"
#include "utility/json_parse.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"
#include "vonmir_mvvm/helper/helper.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode_support.h"

namespace client_zell {

namespace {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXGroupMember;
using ProfilePtr = std::shared_ptr<biz::UserProfile>;

// The room offered in the picker is this number less the members already there.
constexpr int kMemberLimit = 999;
// Above the limit, so a group filled to 999 members still comes back in a single page.
constexpr int64_t kMembersPage = 1000;

// The string members of the JSON object in `text`; nothing for any other text.
Variant ExtensionOf(const std::string& text) {
  Variant extension = Variant(Variant::Map());
  rapidjson::Document document;
  if (utility::ParseJson(text, document) != utility::JsonParseResult::kOk || !document.IsObject())
    return extension;
  for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
    // Members of another type are left out, not converted: {"a": "1", "b": 2} gives only "a".
    if (member->value.IsString())
      extension[member->name.GetString()] = Variant(std::string(member->value.GetString()));
  }
  return extension;
}

// {"result": {"profileModelList", "groupMemberModelList"}} of the members the facade added.
VariantPtr AddedReply(const std::vector<OVXGroupMember>& members, const std::list<ProfilePtr>& profiles) {
  // The members decide what goes into this list, and the profiles only lend their extension. A
  // member whose id is not a number is left out, since it could not be matched to a profile.
  Variant member_list = Variant(Variant::Array());
  for (const OVXGroupMember& member : members) {
    int64_t uid = 0;
    if (!base::StringToInt64(member.uid.uid, &uid))
      continue;
    // Stays empty when no profile has this uid, and ExtensionOf then gives an empty map, so every
    // entry has an "extension".
    std::string extension_text;
    for (const ProfilePtr& profile : profiles) {
      if (profile && profile->uid() == uid) {
        extension_text = profile->extension();
        break;
      }
    }
    Variant entry = Variant(Variant::Map());
    entry["extension"] = ExtensionOf(extension_text);
    entry["role"] = Variant(static_cast<long>(member.role));
    Variant open_id = Variant(Variant::Map());
    open_id["openId"] = Variant(member.uid.uid);
    open_id["tag"] = Variant(-1L);
    entry["openIdEx"] = open_id;
    Variant nick = Variant(Variant::Map());
    nick["groupNick"] = Variant(member.group_nick);
    nick["tag"] = Variant(0L);
    entry["groupNickModel"] = nick;
    member_list.asArray().push_back(entry);
  }
  Variant profile_list = Variant(Variant::Array());
  // Built apart from the member list: every profile that is not null goes in, whether or not a
  // member matched it, so the two lists need not have the same length or order.
  for (const ProfilePtr& profile : profiles) {
    if (!profile)
      continue;
    VariantPtr converted = CefDictToVariant(ObjToDict(profile));
    // A profile that cannot be converted leaves an empty map in its place, so the later ones keep
    // their positions.
    profile_list.asArray().push_back(converted ? *converted : Variant(Variant::Map()));
  }
  Variant result = Variant(Variant::Map());
  result["profileModelList"] = profile_list;
  result["groupMemberModelList"] = member_list;
  auto reply = std::make_shared<Variant>(Variant::Map());
  (*reply)["result"] = result;
  return reply;
}

// UI thread: the picker's choice added to the group; the reply goes from the facade's thread. The picker hands
// back the members it showed as chosen: only the others are added.
void AddPicked(const std::string& cid, const AlertCallback& callback, const VariantPtr& result,
               const std::set<std::string>& members) {
  // With "5" already a member and "5" and "8" picked, only 8 is sent.
  std::vector<int64_t> uids;
  for (const std::string& text : chat_vm::PickedIds(result, "uids")) {
    int64_t uid = 0;
    // The number is turned back into text because the set holds ids as text.
    if (page_args::IntFromText(text, &uid) && !members.count(std::to_string(uid)))
      uids.push_back(uid);
  }
  // Picking nobody new ends here: the facade is not called, and neither is the page's callback.
  if (uids.empty())
    return;
  biz::IMConversation::Instance().AddMembers(
      cid, uids,
      [callback](const std::vector<OVXGroupMember>& members, const std::list<ProfilePtr>& profiles) {
        // The page is answered on success only; the failure branch below writes a log line and
        // leaves the callback uncalled.
        if (callback)
          callback(AddedReply(members, profiles));
      },
      [cid](const biz::ErrorResult& error) {
        LOG(ERROR) << "AddMembers failed." << error.debugString() << ",cid=" << cid;
      });
}

// Only while the answer's conversation is still on show and no later update asked again.
void NotifyRights(const std::weak_ptr<ChatViewModel>& weak, const LatestRequest::Ticket& ticket, bool can_at_all,
                  bool can_talk) {
  // Both rights are set in one posted step, so they come from the same answer. The ticket lets the
  // step drop out when a newer update has taken its place.
  PostToUi(weak, ticket, [can_at_all, can_talk](ChatViewModel& chat) {
    chat.setProperty("can_at_all", std::make_shared<Variant>(can_at_all), true);
    chat.setProperty("can_talk", std::make_shared<Variant>(can_talk), true);
  });
}

// The result of the conversion is ignored on purpose: empty text gives 0, and "12ab" gives the 12
// read before the error. Use it for comparing ids, not for checking them.
int64_t BestEffortId(const std::string& text) {
  int64_t id = 0;
  base::StringToInt64(text, &id);
  return id;
}

// Whether the user is out of the group: left, removed or disbanded, or, once she took a group she left off her
// list, missing from a record that lists every member (a record listing only some says nothing).
bool NoLongerIn(const OVXConversation& conversation, int64_t self_uid) {
  // These two states settle it whatever the member list says.
  if (conversation.status == ostrel::yorb::CONV_STATUS_KICKED ||
      conversation.status == ostrel::yorb::CONV_STATUS_DISMISSED)
    return true;
  // Absence proves something only in a full list. With a count of 3 and two ids listed the answer
  // is false, as it is for a count of 0; with three ids, none of them the user's, it is true.
  if (conversation.member_count <= 0 || conversation.userids.size() != static_cast<size_t>(conversation.member_count))
    return false;
  for (const ostrel::yorb::OVXUserId& member : conversation.userids) {
    if (BestEffortId(member.uid) == self_uid)
      return false;
  }
  return true;
}

}  // namespace

bool ChatViewModel::addMembers(VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  // A request without a text "cid" starts nothing.
  std::string cid;
  // The picker is fetched only once "cid" has been read, so a request without one returns false
  // before any dialog is touched.
  DialogView* picker = page_args::ReadText(args, "cid", &cid) ? chat_vm::ContactPicker() : nullptr;
  if (!picker)
    return false;
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  const AlertCallback callback = chat_vm::CallbackAt(args, "callback");
  const std::string title =
      page_args::Text(args, "window_title", biz::I18NManager::Instance().GetLocalizedString("pc_conv_add_member"));
  // The group-type cache belongs to the UI thread.
  const int group_type = SearchGroupTypeByIdInCache(cid) == 1 ? 1 : -1;
  // The members are listed before the picker opens, since both its limit and the ids to leave out
  // of the result depend on them. If the listing fails no picker appears, although the page has
  // already been told true.
  biz::IMConversation::Instance().ListMembers(
      cid, 0, kMembersPage,
      [picker, weak, callback, cid, title, group_type](const std::vector<OVXGroupMember>& members) {
        // A group of 120 leaves room for 879.
        const int max_item = kMemberLimit - static_cast<int>(members.size());
        // Travels along to AddPicked, which uses it to tell new people from those the picker
        // showed as chosen already.
        std::set<std::string> uids;
        for (const OVXGroupMember& member : members)
          uids.insert(member.uid.uid);
        auto input = std::make_shared<Variant>(Variant::Map());
        (*input)["window_title"] = Variant(title);
        (*input)["url"] = Variant(MakeAddMemberSelectUserUrl(cid, max_item, group_type));
        // The member list may arrive off the UI thread, so opening the dialog is posted there.
        PostToUi(weak, [picker, weak, callback, cid, input, uids](ChatViewModel&) {
          picker->doModal(input, [weak, callback, cid, uids](VariantPtr result) {
            // The view model is not used here, only checked: when it is gone, the choice is
            // dropped and nobody is added.
            if (weak.lock() && result)
              AddPicked(cid, callback, result, uids);
          });
        });
      },
      [](const biz::ErrorResult&) {});
  return true;
}

bool ChatViewModel::selectUsers(VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  const AlertCallback callback = chat_vm::CallbackAt(args, "callback");
  // The callback is tested first, so `args` is dereferenced only after something was read from it.
  // Without a callback the choice would have nowhere to go, and no picker opens.
  if (!callback || !args->has("url"))
    return false;
  DialogView* picker = chat_vm::ContactPicker();
  if (!picker)
    return false;
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  auto input = std::make_shared<Variant>(Variant::Map());
  (*input)["window_title"] = Variant(page_args::Text(args, "window_title"));
  (*input)["url"] = args->at("url");
  // On a later turn of the loop, as the page's request expects.
  PostToUi(weak, [picker, weak, callback, input](ChatViewModel&) {
    picker->doModal(input, [weak, callback](VariantPtr ret) {
      // On a cancel, or once the view model is gone, the page's callback is not called.
      if (!weak.lock() || !ret)
        return;
      auto reply = std::make_shared<Variant>(Variant::Map());
      (*reply)["result"] = *ret;
      callback(reply);
    });
  });
  return true;
}

void ChatViewModel::OnUpdateConversation(const OVXConversation& conversation) {
  CEF_REQUIRE_UI_THREAD();
  // Compared and written here, on the UI thread, where a switch replaces the record.
  if (!conv_vt_ || !conv_vt_->isMap() || currentCid() != conversation.cid)
    return;
  // Taken before any branch, so even an update that returns early makes the answers to older
  // requests stale. Taken later, a slow ListAdmins answer could overwrite newer rights.
  const LatestRequest::Ticket ticket = rights_requests_->Next();
  if (conversation.type != ostrel::yorb::CONV_TYPE_GROUP) {
    // A disbanded conversation that is not a group only brings up a notice; the two rights keep
    // the values they had.
    if (conversation.status == ostrel::yorb::CONV_STATUS_DISMISSED) {
      if (DialogView* box = DialogContainer::Instance().getObject("MsgBoxDialog", "MsgBoxDialog", true)) {
        box->doModal(chat_vm::MessageBoxInput("pc_evn_tips", "vx_group_dismiss", "pc_common_confirm",
                                              "pc_common_confirm", "tips"),
                     [](VariantPtr) {});
      }
      return;
    }
    // Outside groups there is no owner, admin or mute to ask about, so both rights are granted
    // directly.
    setProperty("can_at_all", std::make_shared<Variant>(true), true);
    setProperty("can_talk", std::make_shared<Variant>(true), true);
    return;
  }
  const int64_t owner_uid = BestEffortId(conversation.owner_uid.uid);
  // Only 0 lets ordinary members mention everyone; any other value takes it away, for the owner
  // and admins too, as each later branch passes this same flag on.
  const bool can_at_all = biz::getConvMemberPermission(conversation, "atAllPermission", 0) == 0;
  const bool is_mute_all = conversation.silence_all;
  (*conv_vt_)["at_all_permission"] = Variant(can_at_all);
  (*conv_vt_)["is_mute_all"] = Variant(is_mute_all);
  const int64_t self_uid = biz::CurrentUser::GetOpenId();
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  // A group the user is no longer in takes nothing from her: the server, which answers its members only, is not
  // asked.
  if (NoLongerIn(conversation, self_uid)) {
    NotifyRights(weak, ticket, false, false);
    return;
  }
  // The owner may talk even while everyone is muted, so no request is needed.
  if (self_uid == owner_uid) {
    NotifyRights(weak, ticket, can_at_all, true);
    return;
  }
  const std::string cid = conversation.cid;
  biz::IMConversation& conversations = biz::IMConversation::Instance();
  // Two requests in a row: admins may talk whatever the mutes say, so the silence lists are
  // fetched only when the user is not among them. If either request fails no rights are sent, and
  // the page keeps those it had.
  conversations.ListAdmins(
      cid,
      [weak, ticket, cid, can_at_all, is_mute_all, self_uid](const std::vector<OVXGroupMember>& admins) {
        for (const OVXGroupMember& member : admins) {
          // The role is checked as well as the id; an entry with another role gives no right to
          // talk.
          const bool manager = member.role == ostrel::yorb::GROUP_MEMBER_ROLE_OWNER ||
                               member.role == ostrel::yorb::GROUP_MEMBER_ROLE_ADMIN;
          if (manager && BestEffortId(member.uid.uid) == self_uid) {
            NotifyRights(weak, ticket, can_at_all, true);
            return;
          }
        }
        biz::IMConversation::Instance().GetSilencedInfo(
            cid,
            [weak, ticket, can_at_all, is_mute_all, self_uid](
                const std::vector<ostrel::yorb::OVXGroupSilencedBlackListMemberInfo>& muted,
                const std::vector<ostrel::yorb::OVXGroupSilencedWhiteListMemberInfo>& exempt) {
              // Only the ids count: a mute's end time is not looked at.
              bool can_talk = !is_mute_all;
              if (is_mute_all) {
                for (const auto& member : exempt)
                  can_talk = can_talk || BestEffortId(member.uid.uid) == self_uid;
              } else {
                for (const auto& member : muted)
                  can_talk = can_talk && BestEffortId(member.uid.uid) != self_uid;
              }
              NotifyRights(weak, ticket, can_at_all, can_talk);
            },
            [cid](const biz::ErrorResult& error) {
              LOG(ERROR) << "GetSilencedInfo Failed. " << error.debugString() << ",cid=" << cid;
            });
      },
      [cid](const biz::ErrorResult& error) {
        LOG(ERROR) << "ListAdmins Failed. " << error.debugString() << ",cid=" << cid;
      });
}

bool ChatViewModel::createConference(VariantPtr) {
  CEF_REQUIRE_UI_THREAD();
  // Fixed at the click, so a switch made while the lookup runs does not change which conversation
  // the conference is for.
  const std::string cid = currentCid();
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  biz::IMConversation::Instance().GetConversation(
      cid,
      [weak, cid](const OVXConversation& conversation) {
        // Copied out because the record is only a reference here, and the posted step runs later.
        const ostrel::yorb::OVXConvType type = conversation.type;
        PostToUi(weak, [cid, type](ChatViewModel&) {
          // A group opens the prepare view with mode 2 and a one-to-one conversation with mode 3;
          // for any other type nothing opens.
          long show_mode = 0;
          if (type == ostrel::yorb::CONV_TYPE_GROUP)
            show_mode = 2;
          else if (type == ostrel::yorb::CONV_TYPE_SINGLE)
            show_mode = 3;
          else
            return;
          // Looked up inside the posted step, when it is needed. Without the view the request ends
          // quietly.
          View* conference = View::getViewFromPath("MainView.ConferenceView");
          if (!conference)
            return;
          auto request = std::make_shared<Variant>(Variant::Map());
          (*request)["show_mode"] = Variant(show_mode);
          (*request)["conversation_id"] = Variant(cid);
          conference->notify(conference_view::kViewEventShowPrepareView, request);
        });
      },
      nullptr);
  // Says only that the lookup was started, not that the view opened.
  return true;
}

}  // namespace client_zell
