// The conference page's view-model and the client's one receiver of meeting and call invitations: it opens the
// prepare dialog (or, for a voice or video call, the shared message box), hides them when the invitation is
// cancelled, refuses a second meeting while the user is in one, and keeps the conference button's badge in
// step with the message box's conference box. It holds no properties; it shows through other views and dialogs.
#ifndef VONMIR_MVVM_UI_VM_CONFERENCE_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_CONFERENCE_VIEW_MODEL_H_

#include <cstdint>
#include <memory>
#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"

namespace client_zell {

class ConferenceViewModel : public ViewModel {
 public:
  // The registry's creator: a view-model registered with the conference manager (the latest one made receives
  // every invitation) and the message box's unread observers.
  static std::shared_ptr<ConferenceViewModel> Create();

  // Hears nothing until Create registers it.
  ConferenceViewModel();
  // Removes the message-box observer; the manager keeps its callbacks, which find this view-model gone.
  ~ConferenceViewModel() override;

  // UI thread.
  bool actionImpl(int action, VariantPtr vt) override;
  void activate() override;
  void inactivate() override;

  bool registerWebEvent(VariantPtr vt);
  // Always true.
  bool showPrepareView(VariantPtr vt);

  // What the conference manager's and the message box's callbacks post to the UI thread; the callbacks, on the
  // push thread with the manager's lock held or on the thread that changed the counts, only post.
  void onNotifyVideoConference(const std::string& type, const std::string& subtype, const std::string& meeting_code,
                               int64_t inviter_id, const std::string& remind_msg);
  void onCancelVideoConference(const std::string& type, const std::string& subtype, const std::string& meeting_code);
  void onConfUnreadChanged(const std::string& name, int count);
  // Marks the conference box read while the page is visible, else sets the badge.
  void notifyUpdateUnread(int count);

 private:
  // The three registrations, holding this view-model weakly.
  void listen();

  int64_t browser_id_ = 0;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_CONFERENCE_VIEW_MODEL_H_
