// The popup "ReadStatusPopup": who has and has not read a group message (or, for an urgent notice the user sent
// about it, the notice), unread members on the left, read ones on the right. A click opens a member's profile
// card; for an ordinary group message the user can tick unread members and re-send the message to them as an
// urgent notice through a channel the organisation allows. Data come from "ReadStatusPopupViewModel"; the popup
// answers nothing but an empty value when it closes. UI thread only.
#ifndef VONMIR_UI_UI_READ_STATUS_AT_POPUP_H_
#define VONMIR_UI_UI_READ_STATUS_AT_POPUP_H_

#include <QMap>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_ui/ui/chat_popup_view.h"
#include "vonmir_ui/ui/popup.h"

class QLabel;
class QListView;
class QModelIndex;
class QStandardItemModel;
class QToolButton;

namespace client_zell {

class MemberReadItemDelegate;
class ZVButtonCheckBox;
class ZVRoundLabel;
class ZellTypeListWidget;

namespace read_status_popup {
enum view_event {
  kViewEventShowZellMenuPopup = base_popup::kViewEventEnd,  // 1014
  kViewEventGetZellTypes,
  kViewEventSendZellMsg,
};
}  // namespace read_status_popup

enum PageMode {
  PageMode_View = 0,
  PageMode_Select = 1,
  PageMode_Zelled = 2,
};

class ReadStatusPopupUI : public PopupUI {
  Q_OBJECT

 public:
  explicit ReadStatusPopupUI(QWidget* parent);
  ~ReadStatusPopupUI() override;

  void setupUi(VariantPtr args) override;
  // Handlers of "set_member_infos", "read_members", "unread_members" and "zell_type_list".
  virtual void setMemberInfos(VariantPtr old_value, VariantPtr new_value);
  virtual void setReadMembers(VariantPtr old_value, VariantPtr new_value);
  virtual void setUnReadMembers(VariantPtr old_value, VariantPtr new_value);
  virtual void initZellTypeList(VariantPtr old_value, VariantPtr new_value);
  virtual void setupLayout(VariantPtr args);

  // With `reset` back to PageMode_View first; shows the controls of the current mode.
  void onPageModeChange(bool reset);
  void setPageMode(PageMode mode) { page_mode_ = mode; }
  PageMode pageMode() const { return page_mode_; }
  void selectAllItem(bool checked);
  // The "uid" of every ticked unread row, in row order.
  std::vector<int64_t> getAllSelectedItem();
  bool isAllItemSelected();

  // For tests and the screenshot tool.
  QListView* readList() const { return list_read_member_; }
  QListView* unreadList() const { return list_unread_member_; }
  ZVButtonCheckBox* selectAllBox() const { return button_check_box_; }
  ZellTypeListWidget* channelList() const { return type_list_widget_; }
  QToolButton* zellButton() const { return button_zell_; }
  QToolButton* sendButton() const { return button_send_; }
  QToolButton* cancelButton() const { return button_cancel_; }
  QLabel* readLabel() const { return label_read_; }
  QLabel* unreadLabel() const { return label_unread_; }

 public slots:
  void onReadMemberClicked(const QModelIndex& index);
  void onUnReadMemberClicked(const QModelIndex& index);
  void onSendZellClicked();
  void onSelectAllClicked(bool b_checked);
  void onSendZellMsg(QString type_name);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void showProfile(const QModelIndex& index);

  ZellTypeListWidget* type_list_widget_ = nullptr;
  QMap<int, bool> map_unread_check_states_;
  PageMode page_mode_ = PageMode_View;
  QLabel* label_title_ = nullptr;
  ZVRoundLabel* label_icon_ = nullptr;
  QToolButton* button_zell_ = nullptr;
  ZVButtonCheckBox* button_check_box_ = nullptr;
  QLabel* label_title_send_ = nullptr;
  QToolButton* button_cancel_ = nullptr;
  QToolButton* button_send_ = nullptr;
  QStandardItemModel* list_unread_model_ = nullptr;
  QListView* list_read_member_ = nullptr;
  QListView* list_unread_member_ = nullptr;
  QLabel* label_read_ = nullptr;
  QLabel* label_unread_ = nullptr;
  MemberReadItemDelegate* unread_delegate_ = nullptr;
};

class ReadStatusPopup : public ChatPopupView<ReadStatusPopupUI> {
 public:
  ReadStatusPopup();
  ~ReadStatusPopup() override;

  void bind(ViewModelPtr view_model) override;
  // The first call makes the view-model and builds the widget under "MainView"'s; later calls do nothing.
  void create(VariantPtr args) override;
  void notify(int event, VariantPtr value) override;
  // {"cid", "mid", "popup_px", "popup_py"}: asks for the members and places the popup left of the point; it
  // shows when they arrive. `callback` replaces the held one unanswered.
  void showPopup(VariantPtr args, AlertCallback callback) override;

  ReadStatusPopupUI* popup() const { return popup_; }
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_READ_STATUS_AT_POPUP_H_
