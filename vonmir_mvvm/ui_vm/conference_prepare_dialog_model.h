// The prepare dialog's view-model: the whole dialog state as named properties, the meeting-state and inviter
// lookups of an invitation, creating a meeting with chosen members, refusing one, and entering one through a
// one-time auth code and the meeting window "ConferenceVideoView". Results of the gateway and the directory
// come back on worker threads; they are posted to the UI thread and go on only while their generation
// ("request_id") is current, so hiding the dialog drops every pending one.
#ifndef VONMIR_MVVM_UI_VM_CONFERENCE_PREPARE_DIALOG_MODEL_H_
#define VONMIR_MVVM_UI_VM_CONFERENCE_PREPARE_DIALOG_MODEL_H_

#include <cstdint>
#include <memory>
#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

class LatestRequest;

enum ShowMode : int64_t {
  ShowModeIdle = 0,
  ShowModeJoin = 1,
  ShowModeInvite = 2,
  ShowModeStart = 3,
  ShowModeNotify = 4,
  ShowModeLoading = 5,
  ShowModeEnd = 6,
};

namespace conference_prepare_dialog_mode {
// The properties the dialog binds and writes; "url" and "show_mode" of other screens are named in this namespace
// too, so these stand apart.
constexpr char kMicphoneEnable[] = "micphone_enable";
constexpr char kCameraEnable[] = "camera_enable";
constexpr char kHostNickName[] = "host_nick_name";
constexpr char kInviterNickName[] = "inviter_nick_name";
constexpr char kInviterID[] = "inviter_id";
constexpr char kMeetingCode[] = "meeting_code";
constexpr char kInviterAvatar[] = "inviter_avatar";
constexpr char kShowMode[] = "show_mode";
constexpr char kSelfID[] = "self_id";
constexpr char kRequestID[] = "request_id";
constexpr char kConversationID[] = "conversation_id";

enum view_action {
  kActionInviteMember = base_view_mode::kViewActionBaseEnd,  // 1004
  kActionJoin,                                               // 1005
  kActionCancel,                                             // 1006
  kActionStart,                                              // 1007
  kActionMicphone,                                           // 1008, boolean: microphone on
  kActionCamera,                                             // 1009, boolean: camera on
  kActionRequestInviterInfo,                                 // 1010
  kActionAccept,                                             // 1011
  kActionReject,                                             // 1012
};
}  // namespace conference_prepare_dialog_mode

class ConferencePrepareDialogModel : public ViewModel {
 public:
  ConferencePrepareDialogModel();
  ~ConferencePrepareDialogModel() override;

  // UI thread.
  bool actionImpl(int action, VariantPtr vt) override;
  // Sets the active flag first, so that every reset write reaches the dialog.
  void activate() override;
  // Makes every pending result stale and clears the prepared meeting of the conference manager.
  void inactivate() override;

  // UI thread, as every operation below.
  bool onInviteMember(VariantPtr vt);
  bool onJoin(VariantPtr vt);
  bool onCancel(VariantPtr vt);
  bool onStart(VariantPtr vt);
  bool onMicphone(VariantPtr vt);
  bool onCamera(VariantPtr vt);
  bool onRequestInviterInfo(VariantPtr vt);
  bool onAccept(VariantPtr vt);
  bool onReject(VariantPtr vt);

  // `members`: user ids joined by ",", possibly empty.
  void createConference(const std::string& members);
  void openVideoConferenceWeb(const std::string& meeting_code);
  void propertyReset();

 private:
  void hideDialog();
  std::string stringProperty(const char* name);
  bool boolProperty(const char* name, bool fallback);

  // The generations of the results, shown in "request_id".
  std::unique_ptr<LatestRequest> requests_;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_CONFERENCE_PREPARE_DIALOG_MODEL_H_
