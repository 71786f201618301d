#include "vonmir_mvvm/helper/helper.h"

#include <optional>
#include <regex>
#include <utility>

#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/values.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/contact/current_user.h"
#include "utility/url_codec.h"

namespace client_zell {

namespace {

const char kPickerPage[] = "selectUserModal";
const size_t kMaxCardUrlLength = 1000;

// The panels of the picker.
const int kPanelOrganisation = 1;
const int kPanelFriends = 2;
const int kPanelGroups = 4;
const int kPanelConversations = 5;
const int kSelectTypeSingle = 1;
// What "no limit" of the add-member picker stands for.
const int kUnlimitedMembers = 999;

// A bare domain with one of the listed endings, or an optional scheme, a host name or IPv4 address, an optional
// port and path; then at most one line break.
const char kCardUrlPattern[] =
    "(^[a-z0-9._-]+\\.(com|cn|net|org|edu|gov|mil|biz|info|name|museum|us|ca|uk|hk|tw|jp|it|io|me)"
    "(/[a-zA-Z0-9&%_./-~-,'+$#]*)?$)|((http://|https://)?(([a-zA-Z0-9._-]+\\.[a-zA-Z]{2,6})|"
    "([0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}))(:[0-9]{1,4})?(/[a-zA-Z0-9&%_./-~-,'+$#]*)?)"
    "(\r|\n)?";

std::unique_ptr<base::ListValue> IntList(std::initializer_list<int> values) {
  auto list = std::make_unique<base::ListValue>();
  for (int value : values)
    list->AppendInteger(value);
  return list;
}

std::unique_ptr<base::ListValue> StringList(const std::vector<std::string>& values) {
  auto list = std::make_unique<base::ListValue>();
  list->AppendStrings(values);
  return list;
}

// {"deptId": id, "orgId": org_id} per id, in order.
std::unique_ptr<base::ListValue> DeptList(const std::vector<std::string>& dept_ids, const std::string& org_id) {
  auto list = std::make_unique<base::ListValue>();
  for (const std::string& dept_id : dept_ids) {
    auto dept = std::make_unique<base::DictionaryValue>();
    dept->SetString("deptId", dept_id);
    dept->SetString("orgId", org_id);
    list->Append(std::move(dept));
  }
  return list;
}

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
  root->SetList("panelTypes", IntList(panels));
  auto panel_options = std::make_unique<base::ListValue>();
  panel_options->Append(std::move(option));
  root->SetList("panelTypeOptions", std::move(panel_options));
}

// {"type": type} for the panel shown first, with "params" when given.
std::unique_ptr<base::DictionaryValue> CurrentPanel(int type, std::unique_ptr<base::DictionaryValue> params) {
  auto current = PanelOption(type);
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

std::string ToFinalUrl(const std::unique_ptr<base::DictionaryValue>& root_dict) {
  std::string json;
  base::JSONWriter::Write(*root_dict, &json);
  const std::string page = biz::WebContentManager::Instance().GetHtmlPath(kPickerPage);
  // The parameters name the people already chosen.
  LOG(INFO) << page << "?params=<" << json.size() << " bytes>";
  return page + "?params=" + utility::encodeUrl(json);
}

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
  auto required = std::make_unique<base::DictionaryValue>();
  required->SetDictionary("cidsForMembers", ConversationParams(cid));
  root->SetDictionary("requiredItems", std::move(required));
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
  organisation->SetBoolean("canSelectDept", !responseUserOnly);
  SetPanels(root.get(), {kPanelOrganisation}, std::move(organisation));
  root->SetDictionary("currentPanelOptions", CurrentPanel(kPanelOrganisation, OrgParams(orgId)));
  root->SetBoolean("multiple", multiple);
  root->SetInteger("maxItems", maxUsers);
  root->SetString("limitTips", limitTips);
  root->SetInteger("appId", appId);
  root->SetString("permissionType", permissionType);
  root->SetInteger("startWithDepartmentId", startWithDepartmentId);
  root->SetDictionary("initSelectedItems", DeptAndUidItems(vtPickedDepartments, vtPickedUsers, orgId));
  root->SetDictionary("requiredItems", DeptAndUidItems(vtRequiredDepartments, vtRequiredUsers, orgId));
  root->SetDictionary("disabledItems", DeptAndUidItems(vtDisabledDepartments, vtDisabledUsers, orgId));
  return ToFinalUrl(root);
}

std::string MakeGeneralOrgExternalUserUrl(std::string org_id, bool multi) {
  LOG(INFO) << "----------MakeGeneralOrgExternalUserUrl";
  auto root = std::make_unique<base::DictionaryValue>();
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

bool convertCid2Uid(const std::string& cid, int64_t& srcUid, int64_t& dstUid) {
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

bool IsCardUrl(const std::string& text) {
  if (text.size() > kMaxCardUrlLength)
    return false;
  // Compiled per call: it runs once per sent text, and the length limit keeps each match short.
  std::regex pattern(kCardUrlPattern, std::regex::ECMAScript);
  return std::regex_match(text, pattern);
}

}  // namespace client_zell
