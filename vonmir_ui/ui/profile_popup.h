// The profile card, "ProfilePopup" of the popup container: one card widget under the main window's widget,
// reused for every person. It opens on the loading page beside the point it was asked for, asks its view-model
// for the card, shows header, body and one action button over the organisation's watermark, and turns what
// the user does into view events that become view-model actions. UI thread only.
#ifndef VONMIR_UI_UI_PROFILE_POPUP_H_
#define VONMIR_UI_UI_PROFILE_POPUP_H_

#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/popup.h"

class QToolButton;

namespace client_zell {

// The card's content frame: "#F7F9FA" everywhere, the watermark drawn from y 120 down so that the header band
// stays clear. The picture is made once per resetWatermark, at the frame's size then.
class WatermarkFrame : public QFrame {
  Q_OBJECT

 public:
  explicit WatermarkFrame(QWidget* parent);

  // A new card: the next paint makes the picture afresh.
  void resetWatermark();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap watermark_pixmap_;
  bool request_done_ = false;
};

class ProfileHeaderUI;
class ProfileBodyUI;
class ProfileLoadingUI;
class ProfileAddFriendUI;

namespace profile_popup {

constexpr int kHeaderBand = 120;

enum view_event {
  kViewEventSendMessage = 1014,  // view-model 1005
  kViewRetrieveInfo,             // 1015 a reveal request, view-model 1010
  kViewAddFriend,                // 1016 {"applyMsg"}, view-model 1006
  kViewRemoveFriend,             // 1017 never sent
  kViewAcceptFriend,             // 1018 {} + "apply_id", view-model 1008
  kViewCreateConference,         // 1019 the conference prepare view, no view-model action
  kViewUpdateAlias,              // 1020 {"memoName"}, view-model 1011
  kViewJumpToOrganization,       // 1021 {"key", "code"}, view-model 1012
  kViewSendCard,                 // 1022 never sent
  kViewSendZell,                 // 1023 never sent
};

// The available area of the primary screen (without panels). Tests install their own; an empty one restores
// the screen's.
using AvailableAreaSeam = std::function<QRect()>;
void SetAvailableAreaSeamForTesting(AvailableAreaSeam seam);
QRect AvailableArea();

// Where the card opens for the point (px, py): left of it by 400 px except near the left edge, 5 px below it,
// or as low as fits a 559 px card above the available area's bottom.
QPoint CardPosition(int64_t px, int64_t py, const QRect& available);

}  // namespace profile_popup

class ProfilePopupUI : public PopupUI {
  Q_OBJECT

 public:
  static constexpr int kButtonWidth = 370;
  static constexpr int kButtonHeight = 40;
  static constexpr int kMinHeight = 200;

  explicit ProfilePopupUI(QWidget* parent);

  void setupUi(VariantPtr args) override;
  virtual void setupLayout(VariantPtr args);

  // The view-model's properties, each with (old, new).
  void updateProfile(VariantPtr old_value, VariantPtr new_value);
  void showProfile(VariantPtr old_value, VariantPtr new_value);
  void setError(VariantPtr old_value, VariantPtr new_value);
  void setRetrieveInfoResult(VariantPtr old_value, VariantPtr new_value);
  void updateAliasSuccess(VariantPtr old_value, VariantPtr new_value);
  void showLoading();

  WatermarkFrame* contentFrame() const { return content_frame; }
  ProfileHeaderUI* header() const { return header_ui; }
  ProfileBodyUI* body() const { return body_ui; }
  QToolButton* actionButton() const { return button_send_msg; }
  ProfileLoadingUI* loadingPage() const { return loading_ui; }
  QFrame* addFriendFrame() const { return add_friend_frame; }
  ProfileAddFriendUI* addFriendForm() const { return add_friend_ui; }
  QToolButton* sendApplyButton() const { return button_add_friend; }

 public slots:
  void addFriend();
  void acceptFriend();
  void sendMessage();
  void videoCallButtonClicked(bool checked);
  void addContactButtonClicked(bool checked);
  void updateAlias(const QString& alias);
  void retrieveInfo(const QString& name, const QString& second);

 private:
  // The action button's one click action: the receivers of any earlier card go first.
  template <typename Slot>
  void setAction(const char* text_key, bool enabled, Slot slot);
  void backToProfile();
  void notifyView(int event, VariantPtr value);

  WatermarkFrame* content_frame = nullptr;
  ProfileHeaderUI* header_ui = nullptr;
  ProfileBodyUI* body_ui = nullptr;
  QToolButton* button_send_msg = nullptr;
  ProfileLoadingUI* loading_ui = nullptr;
  QFrame* add_friend_frame = nullptr;
  ProfileAddFriendUI* add_friend_ui = nullptr;
  QToolButton* button_add_friend = nullptr;
};

class ProfilePopup : public BaseQtPopupView {
 public:
  ProfilePopup();
  ~ProfilePopup() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  // The base binding, then "visible", "update", "error", "set_retrieve_info_result", "update_alias_success".
  void bind(ViewModelPtr view_model) override;
  // Once: the card under the main window's widget, and its "ProfilePopupViewModel", activated.
  void create(VariantPtr args) override;
  void hide() override;
  void notify(int event, VariantPtr args) override;
  // Asks for the card of {"uid", "tenant_id"[, "is_from_contact"]}, places the card by ("popup_px",
  // "popup_py") and shows the loading page; "apply_id" goes with a later accept. `done` is not used.
  void showPopup(VariantPtr args, AlertCallback done) override;

  ProfilePopupUI* ui() const { return ui_.data(); }

 private:
  void openConference();

  int64_t apply_id_ = 0;
  // Owned by the main window's widget, which may go first.
  QPointer<ProfilePopupUI> ui_;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_PROFILE_POPUP_H_
