/*
 * Builds the URLs that open the people-and-conversation picker page, and holds two text checks:
 * one splits a two-person conversation id, the other decides whether a text is a single plain
 * link. Each URL builder assembles one dictionary of options from the small helpers in the unnamed
 * namespace and ends in ToFinalUrl, which turns it into the page's "params" query value. The
 * dictionary keys and panel numbers are thus the contract with the page's script, and a renamed
 * key would go unnoticed by the compiler. Sub-dictionaries are handed over by std::move, so an
 * option has to be set before its dictionary is attached. The link check walks a string_view from
 * front to back: scheme, host, port, path.
 */
#include "vonmir_mvvm/helper/helper.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/values.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/contact/current_user.h"
#include "utility/url_codec.h"
#include "utility/url_for_log.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"
#include "vonmir_mvvm/ui_base/base_variant.h"

namespace client_zell {

namespace {

const char kPickerPage[] = "selectUserModal";
// Counted in bytes over the whole text, including the scheme and a trailing line end; exactly 1000
// still passes.
const size_t kMaxCardUrlLength = 1000;

// A link is checked by hand rather than by a regular expression: a backtracking matcher needs stack in
// proportion to the text, which a long typed text exhausts.
bool IsLetter(char c) {
  // Plain ranges do not depend on the locale and accept a negative char, which std::isalpha does
  // not.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHostNameChar(char c) {
  return IsLetter(c) || IsDigit(c) || c == '.' || c == '_' || c == '-';
}

// Name characters, then a dot and a suffix of two to six letters.
bool IsCardHostName(std::string_view host) {
  // The last dot counts, so "my-site.example.com" is judged by the suffix "com".
  size_t dot = host.rfind('.');
  // Without the npos test, dot + 1 would wrap to 0 and make the whole host its own suffix, so a
  // bare word such as "hello" would pass as a host. A dot at 0 means there is no name before the
  // suffix, as in ".com".
  if (dot == std::string_view::npos || dot == 0)
    return false;
  std::string_view suffix = host.substr(dot + 1);
  return suffix.size() >= 2 && suffix.size() <= 6 && std::all_of(suffix.begin(), suffix.end(), IsLetter) &&
         std::all_of(host.begin(), host.end(), IsHostNameChar);
}

// Four groups of one to three digits.
bool IsIPv4Address(std::string_view host) {
  int groups = 0;
  size_t digits = 0;
  for (char c : host) {
    if (IsDigit(c)) {
      // Counted before the comparison, so the fourth digit in a row is the one refused.
      if (++digits > 3)
        return false;
    } else if (c == '.' && digits > 0 && groups < 3) {
      // A dot closes a group only if the group has a digit and fewer than three dots came before.
      // "1..2" and a fourth dot therefore fall to the refusal below.
      ++groups;
      digits = 0;
    } else {
      return false;
    }
  }
  return groups == 3 && digits > 0;
}

// Printable ASCII but for space and !"()*.
bool IsCardPathChar(char c) {
  // '?', '#', '&' and '%' lie inside the ranges, so a query or fragment passes as part of the
  // path. Bytes of non-ASCII text lie outside both ranges whether char is signed or not, so such
  // text has to be percent-encoded.
  return (c >= '#' && c <= '\'') || (c >= '+' && c <= '~');
}

// The panels of the picker.
const int kPanelOrganisation = 1;
// These numbers go into the JSON as they are, under "panelTypes" and "type", so they can change
// only together with the page that reads them.
const int kPanelFriends = 2;
const int kPanelGroups = 4;
const int kPanelConversations = 5;
const int kSelectTypeSingle = 1;
// What "no limit" of the add-member picker stands for.
const int kUnlimitedMembers = 999;

std::unique_ptr<base::ListValue> IntList(std::initializer_list<int> values) {
  auto list = std::make_unique<base::ListValue>();
  for (int value : values)
    list->AppendInteger(value);
  return list;
}

// An empty vector gives an empty list, not a null, so the key it is stored under is still present
// in the JSON.
std::unique_ptr<base::ListValue> StringList(const std::vector<std::string>& values) {
  auto list = std::make_unique<base::ListValue>();
  list->AppendStrings(values);
  return list;
}

// {"deptId": id, "orgId": org_id} per id, in order.
std::unique_ptr<base::ListValue> DeptList(const std::vector<std::string>& dept_ids, const std::string& org_id) {
  // For ids "7" and "8" in organisation "5" this gives
  // [{"deptId":"7","orgId":"5"},{"deptId":"8","orgId":"5"}]. The one org_id is repeated in each
  // entry, so a list cannot mix organisations.
  auto list = std::make_unique<base::ListValue>();
  for (const std::string& dept_id : dept_ids) {
    auto dept = std::make_unique<base::DictionaryValue>();
    dept->SetString("deptId", dept_id);
    dept->SetString("orgId", org_id);
    list->Append(std::move(dept));
  }
  return list;
}

// The "type" inside the options ties them to their panel; position does not, as the option list
// may be shorter than "panelTypes" and in another order.
std::unique_ptr<base::DictionaryValue> PanelOption(int type) {
  auto option = std::make_unique<base::DictionaryValue>();
  option->SetInteger("type", type);
  return option;
}

// The organisation panel's options that every organisation picker sends.
std::unique_ptr<base::DictionaryValue> OrganisationOption(bool disable_chat) {
  auto option = PanelOption(kPanelOrganisation);
  option->SetBoolean("isShowExternal", false);
  option->SetBoolean("disableChatVisibility", disable_chat);
  return option;
}

// "panelTypes", and "panelTypeOptions" holding the options of one panel.
void SetPanels(base::DictionaryValue* root, std::initializer_list<int> panels,
               std::unique_ptr<base::DictionaryValue> option) {
  // Several panels may be listed, but only the one whose type `option` carries gets options here.
  // The option is moved away, so callers finish filling it before the call.
  root->SetList("panelTypes", IntList(panels));
  auto panel_options = std::make_unique<base::ListValue>();
  panel_options->Append(std::move(option));
  root->SetList("panelTypeOptions", std::move(panel_options));
}

// {"type": type} for the panel shown first, with "params" when given.
std::unique_ptr<base::DictionaryValue> CurrentPanel(int type, std::unique_ptr<base::DictionaryValue> params) {
  auto current = PanelOption(type);
  // A null `params` leaves the key out altogether.
  if (params)
    current->SetDictionary("params", std::move(params));
  return current;
}

std::unique_ptr<base::DictionaryValue> OrgParams(const std::string& org_id) {
  auto params = std::make_unique<base::DictionaryValue>();
  params->SetString("orgId", org_id);
  return params;
}

std::unique_ptr<base::DictionaryValue> ConversationParams(const std::string& cid) {
  auto params = std::make_unique<base::DictionaryValue>();
  params->SetString("cId", cid);
  return params;
}

std::unique_ptr<base::DictionaryValue> UidItems(const std::vector<std::string>& uids) {
  auto items = std::make_unique<base::DictionaryValue>();
  items->SetList("uids", StringList(uids));
  return items;
}

// Items of both kinds: departments of `org_id` and users.
std::unique_ptr<base::DictionaryValue> DeptAndUidItems(const std::vector<std::string>& dept_ids,
                                                       const std::vector<std::string>& uids,
                                                       const std::string& org_id) {
  auto items = UidItems(uids);
  items->SetList("deptIds", DeptList(dept_ids, org_id));
  return items;
}

std::unique_ptr<base::DictionaryValue> DeptItems(const std::vector<std::string>& dept_ids, const std::string& org_id) {
  auto items = std::make_unique<base::DictionaryValue>();
  items->SetList("deptIds", DeptList(dept_ids, org_id));
  return items;
}

// The share and forward pickers: single choice in the conversation and group panels, opening on the
// conversations. The forward picker's `visibility` also goes to the conversation panel and to a friends panel.
std::unique_ptr<base::DictionaryValue> ConversationPickerOptions(std::optional<bool> visibility) {
  // `if (visibility)` asks whether a value was given, not whether it is true. With false, the key
  // is written as false and the friends entry is added; with nullopt, both are left out.
  auto panel_options = std::make_unique<base::ListValue>();
  auto conversations = PanelOption(kPanelConversations);
  conversations->SetInteger("selectType", kSelectTypeSingle);
  if (visibility)
    conversations->SetBoolean("enableVonmirVisibility", *visibility);
  panel_options->Append(std::move(conversations));
  auto groups = PanelOption(kPanelGroups);
  groups->SetInteger("selectType", kSelectTypeSingle);
  panel_options->Append(std::move(groups));
  if (visibility) {
    auto friends = PanelOption(kPanelFriends);
    friends->SetBoolean("enableVonmirVisibility", *visibility);
    panel_options->Append(std::move(friends));
  }

  auto root = std::make_unique<base::DictionaryValue>();
  root->SetList("panelTypes", IntList({kPanelFriends, kPanelGroups, kPanelConversations, kPanelOrganisation}));
  root->SetList("panelTypeOptions", std::move(panel_options));
  root->SetDictionary("currentPanelOptions", CurrentPanel(kPanelConversations, nullptr));
  return root;
}

}  // namespace

// `root_dict` must not be null, as it is dereferenced at once. The JSON is encoded as a whole
// because its quotes and braces, or an ampersand in a title, cannot stand raw in a query value.
// The page path must not carry a query of its own, since "?params=" is appended directly.
std::string ToFinalUrl(const std::unique_ptr<base::DictionaryValue>& root_dict) {
  std::string json;
  base::JSONWriter::Write(*root_dict, &json);
  const std::string page = biz::WebContentManager::Instance().GetHtmlPath(kPickerPage);
  // The parameters name the people already chosen.
  LOG(INFO) << utility::UrlForLog(page) << "?params=<" << json.size() << " bytes>";
  return page + "?params=" + utility::encodeUrl(json);
}

std::string MakeSelectUsersUrl(const std::string& url_name, const Variant& url_param) {
  LOG(INFO) << "----------MakeSelectUsersUrl";
  // The page conversion takes only a map; a caller's other value means no options rather than a throw.
  std::unique_ptr<base::DictionaryValue> root =
      url_param.isMap() ? CefDictValueToDict(VariantToCefDict(url_param)) : std::make_unique<base::DictionaryValue>();
  return ToFinalUrl(root);
}

// The plain bool becomes an optional that holds a value, so the forward picker gets the visibility
// keys and the friends options even when `vonmir` is false.
std::string MakeForwordMessageSelectUserUrl(int maxItem, bool vonmir) {
  auto root = ConversationPickerOptions(vonmir);
  root->SetInteger("maxItems", maxItem);
  return ToFinalUrl(root);
}

std::string MakeGenaralConversationUrl() {
  return ToFinalUrl(ConversationPickerOptions(std::nullopt));
}

std::string MakeAddMemberSelectUserUrl(const std::string& cid, int max_item, int group_type) {
  LOG(INFO) << "MakeAddMemberSelectUserUrl";
  auto root = std::make_unique<base::DictionaryValue>();
  // The group type decides where new members may come from: -1 offers friends and the organisation
  // without panel options, 1 offers the same two with the visibility option on friends, and any
  // other value offers the organisation alone, opened at orgId "0".
  if (group_type == -1) {
    root->SetList("panelTypes", IntList({kPanelFriends, kPanelOrganisation}));
  } else if (group_type == 1) {
    auto friends = PanelOption(kPanelFriends);
    friends->SetBoolean("enableVonmirVisibility", true);
    SetPanels(root.get(), {kPanelFriends, kPanelOrganisation}, std::move(friends));
  } else {
    SetPanels(root.get(), {kPanelOrganisation}, OrganisationOption(false));
    root->SetDictionary("currentPanelOptions", CurrentPanel(kPanelOrganisation, OrgParams("0")));
  }
  // The people required are given by conversation id, as {"cidsForMembers":{"cId":cid}}, so the
  // caller need not know the uids.
  auto required = std::make_unique<base::DictionaryValue>();
  required->SetDictionary("cidsForMembers", ConversationParams(cid));
  root->SetDictionary("requiredItems", std::move(required));
  // Only -1 is replaced; 0 or any other number goes to the page unchanged.
  root->SetInteger("maxItems", max_item == -1 ? kUnlimitedMembers : max_item);
  return ToFinalUrl(root);
}

std::string MakeSelectedMemberUrl(const std::string& cid, const std::vector<std::string>& selected_members,
                                  int max_item) {
  LOG(INFO) << "----------MakeSelectedMemberUrl";
  auto root = std::make_unique<base::DictionaryValue>();
  root->SetList("panelTypes", IntList({kPanelOrganisation, kPanelFriends, kPanelGroups, kPanelConversations}));
  auto current = CurrentPanel(kPanelGroups, ConversationParams(cid));
  current->SetBoolean("disableBackButton", false);
  root->SetDictionary("currentPanelOptions", std::move(current));
  // The same people go in under both keys. Each key needs its own UidItems, because a dictionary
  // takes ownership of the value stored in it.
  root->SetDictionary("requiredItems", UidItems(selected_members));
  root->SetDictionary("disabledItems", UidItems(selected_members));
  root->SetInteger("maxItems", max_item);
  return ToFinalUrl(root);
}

std::string MakeAddGroupAdminSelectedMemberUrl(const std::string& cid, const std::vector<std::string>& selected_members,
                                               const std::vector<std::string>& disable_members, int max_item,
                                               bool enable_zellzell_visibility) {
  auto root = std::make_unique<base::DictionaryValue>();
  auto groups = PanelOption(kPanelGroups);
  groups->SetBoolean("enableVonmirVisibility", enable_zellzell_visibility);
  SetPanels(root.get(), {kPanelGroups}, std::move(groups));
  auto current = CurrentPanel(kPanelGroups, ConversationParams(cid));
  current->SetBoolean("disableBackButton", true);
  root->SetDictionary("currentPanelOptions", std::move(current));
  // Unlike in MakeSelectedMemberUrl, the required and the disabled people are separate lists here,
  // and either may be empty.
  root->SetDictionary("requiredItems", UidItems(selected_members));
  root->SetDictionary("disabledItems", UidItems(disable_members));
  root->SetInteger("maxItems", max_item);
  return ToFinalUrl(root);
}

std::string MakeOrgSelectUserUrl(bool multi, int max, const std::string& org_id, bool disable_chat,
                                 const std::vector<std::string>& selected_items) {
  LOG(INFO) << "----------MakeOrgSelectUserUrl";
  auto root = std::make_unique<base::DictionaryValue>();
  SetPanels(root.get(), {kPanelOrganisation}, OrganisationOption(disable_chat));
  root->SetDictionary("currentPanelOptions", CurrentPanel(kPanelOrganisation, OrgParams(org_id)));
  root->SetBoolean("multiple", multi);
  root->SetInteger("maxItems", max);
  // Sent as the initial selection, with neither "requiredItems" nor "disabledItems" beside it.
  root->SetDictionary("initSelectedItems", UidItems(selected_items));
  return ToFinalUrl(root);
}

std::string MakeContactDepartmentUrl(std::string title, std::string orgId, std::string limitTips, bool multiple,
                                     int maxItems, int appId, std::string permissionType,
                                     bool canContinueSelectSubDepts, bool fromRootDept, bool disableVisibility,
                                     std::vector<std::string> vtPickedDepartIds,
                                     std::vector<std::string> vtRequiredDepartIds,
                                     std::vector<std::string> vtDisabledDepartIds) {
  auto root = std::make_unique<base::DictionaryValue>();
  auto organisation = OrganisationOption(disableVisibility);
  // Added on top of the common organisation options and before SetPanels takes the dictionary. The
  // selection lists further down match it by holding "deptIds" and no "uids".
  organisation->SetBoolean("isOnlySelectDept", true);
  organisation->SetBoolean("canContinueSelectSubDepts", canContinueSelectSubDepts);
  organisation->SetBoolean("fromRootDept", fromRootDept);
  SetPanels(root.get(), {kPanelOrganisation}, std::move(organisation));
  root->SetDictionary("currentPanelOptions", CurrentPanel(kPanelOrganisation, OrgParams(orgId)));

  auto custom = std::make_unique<base::DictionaryValue>();
  custom->SetString("title", title);
  custom->SetList("uids", std::make_unique<base::ListValue>());
  auto custom_options = std::make_unique<base::ListValue>();
  custom_options->Append(std::move(custom));
  root->SetList("customOptions", std::move(custom_options));

  root->SetBoolean("isNeedSearch", false);
  root->SetBoolean("multiple", multiple);
  root->SetInteger("maxItems", maxItems);
  root->SetString("limitTips", limitTips);
  root->SetInteger("appId", appId);
  root->SetString("permissionType", permissionType);
  // The ids of all three lists are paired with the same `orgId` the panel opens on.
  root->SetDictionary("initSelectedItems", DeptItems(vtPickedDepartIds, orgId));
  root->SetDictionary("requiredItems", DeptItems(vtRequiredDepartIds, orgId));
  root->SetDictionary("disabledItems", DeptItems(vtDisabledDepartIds, orgId));
  return ToFinalUrl(root);
}

std::string MakeComplexPickerUrl(
    const std::string& orgId, bool multiple, const std::string& limitTips, int maxUsers,
    const std::vector<std::string>& vtPickedUsers, const std::vector<std::string>& vtPickedDepartments,
    const std::vector<std::string>& vtDisabledUsers, const std::vector<std::string>& vtDisabledDepartments,
    const std::vector<std::string>& vtRequiredUsers, const std::vector<std::string>& vtRequiredDepartments, int appId,
    const std::string& permissionType, bool responseUserOnly, int startWithDepartmentId, bool disableVisibility) {
  auto root = std::make_unique<base::DictionaryValue>();
  auto organisation = OrganisationOption(disableVisibility);
  // The flag is inverted on its way to the page: a caller who wants users only sends canSelectDept
  // as false. The department lists below are written either way.
  organisation->SetBoolean("canSelectDept", !responseUserOnly);
  SetPanels(root.get(), {kPanelOrganisation}, std::move(organisation));
  root->SetDictionary("currentPanelOptions", CurrentPanel(kPanelOrganisation, OrgParams(orgId)));
  root->SetBoolean("multiple", multiple);
  root->SetInteger("maxItems", maxUsers);
  root->SetString("limitTips", limitTips);
  root->SetInteger("appId", appId);
  root->SetString("permissionType", permissionType);
  root->SetInteger("startWithDepartmentId", startWithDepartmentId);
  // Departments come first in the helper's arguments and users second. Both are string vectors, so
  // a swap would compile and put uids under "deptIds".
  root->SetDictionary("initSelectedItems", DeptAndUidItems(vtPickedDepartments, vtPickedUsers, orgId));
  root->SetDictionary("requiredItems", DeptAndUidItems(vtRequiredDepartments, vtRequiredUsers, orgId));
  root->SetDictionary("disabledItems", DeptAndUidItems(vtDisabledDepartments, vtDisabledUsers, orgId));
  return ToFinalUrl(root);
}

std::string MakeGeneralOrgExternalUserUrl(std::string org_id, bool multi) {
  LOG(INFO) << "----------MakeGeneralOrgExternalUserUrl";
  auto root = std::make_unique<base::DictionaryValue>();
  // Starts from the bare panel option because OrganisationOption sets "isShowExternal" to false,
  // the opposite of what this picker sends.
  auto organisation = PanelOption(kPanelOrganisation);
  organisation->SetBoolean("isShowExternal", true);
  organisation->SetBoolean("isOnlyShowExternal", true);
  organisation->SetList("orgIdsSelectList", StringList({org_id}));
  SetPanels(root.get(), {kPanelOrganisation}, std::move(organisation));
  auto params = OrgParams(org_id);
  params->SetInteger("currentPanel", 0);
  root->SetDictionary("currentPanelOptions", CurrentPanel(kPanelOrganisation, std::move(params)));
  root->SetBoolean("multiple", multi);
  return ToFinalUrl(root);
}

// Takes an id of the form "10001:10002". `srcUid` is the signed-in user, whichever side of the
// colon that user is on, and `dstUid` is the other: for user 10002 the result is 10002 and 10001.
// On false neither output is touched.
bool convertCid2Uid(const std::string& cid, int64_t& srcUid, int64_t& dstUid) {
  // Empty pieces are dropped before the count, so "10001:" yields one part and is refused.
  std::vector<std::string> parts = base::SplitString(cid, ":", base::KEEP_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  if (parts.size() != 2)
    return false;
  int64_t first = 0;
  int64_t second = 0;
  base::StringToInt64(parts[0], &first);
  base::StringToInt64(parts[1], &second);
  int64_t self = biz::CurrentUser::Instance().GetOpenId();
  dstUid = first == self ? second : first;
  srcUid = self;
  return true;
}

// Accepts a text only if all of it is one link: an optional scheme, a host name or IPv4 address,
// an optional port and an optional path. Each step cuts what it has checked off the front of
// `rest`, so the order of the steps matters. An empty text fails at the host.
bool IsCardUrl(const std::string& text) {
  if (text.size() > kMaxCardUrlLength)
    return false;
  std::string_view rest(text);
  // Drops a single line end, as pasted text may carry one. Of "\r\n" only the '\n' goes, and the
  // '\r' left behind makes the text fail.
  if (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n'))
    rest.remove_suffix(1);
  for (std::string_view scheme : {"http://", "https://"}) {
    if (rest.substr(0, scheme.size()) == scheme) {
      rest.remove_prefix(scheme.size());
      break;
    }
  }
  // The host ends at the port's colon or the path's slash, neither of which a host holds.
  size_t host_end = std::min(rest.find(':'), rest.find('/'));
  // If neither mark is found, host_end is npos and the host is all that remains. A query therefore
  // needs a slash before it: "a.com?x=1" is taken whole as a host and refused, while "a.com/?x=1"
  // passes.
  std::string_view host = rest.substr(0, host_end);
  if (!IsCardHostName(host) && !IsIPv4Address(host))
    return false;
  rest.remove_prefix(host.size());
  if (!rest.empty() && rest.front() == ':') {
    // One to four digits after the colon.
    size_t port_end = 1;
    while (port_end < rest.size() && IsDigit(rest[port_end]))
      ++port_end;
    // port_end counts the colon too: ":8080" stops at 5 and passes, ":65535" stops at 6 and is
    // refused, and a lone colon stays at 1.
    if (port_end == 1 || port_end > 5)
      return false;
    rest.remove_prefix(port_end);
  }
  if (rest.empty())
    return true;
  // Reached with another character only after a port: "a.com:80x" leaves "x" here.
  if (rest.front() != '/')
    return false;
  return std::all_of(rest.begin(), rest.end(), IsCardPathChar);
}

}  // namespace client_zell
