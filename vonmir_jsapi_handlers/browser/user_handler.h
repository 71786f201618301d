// The family `user`: pages look people up in batches (profiles, display names, aliases) and ask the view that
// hosts them to show a person's profile card.
//
// Every method runs on the UI thread and returns at once. A lookup that reaches the directory answers from the
// thread on which the contact manager reports; the query's callback moves the answer to the UI thread. Id
// lists are lists of decimal texts: each element counts by its leading digits, and 0 is never looked up.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_USER_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_USER_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

// The names the client does not serve, each by its own method, in the table's order.
// clang-format off
#define VONMIR_USER_REFUSED(X) \
  X(OnSwitchToOrgDept)                         \
  X(OnAcceptFriendRequest)                     \
  X(OnGetFriendRequestListV2)                  \
  X(OnGetSwitchedOrgDept)                      \
  X(OnListFriends)                             \
  X(OnIsNewUser)                               \
  X(OnListOrgConversations)                    \
  X(OnReportUser)                              \
  X(OnShieldUser)                              \
  X(OnGetProfile)                              \
  X(OnGetProfiles)                             \
  X(OnGetProfileExtension)                     \
  X(OnGetDisplayName)                          \
  X(OnGetOrgRelations)                         \
  X(OnGetOrgNodeList)                          \
  X(OnGetAllFollows)                           \
  X(OnShowProfile)                             \
  X(OnShowProfile_V2)                          \
  X(OnShowFriendRequestProfile)                \
  X(OnOpenCubbin)                              \
  X(OnOpenCubbin_V2)                           \
  X(OnCloseCubbin)                             \
  X(OnSetWorkStatus)                           \
  X(OnCollectBusinessCard)                     \
  X(OnAddFriend)                               \
  X(OnIsAllowedCurrentUserQuitDepartmentGroup)
// clang-format on

namespace client_zell {
namespace jsapi_handler {

class UserHandler : public HandlerFamily<UserHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "user"
  static bool registed_jsapi_sdk_item_description;
  static const Table& Apis();

  // Each lookup takes an exact count of arguments and refuses (306) before the contact manager is initialised.
  // (uids): [null, [profile...]] in the contact manager's order, from its cache or the directory; ids 0 and 10
  // (everybody) skipped; no id left: 306.
  ApiMember OnGetOnlyProfiles;
  // (uids, options): [null, [{"userProfile", "aliasModel"}...]] fetched from the directory whatever the
  // options' "forceLocalData" says; no id: 306.
  ApiMember OnBatchGetProfile;
  // (uids, cid, any, options): [null, {uid: name}]; "forceLocalData" answers at once from the contact cache,
  // with every id, else the names of the profiles the contact manager finds.
  ApiMember OnBatchGetDisplayName;
  // (uids): [null, {uid: name}] at once from the contact cache, for the ids whose name is known.
  ApiMember OnBatchGetUserAlias;
  // (uid or avatar media id, cid): "show_profile" to the host; never answered, whatever the arguments.
  ApiMember OnShowProfileWithCid;

  // Every API the client does not serve: false, so the page gets 306 for its path.
  VONMIR_USER_REFUSED(VONMIR_JSAPI_MEMBER)
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_USER_HANDLER_H_
