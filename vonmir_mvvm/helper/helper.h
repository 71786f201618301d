// URLs of the web picker page "selectUserModal", one builder per use of the picker: every option travels in one
// query parameter, "?params=" and the form-encoded compact JSON of the option object. Also two small text
// functions of the view-models. No state; any thread.
#ifndef VONMIR_MVVM_HELPER_HELPER_H_
#define VONMIR_MVVM_HELPER_HELPER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace base {
class DictionaryValue;
}  // namespace base

namespace client_zell {

class Variant;

// The picker page's URL (its bare name when the web-content index lacks it), "?params=" and the encoded JSON of
// `root_dict`. Logged.
std::string ToFinalUrl(const std::unique_ptr<base::DictionaryValue>& root_dict);

// Options given whole as a variant map (anything else gives no options); `url_name` is not used. Logged.
std::string MakeSelectUsersUrl(const std::string& url_name, const Variant& url_param);
// Forwarding a message or sharing a file or an image: friends, groups, conversations, directory.
std::string MakeForwordMessageSelectUserUrl(int maxItem, bool vonmir);
// Adding members to the group `cid`; `max_item` -1 allows 999. `group_type` -1 and 1 offer friends and the
// directory, any other value the directory alone.
std::string MakeAddMemberSelectUserUrl(const std::string& cid, int max_item, int group_type);
// The members of conversation `cid`, with `selected_members` both required and disabled.
std::string MakeSelectedMemberUrl(const std::string& cid, const std::vector<std::string>& selected_members,
                                  int max_item);
// Group administrators and silenced or exempted members among the members of `cid`.
std::string MakeAddGroupAdminSelectedMemberUrl(const std::string& cid, const std::vector<std::string>& selected_members,
                                               const std::vector<std::string>& disable_members, int max_item,
                                               bool enable_zellzell_visibility);
// Users of one organisation.
std::string MakeOrgSelectUserUrl(bool multi, int max, const std::string& org_id, bool disable_chat,
                                 const std::vector<std::string>& selected_items);
// One conversation, for sharing.
std::string MakeGenaralConversationUrl();
// Departments only.
std::string MakeContactDepartmentUrl(std::string title, std::string orgId, std::string limitTips, bool multiple,
                                     int maxItems, int appId, std::string permissionType,
                                     bool canContinueSelectSubDepts, bool fromRootDept, bool disableVisibility,
                                     std::vector<std::string> vtPickedDepartIds,
                                     std::vector<std::string> vtRequiredDepartIds,
                                     std::vector<std::string> vtDisabledDepartIds);
// Users and departments.
std::string MakeComplexPickerUrl(
    const std::string& orgId, bool multiple, const std::string& limitTips, int maxUsers,
    const std::vector<std::string>& vtPickedUsers, const std::vector<std::string>& vtPickedDepartments,
    const std::vector<std::string>& vtDisabledUsers, const std::vector<std::string>& vtDisabledDepartments,
    const std::vector<std::string>& vtRequiredUsers, const std::vector<std::string>& vtRequiredDepartments, int appId,
    const std::string& permissionType, bool responseUserOnly, int startWithDepartmentId, bool disableVisibility);
// The external contacts of an organisation.
std::string MakeGeneralOrgExternalUserUrl(std::string org_id, bool multi);

// Splits a single-chat id "a:b" (empty parts dropped) into the signed-in user's open id and the other user's
// id. False, leaving both as they were, unless there are exactly two parts. A part that is not a clean number
// reads as much of it as parses.
bool convertCid2Uid(const std::string& cid, int64_t& srcUid, int64_t& dstUid);

// Whether a typed text is a link: the whole text (at most 1000 bytes, one CR or LF allowed at its end) is a
// host name or an IPv4 address, with an optional scheme, port and path.
bool IsCardUrl(const std::string& text);

}  // namespace client_zell

#endif  // VONMIR_MVVM_HELPER_HELPER_H_
