// The @-mention member picker's view-model: lists a group's members through the conversation facade, resolves
// them to light profiles, leaves out the signed-in user, filters by the text typed after the "@" and answers
// with the property "members". Requests carry what they need; only the newest request's answer is applied.
#ifndef VONMIR_MVVM_UI_VM_MEMBER_AT_POPUP_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_MEMBER_AT_POPUP_VIEW_MODEL_H_

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace ostrel {
namespace yorb {
struct OVXGroupMember;
}  // namespace yorb
}  // namespace ostrel

namespace biz {
class UserProfile;
}  // namespace biz

namespace client_zell {

namespace member_at_popup_view_mode {
enum view_action {
  kActionGetMembers = base_view_mode::kViewActionBaseEnd,  // 1004
};
}  // namespace member_at_popup_view_mode

// The client's pseudo user for "all members".
constexpr int64_t kAtAllUid = 10;

// True when `str` holds `keyword` as bytes, else when its full pinyin (first reading, ASCII-folded) or its
// initials (not folded) hold the folded keyword. Both UTF-8.
bool MatchKeyword(const std::string& str, const std::string& keyword);

// The members worth listing and whether the all-members row is enabled: own id and 0 are left out, and where
// the group does not allow mentioning everyone, the own role (owner or administrator) decides.
struct MemberAtIds {
  std::vector<int64_t> uids;
  bool can_at_all = false;
};
MemberAtIds SelectMemberAtIds(const std::vector<ostrel::yorb::OVXGroupMember>& members, int64_t own_id,
                              bool at_all_permission);

// The rows of "members": the all-members row first for an empty keyword (named `at_all_name`), then one row per
// id in order; a member without profile is listed whatever the keyword.
Variant::Array BuildMemberAtRows(const std::string& keyword, bool can_at_all, const std::string& at_all_name,
                                 const std::vector<int64_t>& uids,
                                 const std::list<std::shared_ptr<biz::UserProfile>>& profiles);

class MemberAtPopupViewModel : public ViewModel {
 public:
  // 1004 lists; every other action is false.
  bool actionImpl(int action, VariantPtr args) override;

 protected:
  // Starts one listing and returns true; needs "cid", "keyword" and "at_all_permission".
  bool getMembers(VariantPtr vt);

 private:
  // Raised by every listing on the UI thread; an answer carrying an older number is dropped there.
  uint64_t request_ = 0;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_MEMBER_AT_POPUP_VIEW_MODEL_H_
