// The read-status popup's view-model: for a group message, who has and has not read it (its read receipts) or,
// for an urgent notice the signed-in user sent about it, who has read the notice; the delivery channels the
// organisation allows; and the re-send of the message as an urgent notice. Answers only through the properties
// "set_member_infos", "read_members", "unread_members" (set together, in that order) and "zell_type_list".
// Only the answer for the message asked for last is applied.
#ifndef VONMIR_MVVM_UI_VM_READ_STATUST_POPUP_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_READ_STATUST_POPUP_VIEW_MODEL_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace ostrel {
namespace yorb {
struct OVXMsgReadStatus;
}  // namespace yorb
}  // namespace ostrel

namespace biz {
class UserProfile;
}  // namespace biz

namespace client_zell {

namespace read_status_popup_view_mode {
enum view_action {
  kActionGetMembers = base_view_mode::kViewActionBaseEnd,  // 1004
  kActionGetZellTypes,
  kActionSendZellMsg,
  kActionShowZellMenuPopup,
};
}  // namespace read_status_popup_view_mode

enum class MessageReadStatus {
  MESSAGE_READ_STATUS_UNKNOWN = 0,
  MESSAGE_READ_STATUS_UNREAD = 1,
  MESSAGE_READ_STATUS_READ = 2,
};

// Members by uid, in ascending order.
using ReadStatusByUid = std::map<int64_t, MessageReadStatus>;

// A receipt's members: read uids first, then unread; own id, 0 and unparsable texts left out; a uid listed in
// both counts as read.
ReadStatusByUid CollectReceiptMembers(const ostrel::yorb::OVXMsgReadStatus& receipt, int64_t own_id);
// A notice's read list (accountId to 1 read, 0 unread); nobody is left out.
ReadStatusByUid CollectNoticeMembers(const std::map<int64_t, int32_t>& uid2status);

struct ReadStatusLists {
  Variant::Array read;
  Variant::Array unread;
};
// One record per member in ascending uid: "uid", "tenant_id", "zell", "name" and "avatar_media_id" (the
// profile's, else "uid(N)" and "#group_avatar").
ReadStatusLists BuildReadStatusLists(const ReadStatusByUid& members,
                                     const std::list<std::shared_ptr<biz::UserProfile>>& profiles, int64_t tenant_id,
                                     bool zell);

// The channels of a "zell_type" configuration value: its strings when it is a JSON array (other elements
// skipped), else null; logs why it is not.
VariantPtr ParseZellTypes(const std::string& value);

class ReadStatusPopupViewModel : public ViewModel {
 public:
  ReadStatusPopupViewModel();
  ~ReadStatusPopupViewModel() override;

  // True for the three handled actions; false for any other, and for a send that was refused.
  bool actionImpl(int action, VariantPtr args) override;

  bool getMembers(VariantPtr args);
  bool getZellTypes(VariantPtr args);
  // [channel, uid, uid, ...]: re-sends the message of the last getMembers to the uids.
  bool sendZellMsg(VariantPtr args);

 private:
  void updateReadStatusMembers(const std::string& cid, const std::string& mid);
  void updateMsgReadStatusMembers(const std::string& cid, const std::string& mid);
  void updateZellReadStatusMembers(const std::string& cid, const std::string& mid, const std::string& zell_id);
  // Looks the members' profiles up and posts the lists to the UI thread, where they are set only while (cid,
  // mid) is still the message asked for.
  static void publishMembers(const std::weak_ptr<ReadStatusPopupViewModel>& weak, const std::string& cid,
                             const std::string& mid, const ReadStatusByUid& members, bool zell);

  std::string cid_;
  std::string mid_;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_READ_STATUST_POPUP_VIEW_MODEL_H_
