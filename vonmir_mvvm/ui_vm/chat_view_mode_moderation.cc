// Group moderation asked for by the conversation-settings page: administrators, silenced members and members
// exempt from a group-wide silence, each picked among the group's members and applied through the facade.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/im/im_conversation.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"
#include "vonmir_mvvm/helper/helper.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode_support.h"

namespace client_zell {

namespace {

using ostrel::yorb::OVXConversation;
using ostrel::yorb::OVXGroupMember;
using ostrel::yorb::OVXGroupSilencedBlackListMemberInfo;
using ostrel::yorb::OVXGroupSilencedWhiteListMemberInfo;

// Holds the choices made in code rather than by text: Moderate sends kAdmins straight to the
// picker, ReadSilenceLists chooses which list to show, Apply decides whether to log and Update
// chooses the facade call. Update's switch has no default, so a new value without a case there
// would end the request with no call and no reply.
enum class Kind { kAdmins, kSilenced, kExempt };

// What tells the three operations apart; the log texts are the system's own.
struct Moderation {
  Kind kind;
  // Moderate resolves this key to the window title once, and the resulting text then travels in
  // Request.
  const char* title_key;
  const char* lookup_failed;
  const char* admins_failed;
  // Stands between the error text and the conversation id in the failure lines of Moderate and
  // Update.
  const char* cid_separator;
  const char* update_failed;  // null: not logged
};

constexpr Moderation kAdmins{Kind::kAdmins, "pc_conv_add_admin",  "GetConversation failed.", "ListAdmins failed.",
                             ",cid=",       "UpdateRoles failed."};
constexpr Moderation kSilenced{
    Kind::kSilenced, "pc_conv_add_silenced", "GetConversation failed.", "ListAdmins failed.", ", cid=", nullptr};
constexpr Moderation kExempt{
    Kind::kExempt, "pc_conv_add_silenced_white",     "GetConversation Failed. ", "ListAdmins Failed. ",
    ", cid=",      "UpdateSilencedWhitelist failed."};

// Counts the owner and the present administrators too, so Moderate subtracts them before telling
// the picker its maximum.
constexpr int kAdminLimit = 13;
// Reaches the picker unreduced for both silence lists, whatever number of members they already
// hold.
constexpr int kSilenceLimit = 999;
constexpr int64_t kSilenceDuration = 1471228928;

// One request, carried by value from step to step.
struct Request {
  // Points at one of the constants above. They have static storage, so copies of the request may
  // outlive the call that made them; a Moderation built on the stack would dangle in the
  // callbacks.
  const Moderation* moderation;
  std::string cid;
  std::string title;
  DialogView* picker;  // kept by the dialog container for the life of the process
  // May be empty; Reply tests it before use.
  AlertCallback reply;
  int32_t cached_group_type;
};

// The owner, then every owner or administrator of the list, each user once.
std::vector<std::string> Managers(const OVXConversation& conversation, const std::vector<OVXGroupMember>& admins) {
  // The owner is taken from the conversation record, so the result has at least one entry even
  // when the administrator list is empty.
  std::vector<std::string> managers{conversation.owner_uid.uid};
  for (const OVXGroupMember& member : admins) {
    const bool manager =
        member.role == ostrel::yorb::GROUP_MEMBER_ROLE_OWNER || member.role == ostrel::yorb::GROUP_MEMBER_ROLE_ADMIN;
    // The owner usually appears in the list as well and must not be counted twice, since the size
    // of the result lowers the administrator limit. With owner A and a list of A as owner, B as
    // administrator and C as neither, the result is A, B.
    if (manager && std::find(managers.begin(), managers.end(), member.uid.uid) == managers.end())
      managers.push_back(member.uid.uid);
  }
  return managers;
}

// A null error means success and gives a map with "success" true. Otherwise "success" is false and
// "error" holds the code and message. The pointer is read during the call and not kept.
void Reply(const Request& request, const biz::ErrorResult* error) {
  if (!request.reply)
    return;
  auto reply = std::make_shared<Variant>(Variant::Map());
  (*reply)["success"] = Variant(error == nullptr);
  if (error) {
    Variant detail = Variant(Variant::Map());
    detail["code"] = Variant(static_cast<long>(error->code()));
    detail["message"] = Variant(error->reasonA());
    (*reply)["error"] = detail;
  }
  request.reply(reply);
}

// Apply guarantees that ids is not empty. Naming request in a capture copies the whole object
// although the parameter is a reference, so both callbacks stay valid after this function returns.
void Update(const Request& request, const std::vector<int64_t>& ids) {
  auto done = [request] { Reply(request, nullptr); };
  auto failed = [request](const biz::ErrorResult& error) {
    // Without a text the failure is not logged, but the page is still told through Reply.
    if (request.moderation->update_failed) {
      LOG(ERROR) << request.moderation->update_failed << error.debugString() << request.moderation->cid_separator
                 << request.cid;
    }
    Reply(request, &error);
  };
  biz::IMConversation& conversations = biz::IMConversation::Instance();
  switch (request.moderation->kind) {
    case Kind::kAdmins:
      conversations.UpdateRoles(request.cid, ostrel::yorb::GROUP_MEMBER_ROLE_ADMIN, ids, done, failed);
      break;
    case Kind::kSilenced:
      conversations.UpdateSilencedBlacklist(request.cid, ids, 1, kSilenceDuration, done, failed);
      break;
    case Kind::kExempt:
      conversations.UpdateSilencedWhitelist(request.cid, ids, 1, done, failed);
      break;
  }
}

// UI thread: the picker's answer.
void Apply(const Request& request, VariantPtr answer) {
  CEF_REQUIRE_UI_THREAD();
  // No answer means nothing was picked: no update is sent and the reply callback is not run.
  if (!answer)
    return;
  const bool exempt = request.moderation->kind == Kind::kExempt;
  std::vector<int64_t> ids;
  // An id that does not parse is skipped and the others still go through: "12", "x", "34" gives 12
  // and 34. The exemption operation also logs the skipped text.
  for (const std::string& text : chat_vm::PickedIds(answer, "uids")) {
    int64_t id = 0;
    if (page_args::IntFromText(text, &id))
      ids.push_back(id);
    else if (exempt)
      LOG(ERROR) << "Exception base::StringToInt64 failed." << text;
  }
  // Reached when nothing was picked or no id parsed. Stopping here keeps an empty list from
  // reaching the facade.
  if (ids.empty()) {
    if (exempt)
      LOG(ERROR) << "Exception uids empty.";
    return;
  }
  Update(request, ids);
}

// Called from the facade's callbacks, which do not run on the UI thread, so the dialog is opened
// by a posted task. The task captures the request by value and the data by shared pointer, because
// both must outlive this call.
void OpenPicker(const Request& request, const std::vector<std::string>& required,
                const std::vector<std::string>& disabled, int max_items, bool visibility) {
  auto data = std::make_shared<Variant>(Variant::Map());
  (*data)["window_title"] = Variant(request.title);
  (*data)["url"] = Variant(MakeAddGroupAdminSelectedMemberUrl(request.cid, required, disabled, max_items, visibility));
  // A later request replaces this completion in the shared picker: only the latest can be answered.
  CefPostTask(TID_UI, [request, data] {
    request.picker->doModal(data, [request](VariantPtr answer) { Apply(request, answer); });
  });
}

// Second lookup of the two silence operations. One call brings both lists and the kind selects the
// one passed as required; the managers go in as the disabled members. A failure is logged and ends
// the request without a reply.
void ReadSilenceLists(const Request& request, const std::vector<std::string>& managers) {
  biz::IMConversation::Instance().GetSilencedInfo(
      request.cid,
      [request, managers](const std::vector<OVXGroupSilencedBlackListMemberInfo>& silenced,
                          const std::vector<OVXGroupSilencedWhiteListMemberInfo>& exempt) {
        std::vector<std::string> required;
        if (request.moderation->kind == Kind::kSilenced) {
          for (const auto& member : silenced)
            required.push_back(member.uid.uid);
        } else {
          for (const auto& member : exempt)
            required.push_back(member.uid.uid);
        }
        OpenPicker(request, required, managers, kSilenceLimit, request.cached_group_type != 0);
      },
      [request](const biz::ErrorResult& error) {
        LOG(ERROR) << "[im_conversation][im_list_member] GetSilencedInfo cid=" << request.cid
                   << ",fail=" << error.debugString();
      });
}

// True means that the lookups were started, not that a change was made. The steps are
// GetConversation, ListAdmins, for silence also GetSilencedInfo, then the picker, Apply and
// Update. The reply callback runs only after Update has its result; a failed lookup ends in the
// log.
bool Moderate(const Moderation& moderation, const VariantPtr& args) {
  CEF_REQUIRE_UI_THREAD();
  // A request without a text "cid" starts nothing.
  std::string cid;
  // The picker is asked for only once "cid" has been read, so a null picker here covers both a bad
  // argument and an unavailable dialog.
  DialogView* picker = page_args::ReadText(args, "cid", &cid) ? chat_vm::ContactPicker() : nullptr;
  if (!picker)
    return false;
  // The group-type cache belongs to the UI thread: read it before the facade's thread takes over.
  const Request request{&moderation,
                        cid,
                        biz::I18NManager::Instance().GetLocalizedString(moderation.title_key),
                        picker,
                        chat_vm::CallbackAt(args, "callback"),
                        SearchGroupTypeByIdInCache(cid)};
  biz::IMConversation::Instance().GetConversation(
      request.cid,
      [request](const OVXConversation& conversation) {
        biz::IMConversation::Instance().ListAdmins(
            conversation.cid,
            [request, conversation](const std::vector<OVXGroupMember>& admins) {
              // The conversation was captured by value for this step, because Managers needs its
              // owner after the outer callback has returned.
              const std::vector<std::string> managers = Managers(conversation, admins);
              if (request.moderation->kind == Kind::kAdmins) {
                // The managers fill both the required and the disabled list. With an owner and two
                // administrators the maximum becomes 13 - 3 = 10 further members.
                OpenPicker(request, managers, managers, kAdminLimit - static_cast<int>(managers.size()),
                           request.cached_group_type != 1);
              } else {
                ReadSilenceLists(request, managers);
              }
            },
            [request, conversation](const biz::ErrorResult& error) {
              LOG(ERROR) << request.moderation->admins_failed << error.debugString()
                         << request.moderation->cid_separator << conversation.cid;
            });
      },
      [request](const biz::ErrorResult& error) {
        LOG(ERROR) << request.moderation->lookup_failed << error.debugString() << request.moderation->cid_separator
                   << request.cid;
      });
  return true;
}

}  // namespace

bool ChatViewModel::addGroupAdmin(VariantPtr args) {
  return Moderate(kAdmins, args);
}

bool ChatViewModel::addSilencedMember(VariantPtr args) {
  return Moderate(kSilenced, args);
}

bool ChatViewModel::addSilencedWhiteMember(VariantPtr args) {
  return Moderate(kExempt, args);
}

}  // namespace client_zell
