// The meeting prepare dialog "ConferencePrepareDialog": a small frameless window over a picture of a meeting
// room in which the user starts a meeting, invites members, joins a known meeting, or accepts or rejects an
// invitation, with microphone and camera toggles for entering; it also shows that a meeting is being looked up
// and that it has ended. The request it is opened with becomes properties of "ConferencePrepareDialogModel",
// whose property changes redraw it; clicks become the view-model's actions. One instance serves the process.
// Main thread.
#ifndef VONMIR_UI_UI_CONFERENCE_PREPARE_DIALOG_H_
#define VONMIR_UI_UI_CONFERENCE_PREPARE_DIALOG_H_

#include <cstdint>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/screenshot/easy_widget.h"

class QLabel;
class QToolButton;

namespace client_zell {

class IconToolButton;
class ZVAvatar;

namespace conference_prepare_dialog {
enum view_event {
  kViewEventInviteMemberClicked = base_event::kViewEventBaseEnd,  // 1011, action 1004
  kViewEventJoinClicked,                                          // 1012, action 1005
  kViewEventStartClicked,                                         // 1013, action 1007
  kViewEventCancelClicked,                                        // 1014, action 1006
  kViewEventMicphoneClicked,                                      // 1015, action 1008: true = microphone on
  kViewEventCameraClicked,                                        // 1016, action 1009: true = camera on
  kViewEventAcceptClicked,                                        // 1017, action 1011
  kViewEventRejectClicked,                                        // 1018, action 1012
};
}  // namespace conference_prepare_dialog

class ConferencePrepareDialogUI : public BaseQtUI<EasyWidget> {
  Q_OBJECT

 public:
  enum ShowMode : uint32_t {
    ShowModeIdle = 0,
    ShowModeJoin,
    ShowModeInvite,
    ShowModeStart,
    ShowModeNotify,
    ShowModeLoading,
    ShowModeEnd,
  };

  explicit ConferencePrepareDialogUI(QWidget* parent);
  ~ConferencePrepareDialogUI() override;

  void setupUi(VariantPtr request) override;
  void setupLayout();

  // The property handlers: each reads only the new value.
  void setHostNickName(VariantPtr old_value, VariantPtr new_value);
  void setInviterNickName(VariantPtr old_value, VariantPtr new_value);
  void setInviterAvatar(VariantPtr old_value, VariantPtr new_value);
  void setInviterConfID(VariantPtr old_value, VariantPtr new_value);
  // A checked toggle is a device that is off.
  void setMicphoneEnable(VariantPtr old_value, VariantPtr new_value);
  void setCameraEnable(VariantPtr old_value, VariantPtr new_value);
  // Modes 1 to 6 show their controls; any other value changes nothing.
  void setShowMode(VariantPtr old_value, VariantPtr new_value);
  // Switches the camera off as a click would, so that the view-model hears of it.
  void setAudioConference();
  // Centred on the main window, then shown.
  void showProperly();

  QLabel* logoLabel() const { return logo_label_; }
  QToolButton* closeButton() const { return close_button_; }
  QToolButton* startButton() const { return start_button_; }
  QToolButton* inviteButton() const { return invite_button_; }
  QToolButton* joinButton() const { return join_button_; }
  QToolButton* cancelButton() const { return cancel_button_; }
  IconToolButton* acceptButton() const { return accept_button_; }
  IconToolButton* rejectButton() const { return reject_button_; }
  IconToolButton* micphoneButton() const { return micphone_button_; }
  IconToolButton* cameraButton() const { return camera_button_; }
  QLabel* hostLabel() const { return host_label_; }
  QWidget* inviterWidget() const { return inviter_widget_; }
  ZVAvatar* avatar() const { return avatar_; }
  QLabel* nameLabel() const { return name_label_; }
  QLabel* msgLabel() const { return msg_label_; }
  QLabel* confLabel() const { return conf_label_; }
  QLabel* confIdLabel() const { return conf_id_label_; }

 private:
  void notifyView(int event, VariantPtr value);

  QLabel* logo_label_ = nullptr;
  QToolButton* close_button_ = nullptr;
  QToolButton* start_button_ = nullptr;
  QToolButton* invite_button_ = nullptr;
  QToolButton* join_button_ = nullptr;
  QToolButton* cancel_button_ = nullptr;
  IconToolButton* accept_button_ = nullptr;
  IconToolButton* reject_button_ = nullptr;
  IconToolButton* micphone_button_ = nullptr;
  IconToolButton* camera_button_ = nullptr;
  QLabel* host_label_ = nullptr;
  QWidget* inviter_widget_ = nullptr;
  ZVAvatar* avatar_ = nullptr;
  QLabel* name_label_ = nullptr;
  QLabel* msg_label_ = nullptr;
  QLabel* conf_label_ = nullptr;
  QLabel* conf_id_label_ = nullptr;
};

class ConferencePrepareDialog : public BaseQtDialogView {
 public:
  ConferencePrepareDialog();
  ~ConferencePrepareDialog() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  // Builds the widget once; every call makes and binds a new view-model.
  void create(VariantPtr request) override;
  using DialogView::create;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr value) override;
  // Application-modal, then as showDialog; the callback is never called.
  void doModal(VariantPtr request, AlertCallback callback) override;
  // Non-modal. A request while the dialog is visible changes nothing but the modality.
  void showDialog(VariantPtr request, AlertCallback callback) override;

 private:
  void privateShow(VariantPtr request, AlertCallback callback);

  ConferencePrepareDialogUI* dialog_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_CONFERENCE_PREPARE_DIALOG_H_
