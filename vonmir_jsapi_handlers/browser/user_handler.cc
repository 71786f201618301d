#include "vonmir_jsapi_handlers/browser/user_handler.h"

#include <list>
#include <map>
#include <memory>
#include <vector>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/media_id_manager.h"
#include "biz/contact/contact_manager.h"
#include "biz/contact/user_profile.h"
#include "biz/im/im_conversation.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

const std::string UserHandler::cef_declare_sdk_name_ = "user";
bool UserHandler::registed_jsapi_sdk_item_description = false;

namespace {

using ProfileList = std::list<std::shared_ptr<biz::UserProfile>>;
using Names = std::map<int64_t, std::string>;

// The services this family calls exist before the first query.
const bool kServicesMade = [] {
  biz::ContactManager::Instance();
  biz::IMConversation::Instance();
  biz::MediaIdManager::Instance();
  return true;
}();

// A lookup's ids, and every element as the page sent it for the argument line.
struct IdList {
  std::vector<int64_t> ids;
  std::string logged;  // "1,x,2,"
};

// Argument 0 by the leading digits of each element; 0, and `everybody_too` the id 10, are skipped.
IdList ReadIds(const CefRefPtr<CefListValue>& arguments, bool everybody_too) {
  IdList read;
  CefRefPtr<CefListValue> texts = arguments->GetList(0);
  if (!texts)
    return read;
  for (size_t i = 0; i < texts->GetSize(); ++i) {
    const std::string text = texts->GetString(i).ToString();
    read.logged += text + ",";
    int64_t id = 0;
    base::StringToInt64(text, &id);
    if (id == 0 || (everybody_too && id == biz::ContactManager::kEverybodyUid))
      continue;
    read.ids.push_back(id);
  }
  return read;
}

// The lookups serve an exact count, and only once the signed-in user's contacts are there.
bool CanLookUp(const CefRefPtr<CefListValue>& arguments, size_t count) {
  return arguments && arguments->GetSize() == count && biz::ContactManager::Instance().IsInitialized();
}

bool ForceLocalData(const CefRefPtr<CefDictionaryValue>& options) {
  return options && options->GetBool("forceLocalData");
}

CefRefPtr<CefDictionaryValue> ProfileItem(const std::shared_ptr<biz::UserProfile>& profile) {
  auto alias = std::make_shared<biz::UserAlias>();
  alias->set_openId(profile->uid());
  alias->set_alias(profile->nick());
  alias->set_pinyin(profile->nick_pinyin());
  CefRefPtr<CefDictionaryValue> item = CefDictionaryValue::Create();
  item->SetDictionary("userProfile", ObjToDict(profile));
  item->SetDictionary("aliasModel", ObjToDict(alias));
  return item;
}

}  // namespace

// Description and dispatch order; names 21 to 30 are described without a return property.
const UserHandler::Table& UserHandler::Apis() {
  typedef UserHandler F;
  static const Table apis = {
      {"switchToOrgDept", Described::kAsync, kEmptyProperty, &F::OnSwitchToOrgDept},
      {"acceptFriendRequest", Described::kAsync, kEmptyProperty, &F::OnAcceptFriendRequest},
      {"getFriendRequestListV2", Described::kAsync, kEmptyProperty, &F::OnGetFriendRequestListV2},
      {"getSwitchedOrgDept", Described::kAsync, kEmptyProperty, &F::OnGetSwitchedOrgDept},
      {"listFriends", Described::kAsync, kEmptyProperty, &F::OnListFriends},
      {"isNewUser", Described::kAsync, kEmptyProperty, &F::OnIsNewUser},
      {"listOrgConversations", Described::kAsync, kEmptyProperty, &F::OnListOrgConversations},
      {"reportUser", Described::kAsync, kEmptyProperty, &F::OnReportUser},
      {"shieldUser", Described::kAsync, kEmptyProperty, &F::OnShieldUser},
      {"getProfile", Described::kAsync, kEmptyProperty, &F::OnGetProfile},
      {"getProfiles", Described::kAsync, kEmptyProperty, &F::OnGetProfiles},
      {"getOnlyProfiles", Described::kAsync, kEmptyProperty, &F::OnGetOnlyProfiles},
      {"batchGetProfile", Described::kAsync, kEmptyProperty, &F::OnBatchGetProfile},
      {"getProfileExtension", Described::kAsync, kEmptyProperty, &F::OnGetProfileExtension},
      {"getDisplayName", Described::kAsync, kEmptyProperty, &F::OnGetDisplayName},
      {"batchGetDisplayName", Described::kAsync, kEmptyProperty, &F::OnBatchGetDisplayName},
      {"batchGetUserAlias", Described::kAsync, kEmptyProperty, &F::OnBatchGetUserAlias},
      {"getOrgRelations", Described::kAsync, kEmptyProperty, &F::OnGetOrgRelations},
      {"getOrgNodeList", Described::kAsync, kEmptyProperty, &F::OnGetOrgNodeList},
      {"getAllFollows", Described::kAsync, kEmptyProperty, &F::OnGetAllFollows},
      {"showProfile", Described::kAsync, kNoProperty, &F::OnShowProfile},
      {"showProfile_V2", Described::kAsync, kNoProperty, &F::OnShowProfile_V2},
      {"showFriendRequestProfile", Described::kAsync, kNoProperty, &F::OnShowFriendRequestProfile},
      {"openCubbin", Described::kAsync, kNoProperty, &F::OnOpenCubbin},
      {"openCubbin_V2", Described::kAsync, kNoProperty, &F::OnOpenCubbin_V2},
      {"closeCubbin", Described::kAsync, kNoProperty, &F::OnCloseCubbin},
      {"setWorkStatus", Described::kAsync, kNoProperty, &F::OnSetWorkStatus},
      {"collectBusinessCard", Described::kAsync, kNoProperty, &F::OnCollectBusinessCard},
      {"showProfileWithCid", Described::kAsync, kNoProperty, &F::OnShowProfileWithCid},
      {"addFriend", Described::kAsync, kNoProperty, &F::OnAddFriend},
      {"isAllowedCurrentUserQuitDepartmentGroup", Described::kAsync, kEmptyProperty,
       &F::OnIsAllowedCurrentUserQuitDepartmentGroup},
  };
  return apis;
}

#define VONMIR_USER_REFUSE(method) VONMIR_JSAPI_REFUSED(UserHandler, method)
VONMIR_USER_REFUSED(VONMIR_USER_REFUSE)
#undef VONMIR_USER_REFUSE

bool UserHandler::OnGetOnlyProfiles(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                    CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!CanLookUp(arguments, 1))
    return false;
  const IdList read = ReadIds(arguments, true);
  if (read.ids.empty()) {
    LOG(ERROR) << "web api GetUserOnlyProfiles invalid arg, uIds is empty";
    return false;
  }
  LOG(INFO) << "web api GetUserOnlyProfiles arg: uids length:" << read.ids.size();
  biz::ContactManager::Instance().GetUserProfileByIds(
      read.ids, [callback](const ProfileList& profiles) { CallbackSucessResult(callback, ObjToList(profiles)); },
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "web api GetUserOnlyProfiles biz fail, err: " << error.debugString();
        CallbackErrorResult(callback, error.code(), error.reason());
      });
  return true;
}

bool UserHandler::OnBatchGetProfile(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                    CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!CanLookUp(arguments, 2))
    return false;
  const IdList read = ReadIds(arguments, false);
  if (read.ids.empty())
    return false;
  CefRefPtr<CefDictionaryValue> options = arguments->GetDictionary(1);
  if (!options)
    LOG(ERROR) << "CContact::BatchGetUserProfiles no option dict";
  // Read for the log only: the profiles always come fresh from the directory.
  LOG(INFO) << "web api BatchGetUserProfiles arg: uids=" << read.logged
            << ", bForceLocalData=" << (ForceLocalData(options) ? 1 : 0);
  const std::vector<int64_t> ids = read.ids;
  CefPostTask(TID_FILE_BACKGROUND, [ids, callback] {
    biz::ContactManager::Instance().FetchUserProfileByIds(
        ids,
        [callback](const ProfileList& profiles) {
          CefRefPtr<CefListValue> items = CefListValue::Create();
          for (const auto& profile : profiles) {
            if (profile)
              items->SetDictionary(items->GetSize(), ProfileItem(profile));
          }
          CallbackSucessResult(callback, items);
        },
        [callback](const biz::ErrorResult& error) { CallbackErrorResult(callback, error.code(), error.reason()); });
  });
  return true;
}

bool UserHandler::OnBatchGetDisplayName(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                        CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!CanLookUp(arguments, 4))
    return false;
  const IdList read = ReadIds(arguments, false);
  const std::string cid = arguments->GetString(1).ToString();
  const bool local = ForceLocalData(arguments->GetDictionary(3));
  LOG(INFO) << "web api BatchGetUserDispName arg"
            << ": uids=" << read.logged << ", cid=" << cid << ", force_local_data=" << (local ? 1 : 0)
            << " query_id=" << query_id;
  if (local) {
    CallbackSucessResult(callback, ObjToDict(biz::IMConversation::Instance().GetDisplayNameByUids(cid, read.ids)));
    return true;
  }
  biz::IMConversation::Instance().GetDisplayNameByUids(
      cid, read.ids, [callback](const Names& names) { CallbackSucessResult(callback, ObjToDict(names)); },
      [callback, query_id](const biz::ErrorResult& error) {
        LOG(ERROR) << "BatchGetDispName force_local_data=" << 0 << " failure=" << error.debugString()
                   << " query_id=" << query_id;
        CallbackErrorResult(callback, error.code(), error.reason());
      });
  return true;
}

bool UserHandler::OnBatchGetUserAlias(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                      CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!CanLookUp(arguments, 1))
    return false;
  const IdList read = ReadIds(arguments, false);
  LOG(INFO) << "web api BatchGetUserAlias arg: uids=" << read.logged;
  Names names;
  for (int64_t id : read.ids) {
    const std::string name = biz::ContactManager::Instance().GetRemarkByUid(id);
    if (!name.empty())
      names[id] = name;
  }
  CallbackSucessResult(callback, ObjToDict(names));
  return true;
}

bool UserHandler::OnShowProfileWithCid(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                                       CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!arguments || !arguments->IsValid() || arguments->GetSize() != 2)
    return true;
  std::string uid = arguments->GetString(0).ToString();
  // A card may name its person by an avatar's media id; its sequence is the user id.
  if (biz::MediaIdManager::IsMediaIdUrl(uid))
    uid = std::to_string(biz::MediaIdManager::TransferToObject(uid).sequence);
  CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
  event->SetString("uid", uid);
  event->SetString("tenant_id", "");
  PostPageHostEvent(browser, "show_profile", event);
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
