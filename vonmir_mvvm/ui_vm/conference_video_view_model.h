// The meeting window's view-model: the meeting page's address ("url", which the window navigates to) and the
// meeting's code, invitations from inside a running meeting through the contact picker, a failed invitation in
// the shared message box, and, when the window becomes inactive, no meeting in the conference manager.
#ifndef VONMIR_MVVM_UI_VM_CONFERENCE_VIDEO_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_CONFERENCE_VIDEO_VIEW_MODEL_H_

#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace conference_video_view_mode {
enum view_action {
  kActionInviteMember = 5000,  // the value is not read
  kActionSetInfo,              // 5001 {"url", "meeting_code"}
  kActionMeetingEnding,        // 5002 the page's {"code"}
};
}  // namespace conference_video_view_mode

class ConferenceVideoViewModel : public ViewModel {
 public:
  ConferenceVideoViewModel();
  ~ConferenceVideoViewModel() override;

  // UI thread.
  bool actionImpl(int action, VariantPtr vt) override;
  void activate() override;
  // Also leaves the meeting: the conference manager's in-meeting code becomes empty.
  void inactivate() override;

  bool registerWebEvent(VariantPtr vt);
  // False, changing nothing, unless `vt` is a map.
  bool onSetInfo(VariantPtr vt);
  // Asks the meeting page's view for its browser, then opens the picker; a failed invitation says so.
  bool onInviteMember(VariantPtr vt);
  bool onMeetingEnding(VariantPtr vt);
  bool onJoinMeetingError(VariantPtr vt);
  bool onMeetingJoinedSuccess(VariantPtr vt);
  // The shared message box with `text`; UI thread.
  void showMsg(const std::string& text);
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_CONFERENCE_VIDEO_VIEW_MODEL_H_
