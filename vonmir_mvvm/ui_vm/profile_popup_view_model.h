// The profile card's view-model: loads one directory card into the flat card dictionary ("update"), reveals
// masked numbers and addresses ("set_retrieve_info_result"), jumps to the contacts page, and runs the card's
// actions (profile_popup_view_model_actions.cc). Directory answers arrive on workers; everything that touches
// the view-model runs in a task posted to the UI thread that holds it weakly. Only the card asked for last is
// shown, and the actions go to the card on show.
#ifndef VONMIR_MVVM_UI_VM_PROFILE_POPUP_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_PROFILE_POPUP_VIEW_MODEL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace biz {
struct GovUserData;
struct Organization;
class UserProfile;
}  // namespace biz

namespace client_zell {

class LatestRequest;

namespace profile_popup_view_mode {
enum view_action {
  kActionGetUserProfile = base_view_mode::kViewActionBaseEnd,  // 1004
  kActionSendMessage,                                          // 1005
  kActionAddFriend,
  kActionRemoveFriend,
  kActionAcceptFriend,
  kActionNewConference,
  kActionFetchPropertyValue,  // 1010
  kActionUpdateAlias,
  kActionJumpToOrganization,
  kActionJumpToDepartment,
  kActionSendCard,
  kActionSendZell,  // 1015
};
}  // namespace profile_popup_view_mode

// A number of a profile as the directory enciphers it: base64 of AES-128-ECB under the "profilekey" of
// general.ini. Under 12 bytes it is returned unchanged; what does not decode gives "".
std::string fun_rsa128_decode(const std::string& text);
// A value enciphered for an organisation (base64); "" on any failure, and without asking the encryption SDK
// when the bytes are 6 or fewer.
std::string fun_decrypt_organization(std::string value, int64_t tenantId, std::string tag);

// The JSON text of one business-strip path: [{"code","domainCode","leaf","name"}, ...], "[]" when empty.
std::string ProfileStripCode(const std::vector<biz::Organization>& organizations);
// The card dictionary of one directory card and its profile, as "update" carries it.
VariantPtr BuildProfileDictionary(const biz::GovUserData& card, const biz::UserProfile& profile, int64_t own_uid,
                                  bool is_from_contact);
// The query suffix of a jump to the contacts page: "?" + key + "=" + code, both percent-encoded.
std::string ProfileJumpSuffix(const std::string& key, const std::string& code);

class ProfilePopupViewModel : public ViewModel {
 public:
  ProfilePopupViewModel();
  ~ProfilePopupViewModel() override;

  // 1004 to 1012 except 1007 and 1009; everything else does nothing and is false.
  bool actionImpl(int action, VariantPtr args) override;
  // {"result", "reason"} as "error": successes of the friend actions travel there too.
  void setResult(bool result, const std::string& reason);

 protected:
  bool getUserProfile(VariantPtr vt);
  bool fetchPropertyValue(VariantPtr vt);
  bool jumpToOrganization(VariantPtr vt);
  bool sendMessage(VariantPtr vt);
  bool addFriend(VariantPtr vt);
  bool acceptFriend(VariantPtr vt);
  bool updateAlias(VariantPtr vt);

 private:
  // On the UI thread, from the task that carries the card asked for last: it becomes the card on show.
  void onCard(int64_t tenant, const biz::GovUserData& card, const biz::UserProfile& profile, bool is_from_contact);

  // The card on show; null before the first and while a newer one loads.
  VariantPtr profile_;
  // Its person, tenant and employee code.
  int64_t uid = 0;
  int64_t tenant_id = 0;
  std::string org_id;
  std::string employ_code;
  std::unique_ptr<LatestRequest> card_requests_;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_PROFILE_POPUP_VIEW_MODEL_H_
