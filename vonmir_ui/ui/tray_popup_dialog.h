// The small always-on-top popup above the tray icon that lists the conversations with unread messages. A tray
// click shows it at the pointer when it has rows; it hides 300 ms after the pointer left it and at once when it
// loses the focus; a row click opens that conversation; the title bar's link clears the list. While rows remain
// the tray icon flashes. The dialog container's "TrayPopupDialog". UI thread only.
#ifndef VONMIR_UI_UI_TRAY_POPUP_DIALOG_H_
#define VONMIR_UI_UI_TRAY_POPUP_DIALOG_H_

#include <memory>
#include <string>

#include <QStyledItemDelegate>
#include <QWidget>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_vm/tray_popup_dialog_model.h"

class QLabel;
class QListView;
class QStandardItemModel;
class QTimer;

namespace client_zell {

class ZVInteractiveLabel;

// The popup's own events beside the view-model's (1013 to 1017).
namespace tray_popup_dialog {
enum view_event {
  kViewEventModifyTwinkle = 1011,  // bool: rows remain
  kViewEventConvClicked,           // 1012, the conversation id
};
}  // namespace tray_popup_dialog

class TrayPopupItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // Row data: Qt::UserRole the unread count (int), + 1 the name, + 2 the conversation id.
  enum Role { kCountRole = Qt::UserRole, kNameRole, kIdRole };

  explicit TrayPopupItemDelegate(QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // "999+" above 999.
  static QString CountText(int count);
};

class TrayPopupDialogUI : public BaseQtUI<QWidget> {
  Q_OBJECT

 public:
  explicit TrayPopupDialogUI(QWidget* parent);
  ~TrayPopupDialogUI() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // Shows and focuses the popup where it stands.
  void shouldShow();
  // Hides after 300 ms unless the pointer comes back over the popup.
  void shouldHide();
  void forceHide();
  bool hasConv() const;
  // List 30 × rows (at least 30), popup 40 more.
  void adjustHeight();

  // {"conv_id", "conv_name", "msg_count" as decimal text}; a map without them, or a count that is no number,
  // is skipped.
  void addConv(VariantPtr row);
  void updateConv(VariantPtr row);
  void removeConv(VariantPtr row);
  void removeConv(const QString& id);
  void clearConv();
  void notifyTray();

  QListView* listView() const { return conv_list_view_; }
  QStandardItemModel* model() const { return model_; }
  ZVInteractiveLabel* cancelTwinkle() const { return cancel_twinkle_; }
  QTimer* visibleTimer() const { return visible_timer_; }
  // The row click: removes the row, hides, then opens the conversation.
  void onItemClicked(const QModelIndex& index);

 protected:
  void setupUi(VariantPtr args) override;

 private:
  void onVisibleTimeout();
  int findRow(const QString& id) const;
  void notifyOwnView(int event, VariantPtr value);
  // The view's hide(), which forces.
  void hideByView();

  QLabel* logo_ = nullptr;
  QLabel* title_text_ = nullptr;
  ZVInteractiveLabel* cancel_twinkle_ = nullptr;
  QListView* conv_list_view_ = nullptr;
  QStandardItemModel* model_ = nullptr;
  QTimer* visible_timer_ = nullptr;
  bool mouse_hover_ = false;
};

class TrayPopupDialog : public BaseQtDialogView {
 public:
  TrayPopupDialog();
  ~TrayPopupDialog() override;

  QWidget* getWidget() override;
  QWidget* getContainer() override;
  void bind(ViewModelPtr view_model) override;
  // The popup once; then, on every call, a "TrayPopupDialogModel" bound and asked to fetch (not activated).
  void create(VariantPtr args) override;
  using BaseQtDialogView::create;
  void hide() override;
  void dispose() override;
  void notify(int event, VariantPtr args) override;
  // {"x", "y"}: with rows, the popup's lower left corner at the point; `done` is never called.
  void doModal(VariantPtr pos, AlertCallback done) override;
  void showDialog(VariantPtr pos, AlertCallback done) override;

  // Null before create() and after dispose().
  TrayPopupDialogUI* ui() const { return dialog_; }

 private:
  void privateShow(VariantPtr pos);

  TrayPopupDialogUI* dialog_ = nullptr;
};

}  // namespace client_zell

#endif  // VONMIR_UI_UI_TRAY_POPUP_DIALOG_H_
