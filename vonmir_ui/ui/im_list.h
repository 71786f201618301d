// The conversation list, the left column of the message page under the search bar: three header entries with
// unread badges (work notices, announcements, urgent notices), the bar of an open folded group, and one row per
// conversation, painted by IMListItemDelegate. It shows what its view-model "IMListViewModel" publishes, turns
// gestures into its view events (passed on as the view-model's actions) or into requests to the message page
// "MainView.IMView", and, on "select_conv", highlights the row and switches the chat pane and its title bar.
// Reached as "MainView.IMView.ListView". UI thread only.
#ifndef VONMIR_UI_UI_IM_LIST_H_
#define VONMIR_UI_UI_IM_LIST_H_

#include <string>
#include <unordered_map>
#include <vector>

#include <QModelIndex>
#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"

class QLabel;
class QListView;
class QMenu;
class QStandardItem;
class QStandardItemModel;
class QToolButton;

namespace client_zell {

class ZVInteractiveLabel;
class ZVRedPointButton;

class IMListViewUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit IMListViewUI(QWidget* parent);

  // The property handlers, each with (old value, new value).
  virtual void setConvList(VariantPtr old_value, VariantPtr new_value);
  virtual void setConvCurrent(VariantPtr old_value, VariantPtr new_value);
  virtual void setshowSubList(VariantPtr old_value, VariantPtr new_value);
  virtual void selectConv(VariantPtr old_value, VariantPtr new_value);
  virtual void closeConv(VariantPtr old_value, VariantPtr new_value);
  virtual void switchRedConv(VariantPtr old_value, VariantPtr new_value);
  virtual void setUnReadZell(VariantPtr old_value, VariantPtr new_value);
  virtual void setUnReadWorkNotice(VariantPtr old_value, VariantPtr new_value);
  virtual void setUnReadAnnouncement(VariantPtr old_value, VariantPtr new_value);

  // Makes the rows those of an array: rows of conversations that stay are moved and, where their record
  // changed, updated in place; the highlighted conversation keeps its highlight. Null changes nothing.
  void setupData(VariantPtr value);

  // The context menu of the row at `pos` (list view coordinates), with `list_view` as parent and one copy of
  // the row's record per entry; null where no row is. The caller runs and disposes of it.
  QMenu* buildContextMenu(const QPoint& pos);

  QListView* listView() const { return list_view; }
  // Over the list while it has no row.
  QLabel* emptyHint() const { return empty_hint_; }
  QWidget* toolsFrame() const { return frame_tools; }
  QWidget* foldedBar() const { return frame_muti_conv; }
  ZVRedPointButton* workNoticeButton() const { return button_work_notice; }
  ZVRedPointButton* announcementButton() const { return button_announcement; }
  ZVRedPointButton* zellButton() const { return button_zell; }
  QToolButton* foldedBackButton() const { return button_muti_conv_back; }
  ZVInteractiveLabel* foldedBackLabel() const { return lable_muti_conv_back; }
  ZVInteractiveLabel* foldedTitleLabel() const { return lable_muti_conv_title; }

 public slots:
  // Each turns a row record into {"cid"} for its event to the owning view; nothing for a record that is not a
  // map with a string "cid".
  void setTopConv(const Variant& record);
  void cancelTopConv(const Variant& record);
  void removeConv(const Variant& record);
  // The record with the pointer's position at this moment, to the owning view.
  void showUserInfo(const Variant& record);
  // The conversation with its settings open, through the message page.
  void showGroupSetting(const Variant& record);
  void clearMessage(const Variant& record);
  void setNotifyOff(const Variant& record);
  void cancelNotifyOff(const Variant& record);
  void workNoticeClicked();
  void announcementClicked();
  void zellClicked();
  void onConvBackClicked();
  void onConvItemClicked(const QModelIndex& index);
  void onConvItemDeleteClicked(const QModelIndex& index);
  // Runs the menu of buildContextMenu at the pointer.
  void showContextListviewMenu(const QPoint& pos);

 protected:
  // Enter in the list opens the highlighted row, as a click does.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void setupUi(VariantPtr value) override;
  virtual void setupLayout(VariantPtr value);

 private:
  // The first row whose record has this "cid"; invalid when none has.
  QModelIndex rowOf(const std::string& cid) const;
  std::string highlightedCid() const;
  // Moves the row at `from` to `to`, with its id.
  void moveRow(int from, int to);
  // A refreshed row whose title changed: tells the title bar when it is the open conversation's.
  void retitled(QStandardItem* item);
  // After the rows changed: the highlight back on `highlighted`'s row, else on the open conversation's.
  void keepHighlight(const std::string& highlighted);
  void sendCommand(int event, const Variant& record);
  void showWebPage(const char* page, bool show_title);
  void setBadge(ZVRedPointButton* button, const VariantPtr& value, bool with_mute);
  void showEmptyHint();

  QListView* list_view = nullptr;
  QLabel* empty_hint_ = nullptr;
  // The rows, made with the list and kept; the id of each row in row order, and each conversation's row.
  QStandardItemModel* rows_ = nullptr;
  std::vector<std::string> row_cids_;
  std::unordered_map<std::string, QStandardItem*> items_;
  std::string last_select_cid_;
  ZVRedPointButton* button_work_notice = nullptr;
  ZVRedPointButton* button_announcement = nullptr;
  ZVRedPointButton* button_zell = nullptr;
  QToolButton* button_muti_conv_back = nullptr;
  QModelIndex index_menu;
  QWidget* frame_tools = nullptr;
  QWidget* frame_muti_conv = nullptr;
  ZVInteractiveLabel* lable_muti_conv_back = nullptr;
  ZVInteractiveLabel* lable_muti_conv_title = nullptr;
};

class IMListView : public BaseQtView {
 public:
  IMListView();
  ~IMListView() override;

  QWidget* getWidget() override;
  // The container the message page gave; null before create().
  QWidget* getContainer() override;
  // The base binding, then the nine properties the widget shows.
  void bind(ViewModelPtr view_model) override;
  // The widget once, in the parent's "ListView" container, then the view-model bound, activated and asked for
  // the conversations. The view must be held by a shared pointer.
  void create(VariantPtr value) override;
  using BaseQtView::create;
  void show() override;
  void hide() override;
  void dispose() override;
  // Events 1011 to 1021 go on as actions 1004 to 1014 with the same value; others are ignored.
  void notify(int event, VariantPtr value) override;
  // The list has no children.
  View* getChild(std::string name) override;
  QWidget* getChildContainer(std::string name) override;
  QWidget* getChildWidget(std::string name) override;

  IMListViewUI* ui() const { return ui_; }

 private:
  IMListViewUI* ui_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_IM_LIST_H_
